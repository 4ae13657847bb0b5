/*
 * Cuts custom-UI markup into type codes, keys and values, along two separate routes. On one, the
 * strings from splitElements go to readElement, whose items go to splitItem. On the other,
 * matchTypeName and matchNextItem scan the raw text, and a caller walks the items by passing each
 * match's end as the next start. No state is kept between calls.
 */
#include "game/world/CustomUIText.h"

#include <array>

namespace CustomUIText
{

namespace
{

bool customUITextAlnum(char c)
{
    // Explicit ranges keep the test free of the locale: a byte of a multi-byte UTF-8 character
    // fails each of them.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ECMAScript's \s over bytes, as the standard library's classic locale reads it.
bool customUITextSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string withoutCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Only the pair goes; a lone CR or LF is kept, so "a\r\nb\rc" becomes "ab\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        {
            // Steps over the CR; the loop's own increment then steps over the LF.
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

bool splitElements(const std::string& text, std::vector<std::string>& elements)
{
    // The size test comes first because front() and back() need a non-empty string.
    if (text.size() < 3 || text.front() != '<' || text.back() != '>')
        return false;
    elements.clear();
    // The pieces below are views into this copy, so it must stay unchanged while the loop runs.
    const std::string rest = withoutCrLf(text);
    std::string accumulation;
    bool accumulating = false;
    size_t start = 0;
    while (start < rest.size())
    {
        const size_t close = rest.find('>', start);
        const size_t end = close == std::string::npos ? rest.size() : close + 1;
        std::string_view piece(rest.data() + start, end - start);
        start = end;
        // A piece holding the marker waits for the next one without it: "<A|x=FCOLOR>hi<B>" gives
        // one element, "A|x=FCOLOR>hi<B". A run that the text ends in adds no element.
        if (piece.find("FCOLOR") != std::string_view::npos)
        {
            accumulation.append(piece);
            accumulating = true;
            continue;
        }
        std::string element;
        if (accumulating)
        {
            accumulation.append(piece);
            // The swap also leaves the accumulation empty for the next run.
            element.swap(accumulation);
            accumulating = false;
        }
        else
            element.assign(piece);
        // The first and last byte go, whatever they are: stray bytes before "<" stay.
        element = element.size() >= 2 ? element.substr(1, element.size() - 2) : std::string();
        elements.push_back(std::move(element));
    }
    return true;
}

std::vector<std::string> splitParts(std::string_view text, char separator)
{
    // The result has at least one part: an empty text gives one empty string, and "a|" gives "a"
    // and "".
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos)
        {
            // The appended separator closes the last part; nothing follows it.
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

int32_t readElement(const std::string& element, std::vector<std::string>& items)
{
    static const std::array<const char*, 9> kTypeNames = {"Img",    "Layout", "Button", "Text", "ListView",
                                                          "Effect", "RText",  "",       ""};
    std::vector<std::string> parts = splitParts(element, '|');
    // Moving starts at the second part, so the first is still intact for the comparison below.
    items.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
    // The code is the index plus one: "Button" at index 2 gives 3. An empty type part stops at the
    // first "" and gives 8.
    for (size_t i = 0; i < kTypeNames.size(); ++i)
        if (parts.front() == kTypeNames[i])
            return static_cast<int32_t>(i + 1);
    return 0;
}

std::pair<std::string, std::string> splitItem(std::string_view item)
{
    const size_t first = item.find('=');
    if (first == std::string_view::npos)
        return {std::string(item), std::string()};
    const size_t second = item.find('=', first + 1);
    // For "w=10=x" the signs are at 1 and 4, so the value is the two bytes "10" and the rest is
    // dropped.
    const size_t valueEnd = second == std::string_view::npos ? item.size() : second;
    return {std::string(item.substr(0, first)), std::string(item.substr(first + 1, valueEnd - first - 1))};
}

std::string matchTypeName(std::string_view text)
{
    // The name class holds neither "<" nor "|", so each "<" has one candidate: its longest run
    // of letters and digits, which matches when a "|" follows.
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
    {
        size_t end = at + 1;
        while (end < text.size() && customUITextAlnum(text[end]))
            ++end;
        // At least one letter or digit is required: in "<<Img|" the first "<" fails and the second
        // yields "Img".
        if (end > at + 1 && end < text.size() && text[end] == '|')
            return std::string(text.substr(at + 1, end - at - 1));
    }
    return std::string();
}

bool matchNextItem(std::string_view text, size_t from, ItemMatch& match)
{
    // Neither class holds the byte that ends it ("=" and "|"), so the longest runs are the
    // only candidates: no backtracking changes the result.
    for (size_t at = text.find('|', from); at != std::string_view::npos; at = text.find('|', at + 1))
    {
        size_t keyEnd = at + 1;
        while (keyEnd < text.size() && (customUITextAlnum(text[keyEnd]) || customUITextSpace(text[keyEnd])))
            ++keyEnd;
        if (keyEnd == at + 1 || keyEnd >= text.size() || text[keyEnd] != '=')
            continue;
        size_t valueEnd = keyEnd + 1;
        while (valueEnd < text.size() && text[valueEnd] != '|')
            ++valueEnd;
        // An empty value is no match; the search goes on at the next "|".
        if (valueEnd == keyEnd + 1)
            continue;
        // The end is the closing "|" itself, which the next call needs as its opening one. In
        // "<Img|w=10|h=5>" the first match ends at 9, and a call from 9 finds "h" with the value
        // "5>".
        match.end = valueEnd;
        match.key.assign(text.substr(at + 1, keyEnd - at - 1));
        match.value.assign(text.substr(keyEnd + 1, valueEnd - keyEnd - 1));
        return true;
    }
    return false;
}

} // namespace CustomUIText
