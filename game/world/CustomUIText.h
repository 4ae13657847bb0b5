#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The custom-UI text: elements "<Type|key=value|...>" written back to back. Two readers
// exist and differ on purpose, because the shipped texts rely on both:
// - the native splitter and item reader, which JWCustomView builds its controls from;
// - the scripts' reader (VKTools.parseCustomUI), which finds elements by bracket counting and
//   items with two ECMAScript patterns, matched here without recursion per character.
namespace CustomUIText
{

// Type codes of the native reader: the position in "Img", "Layout", "Button", "Text",
// "ListView", "Effect", "RText", "" (0: no match).
constexpr int32_t kTypeImg = 1;
constexpr int32_t kTypeLayout = 2;
constexpr int32_t kTypeButton = 3;
constexpr int32_t kTypeListView = 5;

// The native splitter. False, and `elements` untouched, for a text shorter than 3 bytes or
// not starting with "<" and ending with ">" as passed (a trailing line break is refused).
// Otherwise `elements` is replaced by the element texts, each without its first and last
// byte, "FCOLOR" pieces joined with the piece that ends them.
bool splitElements(const std::string& text, std::vector<std::string>& elements);

// Splits at every `separator` of `text` + separator: a trailing separator yields one empty
// last part.
std::vector<std::string> splitParts(std::string_view text, char separator);

// The native element reader: the type code of the element's first "|" part; `items` gets the
// remaining parts.
int32_t readElement(const std::string& element, std::vector<std::string>& items);

// An item's key and value: the value ends at its first "="; no "=" gives an empty value.
std::pair<std::string, std::string> splitItem(std::string_view item);

// The first match of <([a-zA-Z0-9]+)\| in `text`: group 1, or empty when nothing matches.
std::string matchTypeName(std::string_view text);

// One match of \|([a-zA-Z0-9\s]+)=([^|]+): where it ends in the text and its two groups.
struct ItemMatch
{
    size_t end = 0;
    std::string key;
    std::string value;
};
// The first match at or after `from`; false when there is none.
bool matchNextItem(std::string_view text, size_t from, ItemMatch& match);

// Every CR LF pair deleted, left to right.
std::string withoutCrLf(std::string_view text);

} // namespace CustomUIText
