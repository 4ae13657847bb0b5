#pragma once

#include "engine/services/Downloader.h"

#include <openssl/md5.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{
class IFileStream;
}

namespace ax::network
{

class DownloaderCURL;

// The state of one transfer of the libcurl downloader: file names, the open temporary file
// and its ".digest" side file (the raw MD5 state of the bytes the temporary file holds, so a
// later run resumes with an exact digest), counters, received bytes and the final error.
// - init on the caller's thread, openFiles on the download thread, then the two libcurl
//   callbacks, then DownloaderCURL::completeTask once.
// - A temporary file name belongs to one live task in the whole process.
class DownloadTaskCURL : public IDownloadTask
{
public:
    // Most bytes a data task may hold; larger bodies fail with libcurl's write error.
    static std::atomic<int64_t> maxDataTaskBytes;
    static constexpr int64_t kDefaultMaxDataTaskBytes = 2147483647;
    // Size of the digest file: OpenSSL's MD5 state as it lies in memory. The server's validator
    // of the bytes (the value a resume sends as If-Range) follows it, one line of at most
    // kMaxValidatorSize visible characters; a file without it resumes without If-Range.
    static constexpr size_t kDigestFileSize = 92;
    static constexpr size_t kMaxValidatorSize = 256;
    // The floor of progress: a transfer that gets fewer than floorBytes in any window of
    // floorSeconds fails (DL_TRANSFER_FAILED, libcurl's 42) and keeps its bytes for a resume.
    static constexpr int64_t kDefaultFloorBytes = 1024;
    static constexpr int kDefaultFloorSeconds = 30;
    // Any thread; the transfers started afterwards take it. Values of 0 or less give the defaults.
    static void setProgressFloor(int64_t bytes, int seconds);

    explicit DownloadTaskCURL(DownloaderCURL& owner);
    ~DownloadTaskCURL() override;

    void cancel() override;

    // False (with DL_DUPLICATE_TARGET) when another live task writes the same temporary file.
    bool init(std::string_view fileName, std::string_view tempSuffix);
    bool openFiles();
    static size_t writeCallback(char* data, size_t size, size_t count, void* state);
    static int progressCallback(void* task, int64_t totalToDownload, int64_t downloaded,
                                int64_t totalToUpload, int64_t uploaded);
    // Each response's status line and validators. At the end of a final response's headers
    // its validator is kept beside the digest, and a 200 to a range request sent with If-Range
    // (the server's file changed) starts the temporary file over.
    static size_t headerCallback(char* data, size_t size, size_t count, void* state);
    size_t readHeaderLine(std::string_view line);
    // The validator the digest file keeps for the temporary file's bytes; empty when none.
    std::string savedValidator();
    // The If-Range line a resume sends (owned here until the state goes); null without one.
    void* makeResumeHeaders(const std::string& validator);
    // True, once with the failure's text set, when the transfer fell below the floor.
    bool belowFloor();
    // 0 no checksum expected, 1 equal, 2 different; real gets the lower-case hex digest.
    int compareDigest(std::string_view expected, std::string& real);
    void copyProgress(const DownloadTask& task, int64_t expectedTotal);
    // While no length is known: the one the headers of a 200 or 206 answer announced, plus the
    // bytes resumed from (libcurl's progress callback may tell it only after body bytes came).
    void learnAnnouncedLength();
    // Bytes that the running MD5 state has hashed.
    int64_t digestedBytes() const;

    DownloaderCURL& owner;
    std::recursive_mutex _mutex;
    int64_t _expectedTotal = -1;
    int64_t _speed = 0;
    void* _easy = nullptr;
    std::atomic<bool> _cancelled{false};
    bool _alreadyComplete = false;
    int64_t _resumeOffset = 0;
    int64_t _sinceReport = 0;
    int64_t _receivedTotal = 0;
    // The task's maxBytes; set once the file passes it (or announces more).
    int64_t _maxFileBytes = 0;
    bool _pastMaxBytes = false;
    int _error = 0;
    int _libraryError = 0;
    std::string _errorText;
    std::string _fileName;
    std::string _tempFileName;
    std::string _digestFileName;
    // Logs the stop at _maxFileBytes once and marks the task.
    void stopPastMaxBytes(int64_t size);
    std::vector<unsigned char> _data;
    std::unique_ptr<IFileStream> _tempStream;
    std::unique_ptr<IFileStream> _digestStream;
    MD5_CTX _runningMd5;
    // The MD5 state came from a digest file rather than starting fresh.
    bool _digestLoaded = false;
    // HTTP status of a transfer that ended with libcurl's HTTP error.
    long _responseCode = 0;
    // The request URL, for log lines of the write callback.
    std::string _urlForLog;
    // This task holds its temporary file name in the registry.
    bool _nameRegistered = false;
    // The request headers (a curl_slist) and whether they hold If-Range.
    void* _requestHeaders = nullptr;
    bool _sentIfRange = false;
    // The response whose headers are being read: its status and validators.
    long _headerStatus = 0;
    std::string _etag;
    std::string _lastModified;
    std::string _contentRange;
    // Set when a 206 brought other bytes than those after the kept ones.
    std::string _rangeText;
    // The floor's window: its start and the bytes received then; _floorText once below it.
    std::chrono::steady_clock::time_point _windowStart{};
    int64_t _windowBytes = -1;
    int64_t _floorBytes = kDefaultFloorBytes;
    int _floorSeconds = kDefaultFloorSeconds;
    std::string _floorText;

    // Under _mutex.
    void setError(int error, int libraryError, std::string text);
    // Gives the temporary file name back to the registry, once.
    void releaseTempName();
    // Lower-case hex MD5 of a file's bytes; empty when it cannot be read.
    static std::string fileMd5(const std::string& path);
};

} // namespace ax::network
