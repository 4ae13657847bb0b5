#include "platform/xmldepth/XmlDepth.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct DepthCase
{
    const char* name;
    std::string text;
    int depth;
};

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(XmlDepth, CountsTheDeepestNestingOnATableOfTexts)
{
    const DepthCase cases[] = {
        {"empty", "", 0},
        {"text only", "no markup > here", 0},
        {"one empty element", "<a/>", 1},
        {"siblings", "<a></a><b/><c></c>", 1},
        {"nested", "<a><b><c/></b></a>", 3},
        {"deepest branch", "<a><b></b><c><d><e/></d></c></a>", 4},
        {"tags in a comment", "<a><!-- <b><c><d> --></a>", 1},
        {"tags in CDATA", "<a><![CDATA[<b><c>]]></a>", 1},
        {"declaration and doctype", "<?xml version=\"1.0\"?><!DOCTYPE a><a><b/></a>", 2},
        {"'>' inside an attribute", "<a title=\"x>y\"><b/></a>", 2},
        {"'/' ending an attribute value", "<a path='/'><b/></a>", 2},
        {"unclosed tag", "<a><b", 2},
        {"unclosed comment", "<a><!-- <b><c>", 1},
        // The parser passes over end tags outside every element: they must not buy depth.
        {"end tags outside every element", repeated("</x>", 50) + repeated("<a>", 10), 10},
        // Where the parser ends a construct later than its first '>' or "-->": the elements
        // behind it are its, not a comment's.
        {"comment opened by \"<!-->\"", "<!--><![CDATA[-->" + repeated("<a>", 100), 100},
        {"'>' quoted in the declaration", "<?xml version=\"><!--\"?>" + repeated("<a>", 100) + "-->", 100},
        {"declaration spelled in capitals", "<?XML version='>'?><a><b/></a>", 2},
        // Read as UTF-8, a lead byte takes the bytes after it, the closing quote or '<' too.
        {"broken UTF-8 in a value", "<r a=\"\xe0\"><!--\" >" + repeated("<a>", 100) + "-->", 101},
        {"broken UTF-8 in text", "<r>\xe0<!--" + repeated("<a>", 100) + "-->", 101},
        {"nested instructions", "<?a <?b ?> ?><r><c/></r>", 2},
        {"'<' before no name", "<r>< a><1><b/></r>", 2},
        {"both quote kinds, each inside the other", "<r a=\"'>\" b='\">'>" + repeated("<a>", 100), 101},
        {"entities in a value and in text", "<r a='&amp;&#x3C;'>&lt;a&gt;&" + repeated("<a>", 100), 101},
        {"an internal subset quoting '>'", "<!DOCTYPE r [ <!ENTITY e '>'> ]>" + repeated("<a>", 100), 100},
        {"CDATA never closed", "<r><![CDATA[" + repeated("<a>", 100), 1},
        {"only '<'", "<", 0},
        {"only '<', many", repeated("<", 5000), 0},
        {"ten thousand deep", repeated("<a>", 10000) + repeated("</a>", 10000), 10000},
    };
    for (const DepthCase& c : cases)
        EXPECT_EQ(vorn::platform::xmlElementDepth(c.text), c.depth) << c.name;
}
