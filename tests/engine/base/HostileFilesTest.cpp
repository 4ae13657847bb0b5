// Files in the player's folders that another process changed: a huge sparse file, a FIFO where
// a file should be, a store cut or replaced while it is open. Each case runs in a child under a
// cap on its address space and a time limit, so a crash, a throw or a hang fails the parent.

#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/ResizableBuffer.h"
#include "engine/base/UserDefault.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace
{

using vorn::test::LogCapture;
using vorn::test::TempDir;

constexpr const char* kHostileFilesChild = "VORN_HOSTILE_FILES_CHILD";

bool inHostileFilesChild()
{
    return std::getenv(kHostileFilesChild) != nullptr;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(HostileFilesTest, EachChildEndsWellInsideItsLimits)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    for (const char* child : {"HostileFilesChild.HugeFilesFailTheirReadWithOneLine",
                              "HostileFilesChild.FifosInAFilesPlaceNeverBlock",
                              "HostileFilesChild.AStoreChangedUnderItKeepsEveryValue",
                              "HostileFilesChild.TwoInstancesWritingOneStoreKeepEveryValue"})
    {
        SCOPED_TRACE(child);
        // A hang shows as the status of the time limit, a crash as a signal.
        const auto result = vorn::test::runSelf(std::string(kHostileFilesChild) + "=1 timeout 60", child);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    }
#endif
}

TEST(HostileFilesChild, HugeFilesFailTheirReadWithOneLine)
{
    if (!inHostileFilesChild())
        GTEST_SKIP() << "runs in the child of EachChildEndsWellInsideItsLimits";
    TempDir dir;
    ax::FileUtils::destroyInstance();
    ax::FileUtils* files = ax::FileUtils::getInstance();
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{768} << 20));
    struct Case
    {
        const char* name;
        off_t size;
        uint64_t maxBytes;
        ax::FileUtils::Status status;
        std::string line;
    };
    const Case cases[] = {
        // One byte below the old 32-bit limit: it was allocated, and the allocation threw.
        {"huge.dat", off_t{4294967295}, ax::FileUtils::kDefaultMaxFileBytes, ax::FileUtils::Status::TooLarge,
         "holds 4294967295 bytes, more than the 536870912 a read may take"},
        {"bound.dat", off_t{4097}, 4096, ax::FileUtils::Status::TooLarge,
         "holds 4097 bytes, more than the 4096 a read may take"},
        // Under the caller's bound but past what the cap leaves: the allocation fails.
        {"large.dat", off_t{1} << 30, uint64_t{2} << 30, ax::FileUtils::Status::ReadFailed,
         "no memory for the 1073741824 bytes of"},
        {"fits.dat", off_t{4096}, 4096, ax::FileUtils::Status::OK, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, "");
        ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
        LogCapture log;
        std::string bytes;
        ax::ResizableBufferAdapter<std::string> buffer(&bytes);
        EXPECT_EQ(files->getContents(path, &buffer, c.maxBytes), c.status);
        EXPECT_EQ(bytes.size(), c.status == ax::FileUtils::Status::OK ? static_cast<size_t>(c.size) : 0u);
        if (c.line.empty())
        {
            EXPECT_EQ(log.count("FileUtils::getContents"), 0u) << log.text();
            continue;
        }
        EXPECT_EQ(log.count(c.line), 1u) << log.text();
        EXPECT_EQ(log.count("FileUtils::getContents"), 1u) << log.text();
        EXPECT_TRUE(files->getDataFromFile(path, c.maxBytes).isNull());
        EXPECT_TRUE(files->getStringFromFile(path, c.maxBytes).empty());
    }
    // The readers without a bound take the default one.
    EXPECT_TRUE(files->getDataFromFile(dir.file("huge.dat")).isNull());
    EXPECT_TRUE(files->getStringFromFile(dir.file("huge.dat")).empty());
    ax::FileUtils::destroyInstance();
}

TEST(HostileFilesChild, FifosInAFilesPlaceNeverBlock)
{
    if (!inHostileFilesChild())
        GTEST_SKIP() << "runs in the child of EachChildEndsWellInsideItsLimits";
    TempDir dir;
    const std::string fifo = dir.file("settings.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ax::FileUtils::destroyInstance();
    ax::FileUtils* files = ax::FileUtils::getInstance();
    ASSERT_NE(files, nullptr);
    files->addSearchPath(dir.path(), true);
    const std::string line = "FileStream: can't open \"" + fifo + "\": a FIFO, not a regular file";
    for (auto mode : {ax::IFileStream::Mode::Read, ax::IFileStream::Mode::Write,
                      ax::IFileStream::Mode::Append, ax::IFileStream::Mode::ReadWrite})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        ax::FileStream stream;
        EXPECT_FALSE(stream.open(fifo, mode));
        EXPECT_FALSE(stream.isOpen());
        EXPECT_LT(secondsSince(start), 1.0);
        EXPECT_EQ(log.count(line), 1u) << log.text();
    }
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    // A FIFO is no file: neither found by name nor read.
    EXPECT_FALSE(files->isFileExist(fifo));
    EXPECT_EQ(files->fullPathForFilename("settings.bin"), "");
    std::string bytes;
    ax::ResizableBufferAdapter<std::string> buffer(&bytes);
    EXPECT_EQ(files->getContents(fifo, &buffer), ax::FileUtils::Status::OpenFailed);
    EXPECT_TRUE(files->getDataFromFile(fifo).isNull());
    EXPECT_LT(secondsSince(start), 1.0);
    EXPECT_EQ(log.count(line), 2u) << log.text();
    ax::FileUtils::destroyInstance();
}

TEST(HostileFilesChild, AStoreChangedUnderItKeepsEveryValue)
{
    if (!inHostileFilesChild())
        GTEST_SKIP() << "runs in the child of EachChildEndsWellInsideItsLimits";
    TempDir dir;
    const std::string path = dir.file("UserDefault.bin");
    ax::UserDefault::destroyInstance();
    ax::UserDefault::setFileName("");
    ax::FileUtils::destroyInstance();
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{256} << 20));
    struct Case
    {
        const char* key;
        // What another process does to the file before this key is set.
        std::string command;
    };
    const Case cases[] = {
        {"a", ""},
        // Cut to nothing: a write through a shared mapping of it faulted with SIGBUS.
        {"b", "truncate -s 0 " + vorn::test::shellQuote(path)},
        {"c", "truncate -s 100 " + vorn::test::shellQuote(path)},
        // Removed, then replaced by another file: the next change writes the whole table again.
        {"d", "rm " + vorn::test::shellQuote(path)},
        {"e", "printf garbage > " + vorn::test::shellQuote(path + ".x") + " && mv " +
                  vorn::test::shellQuote(path + ".x") + " " + vorn::test::shellQuote(path)},
    };
    ax::UserDefault* store = ax::UserDefault::getInstance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        if (!c.command.empty())
        {
            ASSERT_EQ(vorn::test::runCommand(c.command).status, 0);
        }
        store->setStringForKey(c.key, std::string("value-") + c.key);
        for (const Case& earlier : cases)
        {
            EXPECT_EQ(store->getStringForKey(earlier.key, "absent"), std::string("value-") + earlier.key)
                << earlier.key;
            if (earlier.key == c.key)
                break;
        }
    }
    // What the next run reads: every value, from the file.
    ax::UserDefault::destroyInstance();
    store = ax::UserDefault::getInstance();
    for (const Case& c : cases)
        EXPECT_EQ(store->getStringForKey(c.key, "absent"), std::string("value-") + c.key) << c.key;

    // The file replaced by a folder while the store has it open: the values stay in memory,
    // one line says the file is no longer written.
    ASSERT_EQ(vorn::test::runCommand("rm " + vorn::test::shellQuote(path) + " && mkdir " +
                                     vorn::test::shellQuote(path))
                  .status,
              0);
    LogCapture log;
    store->setStringForKey("f", "value-f");
    store->setStringForKey("g", "value-g");
    EXPECT_EQ(store->getStringForKey("f"), "value-f");
    EXPECT_EQ(store->getStringForKey("g"), "value-g");
    EXPECT_EQ(store->getStringForKey("a"), "value-a");
    EXPECT_EQ(log.count("UserDefault::flush can't write '" + path + "'"), 1u) << log.text();
    ax::UserDefault::destroyInstance();
    ax::FileUtils::destroyInstance();
}

// A link at the store's name, planted by another process or left by a sync tool: the store
// reads what it leads to once, but every write goes to a regular file in the writable folder.
TEST(HostileFilesTest, ALinkAtTheStoresNameIsNeverWrittenThrough)
{
    TempDir dir;
    TempDir outside;
    const std::string path = dir.file("UserDefault.bin");
    // A store holding "k" = "v": count 1, then the length-prefixed key and value.
    const std::string store = std::string("\0\0\0\1\1k\1v", 8) + std::string(4096 - 8, '\0');
    struct Case
    {
        const char* name;
        // The outside file the link leads to, or null for a dangling link.
        const std::string* content;
        const char* loaded;
    };
    const std::string shortText = "a short text of the user's";
    const Case cases[] = {
        // Grown to the map size and its first word zeroed, through the link.
        {"short.txt", &shortText, "absent"},
        // Records appended into it, through the link.
        {"store.bin", &store, "v"},
        // Created outside by the open.
        {"missing.bin", nullptr, "absent"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ax::UserDefault::destroyInstance();
        ax::UserDefault::setFileName("");
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        ::unlink(path.c_str());
        const std::string target = outside.file(c.name);
        if (c.content)
            outside.write(c.name, *c.content);
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);

        LogCapture log;
        ax::UserDefault* userDefault = ax::UserDefault::getInstance();
        EXPECT_EQ(userDefault->getStringForKey("k", "absent"), c.loaded);
        userDefault->setStringForKey("new", "value");
        ax::UserDefault::destroyInstance();
        EXPECT_EQ(log.count("UserDefault::init '" + path + "' was a link"), 1u) << log.text();

        struct stat info
        {
        };
        if (c.content)
            EXPECT_TRUE(TempDir::read(target) == *c.content) << "changed through the link";
        else
            EXPECT_NE(::lstat(target.c_str(), &info), 0) << "created outside";
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        userDefault = ax::UserDefault::getInstance();
        EXPECT_EQ(userDefault->getStringForKey("new", "absent"), "value");
        EXPECT_EQ(userDefault->getStringForKey("k", "absent"), c.loaded);
    }
    ax::UserDefault::destroyInstance();
    ax::FileUtils::destroyInstance();
}

// A second instance of the client on the same store: each appends, grows or rewrites the file
// while the other holds it open. An append over records it never saw, or a rewrite from its
// own table alone, lost the other's values.
TEST(HostileFilesChild, TwoInstancesWritingOneStoreKeepEveryValue)
{
    if (!inHostileFilesChild())
        GTEST_SKIP() << "runs in the child of EachChildEndsWellInsideItsLimits";
    TempDir dir;
    ax::UserDefault::destroyInstance();
    ax::UserDefault::setFileName("");
    ax::FileUtils::destroyInstance();
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    struct Step
    {
        bool second;
        const char* key;
        std::string value;
    };
    const Step steps[] = {
        {false, "a1", "a long value of the first instance"},
        // Appends after a count it did not write.
        {true, "b1", "1"},
        // The file was replaced by the other's rewrite.
        {false, "a2", "2"},
        {true, "b2", "2"},
        // Grows the file past the first map size.
        {true, "b3", std::string(5000, 'b')},
        {false, "a3", "3"},
        {true, "a1", "changed by the second"},
        {false, "a4", std::string(9000, 'a')},
        {true, "b4", "4"},
    };
    int toSecond[2];
    int toFirst[2];
    ASSERT_EQ(::pipe(toSecond), 0);
    ASSERT_EQ(::pipe(toFirst), 0);
    // Each opens the store itself, as a second process of the client does.
    ax::UserDefault::getInstance()->getStringForKey("open");
    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0)
    {
        ::close(toSecond[1]);
        ::close(toFirst[0]);
        ax::UserDefault::destroyInstance();
        ax::UserDefault* store = ax::UserDefault::getInstance();
        store->getStringForKey("open");
        unsigned char index = 0;
        while (::read(toSecond[0], &index, 1) == 1)
        {
            store->setStringForKey(steps[index].key, steps[index].value);
            if (::write(toFirst[1], &index, 1) != 1)
                break;
        }
        ::_exit(0);
    }
    ::close(toSecond[0]);
    ::close(toFirst[1]);
    ax::UserDefault* store = ax::UserDefault::getInstance();
    for (unsigned char i = 0; i < std::size(steps); ++i)
    {
        if (!steps[i].second)
        {
            store->setStringForKey(steps[i].key, steps[i].value);
            continue;
        }
        unsigned char done = 0;
        ASSERT_EQ(::write(toSecond[1], &i, 1), 1);
        ASSERT_EQ(::read(toFirst[0], &done, 1), 1);
    }
    ::close(toSecond[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    ax::UserDefault::destroyInstance();
    store = ax::UserDefault::getInstance();
    for (const char* key : {"a1", "a2", "a3", "a4", "b1", "b2", "b3", "b4"})
    {
        const Step* last = nullptr;
        for (const Step& step : steps)
            if (std::string_view(step.key) == key)
                last = &step;
        EXPECT_TRUE(store->getStringForKey(key, "absent") == last->value) << key;
    }
    ax::UserDefault::destroyInstance();
    ax::FileUtils::destroyInstance();
}

} // namespace
