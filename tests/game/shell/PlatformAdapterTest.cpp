#include "engine/base/Director.h"
#include "game/shell/Md5.h"
#include "game/shell/PlatformAdapterWin32.h"
#include "game/shell/ShellSettings.h"
#include "game/shell/UtilEx.h"
#include "platform/libloader/LibraryLoader.h"
#include "tests/engine/base/SchedulerPump.h"
#include "tests/game/shell/OwnDisplayView.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

std::string fakeSdkCalls()
{
    void* module =
        ::dlopen((std::string(VORN_FAKE_SDK_FULL) + "libQzNet.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return "<not loaded>";
    auto calls = reinterpret_cast<const char* (*)()>(::dlsym(module, "FakeQz_Calls"));
    auto reset = reinterpret_cast<void (*)()>(::dlsym(module, "FakeQz_Reset"));
    std::string text = calls();
    reset();
    return text;
}

TEST(PlatformAdapterTest, SdkRequestsReachTheBridgeWithTheirArguments)
{
    ax::LibraryLoader::setModuleFolder(VORN_FAKE_SDK_FULL);
    auto* adapter = PlatformAdapterWin32::GetInstance();
    EXPECT_EQ(adapter->SendToSystem("qz_", "", ""), "{}");
    EXPECT_EQ(adapter->SendToSystem("qz_sdk_load", "", ""), "{\"result\":true}");
    fakeSdkCalls();

    struct Case
    {
        std::string name;
        std::string argument;
        std::string call;
    };
    const Case cases[] = {
        {"qz_sdk_open_dfl", "abc", "QZ_OPENDFL_DLG abc 700 500\n"},
        {"qz_sdk_open_dfl", "abc|800", "QZ_OPENDFL_DLG abc 700 500\n"},
        {"qz_sdk_open_dfl", "abc|800|600", "QZ_OPENDFL_DLG abc 800 600\n"},
        {"qz_sdk_report_process", "x", "QZ_ReportProcess 0\n"},
        {"qz_sdk_report_process", "12", "QZ_ReportProcess 12\n"},
        {"qz_sdk_pay", "{\"o\":1}", "QZ_PAY {\"o\":1}\n"},
        {"qz_sdk_upload_role", "{\"r\":2}", "QZ_UPLOAD_ROLE {\"r\":2}\n"},
        {"qz_sdk_exit", "", "QZ_EXIT\n"},
        {"qz_sdk_bind_phone", "", "QZ_USER_BIND_PHONE\n"},
        {"qz_sdk_bind_phone_status", "", "QZ_USER_BIND_PHONE_STATUS\n"},
        // Not initialised: login does not reach the SDK.
        {"qz_sdk_login", "", ""},
        {"qz_other", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(adapter->SendToSystem(c.name, c.argument, "extra"), "") << c.name << " " << c.argument;
        EXPECT_EQ(fakeSdkCalls(), c.call) << c.name << " " << c.argument;
    }
    EXPECT_EQ(adapter->SendToSystem("unknown", "", ""), "{}");
    ax::LibraryLoader::setModuleFolder("");
}

// The shared bridge knows no adapter: its results reach the scripts' callback only through
// the sink the adapter installs.
TEST(PlatformAdapterTest, SdkResultsReachTheScriptsCallback)
{
    ax::LibraryLoader::setModuleFolder(VORN_FAKE_SDK_FULL);
    auto* adapter = PlatformAdapterWin32::GetInstance();
    ASSERT_EQ(adapter->SendToSystem("qz_sdk_load", "", ""), "{\"result\":true}");
    void* module =
        ::dlopen((std::string(VORN_FAKE_SDK_FULL) + "libQzNet.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto fire =
        reinterpret_cast<void (*)(const char16_t*, int, const char16_t*, const char16_t*, const char16_t*)>(
            ::dlsym(module, "FakeQz_Fire"));
    ASSERT_NE(fire, nullptr);
    std::vector<std::string> seen;
    adapter->SetJsonCallback(
        [&](const std::string& name, const std::string& data, const std::string& extra)
        {
            seen.push_back(name + "|" + data + "|" + extra);
            return true;
        });
    // Not the initialisation's result: the bridge's login gate stays as it was.
    fire(u"QZ_PAY", 7, u"m", u"d", u"c");
    EXPECT_TRUE(
        vorn::test::pumpUntil(*ax::Director::getInstance()->getScheduler(), [&] { return !seen.empty(); }));
    adapter->SetJsonCallback(nullptr);
    ax::LibraryLoader::setModuleFolder("");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "qz_sdk_callback|{\"type\":\"QZ_PAY\",\"code\":7,\"msg\":\"m\",\"data\":\"d\","
                       "\"channel\":\"c\"}|");
}

TEST(PlatformAdapterTest, PackageInformationAndCallbacks)
{
    ShellSettings settings;
    settings.packageInfoHost = "dev.example";
    ShellSettings::install(settings);
    PlatformAdapterWin32 adapter;
    EXPECT_EQ(adapter.SendToSystem("call_get_package_info", "", ""),
              "{\"version\": \"0\",\"vername\": \"0\",\"config\": {\"agent_id\": \"dev\",\"init_url\": "
              "\"http://dev.example:7000/init-query.php\"}}");
    ShellSettings::install(ShellSettings());

    EXPECT_FALSE(adapter.SystemCallApp("n", "d", "e"));
    std::string seen;
    adapter.SetJsonCallback(
        [&](const std::string& n, const std::string& d, const std::string& e)
        {
            seen = n + d + e;
            return true;
        });
    EXPECT_TRUE(adapter.SystemCallApp("n", "d", "e"));
    EXPECT_EQ(seen, "nde");
    EXPECT_EQ(adapter.GetApiUrl(true), "");
    bool called = false;
    adapter.GetWmicSerialNumber([&](const std::string&) { called = true; });
    EXPECT_FALSE(called);
}

TEST(PlatformAdapterTest, OpenUrlHandsOnlyWebAddressesToTheDesktop)
{
    TempDir dir;
    const std::string record = dir.file("opened.txt");
    const std::string recorder = dir.write(
        "bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + shellQuote(record) +
                            "; done\necho end >> " + shellQuote(record) + "\n");
    ::chmod(recorder.c_str(), 0755);
    const std::string previousPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.path() + "bin:" + previousPath).c_str(), 1);

    PlatformAdapterWin32 adapter;
    vorn::test::LogCapture log;
    for (const char* refused : {"file:///etc/passwd", "-x", "/usr/bin/xterm", "javascript:alert(1)", ""})
        EXPECT_EQ(adapter.SendToSystem("call_open_url", refused, ""), "") << refused;
    EXPECT_EQ(log.count("call_open_url"), 5u);
    EXPECT_EQ(adapter.SendToSystem("call_open_url", "HTTPS://example.com/a b?c=1&d=2", ""), "");

    std::string opened;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (opened.find("end\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        opened = TempDir::read(record);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    setenv("PATH", previousPath.c_str(), 1);
    EXPECT_EQ(opened, "HTTPS://example.com/a b?c=1&d=2\nend\n");
}

TEST(PlatformAdapterTest, ClipboardWithoutAViewCopiesNothing)
{
    PlatformAdapterWin32 adapter;
    vorn::test::LogCapture log;
    EXPECT_EQ(adapter.SendToSystem("call_copy_to_clipboard", "text", ""), "{}");
    EXPECT_TRUE(log.contains("call_copy_to_clipboard"));
    EXPECT_EQ(adapter.SendToSystem("call_copy_to_clipboard", "\x80", ""), "{}");
}

// The window serves the selection: the test keeps polling its events while xclip reads.
TEST(PlatformAdapterTest, ClipboardCopiesThroughTheWindow)
{
    vorn::test::OwnDisplayView screen;
    ASSERT_FALSE(screen.displayName().empty()) << "Xvfb did not start";
    ASSERT_NE(screen.open("vorn-clipboard", 64, 64, false), nullptr);

    PlatformAdapterWin32 adapter;
    for (const std::string text : {"\xe4\xb8\xad\xe6\x96\x87 copied", ""})
    {
        EXPECT_EQ(adapter.SendToSystem("call_copy_to_clipboard", text, ""), "{}");
        std::atomic<bool> done{false};
        vorn::test::CommandResult read{};
        std::thread reader(
            [&]
            {
                read = runCommand("timeout 10 xclip -o -selection clipboard 2>&1");
                done = true;
            });
        while (!done)
            glfwWaitEventsTimeout(0.01);
        reader.join();
        EXPECT_EQ(read.status, 0) << read.output;
        EXPECT_EQ(read.output, text);
    }
}

TEST(MachineIdTest, DigestOfTheTwoPiecesOnEveryCall)
{
    PlatformAdapterWin32 adapter;
    const std::string pieces = UtilEx::getMacAddress() + UtilEx::getVolumeSerials();
    const auto python = runCommand("python3 -c " +
                                   shellQuote("import hashlib,sys; print(hashlib.md5(sys.argv[1].encode())"
                                              ".hexdigest().upper(), end='')") +
                                   " " + shellQuote(pieces));
    EXPECT_EQ(adapter.GetMachineID(), python.output);
    EXPECT_EQ(adapter.GetMachineID(), adapter.GetMachineID());

    const std::string volumes = UtilEx::getVolumeSerials();
    EXPECT_GE(volumes.size(), 12u);
    EXPECT_LE(volumes.size(), 24u);
    EXPECT_EQ(volumes.find_first_not_of("0123456789ABCDEF"), std::string::npos) << volumes;
}

// Run by the next test inside a network namespace of its own.
TEST(MachineIdTest, DISABLED_ChildReportsTheMacAddress)
{
    std::printf("mac=[%s]\n", UtilEx::getMacAddress().c_str());
}

TEST(MachineIdTest, MacAddressOfTheFirstLinkInANamespace)
{
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    const std::string child =
        shellQuote(self) +
        " --gtest_also_run_disabled_tests --gtest_filter=MachineIdTest.DISABLED_ChildReportsTheMacAddress";
    const auto alone = runCommand("unshare -n " + child + " 2>&1");
    if (alone.status != 0 && alone.output.find("mac=") == std::string::npos)
        GTEST_SKIP() << "no network namespaces here: " << alone.output;
    EXPECT_NE(alone.output.find("mac=[]"), std::string::npos) << alone.output;

    const auto tap =
        runCommand("unshare -n sh -c " +
                   shellQuote("ip tuntap add dev vorn0 mode tap && ip link set vorn0 address "
                              "02:00:00:aa:bb:cc && ip tuntap add dev vorn1 mode tap && ip link set "
                              "vorn1 address 02:00:00:11:22:33 && " +
                              child) +
                   " 2>&1");
    EXPECT_NE(tap.output.find("mac=[02-00-00-AA-BB-CC]"), std::string::npos) << tap.output;
}

// Run by the next test in a mount namespace with a file system of its own on /home.
TEST(MachineIdTest, DISABLED_ChildReportsTheVolumes)
{
    std::printf("volumes=[%s]\n", UtilEx::getVolumeSerials().c_str());
}

TEST(MachineIdTest, VolumesAreTheMountsOfTheirOwn)
{
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    const std::string child =
        shellQuote(self) +
        " --gtest_also_run_disabled_tests --gtest_filter=MachineIdTest.DISABLED_ChildReportsTheVolumes";
    // Python's statvfs gives the same ids: "/" and the fresh "/home" count, "/boot" (not a
    // mount of its own here) gives 0000.
    const std::string expected =
        "python3 -c " + shellQuote("import os\n"
                                   "v=lambda p: '%04X' % (os.statvfs(p).f_fsid & 0xffffffff)\n"
                                   "print('volumes=[' + v('/') + v('/home') + '0000]')");
    const auto result = runCommand(
        "unshare -m sh -c " +
        shellQuote("mount -t tmpfs none /home && umount /boot 2>/dev/null; " + expected + " && " + child) +
        " 2>&1");
    if (result.output.find("volumes=[") == std::string::npos)
        GTEST_SKIP() << "no mount namespaces here: " << result.output;
    const auto lines = vorn::test::splitLines(result.output);
    ASSERT_FALSE(lines.empty());
    const std::string want = lines.front();
    EXPECT_NE(result.output.find(want, want.size()), std::string::npos) << result.output;
}

TEST(GbkTest, ConversionsMatchIconv)
{
    const std::string utf8 = "\xe4\xb8\xad\xe6\x96\x87 ascii \xe6\xb8\xb8\xe6\x88\x8f";
    const auto gbk = runCommand("printf %s " + shellQuote(utf8) + " | iconv -f UTF-8 -t GBK");
    ASSERT_EQ(gbk.status, 0);
    EXPECT_EQ(UtilEx::convertUtf8ToGbk(utf8.c_str()), gbk.output);
    EXPECT_EQ(UtilEx::convertGbkToUtf8(gbk.output.c_str()), utf8);
    EXPECT_EQ(UtilEx::GbkToUtf8(gbk.output + std::string("\0tail", 5)), utf8);

    struct Case
    {
        std::string text;
        int length;
    };
    const Case lengths[] = {{"\xe4\xb8\xad\xe6\x96\x87", 4},
                            {"ascii", 5},
                            {"", 0},
                            // A character GBK lacks counts as one '?'; an invalid byte is dropped.
                            {"\xf0\x9f\x98\x80", 1},
                            {"a\x80z", 2}};
    for (const auto& c : lengths)
        EXPECT_EQ(UtilEx::GetCharlength(c.text), c.length) << c.text;
    EXPECT_EQ(UtilEx::convertUtf8ToGbk("a\xf0\x9f\x98\x80z"), "a?z");
    // An invalid GBK lead byte followed by ASCII: the bad byte goes, the rest stays.
    EXPECT_EQ(UtilEx::convertGbkToUtf8("a\xff"
                                       "b"),
              "ab");
    EXPECT_EQ(UtilEx::GbkToUtf8("plain"), "plain");
}

} // namespace
