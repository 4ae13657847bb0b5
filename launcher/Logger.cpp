#include "launcher/Logger.h"

#include "launcher/LauncherPaths.h"
#include "launcher/LauncherSettings.h"
#include "platform/logsink/LogSink.h"
#include "platform/proctable/ProcessTable.h"
#include "platform/shell/ShellFolders.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher
{

namespace
{

std::mutex s_loggerFolderMutex;
std::string s_loggerFolder;
std::atomic<Logger::Clock> s_loggerClock{nullptr};

std::chrono::system_clock::time_point loggerNow()
{
    const Logger::Clock clock = s_loggerClock.load();
    return clock ? clock() : std::chrono::system_clock::now();
}

struct LoggerLocalTime
{
    std::tm date{};
    int milliseconds = 0;
};

LoggerLocalTime loggerLocalTime()
{
    const auto now = loggerNow();
    const auto sinceEpoch = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch());
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    LoggerLocalTime local;
    local.milliseconds = static_cast<int>((sinceEpoch - seconds).count());
    const std::time_t time = static_cast<std::time_t>(seconds.count());
    localtime_r(&time, &local.date);
    return local;
}

bool loggerBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The login token's values as "***": an option element's up to the end or a blank, a JSON
// string member's up to its closing quote, a query key's up to "&", "#" or a blank.
std::string loggerMaskTokens(std::string_view text)
{
    constexpr std::string_view option = "--token=";
    constexpr std::string_view query = "token=";
    constexpr std::string_view member = "\"token\"";
    std::string masked;
    masked.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        if (text.substr(i, option.size()) == option)
        {
            masked.append(option).append("***");
            i += option.size();
            while (i < text.size() && !loggerBlank(text[i]))
                ++i;
            continue;
        }
        if ((text[i] == '?' || text[i] == '&') && text.substr(i + 1, query.size()) == query)
        {
            masked.append(text.substr(i, 1 + query.size())).append("***");
            i += 1 + query.size();
            while (i < text.size() && text[i] != '&' && text[i] != '#' && !loggerBlank(text[i]))
                ++i;
            continue;
        }
        if (text.substr(i, member.size()) == member)
        {
            size_t at = i + member.size();
            while (at < text.size() && loggerBlank(text[at]))
                ++at;
            if (at < text.size() && text[at] == ':')
            {
                ++at;
                while (at < text.size() && loggerBlank(text[at]))
                    ++at;
                if (at < text.size() && text[at] == '"')
                {
                    masked.append(text.substr(i, at + 1 - i)).append("***");
                    ++at;
                    while (at < text.size() && text[at] != '"')
                        at += text[at] == '\\' ? 2 : 1;
                    i = at < text.size() ? at : text.size();
                    continue;
                }
            }
        }
        masked += text[i++];
    }
    return masked;
}

std::string_view loggerSourceFileName(const char* sourcePath)
{
    std::string_view path = sourcePath ? sourcePath : "";
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

void loggerWriteAll(int fd, const std::string& bytes)
{
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0)
    {
        const ssize_t wrote = ::write(fd, data, left);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        data += wrote;
        left -= static_cast<size_t>(wrote);
    }
}

// The debug.txt probe: the folder takes a new file.
bool loggerProbe(const std::string& folder)
{
    const std::string probe = folder + "debug.txt";
    // Made afresh or not at all: whatever already has the name (a file of the user's, a link
    // out of the folder, a FIFO) is neither followed, cut nor removed, and the folder's own
    // permission answers instead.
    const int fd =
        ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST && ::access(folder.c_str(), W_OK) == 0;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string loggerExecutableName()
{
    char target[4097];
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof(target));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(target))
        return {};
    return vorn::platform::ProcessTable::executableName(
        std::string_view(target, static_cast<size_t>(length)));
}

void loggerPlatformSink(vorn::platform::LogSeverity severity, std::string_view line)
{
    Logger::log(severity == vorn::platform::LogSeverity::Info ? 2 : 0, __FILE__, __LINE__, "platform", line);
}

} // namespace

void Logger::initializePathDir(std::string folder)
{
    std::lock_guard<std::mutex> lock(s_loggerFolderMutex);
    s_loggerFolder = std::move(folder);
}

void Logger::setClock(Clock clock)
{
    s_loggerClock.store(clock);
}

Logger& Logger::instance()
{
    static Logger* const logger = []
    {
        // Never destroyed: lines logged while the process ends still find it.
        Logger* made = new Logger();
        made->start();
        vorn::platform::setLogSink(&loggerPlatformSink);
        return made;
    }();
    return *logger;
}

void Logger::log(int level, const char* sourcePath, int line, const char* function, std::string_view text)
{
    instance().write(level, sourcePath, line, function, text);
}

void Logger::start()
{
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(s_loggerFolderMutex);
        folder = s_loggerFolder;
    }
    bool probed = loggerProbe(folder);
    // The console user is the current user here; without a home there is no user folder.
    const char* home = std::getenv("HOME");
    if (!probed && home && home[0] != '\0')
    {
        const std::string documents =
            vorn::platform::ShellFolders::specialFolderPath(vorn::platform::CSIDL_PERSONAL);
        folder = documents.empty() ? std::string() : documents + "/";
        probed = loggerProbe(folder);
    }
    const std::string prefix = folder + loggerExecutableName();
    if (probed)
        open(prefix, OutputFile | OutputStandard | OutputDebugger);
    else if (DirectoryExists(LauncherSettings::current().logFallbackDir))
        open(prefix, OutputStandard | OutputDebugger);
}

void Logger::open(const std::string& prefix, unsigned outputs)
{
    const LoggerLocalTime now = loggerLocalTime();
    std::lock_guard<std::mutex> lock(_mutex);
    for (int& threshold : _thresholds)
        threshold = 2;
    if (_file >= 0)
    {
        ::close(_file);
        _file = -1;
    }
    _fileName = prefix + "_" + std::to_string(now.date.tm_year + 1900) + "_" +
                std::to_string(now.date.tm_mon + 1) + "_" + std::to_string(now.date.tm_mday) + ".log";
    if (outputs & OutputFile)
    {
        // The log folder is the user's: a FIFO under the log's name would hold the open until
        // a reader came, and a device or a link is no log file.
        _file = ::open(_fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW,
                       0644);
        struct stat info;
        if (_file >= 0 && (::fstat(_file, &info) != 0 || !S_ISREG(info.st_mode)))
        {
            ::close(_file);
            _file = -1;
        }
        if (_file >= 0)
            ::fcntl(_file, F_SETFL, O_APPEND);
    }
    _outputs = outputs;
    _enabled = true;
}

void Logger::write(int level, const char* sourcePath, int line, const char* function, std::string_view text)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_enabled)
            return;
    }
    const LoggerLocalTime now = loggerLocalTime();
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%d-%02d-%02d %02d:%02d:%02d.%3d", now.date.tm_year + 1900,
                  now.date.tm_mon + 1, now.date.tm_mday, now.date.tm_hour, now.date.tm_min, now.date.tm_sec,
                  now.milliseconds);
    std::string entry = stamp;
    entry.append(" [")
        .append(loggerSourceFileName(sourcePath))
        .append("<")
        .append(std::to_string(line))
        .append(">")
        .append(function ? function : "")
        .append("] : ")
        .append(loggerMaskTokens(text));

    std::lock_guard<std::mutex> lock(_mutex);
    if ((_outputs & OutputFile) && level <= _thresholds[0] && _file >= 0)
        loggerWriteAll(_file, entry + "\r\n");
    if ((_outputs & OutputStandard) && level <= _thresholds[1])
        loggerWriteAll(STDOUT_FILENO, entry + "\n");
}

std::string Logger::fileName() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _fileName;
}

} // namespace launcher
