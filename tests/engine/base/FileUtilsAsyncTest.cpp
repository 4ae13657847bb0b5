/*
 * Checks the callback forms of ax::FileUtils, which do their work as jobs of the Director and
 * deliver the answer on the main thread. A test starts one or more calls, sees that nothing has
 * been answered yet, then steps the scheduler through pumpUntil until the Answer objects are
 * filled. Only after that does it compare values, threads and effects on disk. The singletons are
 * shared by the whole process, so the fixture recreates FileUtils before each test and takes both
 * down afterwards.
 */
#include "engine/base/FileUtils.h"

#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/Value.h"
#include "tests/engine/base/OpensslCommand.h"
#include "tests/engine/base/SchedulerPump.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using vorn::test::TempDir;

// stat follows links, and any failure of it counts as absence.
bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The Director's job system and scheduler over a resource root of its own; the test is
// the main thread and steps the scheduler itself.
class FileUtilsAsync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops whatever an earlier test left behind, such as search paths and cached names.
        ax::FileUtils::destroyInstance();
        fu = ax::FileUtils::getInstance();
        ASSERT_NE(fu, nullptr);
        fu->setDefaultResourceRootPath(dir.path());
        fu->setWritablePath(dir.path());
        director = ax::Director::getInstance();
    }

    void TearDown() override
    {
        // The Director goes first: destroying it runs the jobs still queued, and these may still
        // use FileUtils.
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
    }

    bool pumpUntil(const std::function<bool()>& done)
    {
        return vorn::test::pumpUntil(*director->getScheduler(), done);
    }

    // Being a member, the folder outlives TearDown, so jobs that run while the Director is
    // destroyed still find it.
    TempDir dir;
    ax::FileUtils* fu = nullptr;
    ax::Director* director = nullptr;
    const std::thread::id mainThread = std::this_thread::get_id();
};

// One answer of a callback: what it received and on which thread.
template <typename T>
struct Answer
{
    // Stays empty until the callback runs, which keeps "not answered yet" apart from an answer of
    // false or an empty string.
    std::optional<T> value;
    std::thread::id thread;

    // The returned function holds this object's address. The Answer must therefore neither move
    // nor die before it has been called, which is why vectors of answers are given their full size
    // before any callback is taken.
    std::function<void(T)> callback()
    {
        return [this](T result)
        {
            value = std::move(result);
            thread = std::this_thread::get_id();
        };
    }
};

// True for an empty list, so a caller must have started something for the wait to mean anything.
template <typename T>
bool allAnswered(const std::vector<Answer<T>>& answers)
{
    for (const auto& answer : answers)
    {
        if (!answer.value)
            return false;
    }
    return true;
}

TEST_F(FileUtilsAsync, EncryptedReadsAnswerDecryptedOnTheMainThread)
{
    // The openssl command takes the key as hex, while FileUtils is given the same 16 characters as
    // they are.
    const std::string keyHex = vorn::test::toHex("0123456789abcdef");
    const std::string ivHex = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    const std::string plain = "the plain text of an encrypted resource, longer than one block";
    // Marker 0xE1 at offset 8, the IV at 20, the AES-128-CBC text from offset 36.
    std::string stored = "resource";
    stored.push_back(static_cast<char>(0xE1));
    // Eight letters and the marker make 9 bytes; 11 fillers bring the IV to offset 20. Its 32 hex
    // digits become 16 bytes, so the encrypted text begins at 36.
    stored.append(11, '.');
    stored +=
        vorn::test::fromHex(ivHex) + vorn::test::opensslEncrypt(dir, "aes-128-cbc", keyHex, ivHex, plain);
    dir.write("res/secret.dat", stored);
    fu->setPresetResourceKey("0123456789abcdef");
    fu->addSearchPath("res");

    Answer<ax::Data> data;
    Answer<std::string> text;
    fu->getDataFromFile("secret.dat", data.callback());
    fu->getStringFromFile("secret.dat", text.callback());
    // The callbacks are due on this very thread, which has not stepped the scheduler yet, so
    // finding no answer here does not depend on how fast the workers are.
    EXPECT_FALSE(data.value.has_value());
    EXPECT_FALSE(text.value.has_value());

    ASSERT_TRUE(pumpUntil([&] { return data.value && text.value; }));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.value->getBytes()), data.value->getSize()),
              plain);
    EXPECT_EQ(*text.value, plain);
    EXPECT_EQ(data.thread, mainThread);
    EXPECT_EQ(text.thread, mainThread);
}

TEST_F(FileUtilsAsync, EveryFormAnswersWhatItsSynchronousFormReturns)
{
    dir.write("res/here.txt", "here");
    dir.write("res/doomed.txt", "doomed");
    dir.write("res/old.txt", "old");
    fu->addSearchPath("res");

    // One asynchronous call with the answer it must give. The effect, where there is one, looks at
    // the disk after the answers are in; nullptr means there is nothing more to check.
    struct Case
    {
        const char* name;
        std::function<void(std::function<void(bool)>)> start;
        bool expected;
        std::function<bool()> effect;
    };
    ax::Data bytes;
    bytes.copy(reinterpret_cast<const unsigned char*>("\x01\x02\x03"), 3);
    const std::string written = dir.file("out/written.txt");
    const std::string binary = dir.file("out/binary.bin");
    const std::string list = dir.file("out/list.plist");
    // Made beforehand because the writers do not create folders, as the case with the absent
    // folder shows.
    ASSERT_TRUE(fu->createDirectories(dir.file("out/")));
    // The lambdas capture by reference, so the locals above must live until all answers are in.
    // The jobs may run in any order, hence no case depends on a file that another one changes;
    // "missing.txt" appears twice, but nothing creates it.
    const std::vector<Case> cases = {
        {"isFileExist of a found name", [&](auto cb) { fu->isFileExist("here.txt", cb); }, true, nullptr},
        {"isFileExist of a missing name", [&](auto cb) { fu->isFileExist("missing.txt", cb); }, false,
         nullptr},
        {"isDirectoryExist of a folder", [&](auto cb) { fu->isDirectoryExist("res", cb); }, true, nullptr},
        {"isDirectoryExist of a missing folder", [&](auto cb) { fu->isDirectoryExist("nowhere", cb); }, false,
         nullptr},
        {"writeStringToFile", [&](auto cb) { fu->writeStringToFile("text", written, cb); }, true,
         [&] { return TempDir::read(written) == "text"; }},
        {"writeStringToFile into a missing folder",
         [&](auto cb) { fu->writeStringToFile("text", dir.file("absent/x.txt"), cb); }, false,
         [&] { return !exists(dir.file("absent/x.txt")); }},
        {"writeDataToFile", [&](auto cb) { fu->writeDataToFile(bytes, binary, cb); }, true,
         [&] { return TempDir::read(binary) == "\x01\x02\x03"; }},
        {"writeValueVectorToFile",
         [&](auto cb) { fu->writeValueVectorToFile(ax::ValueVector{ax::Value("item")}, list, cb); }, true,
         [&] { return fu->getValueVectorFromFile(list).size() == 1; }},
        {"removeFile of a found name", [&](auto cb) { fu->removeFile("doomed.txt", cb); }, true,
         [&] { return !exists(dir.file("res/doomed.txt")); }},
        {"removeFile of a missing name", [&](auto cb) { fu->removeFile("missing.txt", cb); }, false, nullptr},
        {"renameFile", [&](auto cb) { fu->renameFile(dir.file("res/"), "old.txt", "new.txt", cb); }, true,
         [&] { return TempDir::read(dir.file("res/new.txt")) == "old" && !exists(dir.file("res/old.txt")); }},
        {"renameFile of a missing file",
         [&](auto cb) { fu->renameFile(dir.file("res/"), "ghost.txt", "other.txt", cb); }, false, nullptr},
    };

    // All in one frame: they run on the workers side by side.
    std::vector<Answer<bool>> answers(cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        cases[i].start(answers[i].callback());
    for (const auto& answer : answers)
        EXPECT_FALSE(answer.value.has_value()) << "answered inside the call";

    // Waits for the whole batch, so that no effect is examined while a job is still writing.
    ASSERT_TRUE(pumpUntil([&] { return allAnswered(answers); }));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ(*answers[i].value, cases[i].expected) << cases[i].name;
        EXPECT_EQ(answers[i].thread, mainThread) << cases[i].name;
        // Calling an empty std::function would throw.
        if (cases[i].effect)
        {
            EXPECT_TRUE(cases[i].effect()) << cases[i].name;
        }
    }
}

TEST_F(FileUtilsAsync, ReadsIssuedTogetherEachAnswerTheirOwnFile)
{
    // Both length and letter depend on the index: file 3 holds 1003 times 'd'. An answer given to
    // the wrong callback, or mixed from two reads, would show.
    constexpr int count = 16;
    std::vector<Answer<std::string>> answers(count);
    for (int i = 0; i < count; ++i)
        dir.write("file" + std::to_string(i) + ".txt", std::string(1000 + i, static_cast<char>('a' + i)));
    for (int i = 0; i < count; ++i)
        fu->getStringFromFile("file" + std::to_string(i) + ".txt", answers[i].callback());

    ASSERT_TRUE(pumpUntil([&] { return allAnswered(answers); }));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(*answers[i].value, std::string(1000 + i, static_cast<char>('a' + i))) << i;

    // A name that resolves to nothing reads as empty.
    Answer<ax::Data> missing;
    fu->getDataFromFile("missing.bin", missing.callback());
    ASSERT_TRUE(pumpUntil([&] { return missing.value.has_value(); }));
    EXPECT_TRUE(missing.value->isNull());
}

TEST_F(FileUtilsAsync, AMapIsWrittenAsItWasAtTheCall)
{
    ax::ValueMap map;
    map["name"] = ax::Value("before");
    const std::string path = dir.file("map.plist");
    Answer<bool> done;
    fu->writeValueMapToFile(map, path, done.callback());
    // Changed straight after the call, when the job may not have run yet. The file must still hold
    // the single entry "before", so the job has to work on a copy taken during the call.
    map["name"] = ax::Value("after");
    map["extra"] = ax::Value(1);

    ASSERT_TRUE(pumpUntil([&] { return done.value.has_value(); }));
    EXPECT_TRUE(*done.value);
    const ax::ValueMap back = fu->getValueMapFromFile(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.at("name").asString(), "before");
}

TEST_F(FileUtilsAsync, AFormWithoutACallbackStartsNothing)
{
    // Created before the calls, so that it sees the refusals, which are logged inside the calls
    // themselves.
    vorn::test::LogCapture capture;
    const std::string path = dir.file("never.txt");
    fu->writeStringToFile("text", path, nullptr);
    fu->getStringFromFile("never.txt", nullptr);
    EXPECT_TRUE(capture.contains("FileUtils::writeStringToFile: refused \"" + path +
                                     "\": the asynchronous form needs a callback",
                                 static_cast<int>(ax::LogLevel::Error)));
    // The refusal names the file as the caller passed it, without resolving it to a full path.
    EXPECT_TRUE(capture.contains("FileUtils::getStringFromFile: refused \"never.txt\""));

    // Destroying the Director runs every job still queued: had one been posted, the file
    // would be there now.
    ax::Director::destroyInstance();
    EXPECT_FALSE(exists(path));
}

} // namespace
