/*
 * Writes one crash report per process: a dump file and a JSON sidecar that share a base name.
 * installCrashHandlers comes first and hooks the fatal signals and std::terminate;
 * initCrashReporter and setCrashUser then fill static buffers with what a report should say. A
 * crash runs through onCrashSignal or onCrashTerminate into writeCrashReport, which names and
 * writes the dump and then calls writeCrashSidecar. Crash-time text is built in fixed buffers from
 * those stored fields, because heap allocation and stdio are not async-signal-safe. gReportCounter
 * lets only the first caller write, and gReportDone tells other crashing threads that it has
 * finished.
 */
#include "game/shell/CrashReporter.h"

#include "platform/minidump/MiniDump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>

// What the signal handler was given. The pointers are borrowed and valid only while that handler
// runs.
struct CrashContext
{
    int signo;
    const siginfo_t* info;
    const void* signalContext;
};

namespace
{

constexpr size_t kFolderSize = 1024;
constexpr size_t kFieldSize = 256;
constexpr size_t kLogTailSize = 32768;
constexpr size_t kSidecarSize = 65536;

// Zero-terminated texts, stored ahead of a crash so that the handler only has to read them. An
// empty one means the value was never set.
char gCrashFolder[kFolderSize];
char gLogFolder[kFolderSize];
char gVersion[kFieldSize];
char gBuildTime[kFieldSize];
char gEngine[kFieldSize];
char gBuildConfig[kFieldSize];
char gDeviceCode[kFieldSize];
char gAccount[kFieldSize];
char gRoleId[kFieldSize];
char gUlid[kFieldSize];

std::atomic<unsigned char> gInstalled{0};
// Counts the calls of writeCrashReport; only the one that finds 0 writes.
std::atomic<uint32_t> gReportCounter{0};
std::atomic<int> gReportDone{0};
// Seconds to add to UTC for local time. It is taken in advance because localtime_r is not
// async-signal-safe.
std::atomic<long> gUtcOffsetSeconds{0};

// Static rather than local: this buffer and the next one together are larger than the 64 KiB
// alternate stack the handler may run on. They need no lock as long as a single report is written.
char gLogTail[kLogTailSize];
char gSidecar[kSidecarSize];
char gAltStack[64 * 1024];

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void storeField(char* field, size_t size, std::string_view value)
{
    // Cuts the value to leave one byte for the terminator, so a 300-byte version is stored as its
    // first 255 bytes.
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

void takeUtcOffset()
{
    const time_t now = ::time(nullptr);
    struct tm local
    {
    };
    // When the conversion fails, the offset stored earlier stays in force.
    if (::localtime_r(&now, &local))
        gUtcOffsetSeconds.store(local.tm_gmtoff);
}

// Fixed-size text building without the C library's formatting (not async-signal-safe).
struct CrashText
{
    // The buffer belongs to the caller. "used" leaves out the terminator and stays below capacity,
    // so capacity must be at least 1.
    char* data;
    size_t capacity;
    size_t used = 0;

    size_t freeBytes() const { return capacity - used; }
    // A literal piece, byte by byte while at least two bytes stay free.
    void literal(const char* text)
    {
        for (; *text && freeBytes() >= 2; ++text)
            data[used++] = *text;
        data[used] = '\0';
    }
    // Digits come out lowest first, are padded with zeros and then reversed: 7 with width 2 gives
    // "07". The width is a minimum, so longer numbers are not cut; it must not exceed 24, the size
    // of the digit buffer.
    void decimal(uint64_t value, int width)
    {
        char digits[24];
        int n = 0;
        do
        {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (n < width)
            digits[n++] = '0';
        char piece[25];
        for (int i = 0; i < n; ++i)
            piece[i] = digits[n - 1 - i];
        piece[n] = '\0';
        literal(piece);
    }
    // Gives exactly "width" digits, at most 16 because of the buffer; higher digits of a larger
    // value are dropped.
    void hex(uint64_t value, int width)
    {
        char piece[17];
        for (int i = width - 1; i >= 0; --i)
        {
            piece[i] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        }
        piece[width] = '\0';
        literal(piece);
    }
    // The value escaped for a JSON string, up to its first zero byte. An escape goes in
    // whole or not at all, and `reserve` bytes (the closing characters of the document)
    // always stay free, so a cut value still leaves valid JSON.
    void escaped(const char* value, size_t reserve)
    {
        for (; *value; ++value)
        {
            // Unsigned, because bytes from 0x80 up would be negative where char is signed and
            // would then be dropped by the test for control bytes below.
            const unsigned char c = static_cast<unsigned char>(*value);
            char piece[2];
            size_t n = 0;
            switch (c)
            {
            case '"':
                piece[0] = '\\', piece[1] = '"', n = 2;
                break;
            case '\\':
                piece[0] = '\\', piece[1] = '\\', n = 2;
                break;
            case '\n':
                piece[0] = '\\', piece[1] = 'n', n = 2;
                break;
            case '\r':
                piece[0] = '\\', piece[1] = 'r', n = 2;
                break;
            case '\t':
                piece[0] = '\\', piece[1] = 't', n = 2;
                break;
            default:
                // Control bytes without a short escape are left out: JSON does not allow them raw
                // in a string. The "continue" belongs to the outer loop, not to the switch.
                if (c < 0x20)
                    continue;
                piece[0] = static_cast<char>(c), n = 1;
            }
            // One byte for the terminator.
            if (used + n + reserve + 1 > capacity)
                break;
            for (size_t i = 0; i < n; ++i)
                data[used++] = piece[i];
        }
        data[used] = '\0';
    }
};

bool writeAllCrash(int fd, const char* data, size_t size)
{
    // write may take only part of the data, so the loop goes on with the rest until nothing is
    // left.
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void defaultCrashFolder(char* out, size_t size)
{
    char exe[kFolderSize];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    CrashText text{out, size};
    out[0] = '\0';
    // readlink adds no terminator, and a result that fills the buffer may be cut short. Such a
    // result or an error leaves the relative folder "crash/"; otherwise "/opt/game/client" gives
    // "/opt/game/crash/".
    if (n > 0 && static_cast<size_t>(n) < sizeof exe)
    {
        ssize_t cut = n;
        while (cut > 0 && exe[cut - 1] != '/' && exe[cut - 1] != '\\')
            --cut;
        exe[cut] = '\0';
        text.literal(exe);
    }
    text.literal("crash/");
}

// A version as it may stand in a file name: anything but letters, digits, '.', '-' and '_'
// becomes '_', and "." or ".." becomes "_", so the name never leaves the crash folder.
void appendNameSafe(CrashText& text, const char* value)
{
    if (std::strcmp(value, ".") == 0 || std::strcmp(value, "..") == 0)
    {
        text.literal("_");
        return;
    }
    // A one-character text, since literal takes zero-terminated pieces and does the bounds check.
    char one[2] = {0, 0};
    for (; *value; ++value)
    {
        const char c = *value;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '-' || c == '_';
        one[0] = keep ? c : '_';
        text.literal(one);
    }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t days, int& year, int& month, int& day)
{
    // Moves day 0 to 1 March of year 0. With years starting in March the leap day comes last, so
    // month lengths follow one formula. For input 0: era 4, doe 135080, yoe 369, doy 306, mp 10,
    // which gives 1 January 1970.
    days += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down to the
    // right 400-year era of 146097 days.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, hence the extra 1.
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// A report file of a crash, safe to call from the handler: a link at the name is never
// followed out of the crash folder, and a FIFO or a device there is never written.
int crashOpenForWriting(const char* path)
{
    // O_NONBLOCK makes opening a FIFO without a reader fail at once instead of waiting.
    const int fd =
        ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0)
        return -1;
    struct stat info
    {
    };
    // Checked on the open descriptor rather than the path, so the file tested is the one that gets
    // written.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

void readLogTail()
{
    gLogTail[0] = '\0';
    if (gLogFolder[0] == '\0')
        return;
    char path[kFolderSize];
    CrashText name{path, sizeof path};
    name.literal(gLogFolder);
    name.literal("zumo.log");
    // Without blocking, and read only when it is a regular file: a FIFO at the log's name
    // would hold the crash handler for good.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    {
        // Starts near the end of a large log: for 100000 bytes, reading begins at 67232.
        off_t at = info.st_size <= static_cast<off_t>(kLogTailSize) ? 0 : info.st_size - kLogTailSize;
        size_t got = 0;
        while (got < kLogTailSize - 1)
        {
            // pread may return less than asked for, so position and count advance together. An
            // error or the end of the file keeps what was read so far.
            const ssize_t n = ::pread(fd, gLogTail + got, kLogTailSize - 1 - got, at);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
            at += n;
        }
        gLogTail[got] = '\0';
    }
    ::close(fd);
}

// Signals outside the list, such as SIGABRT, and the 0 of a terminate without a signal give 0.
// writeCrashReport takes that to mean there is no address to look up.
uint32_t exceptionCodeOf(int signo)
{
    switch (signo)
    {
    case SIGSEGV:
    case SIGBUS:
        return 0xC0000005u;
    case SIGILL:
        return 0xC000001Du;
    case SIGFPE:
        return 0xC0000094u;
    default:
        return 0;
    }
}

void onCrashSignal(int signo, siginfo_t* info, void* signalContext)
{
    const CrashContext context{signo, info, signalContext};
    writeCrashReport(&context);
    // Another thread may still be writing the one report: let it finish (bounded) before
    // this process ends.
    for (int i = 0; i < 1000 && gReportDone.load() == 0; ++i)
    {
        const struct timespec tenMs
        {
            0, 10 * 1000 * 1000
        };
        ::nanosleep(&tenMs, nullptr);
    }
    // End with the signal itself, as without a handler.
    struct sigaction plain
    {
    };
    plain.sa_handler = SIG_DFL;
    ::sigemptyset(&plain.sa_mask);
    ::sigaction(signo, &plain, nullptr);
    // The signal is blocked while its own handler runs. Without unblocking it, raise would only
    // leave it pending until the handler returned.
    sigset_t unblock;
    ::sigemptyset(&unblock);
    ::sigaddset(&unblock, signo);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signo);
}

void onCrashTerminate()
{
    // The report is written before abort, whose SIGABRT enters onCrashSignal. That call finds the
    // counter already raised, writes nothing more and ends the process.
    writeCrashReport(nullptr);
    std::abort();
}

} // namespace

// Makes each parent in turn, then the whole path: "/a/b" makes "/a" and then "/a/b". Results of
// mkdir are ignored because existing folders fail too. It works on a stack copy without
// allocating, since writeCrashReport calls it during a crash. Paths are cut at 1023 bytes.
void createDirectoryPath(const char* path)
{
    char copy[kFolderSize];
    size_t n = 0;
    for (; path[n] && n < kFolderSize - 1; ++n)
        copy[n] = path[n];
    copy[n] = '\0';
    // Starts at 1 so that a leading slash does not give an empty name.
    for (size_t i = 1; i < n; ++i)
    {
        if (copy[i] != '/' && copy[i] != '\\')
            continue;
        const char keep = copy[i];
        copy[i] = '\0';
        ::mkdir(copy, 0755);
        copy[i] = keep;
    }
    if (n > 0)
        ::mkdir(copy, 0755);
}

// First part of the dump name. It returns literals, so a crash handler can call it without
// allocating.
const char* crashEnvironmentLabel()
{
    if (gBuildConfig[0] == '\0')
        return "unknown";
    if (std::strcmp(gBuildConfig, "Release") == 0 || std::strcmp(gBuildConfig, "GameRelease") == 0)
        return "prod";
    return "dev";
}

void installCrashHandlers(std::string_view folder)
{
    unsigned char expected = 0;
    // Only the first call gets past here; later ones change nothing, not even the folder.
    if (!gInstalled.compare_exchange_strong(expected, 1))
        return;
    // Replaces any folder set before, so initCrashReporter has to come after this call for its
    // folder to last. A given folder is stored as it is and file names are appended directly, so
    // it must end with a separator.
    if (!folder.empty())
        storeField(gCrashFolder, sizeof gCrashFolder, folder);
    else
        defaultCrashFolder(gCrashFolder, sizeof gCrashFolder);
    takeUtcOffset();

    // An alternate stack, so that a stack overflow can still be reported.
    stack_t alt{};
    alt.ss_sp = gAltStack;
    alt.ss_size = sizeof gAltStack;
    ::sigaltstack(&alt, nullptr);
    struct sigaction action
    {
    };
    action.sa_sigaction = onCrashSignal;
    // SA_SIGINFO selects the handler form with three arguments; SA_ONSTACK makes it run on the
    // alternate stack set above.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (const int signo : kCrashSignals)
        ::sigaction(signo, &action, nullptr);
    // Uncaught exceptions and pure virtual calls both end in terminate.
    std::set_terminate(onCrashTerminate);
}

void initCrashReporter(std::string_view writablePath, std::string_view version, std::string_view buildTime,
                       std::string_view engine, std::string_view buildConfig, std::string_view deviceCode)
{
    // Taken again, so a time zone change since installation is picked up.
    takeUtcOffset();
    if (!writablePath.empty())
    {
        storeField(gLogFolder, sizeof gLogFolder, writablePath);
        std::string folder(writablePath);
        if (folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        folder += "crash/";
        storeField(gCrashFolder, sizeof gCrashFolder, folder);
        // Made now, while the process is healthy; writeCrashReport tries again in case the folder
        // has gone since.
        createDirectoryPath(gCrashFolder);
    }
    // An empty value leaves the field as it was, so a later call may supply only what has become
    // known.
    const auto keep = [](char* field, std::string_view value)
    {
        if (!value.empty())
            storeField(field, kFieldSize, value);
    };
    keep(gVersion, version);
    keep(gBuildTime, buildTime);
    keep(gEngine, engine);
    keep(gBuildConfig, buildConfig);
    keep(gDeviceCode, deviceCode);
}

// Can be called again as the values become known. An empty argument keeps the stored value, so
// this cannot clear a field.
void setCrashUser(std::string_view account, std::string_view roleId, std::string_view ulid)
{
    if (!account.empty())
        storeField(gAccount, sizeof gAccount, account);
    if (!roleId.empty())
        storeField(gRoleId, sizeof gRoleId, roleId);
    if (!ulid.empty())
        storeField(gUlid, sizeof gUlid, ulid);
}

std::string crashReporterFolder()
{
    // Returns a copy, which may allocate; the crash path reads the buffer directly instead.
    return gCrashFolder;
}
std::string crashReporterVersion()
{
    return gVersion;
}
std::string crashReporterBuildConfig()
{
    return gBuildConfig;
}

void writeCrashReport(const CrashContext* context)
{
    // One report per process: threads that crash later and the SIGABRT after a terminate return
    // here.
    if (gReportCounter.fetch_add(1) != 0)
        return;
    // Covers a report asked for before any folder was set.
    if (gCrashFolder[0] == '\0')
        defaultCrashFolder(gCrashFolder, sizeof gCrashFolder);
    createDirectoryPath(gCrashFolder);

    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t local = static_cast<int64_t>(now.tv_sec) + gUtcOffsetSeconds.load();
    int64_t days = local / 86400;
    int64_t secondOfDay = local % 86400;
    // Keeps the time within the day for moments before 1970: -1 becomes second 86399 of day -1.
    if (secondOfDay < 0)
        secondOfDay += 86400, --days;
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);

    char dumpName[256];
    CrashText name{dumpName, sizeof dumpName};
    name.literal(crashEnvironmentLabel());
    name.literal("_crash_");
    name.decimal(static_cast<uint64_t>(year), 4);
    name.decimal(static_cast<uint64_t>(month), 2);
    name.decimal(static_cast<uint64_t>(day), 2);
    name.literal("_");
    // Second 45296 of the day gives "123456", that is 12:34:56.
    name.decimal(static_cast<uint64_t>(secondOfDay / 3600), 2);
    name.decimal(static_cast<uint64_t>(secondOfDay / 60 % 60), 2);
    name.decimal(static_cast<uint64_t>(secondOfDay % 60), 2);
    name.literal("_");
    name.decimal(static_cast<uint64_t>(now.tv_nsec / 1000000), 3);
    name.literal("_");
    if (gVersion[0] == '\0')
        name.literal("unknown");
    else
        appendNameSafe(name, gVersion);

    char dumpPath[kFolderSize];
    CrashText path{dumpPath, sizeof dumpPath};
    path.literal(gCrashFolder);
    path.literal(dumpName);
    path.literal(".dmp");

    const int signo = context ? context->signo : 0;
    const uint32_t code = exceptionCodeOf(signo);
    // A nonzero code implies a signal and so a context, which is why context can be read here
    // without a null test.
    const uint64_t address = code != 0 ? vorn::minidump::instructionPointer(context->signalContext) : 0;
    const uint64_t threadId = static_cast<uint64_t>(::syscall(SYS_gettid));

    const int fd = crashOpenForWriting(dumpPath);
    // The sidecar is written even when the dump could not be opened, so some record remains.
    if (fd >= 0)
    {
        vorn::minidump::writeMiniDump(fd, signo, context ? context->info : nullptr,
                                      context ? context->signalContext : nullptr);
        ::close(fd);
    }
    writeCrashSidecar(dumpName, code, address, threadId);
    // Set only after both files are done: from here on waiting threads may end the process.
    gReportDone.store(1);
}

void writeCrashSidecar(const char* dumpName, uint32_t exceptionCode, uint64_t exceptionAddress,
                       uint64_t threadId)
{
    char sidecarPath[kFolderSize];
    CrashText path{sidecarPath, sizeof sidecarPath};
    path.literal(gCrashFolder);
    path.literal(dumpName);
    path.literal(".json");
    const int fd = crashOpenForWriting(sidecarPath);
    if (fd < 0)
        return;
    // Read only once the sidecar is open, as nothing else uses the log tail.
    readLogTail();

    CrashText doc{gSidecar, sizeof gSidecar};
    doc.literal("{\"type\":\"native\",\"dump\":\"");
    doc.literal(dumpName);
    doc.literal(".dmp\",\"exception_code\":\"0x");
    doc.hex(exceptionCode, 8);
    doc.literal("\",\"exception_addr\":\"0x");
    doc.hex(exceptionAddress, 16);
    doc.literal("\",\"thread_id\":");
    doc.decimal(threadId, 1);
    // Each key also closes the string before it. The first has no leading quote because thread_id
    // is a number. The log tail stands last, so the short fields get their room before it.
    const struct
    {
        const char* key;
        const char* value;
    } members[] = {{",\"version\":\"", gVersion},          {"\",\"build_time\":\"", gBuildTime},
                   {"\",\"engine\":\"", gEngine},          {"\",\"build_config\":\"", gBuildConfig},
                   {"\",\"device_code\":\"", gDeviceCode}, {"\",\"account\":\"", gAccount},
                   {"\",\"role_id\":\"", gRoleId},         {"\",\"ulid\":\"", gUlid},
                   {"\",\"log_tail\":\"", gLogTail}};
    for (const auto& member : members)
    {
        doc.literal(member.key);
        // Room for the closing quote and brace.
        doc.escaped(member.value, 2);
    }
    // These two bytes fit because each escaped call kept them free, even if the log tail was cut.
    doc.literal("\"}");
    writeAllCrash(fd, gSidecar, doc.used);
    ::close(fd);
}
