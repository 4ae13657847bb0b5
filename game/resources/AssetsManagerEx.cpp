#include "game/resources/AssetsManagerEx.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JobSystem.h"
#include "engine/base/JsonReader.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/services/Downloader.h"
#include "game/resources/CloudUrlSigner.h"
#include "game/resources/UpdaterZipAccess.h"
#include "game/shell/UtilEx.h"

#include <fmt/format.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>

namespace ax::extension
{

namespace
{

using EventCode = EventAssetsManagerEx::EventCode;

const char* const kVersionId = "@version";
const char* const kManifestId = "@manifest";
const char* const kMoveFilesKey = "movefiles";
const char* const kDevManifestName = "vk_mod_dev_project.manifest";
const char* const kDevVersionName = "vk_mod_dev_version.manifest";
const char* const kTempExtension = ".temp";
// Written beside the manifest before the move's first rename: only a move the update began
// is finished by the next start.
const char* const kMoveMarkerExtension = ".moving";
// The downloader's partial files: the asset's path with this suffix, and ".digest" after it.
const char* const kPartialSuffix = ".tmp";
constexpr size_t kZipNameSize = 512;
constexpr int kMovesPerStep = 20;

std::string projectManifestName(std::string_view moduleName)
{
    return fmt::format("vk_{}_project.manifest", moduleName);
}

std::string versionFileName(std::string_view moduleName)
{
    return fmt::format("vk_{}_version.manifest", moduleName);
}

// The folder part of a path: up to its last "/" or "\".
std::string folderOf(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// A manifest "md5" the downloader can check: 32 hexadecimal digits, lower-cased.
std::string checksumOf(const std::string& md5)
{
    if (md5.size() != 32)
        return {};
    std::string lower(md5);
    for (char& c : lower)
    {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// Whether the asset path begins with one of the files the update keeps at the top of the
// temporary folder ("." segments and repeated separators aside): an asset there, or a folder
// in its place, would replace or block the manager's own manifest, its temporary copy, the
// version file or the move's marker.
bool namesOwnFile(std::string_view path, const std::vector<std::string>& ownNames)
{
    for (size_t start = 0; start <= path.size();)
    {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".")
            return std::find(ownNames.begin(), ownNames.end(), segment) != ownNames.end();
        start = end + 1;
    }
    return false;
}

// The name the file writer gives the new content before it renames it over the old:
// ".new-", 12 hexadecimal digits, ".tmp".
bool isWriterTemporary(std::string_view name)
{
    if (name.size() != 21 || !name.starts_with(".new-") || !name.ends_with(".tmp"))
        return false;
    return std::all_of(name.begin() + 5, name.begin() + 17,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Keeps an object alive through a step that may let go of the last other reference: the
// object goes at the next drain of the autorelease pool instead of in the middle.
struct HoldWhileRunning
{
    explicit HoldWhileRunning(Object* object) : held(object) { held->retain(); }
    ~HoldWhileRunning() { held->autorelease(); }
    HoldWhileRunning(const HoldWhileRunning&) = delete;
    HoldWhileRunning& operator=(const HoldWhileRunning&) = delete;
    Object* held;
};

// Closes the zip on every way out of decompress.
struct ZipReader
{
    unzFile handle = nullptr;
    ~ZipReader()
    {
        if (handle)
            unzClose(handle);
    }
};

} // namespace

AssetsManagerEx* AssetsManagerEx::create(std::string_view moduleName, std::string_view baseUrl,
                                         std::string_view storagePath)
{
    auto* manager = new AssetsManagerEx(moduleName, baseUrl, storagePath);
    manager->autorelease();
    return manager;
}

AssetsManagerEx::AssetsManagerEx(std::string_view moduleName, std::string_view baseUrl,
                                 std::string_view storagePath)
    : _baseUrl(baseUrl), _moduleName(moduleName)
{
    _manifestUrl = projectManifestName(_moduleName);
    _devMode = _moduleName.size() >= 3 && _moduleName.compare(0, 3, "dev") == 0;

    _eventDispatcher = Director::getInstance()->getEventDispatcher();
    _eventName = assetsManagerEventName(this);
    _fileUtils = FileUtils::getInstance();

    const unsigned threads = std::thread::hardware_concurrency();
    _maxConcurrentTask = static_cast<int>(std::clamp(threads, 4u, 8u));
    network::DownloaderHints hints;
    hints.countOfMaxProcessingTasks = static_cast<uint32_t>(_maxConcurrentTask);
    hints.timeoutInSeconds = 45;
    hints.tempFileNameSuffix = kPartialSuffix;
    _downloader = std::make_shared<network::Downloader>(hints);
    // A listener may let the manager go inside an event: each entry holds it until the
    // autorelease pool drains.
    _downloader->onTaskError = [this](const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                      std::string_view errorStr)
    {
        HoldWhileRunning hold(this);
        ++_taskErrorsSeen;
        onError(task, errorCode, errorCodeInternal, errorStr);
    };
    _downloader->onTaskProgress = [this](const network::DownloadTask& task)
    {
        HoldWhileRunning hold(this);
        if (refusedPastDeclaredSize(task))
            return;
        onProgress(static_cast<double>(task.progress.expectedTotal),
                   static_cast<double>(task.progress.receivedTotal), task.requestURL, task.identifier);
    };
    _downloader->onFileTaskSuccess = [this](const network::DownloadTask& task)
    {
        HoldWhileRunning hold(this);
        onSuccess(task.requestURL, task.storagePath, task.identifier);
    };

    setStoragePath(storagePath);
    const std::string manifestName = _devMode ? kDevManifestName : projectManifestName(_moduleName);
    const std::string versionName = _devMode ? kDevVersionName : versionFileName(_moduleName);
    _tempVersionPath = _tempStoragePath + versionName;
    _cacheManifestPath = _storagePath + manifestName;
    _cacheVersionPath = _storagePath + versionName;
    _tempManifestPath = _tempStoragePath + manifestName + kTempExtension;
    if (_devMode)
    {
        _manifestUrl = kDevManifestName;
        // Up to date only at exactly the remote version; any difference updates.
        _versionCompareHandle = [](std::string_view a, std::string_view b) { return a == b ? 1 : -1; };
    }
    initManifests();
}

AssetsManagerEx::~AssetsManagerEx()
{
    _downloader->onTaskError = nullptr;
    _downloader->onTaskProgress = nullptr;
    _downloader->onFileTaskSuccess = nullptr;
    _downloader.reset();
    if (Director* director = Director::getInstance())
        if (Scheduler* scheduler = director->getScheduler())
            scheduler->unscheduleByKey(kMoveFilesKey, this);
    releaseManifests();
}

void AssetsManagerEx::setStoragePath(std::string_view storagePath)
{
    _storagePath = storagePath;
    if (!_storagePath.empty() && _storagePath.back() != '/')
        _storagePath += '/';
    _fileUtils->createDirectories(_storagePath);
    _tempStoragePath = _storagePath + "_temp";
    if (_tempStoragePath.back() != '/')
        _tempStoragePath += '/';
    _fileUtils->createDirectories(_tempStoragePath);
}

void AssetsManagerEx::releaseManifests()
{
    if (_tempManifest && _tempManifest != _localManifest && _tempManifest != _remoteManifest)
        _tempManifest->release();
    _tempManifest = nullptr;
    if (_localManifest)
        _localManifest->release();
    _localManifest = nullptr;
    if (_remoteManifest)
        _remoteManifest->release();
    _remoteManifest = nullptr;
    _localAssets = nullptr;
}

void AssetsManagerEx::initManifests()
{
    _inited = true;
    finishInterruptedMove();
    _localManifest = new Manifest(_moduleName, _baseUrl, _storagePath);
    loadLocalManifest();
    _tempManifest = new Manifest(_moduleName, _baseUrl, _storagePath);
    _tempManifest->parseManifestFile(_tempManifestPath);
    if (_fileUtils->isFileExist(_tempManifestPath) && !_tempManifest->isLoaded())
    {
        _fileUtils->removeDirectory(_tempStoragePath);
        _tempManifest->release();
        _tempManifest = nullptr;
    }
    _remoteManifest = new Manifest(_moduleName, _baseUrl, _storagePath);
}

void AssetsManagerEx::loadLocalManifest()
{
    Manifest* cached = nullptr;
    if (_fileUtils->isFileExist(_cacheManifestPath))
    {
        cached = new Manifest(_moduleName, _baseUrl, _storagePath);
        cached->parseManifestFile(_cacheManifestPath);
        if (!cached->isLoaded())
        {
            _fileUtils->removeFile(_cacheManifestPath);
            cached->release();
            cached = nullptr;
        }
    }
    const std::vector<std::string> kept = _fileUtils->getSearchPaths();
    if (cached)
    {
        // Without the cache's own paths, so that the package's manifest is the one found.
        std::vector<std::string> trimmed = kept;
        for (const std::string& path : cached->getSearchPaths())
        {
            auto at = std::find(trimmed.begin(), trimmed.end(), path);
            if (at != trimmed.end())
                trimmed.erase(at);
        }
        _fileUtils->setSearchPaths(trimmed);
    }
    _localManifest->parseManifestFile(_manifestUrl);
    if (cached)
        _fileUtils->setSearchPaths(kept);
    if (!_localManifest->isLoaded())
        _localManifest->loadDefaultManifest();
    if (_localManifest->isLoaded())
    {
        if (cached)
        {
            if (_localManifest->isNewerThan(*cached, _versionCompareHandle))
            {
                // The package is newer than what was downloaded before: start over.
                _fileUtils->removeDirectory(_storagePath);
                _fileUtils->createDirectories(_storagePath);
                cached->release();
            }
            else
            {
                _localManifest->release();
                _localManifest = cached;
            }
        }
        _localAssets = &_localManifest->assets();
        _localManifest->applySearchPaths();
    }
    else if (cached)
    {
        cached->release();
    }
    if (!_localManifest->isLoaded())
        dispatchUpdateEvent(EventCode::NoLocalManifest);
}

void AssetsManagerEx::dispatchUpdateEvent(EventCode code, std::string_view assetId, std::string_view message,
                                          int curleCode, int curlmCode)
{
    switch (code)
    {
    case EventCode::NoLocalManifest:
    case EventCode::ManifestDownloadError:
    case EventCode::ManifestParseError:
    case EventCode::UpToDate:
    case EventCode::FileUpdateError:
    case EventCode::UpdateDone:
    case EventCode::UpdateIncomplete:
    case EventCode::UnzipError:
        _updateEntry = 0;
        break;
    case EventCode::UpdateAvailable:
        // A found version ends a check, not an update.
        if (_updateEntry == 1)
            _updateEntry = 0;
        break;
    default:
        break;
    }
    EventAssetsManagerEx event(_eventName, this, code, _percent, _percentByFile, assetId, message, curleCode,
                               curlmCode);
    if (_eventDispatcher)
        _eventDispatcher->dispatchEvent(&event);
}

void AssetsManagerEx::checkUpdate()
{
    if (_updateEntry != 0)
    {
        AXLOGE("{}AssetsManagerEx::checkUpdate, updateEntry isn't NONE\n");
        return;
    }
    if (!_inited || !_localManifest || !_localManifest->isLoaded())
    {
        dispatchUpdateEvent(EventCode::NoLocalManifest);
        return;
    }
    _updateEntry = 1;
    switch (_updateState)
    {
    case State::UNCHECKED:
    case State::PREDOWNLOAD_VERSION:
        downloadVersion();
        break;
    case State::NEED_UPDATE:
    case State::FAIL_TO_UPDATE:
        dispatchUpdateEvent(EventCode::UpdateAvailable);
        break;
    case State::UP_TO_DATE:
        dispatchUpdateEvent(EventCode::UpToDate);
        break;
    default:
        break;
    }
}

void AssetsManagerEx::update()
{
    if (_updateEntry != 0)
    {
        AXLOGE("{}AssetsManagerEx::update, updateEntry isn't NONE\n");
        return;
    }
    if (!_inited || !_localManifest || !_localManifest->isLoaded())
    {
        dispatchUpdateEvent(EventCode::NoLocalManifest);
        return;
    }
    _updateEntry = 2;
    switch (_updateState)
    {
    case State::UNCHECKED:
        _updateState = State::PREDOWNLOAD_VERSION;
        [[fallthrough]];
    case State::PREDOWNLOAD_VERSION:
        downloadVersion();
        break;
    case State::VERSION_LOADED:
        parseVersion();
        break;
    case State::PREDOWNLOAD_MANIFEST:
        downloadManifest();
        break;
    case State::MANIFEST_LOADED:
        parseManifest();
        break;
    case State::NEED_UPDATE:
    case State::FAIL_TO_UPDATE:
        if (_remoteManifest && _remoteManifest->isLoaded())
        {
            startUpdate();
        }
        else
        {
            _updateState = State::PREDOWNLOAD_MANIFEST;
            downloadManifest();
        }
        break;
    case State::UPDATING:
    case State::UNZIPPING:
    case State::UP_TO_DATE:
        _updateEntry = 0;
        break;
    default:
        break;
    }
}

bool AssetsManagerEx::startDownload(const Manifest::DownloadEntry& entry, std::string_view identifier)
{
    // The bytes a refused transfer left are another file's: they are not resumed.
    if (_lengthRefused.erase(std::string(identifier)) != 0)
        removePartialDownload(entry.storagePath);
    std::string checksum;
    if (_remoteManifest)
    {
        const auto& assets = _remoteManifest->assets();
        if (auto found = assets.find(std::string(identifier)); found != assets.end())
            checksum = checksumOf(found->second.md5);
    }
    const uint64_t errorsBefore = _taskErrorsSeen;
    return _downloader->createDownloadFileTask(CloudUrlSigner::getInstance()->sign(entry.url),
                                               entry.storagePath, identifier, checksum) ||
           _taskErrorsSeen != errorsBefore;
}

void AssetsManagerEx::removePartialDownload(const std::string& path)
{
    for (const std::string& side : {path + kPartialSuffix, path + kPartialSuffix + ".digest"})
        if (_fileUtils->isFileExist(side))
            _fileUtils->removeFile(side);
}

void AssetsManagerEx::downloadVersion()
{
    if (_updateState != State::UNCHECKED && _updateState != State::PREDOWNLOAD_VERSION)
        return;
    const std::string url = _localManifest->getVersionFileUrl();
    if (!url.empty())
    {
        _updateState = State::DOWNLOADING_VERSION;
        // A manifest is read whole, from its start: its transfer stops where the reader would
        // refuse it.
        removePartialDownload(_tempVersionPath);
        _downloader->createDownloadFileTask(CloudUrlSigner::getInstance()->sign(url), _tempVersionPath,
                                            kVersionId, {}, false, {}, kMaxJsonTextBytes);
        return;
    }
    _updateState = State::PREDOWNLOAD_MANIFEST;
    downloadManifest();
}

void AssetsManagerEx::parseVersion()
{
    if (_updateState != State::VERSION_LOADED)
        return;
    _remoteManifest->parseVersionFile(_tempVersionPath);
    if (!_remoteManifest->isVersionLoaded())
    {
        _updateState = State::PREDOWNLOAD_MANIFEST;
        downloadManifest();
        return;
    }
    if (_localManifest->isNewerThan(*_remoteManifest, _versionCompareHandle))
    {
        _fileUtils->renameFile(_tempVersionPath, _cacheVersionPath);
        _updateState = State::UP_TO_DATE;
        _fileUtils->removeDirectory(_tempStoragePath);
        dispatchUpdateEvent(EventCode::UpToDate);
        return;
    }
    // The new version file joins the storage folder with the new manifest, at the end of the
    // move: before that it would name a version the installed files do not have.
    _remoteVersionText = _fileUtils->getStringFromFile(_tempVersionPath);
    _fileUtils->removeFile(_tempVersionPath);
    _updateState = State::NEED_UPDATE;
    if (_updateEntry == 2)
    {
        dispatchUpdateEvent(EventCode::UpdateAvailable);
        _updateState = State::PREDOWNLOAD_MANIFEST;
        downloadManifest();
    }
    else
    {
        dispatchUpdateEvent(EventCode::UpdateAvailable);
    }
}

void AssetsManagerEx::downloadManifest()
{
    if (_updateState != State::PREDOWNLOAD_MANIFEST)
        return;
    const std::string url = _remoteManifest->isVersionLoaded() ? _remoteManifest->getManifestFileUrl()
                                                               : _localManifest->getManifestFileUrl();
    if (url.empty())
    {
        dispatchUpdateEvent(EventCode::ManifestDownloadError);
        _updateState = State::UNCHECKED;
        return;
    }
    _updateState = State::DOWNLOADING_MANIFEST;
    removePartialDownload(_tempManifestPath);
    _downloader->createDownloadFileTask(CloudUrlSigner::getInstance()->sign(url), _tempManifestPath,
                                        kManifestId, {}, false, {}, kMaxJsonTextBytes);
}

void AssetsManagerEx::parseManifest()
{
    if (_updateState != State::MANIFEST_LOADED)
        return;
    _remoteManifest->parseManifestFile(_tempManifestPath);
    if (!_remoteManifest->isLoaded())
    {
        dispatchUpdateEvent(EventCode::ManifestParseError);
        _updateState = State::UNCHECKED;
        return;
    }
    if (_localManifest->isNewerThan(*_remoteManifest, _versionCompareHandle))
    {
        _updateState = State::UP_TO_DATE;
        _fileUtils->removeDirectory(_tempStoragePath);
        dispatchUpdateEvent(EventCode::UpToDate);
        return;
    }
    _updateState = State::NEED_UPDATE;
    dispatchUpdateEvent(EventCode::UpdateAvailable);
    if (_updateEntry == 2)
        startUpdate();
}

void AssetsManagerEx::onSuccess(std::string_view, std::string_view storagePath, std::string_view customId)
{
    if (customId == kVersionId)
    {
        _updateState = State::VERSION_LOADED;
        parseVersion();
        return;
    }
    if (customId == kManifestId)
    {
        _updateState = State::MANIFEST_LOADED;
        parseManifest();
        return;
    }
    const std::string id(customId);
    const Manifest::AssetEntry* asset = nullptr;
    if (_remoteManifest)
    {
        const auto& assets = _remoteManifest->assets();
        if (auto found = assets.find(id); found != assets.end())
            asset = &found->second;
    }
    if (asset)
    {
        if (_verifyCallback && !_verifyCallback(storagePath, *asset))
        {
            fileError(id, "Asset file verification failed after downloaded", 0, 0);
            return;
        }
        if (asset->compressed)
        {
            _compressedQueue.emplace_back(id, std::string(storagePath));
            pumpDecompression();
            return;
        }
    }
    fileSuccess(id, storagePath);
}

void AssetsManagerEx::onError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                              std::string_view errorStr)
{
    // The bytes of a manifest stopped at the reader's bound are no manifest: nothing of them is
    // kept for a resume.
    if ((task.identifier == kVersionId || task.identifier == kManifestId) &&
        errorCode == network::DL_TOO_LARGE)
        for (const std::string& side : {task.storagePath + ".tmp", task.storagePath + ".tmp.digest"})
            if (_fileUtils->isFileExist(side))
                _fileUtils->removeFile(side);
    if (task.identifier == kManifestId && errorCode == network::DL_TOO_LARGE)
    {
        dispatchUpdateEvent(EventCode::ManifestParseError, task.identifier, errorStr, errorCode,
                            errorCodeInternal);
        _updateState = State::UNCHECKED;
        return;
    }
    if (task.identifier == kVersionId)
    {
        // Without a version file the project manifest decides.
        _updateState = State::PREDOWNLOAD_MANIFEST;
        downloadManifest();
        return;
    }
    if (task.identifier == kManifestId)
    {
        dispatchUpdateEvent(EventCode::ManifestDownloadError, task.identifier, errorStr, errorCode,
                            errorCodeInternal);
        _updateState = State::FAIL_TO_UPDATE;
        return;
    }
    fileError(task.identifier, errorStr, errorCode, errorCodeInternal);
}

void AssetsManagerEx::onProgress(double total, double downloaded, std::string_view, std::string_view customId)
{
    if (customId == kVersionId || customId == kManifestId)
    {
        // An unknown size reports 0, never a division by zero.
        _percent = total > 0 ? static_cast<float>(downloaded * 100 / total) : 0.0f;
        dispatchUpdateEvent(EventCode::Progress, customId);
        return;
    }
    const std::string id(customId);
    auto known = _downloadedSize.find(id);
    if (known == _downloadedSize.end())
    {
        setTempAssetState(id, Manifest::AssetState::Downloading);
        _downloadedSize.emplace(id, downloaded);
        _downloadedTotal += downloaded;
        auto unit = _downloadUnits.find(id);
        if (unit != _downloadUnits.end() && unit->second.size == 0)
        {
            _totalSize += total;
            ++_sizeCollected;
            if (_sizeCollected == _totalToDownload)
                _totalEnabled = true;
        }
    }
    else
    {
        _downloadedTotal += downloaded - known->second;
        known->second = downloaded;
    }
    if (!_totalEnabled || _updateState != State::UPDATING)
        return;
    // A running total: a sum over every asset on each event made the update quadratic.
    const float percent = _totalSize > 0 ? static_cast<float>(100 * _downloadedTotal / _totalSize) : 0.0f;
    if (static_cast<int>(percent) != static_cast<int>(_percent))
    {
        _percent = percent;
        dispatchUpdateEvent(EventCode::Progress, id);
    }
}

std::vector<std::string> AssetsManagerEx::ownNames() const
{
    const std::string manifestName = _devMode ? kDevManifestName : projectManifestName(_moduleName);
    const std::string versionName = _devMode ? kDevVersionName : versionFileName(_moduleName);
    return {manifestName, manifestName + kTempExtension, manifestName + kMoveMarkerExtension, versionName};
}

bool AssetsManagerEx::refusedPastDeclaredSize(const network::DownloadTask& task)
{
    const auto unit = _downloadUnits.find(task.identifier);
    if (unit == _downloadUnits.end() || unit->second.size <= 0)
        return false;
    if (_lengthRefused.count(task.identifier) != 0)
        return true;
    const int64_t announced = std::max(task.progress.expectedTotal, task.progress.receivedTotal);
    // The size is read as a float: one step of its precision above it still holds the file.
    const double declared = std::nextafter(unit->second.size, std::numeric_limits<float>::max());
    if (static_cast<double>(announced) <= declared)
        return false;
    // The manifest's size is the asset's: a longer transfer is another file, or no end at all.
    AXLOGW("{}AssetsManagerEx: asset {} refused: the transfer announces {} bytes, the manifest declares {}\n",
           task.identifier, announced, static_cast<int64_t>(unit->second.size));
    _lengthRefused.insert(task.identifier);
    task.cancel();
    return true;
}

void AssetsManagerEx::setTempAssetState(std::string_view key, Manifest::AssetState state)
{
    if (_tempManifest)
        _tempManifest->setAssetState(key, state);
}

void AssetsManagerEx::startUpdate()
{
    if (_updateState != State::NEED_UPDATE)
        return;
    // The lists of changes and downloads are a few times the manifest; memory that runs out
    // while they are made fails this update, not the frame loop the callback runs in.
    // No transfer has started while they are made, so the update ends whole.
    std::string started;
    UpdateStart start = UpdateStart::Ended;
    try
    {
        start = beginUpdate(started);
    }
    catch (const std::bad_alloc&)
    {
        AXLOGW("{}AssetsManagerEx: the update of \"{}\" stops: its lists of assets do not fit in memory\n",
               _moduleName);
        abandonUpdate();
        return;
    }
    if (start == UpdateStart::NothingToFetch)
        updateSucceed();
    if (start != UpdateStart::Fetch)
        return;
    queueDownload();
    dispatchUpdateEvent(EventCode::Progress, {}, started);
}

void AssetsManagerEx::abandonUpdate()
{
    _downloadUnits.clear();
    std::vector<std::string>().swap(_queue);
    _compressedQueue.clear();
    _downloadedSize.clear();
    _failedUnits.clear();
    _totalToDownload = _totalWaitToDownload = 0;
    _totalSize = 0;
    _sizeCollected = 0;
    // What the manifest built goes with it: the next check reads it again.
    if (_tempManifest == _remoteManifest)
        _tempManifest = nullptr;
    if (_remoteManifest)
        _remoteManifest->release();
    _remoteManifest = new Manifest(_moduleName, _baseUrl, _storagePath);
    _updateState = State::UNCHECKED;
    dispatchUpdateEvent(EventCode::ManifestParseError);
}

AssetsManagerEx::UpdateStart AssetsManagerEx::beginUpdate(std::string& started)
{
    _updateState = State::UPDATING;
    _failedUnits.clear();
    _downloadUnits.clear();
    _compressedQueue.clear();
    _downloadedSize.clear();
    _downloadedTotal = 0;
    _totalToDownload = _totalWaitToDownload = 0;
    _nextSavePoint = 0;
    _totalSize = 0;
    _sizeCollected = 0;
    _percentByFile = _percent = 0;
    _totalEnabled = false;

    // A manifest whose text cannot be stored (storeToFile says why) fails the update before any
    // asset is fetched: the update could neither resume nor install without it.
    if (_tempManifest && _tempManifest->isLoaded() && _tempManifest->sameVersionAs(*_remoteManifest))
    {
        // Every changed asset that is not recorded as done, whatever state the read-back
        // manifest holds for it: a manifest stored before its states, or replaced by the
        // manifest's own download, records none.
        if (!collectDownloadUnits(*_tempManifest, true))
            return UpdateStart::Ended;
        if (_tempManifest->storeToFile(_tempManifestPath) == Manifest::StoreResult::TooLarge)
        {
            abandonUpdate();
            return UpdateStart::Ended;
        }
        _totalToDownload = _totalWaitToDownload = static_cast<int>(_downloadUnits.size());
        fillQueue();
        started = fmt::format("Resuming from previous unfinished update, {} files remains to be finished.",
                              _totalToDownload);
        return UpdateStart::Fetch;
    }
    // Checked before the temporary folder of an earlier update is given up.
    if (!collectDownloadUnits(*_remoteManifest, false))
        return UpdateStart::Ended;
    if (_tempManifest)
    {
        _fileUtils->removeDirectory(_tempStoragePath);
        if (_tempManifest != _remoteManifest && _tempManifest != _localManifest)
            _tempManifest->release();
        _tempManifest = nullptr;
        _fileUtils->createDirectories(_tempStoragePath);
        if (_remoteManifest->storeToFile(_tempManifestPath) == Manifest::StoreResult::TooLarge)
        {
            abandonUpdate();
            return UpdateStart::Ended;
        }
    }
    // From now on the remote manifest records the download states.
    _tempManifest = _remoteManifest;
    if (_downloadUnits.empty())
        return UpdateStart::NothingToFetch;
    // Each asset to fetch is recorded as not done before the manifest is stored: a start
    // after a kill reads what is left from it.
    for (const auto& [key, unit] : _downloadUnits)
        _tempManifest->setAssetState(key, Manifest::AssetState::NotStarted);
    if (_tempManifest->storeToFile(_tempManifestPath) == Manifest::StoreResult::TooLarge)
    {
        abandonUpdate();
        return UpdateStart::Ended;
    }
    _totalToDownload = _totalWaitToDownload = static_cast<int>(_downloadUnits.size());
    fillQueue();
    started = fmt::format("Start to update {} files from remote package.", _totalToDownload);
    return UpdateStart::Fetch;
}

bool AssetsManagerEx::collectDownloadUnits(const Manifest& manifest, bool resuming)
{
    const std::string& packageUrl = manifest.getPackageUrl();
    const std::vector<std::string> own = ownNames();
    _expectedFiles.clear();
    std::vector<std::pair<std::string, std::string>> refused;
    // Each place in the folder and the assets of the manifest that land there. An asset named
    // after another's partial download (X.tmp beside X) would be renamed over that download's
    // bytes while it runs, and stand for it in the final move.
    std::unordered_map<std::string, std::string> owners;
    for (const auto& [key, asset] : manifest.assets())
        if (std::string path = Manifest::normalisedAssetPath(asset.path); !path.empty())
            if (auto [at, added] = owners.try_emplace(std::move(path), key); !added && key < at->second)
                at->second = key;
    for (const auto& [key, change] : _localManifest->diffAssets(manifest))
    {
        if (change.kind == Manifest::ChangeKind::Removed)
            continue;
        const std::string path = Manifest::normalisedAssetPath(change.entry.path);
        if (path.empty())
        {
            refused.emplace_back(key,
                                 fmt::format("its path \"{}\" leaves the storage folder", change.entry.path));
            continue;
        }
        if (const auto owner = path.ends_with(kPartialSuffix)
                                   ? owners.find(path.substr(0, path.size() - std::strlen(kPartialSuffix)))
                                   : owners.end();
            owner != owners.end())
        {
            refused.emplace_back(key, fmt::format("its path \"{}\" is the partial download of asset {}",
                                                  change.entry.path, owner->second));
            continue;
        }
        if (namesOwnFile(path, own) || path.ends_with(std::string(kPartialSuffix) + ".digest") ||
            isWriterTemporary(path.substr(path.find_last_of('/') + 1)))
        {
            refused.emplace_back(
                key, fmt::format("its path \"{}\" names one of the update's own files", change.entry.path));
            continue;
        }
        Manifest::DownloadEntry unit;
        unit.url = Manifest::assetUrl(packageUrl, path);
        unit.storagePath = _tempStoragePath + path;
        unit.id = key;
        unit.size = change.entry.size;
        if (!change.entry.compressed)
            _expectedFiles.push_back(unit);
        // A done asset counts only while its file is there (a zip's file is gone once it is
        // unpacked).
        if (resuming && change.entry.downloadState == static_cast<int32_t>(Manifest::AssetState::Done) &&
            (change.entry.compressed || _fileUtils->isFileExist(unit.storagePath)))
            continue;
        if (resuming)
            _tempManifest->setAssetState(key, Manifest::AssetState::NotStarted);
        _downloadUnits.emplace(key, std::move(unit));
    }
    if (refused.empty())
        return true;
    // The installed version stays: the update fails before anything is fetched or replaced.
    std::sort(refused.begin(), refused.end());
    for (const auto& [key, why] : refused)
    {
        AXLOGW("{}AssetsManagerEx: the update to {} fails: asset {} is refused, {}\n", manifest.getVersion(),
               key, why);
        dispatchUpdateEvent(EventCode::FileUpdateError, key, "Asset refused: " + why);
    }
    _downloadUnits.clear();
    _expectedFiles.clear();
    _updateState = State::FAIL_TO_UPDATE;
    _updateEntry = 0;
    dispatchUpdateEvent(EventCode::UpdateIncomplete, refused.front().first,
                        fmt::format("{} assets refused", refused.size()));
    return false;
}

void AssetsManagerEx::batchDownload()
{
    fillQueue();
    queueDownload();
}

void AssetsManagerEx::fillQueue()
{
    _queue.clear();
    for (const auto& [key, entry] : _downloadUnits)
    {
        if (entry.size > 0)
        {
            _totalSize += entry.size;
            ++_sizeCollected;
        }
        _queue.push_back(key);
    }
    if (_sizeCollected == _totalToDownload)
        _totalEnabled = true;
}

void AssetsManagerEx::queueDownload()
{
    // A refused task fails inside the loop below, and its failure asks for the queue again:
    // that request runs here, after the loop, so that any number of refusals nests no deeper.
    if (_queueing)
    {
        _queueAgain = true;
        return;
    }
    _queueing = true;
    do
    {
        _queueAgain = false;
        queueDownloadOnce();
    } while (_queueAgain);
    _queueing = false;
}

void AssetsManagerEx::queueDownloadOnce()
{
    if (_totalWaitToDownload == 0)
    {
        onDownloadUnitsFinished();
        return;
    }
    while (_currConcurrentTask < _maxConcurrentTask && !_queue.empty())
    {
        const std::string key = _queue.back();
        _queue.pop_back();
        auto unit = _downloadUnits.find(key);
        if (unit == _downloadUnits.end())
            continue;
        ++_currConcurrentTask;
        _fileUtils->createDirectories(folderOf(unit->second.storagePath));
        setTempAssetState(key, Manifest::AssetState::Downloading);
        if (!startDownload(unit->second, key))
        {
            // Another asset names the same file and its task still runs: this one fails, so
            // that the phase ends and downloadFailedAssets can fetch it once the other is done.
            const std::string text =
                "More than one download file task write to same file:" + unit->second.storagePath;
            AXLOGW("{}AssetsManagerEx: asset {} refused: {}\n", key, text);
            fileError(key, text, network::DL_DUPLICATE_TARGET, 0);
        }
    }
    if (_percentByFile / 100 > _nextSavePoint)
    {
        saveTempManifestToFile();
        _nextSavePoint += 0.1f;
    }
}

void AssetsManagerEx::fileSuccess(std::string_view id, std::string_view)
{
    const std::string key(id);
    setTempAssetState(key, Manifest::AssetState::Done);
    _failedUnits.erase(key);
    if (_downloadUnits.count(key) != 0)
    {
        --_totalWaitToDownload;
        _percent = _percentByFile = static_cast<float>(_totalToDownload - _totalWaitToDownload) * 100 /
                                    static_cast<float>(_totalToDownload);
        dispatchUpdateEvent(EventCode::Progress);
    }
    dispatchUpdateEvent(EventCode::FileUpdated, key);
    _currConcurrentTask = std::max(_currConcurrentTask - 1, 0);
    queueDownload();
}

void AssetsManagerEx::fileError(std::string_view id, std::string_view errorStr, int errorCode,
                                int errorCodeInternal)
{
    const std::string key(id);
    auto unit = _downloadUnits.find(key);
    if (unit != _downloadUnits.end())
    {
        --_totalWaitToDownload;
        _failedUnits.emplace(unit->second.id, unit->second);
    }
    dispatchUpdateEvent(EventCode::FileUpdateError, key, errorStr, errorCode, errorCodeInternal);
    setTempAssetState(key, Manifest::AssetState::NotStarted);
    _currConcurrentTask = std::max(_currConcurrentTask - 1, 0);
    queueDownload();
}

void AssetsManagerEx::onDownloadUnitsFinished()
{
    // A save still running on a worker would write into the temporary folder while the end
    // below stores, renames, moves and removes what is in it.
    if (_savingTempManifest)
    {
        _finishAfterSave = true;
        return;
    }
    if (!_failedUnits.empty())
    {
        if (_tempManifest)
            _tempManifest->storeToFile(_tempManifestPath);
        _updateState = State::FAIL_TO_UPDATE;
        _updateEntry = 0;
        dispatchUpdateEvent(EventCode::UpdateIncomplete);
        return;
    }
    if (_updateState == State::UPDATING && expectedFilesInPlace())
        updateSucceed();
}

bool AssetsManagerEx::expectedFilesInPlace()
{
    for (const Manifest::DownloadEntry& unit : _expectedFiles)
    {
        if (_fileUtils->isFileExist(unit.storagePath))
            continue;
        _failedUnits.emplace(unit.id, unit);
        setTempAssetState(unit.id, Manifest::AssetState::NotStarted);
    }
    if (_failedUnits.empty())
        return true;
    AXLOGW("{}AssetsManagerEx: {} assets of the update are not in {}; the update is incomplete\n",
           _failedUnits.size(), _tempStoragePath);
    if (_tempManifest)
        _tempManifest->storeToFile(_tempManifestPath);
    _updateState = State::FAIL_TO_UPDATE;
    _updateEntry = 0;
    dispatchUpdateEvent(EventCode::UpdateIncomplete);
    return false;
}

void AssetsManagerEx::downloadFailedAssets()
{
    updateAssets(_failedUnits);
}

void AssetsManagerEx::updateAssets(const std::unordered_map<std::string, Manifest::DownloadEntry>& assets)
{
    if (!_inited)
    {
        dispatchUpdateEvent(EventCode::NoLocalManifest);
        return;
    }
    if (_updateState == State::UPDATING || !_localManifest || !_localManifest->isLoaded() ||
        !_remoteManifest || !_remoteManifest->isLoaded())
        return;
    // A copy: the failed entries are the argument, and the phase changes them.
    const std::unordered_map<std::string, Manifest::DownloadEntry> entries = assets;
    if (entries.empty() && _updateState == State::FAIL_TO_UPDATE)
    {
        // A refused update has nothing to retry; going on would install what it refused.
        AXLOGW("{}AssetsManagerEx::downloadFailedAssets: no failed download to retry\n");
        return;
    }
    _updateState = State::UPDATING;
    _downloadUnits.clear();
    _compressedQueue.clear();
    _downloadedSize.clear();
    _downloadedTotal = 0;
    _totalSize = 0;
    _sizeCollected = 0;
    _percentByFile = _percent = 0;
    _nextSavePoint = 0;
    _totalEnabled = false;
    _totalToDownload = _totalWaitToDownload = static_cast<int>(entries.size());
    if (entries.empty())
    {
        onDownloadUnitsFinished();
        return;
    }
    _downloadUnits = entries;
    batchDownload();
}

void AssetsManagerEx::pumpDecompression()
{
    while (_decompressing < _maxDecompressing && !_compressedQueue.empty())
    {
        auto [id, zipPath] = std::move(_compressedQueue.front());
        _compressedQueue.pop_front();
        ++_decompressing;
        decompressDownloadedZip(id, zipPath);
    }
}

void AssetsManagerEx::decompressDownloadedZip(std::string_view id, std::string_view zipPath)
{
    auto job = std::make_shared<DecompressJob>();
    job->id = id;
    job->zipPath = zipPath;
    job->ownRoot = _tempStoragePath;
    job->ownNames = ownNames();
    std::weak_ptr<bool> alive = _alive;
    JobSystem* jobs = Director::getInstance()->getJobSystem();
    const bool queued = jobs && jobs->enqueue(
                                    [job]
                                    {
                                        job->succeed = decompress(job->zipPath, job->ownRoot, job->ownNames);
                                        FileUtils::getInstance()->removeFile(job->zipPath);
                                    },
                                    [this, job, alive]
                                    {
                                        if (alive.expired())
                                            return;
                                        HoldWhileRunning hold(this);
                                        decompressFinished(job.get());
                                    });
    if (!queued)
    {
        AXLOGW("{}AssetsManagerEx: no job worker for the extraction of {}\n", job->zipPath);
        decompressFinished(job.get());
    }
}

void AssetsManagerEx::decompressFinished(DecompressJob* job)
{
    _decompressing = std::max(_decompressing - 1, 0);
    if (job->succeed)
    {
        fileSuccess(job->id, job->zipPath);
    }
    else
    {
        const std::string message = "Unable to decompress file " + job->zipPath;
        _fileUtils->removeFile(job->zipPath);
        _updateEntry = 0;
        dispatchUpdateEvent(EventCode::UnzipError, {}, message);
        fileError(job->id, message, 0, 0);
    }
    pumpDecompression();
}

bool AssetsManagerEx::decompress(std::string_view zipPath, std::string_view ownRoot,
                                 const std::vector<std::string>& ownNames)
{
    const size_t slash = zipPath.find_last_of("/\\");
    if (slash == std::string_view::npos)
        return false;
    const std::string root(zipPath.substr(0, slash + 1));
    // The zip's folder as seen from the folder whose top holds the update's own files.
    const bool ownChecked = !ownRoot.empty() && root.compare(0, ownRoot.size(), ownRoot) == 0;
    const std::string rootFromOwn = ownChecked ? root.substr(ownRoot.size()) : std::string();
    FileUtils* files = FileUtils::getInstance();
    UpdaterZipAccess access(zipPath);
    ZipReader zip{unzOpen2_64(access.archivePath.c_str(), &access.functions)};
    if (!zip.handle)
        return false;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.handle, &global) != UNZ_OK)
        return false;
    UpdaterZipBudget budget(access.archivePath);
    for (ZPOS64_T index = 0; index < global.number_entry; ++index)
    {
        unz_file_info64 info{};
        char name[kZipNameSize];
        if (unzGetCurrentFileInfo64(zip.handle, &info, name, sizeof(name), nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            info.size_filename >= kZipNameSize)
            return false;
        const std::string entry(name, info.size_filename);
        // A downloaded zip writes inside its own folder only.
        if (!UtilEx::isSafeEntryName(entry))
            return false;
        const std::string fullPath = root + entry;
        if (ownChecked && namesOwnFile(rootFromOwn + entry, ownNames))
        {
            AXLOGW("{}AssetsManagerEx: entry \"{}\" of {} skipped: it names one of the update's own files\n",
                   entry, zipPath);
            if (index + 1 < global.number_entry && unzGoToNextFile(zip.handle) != UNZ_OK)
                return false;
            continue;
        }
        if (!entry.empty() && entry.back() == '/')
        {
            const std::string folder = fullPath.substr(0, fullPath.size() - 1);
            if (!files->isDirectoryExist(folder))
                budget.making(folder);
            if (!files->createDirectories(folder))
                return false;
        }
        else
        {
            const std::string folder = folderOf(fullPath);
            if (!files->isDirectoryExist(folder))
            {
                // Each level that is missing, outermost first, so that a bound past which the
                // extraction stops can take them away again.
                for (size_t slash = folder.find('/', root.size());; slash = folder.find('/', slash + 1))
                {
                    const std::string level = folder.substr(0, slash);
                    if (!files->isDirectoryExist(level))
                        budget.making(level);
                    if (slash == std::string::npos)
                        break;
                }
                if (!files->createDirectories(folder))
                    return false;
            }
            if (!budget.admit(entry, info.uncompressed_size))
            {
                budget.removeWritten();
                return false;
            }
            budget.writing(fullPath);
            if (!updaterZipExtractEntry(zip.handle, fullPath, &budget))
            {
                // A zip past its size bound leaves nothing of itself; other failures keep what
                // was extracted before them.
                if (budget.exceeded())
                    budget.removeWritten();
                return false;
            }
        }
        if (index + 1 < global.number_entry && unzGoToNextFile(zip.handle) != UNZ_OK)
            return false;
    }
    return true;
}

void AssetsManagerEx::saveTempManifestToFile()
{
    if (!_tempManifest)
        return;
    if (_savingTempManifest)
    {
        _saveAgain = true;
        return;
    }
    std::string whyNot;
    std::optional<std::string> made = _tempManifest->toJsonText(&whyNot);
    if (!made)
    {
        // The last save stays whole; the next save point tries again.
        AXLOGW("{}AssetsManagerEx: the temporary manifest \"{}\" is not saved: {}\n", _tempManifestPath,
               whyNot);
        return;
    }
    _savingTempManifest = true;
    std::string text = std::move(*made);
    std::string path = _tempManifestPath;
    std::weak_ptr<bool> alive = _alive;
    JobSystem* jobs = Director::getInstance()->getJobSystem();
    auto completion = [this, alive]
    {
        if (alive.expired())
            return;
        HoldWhileRunning hold(this);
        _savingTempManifest = false;
        if (_saveAgain)
        {
            _saveAgain = false;
            if (_updateState == State::UPDATING)
                saveTempManifestToFile();
        }
        if (_finishAfterSave && !_savingTempManifest)
        {
            _finishAfterSave = false;
            onDownloadUnitsFinished();
        }
    };
    const bool queued = jobs && jobs->enqueue([text = std::move(text), path = std::move(path)]
                                              { FileUtils::getInstance()->writeStringToFile(text, path); },
                                              completion);
    if (!queued)
    {
        _tempManifest->storeToFile(_tempManifestPath);
        completion();
    }
}

void AssetsManagerEx::updateSucceed()
{
    const std::string finalName = _devMode ? kDevManifestName : projectManifestName(_moduleName);
    const std::string tempName = finalName + kTempExtension;
    // From this rename on, a start that finds the marker and the manifest under its final name
    // in the temporary folder finishes the move (finishInterruptedMove).
    const std::string marker = _tempStoragePath + finalName + kMoveMarkerExtension;
    if (!_fileUtils->writeStringToFile(_remoteManifest ? _remoteManifest->getVersion() : std::string(),
                                       marker))
        AXLOGW("{}AssetsManagerEx: can't write the move's marker {}; a move cut short is not finished\n",
               marker);
    _fileUtils->renameFile(_tempStoragePath, tempName, finalName);
    if (!_fileUtils->isDirectoryExist(_tempStoragePath))
    {
        finishMoveFiles();
        return;
    }
    if (!_remoteVersionText.empty())
        _fileUtils->writeStringToFile(_remoteVersionText, _tempVersionPath);
    listFilesToMove();
    if (_filesToMove.empty())
    {
        finishMoveFiles();
        return;
    }
    _percentByFile = 0;
    _updateState = State::MOVING_FILES;
    dispatchUpdateEvent(EventCode::MovingFiles);
    Director::getInstance()->getScheduler()->scheduleForever(
        [this](float dt)
        {
            HoldWhileRunning hold(this);
            moveFilesStep(dt);
        },
        this, 0.01f, false, kMoveFilesKey);
}

bool AssetsManagerEx::moveFilesStep(float)
{
    if (_filesToMove.empty())
    {
        finishMoveFiles();
        return true;
    }
    const int before = static_cast<int>(_filesToMove.size());
    const int count = std::min(kMovesPerStep, before);
    for (int i = 0; i < count; ++i)
    {
        const std::string entry = std::move(_filesToMove.front());
        _filesToMove.pop_front();
        moveEntry(entry);
    }
    _percent = _percentByFile =
        static_cast<float>(_filesToMoveTotal - before + count) * 100 / static_cast<float>(_filesToMoveTotal);
    dispatchUpdateEvent(EventCode::Progress);
    return true;
}

void AssetsManagerEx::listFilesToMove()
{
    std::vector<std::string> listed;
    _fileUtils->listFilesRecursively(_tempStoragePath, &listed);
    // The listing's paths begin with the folder as resolved through the search paths.
    _listedTempPath = _fileUtils->fullPathForDirectory(_tempStoragePath);
    if (!_listedTempPath.empty() && _listedTempPath.back() != '/')
        _listedTempPath += '/';
    const std::string manifest =
        _listedTempPath + (_devMode ? kDevManifestName : projectManifestName(_moduleName));
    const std::string version = _listedTempPath + (_devMode ? kDevVersionName : versionFileName(_moduleName));
    const std::string marker = manifest + kMoveMarkerExtension;
    listed.erase(std::remove(listed.begin(), listed.end(), marker), listed.end());
    dropPartialFiles(listed);
    // Folders stay before their contents; the version file, then the manifest, go last.
    const auto rank = [&](const std::string& path) { return path == manifest ? 2 : path == version ? 1 : 0; };
    std::stable_sort(listed.begin(), listed.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    _filesToMove.assign(listed.begin(), listed.end());
    _filesToMoveTotal = static_cast<int>(_filesToMove.size());
}

void AssetsManagerEx::dropPartialFiles(std::vector<std::string>& listed)
{
    // The downloader keeps a partial file and its digest side by side, and a killed save leaves
    // the file writer's ".new-" temporary; none of them is an asset.
    const std::string digest = std::string(kPartialSuffix) + ".digest";
    std::unordered_set<std::string> partial;
    for (const std::string& path : listed)
    {
        if (path.ends_with(digest))
        {
            partial.insert(path);
            partial.insert(path.substr(0, path.size() - 7));
        }
        else if (isWriterTemporary(path.substr(path.find_last_of('/') + 1)))
        {
            partial.insert(path);
        }
    }
    if (partial.empty())
        return;
    AXLOGW("{}AssetsManagerEx: {} partial files in {} stay out of the move\n", partial.size(),
           _listedTempPath);
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [&](const std::string& path) { return partial.count(path) != 0; }),
                 listed.end());
}

void AssetsManagerEx::moveEntry(const std::string& entry)
{
    if (entry.compare(0, _listedTempPath.size(), _listedTempPath) != 0)
    {
        AXLOGW("{}AssetsManagerEx: {} is not inside {}; it stays\n", entry, _listedTempPath);
        return;
    }
    const std::string relative = entry.substr(_listedTempPath.size());
    const std::string destination = _storagePath + relative;
    if (!relative.empty() && relative.back() == '/')
    {
        _fileUtils->createDirectories(destination);
    }
    else
    {
        if (_fileUtils->isFileExist(destination))
            _fileUtils->removeFile(destination);
        _fileUtils->renameFile(entry, destination);
    }
}

void AssetsManagerEx::finishInterruptedMove()
{
    const std::string manifestName = _devMode ? kDevManifestName : projectManifestName(_moduleName);
    if (!_fileUtils->isFileExist(_tempStoragePath + manifestName))
        return;
    if (!_fileUtils->isFileExist(_tempStoragePath + manifestName + kMoveMarkerExtension))
    {
        // Not renamed by the update (an older client's zip could leave one): the update's own
        // manifest replaces it when its move begins.
        AXLOGW("{}AssetsManagerEx: {} holds {} without the move's marker; no move is finished\n",
               _tempStoragePath, manifestName);
        return;
    }
    // Every asset had arrived when the manifest took its final name: the move completes the
    // update, where wiping the folder would leave the files already moved under the old manifest.
    AXLOGW("{}AssetsManagerEx: finishing the interrupted move of {} into {}\n", _tempStoragePath,
           _storagePath);
    listFilesToMove();
    while (!_filesToMove.empty())
    {
        moveEntry(_filesToMove.front());
        _filesToMove.pop_front();
    }
    _filesToMoveTotal = 0;
    _fileUtils->removeDirectory(_tempStoragePath);
    _fileUtils->createDirectories(_tempStoragePath);
}

void AssetsManagerEx::finishMoveFiles()
{
    Director::getInstance()->getScheduler()->unscheduleByKey(kMoveFilesKey, this);
    if (_fileUtils->isDirectoryExist(_tempStoragePath))
        _fileUtils->removeDirectory(_tempStoragePath);
    // The temporary manifest is the remote one, or one read back from disk for a resume.
    if (_tempManifest && _tempManifest != _localManifest && _tempManifest != _remoteManifest)
        _tempManifest->release();
    _tempManifest = nullptr;
    if (_localManifest)
        _localManifest->release();
    // The remote manifest is the local one now; it was read from the temporary folder.
    _localManifest = _remoteManifest;
    _remoteManifest = nullptr;
    if (_localManifest)
    {
        _localManifest->setLocalRoot(_storagePath);
        _localAssets = &_localManifest->assets();
        _localManifest->applySearchPaths();
    }
    // Names resolved before the move still point at the files the update replaced, when the
    // search paths did not change: they are looked up again.
    _fileUtils->purgeCachedEntries();
    _updateState = State::UP_TO_DATE;
    _updateEntry = 0;
    dispatchUpdateEvent(EventCode::UpdateDone);
}

} // namespace ax::extension
