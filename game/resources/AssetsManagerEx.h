#pragma once

#include "engine/base/Object.h"
#include "game/resources/EventAssetsManagerEx.h"
#include "game/resources/Manifest.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ax
{
class EventDispatcher;
class FileUtils;
} // namespace ax

namespace ax::network
{
class Downloader;
class DownloadTask;
} // namespace ax::network

namespace ax::extension
{

// The hot-update manager of one resource module: it checks the module's version and
// project manifests on the resource server, downloads the changed assets into
// storagePath + "_temp/", moves them into place over several frames and makes the new
// manifest the local one. Every step is reported as an EventAssetsManagerEx under this
// manager's own event name.
//
// - Main thread only; zip extraction and temporary-manifest saves run as JobSystem jobs
//   that touch only copies of what they need.
// - Every download URL is signed with CloudUrlSigner; an asset whose manifest "md5" is 32
//   hexadecimal digits is checked against it by the downloader.
// - Destroying the manager early is safe: job completions, posted steps and the file move
//   find it gone and do nothing.
class AssetsManagerEx : public Object
{
public:
    enum class State : int32_t
    {
        UNCHECKED = 0,
        PREDOWNLOAD_VERSION = 1,
        DOWNLOADING_VERSION = 2,
        VERSION_LOADED = 3,
        PREDOWNLOAD_MANIFEST = 4,
        DOWNLOADING_MANIFEST = 5,
        MANIFEST_LOADED = 6,
        NEED_UPDATE = 7,
        UPDATING = 8,
        UNZIPPING = 9,
        UP_TO_DATE = 10,
        MOVING_FILES = 11,
        FAIL_TO_UPDATE = 12,
    };

    using VersionCompareHandle = std::function<int(std::string_view versionA, std::string_view versionB)>;
    using VerifyCallback = std::function<bool(std::string_view path, Manifest::AssetEntry asset)>;

    static AssetsManagerEx* create(std::string_view moduleName, std::string_view baseUrl,
                                   std::string_view storagePath);

    AssetsManagerEx(std::string_view moduleName, std::string_view baseUrl, std::string_view storagePath);
    ~AssetsManagerEx() override;

    void checkUpdate();
    void update();
    // Retries the failed downloads of the last phase; ignores the update entry.
    void downloadFailedAssets();

    State getState() const { return _updateState; }
    const std::string& getStoragePath() const { return _storagePath; }
    const Manifest* getLocalManifest() const { return _localManifest; }
    const Manifest* getRemoteManifest() const { return _remoteManifest; }
    int getMaxConcurrentTask() const { return _maxConcurrentTask; }
    void setMaxConcurrentTask(int max) { _maxConcurrentTask = max; }
    void setVersionCompareHandle(VersionCompareHandle handle) { _versionCompareHandle = std::move(handle); }
    void setVerifyCallback(VerifyCallback callback) { _verifyCallback = std::move(callback); }

    const std::string& getEventName() const { return _eventName; }

    // Extracts the zip into the folder it lies in; false for a bad archive and for an entry
    // name that would leave that folder. An entry whose path from ownRoot (a folder the zip
    // lies in) begins with one of ownNames is skipped with one line. Any thread.
    static bool decompress(std::string_view zipPath, std::string_view ownRoot = {},
                           const std::vector<std::string>& ownNames = {});

protected:
    // The final move of everything in the temporary folder into the storage folder, 20
    // entries a step of 0.01 s under "movefiles".
    void updateSucceed();
    bool moveFilesStep(float dt);
    // A start that finds the move's marker and the renamed project manifest still in the
    // temporary folder (a move begun and cut short) finishes that move before anything reads
    // the storage folder; a manifest there without the marker is not the update's.
    void finishInterruptedMove();

    virtual void onError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                         std::string_view errorStr);
    virtual void onProgress(double total, double downloaded, std::string_view url, std::string_view customId);
    virtual void onSuccess(std::string_view srcUrl, std::string_view storagePath, std::string_view customId);

private:
    // One downloaded zip asset on its way through the extraction job.
    struct DecompressJob
    {
        std::string id;
        std::string zipPath;
        std::string ownRoot;
        std::vector<std::string> ownNames;
        bool succeed = false;
    };
    // The names the update keeps at the top of the temporary folder: no asset, and no entry
    // of a zip asset, may take one.
    std::vector<std::string> ownNames() const;

    void setStoragePath(std::string_view storagePath);
    void initManifests();
    void loadLocalManifest();
    void releaseManifests();
    void dispatchUpdateEvent(EventAssetsManagerEx::EventCode code, std::string_view assetId = {},
                             std::string_view message = {}, int curleCode = 0, int curlmCode = 0);

    // Removes the downloader's partial file and its digest for the path. The version file and
    // the manifest are fetched whole, never resumed from what a killed run left: a partial file
    // as long as the remote one is refused with 416 and would fail the check.
    void removePartialDownload(const std::string& path);
    void downloadVersion();
    void parseVersion();
    void downloadManifest();
    void parseManifest();

    void startUpdate();
    // The download units of the assets that the manifest changes, their paths normalised and
    // their URLs encoded; a resume leaves out those recorded as done whose file is in place.
    // False, with one line and an error event for each, when an asset's path leaves the
    // storage folder or names one of the update's own files (its manifests, the move's marker,
    // a download's digest or a file writer's temporary): the update then fails as a whole.
    bool collectDownloadUnits(const Manifest& manifest, bool resuming);
    // Every changed asset's file is in the temporary folder; those missing fail the phase.
    bool expectedFilesInPlace();
    // startUpdate's lists (changes, downloads, the queue), made before any transfer starts; may
    // run out of memory for a large manifest. Ended when its manifest could not be stored;
    // for Fetch, started is the progress message.
    enum class UpdateStart
    {
        Ended,
        NothingToFetch,
        Fetch,
    };
    UpdateStart beginUpdate(std::string& started);
    // The queue of the download units, and the sizes they declare.
    void fillQueue();
    // Ends an update that could not start (nothing fetched yet) with ManifestParseError.
    void abandonUpdate();
    void updateAssets(const std::unordered_map<std::string, Manifest::DownloadEntry>& assets);
    void batchDownload();
    void queueDownload();
    // False when the downloader refused the task without a callback (another live task writes
    // the same file); the caller counts it as a failed download.
    bool startDownload(const Manifest::DownloadEntry& entry, std::string_view identifier);
    void queueDownloadOnce();
    void fileSuccess(std::string_view id, std::string_view storagePath);
    void fileError(std::string_view id, std::string_view errorStr, int errorCode, int errorCodeInternal);
    void onDownloadUnitsFinished();
    void finishMoveFiles();
    void pumpDecompression();
    void decompressDownloadedZip(std::string_view id, std::string_view zipPath);
    void decompressFinished(DecompressJob* job);
    void saveTempManifestToFile();
    void setTempAssetState(std::string_view key, Manifest::AssetState state);
    // True, once with one line and the task cancelled, when an asset's transfer announces or
    // brings more bytes than its manifest declares; its later reports are ignored.
    bool refusedPastDeclaredSize(const network::DownloadTask& task);
    // The temporary folder's entries in their move order: the version file and then the project
    // manifest last, so that the storage folder names the new version only once every asset
    // is in place.
    void listFilesToMove();
    void moveEntry(const std::string& entry);
    // Takes the downloader's partial files and their digests out of a listing of the move.
    void dropPartialFiles(std::vector<std::string>& listed);

    std::string _eventName;
    EventDispatcher* _eventDispatcher = nullptr;
    FileUtils* _fileUtils = nullptr;
    State _updateState = State::UNCHECKED;
    std::shared_ptr<network::Downloader> _downloader;
    const std::unordered_map<std::string, Manifest::AssetEntry>* _localAssets = nullptr;
    std::string _storagePath;
    std::string _tempStoragePath;
    std::string _tempVersionPath;
    std::string _cacheManifestPath;
    std::string _cacheVersionPath;
    std::string _tempManifestPath;
    std::string _manifestUrl;
    Manifest* _localManifest = nullptr;
    Manifest* _tempManifest = nullptr;
    Manifest* _remoteManifest = nullptr;
    uint8_t _updateEntry = 0;
    std::unordered_map<std::string, Manifest::DownloadEntry> _downloadUnits;
    std::unordered_map<std::string, Manifest::DownloadEntry> _failedUnits;
    // Every file the update brings (zips aside), done ones of an earlier run included.
    std::vector<Manifest::DownloadEntry> _expectedFiles;
    std::vector<std::string> _queue;
    int _maxConcurrentTask = 4;
    int _currConcurrentTask = 0;
    float _percent = 0;
    float _percentByFile = 0;
    bool _totalEnabled = false;
    int _sizeCollected = 0;
    double _totalSize = 0;
    std::unordered_map<std::string, double> _downloadedSize;
    std::unordered_set<std::string> _lengthRefused;
    // The sum of _downloadedSize, kept as it changes.
    double _downloadedTotal = 0;
    int _totalToDownload = 0;
    int _totalWaitToDownload = 0;
    float _nextSavePoint = 0;
    VersionCompareHandle _versionCompareHandle;
    VerifyCallback _verifyCallback;
    bool _inited = false;
    bool _devMode = false;
    std::string _baseUrl;
    std::string _moduleName;
    int _filesToMoveTotal = 0;
    std::deque<std::string> _filesToMove;
    // The temporary folder as the listing resolved it: the moved paths begin with it.
    std::string _listedTempPath;
    // The downloaded version file, written back beside the manifest for the final move.
    std::string _remoteVersionText;
    // Counts the downloader's error callbacks, to tell a refusal that reported from one that did not.
    uint64_t _taskErrorsSeen = 0;
    // queueDownload is running: a call from inside it (a refused task's failure) runs it again
    // afterwards instead of nesting.
    bool _queueing = false;
    bool _queueAgain = false;
    std::deque<std::pair<std::string, std::string>> _compressedQueue;
    int _decompressing = 0;
    int _maxDecompressing = 1;
    bool _savingTempManifest = false;
    bool _saveAgain = false;
    // The downloads ended while a save was in flight: the end runs when the save is done.
    bool _finishAfterSave = false;
    // Held weakly by job completions: expired once the manager is gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace ax::extension
