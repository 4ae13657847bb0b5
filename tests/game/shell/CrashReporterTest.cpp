/*
 * Crashes copies of this test binary in child processes and checks the dump and JSON sidecar they
 * leave. A test picks a mode, version and writable folder, runCrasher passes them through
 * environment variables, and the disabled test reads them back, installs the handlers and fails in
 * the chosen way. The parent stays alive to compare the exit status, the file names and the
 * sidecar's members, which Python parses independently. The last test instead calls the reporter
 * in the parent process, so the fields it sets persist between calls.
 */
#include "game/shell/CrashReporter.h"

#include "game/shell/CrashUpload.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

namespace
{

// Must stay a separate function: a test below looks up this name from the faulting address, and
// inlining would put the write inside the caller.
__attribute__((noinline)) void crashByNullWrite()
{
    // The outer volatile stops the compiler from assuming that the pointer is null, and the inner
    // one keeps the store, so the write really happens and raises SIGSEGV.
    volatile int* volatile target = nullptr;
    *target = 42;
}

struct PureBase;
__attribute__((noinline)) void callPure(PureBase* base);
struct PureBase
{
    // While this constructor runs the object is still a PureBase, so the virtual call in callPure
    // finds no body and ends in the C++ runtime's pure-call handler, which aborts. PureDerived is
    // there because an abstract type can't be instantiated; its override isn't reached.
    PureBase() { callPure(this); }
    virtual ~PureBase() = default;
    virtual void pure() = 0;
};
__attribute__((noinline)) void callPure(PureBase* base)
{
    base->pure();
}
struct PureDerived : PureBase
{
    void pure() override {}
};

std::string envOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

std::string selfPath()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

struct CrashRun
{
    std::string output;
    // As the shell reports it: 128 plus the signal number for a killed child, for example 128 + 11
    // = 139 for SIGSEGV on Linux.
    int status;
};

// Runs the child half with the given mode; the environment lines set its inputs.
CrashRun runCrasher(const std::string& exe, const std::string& mode, const std::string& writable,
                    const std::string& version = "1.0.3")
{
    // Values are quoted because they may hold spaces, as the version "a:b c" does. The filter and
    // the disabled-tests flag together select just the crasher. The trailing echo carries the
    // child's status, since the command's own status is that of echo.
    const std::string command = "VORN_CRASH_MODE=" + shellQuote(mode) +
                                " VORN_CRASH_WRITABLE=" + shellQuote(writable) +
                                " VORN_CRASH_VERSION=" + shellQuote(version) + " " + shellQuote(exe) +
                                " --gtest_also_run_disabled_tests --gtest_catch_exceptions=0"
                                " --gtest_filter=CrashReporterTest.DISABLED_ChildCrashes >/dev/null 2>&1;"
                                " echo $?";
    const auto result = runCommand(command);
    return {result.output, std::atoi(result.output.c_str())};
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error code overload turns a missing folder into an empty list, so callers fail on their
    // size check instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Callers rely on this order: for one stem ".dmp" sorts before ".json", so files[0] is the
    // dump and files[1] the sidecar.
    std::sort(names.begin(), names.end());
    return names;
}

// Python's strict json: the member names in order, then the members asked for, one a line.
std::string sidecarFacts(const std::string& path, const std::string& members = "")
{
    // Errors are merged into the output, so invalid JSON or a missing member appears as a
    // traceback that fails the caller's comparison.
    const auto result =
        runCommand("python3 -c " +
                   shellQuote("import json,sys\n"
                              "d=json.loads(open(sys.argv[1],'rb').read().decode('utf-8'))\n"
                              "print(','.join(d.keys()))\n"
                              "for m in sys.argv[2].split(',') if sys.argv[2] else []: print(d[m])\n") +
                   " " + shellQuote(path) + " " + shellQuote(members) + " 2>&1");
    return result.output;
}

const char* kMemberOrder = "type,dump,exception_code,exception_addr,thread_id,version,build_time,engine,"
                           "build_config,device_code,account,role_id,ulid,log_tail\n";

} // namespace

// The crasher: started by the tests below, never on its own.
TEST(CrashReporterTest, DISABLED_ChildCrashes)
{
    // Handlers go in before the reporter is initialised, so an empty writable folder leaves the
    // child in the state that the before-init test examines.
    installCrashHandlers("");
    const std::string writable = envOr("VORN_CRASH_WRITABLE", "");
    if (!writable.empty())
    {
        initCrashReporter(writable, envOr("VORN_CRASH_VERSION", ""), "Jul 21 2026 11:53:48", "vorn-1.0",
                          "GameRelease", "DEVICE01");
        setCrashUser("acc\"1", "r1", "");
    }
    const std::string mode = envOr("VORN_CRASH_MODE", "");
    // An unknown mode falls through without a crash. In "throw" the exception leaves a thread's
    // function, which calls std::terminate and so aborts.
    if (mode == "segv")
        crashByNullWrite();
    else if (mode == "abort")
        std::abort();
    else if (mode == "throw")
        std::thread([] { throw std::runtime_error("uncaught"); }).join();
    else if (mode == "pure")
        PureDerived derived;
    else if (mode == "two-threads")
    {
        std::atomic<int> ready{0};
        const auto fault = [&ready]
        {
            ready.fetch_add(1);
            // Spins until both threads have arrived, so that they fault almost together and the
            // test can check that two crashes still leave one report.
            while (ready.load() < 2)
            {
            }
            crashByNullWrite();
        };
        std::thread a(fault), b(fault);
        a.join();
        b.join();
    }
}

TEST(CrashReporterTest, EachFailureLeavesOneDumpAndOneSidecar)
{
    const struct
    {
        const char* mode;
        int status;
        const char* code;
    } cases[] = {{"segv", 128 + SIGSEGV, "0xC0000005"},
                 {"abort", 128 + SIGABRT, "0x00000000"},
                 {"throw", 128 + SIGABRT, "0x00000000"},
                 {"pure", 128 + SIGABRT, "0x00000000"},
                 {"two-threads", 128 + SIGSEGV, "0xC0000005"}};
    const std::regex dumpName(R"(prod_crash_\d{8}_\d{6}_\d{3}_1\.0\.3\.(dmp|json))");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        const CrashRun run = runCrasher(selfPath(), c.mode, dir.path());
        EXPECT_EQ(run.status, c.status) << run.output;
        const auto files = filesIn(dir.file("crash"));
        ASSERT_EQ(files.size(), 2u);
        EXPECT_TRUE(std::regex_match(files[0], dumpName)) << files[0];
        // Cuts the 4 characters of ".dmp" and the 5 of ".json"; equal stems tie the two files to
        // one crash.
        EXPECT_EQ(files[0].substr(0, files[0].size() - 4), files[1].substr(0, files[1].size() - 5));
        const std::string facts = sidecarFacts(dir.file("crash/" + files[1]),
                                               "type,dump,exception_code,exception_addr,version,build_config,"
                                               "account,role_id,ulid");
        // Without a newline find gives npos, and npos + 1 wraps to 0, so the first part is empty
        // and the check fails instead of throwing.
        EXPECT_EQ(facts.substr(0, facts.find('\n') + 1), kMemberOrder) << facts;
        const std::string tail = facts.substr(facts.find('\n') + 1);
        // Aborts have a zero address, so the whole text is fixed. A fault address can differ
        // between runs, so just its form is matched. The blank line at the end is the empty ulid.
        if (std::string(c.code) == "0x00000000")
            EXPECT_EQ(tail, "native\n" + files[0] +
                                "\n0x00000000\n0x0000000000000000\n1.0.3\nGameRelease\nacc\"1\nr1\n\n");
        else
            EXPECT_TRUE(std::regex_match(
                tail, std::regex("native\n" + files[0] +
                                 "\n0xC0000005\n0x[0-9A-F]{16}\n1.0.3\nGameRelease\nacc\"1\nr1\n\n")))
                << tail;
    }
}

// Checks the dump against the sidecar and the program's symbols. The script takes n, the
// instruction pointer and the stack size from the header. The maps text follows 64 header bytes, n
// 8-byte entries and the stack, so n = 3 with 256 stack bytes puts it at 64 + 24 + 256 = 344. The
// offset is the pointer minus the start of its module's mapping at file offset 0.
TEST(CrashReporterTest, TheFaultAddressNamesTheFaultingFunction)
{
    TempDir dir;
    runCrasher(selfPath(), "segv", dir.path());
    const auto files = filesIn(dir.file("crash"));
    ASSERT_EQ(files.size(), 2u);
    // The dump's instruction pointer, and the module and offset from its copy of the maps.
    const auto located = runCommand(
        "python3 -c " +
        shellQuote("import struct,sys\n"
                   "b=open(sys.argv[1],'rb').read()\n"
                   "assert b[:8]==b'VORNDMP1'\n"
                   "n=struct.unpack_from('<I',b,20)[0]\n"
                   "ip=struct.unpack_from('<Q',b,32)[0]\n"
                   "stack=struct.unpack_from('<Q',b,56)[0]\n"
                   "maps=b[64+8*n+stack:].decode().splitlines()\n"
                   "rows=[(int(l.split()[0].split('-')[0],16),int(l.split()[0].split('-')[1],16),"
                   "int(l.split()[2],16),l.split()[5] if len(l.split())>5 else '') for l in maps]\n"
                   "path=[r for r in rows if r[0]<=ip<r[1]][0][3]\n"
                   "base=min(r[0] for r in rows if r[3]==path and r[2]==0)\n"
                   "print('0x%016X %s 0x%x' % (ip, path, ip-base))\n") +
        " " + shellQuote(dir.file("crash/" + files[0])) + " 2>&1");
    ASSERT_EQ(located.status, 0) << located.output;
    char address[32], module[1024], offset[32];
    ASSERT_EQ(std::sscanf(located.output.c_str(), "%31s %1023s %31s", address, module, offset), 3);
    EXPECT_EQ(sidecarFacts(dir.file("crash/" + files[1]), "exception_addr"),
              std::string(kMemberOrder) + address + "\n");
    // gdb reads the module as a file with no process running, so it needs the offset from the load
    // base and not the run-time address. -nx keeps a user's start-up files out of the result.
    const auto symbol = runCommand("gdb -nx -batch -ex " + shellQuote(std::string("info symbol ") + offset) +
                                   " " + shellQuote(module) + " 2>&1");
    EXPECT_NE(symbol.output.find("crashByNullWrite"), std::string::npos) << symbol.output;
}

TEST(CrashReporterTest, BeforeInitTheReportGoesBesideTheExecutable)
{
    TempDir dir;
    // A copy of this program, so its "crash/" folder is a fresh one.
    std::filesystem::copy_file(selfPath(), dir.file("crasher"));
    std::filesystem::permissions(dir.file("crasher"), std::filesystem::perms::owner_all);
    const CrashRun run = runCrasher(dir.file("crasher"), "segv", "");
    EXPECT_EQ(run.status, 128 + SIGSEGV);
    const auto files = filesIn(dir.file("crash"));
    ASSERT_EQ(files.size(), 2u);
    // Without an init the label and the version in the name are both "unknown", while the
    // sidecar's version stays empty.
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(unknown_crash_\d{8}_\d{6}_\d{3}_unknown\.dmp)")))
        << files[0];
    EXPECT_EQ(sidecarFacts(dir.file("crash/" + files[1]), "version,account,log_tail"),
              std::string(kMemberOrder) + "\n\n\n");
}

TEST(CrashReporterTest, TheLogTailIsTheEndOfTheLogEscaped)
{
    // Printable bytes with quotes, backslashes, tabs, CR/LF and other control bytes mixed in.
    const auto logOf = [](size_t size)
    {
        // The 16 characters are visited in steps of 7, which shares no factor with 16, so each run
        // of 16 bytes holds all of them: indexes 0, 7, 14, 5 and so on. Subtracting 1 leaves out
        // the terminating null.
        const char alphabet[] = "ab\"c\\d\te\rf\ng\x01h\x1fi";
        std::string text(size, ' ');
        for (size_t i = 0; i < size; ++i)
            text[i] = alphabet[(i * 7) % (sizeof alphabet - 1)];
        return text;
    };
    const auto withoutControls = [](std::string text)
    {
        std::erase_if(text, [](char c) { return c > 0 && c < 0x20 && c != '\n' && c != '\r' && c != '\t'; });
        return text;
    };
    // The tail is taken from the last 32,768 bytes and holds at most 32,767. For 40,000 bytes it
    // starts at 40,000 - 32,768 = 7,232 and stops one byte short of the end; a 100-byte log is
    // taken whole.
    const struct
    {
        size_t size;
        size_t from;
        size_t count;
    } cases[] = {{40000, 7232, 32767}, {32768, 0, 32767}, {100, 0, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        TempDir dir;
        const std::string log = logOf(c.size);
        dir.write("zumo.log", log);
        runCrasher(selfPath(), "abort", dir.path());
        const auto files = filesIn(dir.file("crash"));
        ASSERT_EQ(files.size(), 2u);
        const auto decoded = runCommand(
            "python3 -c " +
            shellQuote("import json,sys\nsys.stdout.write(json.load(open(sys.argv[1]))['log_tail'])") + " " +
            shellQuote(dir.file("crash/" + files[1])));
        ASSERT_EQ(decoded.status, 0);
        EXPECT_EQ(decoded.output, withoutControls(log.substr(c.from, c.count)));
    }
}

TEST(CrashReporterTest, AnOversizedTailStillLeavesValidJson)
{
    // 32,767 quotes escape to 65,534 bytes: more than the document can hold.
    for (const char* fill : {"\"", "a"})
    {
        TempDir dir;
        dir.write("zumo.log", std::string(40000, fill[0]));
        runCrasher(selfPath(), "abort", dir.path());
        const auto files = filesIn(dir.file("crash"));
        ASSERT_EQ(files.size(), 2u);
        const std::string json = TempDir::read(dir.file("crash/" + files[1]));
        EXPECT_LT(json.size(), 65536u);
        // The tail may be shortened to fit, but not inside an escape: a stray backslash would
        // break the JSON or add a second character to the set. An empty tail fails too, since its
        // set is empty.
        const auto facts =
            runCommand("python3 -c " +
                       shellQuote("import json,sys\nt=json.load(open(sys.argv[1]))['log_tail']\n"
                                  "print(len(t), set(t)=={sys.argv[2]})") +
                       " " + shellQuote(dir.file("crash/" + files[1])) + " " + shellQuote(fill) + " 2>&1");
        EXPECT_EQ(facts.status, 0) << facts.output;
        if (fill[0] == 'a')
            EXPECT_EQ(facts.output, "32767 True\n");
        else
            EXPECT_NE(facts.output.find(" True"), std::string::npos) << facts.output;
    }
}

TEST(CrashReporterTest, AHostileVersionStaysInsideTheCrashFolder)
{
    for (const char* version : {"1.0/../x", "..", "a:b c"})
    {
        SCOPED_TRACE(version);
        TempDir dir;
        runCrasher(selfPath(), "abort", dir.path(), version);
        const auto files = filesIn(dir.file("crash"));
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"crash"}));
        EXPECT_EQ(
            files[0].find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-"),
            std::string::npos)
            << files[0];
        EXPECT_EQ(sidecarFacts(dir.file("crash/" + files[1]), "version"),
                  std::string(kMemberOrder) + version + "\n");
    }
}

TEST(CrashReporterTest, NoReportWhenTheCrashFolderCannotBeMade)
{
    TempDir dir;
    dir.write("blocker", "a file where a folder should be");
    // A folder can't be made below a regular file. The child must still die by SIGSEGV, so a
    // report that can't be written doesn't hide the crash.
    const CrashRun run = runCrasher(selfPath(), "segv", dir.file("blocker/inner/"));
    EXPECT_EQ(run.status, 128 + SIGSEGV);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"blocker"}));
}

TEST(CrashReporterTest, TheEnvironmentLabelAndTheUploadLabel)
{
    // The process's own fields (no handlers installed here); an empty value keeps a field.
    TempDir dir;
    initCrashReporter(dir.path(), "", "", "", "", "");
    // Holds only while no earlier call in this process has set a config, so a repeated run in one
    // process skips these checks.
    if (crashReporterBuildConfig().empty())
    {
        EXPECT_STREQ(crashEnvironmentLabel(), "unknown");
        EXPECT_EQ(crashUploadLabel(), "unknown/unknown/unknown");
    }
    // Matching is exact: case and a trailing space both matter. GameRelease has to stay last,
    // because the upload label checked below uses the config left by the final round.
    const std::pair<const char*, const char*> labels[] = {{"release", "dev"},
                                                          {"GameRelease ", "dev"},
                                                          {"Debug", "dev"},
                                                          {"Release", "prod"},
                                                          {"GameRelease", "prod"}};
    for (const auto& [config, label] : labels)
    {
        initCrashReporter("", "", "", "", config, "");
        EXPECT_STREQ(crashEnvironmentLabel(), label) << config;
    }
    initCrashReporter("", "1.0.3", "", "", "", "");
    EXPECT_EQ(crashUploadLabel(), "prod/GameRelease/1.0.3");
    EXPECT_EQ(crashReporterFolder(), dir.path() + "crash/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("crash")));
}
