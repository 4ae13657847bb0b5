#pragma once

// How deep the elements of an XML text nest, read before the text reaches TinyXML, which
// parses nested elements by recursion: a reader refuses a text nested deeper than its stack
// may carry before the parser sees it.
//
// Keeps: the count is conservative. Markup in comments, CDATA sections and declarations is
// skipped; quoted attribute values may hold ">"; an end tag outside every element closes
// nothing, as the parser passes over it; anything left unclosed ends the count.

#include <string_view>

namespace vorn::platform
{

// The deepest element nesting of the text: 0 for a text without elements.
int xmlElementDepth(std::string_view text);

} // namespace vorn::platform
