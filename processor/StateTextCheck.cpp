/*
 * Judges whether a state text is in the small XML form this program writes, before any parser sees
 * it. The length is bounded and the bytes must be valid UTF-8. Then a single forward pass must
 * find an optional declaration, one root element whose content is only white space, comments and
 * childless elements, and nothing after it. The two public checks share that pass and differ only
 * in whether each PARAM child of the root must carry a value attribute. parseFiniteNumber is a
 * separate strict reader for one stored parameter value.
 */
#include "StateTextCheck.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace
{
// Rejects stray continuation bytes, lead bytes beyond the four-byte form, overlong encodings, code
// points above U+10FFFF and surrogates. For example, C0 80 decodes to 0, below the two-byte
// minimum of 0x80, and fails.
bool isValidUtf8 (const unsigned char* s, std::size_t n) noexcept
{
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned c = s[i];
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xe0) == 0xc0) { extra = 1; cp = c & 0x1f; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; cp = c & 0x0f; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; cp = c & 0x07; }
        else return false;
        // The sequence needs the bytes i through i+extra, so with n = 2, i = 0 and extra = 2 it
        // runs past the end and fails.
        if (i + (std::size_t) extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned cc = s[i + (std::size_t) k];
            if ((cc & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        static constexpr std::uint32_t minimum[] = { 0, 0x80, 0x800, 0x10000 };
        if (cp < minimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += (std::size_t) extra + 1;
    }
    return true;
}

/** A recursive-descent reader of the accepted subset; depth is bounded by construction. */
class SubsetReader
{
public:
    SubsetReader (const char* text, std::size_t length, bool checkParamValues)
        : p (text), end (text + length), checkValues (checkParamValues) {}

    bool readDocument() noexcept
    {
        skipSpace();
        if (startsWith ("<?"))
        {
            if (! readDeclaration())
                return false;
        }
        if (! skipSpaceAndComments() || ! readElement (0))
            return false;
        // Any bytes after the root and its trailing comments fail the document.
        return skipSpaceAndComments() && p == end;
    }

private:
    const char* p;
    const char* end;
    bool checkValues; // PARAM children must carry a "value"
    // These are views into the text, cleared at the start of each element's tag. A child is read
    // only after its parent's tag has been checked, so reusing the vector loses nothing.
    std::vector<std::string_view> attributeNames; // of the element being read

    bool atEnd() const noexcept { return p >= end; }
    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isNameStart (char c) noexcept
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    }
    static bool isNameChar (char c) noexcept
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    bool startsWith (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        return (std::size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    void skipSpace() noexcept
    {
        while (! atEnd() && isSpace (*p))
            ++p;
    }

    /** White space and whole comments, as XML allows between elements. False on a comment that
        is not well-formed: unterminated, or holding "--" anywhere but in its closing "-->". */
    bool skipSpaceAndComments() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (! startsWith ("<!--"))
                return true;
            const std::string_view rest (p + 4, (std::size_t) (end - p - 4));
            const auto dashes = rest.find ("--");
            // The first "--" must be the closing one. "<!-- a -- b -->" fails, while "<!---->"
            // passes and advances p by 7.
            if (dashes == std::string_view::npos || dashes + 2 >= rest.size() || rest[dashes + 2] != '>')
                return false;
            p += 4 + dashes + 3;
        }
    }

    bool readDeclaration() noexcept
    {
        // Requires "<?xml" followed by white space, and the length test keeps p[5] inside the
        // text. Any '<' or '>' before "?>" fails.
        if (! startsWith ("<?xml") || end - p < 6 || ! isSpace (p[5]))
            return false;
        p += 5;
        while (! atEnd())
        {
            if (startsWith ("?>"))
            {
                p += 2;
                return true;
            }
            if (*p == '<' || *p == '>')
                return false;
            ++p;
        }
        return false;
    }

    bool readName (std::string_view& name) noexcept
    {
        // Names are ASCII only, so a non-ASCII name fails here even though the UTF-8 check passed.
        if (atEnd() || ! isNameStart (*p))
            return false;
        const char* start = p;
        while (! atEnd() && isNameChar (*p))
            ++p;
        name = std::string_view (start, (std::size_t) (p - start));
        return true;
    }

    /** An entity reference after '&': the five predefined ones or a character reference. */
    bool readReference() noexcept
    {
        for (const char* named : { "lt;", "gt;", "amp;", "quot;", "apos;" })
            if (startsWith (named))
            {
                p += std::strlen (named);
                return true;
            }

        if (atEnd() || *p != '#')
            return false;
        ++p;
        // Only a lowercase 'x' marks hex.
        const bool hex = ! atEnd() && *p == 'x';
        if (hex)
            ++p;
        std::uint32_t cp = 0;
        int digits = 0;
        while (! atEnd() && *p != ';')
        {
            const char c = *p;
            int v;
            if (c >= '0' && c <= '9') v = c - '0';
            else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
            else return false;
            // Seven digits keep cp within 32 bits, since the largest is 0xFFFFFFF or 9999999, and
            // both are later rejected as above U+10FFFF.
            if (++digits > 7)
                return false;
            cp = cp * (hex ? 16u : 10u) + (std::uint32_t) v;
            ++p;
        }
        // This also rejects "&#;" and "&#0;", while "&#x41;" and "&#65;" both pass.
        if (atEnd() || digits == 0 || cp == 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        ++p;
        return true;
    }

    bool readAttributeValue() noexcept
    {
        if (atEnd() || (*p != '"' && *p != '\''))
            return false;
        // A value ends only at its own quote, so the other quote character may appear inside it. A
        // raw '<' fails, and each '&' must start a valid reference.
        const char quote = *p++;
        while (! atEnd() && *p != quote)
        {
            if (*p == '<')
                return false;
            if (*p == '&')
            {
                ++p;
                if (! readReference())
                    return false;
                continue;
            }
            ++p;
        }
        if (atEnd())
            return false;
        ++p;
        return true;
    }

    /** Two attributes of one name make the element ill-formed; the framework's parser would
        quietly keep the first. Sorted rather than compared pairwise, so that a crafted element
        with very many attributes costs no more than n log n. */
    bool attributeNamesAreUnique() noexcept
    {
        std::sort (attributeNames.begin(), attributeNames.end());
        return std::adjacent_find (attributeNames.begin(), attributeNames.end()) == attributeNames.end();
    }

    bool readElement (int depth) noexcept
    {
        if (atEnd() || *p != '<')
            return false;
        ++p;
        std::string_view name;
        if (! readName (name))
            return false;

        // Only PARAM elements directly under the root, and only in the state check, must carry a
        // value attribute.
        const bool isParam = checkValues && depth == 1 && name == "PARAM";
        bool valueSeen = false;
        attributeNames.clear();

        for (;;)
        {
            const char* beforeSpace = p;
            skipSpace();
            if (atEnd())
                return false;
            if (*p == '/' || *p == '>')
            {
                const bool empty = *p == '/';
                // A '/' must be directly followed by '>'.
                if (empty && (++p == end || *p != '>'))
                    return false;
                ++p;
                // Duplicate names and a missing PARAM value are judged once the whole tag has been
                // read.
                if (! attributeNamesAreUnique() || (isParam && ! valueSeen))
                    return false;
                if (empty)
                    return true;
                break;
            }
            // For example, <a b="1"c="2"> fails at c.
            if (p == beforeSpace)
                return false; // attributes must be separated by white space

            std::string_view attribute;
            if (! readName (attribute))
                return false;
            skipSpace();
            if (atEnd() || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (! readAttributeValue())
                return false;

            // Whatever a PARAM's value says, it is judged after parsing, where a text that is no
            // finite number reads as 0: one damaged value must not cost the whole state.
            valueSeen = valueSeen || (isParam && attribute == "value");
            // The function is noexcept, so a failed allocation must become a rejection rather than
            // escape.
            try
            {
                attributeNames.push_back (attribute);
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
        }

        // Content: white space and comments, and below the root only childless elements.
        for (;;)
        {
            if (! skipSpaceAndComments())
                return false;
            if (startsWith ("</"))
            {
                p += 2;
                std::string_view closing;
                if (! readName (closing) || closing != name)
                    return false;
                skipSpace();
                if (atEnd() || *p != '>')
                    return false;
                ++p;
                return true;
            }
            // Text content fails everywhere, and a child of the root may hold no element, so
            // recursion is at most two levels deep.
            if (depth >= 1 || atEnd() || *p != '<')
                return false;
            if (! readElement (depth + 1))
                return false;
        }
    }
};
} // namespace

namespace
{
bool isAcceptableSubset (const char* text, std::size_t length, bool checkParamValues) noexcept
{
    // A null pointer, empty text and text above maxStateTextBytes fail before any byte is
    // inspected.
    if (text == nullptr || length == 0 || length > maxStateTextBytes)
        return false;
    if (! isValidUtf8 (reinterpret_cast<const unsigned char*> (text), length))
        return false;
    return SubsetReader (text, length, checkParamValues).readDocument();
}
} // namespace

bool isAcceptableStateText (const char* text, std::size_t length) noexcept
{
    return isAcceptableSubset (text, length, true);
}

bool isAcceptableStateStructure (const char* text, std::size_t length) noexcept
{
    return isAcceptableSubset (text, length, false);
}

// Accepts text that is one finite number after trimming XML white space and one leading '+', which
// from_chars itself rejects; value changes only on success. " +1.5 " gives 1.5. "1e999" fails as
// out of range, "nan" parses but is not finite, and "0x10" stops at 'x', short of the end.
bool parseFiniteNumber (std::string_view text, double& value) noexcept
{
    auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (! text.empty() && isSpace (text.front())) text.remove_prefix (1);
    while (! text.empty() && isSpace (text.back())) text.remove_suffix (1);
    if (! text.empty() && text.front() == '+')
        text.remove_prefix (1);
    if (text.empty())
        return false;
    double parsed = 0.0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || ! std::isfinite (parsed))
        return false;
    value = parsed;
    return true;
}
