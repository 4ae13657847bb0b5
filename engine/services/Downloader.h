#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ax::network
{

// Result codes handed to Downloader::onTaskError.
constexpr int DL_OK = 0;
constexpr int DL_INVALID_ARGUMENT = -1;
constexpr int DL_FILE_OPEN_FAILED = -2;
constexpr int DL_TRANSFER_FAILED = -3;
constexpr int DL_DUPLICATE_TARGET = -4;
constexpr int DL_DIRECTORY_FAILED = -5;
constexpr int DL_REMOVE_FAILED = -6;
constexpr int DL_RENAME_FAILED = -7;
constexpr int DL_CHECKSUM_MISMATCH = -8;
constexpr int DL_ORIGIN_MISSING = -9;
// The file passed the most bytes its task may take (DownloadTask::maxBytes).
constexpr int DL_TOO_LARGE = -10;

struct DownloaderHints
{
    // Most transfers in flight at once; 0 means no limit.
    uint32_t countOfMaxProcessingTasks = 6;
    // Connect time-out of each transfer; 0 means none.
    int32_t timeoutInSeconds = 45;
    // Appended to a file task's storage path to name its temporary file.
    std::string tempFileNameSuffix = ".tmp";
};

// The per-transfer state that an implementation attaches to a started task.
class IDownloadTask
{
public:
    virtual ~IDownloadTask() = default;
    virtual void cancel() {}
};

// One download. A file task has a storage path, a data task has none.
class DownloadTask
{
public:
    struct Progress
    {
        // Size of the whole file, bytes kept from an earlier run included.
        int64_t expectedTotal = 0;
        int64_t receivedSinceReport = 0;
        int64_t receivedTotal = 0;
        int64_t bytesPerSecond = 0;
    };

    DownloadTask(std::string_view url, std::string_view identifier);
    DownloadTask(std::string_view url, std::string_view storagePath, std::string_view checksum,
                 std::string_view identifier, bool background, std::string_view caPath);
    virtual ~DownloadTask();

    // Ends a started transfer early with DL_TRANSFER_FAILED; does nothing before the start.
    void cancel() const;

    std::string identifier;
    std::string requestURL;
    std::string storagePath;
    std::string caCertificatePath;
    // Written by the downloader right before each progress report.
    mutable Progress progress;
    // Lower-case hex MD5 of the whole data; may be empty.
    std::string checksum;
    bool background = false;
    // The most bytes a file task's file may have, resumed bytes included; 0 for no bound. A
    // longer transfer stops at the bound (or at once when its length is announced) and ends
    // with DL_TOO_LARGE; its partial file is the caller's to remove.
    int64_t maxBytes = 0;
    std::unique_ptr<IDownloadTask> implementation;
};

// What a downloader implementation reports back to its front end.
class IDownloaderImpl
{
public:
    using ProgressCallback = std::function<void(const DownloadTask&)>;
    // (task, error code, internal code, text, received bytes: empty for file tasks); called
    // exactly once for every started task.
    using EndedCallback =
        std::function<void(const DownloadTask&, int, int, std::string_view, std::vector<unsigned char>&)>;

    virtual ~IDownloaderImpl() = default;
    // May reset the handle to empty when the task cannot even be queued.
    virtual void queueTask(std::shared_ptr<DownloadTask>& task) = 0;

    ProgressCallback onTaskProgress;
    EndedCallback onTaskEnded;
};

// File and data downloads over HTTP(S).
// - Assign the callbacks, then create tasks; each started task ends in exactly one of
//   onDataTaskSuccess, onFileTaskSuccess or onTaskError.
// - Foreground tasks report on the main thread from a scheduler tick; background tasks report
//   on the downloader's own thread.
// - A create call returns an empty handle when its arguments are bad (reported through
//   onTaskError at once) or another live task writes the same temporary file (no callback).
// - Destroying the downloader cancels its transfers; tasks not yet reported get no callback.
class Downloader
{
public:
    Downloader();
    explicit Downloader(const DownloaderHints& hints);
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    std::shared_ptr<const DownloadTask> createDownloadDataTask(std::string_view url,
                                                               std::string_view identifier = {});
    std::shared_ptr<const DownloadTask>
    createDownloadFileTask(std::string_view url, std::string_view storagePath,
                           std::string_view identifier = {}, std::string_view checksum = {},
                           bool background = false, std::string_view caPath = {}, int64_t maxBytes = 0);

    std::function<void(const DownloadTask&, std::vector<unsigned char>&)> onDataTaskSuccess;
    std::function<void(const DownloadTask&)> onFileTaskSuccess;
    std::function<void(const DownloadTask&)> onTaskProgress;
    std::function<void(const DownloadTask&, int errorCode, int errorCodeInternal, std::string_view errorStr)>
        onTaskError;

private:
    std::unique_ptr<IDownloaderImpl> _impl;
};

} // namespace ax::network
