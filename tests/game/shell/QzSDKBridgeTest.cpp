#include "game/shell/QzSDKBridge.h"
#include "engine/base/Director.h"
#include "platform/libloader/LibraryLoader.h"
#include "tests/engine/base/SchedulerPump.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

const std::string kFullFolder = VORN_FAKE_SDK_FULL;
const std::string kPartialFolder = VORN_FAKE_SDK_PARTIAL;

// The test controls of the fake SDK loaded from a folder.
struct FakeSdk
{
    explicit FakeSdk(const std::string& folder)
    {
        void* module = ::dlopen((folder + "libQzNet.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(module, nullptr) << "the fake SDK of " << folder << " is not loaded";
        if (!module)
            return;
        calls = reinterpret_cast<const char* (*)()>(::dlsym(module, "FakeQz_Calls"));
        reset = reinterpret_cast<void (*)()>(::dlsym(module, "FakeQz_Reset"));
        fire = reinterpret_cast<decltype(fire)>(::dlsym(module, "FakeQz_Fire"));
    }
    std::string log() const { return calls ? calls() : ""; }

    const char* (*calls)() = nullptr;
    void (*reset)() = nullptr;
    void (*fire)(const char16_t*, int, const char16_t*, const char16_t*, const char16_t*) = nullptr;
};

class QzSDKBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override { _scheduler = ax::Director::getInstance()->getScheduler(); }
    void TearDown() override { ax::LibraryLoader::setModuleFolder(""); }

    // Records the bridge's notifications as name|data| (the adapter adds an empty extra text).
    void listen(QzSDKBridge& bridge)
    {
        bridge.SetEventSink([this](const std::string& name, const std::string& data)
                            { _events.push_back(name + "|" + data + "|"); });
    }

    bool deliver(size_t count)
    {
        return vorn::test::pumpUntil(*_scheduler, [&] { return _events.size() >= count; });
    }

    std::vector<std::string> _events;
    ax::Scheduler* _scheduler = nullptr;
};

// Python's strict decoder reads the event JSON back; it prints the members in a fixed form.
std::string strictDecode(const std::string& json)
{
    const auto result = runCommand("python3 -c " +
                                   shellQuote("import json,sys; d=json.loads(sys.argv[1]); "
                                              "print(json.dumps([d['type'],d['code'],d['msg'],d['data'],"
                                              "d['channel'],list(d)]))") +
                                   " " + shellQuote(json) + " 2>&1");
    return result.status == 0 ? result.output : "error: " + result.output;
}

TEST_F(QzSDKBridgeTest, CallbacksReachTheScriptsOnlyFromTheMainThreadList)
{
    ax::LibraryLoader::setModuleFolder(kFullFolder);
    QzSDKBridge bridge;
    listen(bridge);
    ASSERT_TRUE(bridge.Load());
    FakeSdk sdk(kFullFolder);
    ASSERT_TRUE(sdk.fire);
    EXPECT_NE(sdk.log().find("RegisterCallback\nQZ_INIT 0 ["), std::string::npos) << sdk.log();

    sdk.fire(u"QZ_INIT", 0, u"say \"hi\" \\ back\nnext\a", nullptr, u"ch\u4e2d");
    EXPECT_TRUE(_events.empty()) << "delivered inside the export call";
    ASSERT_TRUE(deliver(1));
    ASSERT_EQ(_events.size(), 1u);
    const std::string prefix = "qz_sdk_callback|";
    ASSERT_EQ(_events[0].compare(0, prefix.size(), prefix), 0);
    ASSERT_EQ(_events[0].back(), '|');
    const std::string json = _events[0].substr(prefix.size(), _events[0].size() - prefix.size() - 1);
    EXPECT_EQ(strictDecode(json), "[\"QZ_INIT\", 0, \"say \\\"hi\\\" \\\\ back\\nnext\\u0007\", \"\", "
                                  "\"ch\\u4e2d\", [\"type\", \"code\", \"msg\", \"data\", \"channel\"]]\n")
        << json;
    EXPECT_NE(json.find("\"data\":\"\""), std::string::npos);
    EXPECT_TRUE(bridge.isInitialised());

    sdk.fire(u"QZ_PAY", -5, nullptr, u"\x01", nullptr);
    ASSERT_TRUE(deliver(2));
    EXPECT_NE(_events[1].find("\"code\":-5,"), std::string::npos) << _events[1];
    EXPECT_EQ(
        strictDecode(_events[1].substr(prefix.size(), _events[1].size() - prefix.size() - 1)),
        "[\"QZ_PAY\", -5, \"\", \"\\u0001\", \"\", [\"type\", \"code\", \"msg\", \"data\", \"channel\"]]\n");

    // A lone surrogate is not text: it arrives as U+FFFD and the JSON stays valid.
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b', 0};
    sdk.fire(u"QZ_LOGIN", 1, lone, u"", u"");
    ASSERT_TRUE(deliver(3));
    EXPECT_EQ(strictDecode(_events[2].substr(prefix.size(), _events[2].size() - prefix.size() - 1)),
              "[\"QZ_LOGIN\", 1, \"a\\ufffdb\", \"\", \"\", [\"type\", \"code\", \"msg\", \"data\", "
              "\"channel\"]]\n");
}

TEST_F(QzSDKBridgeTest, LoginWaitsForASuccessfulInitialisation)
{
    ax::LibraryLoader::setModuleFolder(kFullFolder);
    QzSDKBridge bridge;
    listen(bridge);
    ASSERT_TRUE(bridge.Load());
    FakeSdk sdk(kFullFolder);
    ASSERT_TRUE(sdk.fire);
    sdk.reset();

    auto loginsReached = [&]
    {
        const std::string log = sdk.log();
        size_t count = 0;
        for (size_t at = log.find("QZ_LOGIN"); at != std::string::npos; at = log.find("QZ_LOGIN", at + 1))
            ++count;
        return count;
    };
    bridge.Login();
    EXPECT_EQ(loginsReached(), 0u);
    sdk.fire(u"QZ_INIT", 200, u"", u"", u"");
    ASSERT_TRUE(deliver(1));
    bridge.Login();
    EXPECT_EQ(loginsReached(), 0u);
    sdk.fire(u"QZ_INIT", 0, u"", u"", u"");
    // Before the scheduler has run the queued result, login is still off.
    bridge.Login();
    EXPECT_EQ(loginsReached(), 0u);
    ASSERT_TRUE(deliver(2));
    bridge.Login();
    EXPECT_EQ(loginsReached(), 1u);
    sdk.fire(u"QZ_INIT", 200, u"", u"", u"");
    ASSERT_TRUE(deliver(3));
    bridge.Login();
    EXPECT_EQ(loginsReached(), 1u);
}

TEST_F(QzSDKBridgeTest, AFailedLoadIsRememberedForTheProcess)
{
    TempDir dir;
    ax::LibraryLoader::setModuleFolder(dir.path());
    QzSDKBridge bridge;
    EXPECT_FALSE(bridge.Load());
    std::filesystem::copy_file(kFullFolder + "libQzNet.so", dir.path() + "libQzNet.so");
    EXPECT_FALSE(bridge.Load());
    bridge.ReportProcess(3);
    EXPECT_EQ(::dlopen((dir.path() + "libQzNet.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(QzSDKBridgeTest, AMissingExportSilencesOnlyItsRequest)
{
    ax::LibraryLoader::setModuleFolder(kPartialFolder);
    QzSDKBridge bridge;
    ASSERT_TRUE(bridge.Load());
    FakeSdk sdk(kPartialFolder);
    sdk.reset();
    bridge.Pay("{\"order\":1}");
    bridge.UploadRole("{\"role\":2}");
    bridge.OpenDflDialog("vip", 10, 20);
    bridge.Exit();
    EXPECT_EQ(sdk.log(), "QZ_UPLOAD_ROLE {\"role\":2}\nQZ_OPENDFL_DLG vip 10 20\nQZ_EXIT\n");
}

TEST_F(QzSDKBridgeTest, APaymentWindowLoadIsTriedAgain)
{
    TempDir dir;
    ax::LibraryLoader::setModuleFolder(dir.path());
    QzSDKBridge bridge;
    bridge.ClosePayWindow();
    std::filesystem::copy_file(kFullFolder + "libLORIMPay.so", dir.path() + "libLORIMPay.so");
    bridge.ClosePayWindow();
    void* pay = ::dlopen((dir.path() + "libLORIMPay.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(pay, nullptr);
    auto count = reinterpret_cast<int (*)()>(::dlsym(pay, "FakePay_CloseCount"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count(), 1);
}

// Run by the next test in a child process whose library search path and current folder hold
// the fake SDK, with "a=1^&b=2" on its command line.
TEST_F(QzSDKBridgeTest, DISABLED_ChildBindsOnlyBesideTheExecutable)
{
    TempDir empty;
    ax::LibraryLoader::setModuleFolder(empty.path());
    QzSDKBridge refused;
    EXPECT_FALSE(refused.Load());
    EXPECT_EQ(::dlopen("libQzNet.so", RTLD_NOW | RTLD_NOLOAD), nullptr);

    ax::LibraryLoader::setModuleFolder(kFullFolder);
    QzSDKBridge bridge;
    ASSERT_TRUE(bridge.Load());
    const std::string log = FakeSdk(kFullFolder).log();
    EXPECT_NE(log.find(" a=1&b=2]"), std::string::npos) << log;
    const std::u16string arguments = getCommandLineArguments();
    EXPECT_TRUE(arguments.size() >= 7 && arguments.substr(arguments.size() - 7) == u"a=1&b=2");
}

TEST_F(QzSDKBridgeTest, LibrarySearchPathAndCurrentFolderAreNeverUsed)
{
    const auto result =
        runCommand("cd " + shellQuote(kFullFolder) + " && LD_LIBRARY_PATH=" + shellQuote(kFullFolder) +
                   " /proc/" + std::to_string(::getpid()) +
                   "/exe --gtest_also_run_disabled_tests "
                   "--gtest_filter=QzSDKBridgeTest.DISABLED_ChildBindsOnlyBesideTheExecutable "
                   "'a=1^&b=2' 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(EscapeJsonStringTest, ShortFormsAndUnicodeEscapes)
{
    EXPECT_EQ(escapeJsonString("a\tb\nc\rd\"e\\f"), "a\\tb\\nc\\rd\\\"e\\\\f");
    EXPECT_EQ(escapeJsonString(std::string("\a\x1f\0x", 4)), "\\u0007\\u001f\\u0000x");
    EXPECT_EQ(escapeJsonString("\xe4\xb8\xad\x7f"), "\xe4\xb8\xad\x7f");
}

} // namespace
