// The SDK's entry points fed large and malformed input under an address-space cap: sizes come
// from the input's own length, and files the SDK reads are bounded before they are read.

#include "platform/profile/Profile.h"
#include "sdk/LaunchParams.h"
#include "sdk/Scramble.h"
#include "sdk/SdkAttach.h"
#include "sdk/SdkText.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace
{

using vorn::test::TempDir;

bool inSdkHostileChild()
{
    return std::getenv("VORN_SDK_HOSTILE_CHILD") != nullptr;
}

TEST(SdkHostile, LargeAndMalformedInputStaysWithinAMemoryBudget)
{
#if defined(VORN_SDK_TEST_SANITIZED)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_SDK_HOSTILE_CHILD=1", "SdkHostileChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(SdkHostileChild, EntryPoints)
{
    if (!inSdkHostileChild())
        GTEST_SKIP() << "runs in the child process of LargeAndMalformedInputStaysWithinAMemoryBudget";
    TempDir dir;
    // Files that claim a gigabyte: the readers look at the size before they read.
    const std::string hugeIni = dir.write("QZSdk_config.ini", "[setting]\ndebug=1\n");
    const std::string hugeSettings =
        dir.write("vorn-settings.json", "{\"sdk_callback_key\":\"k3y9z0q7w1x\"}");
    ASSERT_EQ(::truncate(hugeIni.c_str(), 1ll << 30), 0);
    ASSERT_EQ(::truncate(hugeSettings.c_str(), 1ll << 30), 0);
    const std::string longLine = dir.write("long.ini", "[s]\nv=" + std::string(512 << 10, 'v') + "\n");

    ASSERT_TRUE(vorn::test::capAddressSpace(160u << 20));

    EXPECT_EQ(qznet::readDebugSetting(dir.path()), -1);
    qznet::readCallbackKeySetting(hugeSettings);
    EXPECT_FALSE(qznet::hasCallbackKeyConstant());
    char16_t out[qznet::kIniValueUnits];
    const std::u16string longPath = qznet::utf8ToWide(std::string_view(longLine));
    EXPECT_EQ(qznet::readIniString(u"s", u"v", out, longPath.c_str()), 255);

    std::string bytes(4 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    EXPECT_FALSE(qznet::ensureUtf8(bytes).empty());
    EXPECT_GT(qznet::urlEncode(bytes).size(), bytes.size());
    std::string noNul = bytes;
    for (char& c : noNul)
        if (c == '\0')
            c = 'x';
    char* marks = qznet::urlEncodeMarks(noNul.c_str());
    ASSERT_NE(marks, nullptr);
    std::free(marks);
    const std::u16string wide = qznet::utf8ToWide(std::string_view(bytes));
    EXPECT_FALSE(qznet::wideToUtf8(wide).empty());
    EXPECT_FALSE(qznet::wideToAnsi(wide).empty());
    EXPECT_FALSE(qznet::launchTextToParams(bytes).empty());

    std::string relaxed;
    while (relaxed.size() < (4u << 20))
        relaxed += "{a:";
    EXPECT_FALSE(qznet::repairJson(relaxed).empty());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(qznet::parseJwtPayload("h." + std::string(4 << 20, 'e') + ".s"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr().substr(0, 22), "Failed to parse JSON: ");
    EXPECT_LE(qznet::paramsToMap(bytes).size(), bytes.size());
    EXPECT_FALSE(qznet::unscrambleReply(qznet::scrambleRequest(bytes, "1738310709"), "1738310709").empty());
    EXPECT_EQ(qznet::parseExtArgs("ext=k=" + std::string(4 << 20, '%')), "k=" + std::string(4 << 20, '%'));
}

} // namespace
