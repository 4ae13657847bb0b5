#include "engine/base/UserDefault.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "tests/engine/base/DirectorTestSupport.h"
#include "tests/engine/base/OpensslCommand.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
std::atomic<bool> flockRefused{false};
} // namespace

// While a test asks for it, every lock of this program fails as on a file system without
// locks; otherwise it is the system's.
extern "C" int flock(int fd, int operation) noexcept
{
    if (flockRefused.load())
    {
        errno = ENOLCK;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

namespace
{

using ax::UserDefault;
using vorn::test::LogCapture;
using vorn::test::TempDir;

std::string bytesOf(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

std::string be32(uint32_t value)
{
    return bytesOf({static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF),
                    static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)});
}

uint32_t countOf(const std::string& file)
{
    const auto* p = reinterpret_cast<const unsigned char*>(file.data());
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// A fresh store over UserDefault.bin in a folder of its own; the file name prefix is
// process-wide, so every test leaves it empty.
class UserDefaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefault::destroyInstance();
        UserDefault::setFileName("");
        ax::FileUtils::destroyInstance();
        useFolder(dir);
    }

    void TearDown() override
    {
        UserDefault::destroyInstance();
        UserDefault::setFileName("");
        ax::FileUtils::destroyInstance();
    }

    void useFolder(const TempDir& folder)
    {
        UserDefault::destroyInstance();
        ax::FileUtils::getInstance()->setWritablePath(folder.path());
        path = folder.file("UserDefault.bin");
    }

    // The store of the next run: everything the last one held is dropped.
    UserDefault* reopen()
    {
        UserDefault::destroyInstance();
        return UserDefault::getInstance();
    }

    std::string file() const { return TempDir::read(path); }

    TempDir dir;
    std::string path;
};

TEST_F(UserDefaultTest, FreshFileIsZeroesAndRecordsAreLengthPrefixed)
{
    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(store->getStringForKey("missing", "fallback"), "fallback");
    EXPECT_EQ(file(), std::string(4096, '\0'));

    struct Case
    {
        const char* name;
        std::string key;
        std::string value;
        std::string record;
    };
    const Case cases[] = {
        {"one byte each", "a", "b", bytesOf({0x01, 'a', 0x01, 'b'})},
        {"empty text is the byte 0", "e", "", bytesOf({0x01, 'e', 0x00})},
        {"127 bytes fit one byte", "s", std::string(127, 'x'),
         bytesOf({0x01, 's', 0x7F}) + std::string(127, 'x')},
        {"128 bytes take two", "m", std::string(128, 'y'),
         bytesOf({0x01, 'm', 0x80, 0x01}) + std::string(128, 'y')},
        {"200 bytes", "v", std::string(200, 'z'), bytesOf({0x01, 'v', 0xC8, 0x01}) + std::string(200, 'z')},
    };
    for (const Case& c : cases)
    {
        TempDir folder;
        useFolder(folder);
        UserDefault::getInstance()->setStringForKey(c.key.c_str(), c.value);
        std::string expected = be32(1) + c.record;
        expected.resize(4096, '\0');
        EXPECT_EQ(vorn::test::toHex(file()), vorn::test::toHex(expected)) << c.name;
        EXPECT_EQ(reopen()->getStringForKey(c.key.c_str(), "absent"), c.value) << c.name;
    }
}

TEST_F(UserDefaultTest, RepeatedKeyAppendsAndTheLaterRecordWins)
{
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey("a", "b");
    store->setStringForKey("a", "c");
    EXPECT_EQ(file().substr(0, 12), be32(2) + bytesOf({0x01, 'a', 0x01, 'b', 0x01, 'a', 0x01, 'c'}));

    EXPECT_EQ(reopen()->getStringForKey("a"), "c");
    // Loading changes nothing in the file; the next append goes after both records.
    UserDefault::getInstance()->setStringForKey("d", "e");
    EXPECT_EQ(file().substr(0, 16),
              be32(3) + bytesOf({0x01, 'a', 0x01, 'b', 0x01, 'a', 0x01, 'c', 0x01, 'd', 0x01, 'e'}));
}

TEST_F(UserDefaultTest, AnAppendMustEndBeforeTheMapSize)
{
    // After "k" = "x" (4 bytes at offset 4) a record of R bytes ends at 8 + R; the value of
    // n bytes makes R = 2 + 2 + n.
    struct Case
    {
        size_t valueSize;
        uint32_t count;
    };
    const Case cases[] = {{4083, 2}, {4084, 1}};
    for (const Case& c : cases)
    {
        TempDir folder;
        useFolder(folder);
        UserDefault* store = UserDefault::getInstance();
        store->setStringForKey("k", "x");
        store->setStringForKey("k", std::string(c.valueSize, 'v'));
        const std::string bytes = file();
        EXPECT_EQ(bytes.size(), 4096u);
        EXPECT_EQ(countOf(bytes), c.count) << c.valueSize;
        EXPECT_EQ(reopen()->getStringForKey("k").size(), c.valueSize);
    }
}

TEST_F(UserDefaultTest, ARewriteThatDoesNotFitDoublesTheMapAndTheFile)
{
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey("small", "1");
    store->setStringForKey("big", std::string(5000, 'b'));
    std::string bytes = file();
    EXPECT_EQ(bytes.size(), 8192u);
    EXPECT_EQ(countOf(bytes), 2u);

    // The grown map takes appends up to its new size.
    store->setStringForKey("after", "2");
    EXPECT_EQ(countOf(file()), 3u);

    store = reopen();
    EXPECT_EQ(store->getStringForKey("big"), std::string(5000, 'b'));
    EXPECT_EQ(store->getStringForKey("small"), "1");
    EXPECT_EQ(store->getStringForKey("after"), "2");
    EXPECT_EQ(file().size(), 8192u);

    store->setStringForKey("huge", std::string(20000, 'h'));
    EXPECT_EQ(file().size(), 32768u);
    EXPECT_EQ(reopen()->getStringForKey("huge").size(), 20000u);
}

TEST_F(UserDefaultTest, TypedValuesAreStoredAsText)
{
    UserDefault* store = UserDefault::getInstance();
    const std::string hugeText = vorn::test::runCommand("printf '%f' 1e300").output;
    ASSERT_EQ(hugeText.size(), 308u);

    store->setBoolForKey("yes", true);
    store->setBoolForKey("no", false);
    store->setIntegerForKey("int", -42);
    store->setLargeIntForKey("large", INT64_MIN);
    store->setDoubleForKey("tenth", 0.1);
    store->setDoubleForKey("tiny", 1e-7);
    store->setDoubleForKey("huge", 1e300);
    store->setDoubleForKey("large double", -1e200);
    store->setFloatForKey("half", 0.5f);
    store->setStringForKey("upper", "TRUE");
    store->setStringForKey("one", "1");
    store->setStringForKey("padded", " 42x");
    store->setStringForKey("word", "abc");
    store->setStringForKey("overflow", "99999999999999999999");
    store->setStringForKey("sign", "-");

    struct Stored
    {
        const char* key;
        std::string text;
    };
    const Stored stored[] = {
        {"yes", "true"},       {"no", "false"},      {"int", "-42"},     {"large", "-9223372036854775808"},
        {"tenth", "0.100000"}, {"tiny", "0.000000"}, {"huge", hugeText}, {"half", "0.500000"},
    };
    store = reopen();
    for (const Stored& s : stored)
        EXPECT_EQ(store->getStringForKey(s.key), s.text) << s.key;

    EXPECT_TRUE(store->getBoolForKey("yes"));
    EXPECT_FALSE(store->getBoolForKey("no", true));
    EXPECT_FALSE(store->getBoolForKey("upper", true));
    EXPECT_FALSE(store->getBoolForKey("one", true));
    EXPECT_EQ(store->getIntegerForKey("int"), -42);
    EXPECT_EQ(store->getIntegerForKey("word", 5), 0);
    EXPECT_EQ(store->getLargeIntForKey("large"), INT64_MIN);
    EXPECT_EQ(store->getLargeIntForKey("padded"), 42);
    // What is no number or does not fit in 64 bits keeps the default.
    EXPECT_EQ(store->getLargeIntForKey("word", 7), 7);
    EXPECT_EQ(store->getLargeIntForKey("overflow", 7), 7);
    EXPECT_EQ(store->getLargeIntForKey("sign", 7), 7);
    EXPECT_DOUBLE_EQ(store->getDoubleForKey("tenth"), 0.1);
    // The reader takes at most 255 characters, so this is as large as a value comes back.
    EXPECT_DOUBLE_EQ(store->getDoubleForKey("large double"), -1e200);
    EXPECT_FLOAT_EQ(store->getFloatForKey("half"), 0.5f);

    // Absent keys give the defaults, given or the store's own.
    EXPECT_TRUE(store->getBoolForKey("absent", true));
    EXPECT_EQ(store->getIntegerForKey("absent", 3), 3);
    EXPECT_EQ(store->getLargeIntForKey("absent", -3), -3);
    EXPECT_FLOAT_EQ(store->getFloatForKey("absent", 1.5f), 1.5f);
    EXPECT_DOUBLE_EQ(store->getDoubleForKey("absent", 2.5), 2.5);
    EXPECT_EQ(store->getStringForKey("absent", "dflt"), "dflt");
    EXPECT_FALSE(store->getBoolForKey("absent"));
    EXPECT_EQ(store->getIntegerForKey("absent"), 0);
    EXPECT_EQ(store->getLargeIntForKey("absent"), 0);
    EXPECT_EQ(store->getDoubleForKey("absent"), 0.0);
    EXPECT_EQ(store->getStringForKey("absent"), "");
    EXPECT_EQ(store->getStringForKey(nullptr, "dflt"), "dflt");
}

TEST_F(UserDefaultTest, NoSetterStoresANullOrEmptyKey)
{
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey(nullptr, "x");
    store->setStringForKey("", "x");
    store->setBoolForKey(nullptr, true);
    store->setIntegerForKey(nullptr, 1);
    store->setLargeIntForKey(nullptr, 1);
    store->setDoubleForKey(nullptr, 1.0);
    store->setFloatForKey("", 1.0f);
    store->deleteValueForKey(nullptr);
    EXPECT_EQ(store->getStringForKey("", "dflt"), "dflt");
    EXPECT_EQ(file(), std::string(4096, '\0'));
}

TEST_F(UserDefaultTest, DoublesIgnoreTheProcessLocale)
{
    vorn::test::CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma";
    UserDefault* store = UserDefault::getInstance();
    store->setDoubleForKey("quarter", 0.25);
    EXPECT_EQ(store->getStringForKey("quarter"), "0.250000");
    EXPECT_DOUBLE_EQ(store->getDoubleForKey("quarter"), 0.25);
}

TEST_F(UserDefaultTest, AFileNamePrefixTakesEffectBeforeTheFileIsOpen)
{
    UserDefault::setFileName("abc_");
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey("k", "v");
    struct stat info;
    EXPECT_EQ(::stat(dir.file("abc_UserDefault.bin").c_str(), &info), 0);
    EXPECT_NE(::stat(path.c_str(), &info), 0);

    // The open store keeps its file.
    UserDefault::setFileName("other_");
    store->setStringForKey("k2", "v2");
    EXPECT_NE(::stat(dir.file("other_UserDefault.bin").c_str(), &info), 0);
    EXPECT_EQ(countOf(TempDir::read(dir.file("abc_UserDefault.bin"))), 2u);
}

TEST_F(UserDefaultTest, EncryptedFieldsAreAes128CfbOfEachText)
{
    struct Case
    {
        const char* name;
        std::string key;
        std::string iv;
        std::string keyHex;
        std::string ivHex;
    };
    const Case cases[] = {
        {"16 bytes each", "0123456789abcdef", "fedcba9876543210", vorn::test::toHex("0123456789abcdef"),
         vorn::test::toHex("fedcba9876543210")},
        {"short key, empty IV: zero-filled", "k", "", "6b" + std::string(30, '0'), std::string(32, '0')},
        {"longer than 16: cut", "0123456789abcdefTAIL", "IV-IV-IV-IV-IV-IV-",
         vorn::test::toHex("0123456789abcdef"), vorn::test::toHex("IV-IV-IV-IV-IV-I")},
    };
    const std::string key = "player.name";
    const std::string first = "the same start, then one thing";
    const std::string second = "the same start, then another";
    for (const Case& c : cases)
    {
        TempDir folder;
        useFolder(folder);
        UserDefault* store = UserDefault::getInstance();
        store->setEncryptEnabled(true, c.key, c.iv);
        store->setStringForKey(key.c_str(), first);
        store->setStringForKey("second", second);
        store->setStringForKey("empty", "");

        auto openssl = [&](const std::string& plain)
        { return vorn::test::opensslEncrypt(folder, "aes-128-cfb", c.keyHex, c.ivHex, plain); };
        // The length prefixes stay plain and equal the text lengths; an empty text is the byte 0.
        const std::string expected = be32(3) + bytesOf({static_cast<int>(key.size())}) + openssl(key) +
                                     bytesOf({static_cast<int>(first.size())}) + openssl(first) +
                                     bytesOf({6}) + openssl("second") +
                                     bytesOf({static_cast<int>(second.size())}) + openssl(second) +
                                     bytesOf({5}) + openssl("empty") + bytesOf({0});
        const std::string bytes = file();
        EXPECT_EQ(vorn::test::toHex(bytes.substr(0, expected.size())), vorn::test::toHex(expected)) << c.name;
        // One IV for every field: equal starts give equal bytes.
        const size_t firstAt = 4 + 1 + key.size() + 1;
        const size_t secondAt = firstAt + first.size() + 1 + 6 + 1;
        EXPECT_EQ(bytes.substr(firstAt, 15), bytes.substr(secondAt, 15)) << c.name;

        store = reopen();
        store->setEncryptEnabled(true, c.key, c.iv);
        EXPECT_EQ(store->getStringForKey(key.c_str()), first) << c.name;
        EXPECT_EQ(store->getStringForKey("second"), second) << c.name;
        EXPECT_EQ(store->getStringForKey("empty", "absent"), "") << c.name;

        // Without the key the records load as the stored bytes.
        EXPECT_EQ(reopen()->getStringForKey(key.c_str(), "absent"), "absent") << c.name;
    }
}

TEST_F(UserDefaultTest, DeleteRewritesOnlyWhenAKeyGoes)
{
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey("a", "1");
    store->setStringForKey("a", "2");
    store->setStringForKey("b", "3");
    const std::string before = file();
    store->deleteValueForKey("absent");
    EXPECT_EQ(file(), before);

    store->deleteValueForKey("a");
    EXPECT_EQ(file().substr(0, 8), be32(1) + bytesOf({0x01, 'b', 0x01, '3'}));
    EXPECT_EQ(reopen()->getStringForKey("a", "gone"), "gone");

    // A delete as the first call of a run removes what an earlier run stored.
    reopen()->deleteValueForKey("b");
    EXPECT_EQ(reopen()->getStringForKey("b", "gone"), "gone");
    EXPECT_EQ(countOf(file()), 0u);
}

TEST_F(UserDefaultTest, DamagedFilesKeepWhatIsSoundLogOnceAndAreRewritten)
{
    const std::string k1 = bytesOf({0x02, 'k', '1', 0x02, 'v', '1'});
    const std::string k2 = bytesOf({0x02, 'k', '2', 0x02, 'v', '2'});
    auto padded = [](std::string bytes, size_t size = 4096)
    {
        bytes.resize(size, '\0');
        return bytes;
    };
    // A first record that ends one byte before the end of a 4096-byte file: a key of 2 and
    // a value of 4086 bytes (the length F6 1F).
    const std::string fills = bytesOf({0x02, 'k', '1', 0xF6, 0x1F}) + std::string(4086, 'f');

    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> kept;
        std::string warning;
    };
    const Case cases[] = {
        {"a value running past the end",
         padded(be32(3) + k1 + k2 + bytesOf({0x02, 'k', '3', 0xFF, 0x7F})),
         {{"k1", "v1"}, {"k2", "v2"}},
         "is damaged at record 3 of 3 (ibstream_view::consume out of range!): kept the 2 records before it"},
        {"a length prefix running past the end",
         be32(2) + fills + bytesOf({0x80}),
         {{"k1", std::string(4086, 'f')}},
         "is damaged at record 2 of 2 (ibstream_view::consume out of range!): kept the 1 records before it"},
        {"a fifth length byte above 15",
         padded(be32(2) + k1 + bytesOf({0x80, 0x80, 0x80, 0x80, 0x10, 'x'})),
         {{"k1", "v1"}},
         "is damaged at record 2 of 2 (Format_Bad7BitInt32): kept the 1 records before it"},
        {"a negative count", padded(be32(0x80000001) + k1), {}, "starts with the record count 0x80000001"},
        {"a file too short to be a store",
         be32(5) + k1 + k2,
         {},
         "held only 16 bytes, too short for a store"},
    };
    for (const Case& c : cases)
    {
        TempDir folder;
        useFolder(folder);
        folder.write("UserDefault.bin", c.bytes);
        {
            LogCapture capture;
            UserDefault* store = UserDefault::getInstance();
            EXPECT_EQ(store->getStringForKey("absent", "dflt"), "dflt") << c.name;
            for (const auto& [key, value] : c.kept)
                EXPECT_EQ(store->getStringForKey(key.c_str()), value) << c.name;
            EXPECT_EQ(capture.count("UserDefault::init"), 1u) << c.name << "\n" << capture.text();
            EXPECT_TRUE(capture.contains("UserDefault::init '" + path + "' " + c.warning,
                                         static_cast<int>(ax::LogLevel::Warn)))
                << c.name << "\n"
                << capture.text();
            EXPECT_EQ(countOf(file()), c.kept.size()) << c.name;
            store->setStringForKey("later", "value");
        }

        LogCapture capture;
        UserDefault* store = reopen();
        EXPECT_EQ(store->getStringForKey("later"), "value") << c.name;
        for (const auto& [key, value] : c.kept)
            EXPECT_EQ(store->getStringForKey(key.c_str()), value) << c.name;
        EXPECT_EQ(capture.text(), "") << c.name;
    }
}

TEST_F(UserDefaultTest, ValuesSurviveTheWritingProcess)
{
    ax::FileUtils::getInstance();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        UserDefault* store = UserDefault::getInstance();
        store->setStringForKey("name", "kept");
        store->setIntegerForKey("level", 37);
        store->setStringForKey("big", std::string(6000, 'g'));
        // Gone at once, as after a crash: no destructor, no unmap.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));

    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(store->getStringForKey("name"), "kept");
    EXPECT_EQ(store->getIntegerForKey("level"), 37);
    EXPECT_EQ(store->getStringForKey("big").size(), 6000u);
}

TEST_F(UserDefaultTest, AFileThatCannotGrowKeepsTheValuesInMemory)
{
    UserDefault::getInstance()->setStringForKey("a", "b");
    UserDefault::destroyInstance();
    const std::string before = file();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Files of this process may not pass 4096 bytes, so the rewrite cannot grow it.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        LogCapture capture;
        UserDefault* store = UserDefault::getInstance();
        store->setStringForKey("big", std::string(5000, 'b'));
        store->setStringForKey("next", "n");
        int failures = 0;
        failures += capture.count("UserDefault::flush failed to truncate '" + path + "'.") == 1 ? 0 : 1;
        failures += store->getStringForKey("big").size() == 5000 ? 0 : 2;
        failures += store->getStringForKey("next") == "n" && store->getStringForKey("a") == "b" ? 0 : 4;
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(file(), before);
}

TEST_F(UserDefaultTest, AFileThatCannotBeOpenedOrSizedIsRetriedAtEachCall)
{
    struct Case
    {
        const char* name;
        int (*make)(const char* path);
        std::string warning;
    };
    const Case cases[] = {
        {"a folder", [](const char* p) { return ::mkdir(p, 0755); },
         "UserDefault::init open storage file '{}' failed!"},
        // A FIFO is no file: opening it must neither block nor be taken for a store.
        {"a pipe", [](const char* p) { return ::mkfifo(p, 0644); },
         "UserDefault::init open storage file '{}' failed!"},
    };
    for (const Case& c : cases)
    {
        TempDir folder;
        useFolder(folder);
        ASSERT_EQ(c.make(path.c_str()), 0) << c.name;
        const std::string warning =
            c.warning.substr(0, c.warning.find("{}")) + path + c.warning.substr(c.warning.find("{}") + 2);
        LogCapture capture;
        UserDefault* store = UserDefault::getInstance();
        EXPECT_EQ(store->getStringForKey("a", "dflt"), "dflt") << c.name;
        store->setStringForKey("a", "b");
        EXPECT_EQ(store->getStringForKey("a"), "b") << c.name;
        EXPECT_EQ(capture.count(warning), 3u) << c.name << "\n" << capture.text();
        EXPECT_TRUE(capture.contains(warning, static_cast<int>(ax::LogLevel::Warn))) << c.name;
    }
}

// The store holds its file open while it lives.
bool holdsFile(const std::string& path)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            return true;
    }
    return false;
}

TEST_F(UserDefaultTest, EndingTheDirectorDestroysTheStore)
{
    ax::Director* director = ax::Director::getInstance();
    auto* view = new vorn::test::HeadlessView();
    director->setGLView(view);
    view->release();

    UserDefault::getInstance()->setStringForKey("k", "v");
    EXPECT_TRUE(holdsFile(path));
    director->end();
    director->mainLoop();
    EXPECT_FALSE(holdsFile(path));
    ax::Director::destroyInstance();
}

} // namespace

// Two clients over one store, then three, each setting 300 keys of 100 bytes at the same time,
// then another start: every value of each is there, in every round.
TEST_F(UserDefaultTest, TwoClientsWritingAtOnceLoseNothing)
{
    constexpr int kRounds = 20;
    constexpr int kKeys = 300;
    const auto valueOf = [](int client, int key)
    {
        std::string value = std::to_string(client) + ":" + std::to_string(key) + ":";
        value.resize(100, static_cast<char>('a' + client));
        return value;
    };
    for (int clients = 2; clients <= 3; ++clients)
        for (int round = 0; round < kRounds; ++round)
        {
            SCOPED_TRACE(std::to_string(clients) + " clients, round " + std::to_string(round));
            TempDir folder;
            useFolder(folder);
            int gate[2];
            ASSERT_EQ(::pipe(gate), 0);
            pid_t children[3] = {-1, -1, -1};
            for (int client = 0; client < clients; ++client)
            {
                children[client] = fork();
                ASSERT_GE(children[client], 0);
                if (children[client] == 0)
                {
                    ::close(gate[1]);
                    char go = 0;
                    // All start when the parent closes the gate.
                    if (::read(gate[0], &go, 1) < 0 || !vorn::test::capAddressSpace(size_t{64} << 20))
                        _exit(3);
                    UserDefault* store = UserDefault::getInstance();
                    for (int key = 0; key < kKeys; ++key)
                    {
                        const std::string name = "c" + std::to_string(client) + "-" + std::to_string(key);
                        store->setStringForKey(name.c_str(), valueOf(client, key));
                    }
                    UserDefault::destroyInstance();
                    _exit(0);
                }
            }
            ::close(gate[0]);
            ::close(gate[1]);
            for (int client = 0; client < clients; ++client)
            {
                const pid_t child = children[client];
                int status = 0;
                // Bounded: a child that hangs on the other's lock fails the round.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                pid_t done = 0;
                while ((done = ::waitpid(child, &status, WNOHANG)) == 0 &&
                       std::chrono::steady_clock::now() < deadline)
                    ::usleep(2000);
                if (done == 0)
                {
                    ::kill(child, SIGKILL);
                    ::waitpid(child, &status, 0);
                }
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            }
            UserDefault* store = reopen();
            int lost = 0;
            for (int client = 0; client < clients; ++client)
                for (int key = 0; key < kKeys; ++key)
                {
                    const std::string name = "c" + std::to_string(client) + "-" + std::to_string(key);
                    lost += store->getStringForKey(name.c_str(), "absent") == valueOf(client, key) ? 0 : 1;
                }
            ASSERT_EQ(lost, 0);
        }
}

// Another client that holds the lock keeps a change out of the file, never unlocked: it is
// written with the next write that gets the lock, or when the store goes.
TEST_F(UserDefaultTest, AChangeThatCannotHaveTheLockIsWrittenLater)
{
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey("a", "1");
    const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    const std::string before = file();
    {
        LogCapture log;
        store->setStringForKey("b", "2");
        store->deleteValueForKey("a");
        EXPECT_EQ(file(), before);
        EXPECT_EQ(log.count("UserDefault::setStringForKey '" + path + "' is locked by another client"), 1u)
            << log.text();
        EXPECT_EQ(log.text().find("deleteValueForKey"), std::string::npos) << log.text();
    }
    EXPECT_EQ(store->getStringForKey("b"), "2");
    ASSERT_EQ(::flock(other, LOCK_UN), 0);
    store->setStringForKey("c", "3");
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    store->setStringForKey("d", "4");
    ::close(other);
    store = reopen();
    EXPECT_EQ(store->getStringForKey("a", "gone"), "gone");
    EXPECT_EQ(store->getStringForKey("b"), "2");
    EXPECT_EQ(store->getStringForKey("c"), "3");
    EXPECT_EQ(store->getStringForKey("d"), "4");
}

// A value that would take the store past what a start reads is never written: the file keeps
// every value it held and the next run reads them, where a file it can't read lost them all.
TEST_F(UserDefaultTest, AStoreNeverGrowsPastWhatAStartReads)
{
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey("a", "1");
    {
        LogCapture log;
        store->setStringForKey("big", std::string(static_cast<size_t>(UserDefault::kMaxFileBytes), 'x'));
        EXPECT_EQ(log.count("UserDefault::flush '" + path + "' would grow to"), 1u) << log.text();
    }
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_LE(info.st_size, UserDefault::kMaxFileBytes);
    store = reopen();
    EXPECT_EQ(store->getStringForKey("a", "gone"), "1");
    EXPECT_EQ(store->getStringForKey("big", "none"), "none");
}

// The file a client read, then let go of while another client held the lock, comes back at the
// name holding as many records as before but fewer bytes, as a file another client made can
// when the file system hands it the freed file's inode number. A client that trusted the
// device, inode and count it knew appended after bytes that were no records, and lost what
// it wrote: a file read again only through its current descriptor is known.
TEST_F(UserDefaultTest, AFileThatComesBackAtTheNameIsReadAgainBeforeAnAppend)
{
    UserDefault* store = UserDefault::getInstance();
    // The other client's file: two records, the same count as this client's below, shorter.
    store->setStringForKey("a", "1");
    store->setStringForKey("z", "9");
    store->flush();
    const std::string shorter = file();
    store->setStringForKey("a", "1234");
    store->flush();
    const std::string longer = file();
    ASSERT_EQ(shorter.size(), longer.size());
    ASSERT_EQ(shorter.substr(0, 4), longer.substr(0, 4));
    ASSERT_NE(shorter, longer);

    // Another client moves this file away and holds the lock of the one it put at the name.
    const std::string away = path + ".away";
    ASSERT_EQ(::rename(path.c_str(), away.c_str()), 0);
    {
        std::ofstream(path, std::ios::binary) << longer;
    }
    const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    vorn::test::LogCapture log;
    store->setStringForKey("b", "2");
    EXPECT_TRUE(log.contains("is locked by another client")) << log.text();

    // It writes the first file again, as many records in fewer bytes, and puts it back.
    const int first = ::open(away.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::pwrite(first, shorter.data(), shorter.size(), 0), static_cast<ssize_t>(shorter.size()));
    ::close(first);
    ASSERT_EQ(::rename(away.c_str(), path.c_str()), 0);
    ::close(other);

    store->setStringForKey("c", "3");
    store = reopen();
    EXPECT_EQ(store->getStringForKey("a", "gone"), "1");
    EXPECT_EQ(store->getStringForKey("z", "gone"), "9");
    EXPECT_EQ(store->getStringForKey("b", "gone"), "2");
    EXPECT_EQ(store->getStringForKey("c", "gone"), "3");
}

// Another client deletes a key, which rewrites the file without it: this client's next write
// reads that file before its own rewrite and keeps the key deleted, where it put its whole
// table back and the key returned.
TEST_F(UserDefaultTest, AKeyAnotherClientDeletedStaysDeleted)
{
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey("k", "1");
    store->setStringForKey("a", "1");

    std::string other = be32(1) + bytesOf({0x01, 'a', 0x01, '1'});
    other.resize(4096, '\0');
    const std::string next = path + ".next";
    {
        std::ofstream(next, std::ios::binary) << other;
    }
    ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
    store->setStringForKey("b", "2");
    EXPECT_EQ(store->getStringForKey("k", "gone"), "gone");
    store = reopen();
    EXPECT_EQ(store->getStringForKey("k", "gone"), "gone");
    EXPECT_EQ(store->getStringForKey("a", "gone"), "1");
    EXPECT_EQ(store->getStringForKey("b", "gone"), "2");
}

// A key another client set after this one read the file is deleted from the file all the
// same, where a key missing from this client's table was taken as deleted already; a key
// that is in neither costs no rewrite.
TEST_F(UserDefaultTest, DeletingAKeyAnotherClientSetRemovesItFromTheFile)
{
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey("a", "1");
    const auto inode = [this]
    {
        struct stat info
        {
        };
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
    };
    const ino_t before = inode();
    store->deleteValueForKey("never");
    EXPECT_EQ(inode(), before);

    std::string other = be32(2) + bytesOf({0x01, 'a', 0x01, '1', 0x01, 'x', 0x01, '9'});
    other.resize(4096, '\0');
    const std::string next = path + ".next";
    {
        std::ofstream(next, std::ios::binary) << other;
    }
    ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
    store->deleteValueForKey("x");
    EXPECT_EQ(store->getStringForKey("x", "gone"), "gone");
    store = reopen();
    EXPECT_EQ(store->getStringForKey("x", "gone"), "gone");
    EXPECT_EQ(store->getStringForKey("a", "gone"), "1");
}

// On a file system without locks another client's rewrite still puts a new file at the name.
// A client that went on with the file it had open appended where no start reads, and its
// own rewrite (a deletion) put back its table without the other's values.
TEST_F(UserDefaultTest, WithoutLocksAFileReplacedAtTheNameIsReadBeforeAWrite)
{
    struct Case
    {
        const char* name;
        void (*write)(UserDefault*);
        std::string_view a;
        std::string_view b;
    };
    const Case cases[] = {
        {"an append", [](UserDefault* store) { store->setStringForKey("b", "2"); }, "1", "2"},
        {"a deletion", [](UserDefault* store) { store->deleteValueForKey("a"); }, "gone", "gone"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir folder;
        useFolder(folder);
        struct NoLocks
        {
            NoLocks() { flockRefused = true; }
            ~NoLocks() { flockRefused = false; }
        };
        auto noLocks = std::make_optional<NoLocks>();
        LogCapture log;
        UserDefault* store = UserDefault::getInstance();
        store->setStringForKey("a", "1");
        EXPECT_TRUE(log.contains("can't be locked")) << log.text();

        // The other client's rewrite: this client's value and one of its own.
        std::string other = be32(2) + bytesOf({0x01, 'a', 0x01, '1', 0x01, 'o', 0x01, '9'});
        other.resize(4096, '\0');
        const std::string next = path + ".next";
        {
            std::ofstream(next, std::ios::binary) << other;
        }
        ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
        c.write(store);
        store = reopen();
        noLocks.reset();
        EXPECT_EQ(store->getStringForKey("a", "gone"), c.a);
        EXPECT_EQ(store->getStringForKey("b", "gone"), c.b);
        EXPECT_EQ(store->getStringForKey("o", "gone"), "9");
    }
}

// A second client that sets values of 3 KB and deletes keys is killed at a random moment (or
// ends), twenty times, while this one writes: every value this one set is there at the next
// start.
TEST_F(UserDefaultTest, AnotherClientKilledMidWriteCostsThisOneNothing)
{
    UserDefault* store = UserDefault::getInstance();
    int mine = 0;
    for (int kill = 0; kill < 20; ++kill)
    {
        const bool killed = kill % 4 != 3;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The store's descriptors are the first client's: this one opens its own.
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            {
                std::error_code error;
                if (std::filesystem::read_symlink(entry.path(), error) == path)
                {
                    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                    ::dup2(null, std::stoi(entry.path().filename().string()));
                    ::close(null);
                }
            }
            UserDefault::destroyInstance();
            if (!vorn::test::capAddressSpace(size_t{256} << 20))
                _exit(3);
            UserDefault* other = UserDefault::getInstance();
            const auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(5 + kill * 3);
            for (int n = 0; killed || std::chrono::steady_clock::now() < stop; ++n)
            {
                other->setStringForKey(("o" + std::to_string(n % 50)).c_str(), std::string(3000 + n, 'o'));
                if (n % 7 == 0)
                    other->deleteValueForKey(("o" + std::to_string((n + 3) % 50)).c_str());
            }
            UserDefault::destroyInstance();
            _exit(0);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5 + kill * 3);
        while (std::chrono::steady_clock::now() < end)
        {
            store->setStringForKey(("m" + std::to_string(mine)).c_str(), std::to_string(mine));
            ++mine;
        }
        if (killed)
            ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(killed ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        for (int i = 0; i < 20; ++i, ++mine)
            store->setStringForKey(("m" + std::to_string(mine)).c_str(), std::to_string(mine));
    }
    store = reopen();
    int lost = 0;
    for (int i = 0; i < mine; ++i)
        lost +=
            store->getStringForKey(("m" + std::to_string(i)).c_str(), "gone") == std::to_string(i) ? 0 : 1;
    EXPECT_EQ(lost, 0) << "of " << mine;
}
