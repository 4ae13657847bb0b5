/*
 * Updates a package in a storage folder: checkUpdate fetches a version text, which is compared
 * with the stored one, and a difference leads to a package download, extraction on a worker thread
 * and a report to the delegate. The downloader's callbacks drive the steps in that order, and
 * _isDownloading keeps a second check out until the running one has ended. Stored versions live in
 * UserDefault under keys derived from the package URL. The worker only extracts; settings, search
 * paths and reports after it are handled back on the main thread.
 */
#include "game/resources/AssetsManager.h"

#include "engine/base/Director.h"
#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "engine/base/UserDefault.h"
#include "engine/services/Downloader.h"
#include "game/resources/UpdaterZipAccess.h"
#include "game/shell/UtilEx.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

namespace ax::extension
{

namespace
{

// This and the next constant are prefixes; makeVersionKey appends a number taken from the package
// URL.
const char* const kCurrentVersionKey = "current-version-code";
const char* const kDownloadedVersionKey = "downloaded-version-code";
const char* const kTemporaryPackageName = "axon-update-temp-package.zip";
// The longest accepted entry name is 511 bytes, since extractPackage refuses a name of 512 or
// more.
constexpr size_t kEntryNameSize = 512;

// Building a std::string from a null pointer is undefined, so null arguments become empty strings
// here.
std::string textOrEmpty(const char* text)
{
    return text ? std::string(text) : std::string();
}

// Entry names are appended directly to the result, so "save" must become "save/"; an empty path
// stays empty and does not turn into the root folder.
std::string withTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string lowerExtension(std::string_view path)
{
    std::string extension = FileUtils::getPathExtension(path);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

AssetsManager::ThreadStarter& threadStarter()
{
    // One starter shared by all managers, built on first use; while it is empty, startDetached
    // uses std::thread.
    static AssetsManager::ThreadStarter starter;
    return starter;
}

bool startDetached(std::function<void()> work)
{
    // A custom starter must return false only when the work will never run: the caller then
    // finishes and releases the manager itself, which the work would otherwise do a second time.
    if (threadStarter())
        return threadStarter()(std::move(work));
    try
    {
        std::thread(std::move(work)).detach();
        return true;
    }
    catch (const std::system_error&)
    {
        // The std::thread constructor throws when the system cannot start a thread; the caller
        // gets this as an ordinary failure.
        return false;
    }
}

// The delegate that create builds: each report goes to its callback when there is one.
class DelegateProtocolImpl : public AssetsManagerDelegateProtocol
{
public:
    DelegateProtocolImpl(AssetsManager::ErrorCallback error, AssetsManager::ProgressCallback progress,
                         AssetsManager::SuccessCallback success)
        : _error(std::move(error)), _progress(std::move(progress)), _success(std::move(success))
    {
    }
    void reportError(int code) override
    {
        if (_error)
            _error(code);
    }
    void reportProgress(int percent) override
    {
        if (_progress)
            _progress(percent);
    }
    void reportSuccess() override
    {
        if (_success)
            _success();
    }

private:
    AssetsManager::ErrorCallback _error;
    AssetsManager::ProgressCallback _progress;
    AssetsManager::SuccessCallback _success;
};

// Closes what extractPackage has open on every way out.
struct OpenArchive
{
    unzFile handle = nullptr;
    ~OpenArchive()
    {
        if (handle)
            unzClose(handle);
    }
};

} // namespace

AssetsManager::AssetsManager(const char* packageUrl, const char* versionFileUrl, const char* storagePath)
    : _storagePath(withTrailingSlash(textOrEmpty(storagePath))), _packageUrl(textOrEmpty(packageUrl)),
      _versionFileUrl(textOrEmpty(versionFileUrl)), _downloader(std::make_unique<network::Downloader>())
{
    _downloader->onTaskError = [this](const network::DownloadTask&, int errorCode, int, std::string_view)
    { onPackageError(errorCode); };
    _downloader->onTaskProgress = [this](const network::DownloadTask& task) { onPackageProgress(task); };
    _downloader->onDataTaskSuccess = [this](const network::DownloadTask&, std::vector<unsigned char>& data)
    { onVersionFileReceived(data); };
    _downloader->onFileTaskSuccess = [this](const network::DownloadTask&) { downloadAndUncompress(); };
}

AssetsManager::~AssetsManager()
{
    // The callbacks capture this, so the downloader goes first, while the other members still
    // exist.
    _downloader.reset();
}

AssetsManager* AssetsManager::create(const char* packageUrl, const char* versionFileUrl,
                                     const char* storagePath, ErrorCallback errorCallback,
                                     ProgressCallback progressCallback, SuccessCallback successCallback)
{
    auto* manager = new AssetsManager(packageUrl, versionFileUrl, storagePath);
    manager->_builtDelegate = std::make_unique<DelegateProtocolImpl>(
        std::move(errorCallback), std::move(progressCallback), std::move(successCallback));
    // The delegate is passed as a raw pointer; _builtDelegate keeps the object alive along with
    // the manager.
    manager->setDelegate(manager->_builtDelegate.get());
    // The caller must retain the result to keep it beyond the autorelease pool's next clearing.
    manager->autorelease();
    return manager;
}

void AssetsManager::setThreadStarter(ThreadStarter starter)
{
    threadStarter() = std::move(starter);
}

void AssetsManager::setPackageUrl(const char* packageUrl)
{
    // The version keys follow this URL, so a change during an update stores the result under the
    // new URL's key.
    _packageUrl = textOrEmpty(packageUrl);
}

void AssetsManager::setVersionFileUrl(const char* versionFileUrl)
{
    _versionFileUrl = textOrEmpty(versionFileUrl);
}

void AssetsManager::setStoragePath(const char* storagePath)
{
    // The worker reads this path while extracting, so it must not change until the update has
    // ended.
    _storagePath = withTrailingSlash(textOrEmpty(storagePath));
}

// Hashes the URL with 32-bit FNV-1a and prints the result as a signed number. With an empty URL
// the hash stays 2166136261, which as int32_t is -2128831035, so the key ends in "-2128831035".
// Changing the hash or the sign handling would orphan versions already stored.
std::string AssetsManager::makeVersionKey(const char* prefix) const
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : _packageUrl)
    {
        hash ^= c;
        hash *= 16777619u;
    }
    char key[256];
    std::snprintf(key, sizeof(key), "%s%zd", prefix, static_cast<ssize_t>(static_cast<int32_t>(hash)));
    return key;
}

std::string AssetsManager::temporaryPackagePath() const
{
    return _storagePath + kTemporaryPackageName;
}

std::string AssetsManager::getVersion()
{
    return std::string(
        UserDefault::getInstance()->getStringForKey(makeVersionKey(kCurrentVersionKey).c_str()));
}

void AssetsManager::deleteVersion()
{
    UserDefault::getInstance()->setStringForKey(makeVersionKey(kCurrentVersionKey).c_str(), "");
}

void AssetsManager::report(ErrorCode code)
{
    if (_delegate)
        _delegate->reportError(static_cast<int>(code));
}

bool AssetsManager::checkUpdate()
{
    if (_versionFileUrl.empty() || _isDownloading.load())
        return false;
    // onVersionFileReceived appends to _version, so text left from an earlier check would spoil
    // the comparison.
    _version.clear();
    _isDownloading = true;
    _downloader->createDownloadDataTask(_versionFileUrl);
    return true;
}

void AssetsManager::onVersionFileReceived(const std::vector<unsigned char>& data)
{
    _version.append(data.begin(), data.end());
    UserDefault* settings = UserDefault::getInstance();
    // The comparison is byte for byte, so even a trailing newline in the version file counts as a
    // different version.
    if (settings->getStringForKey(makeVersionKey(kCurrentVersionKey).c_str()) == _version)
    {
        report(ErrorCode::AlreadyCurrent);
        // The files extracted earlier are still needed when nothing is new, so their folder joins
        // the search paths here too.
        prependStoragePath();
        _isDownloading = false;
        return;
    }
    if (_versionFileUrl.empty() || _packageUrl.empty() || lowerExtension(_packageUrl) != ".zip")
    {
        _isDownloading = false;
        return;
    }
    _downloadedVersion = settings->getStringForKey(makeVersionKey(kDownloadedVersionKey).c_str());
    if (_downloadedVersion == _version)
    {
        downloadAndUncompress();
        return;
    }
    _downloader->createDownloadFileTask(_packageUrl, temporaryPackagePath());
}

void AssetsManager::onPackageProgress(const network::DownloadTask& task)
{
    // Version file tasks report progress through the same callback; the extension test keeps them
    // from the delegate.
    if (lowerExtension(task.requestURL) != ".zip" || !_delegate)
        return;
    // An unknown size (reported as 0 or below) gives 0.
    const int64_t expected = task.progress.expectedTotal;
    // Multiplying before dividing keeps the fraction: 150 of 600 bytes gives 15000 / 600 = 25,
    // where 150 / 600 would give 0.
    const int64_t percent = expected <= 0 ? 0 : task.progress.receivedTotal * 100 / expected;
    _delegate->reportProgress(static_cast<int>(percent));
}

// Serves failures of both the version file and the package, and clears the flag first so that the
// delegate may start a new check from its report.
void AssetsManager::onPackageError(int errorCode)
{
    _isDownloading = false;
    report(errorCode == network::DL_FILE_OPEN_FAILED ? ErrorCode::FileError : ErrorCode::NetworkError);
}

void AssetsManager::downloadAndUncompress()
{
    // The worker's result holds the manager until it has run on the main thread.
    retain();
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    const bool started = startDetached(
        [this, scheduler]
        {
            const bool extracted = extractPackage();
            // The result is posted and not handled on the worker; release comes last because it
            // may destroy the manager.
            scheduler->runOnAxonThread(
                [this, extracted]
                {
                    extractionFinished(extracted);
                    release();
                });
        });
    if (!started)
    {
        // No worker exists to post a result, so the failure is reported before this call returns,
        // and the retain above is balanced here.
        extractionFinished(false);
        release();
    }
}

void AssetsManager::extractionFinished(bool extracted)
{
    UserDefault* settings = UserDefault::getInstance();
    if (extracted)
    {
        // The version is recorded only after a complete extraction; a failure leaves the current
        // key alone, so the next check still sees the old version.
        settings->setStringForKey(makeVersionKey(kCurrentVersionKey).c_str(), _version);
        settings->setStringForKey(makeVersionKey(kDownloadedVersionKey).c_str(), "");
        settings->flush();
        prependStoragePath();
        FileUtils::getInstance()->removeFile(temporaryPackagePath());
        // Cleared before the report, so a success callback can call checkUpdate at once.
        _isDownloading = false;
        if (_delegate)
            _delegate->reportSuccess();
        return;
    }
    settings->setStringForKey(makeVersionKey(kDownloadedVersionKey).c_str(), "");
    settings->flush();
    _isDownloading = false;
    report(ErrorCode::ExtractError);
}

bool AssetsManager::extractPackage() const
{
    FileUtils* files = FileUtils::getInstance();
    const std::string archivePath = temporaryPackagePath();
    UpdaterZipAccess access(archivePath);
    // Declared after access and therefore destroyed before it, so the archive is closed while its
    // file functions still exist.
    OpenArchive archive{unzOpen2_64(archivePath.c_str(), &access.functions)};
    if (!archive.handle)
        return false;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive.handle, &global) != UNZ_OK)
        return false;
    UpdaterZipBudget budget(archivePath);
    for (ZPOS64_T index = 0; index < global.number_entry; ++index)
    {
        unz_file_info64 info{};
        char name[kEntryNameSize];
        if (unzGetCurrentFileInfo64(archive.handle, &info, name, sizeof(name), nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return false;
        // A name that does not fit is never cut into another path.
        if (info.size_filename >= kEntryNameSize)
            return false;
        // Built from the recorded length, not up to the first zero byte, so the name check sees
        // the whole name.
        const std::string entry(name, info.size_filename);
        // Must precede any use of the name in a path, because the entry is joined to the storage
        // path as it stands.
        if (!UtilEx::isSafeEntryName(entry))
            return false;
        const std::string fullPath = _storagePath + entry;
        // A trailing slash marks a folder entry, which has no data to extract.
        if (!entry.empty() && entry.back() == '/')
        {
            if (!files->isDirectoryExist(fullPath))
                budget.making(fullPath);
            if (!files->createDirectories(fullPath))
                return false;
        }
        else
        {
            // Archives need not hold folder entries.
            for (size_t slash = entry.find('/'); slash != std::string::npos;
                 slash = entry.find('/', slash + 1))
            {
                // For "res/ui/a.png" the slashes at 3 and 6 give "res" and then "res/ui", parents
                // before children.
                const std::string folder = _storagePath + entry.substr(0, slash);
                if (files->openFileStream(folder, IFileStream::Mode::Read))
                    continue;
                if (!files->isDirectoryExist(folder))
                    budget.making(folder);
                if (!files->createDirectories(folder))
                    return false;
            }
            // Checks the size the archive declares before anything is written for this entry; the
            // extraction below gets the budget as well.
            if (!budget.admit(entry, info.uncompressed_size))
            {
                budget.removeWritten();
                return false;
            }
            // Announced before the extraction, so the budget knows of the file even if writing
            // stops halfway.
            budget.writing(fullPath);
            if (!updaterZipExtractEntry(archive.handle, fullPath, &budget))
            {
                // A package past its size bound leaves nothing; other failures keep what was
                // extracted before them.
                if (budget.exceeded())
                    budget.removeWritten();
                return false;
            }
        }
        // Moving on from the last entry would return an end-of-list code and look like a failure,
        // so the step is skipped there.
        if (index + 1 < global.number_entry && unzGoToNextFile(archive.handle) != UNZ_OK)
            return false;
    }
    return true;
}

void AssetsManager::prependStoragePath()
{
    FileUtils* files = FileUtils::getInstance();
    std::vector<std::string> paths = files->getSearchPaths();
    // Search paths are tried in order, so being first lets extracted files take precedence over
    // those of the same name elsewhere.
    paths.insert(paths.begin(), _storagePath);
    files->setSearchPaths(paths);
}

} // namespace ax::extension
