#pragma once

#include <cstddef>
#include <string_view>

/** Checks the XML text of a state blob before any XML parser sees it.

    Host state is untrusted, and a general XML parser can be driven into unbounded
    recursion, entity expansion or endless loops by short crafted inputs. The program
    writes only a small subset: an optional declaration, one root element with attributes,
    and childless children with attributes. Beyond that only well-formed comments are
    allowed, wherever XML allows them, so that people may annotate what they share.
    Anything else is refused (document types, entities, processing instructions after the
    declaration, CDATA, text, deeper nesting, malformed tags, an attribute given twice on
    one element), as is a PARAM element without a "value". Values themselves are not judged
    here: a PARAM value that is no finite number is read as 0 after parsing. */
bool isAcceptableStateText (const char* text, std::size_t length) noexcept;

/** The same flat subset without the rule that PARAM elements carry a "value", for documents
    whose children are judged one by one afterwards so that each fault gets its own message
    (preset files). */
bool isAcceptableStateStructure (const char* text, std::size_t length) noexcept;

/** One finite decimal number with optional white space around it and an optional leading '+',
    read the same way under every locale. False (value untouched) for anything else: an empty
    text, trailing characters, nan, inf, or a magnitude beyond a double. */
bool parseFiniteNumber (std::string_view text, double& value) noexcept;

/** Largest XML text accepted: far above any real state, small enough to parse quickly. */
constexpr std::size_t maxStateTextBytes = 8u * 1024u * 1024u;
