#pragma once

// How deep the elements of an XML text nest, read before the text reaches TinyXML, which
// parses nested elements by recursion: a reader refuses a text nested deeper than its stack
// may carry before the parser sees it.
//
// Keeps: the count is conservative. Markup in comments, CDATA sections and declarations is
// skipped; quoted attribute values may hold ">"; an end tag outside every element closes
// nothing, as the parser passes over it; anything left unclosed ends the count.

#include <cstddef>
#include <string_view>

namespace vorn::platform
{

// Zero bytes a reader appends to a text it gives TinyXML: read as UTF-8, a character's lead
// byte just before the terminator makes the parser step past it and read a few bytes on.
inline constexpr size_t kXmlParsePadding = 8;

// The deepest element nesting of the text: 0 for a text without elements.
int xmlElementDepth(std::string_view text);

} // namespace vorn::platform
