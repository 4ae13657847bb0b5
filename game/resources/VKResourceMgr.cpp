/*
 * Brings the resource indexes of an official and an optional dev channel up to date at startup,
 * then downloads single resources on request. Startup moves through the states 1, 5 (version
 * files), 7 (project indexes) and 11 (ready), driven by the downloader's callbacks. A request is
 * resolved against the cache and project indexes, becomes a record that waits for a free slot, and
 * ends in a cache entry or, after repeated failures, an error event. Work that must not run inside
 * a callback is queued on the scheduler. InitManifest has to come first, as it sets the folders
 * and addresses.
 */
#include "game/resources/VKResourceMgr.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/TextureCache.h"
#include "engine/services/Downloader.h"
#include "game/resources/CloudUrlSigner.h"
#include "game/resources/EventWebResDownloadSink.h"
#include "game/resources/LoadItem.h"
#include "game/resources/Manifest.h"
#include "game/resources/VKListenerHub.h"
#include "game/resources/VKLoadedResourceSink.h"
#include "game/resources/VKManifest.h"
#include "game/resources/VKManifestEx.h"
#include "game/shell/UtilEx.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace
{

VKResourceMgr* resourceMgrInstance = nullptr;

// These identifiers share the downloader with resource names: a callback whose task carries one of
// them belongs to the startup sequence, and other identifiers are looked up among the active
// records.
constexpr const char* kOfficialId = "manifestOfficial";
constexpr const char* kDevId = "manifestDev";
constexpr const char* kReadyText = "init VKResourceMgr for dynamic download res ok!!!";
constexpr int32_t kSizeMismatchCode = -8;
constexpr const char* kDeadlineKey = "downloadDeadline";

// Request kinds of the Download operations.
enum ResourceRequestKind : int32_t
{
    kKindTexture = 0,
    kKindPlistTexture = 1,
    kKindMp3 = 2,
    kKindTTF = 3,
    kKindMap = 4,
    kKindTxt = 5,
    kKindJson = 6,
    kKindZip = 7,
    kKindData = 8,
    kKindAnimationSheet = 105,
};

bool resourceMgrIsStartupId(std::string_view identifier)
{
    return identifier == kOfficialId || identifier == kDevId;
}

// Signed addresses carry their key and signature in the query.
std::string_view resourceMgrWithoutQuery(std::string_view url)
{
    return url.substr(0, url.find('?'));
}

// The side files of an interrupted transfer: the next one would resume from them.
void resourceMgrRemoveSideFiles(const std::string& storagePath)
{
    ax::FileUtils* files = ax::FileUtils::getInstance();
    for (const std::string& path : {storagePath + ".tmp", storagePath + ".tmp.digest"})
    {
        if (files->isFileExist(path))
            files->removeFile(path);
    }
}

// Applied when a task is created, so each retry is signed anew; a record keeps its unsigned
// address.
std::string resourceMgrSign(const std::string& url)
{
    return CloudUrlSigner::getInstance()->sign(url);
}

} // namespace

// Adds perStep for each begun step of stepBytes: with steps of 100 bytes, 250 bytes count as 3
// steps and 200 as 2. An unknown size (0 or less) gets the base alone, sizes above maxCountedBytes
// count as that maximum, and a stepBytes of 0 turns the steps off instead of dividing by zero.
std::chrono::milliseconds DownloadDeadline::forSize(int64_t bytes) const
{
    const int64_t counted = std::clamp<int64_t>(bytes, 0, std::max<int64_t>(maxCountedBytes, 0));
    const int64_t steps = stepBytes > 0 ? counted / stepBytes + (counted % stepBytes != 0 ? 1 : 0) : 0;
    return base + perStep * steps;
}

VKResourceMgr* VKResourceMgr::GetInstance()
{
    if (!resourceMgrInstance)
        resourceMgrInstance = new VKResourceMgr();
    return resourceMgrInstance;
}

// Does nothing when there is no manager, so that a late call during shutdown does not create one
// through GetInstance.
void VKResourceMgr::SetAtlasLoadIfExists(const std::string& name, bool loaded)
{
    if (resourceMgrInstance)
        resourceMgrInstance->SetAtlasLoad(name, loaded);
}

void VKResourceMgr::DestroyInstance()
{
    if (!resourceMgrInstance)
        return;
    // Cleared first, so nothing the teardown calls reaches or remakes the dying manager.
    VKResourceMgr* dying = resourceMgrInstance;
    resourceMgrInstance = nullptr;
    if (dying->worldSink)
        dying->worldSink->destroyAtlasManagers();
    else
        AXLOGW("{}VKResourceMgr::DestroyInstance: no world sink is set; the world's atlas managers stay\n");
    delete dying;
}

VKResourceMgr::VKResourceMgr()
    : officialVersion(new VKManifest()), devVersion(new VKManifest()), testManifest(new VKManifest()),
      officialProject(new VKManifestEx()), devProject(new VKManifestEx()), officialCache(new VKManifestEx()),
      devCache(new VKManifestEx()), downloader(std::make_unique<ax::network::Downloader>()),
      lifeToken(std::make_shared<int>(0))
{
    // The callbacks hold a bare this, which is why the destructor clears them before it takes
    // anything down.
    downloader->onFileTaskSuccess = [this](const ax::network::DownloadTask& task)
    { onFileTaskSuccess(task); };
    downloader->onTaskProgress = [this](const ax::network::DownloadTask& task) { onTaskProgress(task); };
    downloader->onTaskError = [this](const ax::network::DownloadTask& task, int code, int internal,
                                     std::string_view text) { onTaskError(task, code, internal, text); };
}

VKResourceMgr::~VKResourceMgr()
{
    stopLoader();
    if (deadlineCheckScheduled)
        if (ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler())
            scheduler->unscheduleByKey(kDeadlineKey, this);
    // No completion may reach the dying object; the downloader's own end cancels the rest.
    downloader->onFileTaskSuccess = nullptr;
    downloader->onTaskProgress = nullptr;
    downloader->onTaskError = nullptr;
    // A save still queued for the end of the frame would find lifeToken gone and do nothing, so
    // pending cache entries are written here, while the cache objects still exist.
    saveCaches();
    // These containers hold plain pointers into records, which owns the objects and is therefore
    // cleared after them.
    downloadMap.clear();
    detached.clear();
    waiting.clear();
    active.clear();
    freeStack.clear();
    retries.clear();
    records.clear();
    // Gives back the references the constructor got from new. This has to follow saveCaches, which
    // still uses two of these objects.
    for (ax::Object* owned : std::initializer_list<ax::Object*>{
             officialVersion, devVersion, testManifest, officialProject, devProject, officialCache, devCache})
        owned->release();
    downloader.reset();
}

// The returned true only means that the sequence is under way or was already complete; success or
// failure arrives through initCallback, and readiness also as ResourceMgrReady.
bool VKResourceMgr::InitManifest(const std::string& officialUrl, const std::string& devUrl, int32_t newDevId)
{
    // A repeated call with the same addresses and dev id, once ready, reports success again
    // without any download. The stored addresses include the "webres" suffix, so it is added
    // before comparing.
    if (state == 11 && officialUrl + "webres" == m_strBaseUrl && devUrl + "webres" == m_strBaseUrlDev &&
        newDevId == devId)
    {
        if (initCallback)
            initCallback(0, "");
        VKListenerHub::GetInstance()->Post(ResourceMgrReady, nullptr, 0);
        return true;
    }

    officialDone = false;
    devDone = false;
    m_strBaseUrl = officialUrl + "webres";
    m_strBaseUrlDev = devUrl + "webres";
    ax::logFileDebug(fmt::format("GameMap m_strBaseUrl = {}", m_strBaseUrl));
    ax::logFileDebug(fmt::format("GameMap m_strBaseUrlDev = {}", m_strBaseUrlDev));
    state = 1;
    devId = newDevId;
    // Needs the new devId, which is part of the dev folder's name.
    setUpDirectories();

    officialVersion->parseVersionFile(m_strBaseUrl, "official/webres_version.manifest");
    if (!officialVersion->isVersionLoaded())
        officialVersion->loadDefaultVersion(m_strBaseUrl);
    if (devId > 0)
    {
        devVersion->parseVersionFile(m_strBaseUrlDev, fmt::format("dev_{}/webres_version.manifest", devId));
        if (!devVersion->isVersionLoaded())
            devVersion->loadDefaultVersion(m_strBaseUrlDev);
    }
    else
    {
        // Without a dev channel its half counts as finished, so the test for both flags passes on
        // the official file alone.
        devDone = true;
    }
    LoadRemoteVersionManifest();
    return true;
}

// With a "logdir" setting the cache moves below that folder: "logs" gives "logs/cache/" under the
// writable path, and a devId of 3 gives "dev_3/" inside it. The dev folder is named and created
// even when no dev channel is in use.
void VKResourceMgr::setUpDirectories()
{
    ax::FileUtils* files = ax::FileUtils::getInstance();
    const std::string writable = files->getWritablePath();
    cacheRoot = writable + "cache/";
    const ax::Value& logdir = ax::Configuration::getInstance()->getValue("logdir");
    if (!logdir.isNull())
        cacheRoot = writable + logdir.asString() + "/cache/";
    officialRoot = cacheRoot + "official/";
    devRoot = cacheRoot + fmt::format("dev_{}/", devId);
    for (const std::string& dir : {cacheRoot, officialRoot, devRoot})
    {
        if (!files->isDirectoryExist(dir))
            files->createDirectories(dir);
    }
}

void VKResourceMgr::SetInitCall(InitCallback callback)
{
    initCallback = std::move(callback);
}

bool VKResourceMgr::IsReadyForDynamicDownload() const
{
    return state == 11;
}

void VKResourceMgr::startStartupDownload(const std::string& url, const std::string& storagePath,
                                         const std::string& identifier)
{
    // A task of an earlier InitManifest still writes this file: its completion serves this
    // sequence, and a second task on the same file would be refused.
    if (startupTargets.count(storagePath))
        return;
    resourceMgrRemoveSideFiles(storagePath);
    // Entered before the task is created, so that a callback raised during the call finds the
    // entry and can remove it. A null task removes it as well, or a later InitManifest could not
    // ask for this file again.
    startupTargets.insert(storagePath);
    if (!downloader->createDownloadFileTask(url, storagePath, identifier))
        startupTargets.erase(storagePath);
}

bool VKResourceMgr::LoadRemoteVersionManifest()
{
    // Set before the tasks start: the callbacks use the state to tell which step a startup file
    // belongs to, and ignore it in states other than 5 and 7.
    state = 5;
    ax::logFileDebug(fmt::format("remoteVersionOfficialUrl={}", officialVersion->getVersionFileUrl()));
    startStartupDownload(resourceMgrSign(officialVersion->getVersionFileUrl()),
                         officialRoot + "temp/webres_version.manifest", kOfficialId);
    if (devId > 0)
    {
        ax::logFileDebug(fmt::format("remoteVersionDevUrl={}", devVersion->getVersionFileUrl()));
        startStartupDownload(resourceMgrSign(devVersion->getVersionFileUrl()),
                             devRoot + "temp/webres_version.manifest", kDevId);
    }
    return true;
}

// Compares each channel's local version with the one just fetched. Equal versions reuse the stored
// project index, provided it loads; a local "1.4" against a remote "1.5" stores the new version
// file and leaves the channel's flag false, which makes LoadRemoteManifest fetch its index.
void VKResourceMgr::InitRemoteVersionManifest()
{
    ax::logFileDebug("InitRemoteVersionManifest -----------------------");
    VKManifest remoteOfficial;
    VKManifest remoteDev;
    remoteOfficial.parseProjectFile(m_strBaseUrl, officialRoot + "temp/webres_version.manifest");
    remoteDev.parseProjectFile(m_strBaseUrlDev, devRoot + "temp/webres_version.manifest");
    // Until now the flags meant that a version file had arrived; from here they mean that the
    // channel has a usable project index.
    officialDone = false;
    devDone = false;

    if (officialVersion->getVersion() == remoteOfficial.getVersion())
    {
        officialProject->load(m_strBaseUrl, officialRoot + "webres_project.bin");
        // Equal versions are not enough: with a missing or refused index the flag stays false and
        // the index is downloaded.
        officialDone = officialProject->isLoaded();
    }
    else
    {
        remoteOfficial.saveToFile(officialRoot + "webres_version.manifest");
    }

    if (devId <= 0)
    {
        devDone = true;
    }
    else if (devVersion->getVersion() == remoteDev.getVersion())
    {
        devProject->load(m_strBaseUrlDev, devRoot + "webres_project.bin");
        devDone = devProject->isLoaded();
    }
    else
    {
        remoteDev.saveToFile(devRoot + "webres_version.manifest");
    }

    if (officialDone && devDone)
    {
        ax::FileUtils* files = ax::FileUtils::getInstance();
        files->removeDirectory(officialRoot + "temp");
        files->removeDirectory(devRoot + "temp");
        LoadLocalCacheManifest();
    }
    else
    {
        LoadRemoteManifest();
    }
}

// Fetches the index of each channel whose flag is still false. A channel that was served from disk
// keeps its true flag, so the completion of the other one is enough to go on.
bool VKResourceMgr::LoadRemoteManifest()
{
    state = 7;
    if (!officialDone)
    {
        ax::logFileDebug(fmt::format("remoteManifestnOfficialUrl={}", officialVersion->getManifestFileUrl()));
        startStartupDownload(resourceMgrSign(officialVersion->getManifestFileUrl()),
                             officialRoot + "temp/webres_project.bin", kOfficialId);
    }
    if (!devDone)
    {
        ax::logFileDebug(fmt::format("remoteDevUrl={}", devVersion->getManifestFileUrl()));
        startStartupDownload(resourceMgrSign(devVersion->getManifestFileUrl()),
                             devRoot + "temp/webres_project.bin", kDevId);
    }
    return true;
}

void VKResourceMgr::OnRemoteManifestsLoaded()
{
    {
        // When only the dev index was fetched, there is no official file in temp; the load then
        // reads nothing, isLoaded stays false and the index loaded earlier remains in place.
        VKManifestEx downloaded;
        downloaded.load(m_strBaseUrl, officialRoot + "temp/webres_project.bin");
        if (downloaded.isLoaded())
        {
            // The bytes are stored as received. save would write only the directories looked up so
            // far, which for a fresh index is next to nothing.
            downloaded.saveRawData(officialRoot + "webres_project.bin");
            officialProject->load(m_strBaseUrl, officialRoot + "webres_project.bin");
            officialDone = officialProject->isLoaded();
        }
    }
    if (devId > 0)
    {
        VKManifestEx downloaded;
        downloaded.load(m_strBaseUrlDev, devRoot + "temp/webres_project.bin");
        if (downloaded.isLoaded())
            downloaded.saveRawData(devRoot + "webres_project.bin");
        // An unreadable new index leaves the old one in use.
        devProject->load(m_strBaseUrlDev, devRoot + "webres_project.bin");
        devDone = devProject->isLoaded();
    }
    ax::FileUtils* files = ax::FileUtils::getInstance();
    files->removeDirectory(officialRoot + "temp");
    files->removeDirectory(devRoot + "temp");
    LoadLocalCacheManifest();
}

bool VKResourceMgr::LoadLocalCacheManifest()
{
    officialCache->load(m_strBaseUrl, officialRoot + "webres_cache.bin");
    if (devId > 0 && !m_strBaseUrlDev.empty())
        devCache->load(m_strBaseUrlDev, devRoot + "webres_cache.bin");
    // Set before the callback and the event, so that code reacting to them finds
    // IsReadyForDynamicDownload true.
    state = 11;
    ax::logFileDebug(kReadyText);

    if (worldSink)
        worldSink->releaseAtlases();
    else
        AXLOGW("{}VKResourceMgr::LoadLocalCacheManifest: no world sink is set; the world's atlases stay\n");
    // The order matters from the atlases down to the textures: a sprite frame keeps its texture in
    // use, so the texture pass can free it only after the frame has gone.
    loadedNames.clear();
    ax::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
    if (ax::TextureCache* textures = ax::Director::getInstance()->getTextureCache())
        textures->removeUnusedTextures();

    if (initCallback)
        initCallback(0, kReadyText);
    VKListenerHub::GetInstance()->Post(ResourceMgrReady, nullptr, 0);
    return true;
}

// The dev channel wins over the official one, and within a channel the cache wins over the project
// index. A name in both the dev project and the official cache therefore yields {2, false, ...}
// and is downloaded again from dev. An unlisted name gives source 0, as does every name before the
// indexes are loaded.
ResolveResult VKResourceMgr::Resolve(const std::string& name)
{
    if (!devCache->find(name).empty())
        return {2, true, {}, devRoot + name};
    if (!devProject->find(name).empty())
        return {2, false, ax::extension::Manifest::assetUrl(devProject->getAssetsUrl(), name),
                devRoot + name};
    if (!officialCache->find(name).empty())
        return {1, true, {}, officialRoot + name};
    if (!officialProject->find(name).empty())
        return {1, false, ax::extension::Manifest::assetUrl(officialProject->getAssetsUrl(), name),
                officialRoot + name};
    return {};
}

// Returns true when the cache index lists the name. While a download is under way, or has just
// been queued, the answer is answerWhileUnderWay, so the caller chooses whether that counts as a
// yes. Refused and unlisted names give false.
bool VKResourceMgr::requestDownload(const std::string& name, int32_t kind, bool answerWhileUnderWay,
                                    bool silentUnlisted)
{
    if (downloadMap.count(name))
        return answerWhileUnderWay;
    // The name becomes a path under the channel's folder, and the downloader makes the
    // folders along it.
    if (!UtilEx::isSafeEntryName(name))
    {
        ax::logFileError(
            fmt::format("VKResourceMgr: refused the resource name \"{}\": it leaves the cache folder", name));
        return false;
    }
    // The downloader keeps a name's partial bytes under the name + ".tmp" and their digest
    // under ".tmp.digest": a listed name of that form would be taken for them and removed
    // when its stem's download starts.
    for (const std::string_view suffix : {std::string_view(".tmp"), std::string_view(".tmp.digest")})
        if (name.size() > suffix.size() && name.ends_with(suffix))
            if (const std::string stem = name.substr(0, name.size() - suffix.size());
                Resolve(stem).source != 0)
            {
                // For example, "a.png.tmp" is refused when "a.png" is listed in an index, but goes
                // on to the normal lookup when it is not.
                AXLOGW("{}VKResourceMgr: refused the resource name \"{}\": it is the partial download of "
                       "\"{}\"\n",
                       name, stem);
                return false;
            }
    const auto quiet = detached.find(name);
    if (quiet != detached.end())
    {
        // Its task still runs: take the record back rather than start a second task on the file.
        DownloadRecord* record = quiet->second;
        detached.erase(quiet);
        record->attached = true;
        // The new request's kind replaces the old one, so the events still to come carry what the
        // latest caller asked for. The failure count carries on.
        record->kind = kind;
        downloadMap.emplace(name, record);
        return answerWhileUnderWay;
    }

    ResolveResult resolved = Resolve(name);
    if (resolved.source == 0 || resolved.cached)
    {
        if (resolved.source == 0 && !silentUnlisted)
            ax::logFileError(fmt::format("res {} maybe is delete!", name));
        return resolved.cached;
    }

    DownloadRecord* record = takeRecord();
    record->kind = kind;
    record->name = name;
    record->url = std::move(resolved.url);
    record->storagePath = std::move(resolved.localPath);
    record->source = resolved.source;
    record->failCount = 0;
    waiting.push_back(record);
    // Entered before anything starts, so that a further request for the name made while the start
    // is running meets this entry and creates no second record.
    downloadMap.emplace(name, record);
    startWaitingDownloads();
    return answerWhileUnderWay;
}

// Records are reused, and retire has already reset those on freeStack. New ones are allocated
// singly, so growing the vector leaves the plain pointers in the other containers valid.
DownloadRecord* VKResourceMgr::takeRecord()
{
    if (!freeStack.empty())
    {
        DownloadRecord* record = freeStack.back();
        freeStack.pop_back();
        return record;
    }
    records.push_back(std::make_unique<DownloadRecord>());
    return records.back().get();
}

bool VKResourceMgr::isWrittenByActive(const std::string& storagePath, const DownloadRecord* except) const
{
    return std::any_of(active.begin(), active.end(),
                       [&](const DownloadRecord* record)
                       { return record != except && record->storagePath == storagePath; });
}

// Fills the free slots in order of request. The loop tests both conditions anew each time, because
// an attempt that fails at once can change both queues before startAttempt returns.
void VKResourceMgr::startWaitingDownloads()
{
    while (!waiting.empty() && active.size() < kMaxActive)
    {
        DownloadRecord* record = waiting.front();
        waiting.pop_front();
        // Only the retries of one request may resume: bytes left by an earlier run may
        // belong to another version of the file.
        if (!isWrittenByActive(record->storagePath, record))
            resourceMgrRemoveSideFiles(record->storagePath);
        // Must precede startAttempt: the downloader's callbacks find a record by searching active.
        // The record also keeps this slot while it waits for a retry.
        active.push_back(record);
        if (record->attached)
            VKListenerHub::GetInstance()->PostName(DownloadStarted, record->kind, record->name.c_str());
        startAttempt(record);
    }
}

void VKResourceMgr::startAttempt(DownloadRecord* record)
{
    ax::FileUtils* files = ax::FileUtils::getInstance();
    const std::string temp = record->storagePath + ".tmp";
    // Bytes in the temporary file mean the transfer resumes. The total announced by the earlier
    // attempt is then kept and checked at the end; an attempt from byte 0 forgets it and takes the
    // new one.
    record->startedFromZero = !(files->isFileExist(temp) && files->getFileSize(temp) > 0);
    if (record->startedFromZero)
        record->expectedTotal = 0;
    // The deadline runs from the first bytes of this attempt, so neither the wait for a slot nor
    // the time to connect counts towards it.
    record->bytesSeen = false;
    record->timedOut = false;
    // One timer serves all downloads. It is scheduled with the first attempt, ticks once a second
    // and runs until the destructor removes it by its key.
    if (!deadlineCheckScheduled)
    {
        deadlineCheckScheduled = true;
        ax::Director::getInstance()->getScheduler()->scheduleForever([this](float dt) { checkDeadlines(dt); },
                                                                     this, 1.0f, false, kDeadlineKey);
    }
    // Separates two kinds of refusal. If no task comes back and the counter has moved, say from 7
    // to 8, onTaskError has already dealt with the failure; if it still reads 7, nobody has, and
    // the code below must.
    const uint64_t errorsBefore = taskErrorsSeen;
    const auto task =
        downloader->createDownloadFileTask(resourceMgrSign(record->url), record->storagePath, record->name);
    record->task = task;
    if (task || taskErrorsSeen != errorsBefore)
        return;
    // Refused without a callback: another live task still writes the same temporary file. It
    // counts as a failed attempt, so that the record neither waits forever nor retries forever.
    attemptFailed(record, ax::network::DL_DUPLICATE_TARGET,
                  "More than one download file task write to same file:" + temp);
}

DownloadRecord* VKResourceMgr::activeRecord(std::string_view name) const
{
    const auto found = std::find_if(active.begin(), active.end(),
                                    [&](const DownloadRecord* record) { return record->name == name; });
    return found == active.end() ? nullptr : *found;
}

// Takes the record out of active, wipes it and offers it for reuse. The caller copies the name and
// kind it still needs beforehand, and removes an attached record from downloadMap itself; a
// detached one is removed here, before its name is wiped.
void VKResourceMgr::retire(DownloadRecord* record)
{
    const auto at = std::find(active.begin(), active.end(), record);
    if (at != active.end())
        active.erase(at);
    if (!record->attached)
        detached.erase(record->name);
    *record = DownloadRecord();
    freeStack.push_back(record);
}

void VKResourceMgr::onFileTaskSuccess(const ax::network::DownloadTask& task)
{
    if (resourceMgrIsStartupId(task.identifier))
    {
        // Removed even when the state no longer wants the file, so that a later sequence may
        // download to the same path again.
        startupTargets.erase(task.storagePath);
        if (state != 5 && state != 7)
            return;
        (task.identifier == kOfficialId ? officialDone : devDone) = true;
        if (officialDone && devDone)
        {
            // Each handler moves the state on or starts the next downloads, so the choice rests on
            // the state in which the second of the two files arrived.
            if (state == 5)
                InitRemoteVersionManifest();
            else
                OnRemoteManifestsLoaded();
        }
        return;
    }

    DownloadRecord* record = activeRecord(task.identifier);
    if (!record)
        return;
    // A total of 0 means that no size was announced, and the file is accepted unchecked. With 1000
    // announced and 1200 stored, the file is removed and the attempt fails with kSizeMismatchCode.
    if (record->expectedTotal > 0)
    {
        ax::FileUtils* files = ax::FileUtils::getInstance();
        const int64_t size = files->getFileSize(record->storagePath);
        if (size != record->expectedTotal)
        {
            // Resumed bytes of another version of the file: start again from byte 0.
            files->removeFile(record->storagePath);
            const std::string text = fmt::format("the stored file has {} bytes, the transfer announced {}",
                                                 size, record->expectedTotal);
            ax::logFileError(
                fmt::format("VKResourceMgr: download of \"{}\" rejected: {}", record->name, text));
            record->expectedTotal = 0;
            attemptFailed(record, kSizeMismatchCode, text);
            return;
        }
    }
    // A detached download ends without an event or a cache entry. Since the index does not list
    // the file, a later request downloads it again.
    if (!record->attached)
    {
        retire(record);
        startWaitingDownloads();
        return;
    }
    recordDownloaded(record);
}

void VKResourceMgr::recordDownloaded(DownloadRecord* record)
{
    const bool dev = record->source == 2;
    (dev ? devCache : officialCache)->addEntry(record->name);
    (dev ? devCacheDirty : officialCacheDirty) = true;
    // Downloads that finish in the same frame share one write, because queueFrameWork holds each
    // kind of work once.
    queueFrameWork(&VKResourceMgr::saveCaches);
    // Copied because retire wipes the record, while the sink below still needs both values.
    const int32_t kind = record->kind;
    const std::string name = record->name;
    VKListenerHub::GetInstance()->PostName(Downloaded, kind, name.c_str());
    // Retired before the sink hears of it: the sink may ask for more.
    downloadMap.erase(name);
    retire(record);
    if (kind == kKindAnimationSheet && animationSink)
        animationSink->onDownloaded(name, 3);
    startWaitingDownloads();
}

void VKResourceMgr::onTaskProgress(const ax::network::DownloadTask& task)
{
    DownloadRecord* record = activeRecord(task.identifier);
    if (!record)
        return;
    noteAnnouncedTotal(record, task);
    if (!record->bytesSeen)
    {
        // Starts this attempt's deadline clock; later reports leave it alone.
        record->bytesSeen = true;
        record->firstBytesAt = downloadNow();
    }
    // Totals and deadlines are tracked for detached records too, but listeners hear only of
    // attached ones, and only once startup is complete.
    if (state == 11 && record->attached)
        VKListenerHub::GetInstance()->PostProgress(record->kind, task.progress.receivedSinceReport,
                                                   task.progress.receivedTotal, task.progress.expectedTotal,
                                                   record->name.c_str());
}

void VKResourceMgr::onTaskError(const ax::network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                std::string_view errorStr)
{
    // Counted before any return, since startAttempt compares this counter to learn whether a
    // refused task was reported here.
    ++taskErrorsSeen;
    ax::logFileError(fmt::format("OnFileTaskError {} errorCode={} errorCodeInternal={}", task.identifier,
                                 errorCode, errorCodeInternal));
    ax::logFileError(fmt::format("reqUrl = {} ", resourceMgrWithoutQuery(task.requestURL)));

    if (resourceMgrIsStartupId(task.identifier))
    {
        startupTargets.erase(task.storagePath);
        if (state != 5 && state != 7)
            return;
        const std::string text = state == 5
                                     ? fmt::format("download version file {} failed", task.identifier)
                                     : fmt::format("download manifest file {} failed", task.identifier);
        ax::logFileError(text);
        // The code tells the caller which step failed: 3 for a version file, 4 for a project
        // index. Nothing is retried here; the state stays as it is, and another InitManifest call
        // starts the sequence over.
        if (initCallback)
            initCallback(state == 5 ? 3 : 4, text);
        return;
    }

    if (DownloadRecord* record = activeRecord(task.identifier))
    {
        // A transfer cut before its first progress report still announced its length.
        noteAnnouncedTotal(record, task);
        // A cut made by checkDeadlines arrives as an ordinary error, so the flag set there
        // supplies the text that names the real cause. It counts as a failed attempt like any
        // other.
        if (record->timedOut)
            attemptFailed(record, errorCode, "timed out: the transfer passed its deadline");
        else
            attemptFailed(record, errorCode, std::string(errorStr));
    }
}

// An injected clock takes precedence. The default is the steady clock, so a change of the system
// time neither cuts a transfer nor extends its deadline.
std::chrono::steady_clock::time_point VKResourceMgr::downloadNow() const
{
    return downloadClock ? downloadClock() : std::chrono::steady_clock::now();
}

void VKResourceMgr::checkDeadlines(float)
{
    const auto now = downloadNow();
    for (DownloadRecord* record : active)
    {
        const auto task = record->task.lock();
        // Skips records that wait for a retry and so have no live task, transfers that have
        // received nothing yet, and those already cancelled.
        if (!task || !record->bytesSeen || record->timedOut)
            continue;
        // A resumed transfer announces the whole file too.
        const int64_t size = std::max(record->expectedTotal, task->progress.expectedTotal);
        const std::chrono::milliseconds allowed = downloadDeadline.forSize(size);
        // Reaching the deadline exactly counts as passing it. As the check runs once a second, the
        // cut may come up to about a second late.
        if (now - record->firstBytesAt < allowed)
            continue;
        // Set before the cancel, so that onTaskError can tell this cut from a network error and
        // the next check does not cancel the task again.
        record->timedOut = true;
        ax::logFileError(
            fmt::format("VKResourceMgr: download of \"{}\" timed out: still running {} ms after its "
                        "first bytes, the deadline for {} bytes",
                        record->name, allowed.count(), size));
        // The downloader reports the cut through the error callback, which retries or gives up.
        task->cancel();
    }
}

void VKResourceMgr::noteAnnouncedTotal(DownloadRecord* record, const ax::network::DownloadTask& task)
{
    // Only a transfer from byte 0 announces the whole file's size.
    if (record->startedFromZero && record->expectedTotal == 0 && task.progress.expectedTotal > 0)
    {
        // Taken once per attempt. If 5000 bytes are announced and the transfer breaks off at 2000,
        // the retry resumes from the temporary file, this 5000 stays, and the finished file is
        // measured against it.
        record->expectedTotal = task.progress.expectedTotal;
        record->startedFromZero = false;
    }
}

// Decides between dropping, giving up and retrying. A detached record is dropped at its first
// failure, since nobody waits for it. An attached one is retried until failCount reaches
// kMaxAttempts: with a limit of 3, two failures lead to retries and the third posts
// DownloadFailed.
void VKResourceMgr::attemptFailed(DownloadRecord* record, int32_t code, const std::string& text)
{
    ++record->failCount;
    if (!record->attached)
    {
        retire(record);
        startWaitingDownloads();
        return;
    }
    if (record->failCount >= kMaxAttempts)
    {
        // Copied before retire wipes the record. The sink is called last, when the name is free
        // again, so it may request the same resource anew.
        const int32_t kind = record->kind;
        const std::string name = record->name;
        VKListenerHub::GetInstance()->PostError(DownloadFailed, kind, code, name.c_str(), text.c_str());
        downloadMap.erase(name);
        retire(record);
        startWaitingDownloads();
        if (kind == kKindAnimationSheet && animationSink)
            animationSink->onDownloadFailed(name, 4);
        return;
    }
    ax::logFileError(fmt::format("{} download try again", record->name));
    // The record stays in active meanwhile, so its slot is not given to a waiting download.
    retries.push_back(record);
    // The downloader holds the failed task's temporary file until this callback returns.
    queueFrameWork(&VKResourceMgr::retryFailed);
}

void VKResourceMgr::queueFrameWork(void (VKResourceMgr::*work)())
{
    // The same work queued twice in a frame runs once; it handles everything gathered by then, as
    // retryFailed takes the whole list and saveCaches checks both flags.
    if (std::find(queuedWork.begin(), queuedWork.end(), work) != queuedWork.end())
        return;
    queuedWork.push_back(work);
    // Runs once the scheduler has run this frame's timers, the downloader's among them.
    std::weak_ptr<int> alive = lifeToken;
    ax::Director::getInstance()->getScheduler()->runOnAxonThread(
        [this, alive, work]
        {
            // The token expires with the manager, so a call that is still queued when the manager
            // is destroyed returns before touching any member.
            if (!alive.lock())
                return;
            // Removed before the work runs, so that work which queues itself again, as a retry
            // that fails at once does, is accepted instead of being taken for a duplicate. The
            // entry is sure to be found, as this is where entries are removed.
            queuedWork.erase(std::find(queuedWork.begin(), queuedWork.end(), work));
            (this->*work)();
        });
}

void VKResourceMgr::saveCaches()
{
    // Written beside and moved over the index: truncating the old file in place costs a flush
    // to disk on every write, and a cut write would lose the whole index.
    const auto write = [](VKManifestEx* cache, bool& dirty, const std::string& root)
    {
        // A channel without new entries is skipped, so the call is cheap and leaves an unchanged
        // index file alone.
        if (!dirty)
            return;
        dirty = false;
        const std::string path = root + "webres_cache.bin";
        cache->save(path + ".new");
        if (std::rename((path + ".new").c_str(), path.c_str()) != 0)
            ax::logFileError(fmt::format("VKResourceMgr: can't write the cache index \"{}\"", path));
    };
    write(officialCache, officialCacheDirty, officialRoot);
    write(devCache, devCacheDirty, devRoot);
}

void VKResourceMgr::retryFailed()
{
    std::vector<DownloadRecord*> due;
    // Swapped out first: a retry that fails immediately is appended to the now empty retries and
    // runs with the next queued call, instead of growing the list being walked.
    due.swap(retries);
    bool retired = false;
    for (DownloadRecord* record : due)
    {
        // UnloadMap may have detached the record while it waited for its retry. It has no task
        // left whose end could retire it, so that happens here.
        if (!record->attached)
        {
            retire(record);
            retired = true;
            continue;
        }
        startAttempt(record);
    }
    // Done once after the loop, when the retired records have freed their slots.
    if (retired)
        startWaitingDownloads();
}

// In this and the following wrappers, true means that the cache index already lists the file; a
// download just begun answers false. Textures that no index lists are passed over without a log
// line, while the next eight kinds report them.
bool VKResourceMgr::DownloadTexture(const std::string& name)
{
    return requestDownload(name, kKindTexture, false, true);
}

bool VKResourceMgr::DownloadPlistTexture(const std::string& name)
{
    return requestDownload(name, kKindPlistTexture, false, false);
}

bool VKResourceMgr::DownloadMp3(const std::string& name)
{
    return requestDownload(name, kKindMp3, false, false);
}

bool VKResourceMgr::DownloadTTF(const std::string& name)
{
    return requestDownload(name, kKindTTF, false, false);
}

bool VKResourceMgr::DownloadMap(const std::string& name)
{
    return requestDownload(name, kKindMap, false, false);
}

bool VKResourceMgr::DownloadTxt(const std::string& name)
{
    return requestDownload(name, kKindTxt, false, false);
}

bool VKResourceMgr::DownloadJson(const std::string& name)
{
    return requestDownload(name, kKindJson, false, false);
}

bool VKResourceMgr::DownloadZip(const std::string& name)
{
    return requestDownload(name, kKindZip, false, false);
}

bool VKResourceMgr::DownloadData(const std::string& name)
{
    return requestDownload(name, kKindData, false, false);
}

// The caller chooses the kind carried by the events, and true here also covers a download under
// way. A caller that needs the file itself must therefore wait for the Downloaded event.
bool VKResourceMgr::DownloadSceneObject(const std::string& name, int32_t kind)
{
    return requestDownload(name, kind, true, true);
}

// Asks for both a cache index entry and the file on disk, and starts no download. Only positive
// answers are remembered, since a missing file may arrive later.
bool VKResourceMgr::QuickChek(const std::string& name)
{
    if (quickCheckHits.count(name))
        return true;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    // Names with this mark are first tried as they stand, through the engine's file lookup, and
    // need no index entry; when that fails they take the normal way below.
    if (name.find("_7777_") != std::string::npos && files->isFileExist(name))
    {
        quickCheckHits.insert(name);
        return true;
    }
    bool present = false;
    // A dev listing settles the question: if its file has gone from disk the answer is false, and
    // the official cache is not asked.
    if (const std::string listed = devCache->find(name); !listed.empty())
        present = files->isFileExist(devRoot + listed);
    else if (const std::string official = officialCache->find(name); !official.empty())
        present = files->isFileExist(officialRoot + official);
    if (present)
        quickCheckHits.insert(name);
    return present;
}

bool VKResourceMgr::CheckFileExist(const std::string& name)
{
    return ax::FileUtils::getInstance()->isFileExist(name);
}

// Gives up interest in a download of any kind without cancelling it. The record moves from
// downloadMap to detached and keeps its place among the waiting or active ones; a new request for
// the name takes it back from there.
void VKResourceMgr::UnloadMap(const std::string& name)
{
    const auto entry = downloadMap.find(name);
    if (entry == downloadMap.end())
        return;
    // The record ends quietly with its task, or starts in its turn and then ends quietly.
    entry->second->attached = false;
    detached.emplace(name, entry->second);
    downloadMap.erase(entry);
}

bool VKResourceMgr::TestDownLoad()
{
    // Requests those assets of the test manifest that an index lists and the cache lacks. Names
    // already requested or unlisted are skipped, and the result is true whatever was started.
    for (const auto& [name, entry] : testManifest->assets())
    {
        if (downloadMap.count(name))
            continue;
        const ResolveResult resolved = Resolve(name);
        if (resolved.source != 0 && !resolved.cached)
            requestDownload(name, kKindTexture, false, true);
    }
    return true;
}

// The manager keeps a plain pointer to the sink and does not release it, so the sink has to stay
// alive until it is replaced or the manager is gone.
void VKResourceMgr::SetWorldSink(VKLoadedResourceSink* sink)
{
    worldSink = sink;
}

void VKResourceMgr::SetAnimationSink(EventWebResDownloadSink* sink)
{
    animationSink = sink;
}

// Compares before clearing, so that an old sink on its way out does not disconnect the one that
// replaced it. It does not create a manager when there is none.
void VKResourceMgr::ClearAnimationSinkIfExists(EventWebResDownloadSink* sink)
{
    if (resourceMgrInstance && resourceMgrInstance->animationSink == sink)
        resourceMgrInstance->animationSink = nullptr;
}
