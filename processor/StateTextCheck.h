#pragma once

#include <cstddef>

/** Checks the XML text of a state blob before any XML parser sees it.

    Host state is untrusted, and a general XML parser can be driven into unbounded
    recursion, entity expansion or endless loops by short crafted inputs. The program
    writes only a small subset: an optional declaration, one root element with attributes,
    and childless children with attributes. Anything outside that subset is refused, as is
    a PARAM element whose value is not a finite number. */
bool isAcceptableStateText (const char* text, std::size_t length) noexcept;

/** The same flat subset without the rule on PARAM values, for documents whose values are
    judged one by one afterwards so that each fault gets its own message (preset files). */
bool isAcceptableStateStructure (const char* text, std::size_t length) noexcept;

/** Largest XML text accepted: far above any real state, small enough to parse quickly. */
constexpr std::size_t maxStateTextBytes = 8u * 1024u * 1024u;
