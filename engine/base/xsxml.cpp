/*
 * Reads an XML document in one recursive pass, reporting what it finds through the handler while
 * it rewrites the buffer. parse checks its arguments and starts an XsxmlReader, whose run loops
 * over the top-level nodes; parseNode, parseElement and parseContent then recurse for nesting. The
 * scans stop at the NUL that run puts over the last byte, and _pendingClose tells run that this
 * byte still has to prove to be ">". Names and values are terminated in place, so a delimiter must
 * be read before a NUL can land on it.
 */
#include "engine/base/xsxml.h"

#include <array>
#include <cstring>

namespace xsxml
{

parse_error::~parse_error() = default;

const char* parse_error::what() const noexcept
{
    // The pointer given to the constructor, not a copy; the reader passes string literals, which
    // outlive the parse.
    return _message;
}

namespace
{

// Separate bits, since a character can belong to several classes: a letter carries 0x6, while "="
// carries only xsxmlElementName.
enum XsxmlCharClass : uint8_t
{
    xsxmlSpace = 0x1,
    xsxmlElementName = 0x2,
    xsxmlAttributeName = 0x4,
};

constexpr std::array<uint8_t, 256> makeXsxmlClassTable()
{
    std::array<uint8_t, 256> table{};
    // Starts at 1, so NUL belongs to no class and each class scan stops at the terminator without
    // a test of its own.
    for (int c = 1; c < 256; ++c)
    {
        const bool space = c == '\t' || c == '\n' || c == '\r' || c == ' ';
        uint8_t bits = space ? xsxmlSpace : 0;
        // Names are defined by what they exclude. Bytes from 0x80 up therefore count as name
        // characters, and UTF-8 names pass undecoded.
        if (!space && c != '/' && c != '>' && c != '?')
            bits |= xsxmlElementName;
        if (!space && c != '!' && c != '/' && c != '<' && c != '=' && c != '>' && c != '?')
            bits |= xsxmlAttributeName;
        table[static_cast<size_t>(c)] = bits;
    }
    return table;
}

constexpr std::array<int8_t, 256> makeXsxmlDigitTable()
{
    std::array<int8_t, 256> table{};
    // -1 marks a character that is no digit, because 0 is the value of "0".
    for (auto& entry : table)
        entry = -1;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<size_t>(c)] = static_cast<int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'A' + 10);
    return table;
}

constexpr std::array<uint8_t, 256> xsxmlClassTable = makeXsxmlClassTable();
constexpr std::array<int8_t, 256> xsxmlDigitTable = makeXsxmlDigitTable();

inline bool xsxmlIs(char c, uint8_t cls)
{
    // char may be signed; without the cast a byte such as 0xC3 would index before the table.
    return (xsxmlClassTable[static_cast<unsigned char>(c)] & cls) != 0;
}

inline int xsxmlDigit(char c)
{
    return xsxmlDigitTable[static_cast<unsigned char>(c)];
}

inline void xsxmlSkipSpace(char*& s)
{
    while (xsxmlIs(*s, xsxmlSpace))
        ++s;
}

// Compares against a literal without reading past a NUL in the buffer.
inline bool xsxmlStartsWith(const char* s, const char* literal)
{
    for (; *literal; ++s, ++literal)
        if (*s != *literal)
            return false;
    return true;
}

// Returns the position behind the last byte written. 0x20AC takes the three-byte branch and gives
// E2 82 AC. The caller has already refused values from 0x110000 up, so four bytes are enough.
char* xsxmlWriteUtf8(char* out, uint32_t cp)
{
    if (cp < 0x80)
    {
        *out++ = static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Serves a single run, which changes the buffer for good. It keeps references to the handler and
// the error, so both must outlive it.
class XsxmlReader
{
public:
    XsxmlReader(char* buffer, size_t length, TextMode mode, const SaxHandler& handler, parse_error& error)
        : _buffer(buffer), _length(length), _mode(mode), _handler(handler), _error(error)
    {
    }

    bool run()
    {
        // Needs a length of at least 1, which parse ensures. The overwritten byte is kept so that
        // the end of run can still judge it.
        char* last = _buffer + _length - 1;
        const char endByte = *last;
        *last = '\0';

        char* s = _buffer;
        // Skips a UTF-8 byte order mark. The tests run left to right and fail at the NUL, so a
        // buffer of one or two bytes is not read past its end.
        if (static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
            static_cast<unsigned char>(s[2]) == 0xBF)
            s += 3;

        for (;;)
        {
            xsxmlSkipSpace(s);
            if (*s == '\0')
                break;
            if (*s != '<')
                return fail("expected <", s);
            ++s;
            if (!parseNode(s, 1))
                return false;
        }

        // The final ">" was overwritten by the terminator; check it here instead.
        if (!_pendingClose && endByte == '<')
            return fail("unrecognized tag", last);
        // In a buffer holding just "<a></a>" the last ">" is now the NUL. parseContent meets it
        // after "</a", sets _pendingClose and reports success, and endElement is delivered before
        // this test confirms the ">".
        if (_pendingClose && endByte != '>')
            return fail("expected >", last);
        return true;
    }

private:
    // Returns false so that a caller can record the fault and leave in one statement. The error
    // points into the buffer and is useful only while that buffer lives.
    bool fail(const char* message, char* where)
    {
        _error = parse_error(message, where);
        return false;
    }

    // A missing terminator is reported at the start of the construct, which is easier to locate
    // than the end of the data.
    bool skipPast(char*& s, const char* terminator, char* constructStart)
    {
        char* found = std::strstr(s, terminator);
        if (!found)
            return fail("unexpected end of data", constructStart);
        s = found + std::strlen(terminator);
        return true;
    }

    // `s` stands after "<"; `depth` is the nesting level an element here would have.
    bool parseNode(char*& s, int32_t depth)
    {
        char* start = s - 1;
        if (s[0] == '!')
        {
            if (s[1] == '-' && s[2] == '-')
            {
                // The search begins behind the opening dashes, so "<!-->" does not close itself.
                s += 3;
                return skipPast(s, "-->", start);
            }
            // The content of a CDATA section is skipped, not delivered as text.
            if (xsxmlStartsWith(s + 1, "[CDATA["))
            {
                s += 8;
                return skipPast(s, "]]>", start);
            }
            // The match guarantees that s[8] is at most the NUL. Without whitespace there, the tag
            // falls to the plain skip up to ">" below.
            if (xsxmlStartsWith(s + 1, "DOCTYPE") && xsxmlIs(s[8], xsxmlSpace))
            {
                s += 9;
                return skipDoctype(s, start);
            }
            ++s;
            return skipPast(s, ">", start);
        }
        if (s[0] == '?')
        {
            // The XML declaration and processing instructions alike: nothing to report.
            ++s;
            return skipPast(s, "?>", start);
        }
        return parseElement(s, depth);
    }

    // An internal subset holds ">" characters of its own. In "<!DOCTYPE a [<!ENTITY b 'c'>]>" the
    // first ">" is met with brackets at 1 and passed over; the second, at 0, ends the construct.
    bool skipDoctype(char*& s, char* start)
    {
        size_t brackets = 0;
        for (;; ++s)
        {
            const char c = *s;
            if (c == '\0')
                return fail("unexpected end of data", start);
            if (c == '[')
                ++brackets;
            else if (c == ']' && brackets > 0)
                --brackets;
            else if (c == '>' && brackets == 0)
            {
                ++s;
                return true;
            }
        }
    }

    // Delivers startElement, the attributes, endAttributes, the content and then endElement. When
    // a nested step fails, endElement is not sent for the elements still open.
    bool parseElement(char*& s, int32_t depth)
    {
        // Nested input is untrusted; each level costs stack.
        if (depth > maxElementDepth)
            return fail("element nesting deeper than 256 levels", s);

        char* name = s;
        while (xsxmlIs(*s, xsxmlElementName))
            ++s;
        if (s == name)
            return fail("expected element name", s);
        char* nameEnd = s;
        const size_t nameLength = static_cast<size_t>(nameEnd - name);
        xsxmlSkipSpace(s);
        // The terminator may land on the byte that follows; keep it.
        char c = *s;
        *nameEnd = '\0';

        if (_handler.startElement)
            _handler.startElement(name, nameLength);
        // Attribute characters are a subset of element name characters, so one can follow the name
        // only after whitespace. The NUL behind the name has then not touched *s.
        if (xsxmlIs(c, xsxmlAttributeName))
        {
            if (!parseAttributes(s))
                return false;
            c = *s;
        }
        if (_handler.endAttributes)
            _handler.endAttributes();

        // c decides here, not *s: when ">" directly follows the name, the NUL has just replaced
        // it.
        if (c == '>')
        {
            ++s;
            if (!parseContent(s, depth, name))
                return false;
        }
        else if (c == '/')
        {
            if (s[1] == '>')
                s += 2;
            else
            {
                // For a buffer holding "<a/>" the byte after "/" is the terminator, and run checks
                // what stood there. Anything else is a fault at once.
                _pendingClose = true;
                if (s[1] != '\0')
                    return fail("expected >", s + 1);
                ++s;
            }
        }
        else if (c != '\0')
        {
            _pendingClose = true;
            return fail("expected >", s);
        }

        // The name is still intact, as everything written since its terminator lies behind it.
        if (_handler.endElement)
            _handler.endElement(name, nameLength);
        return true;
    }

    // Attributes are delivered one by one as they are read, with no check for a repeated name.
    // Whitespace between two of them is optional.
    bool parseAttributes(char*& s)
    {
        while (xsxmlIs(*s, xsxmlAttributeName))
        {
            char* name = s;
            while (xsxmlIs(*s, xsxmlAttributeName))
                ++s;
            char* nameEnd = s;
            xsxmlSkipSpace(s);
            // Must be tested before the name is terminated: in "a=" the NUL goes over the "="
            // itself.
            if (*s != '=')
                return fail("expected =", s);
            ++s;
            *nameEnd = '\0';
            xsxmlSkipSpace(s);

            // Only the same quote ends the value, so "it's" in double quotes keeps its apostrophe.
            const char quote = *s;
            if (quote != '\'' && quote != '"')
                return fail("expected ' or \"", s);
            ++s;
            char* value = s;
            char* valueEnd = nullptr;
            if (!expand(s, valueEnd, quote, false))
                return false;
            // expand stops at the quote or at the NUL; any other byte than the quote means the
            // value never ended.
            if (*s != quote)
                return fail("expected ' or \"", s);
            ++s;
            *valueEnd = '\0';
            // The length is that of the expanded value: "a&amp;b" takes 7 bytes in the source and
            // is passed on as 3.
            if (_handler.attribute)
                _handler.attribute(name, static_cast<size_t>(nameEnd - name), value,
                                   static_cast<size_t>(valueEnd - value));
            xsxmlSkipSpace(s);
        }
        return true;
    }

    bool parseContent(char*& s, int32_t depth, char* elementName)
    {
        for (;;)
        {
            // Whitespace alone between two tags is dropped in every mode. When text follows it,
            // keepStart lets Keep mode include it.
            char* keepStart = s;
            xsxmlSkipSpace(s);
            char c = *s;
            if (c != '\0' && c != '<')
            {
                if (!parseText(s, keepStart))
                    return false;
                // *s may already be the NUL that ends the text, so the saved byte stands in for
                // it.
                c = _textStop;
            }
            // Points at the name of the element left open.
            if (c == '\0')
                return fail("unexpected end of data", elementName);

            if (s[1] == '/')
            {
                // Any closing tag closes the current element; its name is not compared.
                s += 2;
                while (xsxmlIs(*s, xsxmlElementName))
                    ++s;
                xsxmlSkipSpace(s);
                if (*s == '>')
                {
                    ++s;
                    return true;
                }
                // The NUL may hide the final ">" of the outermost element. If an enclosing element
                // is still open, its own loop sees the NUL next and fails.
                _pendingClose = true;
                if (*s == '\0')
                    return true;
                return fail("expected >", s);
            }
            ++s;
            if (!parseNode(s, depth + 1))
                return false;
        }
    }

    // Leaves `s` at the byte that stopped the text and that byte in _textStop, since the
    // terminator may have been written over it.
    bool parseText(char*& s, char* keepStart)
    {
        char* start = _mode == TextMode::Keep ? keepStart : s;
        char* end = nullptr;
        if (!expand(s, end, '<', true))
            return false;
        // Without a shortened reference, end equals s and the NUL below overwrites this byte.
        _textStop = *s;
        // Runs after expansion, so a trailing "&#32;" is trimmed like a plain space.
        if (_mode == TextMode::Trim)
            while (end > start && xsxmlIs(end[-1], xsxmlSpace))
                --end;
        *end = '\0';
        // A text trimmed down to nothing is not reported.
        if (end > start && _handler.text)
            _handler.text(start, static_cast<size_t>(end - start));
        return true;
    }

    // Expands references from `s` up to `stop` or the NUL, writing over the source; the
    // result is never longer than the source. `end` receives the end of the result.
    bool expand(char*& s, char*& end, char stop, bool inText)
    {
        const bool normalize = _mode == TextMode::Normalize;
        char* out = s;
        for (;;)
        {
            const char c = *s;
            if (c == '\0' || c == stop)
                break;
            if (c == '&')
            {
                if (!expandReference(s, out, normalize))
                    return false;
                // Decoded characters are not examined again: "&lt;" does not end the text, and
                // "&amp;lt;" yields "&lt;".
                continue;
            }
            // Each run becomes one space, so "a \n b" gives "a b". Whitespace in attribute values
            // is left alone.
            if (normalize && inText && xsxmlIs(c, xsxmlSpace))
            {
                *out++ = ' ';
                ++s;
                xsxmlSkipSpace(s);
                continue;
            }
            *out++ = c;
            ++s;
        }
        end = out;
        return true;
    }

    bool expandReference(char*& s, char*& out, bool normalize)
    {
        if (s[1] == '#')
        {
            // Takes "&#x41;" as 4 * 16 + 1 = 65 and writes "A".
            char* p = s + 2;
            uint32_t value = 0;
            if (*p == 'x')
            {
                for (++p; xsxmlDigit(*p) >= 0; ++p)
                    value = value * 16u + static_cast<uint32_t>(xsxmlDigit(*p));
            }
            else
            {
                for (; xsxmlDigit(*p) >= 0; ++p)
                    value = value * 10u + static_cast<uint32_t>(xsxmlDigit(*p));
            }
            if (value >= 0x110000u)
                return fail("invalid numeric character entity", s);
            // Every encoding is no longer than the reference it replaces, so this never
            // overtakes the bytes still to be read.
            out = xsxmlWriteUtf8(out, value);
            if (*p != ';')
                return fail("expected ;", p);
            s = p + 1;
            return true;
        }

        struct NamedReference
        {
            const char* name;
            size_t length;
            const char* replacement;
            // Set for names replaced only in Normalize mode; in the other modes "&nbsp;" stays as
            // written.
            bool normalizeOnly;
        };
        static constexpr NamedReference references[] = {
            {"amp;", 4, "&", false},  {"apos;", 5, "'", false},  {"gt;", 3, ">", false},
            {"lt;", 3, "<", false},   {"quot;", 5, "\"", false}, {"nbsp;", 5, " ", true},
            {"emsp;", 5, "  ", true},
        };
        for (const auto& ref : references)
        {
            if ((!ref.normalizeOnly || normalize) && xsxmlStartsWith(s + 1, ref.name))
            {
                for (const char* r = ref.replacement; *r; ++r)
                    *out++ = *r;
                s += 1 + ref.length;
                return true;
            }
        }
        *out++ = '&';
        // An unknown name is no error. Only the "&" is consumed here and expand copies the rest,
        // so "&foo;" comes out unchanged.
        ++s;
        return true;
    }

    char* _buffer;
    size_t _length;
    TextMode _mode;
    const SaxHandler& _handler;
    parse_error& _error;
    // Set when a tag lacks its ">"; run then requires the overwritten last byte to be one.
    bool _pendingClose = false;
    char _textStop = '\0';
};

} // namespace

bool parse(char* buffer, size_t length, TextMode mode, const SaxHandler& handler, parse_error& error)
{
    // run writes to buffer[length - 1], which does not exist for an empty document.
    if (!buffer || length == 0)
    {
        error = parse_error("unexpected end of data", buffer);
        return false;
    }
    XsxmlReader reader(buffer, length, mode, handler, error);
    return reader.run();
}

} // namespace xsxml
