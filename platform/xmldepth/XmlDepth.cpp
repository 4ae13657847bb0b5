#include "platform/xmldepth/XmlDepth.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace vorn::platform
{

namespace
{

// How the parser steps through the characters of text and quoted values: one byte at a time,
// or a UTF-8 character at a time from its lead byte alone (so a broken sequence takes the
// bytes after its lead byte, '<' and quotes too). Where the parser is given no encoding it
// reads bytes until the first declaration at the top, and UTF-8 after it.
enum class XmlDepthChars
{
    Bytes,
    Utf8,
    Utf8AfterDeclaration,
};

bool xmlDepthSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The parser takes every byte from 127 up as a letter.
bool xmlDepthLetter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 127 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool xmlDepthNameStart(char c)
{
    return xmlDepthLetter(c) || c == '_';
}

bool xmlDepthNameChar(char c)
{
    return xmlDepthNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// The bytes the UTF-8 reading takes for a character that starts with this byte.
size_t xmlDepthUtf8Length(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // 0xC0 and 0xC1 start no character: the parser takes them alone.
    if (byte < 0xC2)
        return 1;
    if (byte < 0xE0)
        return 2;
    if (byte < 0xF0)
        return 3;
    return byte < 0xF5 ? 4 : 1;
}

bool xmlDepthStartsWith(std::string_view text, size_t at, std::string_view prefix, bool anyCase)
{
    if (text.size() - at < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        char c = text[at + i];
        if (anyCase && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// One reading of the text with the parser's own construct ends. Where the parser would stop at
// an error the scan reads on: what follows can only add depth, never hide it.
class XmlDepthScan
{
public:
    XmlDepthScan(std::string_view text, XmlDepthChars chars)
        : _text(text), _chars(chars), _utf8(chars == XmlDepthChars::Utf8)
    {
    }

    size_t deepest()
    {
        while ((_at = nextMarkup(_at)) < _text.size())
        {
            if (xmlDepthStartsWith(_text, _at, "<!--", false))
                skipPast(_at + 4, "-->");
            else if (xmlDepthStartsWith(_text, _at, "<![CDATA[", false))
                skipPast(_at + 9, "]]>");
            else if (xmlDepthStartsWith(_text, _at, "<?xml", true))
                declaration();
            else if (xmlDepthStartsWith(_text, _at, "</", false))
            {
                // The parser passes over an end tag outside every element: it closes nothing.
                _depth = _depth == 0 ? 0 : _depth - 1;
                skipPast(_at + 2, ">");
            }
            else if (_at + 1 < _text.size() && xmlDepthNameStart(_text[_at + 1]))
                element();
            else
                skipPast(_at + 1, ">");
        }
        return _deepest;
    }

private:
    void skipPast(size_t from, std::string_view end)
    {
        const size_t found = _text.find(end, std::min(from, _text.size()));
        _at = found == std::string_view::npos ? _text.size() : found + end.size();
    }

    char at(size_t i) const { return i < _text.size() ? _text[i] : '\0'; }

    size_t skipSpace(size_t i) const
    {
        while (i < _text.size() && xmlDepthSpace(_text[i]))
            ++i;
        return i;
    }

    size_t characterEnd(size_t i) const { return i + (_utf8 ? xmlDepthUtf8Length(_text[i]) : 1); }

    // An attribute from its name: the index past it, or npos where the parser would stop.
    size_t attribute(size_t i) const
    {
        if (!xmlDepthNameStart(at(i)))
            return std::string_view::npos;
        while (xmlDepthNameChar(at(i)))
            ++i;
        i = skipSpace(i);
        if (at(i) != '=')
            return std::string_view::npos;
        i = skipSpace(i + 1);
        const char quote = at(i);
        if (quote == '"' || quote == '\'')
        {
            for (++i; i < _text.size() && _text[i] != quote; i = characterEnd(i))
            {
            }
            return std::min(i + 1, _text.size());
        }
        for (; i < _text.size() && !xmlDepthSpace(_text[i]) && _text[i] != '/' && _text[i] != '>'; ++i)
            if (_text[i] == '"' || _text[i] == '\'')
                return std::string_view::npos;
        return i;
    }

    void declaration()
    {
        const bool top = _depth == 0;
        size_t i = _at + 5;
        while (i < _text.size() && _text[i] != '>')
        {
            i = skipSpace(i);
            if (xmlDepthStartsWith(_text, i, "version", true) ||
                xmlDepthStartsWith(_text, i, "encoding", true) ||
                xmlDepthStartsWith(_text, i, "standalone", true))
            {
                const size_t next = attribute(i);
                if (next == std::string_view::npos)
                {
                    _at = i;
                    return;
                }
                i = next;
            }
            else
                while (i < _text.size() && _text[i] != '>' && !xmlDepthSpace(_text[i]))
                    ++i;
        }
        _at = std::min(i + 1, _text.size());
        if (top && _chars == XmlDepthChars::Utf8AfterDeclaration)
            _utf8 = true;
    }

    void element()
    {
        _deepest = std::max(_deepest, ++_depth);
        size_t i = _at + 1;
        while (xmlDepthNameChar(at(i)))
            ++i;
        while (true)
        {
            i = skipSpace(i);
            if (i >= _text.size())
            {
                _at = i;
                return;
            }
            if (_text[i] == '/' && at(i + 1) == '>')
            {
                --_depth;
                _at = i + 2;
                return;
            }
            if (_text[i] == '>')
            {
                _at = i + 1;
                return;
            }
            const size_t next = attribute(i);
            if (next == std::string_view::npos)
            {
                _at = i + 1;
                return;
            }
            i = next;
        }
    }

    // The next '<' the parser meets. Outside every element it stops at any text, so only an
    // element's text is read by characters.
    size_t nextMarkup(size_t i) const
    {
        if (!_utf8 || _depth == 0)
            return std::min(_text.find('<', i), _text.size());
        while (i < _text.size() && _text[i] != '<')
            i = characterEnd(i);
        return std::min(i, _text.size());
    }

    std::string_view _text;
    XmlDepthChars _chars;
    bool _utf8;
    size_t _at = 0;
    size_t _depth = 0;
    size_t _deepest = 0;
};

} // namespace

int xmlElementDepth(std::string_view text)
{
    // The reader may not know which of the parser's readings its text meets: it takes the
    // deepest. Only a byte from 0xC2 up makes the UTF-8 reading differ.
    size_t deepest = XmlDepthScan(text, XmlDepthChars::Bytes).deepest();
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xC2; }))
    {
        deepest = std::max(deepest, XmlDepthScan(text, XmlDepthChars::Utf8).deepest());
        deepest = std::max(deepest, XmlDepthScan(text, XmlDepthChars::Utf8AfterDeclaration).deepest());
    }
    return static_cast<int>(std::min<size_t>(deepest, INT_MAX));
}

} // namespace vorn::platform
