// The digest side file is OpenSSL's MD5 state itself, which only the MD5_* functions expose
// (the EVP interface hides it); they are deprecated in OpenSSL 3, hence this file alone turns
// the warning off.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "engine/services/DownloadTaskCURL.h"

#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "engine/services/DownloaderCURL.h"

#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ax::network
{

static_assert(sizeof(MD5_CTX) == DownloadTaskCURL::kDigestFileSize, "the digest file holds one MD5_CTX");

std::atomic<int64_t> DownloadTaskCURL::maxDataTaskBytes{DownloadTaskCURL::kDefaultMaxDataTaskBytes};

namespace
{
std::atomic<int64_t> s_downloadFloorBytes{DownloadTaskCURL::kDefaultFloorBytes};
std::atomic<int> s_downloadFloorSeconds{DownloadTaskCURL::kDefaultFloorSeconds};
} // namespace

void DownloadTaskCURL::setProgressFloor(int64_t bytes, int seconds)
{
    s_downloadFloorBytes = bytes > 0 ? bytes : kDefaultFloorBytes;
    s_downloadFloorSeconds = seconds > 0 ? seconds : kDefaultFloorSeconds;
}

namespace
{

std::mutex& downloadTempNamesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& downloadTempNamesInUse()
{
    static std::set<std::string> names;
    return names;
}

// A saved MD5 state that OpenSSL can go on from: its pending bytes lie inside the 64-byte
// block and agree with its bit counter. Anything else would make MD5_Update copy past the block.
bool isUsableMd5State(const MD5_CTX& context)
{
    const uint64_t bits = (static_cast<uint64_t>(context.Nh) << 32) | context.Nl;
    return context.num < MD5_CBLOCK && bits % 8 == 0 && (bits / 8) % MD5_CBLOCK == context.num;
}

// The value of a header line "Name: value" when its name is `name` (any case), trimmed.
bool downloadHeaderValue(std::string_view line, std::string_view name, std::string& value)
{
    if (line.size() <= name.size() || line[name.size()] != ':')
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) !=
            std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    std::string_view rest = line.substr(name.size() + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    while (!rest.empty() &&
           (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' ' || rest.back() == '\t'))
        rest.remove_suffix(1);
    value.assign(rest);
    return true;
}

// A validator that can go back to the server as a header value: visible ASCII and spaces only.
bool isSendableValidator(std::string_view value)
{
    if (value.empty() || value.size() > DownloadTaskCURL::kMaxValidatorSize)
        return false;
    for (const char c : value)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// A Content-Range value "bytes START-END/TOTAL" whose START is `offset`.
bool rangeStartsAt(std::string_view value, int64_t offset)
{
    if (!value.starts_with("bytes "))
        return false;
    value.remove_prefix(6);
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    int64_t start = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), start);
    return error == std::errc() && end != value.data() && end != value.data() + value.size() && *end == '-' &&
           start == offset;
}

} // namespace

DownloadTaskCURL::DownloadTaskCURL(DownloaderCURL& owner)
    : owner(owner), _floorBytes(s_downloadFloorBytes.load()), _floorSeconds(s_downloadFloorSeconds.load())
{
    MD5_Init(&_runningMd5);
}

DownloadTaskCURL::~DownloadTaskCURL()
{
    curl_slist_free_all(static_cast<curl_slist*>(_requestHeaders));
    // A refused duplicate never registered the name, and a moved file gave it back already:
    // either way it may belong to another task now.
    releaseTempName();
}

void DownloadTaskCURL::releaseTempName()
{
    std::lock_guard<std::mutex> lock(downloadTempNamesMutex());
    if (_nameRegistered)
        downloadTempNamesInUse().erase(_tempFileName);
    _nameRegistered = false;
}

void DownloadTaskCURL::setError(int error, int libraryError, std::string text)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _error = error;
    _libraryError = libraryError;
    _errorText = std::move(text);
}

void DownloadTaskCURL::cancel()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _cancelled = true;
}

bool DownloadTaskCURL::init(std::string_view fileName, std::string_view tempSuffix)
{
    if (fileName.empty())
        return true;
    _fileName = fileName;
    _tempFileName = _fileName + std::string(tempSuffix);
    std::lock_guard<std::mutex> lock(downloadTempNamesMutex());
    if (!downloadTempNamesInUse().insert(_tempFileName).second)
    {
        _error = DL_DUPLICATE_TARGET;
        _libraryError = 0;
        _errorText = "More than one download file task write to same file:" + _tempFileName;
        return false;
    }
    _nameRegistered = true;
    return true;
}

bool DownloadTaskCURL::openFiles()
{
    if (_fileName.empty())
        return true;
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const size_t slash = _tempFileName.find_last_of("/\\");
    if (slash == std::string::npos)
    {
        setError(DL_INVALID_ARGUMENT, 0, "Can't find dirname in storagePath.");
        return false;
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string directory = _tempFileName.substr(0, slash + 1);
    // Beneath the writable folder the folders are reached (and made) without following a
    // link, as a save reaches them; elsewhere they are made as named.
    int folder = FileUtils::openSaveFolder(directory, true);
    if (folder < 0 && errno == ENOENT && files->createDirectories(directory))
        folder = FileUtils::openSaveFolder(directory, true);
    if (folder < 0)
    {
        setError(DL_DIRECTORY_FAILED, 0, "Can't create dir:" + directory);
        return false;
    }
    // The side files are opened by name: each must then be the file of that name in the
    // folder just reached, or a folder on the path was a link (or was swapped for one).
    const auto inFolder = [folder](const std::unique_ptr<IFileStream>& stream, const std::string& path)
    {
        struct stat held
        {
        };
        struct stat named
        {
        };
        return stream && ::fstat(stream->nativeHandle(), &held) == 0 &&
               ::fstatat(folder, path.substr(path.find_last_of("/\\") + 1).c_str(), &named,
                         AT_SYMLINK_NOFOLLOW) == 0 &&
               held.st_ino == named.st_ino && held.st_dev == named.st_dev;
    };
    _tempStream = files->openFileStream(_tempFileName, IFileStream::Mode::Append);
    if (!inFolder(_tempStream, _tempFileName))
    {
        _tempStream.reset();
        ::close(folder);
        setError(DL_FILE_OPEN_FAILED, 0, "Can't open file:" + _tempFileName);
        return false;
    }
    const int64_t size = _tempStream->length();
    _resumeOffset = size > 0 ? size : 0;
    _receivedTotal = _resumeOffset;

    _digestFileName = _tempFileName + ".digest";
    _digestStream = files->openFileStream(_digestFileName, IFileStream::Mode::ReadWrite);
    const bool digestInFolder = inFolder(_digestStream, _digestFileName);
    ::close(folder);
    if (!digestInFolder)
    {
        _digestStream.reset();
        _tempStream.reset();
        setError(DL_FILE_OPEN_FAILED, 0, "Can't open checksum file:" + _digestFileName);
        return false;
    }
    MD5_CTX saved;
    const int64_t digestSize = _digestStream->seek(0, 2);
    if (digestSize >= static_cast<int64_t>(kDigestFileSize) &&
        digestSize <= static_cast<int64_t>(kDigestFileSize + kMaxValidatorSize + 1) &&
        _digestStream->seek(0, 0) == 0 &&
        _digestStream->read(&saved, kDigestFileSize) == static_cast<int64_t>(kDigestFileSize) &&
        isUsableMd5State(saved))
    {
        _runningMd5 = saved;
        _digestLoaded = true;
    }
    else
    {
        MD5_Init(&_runningMd5);
    }
    return true;
}

size_t DownloadTaskCURL::writeCallback(char* data, size_t size, size_t count, void* userdata)
{
    auto* state = static_cast<DownloadTaskCURL*>(userdata);
    const size_t length = size * count;
    std::lock_guard<std::recursive_mutex> lock(state->_mutex);
    int64_t taken = 0;
    if (state->_tempStream && state->_maxFileBytes > 0)
    {
        // A length announced past the bound stops the transfer before its bytes are kept.
        if (state->_easy != nullptr)
            state->learnAnnouncedLength();
        const int64_t reached =
            std::max(state->_receivedTotal + static_cast<int64_t>(length), state->_expectedTotal);
        if (reached > state->_maxFileBytes)
        {
            state->stopPastMaxBytes(reached);
            return 0;
        }
    }
    if (state->_tempStream)
    {
        taken = state->_tempStream->write(data, static_cast<unsigned int>(length));
    }
    else
    {
        // An exception must not cross libcurl's C frames: a body that does not fit ends the
        // transfer with libcurl's write error instead.
        std::vector<unsigned char>& buffer = state->_data;
        const int64_t limit = maxDataTaskBytes.load();
        if (static_cast<int64_t>(buffer.size()) + static_cast<int64_t>(length) > limit)
        {
            AXLOGW("{}DownloaderCURL: data from \"{}\" exceeds {} bytes\n", state->_urlForLog, limit);
            return 0;
        }
        try
        {
            if (buffer.capacity() < buffer.size() + length && buffer.size() * 2 > buffer.capacity())
                buffer.reserve(
                    std::max<size_t>(buffer.size() + length,
                                     std::min<int64_t>(static_cast<int64_t>(buffer.size()) * 2, limit)));
            buffer.insert(buffer.end(), data, data + length);
        }
        catch (const std::bad_alloc&)
        {
            AXLOGW("{}DownloaderCURL: no memory for {} bytes of data from \"{}\"\n", buffer.size() + length,
                   state->_urlForLog);
            return 0;
        }
        taken = static_cast<int64_t>(length);
    }

    if (taken > 0)
    {
        state->_sinceReport += taken;
        state->_receivedTotal += taken;
        if (state->_digestStream)
        {
            // Only what reached the temporary file, so the saved state always describes it.
            MD5_Update(&state->_runningMd5, data, static_cast<size_t>(taken));
            state->_digestStream->seek(0, 0);
            state->_digestStream->write(&state->_runningMd5, kDigestFileSize);
        }
    }
    if (state->_easy != nullptr)
    {
        // The headers came before these bytes: the tick's next notice, which counts them, says
        // how many are expected even when libcurl's progress callback has not run yet.
        state->learnAnnouncedLength();
        curl_off_t speed = 0;
        if (curl_easy_getinfo(static_cast<CURL*>(state->_easy), CURLINFO_SPEED_DOWNLOAD_T, &speed) ==
            CURLE_OK)
            state->_speed = speed;
    }
    return taken > 0 ? static_cast<size_t>(taken) : 0;
}

int DownloadTaskCURL::progressCallback(void* userdata, int64_t totalToDownload, int64_t downloaded, int64_t,
                                       int64_t)
{
    auto* task = static_cast<DownloadTask*>(userdata);
    auto* state = task != nullptr ? static_cast<DownloadTaskCURL*>(task->implementation.get()) : nullptr;
    if (state == nullptr)
        return -1;
    if (state->_cancelled)
        return 1;
    // Only a 200 or 206 tells the file's length: a redirect's own body is not the file.
    if (state->_expectedTotal < 0 && totalToDownload > 0)
    {
        state->learnAnnouncedLength();
        // An announced length past the task's bound stops the transfer at once.
        std::lock_guard<std::recursive_mutex> lock(state->_mutex);
        if (state->_maxFileBytes > 0 && state->_expectedTotal > state->_maxFileBytes)
        {
            state->stopPastMaxBytes(state->_expectedTotal);
            return 1;
        }
    }
    try
    {
        if (state->belowFloor())
            return 1;
    }
    catch (const std::bad_alloc&)
    {
        return 1;
    }
    if (downloaded > 0 && task->background)
    {
        state->copyProgress(*task, -1);
        state->_sinceReport = 0;
        state->owner.onTaskProgress(*task);
    }
    return 0;
}

bool DownloadTaskCURL::belowFloor()
{
    // The window and the received count change only on the download thread, which calls this.
    const auto now = std::chrono::steady_clock::now();
    if (_windowBytes < 0)
    {
        _windowStart = now;
        _windowBytes = _receivedTotal;
        return false;
    }
    if (now - _windowStart < std::chrono::seconds(_floorSeconds))
        return false;
    const int64_t got = _receivedTotal - _windowBytes;
    if (got < _floorBytes)
    {
        _floorText = fmt::format("Transfer below its floor: {} bytes in {} s, at least {} needed", got,
                                 _floorSeconds, _floorBytes);
        return true;
    }
    _windowStart = now;
    _windowBytes = _receivedTotal;
    return false;
}

size_t DownloadTaskCURL::headerCallback(char* data, size_t size, size_t count, void* userdata)
{
    // An exception must not cross libcurl's C frames: without memory the transfer ends.
    try
    {
        return static_cast<DownloadTaskCURL*>(userdata)->readHeaderLine(std::string_view(data, size * count));
    }
    catch (const std::bad_alloc&)
    {
        AXLOGW("{}DownloaderCURL: no memory for a header line of \"{}\"\n",
               static_cast<DownloadTaskCURL*>(userdata)->_urlForLog);
        return 0;
    }
}

size_t DownloadTaskCURL::readHeaderLine(std::string_view line)
{
    DownloadTaskCURL* state = this;
    const size_t length = line.size();
    std::lock_guard<std::recursive_mutex> lock(state->_mutex);
    if (line.starts_with("HTTP/"))
    {
        // A new response (after a redirect or an interim answer): nothing of the last one holds.
        state->_headerStatus = 0;
        const size_t space = line.find(' ');
        if (space != std::string_view::npos)
            state->_headerStatus = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        state->_etag.clear();
        state->_lastModified.clear();
        state->_contentRange.clear();
        return length;
    }
    std::string value;
    if (downloadHeaderValue(line, "ETag", value))
        state->_etag = value;
    else if (downloadHeaderValue(line, "Last-Modified", value))
        state->_lastModified = value;
    else if (downloadHeaderValue(line, "Content-Range", value))
        state->_contentRange = value;
    if (line != "\r\n" && line != "\n")
        return length;
    if (state->_headerStatus != 200 && state->_headerStatus != 206)
        return length;
    if (!state->_tempStream || !state->_digestStream)
        return length;
    if (state->_headerStatus == 206 && state->_resumeOffset > 0 &&
        !rangeStartsAt(state->_contentRange, state->_resumeOffset))
    {
        // Other bytes than those after the kept ones: appended, they would make a file that
        // never was. The kept bytes cannot be resumed from this server.
        state->_rangeText =
            fmt::format("Requested range was not delivered by the server: \"{}\" for bytes {}-",
                        state->_contentRange, state->_resumeOffset);
        return 0;
    }
    if (state->_headerStatus == 200 && state->_resumeOffset > 0 && state->_sentIfRange)
    {
        // The server's file is no longer the one the kept bytes came from: it sends the new
        // one whole, which replaces them.
        if (!state->_tempStream->truncate(0))
        {
            AXLOGW("{}DownloaderCURL: can't start \"{}\" over for the changed \"{}\"\n", state->_tempFileName,
                   state->_urlForLog);
            return 0;
        }
        MD5_Init(&state->_runningMd5);
        state->_digestLoaded = false;
        state->_resumeOffset = 0;
        state->_receivedTotal = 0;
        state->_expectedTotal = -1;
        state->_windowBytes = -1;
    }
    // A weak tag does not name the bytes, and one that cannot go back as a header is no use:
    // the date does then.
    const std::string& validator = !state->_etag.starts_with("W/") && isSendableValidator(state->_etag)
                                       ? state->_etag
                                       : state->_lastModified;
    std::string record(reinterpret_cast<const char*>(&state->_runningMd5), kDigestFileSize);
    if (isSendableValidator(validator))
        record += validator + '\n';
    state->_digestStream->seek(0, 0);
    state->_digestStream->write(record.data(), static_cast<unsigned int>(record.size()));
    state->_digestStream->truncate(static_cast<int64_t>(record.size()));
    return length;
}

std::string DownloadTaskCURL::savedValidator()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!_digestStream || !_digestLoaded ||
        _digestStream->seek(kDigestFileSize, 0) != static_cast<int64_t>(kDigestFileSize))
        return {};
    char buffer[kMaxValidatorSize + 1];
    const int64_t got = _digestStream->read(buffer, sizeof(buffer));
    if (got <= 0)
        return {};
    const std::string_view text(buffer, static_cast<size_t>(got));
    const size_t end = text.find('\n');
    if (end == std::string_view::npos || !isSendableValidator(text.substr(0, end)))
        return {};
    return std::string(text.substr(0, end));
}

void* DownloadTaskCURL::makeResumeHeaders(const std::string& validator)
{
    curl_slist_free_all(static_cast<curl_slist*>(_requestHeaders));
    _requestHeaders = nullptr;
    _sentIfRange = false;
    if (validator.empty())
        return nullptr;
    curl_slist* headers = curl_slist_append(nullptr, ("If-Range: " + validator).c_str());
    _requestHeaders = headers;
    _sentIfRange = headers != nullptr;
    return headers;
}

void DownloadTaskCURL::stopPastMaxBytes(int64_t size)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!_pastMaxBytes)
        AXLOGW("{}DownloaderCURL: \"{}\" stops: its file reaches {} bytes, more than the {} its task takes\n",
               _urlForLog, size, _maxFileBytes);
    _pastMaxBytes = true;
}

int DownloadTaskCURL::compareDigest(std::string_view expected, std::string& real)
{
    if (expected.empty())
        return 0;
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    MD5_CTX copy = _runningMd5;
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_Final(digest, &copy);
    real = utils::bytesToHex(digest, sizeof(digest));
    return real == expected ? 1 : 2;
}

void DownloadTaskCURL::learnAnnouncedLength()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (_expectedTotal >= 0 || _easy == nullptr)
        return;
    auto* easy = static_cast<CURL*>(_easy);
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if ((status == 200 || status == 206) &&
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        _expectedTotal = length + _resumeOffset;
}

void DownloadTaskCURL::copyProgress(const DownloadTask& task, int64_t expectedTotal)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    task.progress.receivedSinceReport = _sinceReport;
    task.progress.receivedTotal = _receivedTotal;
    task.progress.bytesPerSecond = _speed;
    task.progress.expectedTotal = expectedTotal >= 0 ? expectedTotal : _expectedTotal;
}

int64_t DownloadTaskCURL::digestedBytes() const
{
    const uint64_t bits = (static_cast<uint64_t>(_runningMd5.Nh) << 32) | _runningMd5.Nl;
    return static_cast<int64_t>(bits / 8);
}

std::string DownloadTaskCURL::fileMd5(const std::string& path)
{
    std::unique_ptr<IFileStream> stream =
        FileUtils::getInstance()->openFileStream(path, IFileStream::Mode::Read);
    if (!stream)
        return {};
    MD5_CTX context;
    MD5_Init(&context);
    std::vector<unsigned char> chunk(64 * 1024);
    for (;;)
    {
        const int64_t got = stream->read(chunk.data(), static_cast<unsigned int>(chunk.size()));
        if (got < 0)
            return {};
        if (got == 0)
            break;
        MD5_Update(&context, chunk.data(), static_cast<size_t>(got));
    }
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_Final(digest, &context);
    return utils::bytesToHex(digest, sizeof(digest));
}

} // namespace ax::network

#pragma GCC diagnostic pop
