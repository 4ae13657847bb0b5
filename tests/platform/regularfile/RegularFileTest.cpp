#include "platform/regularfile/RegularFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using vorn::platform::isRegularFile;
using vorn::platform::openRegularFile;
using vorn::platform::openRegularFileStream;
using vorn::platform::readRegularFile;

struct NotAFileCase
{
    const char* name;
    // Makes the thing at `path` and returns the path to open (which may be elsewhere).
    std::function<std::string(const vorn::test::TempDir&)> make;
    const char* reason;
};

// Each of these, opened as a plain open() would, either blocks (the FIFO) or reads what no
// settings file holds (an endless device, a directory's error): each is refused at once.
TEST(RegularFileTest, WhatIsNotARegularFileIsRefusedAtOnceWithItsKind)
{
    const NotAFileCase cases[] = {
        {"fifo",
         [](const vorn::test::TempDir& dir)
         {
             const std::string path = dir.file("setting.xml");
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         "a FIFO, not a regular file"},
        {"directory",
         [](const vorn::test::TempDir& dir)
         {
             const std::string path = dir.file("vkconfig.dat");
             EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
             return path;
         },
         "a directory, not a regular file"},
        {"device", [](const vorn::test::TempDir&) { return std::string("/dev/zero"); },
         "a character device, not a regular file"},
        {"link loop",
         [](const vorn::test::TempDir& dir)
         {
             const std::string a = dir.file("a"), b = dir.file("b");
             EXPECT_EQ(::symlink(b.c_str(), a.c_str()), 0);
             EXPECT_EQ(::symlink(a.c_str(), b.c_str()), 0);
             return a;
         },
         "Too many levels of symbolic links"},
        {"missing", [](const vorn::test::TempDir& dir) { return dir.file("none"); },
         "No such file or directory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        vorn::test::TempDir dir;
        const std::string path = c.make(dir);

        std::string why;
        EXPECT_EQ(openRegularFile(path, &why), -1);
        EXPECT_EQ(why, c.reason);
        why.clear();
        EXPECT_EQ(openRegularFileStream(path, &why), nullptr);
        EXPECT_EQ(why, c.reason);
        why.clear();
        EXPECT_FALSE(isRegularFile(path, &why));
        EXPECT_EQ(why, c.reason);
        std::string out = "left over";
        why.clear();
        EXPECT_FALSE(readRegularFile(path, &out, 1 << 20, &why));
        EXPECT_EQ(why, c.reason);
        EXPECT_TRUE(out.empty());
    }
}

TEST(RegularFileTest, AFileAndALinkToOneAreReadWholeUpToTheBound)
{
    vorn::test::TempDir dir;
    const std::string content(200 * 1024 + 7, 'x'); // several read blocks and a partial one
    const std::string path = dir.write("data.bin", content);
    const std::string link = dir.file("link.bin");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);

    for (const std::string& name : {path, link})
    {
        std::string out, why;
        EXPECT_TRUE(readRegularFile(name, &out, content.size(), &why)) << why;
        EXPECT_EQ(out, content);
        EXPECT_TRUE(isRegularFile(name));
    }

    std::string out, why;
    EXPECT_FALSE(readRegularFile(path, &out, content.size() - 1, &why));
    EXPECT_EQ(why, "holds 204807 bytes, more than the 204806 allowed");
    EXPECT_TRUE(out.empty());

    const std::string empty = dir.write("empty", "");
    EXPECT_TRUE(readRegularFile(empty, &out, 0, &why));
    EXPECT_TRUE(out.empty());

    // The descriptor blocks again after the check: a read of a quiet file waits as usual.
    const int fd = openRegularFile(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
}

// Files whose size the kernel does not announce (procfs) are read as they come, still bounded.
TEST(RegularFileTest, AFileThatAnnouncesNoSizeIsBoundedAsItIsRead)
{
    std::string out, why;
    ASSERT_TRUE(readRegularFile("/proc/self/status", &out, 1 << 20, &why)) << why;
    EXPECT_NE(out.find("Name:"), std::string::npos);
    EXPECT_FALSE(readRegularFile("/proc/self/status", &out, 16, &why));
    EXPECT_EQ(why, "holds more than the 16 bytes allowed");
    EXPECT_TRUE(out.empty());
}

// The opener for writing: a FIFO or a folder is refused with errno telling which, before
// anything is written; a regular file opens for writing with its flags and is blocking again.
TEST(RegularFileTest, OpenForWritingRefusesWhatIsNoFileAndKeepsItsFlags)
{
    vorn::test::TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case
    {
        std::string path;
        int flags;
        int error;
        const char* why;
    };
    const Case cases[] = {
        {fifo, O_RDWR | O_CREAT, EINVAL, "a FIFO, not a regular file"},
        {fifo, O_RDWR | O_CREAT | O_TRUNC, EINVAL, "a FIFO, not a regular file"},
        {dir.path(), O_RDONLY, EISDIR, "a directory, not a regular file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_EQ(vorn::platform::openRegularFileWith(c.path, c.flags, 0600, &why), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(why, c.why);
    }
    const std::string file = dir.write("file", "old");
    const int fd = vorn::platform::openRegularFileWith(file, O_RDWR | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDWR);
    EXPECT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(vorn::test::TempDir::read(file), "new");
}

} // namespace
