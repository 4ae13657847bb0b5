// The XML depth scanner against TinyXML, the parser it guards: for every text, the deepest
// element nesting TinyXML builds, read in UTF-8 (as the window kit's skins are) and with no
// encoding given (as the launcher's setting.xml is), is never deeper than the scanner says.
// A scanner that ends a comment, a declaration or a quoted value before TinyXML does lets a
// text past the reader's depth refusal; over-counting is allowed.
#include "platform/xmldepth/XmlDepth.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// The deepest element nesting of what TinyXML built, also when it stopped at an error, walked
// without recursion.
int fuzzXmlDepthOfTree(const TiXmlDocument& document)
{
    int deepest = 0;
    int depth = 0;
    const TiXmlNode* node = document.FirstChild();
    while (node)
    {
        const bool element = node->Type() == TiXmlNode::TINYXML_ELEMENT;
        if (element)
            deepest = std::max(deepest, depth + 1);
        if (element && node->FirstChild())
        {
            ++depth;
            node = node->FirstChild();
            continue;
        }
        while (node && !node->NextSibling())
        {
            node = node->Parent();
            if (!node || node == &document)
                return deepest;
            --depth;
        }
        if (node)
            node = node->NextSibling();
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // TinyXML recurses once per level: a text this long stays far inside the fuzzer's stack.
    if (size > 16384)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    const int scanned = vorn::platform::xmlElementDepth(text);
    // A UTF-8 lead byte at the end takes TinyXML past the terminator: the readers give it zero
    // bytes to spare there, as the launcher's setting file reader does.
    text.append(vorn::platform::kXmlParsePadding, '\0');
    for (const TiXmlEncoding encoding : {TIXML_ENCODING_UTF8, TIXML_DEFAULT_ENCODING})
    {
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, encoding);
        const int parsed = fuzzXmlDepthOfTree(document);
        if (parsed > scanned)
        {
            std::fprintf(stderr, "fuzz_xmldepth: TinyXML (encoding %d) nests %d deep, the scanner says %d\n",
                         static_cast<int>(encoding), parsed, scanned);
            std::abort();
        }
    }
    return 0;
}
