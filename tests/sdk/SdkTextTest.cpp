// The SDK's encoders, conversions, launch-text converter, ini reader and error box, against
// Python's urllib, the iconv tool and Python's configparser where they have a counterpart.

#include "sdk/SdkText.h"

#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::runPython;
using vorn::test::shellQuote;
using vorn::test::TempDir;

std::string allBytesFrom(int first)
{
    std::string bytes;
    for (int b = first; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

TEST(SdkText, EncodersMatchPythonOverEveryByte)
{
    const std::string all = allBytesFrom(0);
    const std::string script = "import sys, urllib.parse\n"
                               "data = bytes.fromhex(sys.argv[1])\n"
                               "print(urllib.parse.quote(data, safe=''))\n"
                               "print(urllib.parse.quote(data[1:], safe=\"!*'()\"))\n";
    const auto lines = vorn::test::splitLines(runPython(script, {vorn::test::toHex(all)}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(qznet::urlEncode(all), lines[0]);
    const std::unique_ptr<char, decltype(&std::free)> marks(qznet::urlEncodeMarks(all.c_str() + 1),
                                                            &std::free);
    ASSERT_TRUE(marks);
    EXPECT_EQ(std::string(marks.get()), lines[1]);

    // The alphanumeric encoder keeps letters and digits only.
    std::string expected;
    for (const char c : all)
    {
        const unsigned char b = static_cast<unsigned char>(c);
        if (std::isalnum(b) && b < 0x80)
            expected.push_back(c);
        else
        {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            expected += hex;
        }
    }
    EXPECT_EQ(qznet::urlEncodeAlnum(all), expected);
    EXPECT_EQ(qznet::urlEncodeAlnum("~."), "%7E%2E");
    EXPECT_EQ(qznet::urlEncode("~."), "~.");
    EXPECT_EQ(qznet::urlEncodeMarks(nullptr), nullptr);
}

TEST(SdkText, ConversionsBetweenUtf8AndUtf16)
{
    using namespace std::string_literals;
    // The byte-length form keeps NULs and turns each bad byte into U+FFFD.
    EXPECT_EQ(qznet::utf8ToWide(std::string_view("a\0\xE4\xB8\xAD\xFF"s)), u"a\0中\uFFFD"s);
    EXPECT_EQ(qznet::utf8ToWide(std::string_view("\xE4\xB8")), u"\uFFFD\uFFFD");
    EXPECT_EQ(qznet::utf8ToWide(std::string_view()), u"");
    // The NUL-terminated form stops at the NUL and gives nothing for bad UTF-8.
    EXPECT_EQ(qznet::utf8ToWide("\xF0\x9F\x98\x80x"), u"\U0001F600x");
    EXPECT_EQ(qznet::utf8ToWide("ok\xC1\x81"), u"");
    EXPECT_EQ(qznet::utf8ToWide("\xED\xA0\x80"), u"");
    EXPECT_EQ(qznet::utf8ToWide(static_cast<const char*>(nullptr)), u"");

    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(qznet::wideToUtf8(lone), "a\xEF\xBF\xBD"
                                       "b\xEF\xBF\xBD");
    EXPECT_EQ(qznet::wideToUtf8(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(qznet::wideToUtf8(u"x\0y"), "x");
    // The strict form reads the whole text, NULs too, and never throws.
    EXPECT_EQ(qznet::wideToUtf8(u"x\0y"s), "x\0y"s);
    EXPECT_EQ(qznet::wideToUtf8(std::u16string(lone)), "a\xEF\xBF\xBD"
                                                       "b\xEF\xBF\xBD");
    EXPECT_EQ(qznet::wideToUtf8(u"\U0001F600中"s), "\xF0\x9F\x98\x80\xE4\xB8\xAD");

    EXPECT_EQ(qznet::ansiToWide("中文\0tail"s), u"中文");
    const std::unique_ptr<char16_t[]> array = qznet::ansiToWideArray("ab\0c"s);
    EXPECT_EQ(std::u16string(array.get()), u"ab");
    EXPECT_EQ(qznet::wideToAnsi(u"中\0x"s), "中");
    EXPECT_EQ(qznet::wideToAnsi(std::u16string(lone)), "a?b?");
}

// What iconv makes of the bytes read as GBK; the bytes themselves when it refuses them.
std::string iconvFromGbk(const TempDir& dir, const std::string& bytes)
{
    const std::string path = dir.write("gbk.bin", bytes);
    const auto result = runCommand("iconv -f GBK -t UTF-8 " + shellQuote(path) + " 2>/dev/null");
    return result.status == 0 ? result.output : bytes;
}

TEST(SdkText, EnsureUtf8KeepsUtf8AndReadsTheRestAsGbk)
{
    using namespace std::string_literals;
    TempDir dir;
    const auto made =
        runCommand("printf '%s' " + shellQuote("中文测试，你好 abc") + " | iconv -f UTF-8 -t GBK");
    ASSERT_EQ(made.status, 0);
    const std::string gbk = made.output;
    EXPECT_EQ(qznet::ensureUtf8(gbk), iconvFromGbk(dir, gbk));
    EXPECT_EQ(qznet::ensureUtf8(gbk), "中文测试，你好 abc");

    struct Case
    {
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"a\0b"s, true},
        {"\xE4\xB8\xAD", true},
        {"\xE0\x80\x80", true},     // overlong three-byte form
        {"\xED\xA0\x80", true},     // surrogate
        {"\xF4\x8F\xBF\xBF", true}, // the last code point
        {"\xC1\x81", false},        // lead below C2
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},
        {"A\xE4\xB8", false}, // cut by the end
        {"\xE4\xB8\x41", false},
        {"\xFF", false}, // not GBK either: comes back unchanged
    };
    for (const Case& c : cases)
    {
        const std::string expected = c.utf8 ? c.bytes : iconvFromGbk(dir, c.bytes);
        EXPECT_EQ(qznet::ensureUtf8(c.bytes), expected) << vorn::test::toHex(c.bytes);
    }
    EXPECT_EQ(qznet::ensureUtf8("\xFF"), "\xFF");
}

TEST(SdkText, LaunchTextToParams)
{
    struct Case
    {
        const char* text;
        const char* params;
    };
    const Case cases[] = {
        {"", ""},
        {"a:1", "a=1"},
        {"a:1 extraInfo:b:2,c:3", "a=1&b=2&c=3"},
        {"a:1  b:2", "a=1&&b=2"},
        {"x:1 ", "x=1&"},
        {"extraInfo:", ""},
        {"pre_extraInfo:k:v,extraInfo:z:1", "k=v&extraInfo=z=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qznet::launchTextToParams(c.text), c.params) << c.text;
}

TEST(SdkText, ReadIniStringReadsConfigParserFiles)
{
    TempDir dir;
    const std::string script = R"PY(
import codecs, configparser, sys
config = configparser.ConfigParser()
config["setting"] = {"channel": "12", "long": "v" * 300, "quoted": '"q v"', "name": "中文"}
with open(sys.argv[1], "w", encoding="utf-8") as f:
    config.write(f)
with codecs.open(sys.argv[2], "w", "utf-16") as f:
    config.write(f)
)PY";
    runPython(script, {dir.file("ansi.ini"), dir.file("wide.ini")});
    ASSERT_EQ(TempDir::read(dir.file("wide.ini")).substr(0, 2), "\xFF\xFE");

    for (const char* name : {"ansi.ini", "wide.ini"})
    {
        // Paths may come with backslashes.
        std::string path = dir.file(name);
        for (char& c : path)
            if (c == '/')
                c = '\\';
        const std::u16string widePath = qznet::utf8ToWide(std::string_view(path));
        char16_t out[qznet::kIniValueUnits];
        EXPECT_EQ(qznet::readIniString(u"setting", u"channel", out, widePath.c_str()), 2) << name;
        EXPECT_EQ(std::u16string(out), u"12");
        EXPECT_EQ(qznet::readIniString(u"setting", u"long", out, widePath.c_str()), 255) << name;
        EXPECT_EQ(std::u16string(out), std::u16string(255, u'v'));
        EXPECT_EQ(qznet::readIniString(u"setting", u"quoted", out, widePath.c_str()), 3) << name;
        EXPECT_EQ(std::u16string(out), u"q v");
        EXPECT_EQ(qznet::readIniString(u"SETTING", u"Name", out, widePath.c_str()), 2) << name;
        EXPECT_EQ(std::u16string(out), u"中文");
        EXPECT_EQ(qznet::readIniString(u"setting", u"absent", out, widePath.c_str()), 0) << name;
        EXPECT_EQ(std::u16string(out), u"");
        EXPECT_EQ(qznet::readIniString(nullptr, nullptr, out, nullptr), 0);
    }
}

class SdkLogFolderText : public vorn::test::SdkLogFolder
{
};

TEST_F(SdkLogFolderText, ShowErrorBoxLogsAndWritesStandardError)
{
    ::testing::internal::CaptureStderr();
    qznet::showErrorBox("配置缺失");
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "错误: 配置缺失\n");
    EXPECT_EQ(logMessages(), std::vector<std::string>{"错误: 配置缺失"});
}

} // namespace
