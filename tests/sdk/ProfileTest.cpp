// The profile-file stand-in: the file forms, the matching rules, the cut, the Int form, and
// "file missing" against "key missing".

#include "platform/profile/Profile.h"

#include "platform/logsink/LogSink.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using vorn::platform::Profile;
using vorn::platform::ProfileLookup;
using vorn::test::TempDir;

std::vector<std::string> s_sinkLines;

void collectLine(vorn::platform::LogSeverity, std::string_view line)
{
    s_sinkLines.emplace_back(line);
}

class ProfileFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_sinkLines.clear();
        vorn::platform::setLogSink(&collectLine);
    }
    void TearDown() override { vorn::platform::setLogSink(nullptr); }

    TempDir dir;
};

TEST_F(ProfileFile, ValuesFollowTheProfileRules)
{
    const std::string text = "; comment\r\n"
                             "top=ignored\r\n"
                             "[Other]\r\n"
                             "debug=9\r\n"
                             "[ Setting ]\r\n"
                             "  Debug  =  1  \r\n"
                             "debug=2\r\n"
                             "double=\"quoted value\"\r\n"
                             "single='q'\r\n"
                             "half=\"open\r\n"
                             "bare\r\n"
                             "digits=42abc\r\n"
                             "letters=abc\r\n"
                             "empty=\r\n"
                             "huge=99999999999999999999\r\n"
                             "[setting]\r\n"
                             "later=1\r\n";
    const std::string path = dir.write("a.ini", text);
    struct Case
    {
        const char16_t* key;
        ProfileLookup lookup;
        std::u16string value;
    };
    const Case cases[] = {
        {u"debug", ProfileLookup::Found, u"1"},       {u"DOUBLE", ProfileLookup::Found, u"quoted value"},
        {u"single", ProfileLookup::Found, u"q"},      {u"half", ProfileLookup::Found, u"\"open"},
        {u"bare", ProfileLookup::Found, u""},         {u"later", ProfileLookup::KeyMissing, u"dflt"},
        {u"top", ProfileLookup::KeyMissing, u"dflt"}, {u"absent", ProfileLookup::KeyMissing, u"dflt"},
    };
    for (const Case& c : cases)
    {
        const auto got = Profile::readString(path, u"setting", c.key, u"dflt", 256);
        EXPECT_EQ(got.lookup, c.lookup)
            << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
        EXPECT_EQ(got.value, c.value);
    }
    EXPECT_EQ(Profile::readString(path, u"other", u"debug", u"", 256).value, u"9");

    struct IntCase
    {
        const char16_t* key;
        unsigned value;
    };
    const IntCase ints[] = {{u"debug", 1}, {u"digits", 42}, {u"letters", 0},
                            {u"empty", 7}, {u"absent", 7},  {u"huge", 4294967295u}};
    for (const IntCase& c : ints)
        EXPECT_EQ(Profile::readInt(path, u"setting", c.key, 7).value, c.value);
    EXPECT_TRUE(s_sinkLines.empty());
}

TEST_F(ProfileFile, LongValuesAreCutToTheBuffer)
{
    const std::string path = dir.write("long.ini", "[s]\nv=" + std::string(300, 'x') + "\n");
    EXPECT_EQ(Profile::readString(path, u"s", u"v", u"", 256).value, std::u16string(255, u'x'));
    EXPECT_EQ(Profile::readString(path, u"s", u"v", u"", 4).value, u"xxx");
    EXPECT_EQ(Profile::readString(path, u"s", u"v", u"", 0).value, u"");
    EXPECT_EQ(Profile::readString(path, u"s", u"none", std::u16string(300, u'd'), 256).value.size(), 255u);
}

TEST_F(ProfileFile, FileFormsAndMissingFiles)
{
    // UTF-16LE with its mark, UTF-8 with one, and bad UTF-8 bytes.
    std::string wide = "\xFF\xFE";
    for (const char16_t c : std::u16string(u"[s]\r\nname=中文\r\n"))
    {
        wide.push_back(static_cast<char>(c & 0xFF));
        wide.push_back(static_cast<char>(c >> 8));
    }
    EXPECT_EQ(Profile::readString(dir.write("w.ini", wide), u"s", u"name", u"", 256).value, u"中文");
    EXPECT_EQ(
        Profile::readString(dir.write("b.ini", "\xEF\xBB\xBF[s]\nname=x\n"), u"s", u"name", u"", 256).value,
        u"x");
    EXPECT_EQ(
        Profile::readString(dir.write("bad.ini", "[s]\nname=a\xFF\xE4\xB8\n"), u"s", u"name", u"", 256).value,
        u"a\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(Profile::readString(dir.write("odd.ini", wide + "x"), u"s", u"name", u"", 256).value, u"中文");

    const auto missing = Profile::readInt(dir.file("none.ini"), u"s", u"k", 3);
    EXPECT_EQ(missing.lookup, ProfileLookup::FileMissing);
    EXPECT_EQ(missing.value, 3u);
    EXPECT_TRUE(s_sinkLines.empty());

    std::filesystem::create_directories(dir.file("folder.ini"));
    EXPECT_EQ(Profile::readInt(dir.file("folder.ini"), u"s", u"k", 3).lookup, ProfileLookup::FileMissing);
    ASSERT_EQ(s_sinkLines.size(), 1u);
    EXPECT_EQ(s_sinkLines[0], "Profile: \"" + dir.file("folder.ini") + "\" is not a file");

    const std::string big = dir.write("big.ini", "[s]\nk=1\n" + std::string(Profile::kMaxFileBytes, ';'));
    EXPECT_EQ(Profile::readInt(big, u"s", u"k", 3).lookup, ProfileLookup::FileMissing);
    ASSERT_EQ(s_sinkLines.size(), 2u);
    EXPECT_EQ(s_sinkLines[1], "Profile: \"" + big + "\" is larger than 1 MiB");
}

} // namespace
