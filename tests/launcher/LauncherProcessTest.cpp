// Finding and ending the client by executable name, against copies of sleep under names of
// this test's own (no test looks for or ends a real client).

#include "launcher/LauncherProcess.h"

#include "launcher/Logger.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/NamedSleepers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using vorn::test::LauncherLogTail;
using vorn::test::NamedSleepers;
using vorn::test::TempDir;

class LauncherProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _savedNames = launcher::GameExeNames;
        unique = "vornsleep" + std::to_string(::getpid());
        launcher::GameExeNames = {unique};
    }
    void TearDown() override { launcher::GameExeNames = _savedNames; }

    std::string unique;
    TempDir dir;

private:
    std::vector<std::string> _savedNames;
};

TEST_F(LauncherProcess, NameIsMatchedCaseSensitivelyAndEveryExaminedProcessIsLogged)
{
    NamedSleepers sleepers;
    std::string upper = unique;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The other-case copy starts first, so the walk meets it before the match.
    ASSERT_TRUE(sleepers.start(dir.file(upper)));
    ASSERT_TRUE(sleepers.start(dir.file(unique)));

    LauncherLogTail tail;
    EXPECT_EQ(launcher::GetProcessIdByName(unique), sleepers.pids()[1]);
    const auto examined = tail.messages("GetProcessIdByName");
    ASSERT_GE(examined.size(), 2u);
    EXPECT_EQ(examined.back(), "Process32Next processName:" + unique);
    for (const std::string& line : examined)
        EXPECT_EQ(line.rfind("Process32Next processName:", 0), 0u) << line;
    EXPECT_EQ(std::count(examined.begin(), examined.end(), "Process32Next processName:" + upper), 1);

    EXPECT_EQ(launcher::GetProcessIdByName(upper), sleepers.pids()[0]);
    EXPECT_EQ(launcher::GetProcessIdByName(unique + "x"), -1);
    LauncherLogTail empty;
    EXPECT_EQ(launcher::GetProcessIdByName(""), -1);
    EXPECT_TRUE(empty.lines().empty());
}

TEST_F(LauncherProcess, KillGeneralProcessEndsOneClientPerName)
{
    NamedSleepers sleepers;
    std::filesystem::create_directories(dir.file("other"));
    ASSERT_TRUE(sleepers.start(dir.file(unique)));
    ASSERT_TRUE(sleepers.start(dir.file("other/" + unique)));
    const pid_t first = sleepers.pids()[0];
    const pid_t second = sleepers.pids()[1];

    LauncherLogTail tail;
    EXPECT_TRUE(launcher::GeneralProcessExist());
    EXPECT_EQ(tail.messages("GeneralProcessExist"),
              std::vector<std::string>{"GeneralProcessExist,GetProcessIdByName " + unique +
                                       " idProcess:" + std::to_string(first)});

    launcher::KillGeneralProcess();
    const int status = sleepers.waitForExit(first);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(::kill(second, 0), 0) << "one process per name and call";

    launcher::KillGeneralProcess();
    const int secondStatus = sleepers.waitForExit(second);
    ASSERT_TRUE(WIFSIGNALED(secondStatus));
    EXPECT_FALSE(launcher::GeneralProcessExist());
}

TEST_F(LauncherProcess, IdsThatNameNoSingleProcessAreRefusedWithTheirLines)
{
    for (const int id : {-1, 0})
    {
        LauncherLogTail tail;
        EXPECT_FALSE(launcher::KillProcess(id));
        const std::string shown = std::to_string(id);
        EXPECT_EQ(tail.messages("KillProcess"),
                  (std::vector<std::string>{
                      "OpenProcess1 " + shown + " falsed code:" + std::to_string(ESRCH),
                      "EnableDebugPrivilege " + shown + " falsed code:" + std::to_string(EPERM),
                      "OpenProcess2 " + shown + " falsed code:" + std::to_string(ESRCH)}));
    }
}

// Child: in a process group of its own, so that a signal to "group 0" could end only it.
TEST(LauncherProcessChild, KillGroupZero)
{
    if (!std::getenv("VORN_LAUNCHER_KILL_ZERO"))
        GTEST_SKIP() << "run by the test below";
    ASSERT_EQ(::setpgid(0, 0), 0);
    EXPECT_FALSE(launcher::KillProcess(0));
}

TEST_F(LauncherProcess, KillProcessOfZeroSignalsNoGroup)
{
    const auto result =
        vorn::test::runSelf("VORN_LAUNCHER_KILL_ZERO=1", "LauncherProcessChild.KillGroupZero");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// Child: the unprivileged launcher against a client of another user. It logs to standard output
// only (no folder, no home, the fallback "/").
TEST(LauncherProcessChild, KillAnotherUsersClient)
{
    const char* name = std::getenv("VORN_LAUNCHER_FOREIGN_CLIENT");
    if (!name)
        GTEST_SKIP() << "run by the test below";
    launcher::Logger::initializePathDir("/nonexistent-vorn-log/");
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
    launcher::GameExeNames = {name};
    launcher::KillGeneralProcess();
}

TEST_F(LauncherProcess, ClientOfAnotherUserIsLeftWithTheFailureLines)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the child as another user";
    NamedSleepers sleepers;
    ASSERT_TRUE(sleepers.start(dir.file(unique)));
    const std::string pid = std::to_string(sleepers.pids()[0]);

    const auto result = vorn::test::runSelf("env -u HOME VORN_LAUNCHER_FOREIGN_CLIENT=" + unique,
                                            "LauncherProcessChild.KillAnotherUsersClient");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(::kill(sleepers.pids()[0], 0), 0);
    // The other user's executable link can't be read: the name comes from argv[0].
    const std::string eperm = std::to_string(EPERM);
    for (const std::string& line : {"GetProcessIdByName] : Process32Next processName:" + unique,
                                    "KillProcess] : OpenProcess1 " + pid + " falsed code:" + eperm,
                                    "KillProcess] : EnableDebugPrivilege " + pid + " falsed code:" + eperm,
                                    "KillProcess] : OpenProcess2 " + pid + " falsed code:" + eperm,
                                    "KillGeneralProcess] : KillProcess " + unique + " falsed code:" + eperm})
        EXPECT_NE(result.output.find(line + "\n"), std::string::npos) << line << "\n" << result.output;
}

} // namespace
