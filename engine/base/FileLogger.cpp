/*
 * Turns log calls from any thread into stamped lines in a file, echoing the shorter ones to
 * standard output. submit filters by level and stamps the line, then either queues it for
 * threadProc or, in synchronous mode, writes it at once through writeRecord. _queueMutex guards
 * the queue and the stop flag, _fileMutex the file, its number and the byte counter; neither is
 * held while the other is taken. The constructor sets the global pointer, and destroyGlobal clears
 * it and frees the logger.
 */
#include "engine/base/FileLogger.h"

#include "engine/base/FileUtils.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <system_error>

namespace ax
{

namespace
{
std::atomic<FileLogger*> fileLoggerInstance{nullptr};

int64_t fileLoggerSystemTime()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

std::atomic<FileLogger::TimeSource> fileLoggerTimeSource{&fileLoggerSystemTime};

constexpr size_t fileLoggerQueueReserve = 4096;
// Texts this long go to the file only.
constexpr size_t fileLoggerEchoLimit = 2048;
// The counted size of a line's time and level, whatever their real length.
constexpr int64_t fileLoggerLineOverhead = 20;

std::string fileLoggerFormat(bool luaPrint, std::string_view time, int32_t level, std::string_view text)
{
    if (luaPrint)
        return fmt::format("{}{}[LUA-print] {}\n", time, logLevelName(level), text);
    return fmt::format("{}{}{}\n", time, logLevelName(level), text);
}
// A log file is started afresh; a link left at its name is replaced, never followed, so the
// truncation never reaches a file outside the log folder.
void openLogFileFileLogger(FileStream& file, const std::string& path)
{
    struct stat info
    {
    };
    // lstat looks at the link itself, where stat would report its target. Write mode refuses to
    // open a link, so without the unlink the log would not open.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        ::unlink(path.c_str());
    file.open(path, FileStream::Mode::Write);
}

} // namespace

std::string logTimestamp(int64_t units)
{
    // One second is 10,000,000 units and one millisecond 10,000: 12345678 units give second 1 and,
    // from 1234 % 1000, millisecond 234.
    const time_t seconds = static_cast<time_t>(units / 10000000);
    const int milliseconds = static_cast<int>((units / 10000) % 1000);
    struct tm local = {};
    if (localtime_r(&seconds, &local) == nullptr)
        return {};
    return fmt::format(" {:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d} ", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       milliseconds);
}

std::string logTimestamp()
{
    return logTimestamp(fileLoggerTimeSource.load(std::memory_order_relaxed)());
}

std::string_view logLevelName(int32_t level)
{
    switch (level)
    {
    case FileLogger::LevelDebug:
        return "DEBUG ";
    case FileLogger::LevelInfo:
        return "INFO ";
    case FileLogger::LevelWarn:
        return "WARN ";
    case FileLogger::LevelError:
        return "ERRO ";
    default:
        return "UNKNOWN ";
    }
}

FileLogger::FileLogger(std::string_view baseName, std::string_view logFolder, int32_t sizeLimit)
    : _sizeLimit(sizeLimit)
{
    _queue.reserve(fileLoggerQueueReserve);
    fileLoggerInstance.store(this, std::memory_order_release);

    FileUtils* fileUtils = FileUtils::getInstance();
    const std::string writablePath = fileUtils->getWritablePath();
    if (!logFolder.empty())
    {
        const std::string folder = writablePath + std::string(logFolder);
        if (!fileUtils->isDirectoryExist(folder))
            fileUtils->createDirectories(folder); // a failure shows as a file that does not open
        _basePath = folder + "/" + std::string(baseName);
    }
    else
    {
        _basePath = writablePath + std::string(baseName);
    }
    openLogFileFileLogger(_logFile, _basePath + ".log");
    // Without its writer thread the logger writes each line as it comes.
    try
    {
        // Started in the body, when the members are constructed and the file has been opened,
        // since threadProc uses them from its own thread.
        _writer = std::thread([this] { threadProc(); });
    }
    catch (const std::system_error& error)
    {
        _synchronous = true;
        // Goes straight to writeRecord and so past the level mask, which is still 0 here and would
        // make submit drop the line.
        writeRecord(Record{false, LevelError, logTimestamp(),
                           std::string("FileLogger: can't start the writer thread (") + error.what() +
                               "); lines are written as they come"});
    }
}

FileLogger::~FileLogger()
{
    {
        std::lock_guard lock(_queueMutex);
        // Set under the lock, so the writer cannot check its wait condition, miss the flag and
        // then sleep through the notify.
        _stopping = true;
    }
    _queueChanged.notify_all();
    // There is no thread to join after a failed start. Otherwise the join has to finish before the
    // members the writer uses are destroyed.
    if (_writer.joinable())
        _writer.join();
}

void FileLogger::write(int32_t level, std::string_view text)
{
    submit(false, level, text);
}

void FileLogger::writeInfo(std::string_view text)
{
    submit(false, LevelInfo, text);
}

void FileLogger::writeLuaPrint(std::string_view text, int32_t level)
{
    submit(true, level, text);
}

void FileLogger::submit(bool luaPrint, int32_t level, std::string_view text)
{
    // Levels are single bits: a mask of 12 passes Warn (4) and Error (8) and drops Info (2). The
    // initial mask of 0 drops every line until setLevelMask changes it.
    if ((level & _levelMask) == 0)
        return;
    // Stamped on the caller's thread, so a line shows when it was logged, not when it was written.
    // The text is copied because the caller's view may be gone by the time the writer reads it.
    Record record{luaPrint, level, logTimestamp(), std::string(text)};
    if (_synchronous)
    {
        writeRecord(record);
        return;
    }
    {
        std::lock_guard lock(_queueMutex);
        _queue.push_back(std::move(record));
    }
    _queueChanged.notify_all();
}

void FileLogger::writeRecord(const Record& record)
{
    const std::string line = fileLoggerFormat(record.luaPrint, record.time, record.level, record.text);
    std::lock_guard lock(_fileMutex);
    _logFile.write(line.data(), static_cast<unsigned int>(line.size()));
    // An 80-byte text counts as 100, so the size limit is approximate.
    _byteCounter += static_cast<int64_t>(record.text.size()) + fileLoggerLineOverhead;
    if (record.text.size() < fileLoggerEchoLimit)
    {
        // One write, so echoed lines from several threads never interleave.
        const char* bytes = line.data();
        size_t left = line.size();
        while (left > 0)
        {
            const ssize_t written = ::write(STDOUT_FILENO, bytes, left);
            if (written <= 0)
                break;
            bytes += written;
            left -= static_cast<size_t>(written);
        }
    }
}

// Runs after a whole batch, so a file can grow past the limit before the next one starts. The
// names go from base.log to base1.log, then base2.log.
void FileLogger::rotateIfFull()
{
    std::lock_guard lock(_fileMutex);
    if (_byteCounter < _sizeLimit)
        return;
    ++_fileNumber;
    _byteCounter = 0;
    _logFile.close();
    openLogFileFileLogger(_logFile, _basePath + std::to_string(_fileNumber) + ".log");
}

void FileLogger::threadProc()
{
    std::vector<Record> batch;
    batch.reserve(fileLoggerQueueReserve);
    for (;;)
    {
        bool stopping = false;
        {
            std::unique_lock lock(_queueMutex);
            _queueChanged.wait(lock, [this] { return _stopping || !_queue.empty(); });
            stopping = _stopping;
            // batch is empty here, so the swap empties the queue without copying a line, and the
            // file is written with the queue unlocked.
            batch.swap(_queue);
        }
        _queueChanged.notify_all();
        for (const Record& record : batch)
            writeRecord(record);
        batch.clear();
        rotateIfFull();
        // Lines queued before the stop are all written before the file closes.
        if (stopping)
        {
            // A line may have been queued since the swap. If so, the loop goes round again, and
            // its wait returns at once because _stopping stays set.
            std::lock_guard lock(_queueMutex);
            if (_queue.empty())
                break;
        }
    }
    std::lock_guard lock(_fileMutex);
    _logFile.close();
}

// Affects later lines only. Those already queued still go through the writer thread, so a
// synchronous line can reach the file ahead of them.
void FileLogger::setSynchronous(bool synchronous)
{
    _synchronous = synchronous;
}

void FileLogger::setLevelMask(int32_t mask)
{
    _levelMask = mask;
}

std::string FileLogger::getCurrentFilePath() const
{
    std::lock_guard lock(_fileMutex);
    if (_fileNumber == 0)
        return _basePath + ".log";
    return _basePath + std::to_string(_fileNumber) + ".log";
}

FileLogger* FileLogger::getInstance()
{
    return fileLoggerInstance.load(std::memory_order_acquire);
}

void FileLogger::destroyGlobal()
{
    // The exchange gives the pointer to one caller only; a second call finds null and deletes
    // nothing. Pointers obtained earlier from getInstance must not be used afterwards.
    if (FileLogger* logger = fileLoggerInstance.exchange(nullptr, std::memory_order_acq_rel))
        delete logger;
}

void FileLogger::setTimeSource(TimeSource source)
{
    // Null restores the system clock, so logTimestamp can call the stored pointer without a check.
    fileLoggerTimeSource.store(source != nullptr ? source : &fileLoggerSystemTime, std::memory_order_relaxed);
}

void logFileDebug(std::string_view text)
{
    if (FileLogger* logger = FileLogger::getInstance())
        logger->write(FileLogger::LevelDebug, text);
}

void logFileInfo(std::string_view text)
{
    if (FileLogger* logger = FileLogger::getInstance())
        logger->write(FileLogger::LevelInfo, text);
}

void logFileError(std::string_view text)
{
    if (FileLogger* logger = FileLogger::getInstance())
        logger->write(FileLogger::LevelError, text);
}

} // namespace ax
