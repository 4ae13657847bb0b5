#include "sdk/ChannelDetect.h"
#include "sdk/ChannelLibraries.h"

#include <gtest/gtest.h>

namespace
{

TEST(ChannelText, CjkIdeographsOnlyFromU4E00ToU9FA5)
{
    const struct
    {
        const char* text;
        bool cjk;
    } cases[] = {
        {"abc", false},          {"é", false},   {"，。！", false}, {"\xE4\xB8\x80", true}, // U+4E00
        {"\xE9\xBE\xA5", true},                                                             // U+9FA5
        {"\xE9\xBE\xA6", false},                                                            // U+9FA6
        {"\xE4\xB7\xBF", false},                                                            // U+4DFF
        {"ab\xFF", false},       {"x游y", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qznet::containsCjkIdeograph(c.text), c.cjk) << c.text;
}

TEST(ChannelText, HallDialogCommandIsCutTo1023Units)
{
    EXPECT_EQ(qznet::hallDialogCommand(u"支付", 800, 680, u"https://h/pemopay/?param=x"),
              u"krgameprotocol:///openembedwebdialog Caption=支付 Width=800 Height=680 New=1 Url="
              u"https://h/pemopay/?param=x");
    const std::u16string longUrl(2000, u'a');
    EXPECT_EQ(qznet::hallDialogCommand(u"c", 1, 2, longUrl).size(), 1023u);
}

} // namespace
