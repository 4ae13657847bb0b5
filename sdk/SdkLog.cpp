#include "sdk/SdkLog.h"

#include "sdk/SdkEnvironment.h"
#include "sdk/SdkState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace qznet
{

namespace
{

std::mutex s_logMutex;

constexpr std::array<std::string_view, 9> kMaskedKeys = {"token",  "openkey",  "key",     "skey",  "sign",
                                                         "mkData", "auth_key", "authKey", "ticket"};

bool startsPair(std::string_view text, size_t at)
{
    if (at == 0)
        return true;
    const char before = text[at - 1];
    return before == '&' || before == '?' || before == '-' || before == ' ' || before == '"' || before == ',';
}

bool endsPairValue(char c)
{
    return c == '&' || c == ' ' || c == '"';
}

size_t skipBlanks(std::string_view text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    return at;
}

// For a JSON member whose key ends before `at` (its closing quote at `at`, escaped or not),
// the range of its value to replace; false when no value follows.
bool jsonValueRange(std::string_view text, size_t at, bool escaped, size_t& begin, size_t& end)
{
    const std::string_view quote = escaped ? "\\\"" : "\"";
    if (text.substr(at, quote.size()) != quote)
        return false;
    size_t i = skipBlanks(text, at + quote.size());
    if (i >= text.size() || text[i] != ':')
        return false;
    i = skipBlanks(text, i + 1);
    if (text.substr(i, quote.size()) == quote)
    {
        begin = i + quote.size();
        end = begin;
        // A string value: up to its closing quote, stepping over escapes.
        while (end < text.size() && text.substr(end, quote.size()) != quote)
        {
            if (!escaped && text[end] == '\\' && end + 1 < text.size())
                ++end;
            else if (escaped && text.substr(end, 3) == "\\\\\\")
                end += 2;
            ++end;
        }
        return true;
    }
    // A bare value (number, literal) up to the next separator.
    begin = i;
    end = i;
    while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']' &&
           text[end] != ' ' && text[end] != '\\' && text[end] != '"')
        ++end;
    return end > begin;
}

std::string formatLogTime()
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wallClockNow());
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

bool containsLogPathIdeograph(std::string_view folder)
{
    // The folder's UTF-8 read as code points: in this range each is one UTF-16 unit.
    for (size_t i = 0; i + 2 < folder.size(); ++i)
    {
        const unsigned char a = static_cast<unsigned char>(folder[i]);
        if ((a & 0xF0) != 0xE0)
            continue;
        const unsigned char b = static_cast<unsigned char>(folder[i + 1]);
        const unsigned char c = static_cast<unsigned char>(folder[i + 2]);
        if ((b & 0xC0) != 0x80 || (c & 0xC0) != 0x80)
            continue;
        const char32_t cp = (char32_t(a & 0x0F) << 12) | (char32_t(b & 0x3F) << 6) | (c & 0x3F);
        if (cp >= 0x4E00 && cp <= 0x9FAF)
            return true;
    }
    return false;
}

// The log for appending, only when it is a regular file: the game's folder is its user's, and a
// FIFO under the log's name would hold every line until a reader came.
std::FILE* sdkLogOpen(const std::string& path)
{
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    std::FILE* file = ::fdopen(fd, "ab");
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

std::string maskCredentials(std::string_view message)
{
    std::string out;
    out.reserve(message.size());
    size_t copied = 0;
    size_t i = 0;
    while (i < message.size())
    {
        size_t valueBegin = 0, valueEnd = 0;
        bool masked = false;
        for (const std::string_view key : kMaskedKeys)
        {
            if (message.compare(i, key.size(), key) != 0)
                continue;
            const size_t after = i + key.size();
            if (after < message.size() && message[after] == '=' && startsPair(message, i))
            {
                valueBegin = after + 1;
                valueEnd = valueBegin;
                while (valueEnd < message.size() && !endsPairValue(message[valueEnd]))
                    ++valueEnd;
                // Inside an escaped JSON string the closing quote brings its backslash.
                if (valueEnd < message.size() && message[valueEnd] == '"' && valueEnd > valueBegin &&
                    message[valueEnd - 1] == '\\')
                    --valueEnd;
                masked = true;
            }
            else if (i >= 2 && message.compare(i - 2, 2, "\\\"") == 0)
                masked = jsonValueRange(message, after, true, valueBegin, valueEnd);
            else if (i >= 1 && message[i - 1] == '"')
                masked = jsonValueRange(message, after, false, valueBegin, valueEnd);
            if (masked)
                break;
        }
        if (!masked)
        {
            ++i;
            continue;
        }
        out.append(message, copied, valueBegin - copied);
        out += "***";
        copied = valueEnd;
        i = valueEnd;
    }
    out.append(message, copied, std::string_view::npos);
    return out;
}

std::string getLogPath()
{
    const std::string folder = executableFolder();
    if (!folder.empty() && !containsLogPathIdeograph(folder))
        return folder + "qzsdk.log";
    // In place of the fixed "D:\qzsdk.log".
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    std::string path(home);
    if (path.back() != '/')
        path.push_back('/');
    return path + "qzsdk.log";
}

void writeLog(std::string_view message)
{
    if (!sDebugLog)
        return;
    std::string line = formatLogTime();
    line += ' ';
    line += maskCredentials(message);
    line += "\r\n";

    std::lock_guard lock(s_logMutex);
    const std::string path = getLogPath();
    struct stat info;
    const bool isNew = path.empty() || ::stat(path.c_str(), &info) != 0 || info.st_size == 0;
    std::FILE* file = path.empty() ? nullptr : sdkLogOpen(path);
    if (!file)
    {
        std::fputs("无法打开文件\n", stdout);
        std::fflush(stdout);
        return;
    }
    if (isNew)
        std::fwrite("\xEF\xBB\xBF", 1, 3, file);
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void sdkLogSink(vorn::platform::LogSeverity, std::string_view line)
{
    writeLog(line);
}

} // namespace qznet
