/*
 * Exercises ax::FileStream on real files in temporary folders: how its modes open, create and
 * place writes, how seeking and truncating move the position, and who owns the descriptor. Tests
 * that need a file prepare it through TempDir, work on it through the stream, and judge the result
 * either through the same stream or by reading the path after close. The stream reports failure by
 * return value, in places with errno, so expectations on errno follow directly on the failing
 * call. Descriptors are probed with fcntl to show that they are really released.
 */
#include "engine/base/FileStream.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <utility>

namespace
{

using namespace std::string_literals;
using Mode = ax::IFileStream::Mode;
using vorn::test::TempDir;

// Takes the length first, then rewinds, because callers arrive with the position left behind by
// their last write. It needs a stream that can read, and the mode table calls it for Write and
// Append too, so those modes must allow reading.
std::string readBack(ax::FileStream& stream)
{
    std::string out(static_cast<size_t>(stream.length()), '\0');
    stream.seek(0, 0);
    EXPECT_EQ(stream.read(out.data(), static_cast<unsigned int>(out.size())),
              static_cast<int64_t>(out.size()));
    return out;
}

TEST(FileStream, ModesOpenCreateTruncateAndPlaceWrites)
{
    struct Case
    {
        Mode mode;
        bool existing;
        bool opens;
        std::string expected; // contents after seeking to 1 and writing "XY"
    };
    // The s suffix keeps the leading zero byte; a plain literal would end there and give an empty
    // string. That byte is the gap left by seeking to 1 in an empty file. Append disregards the
    // seek and gives "helloXY", while ReadWrite overwrites offsets 1 and 2 of "hello" and gives
    // "hXYlo".
    const Case cases[] = {
        {Mode::Read, true, true, "hello"},      {Mode::Read, false, false, ""},
        {Mode::Write, true, true, "\0XY"s},     {Mode::Write, false, true, "\0XY"s},
        {Mode::Append, true, true, "helloXY"},  {Mode::Append, false, true, "XY"},
        {Mode::ReadWrite, true, true, "hXYlo"}, {Mode::ReadWrite, false, true, "\0XY"s},
    };
    for (const auto& c : cases)
    {
        // The last digit tells whether the file existed, the digits before it the mode.
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.existing);
        TempDir dir;
        std::string path = dir.file("f.bin");
        if (c.existing)
            dir.write("f.bin", "hello");
        ax::FileStream stream;
        ASSERT_EQ(stream.open(path, c.mode), c.opens);
        if (!c.opens)
        {
            EXPECT_FALSE(stream.isOpen());
            continue;
        }
        EXPECT_EQ(stream.seek(1, 0), 1);
        int64_t written = stream.write("XY", 2);
        if (c.mode == Mode::Read)
        {
            EXPECT_EQ(written, -1);
            EXPECT_EQ(errno, EACCES);
        }
        else
        {
            EXPECT_EQ(written, 2);
        }
        EXPECT_EQ(readBack(stream), c.expected);
    }
}

TEST(FileStream, AppendWritesAtTheEndAfterASeekToTheStart)
{
    TempDir dir;
    std::string path = dir.write("log.txt", "one");
    ax::FileStream stream;
    ASSERT_TRUE(stream.open(path, Mode::Append));
    EXPECT_EQ(stream.seek(0, 0), 0);
    EXPECT_EQ(stream.write("two", 3), 3);
    // Three old bytes plus three appended ones: the position follows the bytes really written, not
    // the earlier seek, which would give 3.
    EXPECT_EQ(stream.tell(), 6);
    EXPECT_EQ(stream.seek(0, 0), 0);
    EXPECT_EQ(stream.write("!", 1), 1);
    stream.close();
    EXPECT_EQ(TempDir::read(path), "onetwo!");
}

TEST(FileStream, SeekTellAndLength)
{
    TempDir dir;
    std::string path = dir.write("ten.bin", "0123456789");
    ax::FileStream stream;
    ASSERT_TRUE(stream.open(path, Mode::Read));
    EXPECT_EQ(stream.length(), 10);
    EXPECT_EQ(stream.seek(4, 0), 4);
    // The second argument picks the origin: 0 the start, 1 the current position, 2 the end. So 4 +
    // 2 = 6, and 10 - 3 = 7, which leaves three bytes to read.
    EXPECT_EQ(stream.seek(2, 1), 6);
    EXPECT_EQ(stream.tell(), 6);
    EXPECT_EQ(stream.seek(-3, 2), 7);
    // Zero-filled and larger than the three bytes expected, so the text is terminated when it is
    // made into a string.
    char tail[8] = {};
    EXPECT_EQ(stream.read(tail, sizeof tail), 3);
    EXPECT_EQ(std::string(tail), "789");
    EXPECT_EQ(stream.read(tail, sizeof tail), 0);

    errno = 0;
    // A refused seek must not move the stream: after both failures the position is still 10, where
    // the last read ended.
    EXPECT_EQ(stream.seek(-20, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(stream.seek(0, 3), -1);
    EXPECT_EQ(stream.tell(), 10);
}

TEST(FileStream, TruncateKeepsThePositionUnlessItFallsBeyondTheEnd)
{
    TempDir dir;
    std::string path = dir.write("hundred.bin", std::string(100, 'a'));
    ax::FileStream stream;
    ASSERT_TRUE(stream.open(path, Mode::ReadWrite));
    ASSERT_EQ(stream.seek(80, 0), 80);
    // The position 80 lies beyond the new end and is pulled back to 50. Growing the file later
    // leaves 40 alone.
    EXPECT_TRUE(stream.truncate(50));
    EXPECT_EQ(stream.length(), 50);
    EXPECT_EQ(stream.tell(), 50);

    ASSERT_EQ(stream.seek(40, 0), 40);
    EXPECT_TRUE(stream.truncate(200));
    EXPECT_EQ(stream.length(), 200);
    EXPECT_EQ(stream.tell(), 40);
    EXPECT_FALSE(stream.truncate(-1));
    EXPECT_EQ(stream.tell(), 40);
    stream.close();
    // Bytes 50 to 99 were cut off by the shrink, so growing again yields zeros there and not the
    // old text.
    EXPECT_EQ(TempDir::read(path), std::string(50, 'a') + std::string(150, '\0'));

    ax::FileStream readOnly;
    ASSERT_TRUE(readOnly.open(path, Mode::Read));
    EXPECT_FALSE(readOnly.truncate(10));
    EXPECT_EQ(readOnly.length(), 200);
}

TEST(FileStream, ExtendingFromEightyKeepsEighty)
{
    TempDir dir;
    std::string path = dir.write("hundred.bin", std::string(100, 'b'));
    ax::FileStream stream;
    ASSERT_TRUE(stream.open(path, Mode::ReadWrite));
    ASSERT_EQ(stream.seek(80, 0), 80);
    EXPECT_TRUE(stream.truncate(200));
    EXPECT_EQ(stream.tell(), 80);
}

TEST(FileStream, ClosedStreamsReportClosedAndFail)
{
    ax::FileStream stream;
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(static_cast<bool>(stream));
    EXPECT_EQ(stream.nativeHandle(), -1);
    // A closed stream has length 0 but position -1, and closing it again counts as success.
    EXPECT_EQ(stream.length(), 0);
    EXPECT_EQ(stream.tell(), -1);
    char byte;
    EXPECT_EQ(stream.read(&byte, 1), -1);
    EXPECT_EQ(stream.write("x", 1), -1);
    EXPECT_FALSE(stream.truncate(0));
    EXPECT_EQ(stream.close(), 0);
}

TEST(FileStream, OpenRefusesFoldersEmbeddedZerosAndEmptyNames)
{
    TempDir dir;
    dir.write("real", "x");
    ax::FileStream stream;
    // POSIX lets a folder be opened for reading, so the stream has to refuse it by itself.
    EXPECT_FALSE(stream.open(dir.path(), Mode::Read));
    EXPECT_FALSE(stream.open(dir.path(), Mode::ReadWrite));
    // The explicit length 5 keeps the zero byte in the name. Handed to a C call, such a name would
    // end at "real", and Write mode would empty that file; the last check of this test would show
    // it.
    EXPECT_FALSE(stream.open(std::string(dir.file("real")) + std::string("\0.bak", 5), Mode::Write));
    EXPECT_FALSE(stream.open("", Mode::Read));
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(TempDir::read(dir.file("real")), "x");
}

TEST(FileStream, HandleIsTheDescriptorAndMovesHandItOver)
{
    TempDir dir;
    std::string path = dir.write("m.txt", "abc");
    ax::FileStream stream;
    ASSERT_TRUE(stream.open(path, Mode::Append));
    int fd = stream.nativeHandle();
    EXPECT_GE(fd, 0);
    // F_GETFD fails on a number that is not an open descriptor, which makes it a probe for open
    // and closed.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);

    ax::FileStream moved(std::move(stream));
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(stream.nativeHandle(), -1);
    EXPECT_EQ(moved.nativeHandle(), fd);
    // Without the append mode, the write after this seek would turn "abc" into "dbc".
    moved.seek(0, 0);
    EXPECT_EQ(moved.write("d", 1), 1); // the append flag moved too

    ax::FileStream assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved.isOpen());
    EXPECT_TRUE(assigned.isOpen());
    EXPECT_EQ(assigned.close(), 0);
    EXPECT_FALSE(assigned.isOpen());
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // closed, not leaked
    EXPECT_EQ(TempDir::read(path), "abcd");
}

TEST(FileStream, DestructorClosesAndReopenReleasesThePreviousFile)
{
    TempDir dir;
    std::string first = dir.write("a", "1");
    std::string second = dir.write("b", "2");
    int fd;
    {
        ax::FileStream stream;
        ASSERT_TRUE(stream.open(first, Mode::Read));
        fd = stream.nativeHandle();
        ASSERT_TRUE(stream.open(second, Mode::Read));
        char byte = 0;
        EXPECT_EQ(stream.read(&byte, 1), 1);
        EXPECT_EQ(byte, '2');
        // The system may hand the freed number to the second file. Then the probe would find that
        // file open, so it only runs when the numbers differ.
        if (stream.nativeHandle() != fd)
        {
            EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
        }
        fd = stream.nativeHandle();
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(FileStream, BackslashesSeparateFolders)
{
    TempDir dir;
    dir.write("sub/x.txt", "inside");
    ax::FileStream stream;
    ASSERT_TRUE(stream.open(dir.path() + "sub\\x.txt", Mode::Read));
    EXPECT_EQ(readBack(stream), "inside");
}

} // namespace
