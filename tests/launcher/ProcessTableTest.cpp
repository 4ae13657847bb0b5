// The process table stand-in: names as the launch gate reads them, odd names, replaced files,
// and ids that name no single process.

#include "platform/proctable/ProcessTable.h"

#include "launcher/LauncherProcess.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/NamedSleepers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{

using vorn::platform::ProcessEntry;
using vorn::platform::ProcessTable;

ProcessEntry processTableFind(int pid)
{
    ProcessEntry found;
    ProcessTable::forEach(
        [&](const ProcessEntry& entry)
        {
            if (entry.pid != pid)
                return true;
            found = entry;
            return false;
        });
    return found;
}

TEST(ProcessTable, ExecutableNameIsTheLinkBaseNameWithoutTheDeletedMark)
{
    struct Case
    {
        const char* link;
        const char* name;
    };
    const Case cases[] = {
        {"/usr/games/vorn", "vorn"},
        {"/opt/vorn/vorn (deleted)", "vorn"},
        {"vorn", "vorn"},
        {"/opt/a b/game client", "game client"},
        {"/opt/line\nfeed", "line\nfeed"},
        {"/opt/ (deleted)", ""},
        {" (deleted)", " (deleted)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcessTable::executableName(c.link), c.name) << c.link;
}

TEST(ProcessTable, NamesWithBlanksAndLineFeedsAndReplacedFilesAreListedWhole)
{
    vorn::test::TempDir dir;
    vorn::test::NamedSleepers sleepers;
    const std::string odd = "vorn client\nx" + std::to_string(::getpid());
    ASSERT_TRUE(sleepers.start(dir.file(odd)));
    const std::string replaced = "vornreplaced" + std::to_string(::getpid());
    ASSERT_TRUE(sleepers.start(dir.file(replaced)));
    std::filesystem::remove(dir.file(replaced));

    const ProcessEntry first = processTableFind(sleepers.pids()[0]);
    EXPECT_EQ(first.executableName, odd);
    EXPECT_EQ(first.path, dir.file(odd));
    const ProcessEntry second = processTableFind(sleepers.pids()[1]);
    EXPECT_EQ(second.executableName, replaced);
    EXPECT_EQ(second.path, dir.file(replaced));

    // One log line for the odd name: its line feed is shown, not written.
    vorn::test::LauncherLogTail tail;
    EXPECT_EQ(launcher::GetProcessIdByName(odd), sleepers.pids()[0]);
    const auto examined = tail.messages("GetProcessIdByName");
    ASSERT_FALSE(examined.empty());
    EXPECT_EQ(examined.back(), "Process32Next processName:vorn client\\x0ax" + std::to_string(::getpid()));
    EXPECT_EQ(tail.lines().size(), examined.size());
}

TEST(ProcessTable, IdsBelowOneAreNoProcess)
{
    for (const int id : {0, -1, -2})
    {
        EXPECT_EQ(ProcessTable::probe(id), ESRCH) << id;
        EXPECT_EQ(ProcessTable::terminate(id), ESRCH) << id;
    }
    EXPECT_EQ(ProcessTable::probe(::getpid()), 0);
}

} // namespace
