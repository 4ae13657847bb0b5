#include "platform/xmldepth/XmlDepth.h"

#include <algorithm>
#include <cstddef>

namespace vorn::platform
{

int xmlElementDepth(std::string_view text)
{
    int depth = 0;
    int deepest = 0;
    size_t at = 0;
    const auto skipPast = [&](std::string_view end)
    {
        const size_t found = text.find(end, at);
        at = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((at = text.find('<', at)) != std::string_view::npos)
    {
        const std::string_view rest = text.substr(at);
        if (rest.substr(0, 4) == "<!--")
            skipPast("-->");
        else if (rest.substr(0, 9) == "<![CDATA[")
            skipPast("]]>");
        else if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!")
            skipPast(">");
        else if (rest.substr(0, 2) == "</")
        {
            // The parser passes over an end tag outside every element: it closes nothing.
            depth = std::max(depth - 1, 0);
            skipPast(">");
        }
        else
        {
            deepest = std::max(deepest, ++depth);
            char quote = 0;
            size_t end = at + 1;
            for (; end < text.size(); ++end)
            {
                const char c = text[end];
                if (quote)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (end < text.size() && text[end - 1] == '/')
                --depth;
            at = end < text.size() ? end + 1 : text.size();
        }
    }
    return deepest;
}

} // namespace vorn::platform
