#pragma once

#include "engine/base/FileStream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ax
{

// The client's own log file ("zumo.log" in the writable folder), independent of the
// engine log.
//
// - One logger per process: the Director creates it and destroys it with destroyGlobal;
//   the free functions below do nothing before it exists.
// - Lines whose level bit is outside the mask are dropped.
// - Asynchronous mode (the default) queues lines for a writer thread, which also rotates
//   full files; synchronous mode writes on the caller's thread, and the size check then
//   runs only at shutdown, so the current file keeps its name for the whole run.
// - Any thread may write.
class FileLogger
{
public:
    static constexpr int32_t LevelDebug = 1;
    static constexpr int32_t LevelInfo = 2;
    static constexpr int32_t LevelWarn = 4;
    static constexpr int32_t LevelError = 8;

    // Opens (truncating) <writable path>[<logFolder>/]<baseName>.log and becomes the
    // process-wide logger.
    FileLogger(std::string_view baseName, std::string_view logFolder, int32_t sizeLimit);
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    void write(int32_t level, std::string_view text);
    void writeInfo(std::string_view text);
    // A line from the script print functions, marked "[LUA-print] ".
    void writeLuaPrint(std::string_view text, int32_t level);

    void setSynchronous(bool synchronous);
    void setLevelMask(int32_t mask);

    // The path of the current file.
    std::string getCurrentFilePath() const;

    static FileLogger* getInstance();
    // Stops the writer thread, closes the file and frees the logger.
    static void destroyGlobal();

    // The time source of the stamps: 100-nanosecond units since 1970. Tests fix it.
    using TimeSource = int64_t (*)();
    static void setTimeSource(TimeSource source);

private:
    struct Record
    {
        bool luaPrint;
        int32_t level;
        std::string time;
        std::string text;
    };

    ~FileLogger();
    void submit(bool luaPrint, int32_t level, std::string_view text);
    void writeRecord(const Record& record);
    void rotateIfFull();
    void threadProc();

    FileStream _logFile;
    std::vector<Record> _queue;
    std::mutex _queueMutex;
    std::condition_variable _queueChanged;
    bool _stopping = false;
    std::thread _writer;

    // Guards the file, the byte counter and the console echo.
    mutable std::mutex _fileMutex;
    int32_t _fileNumber = 0;
    int32_t _sizeLimit;
    int64_t _byteCounter = 0;
    std::string _basePath;
    std::atomic<bool> _synchronous{false};
    std::atomic<int32_t> _levelMask{0};
};

// " YYYY-MM-DD hh:mm:ss.mmm " in local time for a time in 100-nanosecond units since
// 1970; empty when the local time cannot be computed.
std::string logTimestamp(int64_t units);
std::string logTimestamp();
// "DEBUG ", "INFO ", "WARN ", "ERRO " or "UNKNOWN ".
std::string_view logLevelName(int32_t level);

void logFileDebug(std::string_view text);
void logFileInfo(std::string_view text);
void logFileError(std::string_view text);

} // namespace ax
