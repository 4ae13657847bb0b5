// Phone binding, the privilege dialog and QZ_EXIT in process, against the fake payment window
// (tests/sdk/fakes/FakeLorimPay.cpp), a recorded shell start and launcher scripts in the test's
// executable folder.

#include "platform/libloader/LibraryLoader.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/shellopen/ShellOpen.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelHooks.h"
#include "sdk/PayWindowLibrary.h"
#include "sdk/SdkExports.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

std::vector<std::string> s_phoneResults;

void phoneCallback(const char16_t* api, int code, const char16_t* msg, const char16_t*, const char16_t*)
{
    s_phoneResults.push_back(qznet::wideToUtf8(api) + " " + std::to_string(code) + " " +
                             qznet::wideToUtf8(msg));
}

class SdkPhoneExit : public vorn::test::SdkLogFolder
{
protected:
    void SetUp() override
    {
        SdkLogFolder::SetUp();
        s_phoneResults.clear();
        qznet::sCallback = &phoneCallback;
        ::setenv("VORN_FAKE_CHANNEL_LOG", calls.c_str(), 1);
        ax::ShellOpen::setSpawnFunction(
            [this](const std::vector<std::string>& arguments)
            {
                opened.push_back(arguments);
                return 0;
            });
        qznet::setSdkHallPageOrigin("https://hall.example");
    }

    void TearDown() override
    {
        ax::ShellOpen::setSpawnFunction(nullptr);
        qznet::setSdkHallPageOrigin("");
        ::unsetenv("VORN_FAKE_CHANNEL_LOG");
        ax::LibraryLoader::setModuleFolder("");
        qznet::releaseSdkState();
        SdkLogFolder::TearDown();
    }

    std::vector<std::string> recorded() const
    {
        std::vector<std::string> out;
        if (std::filesystem::exists(calls))
            for (const std::string& line : vorn::test::splitLines(vorn::test::TempDir::read(calls)))
                if (!line.empty())
                    out.push_back(line);
        return out;
    }

    bool logged(const std::string& message) const
    {
        const std::vector<std::string> messages = logMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    static bool payLoaded(const std::string& folder)
    {
        void* module = ::dlopen((folder + "libLORIMPay.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (module)
            ::dlclose(module);
        return module != nullptr;
    }

    vorn::test::TempDir scratch;
    std::string calls = scratch.file("calls.jsonl");
    std::vector<std::vector<std::string>> opened;
};

// The child halves: their own suite, so that ctest leaves them to their parents.
class SdkPhoneExitChild : public SdkPhoneExit
{
};

// What a child half checks of the process (the popup library never in it) holds only in a
// process that no earlier test loaded the library into: its parent runs it in one of its own.
void runFirstStartChild(const std::string& test)
{
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_SDK_FIRST_START_CHILD=1", "SdkPhoneExitChild." + test);
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

const std::string kCloseRecord = "{\"function\":\"CloseAllWindow\",\"args\":[]}";

// Before QZ_INIT there is no address: nothing is loaded; with one, the popup library alone
// decides, and a missing library is a failure, not a success.
TEST(SdkPhoneExitFirstStart, BindPhoneWithoutAnAddressLoadsNothing)
{
    runFirstStartChild("BindPhoneWithoutAnAddressLoadsNothing");
}

TEST_F(SdkPhoneExitChild, BindPhoneWithoutAnAddressLoadsNothing)
{
    if (!std::getenv("VORN_SDK_FIRST_START_CHILD"))
        GTEST_SKIP() << "the child half of SdkPhoneExitFirstStart.BindPhoneWithoutAnAddressLoadsNothing";
    ax::LibraryLoader::setModuleFolder(VORN_SDK_PAY_FAKES_DIR);
    qznet::qzUserBindPhone();
    EXPECT_EQ(s_phoneResults, std::vector<std::string>{"QZ_USER_BIND_PHONE 200 绑定手机URL为空"});
    EXPECT_TRUE(logged("user_bind_phone_url is empty, skip loading LORIMPay.dll"));
    EXPECT_FALSE(payLoaded(VORN_SDK_PAY_FAKES_DIR));
    EXPECT_TRUE(recorded().empty());
}

TEST_F(SdkPhoneExit, BindPhoneShowsTheAddressInAPopupOf900By537)
{
    ax::LibraryLoader::setModuleFolder(VORN_SDK_PAY_FAKES_DIR);
    qznet::sBindPhoneUrl = "https://sdk.example/bind?uid=1&pf_game_id=2";
    qznet::qzUserBindPhone();
    EXPECT_EQ(s_phoneResults, std::vector<std::string>{"QZ_USER_BIND_PHONE 0 绑定手机地址已打开"});
    EXPECT_EQ(recorded(),
              std::vector<std::string>{"{\"function\":\"ShowDuiLibWindow\",\"args\":[\"https://"
                                       "sdk.example/bind?uid=1&pf_game_id=2\",\"绑定手机号\",900,537]}"});
    EXPECT_TRUE(logged(std::string("hModule  name:") + VORN_SDK_PAY_FAKES_DIR + "libLORIMPay.so"));
}

TEST_F(SdkPhoneExit, BindPhoneWithoutThePopupLibraryFails)
{
    ax::LibraryLoader::setModuleFolder(scratch.path());
    qznet::sBindPhoneUrl = "https://sdk.example/bind";
    qznet::qzUserBindPhone();
    EXPECT_EQ(s_phoneResults, std::vector<std::string>{"QZ_USER_BIND_PHONE 200 绑定手机地址打开失败"});
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    EXPECT_TRUE(logged(std::string("hModule  name:") + self));
}

// Run by the next test with the fake payment window on the library search path and in the
// current folder.
TEST_F(SdkPhoneExitChild, BindsThePopupLibraryOnlyBesideTheExecutable)
{
    if (!std::getenv("VORN_SDK_PAY_CHILD"))
        GTEST_SKIP() << "the child half of PopupLibraryIsNeverTakenFromTheSearchPath";
    ax::LibraryLoader::setModuleFolder(scratch.path());
    qznet::sBindPhoneUrl = "https://sdk.example/bind";
    qznet::qzUserBindPhone();
    qznet::qzOpenDflDlg("tqhqsm", 1, 1);
    EXPECT_EQ(s_phoneResults, std::vector<std::string>{"QZ_USER_BIND_PHONE 200 绑定手机地址打开失败"});
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(::dlopen("libLORIMPay.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(SdkPhoneExitSearchPath, PopupLibraryIsNeverTakenFromTheSearchPath)
{
    const vorn::test::CommandResult child = vorn::test::runSelf(
        "cd " + vorn::test::shellQuote(VORN_SDK_PAY_FAKES_DIR) +
            " && VORN_SDK_PAY_CHILD=1 LD_LIBRARY_PATH=" + vorn::test::shellQuote(VORN_SDK_PAY_FAKES_DIR),
        "SdkPhoneExitChild.BindsThePopupLibraryOnlyBesideTheExecutable");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

TEST_F(SdkPhoneExit, BindPhoneStatusAnswersOnceUnderTheRightName)
{
    qznet::qzUserBindPhoneStatus();
    EXPECT_TRUE(logged("user_bind_phone_url is empty, skip loading bind phone icon"));
    qznet::sBindPhoneUrl = "https://sdk.example/bind";
    qznet::qzUserBindPhoneStatus();
    EXPECT_EQ(s_phoneResults, (std::vector<std::string>{"QZ_USER_BIND_PHONE 200 绑定手机号未开启",
                                                        "QZ_USER_BIND_PHONE_STATUS 0 绑定手机号已开启"}));
}

TEST_F(SdkPhoneExit, PrivilegeDialogClosesThePopupsAndOpensOnlyTableKeys)
{
    ax::LibraryLoader::setModuleFolder(VORN_SDK_PAY_FAKES_DIR);
    struct Case
    {
        const char* key;
        std::string logLine;
        bool opens;
    };
    const Case cases[] = {
        {"tqhqsm",
         "QZ_OPENDFL_DLG, ShellExecute:krgameprotocol:///openembedwebdialog Caption=特权获取说明 "
         "Width=800 Height=600 New=1 Url=https://hall.example/dafenli2/#/tqhqsm",
         true},
        {"YQLBTQ", "QZ_OPENDFL_DLG, INVALID msg:YQLBTQ", false},
        {"unknown", "QZ_OPENDFL_DLG, INVALID msg:unknown", false},
        {nullptr, "QZ_OPENDFL_DLG, EMPTY msg!", false},
        {"", "QZ_OPENDFL_DLG, EMPTY msg!", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        opened.clear();
        std::filesystem::remove(calls);
        EXPECT_EQ(qznet::qzOpenDflDlg(c.key, 800, 600), 0);
        EXPECT_EQ(recorded(), std::vector<std::string>{kCloseRecord});
        EXPECT_TRUE(logged(c.logLine));
        if (c.opens)
            EXPECT_EQ(opened,
                      (std::vector<std::vector<std::string>>{
                          {"xdg-open", "krgameprotocol:///openembedwebdialog Caption=特权获取说明 Width=800 "
                                       "Height=600 New=1 Url=https://hall.example/dafenli2/#/tqhqsm"}}));
        else
            EXPECT_TRUE(opened.empty());
    }
    EXPECT_TRUE(s_phoneResults.empty());
}

TEST_F(SdkPhoneExit, PrivilegeDialogWithoutAHallOriginOpensNothing)
{
    qznet::setSdkHallPageOrigin("");
    ax::LibraryLoader::setModuleFolder(scratch.path());
    EXPECT_EQ(qznet::qzOpenDflDlg("tqhqsm", -1, 0), 0);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(logged("QZ_OPENDFL_DLG: no \"sdk_hall_page_origin\" setting; nothing is opened"));
}

TEST_F(SdkPhoneExit, ThePrivilegeCommandIsCutAt1023Units)
{
    const std::u16string address =
        qznet::composeDflAddress(u"特权获取说明", 800, 600, "https://" + std::string(2000, 'h'), "tqhqsm");
    EXPECT_EQ(address.size(), 1023u);
    EXPECT_EQ(
        qznet::composeDflAddress(u"c", -1, 0, "https://h", "k"),
        u"krgameprotocol:///openembedwebdialog Caption=c Width=-1 Height=0 New=1 Url=https://h/dafenli2/#/k");
}

TEST(SdkPhoneExitFirstStart, ExitBeforeLoginSkipsTheReportAndNeverLoadsThePopupLibrary)
{
    runFirstStartChild("ExitBeforeLoginSkipsTheReportAndNeverLoadsThePopupLibrary");
}

TEST_F(SdkPhoneExitChild, ExitBeforeLoginSkipsTheReportAndNeverLoadsThePopupLibrary)
{
    if (!std::getenv("VORN_SDK_FIRST_START_CHILD"))
        GTEST_SKIP() << "the child half of "
                        "SdkPhoneExitFirstStart.ExitBeforeLoginSkipsTheReportAndNeverLoadsThePopupLibrary";
    ax::LibraryLoader::setModuleFolder(VORN_SDK_PAY_FAKES_DIR);
    qznet::qzExit();
    EXPECT_TRUE(logged("--------------------------------QZ_EXIT"));
    EXPECT_TRUE(logged("QZ_EXIT: 跳过自动上报 event_type=5, sIsLogined=false sLastRoleInfo.empty=true"));
    EXPECT_FALSE(payLoaded(VORN_SDK_PAY_FAKES_DIR));
    EXPECT_TRUE(recorded().empty());
    EXPECT_TRUE(s_phoneResults.empty());

    // Logged in without a role of event type 2, 3 or 4: still no report.
    qznet::sIsLogined = true;
    qznet::qzExit();
    EXPECT_TRUE(logged("QZ_EXIT: 跳过自动上报 event_type=5, sIsLogined=true sLastRoleInfo.empty=true"));
    EXPECT_TRUE(qznet::sIsLogined);
}

TEST_F(SdkPhoneExit, ExitClosesThePopupsOfALoadedLibrary)
{
    ax::LibraryLoader::setModuleFolder(VORN_SDK_PAY_FAKES_DIR);
    ASSERT_NE(qznet::loadPayWindowLibrary(), nullptr);
    qznet::qzExit();
    EXPECT_EQ(recorded(), std::vector<std::string>{kCloseRecord});
    EXPECT_TRUE(logged("QZ_EXIT: calling LORIMPay CloseAllWindow"));
}

TEST_F(SdkPhoneExit, ExitStopsTheChannelTimerOnChannels1And3And7Only)
{
    static int s_ticks = 0;
    for (const int channel : {1, 3, 7, 5, 0})
    {
        SCOPED_TRACE(channel);
        vorn::msgloop::WindowDesc desc;
        desc.className = "GameWindow";
        desc.visible = true;
        const vorn::msgloop::WindowId window = vorn::msgloop::createWindow(desc);
        ASSERT_TRUE(vorn::msgloop::setTimer(
            window, qznet::kChannelTimerId, 1000,
            +[](uintptr_t, uint32_t, uintptr_t, uint32_t) { ++s_ticks; }));
        qznet::sChannelID = channel;
        qznet::qzExit();
        const bool stopped = channel == 1 || channel == 3 || channel == 7;
        // The kill answers true only while the timer still ran.
        EXPECT_EQ(vorn::msgloop::killTimer(window, qznet::kChannelTimerId), !stopped);
        vorn::msgloop::destroyWindow(window);
    }
}

int s_engineReleases = 0;

TEST_F(SdkPhoneExit, ExitReleasesTheGameEngineOnceOverTwoCalls)
{
    qznet::sChannelID = qznet::GameTarnPLUChannelID;
    qznet::sTarnGameEngineHelper.initialised = true;
    qznet::sTarnGameEngineHelper.GameEngine_Release = reinterpret_cast<void*>(+[] { ++s_engineReleases; });
    qznet::qzExit();
    qznet::qzExit();
    EXPECT_EQ(s_engineReleases, 1);
    EXPECT_EQ(qznet::sTarnGameEngineHelper.GameEngine_Release, nullptr);
    EXPECT_TRUE(qznet::sTarnGameEngineHelper.initialised);
}

TEST_F(SdkPhoneExit, ExitOnChannel2OpensTheGameThroughTheTarnLauncher)
{
    ax::LibraryLoader::setModuleFolder(VORN_SDK_FAKES_DIR);
    qznet::sChannelID = qznet::GameTarnChannelID;
    qznet::qzExit();
    EXPECT_EQ(recorded(), std::vector<std::string>{"{\"function\":\"TR_OpenTarnGame\",\"args\":[]}"});
}

// The launcher of channels 4 and 10: a recorder script writes its arguments and folder.
class SdkExitLauncher : public SdkPhoneExit
{
protected:
    void SetUp() override
    {
        SdkPhoneExit::SetUp();
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
        savedCwd = cwd;
        ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(::chdir(savedCwd.c_str()), 0);
        SdkPhoneExit::TearDown();
    }

    std::string recorder(const std::string& name)
    {
        const std::string path = dir.file(name);
        dir.write(name, "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$(pwd)\" > " +
                            vorn::test::shellQuote(scratch.file("started.txt")) + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // What the recorder wrote, once it ran (a minute at most).
    std::string started() const
    {
        const std::string path = scratch.file("started.txt");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline)
        {
            const std::string text = std::filesystem::exists(path) ? vorn::test::TempDir::read(path) : "";
            if (!text.empty() && text.back() == '\n')
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "";
    }

    vorn::test::TempDir elsewhere;
    std::string savedCwd;
};

TEST_F(SdkExitLauncher, StartsTheGamesLauncherWithTheExitNotice)
{
    struct Case
    {
        int channel;
        std::string besideIni;
        std::string currentIni;
        std::string launcher;
    };
    const Case cases[] = {
        {qznet::VeskPcChannelID, "[vesk_pc]\ngame_name=vorn\n", "", "vorn_main"},
        {qznet::BrumePcChannelID, "[vesk_pc]\ngame_name=beside\n", "[vesk_pc]\ngame_name=current\n",
         "current_main"},
        {qznet::VeskPcChannelID, "[vesk_pc]\ngame_name=游戏\n", "", "游戏_main"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.launcher);
        std::filesystem::remove(scratch.file("started.txt"));
        std::filesystem::remove(elsewhere.file("QZSdk_config.ini"));
        dir.write("QZSdk_config.ini", c.besideIni);
        if (!c.currentIni.empty())
            elsewhere.write("QZSdk_config.ini", c.currentIni);
        recorder(c.launcher);
        qznet::sChannelID = c.channel;
        qznet::qzExit();
        std::string folder = dir.path();
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        EXPECT_EQ(started(), "1|{\"type\":1}|" + folder + "\n");
        EXPECT_TRUE(logged("Vesk_pc QZ_EXIT: ShellExecute ret=0"));
        EXPECT_TRUE(logged("Vesk_pc QZ_EXIT: exe=" + c.launcher + " param={\"type\":1}"));
    }
}

// The launcher outlives the call and may outlive the library: no thread of the library waits
// for it, and it is not this process's child to reap.
TEST_F(SdkExitLauncher, NothingOfTheLibraryStaysBehindToReapTheLauncher)
{
    const auto threads = []
    {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    const std::string path = dir.file("vorn_main");
    dir.write("vorn_main", "#!/bin/sh\necho \"$$ $PPID\" > " +
                               vorn::test::shellQuote(scratch.file("started.txt")) + "\nexec sleep 30\n");
    ::chmod(path.c_str(), 0755);
    dir.write("QZSdk_config.ini", "[vesk_pc]\ngame_name=vorn\n");
    qznet::sChannelID = qznet::VeskPcChannelID;
    const auto before = threads();
    qznet::qzExit();
    const std::string line = started();
    ASSERT_FALSE(line.empty());
    const pid_t launcher = std::stoi(line);
    const pid_t parent = std::stoi(line.substr(line.find(' ') + 1));
    EXPECT_NE(parent, ::getpid());
    EXPECT_EQ(::waitpid(launcher, nullptr, WNOHANG), -1) << "the launcher is no child of ours";
    EXPECT_EQ(threads(), before);
    EXPECT_TRUE(logged("Vesk_pc QZ_EXIT: ShellExecute ret=0"));
    ::kill(launcher, SIGKILL);
}

TEST_F(SdkExitLauncher, RefusesNamesThatLeaveTheGamesFolder)
{
    // A program where each bad name would lead, were it followed.
    std::filesystem::create_directories(dir.file("a"));
    recorder("a/b_main");
    recorder("_main_x");
    struct Case
    {
        std::string ini;
        std::string logLine;
    };
    const Case cases[] = {
        {"[vesk_pc]\ngame_name=a/b\n",
         "Vesk_pc QZ_EXIT: game_name \"a/b\" is refused: it leaves the game's folder"},
        {"[vesk_pc]\ngame_name=../x\n",
         "Vesk_pc QZ_EXIT: game_name \"../x\" is refused: it leaves the game's folder"},
        {"[vesk_pc]\ngame_name=a\\b\n",
         "Vesk_pc QZ_EXIT: game_name \"a\\b\" is refused: it leaves the game's folder"},
        {"[vesk_pc]\n", "Vesk_pc QZ_EXIT: \"" + dir.path() + "_main\" is no file; nothing is started"},
    };
    qznet::sChannelID = qznet::VeskPcChannelID;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ini);
        dir.write("QZSdk_config.ini", c.ini);
        qznet::qzExit();
        EXPECT_TRUE(logged(c.logLine));
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.file("started.txt")));
}

} // namespace
