/*
 * Checks the synchronous side of ax::FileUtils against real folders: creating, removing, renaming,
 * listing and writing, then the way a name becomes a full path through prefix rules, search paths
 * and a cache, and lastly the text helpers for paths and encodings. The fixture gives tests a new
 * singleton whose resource root is a temporary folder, so relative names resolve inside it.
 * Several tests depend on the order of calls, because a resolved name stays cached until something
 * purges it. Failures are judged by the return value and, where one is due, by the captured log
 * line. The last test covers links in and below the writable folder.
 */
#include "engine/base/FileUtils.h"

#include "engine/base/Data.h"
#include "engine/base/FileStream.h"
#include "engine/base/FileUtilsWin32.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using vorn::test::LogCapture;
using vorn::test::TempDir;

// The level a captured message must have to count as the expected failure report.
constexpr int logError = 4;

// Folders are listed in no fixed order, so lists are compared after sorting. The argument is a
// copy and the caller's list keeps its order.
std::vector<std::string> sorted(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// lstat looks at the link itself, so a link counts as present even when its target is gone. The
// tests that remove links need this: with stat, a link left behind with a missing target would
// pass as removed.
bool exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// A fresh singleton whose resource root is a fresh folder.
class FileUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts without the paths, rules and cached names of an earlier test; only the root is
        // then set, so search paths are still the default ones.
        ax::FileUtils::destroyInstance();
        fu = ax::FileUtils::getInstance();
        ASSERT_NE(fu, nullptr);
        fu->setDefaultResourceRootPath(dir.path());
    }
    void TearDown() override { ax::FileUtils::destroyInstance(); }

    TempDir dir;
    ax::FileUtils* fu = nullptr;
};

using FileUtilsFileSystem = FileUtilsTest;
using FileUtilsPaths = FileUtilsTest;

// ---- file system ----

TEST_F(FileUtilsFileSystem, CreateDirectoriesCreatesEveryMissingLevel)
{
    std::filesystem::create_directory(dir.file("a"));
    // Level "a" is already there, and only "b" and "c" are made. The trailing slash does not ask
    // for a further, nameless level.
    EXPECT_TRUE(fu->createDirectories(dir.file("a/b/c/")));
    EXPECT_TRUE(fu->isDirectoryExistInternal(dir.file("a/b/c")));
    EXPECT_TRUE(fu->createDirectories(dir.file("x\\y\\z")));
    EXPECT_TRUE(fu->isDirectoryExistInternal(dir.file("x/y/z")));
    // With nothing left to create, the call still succeeds.
    EXPECT_TRUE(fu->createDirectories(dir.file("a/b/c")));
}

TEST_F(FileUtilsFileSystem, CreateDirectoriesStopsAtAFileAndAcceptsAnExistingFile)
{
    // "a/b" is a file, so nothing can be made below it. This is answered with false and without a
    // log line, unlike a creation that the system refuses.
    dir.write("a/b", "file");
    LogCapture cap;
    EXPECT_FALSE(fu->createDirectories(dir.file("a/b/c/")));
    EXPECT_FALSE(exists(dir.file("a/b/c")));
    EXPECT_TRUE(cap.lines().empty());

    // The full path itself exists as a file: nothing to do.
    EXPECT_TRUE(fu->createDirectories(dir.file("a/b")));
    EXPECT_TRUE(fu->isFileExistInternal(dir.file("a/b")));
    EXPECT_FALSE(fu->createDirectories(""));
}

TEST_F(FileUtilsFileSystem, CreateDirectoriesLogsAFailedCreation)
{
    // A name of 300 characters exceeds the 255 bytes Linux file systems allow. "ok" is created
    // before the failure and stays, and the message gives the whole path asked for. Code 0x24 is
    // 36, ENAMETOOLONG.
    std::string tooLong = dir.file("ok/" + std::string(300, 'n') + "/deeper");
    LogCapture cap;
    EXPECT_FALSE(fu->createDirectories(tooLong));
    EXPECT_TRUE(fu->isDirectoryExistInternal(dir.file("ok")));
    EXPECT_TRUE(cap.contains("Fail create directory " + tooLong + " !Error code is 0x24\n", logError))
        << cap.text();
}

TEST_F(FileUtilsFileSystem, RemoveDirectoryRemovesATreeWithReadOnlyFiles)
{
    dir.write("tree/a.txt", "a");
    dir.write("tree/sub/b.txt", "b");
    dir.write("tree/sub/deeper/c.txt", "c");
    ::chmod(dir.file("tree/sub/b.txt").c_str(), 0444);
    std::filesystem::create_directory(dir.file("tree/empty"));
    // The read-only file goes as well: on POSIX, removing a name needs write access to its folder,
    // not to the file. A second call returns false because the tree is gone.
    EXPECT_TRUE(fu->removeDirectory(dir.file("tree")));
    EXPECT_FALSE(exists(dir.file("tree")));
    EXPECT_FALSE(fu->removeDirectory(dir.file("tree")));
    // An empty path must not be taken for the resource root, which the next check finds still in
    // place.
    EXPECT_FALSE(fu->removeDirectory(""));
    EXPECT_TRUE(exists(dir.path()));
}

TEST_F(FileUtilsFileSystem, RemoveDirectoryUnlinksSymbolicLinksWithoutFollowingThem)
{
    dir.write("outside/keep.txt", "precious");
    dir.write("outside/nested/keep2.txt", "precious");
    dir.write("tree/own.txt", "x");
    // If the removal walked into this link as into a normal folder, it would delete the files in
    // "outside".
    std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("tree/dirlink"));
    std::filesystem::create_symlink(dir.file("outside/keep.txt"), dir.file("tree/filelink"));
    std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("toplink"));

    EXPECT_TRUE(fu->removeDirectory(dir.file("tree/")));
    EXPECT_FALSE(exists(dir.file("tree")));
    // The link given as the folder itself goes, its target stays.
    EXPECT_TRUE(fu->removeDirectory(dir.file("toplink")));
    EXPECT_FALSE(exists(dir.file("toplink")));

    EXPECT_EQ(TempDir::read(dir.file("outside/keep.txt")), "precious");
    EXPECT_EQ(TempDir::read(dir.file("outside/nested/keep2.txt")), "precious");
}

// Stands for a sub-folder that cannot be removed (a file in use on the original platform).
class StubbornFileUtils : public ax::FileUtilsWin32
{
public:
    bool removeDirectory(std::string_view path) const override
    {
        // The removal of a tree calls this virtual method again for each sub-folder, with a path
        // that ends in a slash. Matching "locked/" therefore fails that one level and leaves the
        // others to the base class.
        if (path.ends_with("locked/"))
            return false;
        return ax::FileUtilsWin32::removeDirectory(path);
    }
};

TEST_F(FileUtilsFileSystem, RemoveDirectoryKeepsTheTreeAfterAFailure)
{
    dir.write("tree/locked/x.txt", "x");
    dir.write("tree/other.txt", "y");
    // A separate object, because the singleton would not be of this type.
    StubbornFileUtils stubborn;
    EXPECT_FALSE(stubborn.removeDirectory(dir.file("tree")));
    EXPECT_TRUE(exists(dir.file("tree/locked/x.txt")));
    // The failure of a sub-folder must reach the caller as false and leave the parent standing.
    // What becomes of "other.txt" is not checked, as it may come before or after the locked
    // folder.
    EXPECT_TRUE(exists(dir.file("tree")));
}

TEST_F(FileUtilsFileSystem, RemoveFileAcceptsEitherSeparatorAndLogsFailures)
{
    std::string forward = dir.write("sub/one.txt", "1");
    dir.write("sub/two.txt", "2");
    EXPECT_TRUE(fu->removeFile(forward));
    EXPECT_TRUE(fu->removeFile(dir.path() + "sub\\two.txt"));
    EXPECT_FALSE(exists(dir.file("sub/two.txt")));

    // Opened only now, so the text it holds belongs to the failing call. Code 0x2 is ENOENT.
    LogCapture cap;
    std::string missing = dir.file("sub/missing.txt");
    EXPECT_FALSE(fu->removeFile(missing));
    EXPECT_TRUE(cap.contains("Fail remove file " + missing + " !Error code is 0x2\n", logError))
        << cap.text();
}

TEST_F(FileUtilsFileSystem, RenameReplacesAnExistingTarget)
{
    std::string from = dir.write("new.dat", "new contents");
    std::string to = dir.write("old.dat", "old");
    EXPECT_TRUE(fu->renameFile(from, to));
    EXPECT_EQ(TempDir::read(to), "new contents");
    EXPECT_FALSE(exists(from));

    dir.write("f/a.txt", "A");
    dir.write("f/b.txt", "B");
    // The form with a folder puts it in front of both names, so it is passed with its slash. An
    // existing target is replaced here too.
    EXPECT_TRUE(fu->renameFile(dir.file("f/"), "a.txt", "b.txt"));
    EXPECT_EQ(TempDir::read(dir.file("f/b.txt")), "A");
    EXPECT_FALSE(exists(dir.file("f/a.txt")));
}

TEST_F(FileUtilsFileSystem, AFailedRenameKeepsTheTarget)
{
    std::string target = dir.write("target.dat", "keep me");
    std::string missing = dir.file("missing.dat");
    LogCapture cap;
    EXPECT_FALSE(fu->renameFile(missing, target));
    EXPECT_TRUE(
        cap.contains("Fail to rename file " + missing + " to " + target + " !Error code is 0x2\n", logError))
        << cap.text();
    // The old target must survive, so it may not be deleted ahead of a rename that can still fail.
    EXPECT_EQ(TempDir::read(target), "keep me");
}

TEST_F(FileUtilsFileSystem, FileSizes)
{
    dir.write("empty", "");
    dir.write("five", "12345");
    std::filesystem::create_directory(dir.file("folder"));
    // An empty file gives 0, while folders, missing files and an empty name give -1; callers can
    // tell the two apart only by testing for a negative value.
    EXPECT_EQ(fu->getFileSize(dir.file("empty")), 0);
    EXPECT_EQ(fu->getFileSize(dir.file("five")), 5);
    EXPECT_EQ(fu->getFileSize(dir.file("folder")), -1);
    EXPECT_EQ(fu->getFileSize(dir.file("missing")), -1);
    EXPECT_EQ(fu->getFileSize(""), -1);
}

TEST_F(FileUtilsFileSystem, WholeFileWrites)
{
    std::string path = dir.write("w.bin", "previous contents");
    // A null pointer is accepted with size 0 and means an empty file: the previous contents go,
    // and the call succeeds.
    EXPECT_TRUE(ax::FileUtils::writeBinaryToFile(nullptr, 0, path));
    EXPECT_EQ(TempDir::read(path), "");
    EXPECT_TRUE(ax::FileUtils::writeBinaryToFile("", 0, dir.file("created.bin")));
    EXPECT_TRUE(exists(dir.file("created.bin")));
    // Missing folders are not created on the way, so the first of them is still absent afterwards.
    EXPECT_FALSE(ax::FileUtils::writeBinaryToFile("x", 1, dir.file("no/such/folder/x.bin")));
    EXPECT_FALSE(exists(dir.file("no")));

    EXPECT_TRUE(fu->writeStringToFile("text", path));
    EXPECT_EQ(TempDir::read(path), "text");
    ax::Data data;
    // The zero in the middle shows that the size decides how much is written. The expected string
    // needs its length of 3 for the same reason, or it would end after the first byte.
    data.copy(reinterpret_cast<const uint8_t*>("\x01\x00\x02"), 3);
    EXPECT_TRUE(fu->writeDataToFile(data, path));
    EXPECT_EQ(TempDir::read(path), std::string("\x01\x00\x02", 3));
}

TEST_F(FileUtilsFileSystem, ListFilesGivesFullPathsWithFoldersSlashed)
{
    dir.write("res/a.png", "png");
    dir.write("res/sub/inner.txt", "t");
    // Only one level is listed: "sub/" appears with its slash, "inner.txt" does not appear.
    EXPECT_EQ(sorted(fu->listFiles(dir.file("res"))),
              (std::vector<std::string>{dir.file("res/a.png"), dir.file("res/sub/")}));
    // A relative name is found through the search paths.
    EXPECT_EQ(sorted(fu->listFiles("res/")), sorted(fu->listFiles(dir.file("res/"))));
    // A missing folder and a plain file both give an empty list, so the result alone does not tell
    // them from an empty folder.
    EXPECT_TRUE(fu->listFiles(dir.file("missing")).empty());
    EXPECT_TRUE(fu->listFiles(dir.file("res/a.png")).empty());
}

TEST_F(FileUtilsFileSystem, ListFilesRecursivelyAppendsFoldersBeforeTheirContents)
{
    dir.write("res/a.png", "png");
    dir.write("res/sub/inner.txt", "t");
    dir.write("res/sub/deep/x", "x");
    dir.write("elsewhere/hidden.txt", "h");
    // The link is listed like a folder, with a slash, but not entered: "hidden.txt" is missing
    // from the expected list.
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("res/link"));

    // Results are appended, so an entry already in the list must stay, and stay first.
    std::vector<std::string> files{"kept"};
    fu->listFilesRecursively(dir.file("res"), &files);
    EXPECT_EQ(files.front(), "kept");
    std::vector<std::string> expected{"kept",
                                      dir.file("res/a.png"),
                                      dir.file("res/link/"),
                                      dir.file("res/sub/"),
                                      dir.file("res/sub/deep/"),
                                      dir.file("res/sub/deep/x"),
                                      dir.file("res/sub/inner.txt")};
    EXPECT_EQ(sorted(files), sorted(expected));
    // Yields the place of a name in the unsorted result. The sorted comparison has already shown
    // that the names are there; this one is about order, a folder before what it contains.
    auto at = [&](const std::string& name) { return std::find(files.begin(), files.end(), dir.file(name)); };
    EXPECT_LT(at("res/sub/"), at("res/sub/inner.txt"));
    EXPECT_LT(at("res/sub/deep/"), at("res/sub/deep/x"));

    fu->listFilesRecursively(dir.file("missing"), &files);
    EXPECT_EQ(files.size(), expected.size());
}

TEST_F(FileUtilsFileSystem, ExistenceTests)
{
    dir.write("f.txt", "x");
    // The Internal forms are given full paths here, while isFileExist also resolves a bare name
    // through the search paths. Files and folders are kept apart in both directions.
    EXPECT_TRUE(fu->isFileExistInternal(dir.file("f.txt")));
    EXPECT_FALSE(fu->isFileExistInternal(dir.path()));
    EXPECT_TRUE(fu->isDirectoryExistInternal(dir.path()));
    EXPECT_FALSE(fu->isDirectoryExistInternal(dir.file("f.txt")));
    EXPECT_FALSE(fu->isFileExistInternal(""));
    EXPECT_TRUE(fu->isFileExist(dir.file("f.txt")));
    EXPECT_TRUE(fu->isFileExist("f.txt"));
    EXPECT_FALSE(fu->isFileExist("g.txt"));
    EXPECT_TRUE(fu->isDirectoryExist(dir.path()));
}

TEST_F(FileUtilsFileSystem, OpenFileStreamOwnsAnOpenStream)
{
    std::string path = dir.write("s.txt", "stream");
    // The caller gets an owning pointer, which is empty when the file can't be opened, so it can
    // be tested before use.
    auto stream = fu->openFileStream(path, ax::IFileStream::Mode::Read);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->isOpen());
    EXPECT_EQ(stream->length(), 6);
    EXPECT_FALSE(fu->openFileStream(dir.file("missing"), ax::IFileStream::Mode::Read));
}

// ---- resolution ----

TEST_F(FileUtilsPaths, SingletonStartsAtTheExecutableFolder)
{
    // Drops the instance prepared by the fixture, whose root has already been changed.
    ax::FileUtils::destroyInstance();
    ax::FileUtils* fresh = ax::FileUtils::getInstance();
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // Keeps the final slash: "/opt/t/run" becomes "/opt/t/".
    std::string folder = exe.substr(0, exe.rfind('/') + 1);
    EXPECT_EQ(fresh->getDefaultResourceRootPath(), folder);
    EXPECT_EQ(fresh->getSearchPaths(), std::vector<std::string>{folder});
    // The root is in the effective list only; the original list holds what callers have set.
    EXPECT_TRUE(fresh->getOriginalSearchPaths().empty());
    EXPECT_EQ(fresh->getWritablePath(), folder);
    EXPECT_EQ(fresh->getNativeWritableAbsolutePath(), folder);
    // Stored exactly as given. The resource root, in contrast, gets a missing slash added.
    fresh->setWritablePath("/somewhere/without/slash");
    EXPECT_EQ(fresh->getWritablePath(), "/somewhere/without/slash");
    EXPECT_EQ(ax::FileUtils::getInstance(), fresh);
}

TEST_F(FileUtilsPaths, FullPathForFilenameTriesSearchPathsInOrder)
{
    dir.write("first/both.png", "1");
    dir.write("second/both.png", "2");
    dir.write("second/only2.png", "2");
    dir.write("second/ui\\deep/x.png", "odd");
    dir.write("second/ui/deep/x.png", "x");
    // Gives the lookup order first/, second/ and then the root, so "both.png" comes from "first".
    // One entry has no slash and the other has one, and both must work.
    fu->setSearchPaths({"first", "second/"});
    EXPECT_EQ(fu->fullPathForFilename("both.png"), dir.file("first/both.png"));
    EXPECT_EQ(fu->fullPathForFilename("only2.png"), dir.file("second/only2.png"));
    // On Linux a backslash is an ordinary character in a name, so all separators must be turned
    // into slashes to reach "second/ui/deep/x.png".
    EXPECT_EQ(fu->fullPathForFilename("ui\\deep\\x.png"), dir.file("second/ui/deep/x.png"));
    EXPECT_EQ(fu->fullPathForFilename(""), "");
    // An absolute path comes back unchanged even when no such file exists. A non-empty result is
    // therefore no proof of existence.
    EXPECT_EQ(fu->fullPathForFilename("D:/x.png"), "D:/x.png");
    EXPECT_EQ(fu->fullPathForFilename("/no/such/file"), "/no/such/file");
    // "second" exists below the root, but it is a folder, and only files count here.
    EXPECT_EQ(fu->fullPathForFilename("second"), "");
}

TEST_F(FileUtilsPaths, MissesAreNotCachedAndHitsAreUntilPurged)
{
    fu->setSearchPaths({"A"});
    // This miss must not be remembered, or the file written next would stay invisible.
    EXPECT_EQ(fu->fullPathForFilename("late.png"), "");
    dir.write("A/late.png", "a");
    EXPECT_EQ(fu->fullPathForFilename("late.png"), dir.file("A/late.png"));

    dir.write("B/late.png", "b");
    // Puts "B" in front without clearing the cache, so the name still resolves to "A" until the
    // purge below.
    fu->addSearchPath("B", true);
    EXPECT_EQ(fu->fullPathForFilename("late.png"), dir.file("A/late.png"));
    fu->purgeCachedEntries();
    EXPECT_EQ(fu->fullPathForFilename("late.png"), dir.file("B/late.png"));

    // A cached answer outlives its file until a purge.
    std::filesystem::remove(dir.file("B/late.png"));
    EXPECT_EQ(fu->fullPathForFilename("late.png"), dir.file("B/late.png"));
    // Setting the list purges as well. The order is now B, A, and as the file in "B" has been
    // removed, the search goes on to "A".
    fu->setSearchPaths(fu->getOriginalSearchPaths());
    EXPECT_EQ(fu->fullPathForFilename("late.png"), dir.file("A/late.png"));
}

TEST_F(FileUtilsPaths, SetSearchPathsWithTheSameListPurges)
{
    dir.write("A/f", "a");
    dir.write("B/f", "b");
    std::vector<std::string> list{"A"};
    fu->setSearchPaths(list);
    EXPECT_EQ(fu->fullPathForFilename("f"), dir.file("A/f"));
    fu->addSearchPath("B", true);
    std::vector<std::string> same = fu->getOriginalSearchPaths();
    // The list equals the current one, yet the purge must still happen. Returning early for an
    // unchanged list would leave the answer "A/f", cached before "B" was put in front.
    fu->setSearchPaths(same);
    EXPECT_EQ(fu->fullPathForFilename("f"), dir.file("B/f"));
}

TEST_F(FileUtilsPaths, SearchPathListsKeepTheRootOnce)
{
    const std::string root = dir.path();
    fu->setSearchPaths({});
    EXPECT_EQ(fu->getSearchPaths(), std::vector<std::string>{root});
    // A root that is already listed is not added a second time.
    fu->setSearchPaths({root});
    EXPECT_EQ(fu->getSearchPaths(), std::vector<std::string>{root});
    // Relative entries get the root in front, all get a final slash, and the root is appended as
    // the last resort. The original list keeps the spelling of the caller.
    fu->setSearchPaths({"res", "/abs/dir", "gameres/mod_start/"});
    EXPECT_EQ(fu->getSearchPaths(),
              (std::vector<std::string>{root + "res/", "/abs/dir/", root + "gameres/mod_start/", root}));
    EXPECT_EQ(fu->getOriginalSearchPaths(),
              (std::vector<std::string>{"res", "/abs/dir", "gameres/mod_start/"}));

    fu->setSearchPaths({});
    // Added entries go behind the root, which is already in the list, and duplicates are kept.
    // With "front" put first, the order becomes front, root, dup, dup; setSearchPaths would have
    // put the root last.
    fu->addSearchPath("dup");
    fu->addSearchPath("dup");
    fu->addSearchPath("front", true);
    EXPECT_EQ(fu->getSearchPaths(),
              (std::vector<std::string>{root + "front/", root, root + "dup/", root + "dup/"}));
    EXPECT_EQ(fu->getOriginalSearchPaths(), (std::vector<std::string>{"front", "dup", "dup"}));
}

TEST_F(FileUtilsPaths, ChangingTheRootRebuildsTheSearchPaths)
{
    TempDir other;
    other.write("res/x.png", "x");
    dir.write("res/x.png", "old");
    fu->setSearchPaths({"res"});
    EXPECT_EQ(fu->fullPathForFilename("x.png"), dir.file("res/x.png"));
    std::string otherRoot = other.path();
    // Removes the final slash, so that the setter has to restore it.
    otherRoot.pop_back();
    fu->setDefaultResourceRootPath(otherRoot);
    EXPECT_EQ(fu->getDefaultResourceRootPath(), other.path());
    // Rebuilt from the original entry "res", not from the full path under the old root. The cached
    // answer for "x.png" must go too, or the next lookup would still point to the old folder.
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{other.file("res/"), other.path()}));
    EXPECT_EQ(fu->fullPathForFilename("x.png"), other.file("res/x.png"));
}

TEST_F(FileUtilsPaths, PrefixRulesReplaceByPrefixAndApplyInInsertionOrder)
{
    dir.write("hd/ui/a.png", "hd");
    dir.write("sd/ui/a.png", "sd");
    dir.write("ui/a.png", "plain");
    EXPECT_EQ(fu->fullPathForFilename("ui/a.png"), dir.file("ui/a.png"));
    // The name has just been resolved and cached, so adding a rule has to drop that answer.
    fu->addPathPrefixMapping("ui/", "hd/ui/");
    EXPECT_EQ(fu->fullPathForFilename("ui/a.png"), dir.file("hd/ui/a.png"));
    // A second rule for the same prefix takes the place of the first.
    fu->addPathPrefixMapping("ui/", "sd/ui/");
    EXPECT_EQ(fu->fullPathForFilename("ui/a.png"), dir.file("sd/ui/a.png"));

    dir.write("viaA/b/c", "a rule");
    dir.write("viaAB/c", "a/b rule");
    fu->addPathPrefixMapping("a/", "viaA/");
    // Although longer, this rule comes second and loses: "a/b/c" becomes "viaA/b/c", which no
    // longer begins with "a/b/".
    fu->addPathPrefixMapping("a/b/", "viaAB/");
    EXPECT_EQ(fu->fullPathForFilename("a/b/c"), dir.file("viaA/b/c"));

    fu->clearPathPrefixMappings();
    EXPECT_EQ(fu->fullPathForFilename("ui/a.png"), dir.file("ui/a.png"));
    EXPECT_EQ(fu->fullPathForFilename("a/b/c"), "");
}

TEST_F(FileUtilsPaths, PrefixRulesThatRewriteIntoThemselvesStop)
{
    // The result begins with "ui/" again: "ui/a.png" becomes "ui/hd/a.png", then "ui/hd/hd/a.png",
    // and so on. The resolver has to end this by itself, with an error and an empty path.
    fu->addPathPrefixMapping("ui/", "ui/hd/");
    LogCapture cap;
    EXPECT_EQ(fu->fullPathForFilename("ui/a.png"), "");
    EXPECT_TRUE(cap.contains("path prefix rules loop", logError)) << cap.text();
    // A rule chain that ends resolves normally afterwards.
    dir.write("x/f", "f");
    fu->clearPathPrefixMappings();
    fu->addPathPrefixMapping("y/", "x/");
    EXPECT_EQ(fu->fullPathForFilename("y/f"), dir.file("x/f"));
}

TEST_F(FileUtilsPaths, FullPathForDirectory)
{
    dir.write("res/ui/x", "x");
    fu->setSearchPaths({"res"});
    EXPECT_EQ(fu->fullPathForDirectory("ui"), dir.file("res/ui/"));
    EXPECT_EQ(fu->fullPathForDirectory("ui/"), dir.file("res/ui/"));
    // There is no "res/res", so the name is found through the root, which is searched last.
    EXPECT_EQ(fu->fullPathForDirectory("res"), dir.file("res/"));
    EXPECT_EQ(fu->fullPathForDirectory("nowhere"), "");
    EXPECT_EQ(fu->fullPathForDirectory(""), "");
    // As with files, an absolute folder is not checked for existence, but it does get its slash.
    EXPECT_EQ(fu->fullPathForDirectory("/abs/missing"), "/abs/missing/");
    EXPECT_TRUE(fu->isDirectoryExist("ui"));
    EXPECT_FALSE(fu->isDirectoryExist("nowhere"));
    // The directory cache answers until a purge.
    std::filesystem::remove_all(dir.file("res/ui"));
    // The folder has been deleted, yet the cached path is still returned until the purge.
    EXPECT_EQ(fu->fullPathForDirectory("ui"), dir.file("res/ui/"));
    fu->purgeCachedEntries();
    EXPECT_EQ(fu->fullPathForDirectory("ui"), "");
}

TEST_F(FileUtilsPaths, FullPathFromRelativeFile)
{
    // What follows the last slash of the second path is replaced. Without a slash nothing of it
    // remains, and "dir/" is kept whole.
    EXPECT_EQ(fu->fullPathFromRelativeFile("b.png", "/res/ui/main.plist"), "/res/ui/b.png");
    EXPECT_EQ(fu->fullPathFromRelativeFile("b.png", "main.plist"), "b.png");
    EXPECT_EQ(fu->fullPathFromRelativeFile("b.png", "dir/"), "dir/b.png");
}

TEST(FileUtilsText, PathTextOperations)
{
    struct Case
    {
        const char* path;
        const char* base;
        const char* baseNoExtension;
        const char* dirName;
        const char* extension;
    };
    // The extension starts at the last dot of the whole path and is lowercased, so a dot in a
    // folder counts: "Dir.V2/File" gives ".v2/file". The base name without extension looks at the
    // name alone and drops only the last part: "b.tar.gz" gives "b.tar". A path without a
    // separator is returned whole as its own folder name.
    const Case cases[] = {
        {"a.png", "a.png", "a", "a.png", ".png"},
        {"x/y/a.png", "a.png", "a", "x/y", ".png"},
        {"x\\y\\A.PNG", "A.PNG", "A", "x\\y", ".png"},
        {"Dir.V2/File", "File", "File", "Dir.V2", ".v2/file"},
        {"a.b/c", "c", "c", "a.b", ".b/c"},
        {"a/b.tar.gz", "b.tar.gz", "b.tar", "a", ".gz"},
        {"noext", "noext", "noext", "noext", ""},
        {"dir/", "", "", "dir", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ax::FileUtils::getPathBaseName(c.path), c.base);
        EXPECT_EQ(ax::FileUtils::getPathBaseNameNoExtension(c.path), c.baseNoExtension);
        EXPECT_EQ(ax::FileUtils::getPathDirName(c.path), c.dirName);
        EXPECT_EQ(ax::FileUtils::getPathExtension(c.path), c.extension);
    }
}

TEST(FileUtilsText, AbsolutePaths)
{
    struct Case
    {
        const char* path;
        bool absolute;
    };
    // A letter and a colon need at least one more character, so "C:" is relative and "c:x"
    // absolute, while a digit is no drive. A leading slash or backslash is enough by itself, which
    // also covers the network and device forms.
    const Case cases[] = {
        {"C:", false},
        {"c:x", true},
        {"C:/", true},
        {"1:/", false},
        {"\\\\server\\share", true},
        {"\\\\?\\C:\\x", true},
        {"\\\\.\\pipe", true},
        {"/usr", true},
        {"\\x", true},
        {"res/a.png", false},
        {"", false},
        {"z:", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ax::FileUtils::isAbsolutePathInternal(c.path), c.absolute);
    }
}

TEST(FileUtilsText, WideAndNarrowConversions)
{
    // The characters take 1, 2, 3 and 4 bytes in UTF-8. In UTF-16 the last one needs a surrogate
    // pair, so 10 bytes become 5 units.
    EXPECT_EQ(ax::toWide("h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"h\u00e9\u20ac\U0001F600");
    EXPECT_EQ(ax::toWide("abcdef", 3), u"abc");
    EXPECT_EQ(ax::toWide(""), u"");
    EXPECT_EQ(ax::toWide(nullptr), u"");
    // Ill-formed input fails as a whole.
    EXPECT_EQ(ax::toWide("a\xFF"
                         "b"),
              u"");
    // These three bytes would encode the surrogate U+D800, which UTF-8 does not allow.
    EXPECT_EQ(ax::toWide("\xED\xA0\x80"), u"");

    EXPECT_EQ(ax::toNarrow(u"h\u00e9\u20ac\U0001F600"), "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(ax::toNarrow(u"abc", 2), "ab");
    // A high surrogate must be followed by a low one; here 'b' follows, and the whole conversion
    // gives an empty string, without keeping the valid 'a'. The 0 ends the text, as an array built
    // from single units has no terminator of its own.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(ax::toNarrow(lone), "");
    EXPECT_EQ(ax::utf8ToAnsi("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(ax::utf8ToAnsi(""), "");
}

TEST(FileUtilsText, PopupNotifyIsProcessWide)
{
    ax::FileUtils::destroyInstance();
    ax::FileUtils* fu = ax::FileUtils::getInstance();
    // The setting survives destroyInstance, so the initial value is put back at the end; otherwise
    // it would carry over into later tests.
    bool initial = fu->isPopupNotify();
    fu->setPopupNotify(false);
    ax::FileUtils::destroyInstance();
    EXPECT_FALSE(ax::FileUtils::getInstance()->isPopupNotify());
    ax::FileUtils::getInstance()->setPopupNotify(initial);
    ax::FileUtils::destroyInstance();
}

} // namespace

namespace
{

// Every file and folder under the folder, with the bytes of each file: what a write changed.
std::string fileUtilsTreeOf(const std::string& folder)
{
    std::string tree;
    // A folder adds just its path and a file adds its bytes too, so a created, deleted or altered
    // entry changes the text.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        tree +=
            entry.path().string() + (entry.is_regular_file() ? "=" + TempDir::read(entry.path()) : "") + "\n";
    return tree;
}

} // namespace

// The writable folder is "w", and its "sub" is a link out of it. However a path spells its way there, a
// save beneath the writable folder never goes through that link; and no write mode of a file
// stream writes through a link at the name, dangling or not.
TEST_F(FileUtilsFileSystem, SavesBeneathTheWritableFolderNeverFollowALink)
{
    // A temporary folder of its own, so the link's target lies outside both the resource root and
    // the writable folder.
    TempDir outside;
    outside.write("kept", "the player's file");
    std::filesystem::create_directory(dir.file("w"));
    fu->setWritablePath(dir.file("w"));
    std::filesystem::create_directory_symlink(outside.path(), dir.file("w/sub"));
    // Leads to the writable folder under another name. A path through "wl" does not begin with the
    // text of the writable path, so comparing the spelling alone would not recognise it.
    std::filesystem::create_directory_symlink(dir.file("w"), dir.file("wl"));
    std::filesystem::create_symlink(outside.file("kept"), dir.file("w/linked"));
    std::filesystem::create_symlink(outside.file("made"), dir.file("w/dangling"));
    const std::string before = fileUtilsTreeOf(outside.path());
    const std::string root = dir.path();
    // With a root of "/t/", these become "/t/w/sub/f", "/t/./w/sub/f", "/t//w/sub/f" and so on.
    // All pass through the link "sub"; the last one names a file that already exists behind it.
    for (const std::string& path : {root + "w/sub/f", root + "./w/sub/f", root + "/w/sub/f",
                                    root + "wl/sub/f", root + "w/./sub/f", root + "w//sub/kept"})
    {
        LogCapture log;
        EXPECT_FALSE(ax::FileUtils::writeBinaryToFile("x", 1, path)) << path;
        // Exactly one message per refused write, neither silence nor a report from several layers.
        EXPECT_EQ(log.count("FileUtils::writeBinaryToFile: can't write \""), 1u) << path << "\n"
                                                                                 << log.text();
        ax::FileStream replacing;
        EXPECT_FALSE(replacing.openReplacing(path)) << path;
    }
    // Here the link is the last part of the path. Following "dangling" would create "made" in the
    // other folder, following "linked" would change "kept".
    for (const char* name : {"linked", "dangling"})
        for (auto mode :
             {ax::IFileStream::Mode::Write, ax::IFileStream::Mode::Append, ax::IFileStream::Mode::ReadWrite})
        {
            LogCapture log;
            ax::FileStream stream;
            EXPECT_FALSE(stream.open(dir.file("w/") + name, mode)) << name << " " << static_cast<int>(mode);
            EXPECT_EQ(log.count("it is a link, which a write never follows"), 1u) << name << "\n"
                                                                                  << log.text();
        }
    // A save replaces the link at its name by a file of its own.
    ax::FileStream save;
    // Unlike open, openReplacing accepts a link as the final name, since it does not write through
    // it. The new contents are written first and commit then puts them under the name.
    ASSERT_TRUE(save.openReplacing(dir.file("w/linked")));
    ASSERT_EQ(save.write("new", 3), 3);
    EXPECT_TRUE(save.commit());
    EXPECT_EQ(TempDir::read(dir.file("w/linked")), "new");
    // Compared after all the refused writes and the one successful save: "kept" is unchanged and
    // "made" was never created.
    EXPECT_EQ(fileUtilsTreeOf(outside.path()), before);
    // Inside the folder every spelling reaches the same file.
    std::filesystem::create_directory(dir.file("w/in"));
    // The counterpart to the refusals: odd spellings alone must not block a write when no link
    // leads out.
    for (const std::string& path : {root + "w/in/f", root + "./w/in/f", root + "/w//in/f"})
        EXPECT_TRUE(ax::FileUtils::writeBinaryToFile("y", 1, path)) << path;
    EXPECT_EQ(TempDir::read(dir.file("w/in/f")), "y");
}
