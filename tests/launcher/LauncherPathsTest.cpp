// Folders, text conversions and the desktop shortcut.

#include "launcher/LauncherPaths.h"

#include "launcher/LauncherSettings.h"
#include "launcher/LauncherText.h"
#include "platform/shell/ShellFolders.h"
#include "platform/shell/ShellProcess.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace
{

using vorn::test::PlatformSinkCapture;
using vorn::test::ScopedEnvironment;
using vorn::test::TempDir;

// parent_path gives the folder without a trailing slash, so GetExeDir has to leave it off too.
TEST(LauncherPaths, ExeDirIsTheExecutablesFolder)
{
    EXPECT_EQ(launcher::GetExeDir(), std::filesystem::path(vorn::test::selfPath()).parent_path().string());
}

// Each row sets or unsets the variables, asks for three folders and compares. Nothing is created
// by the lookups, even for paths that don't exist.
TEST(LauncherPaths, SpecialFoldersFollowTheEnvironmentAndCreateNothing)
{
    TempDir dir;
    const std::string home = dir.file("home");
    struct Case
    {
        const char* name;
        // nullopt leaves the variable unset; for userDirs it means that no user-dirs.dirs is
        // written.
        std::optional<std::string> home, dataHome, configHome, userDirs;
        std::string localAppData, desktop, documents;
    };
    // $HOME is replaced only as a whole name: the $HOMEX line must neither be read as $HOME plus
    // "X" nor displace the Desktop line before it. The Documents line has a space and escaped
    // quotes, which come back unescaped.
    const std::string userDirs = "# written by xdg-user-dirs-update\n"
                                 "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                 "XDG_DESKTOP_DIR=\"$HOMEX/elsewhere\"\n"
                                 "XDG_DOCUMENTS_DIR=\"/srv/docs/my \\\"files\\\"\"\n";
    // The XDG row gives its data folder with a trailing slash and expects it without one. In the
    // last row Documents is absolute and still resolves, while Desktop needs $HOME and comes back
    // empty.
    const Case cases[] = {
        {"home only", home, std::nullopt, std::nullopt, std::nullopt, home + "/.local/share",
         home + "/Desktop", home + "/Documents"},
        {"XDG folders", home, dir.file("data/"), dir.file("config"), userDirs, dir.file("data"),
         home + "/Schreibtisch", "/srv/docs/my \"files\""},
        {"relative XDG folders are ignored", home, std::string("data"), std::string("config"), std::nullopt,
         home + "/.local/share", home + "/Desktop", home + "/Documents"},
        {"no home", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", "", ""},
        {"no home, user dirs that need it", std::nullopt, dir.file("data"), dir.file("config"), userDirs,
         dir.file("data"), "", "/srv/docs/my \"files\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row starts without the user-dirs.dirs of the row before.
        std::filesystem::remove_all(dir.file("config"));
        if (c.userDirs)
            dir.write("config/user-dirs.dirs", *c.userDirs);
        // These three live for one pass of the loop, so a row's environment doesn't reach the next
        // row.
        ScopedEnvironment homeVariable("HOME", c.home);
        ScopedEnvironment data("XDG_DATA_HOME", c.dataHome);
        ScopedEnvironment config("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(launcher::GetLocalAppDataDir(), c.localAppData);
        EXPECT_EQ(launcher::GetDesktopDir(), c.desktop);
        EXPECT_EQ(vorn::platform::ShellFolders::specialFolderPath(vorn::platform::CSIDL_PERSONAL),
                  c.documents);
    }
    // Only the config folder was made, by the test itself.
    EXPECT_FALSE(std::filesystem::exists(home));
    EXPECT_FALSE(std::filesystem::exists(dir.file("data")));
}

// The installed settings are shared by the whole process, so the test has to put the saved ones
// back. The checks before that are EXPECTs, which don't leave the function, so the restore is
// reached even when one fails.
TEST(LauncherPaths, ProgramFilesFolderIsTheSetting)
{
    // A copy, so it keeps its values when other settings are installed.
    const launcher::LauncherSettings saved = launcher::LauncherSettings::current();
    EXPECT_EQ(launcher::GetProgramFilesX86Dir(), saved.programFilesDir);
    launcher::LauncherSettings games;
    games.programFilesDir = "/srv/games/";
    launcher::LauncherSettings::install(games);
    EXPECT_EQ(launcher::GetProgramFilesX86Dir(), "/srv/games");
    launcher::LauncherSettings::install(saved);
    // Holds only while the settings in place before this test name /opt, so a test that installs
    // others and leaves them would break it.
    EXPECT_EQ(launcher::GetProgramFilesX86Dir(), "/opt");
}

TEST(LauncherPaths, UnknownFolderIdIsEmptyWithALine)
{
    PlatformSinkCapture capture;
    EXPECT_EQ(vorn::platform::ShellFolders::specialFolderPath(26), "");
    // Comparing the whole list also proves that there was just the one line.
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"ShellFolders: folder id 26 has no Linux form; giving an empty path"});
}

// "/" has to stay a folder although dropping its only slash would leave the empty path, which
// counts as missing. A file followed by a slash is still a file, so it gives false.
TEST(LauncherPaths, DirectoryExistsDropsOneTrailingSlash)
{
    TempDir dir;
    const std::string file = dir.write("file", "x");
    struct Case
    {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {"", false},   {"/", true},         {dir.path(), true},           {dir.path() + "/", true},
        {file, false}, {file + "/", false}, {dir.file("missing"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher::DirectoryExists(c.path), c.exists) << c.path;
}

// A folder that already exists counts as made. A failure is false with the reason in errno.
TEST(LauncherPaths, FoldersAreMadeWithTheirParents)
{
    TempDir dir;
    const std::string file = dir.write("file", "x");
    struct Case
    {
        const char* name;
        std::string path;
        bool made;
        int error; // errno when not made
    };
    // The file itself expects ENOTDIR, not the EEXIST that a plain mkdir reports for a name
    // already taken.
    const Case cases[] = {
        {"three new levels", dir.file("a/b/c"), true, 0},
        {"an existing folder", dir.path(), true, 0},
        {"a trailing slash", dir.file("d/e/"), true, 0},
        {"doubled slashes", dir.file("f//g"), true, 0},
        {"under a file", file + "/sub/folder", false, ENOTDIR},
        {"a file itself", file, false, ENOTDIR},
        {"empty", "", false, ENOENT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared so that an error left by an earlier row can't pass for this one's.
        errno = 0;
        EXPECT_EQ(launcher::MakeFolderWithParents(c.path), c.made);
        // The result must agree with the disk: true leaves a folder there, and false leaves none
        // at that path.
        EXPECT_EQ(launcher::DirectoryExists(c.path), c.made);
        if (!c.made)
        {
            EXPECT_EQ(errno, c.error);
        }
    }
    // What the launcher makes is its user's alone.
    for (const char* folder : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(std::filesystem::status(dir.file(folder)).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << folder;
}

// The same call in three homes: a new one, one that is a file, and none. A failure gives an empty
// path and fills problem with the reason.
TEST(LauncherPaths, TheDataFolderOfANewUserIsMadeWithItsParents)
{
    TempDir dir;
    // Unset for the whole test, so the folder is derived from HOME alone.
    ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
    // Starts with some text, so the first call has to clear it on success.
    std::string problem = "before";
    {
        // A home without .local, as a new user's is.
        ScopedEnvironment home("HOME", dir.file("home"));
        std::filesystem::create_directories(dir.file("home"));
        EXPECT_EQ(launcher::LauncherDataFolder(problem), dir.file("home/.local/share/Vesk_Center"));
        EXPECT_EQ(problem, "");
        EXPECT_TRUE(launcher::DirectoryExists(dir.file("home/.local/share/Vesk_Center")));
    }
    {
        const std::string file = dir.write("file", "x");
        // A file stands where the home should be, so making .local under it fails with ENOTDIR,
        // whose system text ends the message.
        ScopedEnvironment home("HOME", file);
        EXPECT_EQ(launcher::LauncherDataFolder(problem), "");
        EXPECT_EQ(problem,
                  "can't make the folder \"" + file + "/.local/share/Vesk_Center\": Not a directory");
    }
    ScopedEnvironment home("HOME", std::nullopt);
    EXPECT_EQ(launcher::LauncherDataFolder(problem), "");
    EXPECT_EQ(problem, "no local application data folder (XDG_DATA_HOME and HOME unset)");
}

TEST(LauncherText, ConversionsAndReplacement)
{
    struct Case
    {
        std::string narrow;
        std::u16string wide;
        // What the wide text gives back.
        std::string back;
    };
    // A bad byte doesn't survive the round trip: 0xFF becomes U+FFFD, which goes back as the three
    // bytes EF BF BD. The literal is split before "b" because b is a hex digit and would join the
    // \xFF escape. The last row gives its length, 3 + 1 + 4 = 8, so that the string really holds
    // the NUL; the conversion then stops there and keeps "cut".
    const Case cases[] = {
        {"", u"", ""},
        {"vorn_main", u"vorn_main", "vorn_main"},
        {"\xE6\xB8\xB8\xE6\x88\x8F", u"\u6E38\u620F", "\xE6\xB8\xB8\xE6\x88\x8F"},
        {"\xF0\x9F\x8E\xAE!", u"\U0001F3AE!", "\xF0\x9F\x8E\xAE!"},
        {"a\xFF"
         "b",
         u"a\uFFFDb",
         "a\xEF\xBF\xBD"
         "b"},
        {std::string("cut\0here", 8), u"cut", "cut"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(launcher::AnsiToWide(c.narrow), c.wide) << c.narrow;
        EXPECT_EQ(launcher::WideToMultiByte(launcher::CP_UTF8, c.wide), c.back) << c.narrow;
        EXPECT_EQ(launcher::WideToMultiByte(launcher::CP_ACP, c.wide), c.back) << c.narrow;
    }
    // A high surrogate with no partner is replaced by U+FFFD, and the character after it is kept.
    EXPECT_EQ(launcher::WideToMultiByte(launcher::CP_UTF8, std::u16string(1, char16_t(0xD800)) + u"x"),
              "\xEF\xBF\xBDx");
    // A NUL ends the text in this direction too.
    EXPECT_EQ(launcher::WideToMultiByte(launcher::CP_UTF8, std::u16string(u"a\0b", 3)), "a");

    vorn::test::LauncherLogTail tail;
    // A code page other than the two known ones is no crash and no guess: the result is empty and
    // one message says why.
    EXPECT_EQ(launcher::WideToMultiByte(936, u"x"), "");
    EXPECT_EQ(tail.messages("WideToMultiByte"),
              std::vector<std::string>{"WideToMultiByte: code page 936 has no Linux form (only 0 and 65001, "
                                       "both UTF-8); giving an empty text"});

    struct Replace
    {
        std::string text, search, replacement, result;
    };
    // The text put in is not searched again, so "aaa" becomes six letters instead of growing
    // without end. An empty search text matches at every position in std::string, so it has to be
    // handled apart; here it changes nothing.
    const Replace replacements[] = {
        {"C:/Games//vorn/", "/", "\\", "C:\\Games\\\\vorn\\"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abc", "x", "y", "abc"},
        {"abc", "", "y", "abc"},
    };
    for (const Replace& r : replacements)
    {
        std::string text = r.text;
        launcher::ReplaceAll(text, r.search, r.replacement);
        EXPECT_EQ(text, r.result) << r.text;
    }
}

// Each entry is read back line by line and then given to desktop-file-validate, which must be
// installed for the test to pass.
TEST(LauncherShortcut, DesktopEntriesStartTheTargetWhateverItsPathHolds)
{
    TempDir dir;
    struct Case
    {
        std::string target;
        // The Exec line as the Desktop Entry Specification spells the target.
        std::string exec;
        // The target's folder as the Path key spells it. Only the backslash is doubled; quotes,
        // percent signs and dollar signs stand as they are.
        std::string path;
    };
    // Exec is escaped twice. Inside the quotes a backslash goes before ", `, $ and \, and then the
    // string rules of the file double each backslash. So $ ends up as \\$, and one backslash
    // becomes two and then four. A percent sign is doubled because it would otherwise start a
    // field code.
    const Case cases[] = {
        {"/opt/games/vorn/vorn_main", R"(Exec="/opt/games/vorn/vorn_main")", "/opt/games/vorn"},
        {"/opt/My Games/vorn_main", R"(Exec="/opt/My Games/vorn_main")", "/opt/My Games"},
        {"/opt/100% fun/vorn_main", R"(Exec="/opt/100%% fun/vorn_main")", "/opt/100% fun"},
        {"/opt/\"q\" 'a'/vorn_main", R"(Exec="/opt/\\"q\\" 'a'/vorn_main")", "/opt/\"q\" 'a'"},
        {"/opt/$HOME `id`/vorn_main", R"(Exec="/opt/\\$HOME \\`id\\`/vorn_main")", "/opt/$HOME `id`"},
        {"/opt/back\\slash/vorn_main", R"(Exec="/opt/back\\\\slash/vorn_main")", "/opt/back\\\\slash"},
        {"vorn_main", R"(Exec="vorn_main")", "vorn_main"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        // The entry's Name is taken from the file name without its extension, so "Vorn 1.desktop"
        // must hold Name=Vorn 1.
        const std::string file = dir.file("Vorn " + std::to_string(++n) + ".desktop");
        ASSERT_TRUE(launcher::CreateShortcut(file, c.target, c.target));
        const std::string text = TempDir::read(file);
        const auto lines = vorn::test::splitLines(text);
        // Looks for a whole line, so an Exec line with anything extra on it fails.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.exec), lines.end()) << text;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Path=" + c.path), lines.end()) << text;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Name=Vorn " + std::to_string(n)), lines.end())
            << text;
        // Both output streams are joined because the validator can print a warning and still exit
        // with 0; the text is checked separately below.
        const auto validated =
            vorn::test::runCommand("desktop-file-validate " + vorn::test::shellQuote(file) + " 2>&1");
        EXPECT_EQ(validated.status, 0) << validated.output;
        // A target without a folder has no absolute working folder, which draws a warning.
        if (c.target.front() == '/')
        {
            EXPECT_EQ(validated.output, "") << text;
        }
    }
    // Written whole: the folder holds the entries alone, no temporary files.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // One file for each row; a temporary file left behind would make the count too high.
    EXPECT_EQ(files, std::size(cases));
}

TEST(LauncherShortcut, UnwritableFolderIsFalseWithALine)
{
    TempDir dir;
    // The parent is a regular file, so no entry can be created under it.
    const std::string file = dir.write("plain", "x") + "/Vorn.desktop";
    PlatformSinkCapture capture;
    EXPECT_FALSE(launcher::CreateShortcut(file, "/opt/vorn/vorn_main", "/opt/vorn/vorn_main"));
    ASSERT_EQ(capture.lines().size(), 1u);
    // rfind with position 0 is a test for a prefix. The system's reason follows it and is left
    // open.
    EXPECT_EQ(capture.lines()[0].rfind("DesktopEntry: can't write \"" + file + "\": ", 0), 0u)
        << capture.lines()[0];
}

// The started program is a child of the test, so waitpid can collect it and its exit code.
TEST(ShellProcess, StartsThePathInTheWorkingFolderWithItsArguments)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("work"));
    // Spaces, a semicolon and command substitutions would be split or run if the arguments went
    // through a shell on the way; they must arrive as one unchanged argument.
    const std::string tricky = "a b;$(id) `x`";
    // After -c and its script, "sh" becomes $0 and the tricky text $1. The relative out.txt lands
    // in the working folder, so the path of the file and the pwd inside it both prove where the
    // program ran.
    const int pid = vorn::platform::ShellProcess::start(
        {"/bin/sh", "-c", "pwd > out.txt && printf '%s' \"$1\" >> out.txt", "sh", tricky}, dir.file("work"));
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(TempDir::read(dir.file("work/out.txt")), dir.file("work") + "\n" + tricky);

    struct Case
    {
        std::vector<std::string> arguments;
        std::string folder;
        std::string line;
    };
    // The bare "sh" fails although a shell exists, because the name is not looked up in PATH. Each
    // message names both the program and the folder, since either can be the cause.
    const Case cases[] = {
        {{}, "", "ShellProcess: refusing to start a program without a path"},
        {{dir.file("missing")}, "", "ShellProcess: can't start \"" + dir.file("missing") + "\" in \"\": "},
        {{"/bin/true"},
         dir.file("no-folder"),
         "ShellProcess: can't start \"/bin/true\" in \"" + dir.file("no-folder") + "\": "},
        {{"sh"}, "", "ShellProcess: can't start \"sh\" in \"\": "},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so the count below covers one start only.
        PlatformSinkCapture capture;
        EXPECT_EQ(vorn::platform::ShellProcess::start(c.arguments, c.folder), -1) << c.line;
        ASSERT_EQ(capture.lines().size(), 1u) << c.line;
        EXPECT_EQ(capture.lines()[0].rfind(c.line, 0), 0u) << capture.lines()[0];
    }
}

// Unlike start, this gives no process id to wait for, so the test learns of the end through a
// file.
TEST(ShellProcess, ADetachedStartIsNobodysChildAndItsFailuresAreReported)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("work"));
    const std::string tricky = "a b;$(id) `x`";
    // The script writes out.tmp and then renames it. A rename within one folder happens in one
    // step, so once out.txt can be seen it is complete.
    ASSERT_TRUE(vorn::platform::ShellProcess::startDetached(
        {"/bin/sh", "-c", "printf '%s|%s|%s' \"$(pwd)\" \"$1\" \"$PPID\" > out.tmp && mv out.tmp out.txt",
         "sh", tricky},
        dir.file("work")));
    const std::string out = dir.file("work/out.txt");
    // Waits up to 500 times 10 ms, about five seconds, and stops as soon as the file is there.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        ::usleep(10000);
    const std::string text = TempDir::read(out);
    EXPECT_EQ(text.rfind(dir.file("work") + "|" + tricky + "|", 0), 0u) << text;
    // The tricky text holds no '|', so what follows the last one is the shell's $PPID. A direct
    // child would report this test's own process id there.
    EXPECT_NE(text.substr(text.rfind('|') + 1), std::to_string(::getpid())) << "not our child";

    const std::string plain = dir.write("plain", "#!/bin/sh\n"); // not executable
    struct Case
    {
        std::vector<std::string> arguments;
        std::string folder;
        int error;
        std::string line;
    };
    // An empty list is refused with EINVAL. A missing program and a missing folder both give
    // ENOENT, so only the log line tells them apart. The plain file exists but lacks execute
    // permission, hence EACCES.
    const Case cases[] = {
        {{}, "", EINVAL, "ShellProcess: refusing to start a program without a path"},
        {{dir.file("missing")},
         "",
         ENOENT,
         "ShellProcess: can't start \"" + dir.file("missing") + "\" in \"\": "},
        {{plain}, "", EACCES, "ShellProcess: can't start \"" + plain + "\" in \"\": "},
        {{"/bin/true"},
         dir.file("no-folder"),
         ENOENT,
         "ShellProcess: can't start \"/bin/true\" in \"" + dir.file("no-folder") + "\": "},
    };
    for (const Case& c : cases)
    {
        PlatformSinkCapture capture;
        errno = 0;
        EXPECT_FALSE(vorn::platform::ShellProcess::startDetached(c.arguments, c.folder)) << c.line;
        // The failure also writes a log line, and errno must still hold the start's error when the
        // call returns.
        EXPECT_EQ(errno, c.error) << c.line;
        ASSERT_EQ(capture.lines().size(), 1u) << c.line;
        EXPECT_EQ(capture.lines()[0].rfind(c.line, 0), 0u) << capture.lines()[0];
    }
}

} // namespace
