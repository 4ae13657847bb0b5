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

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

namespace ax::network
{

static_assert(sizeof(MD5_CTX) == DownloadTaskCURL::kDigestFileSize, "the digest file holds one MD5_CTX");

std::atomic<int64_t> DownloadTaskCURL::maxDataTaskBytes{DownloadTaskCURL::kDefaultMaxDataTaskBytes};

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

} // namespace

DownloadTaskCURL::DownloadTaskCURL(DownloaderCURL& owner) : owner(owner)
{
    MD5_Init(&_runningMd5);
}

DownloadTaskCURL::~DownloadTaskCURL()
{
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
    if (!files->isDirectoryExist(directory) && !files->createDirectories(directory))
    {
        setError(DL_DIRECTORY_FAILED, 0, "Can't create dir:" + directory);
        return false;
    }
    _tempStream = files->openFileStream(_tempFileName, IFileStream::Mode::Append);
    if (!_tempStream)
    {
        setError(DL_FILE_OPEN_FAILED, 0, "Can't open file:" + _tempFileName);
        return false;
    }
    const int64_t size = _tempStream->length();
    _resumeOffset = size > 0 ? size : 0;
    _receivedTotal = _resumeOffset;

    _digestFileName = _tempFileName + ".digest";
    _digestStream = files->openFileStream(_digestFileName, IFileStream::Mode::ReadWrite);
    if (!_digestStream)
    {
        _tempStream.reset();
        setError(DL_FILE_OPEN_FAILED, 0, "Can't open checksum file:" + _digestFileName);
        return false;
    }
    MD5_CTX saved;
    if (_digestStream->seek(0, 2) == static_cast<int64_t>(kDigestFileSize) &&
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
    if (state->_expectedTotal < 0 && totalToDownload > 0)
    {
        // Once per transfer; the main thread's tick reads it under the lock.
        std::lock_guard<std::recursive_mutex> lock(state->_mutex);
        state->_expectedTotal = totalToDownload + state->_resumeOffset;
        if (state->_maxFileBytes > 0 && state->_expectedTotal > state->_maxFileBytes)
        {
            state->stopPastMaxBytes(state->_expectedTotal);
            return 1;
        }
    }
    if (downloaded > 0 && task->background)
    {
        state->copyProgress(*task, -1);
        state->_sinceReport = 0;
        state->owner.onTaskProgress(*task);
    }
    return 0;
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
