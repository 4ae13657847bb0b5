#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class EventWebResDownloadSink;
struct LoadItem;
class VKLoadedResourceSink;
class VKManifest;
class VKManifestEx;

namespace ax::network
{
class Downloader;
class DownloadTask;
} // namespace ax::network

// One download in progress or waiting.
struct DownloadRecord
{
    int32_t kind = 0;
    // The resource's relative path, also the downloader's task identifier.
    std::string name;
    // Unsigned; every attempt signs it afresh.
    std::string url;
    std::string storagePath;
    // 1 official, 2 dev.
    int32_t source = 0;
    int32_t failCount = 0;
    // False once UnloadMap let go of the name: the record ends quietly with its task.
    bool attached = true;
    // The whole size announced since the transfer last started from byte 0; 0 when unknown.
    int64_t expectedTotal = 0;
    bool startedFromZero = false;
    // The running attempt's task, held weakly: the task keeps its temporary file's name while it
    // lives, and a retry needs that name. Its deadline counts from the attempt's first bytes, as
    // the downloader may hold a task back until one of its transfer slots is free.
    std::weak_ptr<const ax::network::DownloadTask> task;
    bool bytesSeen = false;
    std::chrono::steady_clock::time_point firstBytesAt{};
    // The attempt was cut at its deadline: its failure is a timeout.
    bool timedOut = false;
};

// How long one attempt of a resource download may take: base, plus perStep for every stepBytes
// (or part of it) of the file's announced size, counted up to maxCountedBytes so that a server
// announcing an absurd size cannot stretch it without end.
struct DownloadDeadline
{
    std::chrono::milliseconds base = std::chrono::minutes(2);
    std::chrono::milliseconds perStep = std::chrono::minutes(1);
    int64_t stepBytes = int64_t{4} << 20;
    int64_t maxCountedBytes = int64_t{1} << 30;

    std::chrono::milliseconds forSize(int64_t bytes) const;
};

struct ResolveResult
{
    // 0 listed nowhere, 1 official, 2 dev.
    int32_t source = 0;
    bool cached = false;
    std::string url;
    std::string localPath;
};

// The game's on-demand resource service: two channels (official and a numbered dev one) of
// files on a resource server, each with a version file, a project index of what the server
// holds and a cache index of what has been downloaded into the channel's folder.
//
// - Main thread only: the scripts and scene objects call it, and the downloader reports on
//   the main thread. Results go out as listener-hub messages.
// - InitManifest runs the start-up: version files, then the project indexes that changed,
//   then the local cache indexes; the init callback hears 0 (ready), 3 or 4 (a start-up file
//   failed, which stops the sequence until the next InitManifest).
// - Download* queue a download of a listed, not yet cached name: at most 50 run at once,
//   each tried up to 10 times. Names that would leave the cache folder are refused. An attempt
//   still running past its deadline (DownloadDeadline, from its first bytes) is cut and fails
//   as a timeout.
// - The manager never touches the search paths: whoever loads downloaded files puts
//   devRoot, officialRoot and cacheRoot in front of them.
// - LoadSceneObject and LoadAsync queue a load of a file on disk: four workers (started with
//   the first load) read and decode it, and the "asyncLoadCall" pump turns it into engine
//   objects on the main thread for about 4 ms a frame, ending each load with a Loaded or
//   LoadFailed message. A name pending or marked loaded is refused until SetAtlasLoad(name,
//   false) or the ready step clears the mark; past kMaxPendingLoads pending loads a new name is
//   refused with one line (each pending load keeps a pooled item for good). Destruction joins
//   the workers and drops every queued load without a message.
class VKResourceMgr
{
public:
    using InitCallback = std::function<void(int32_t code, const std::string& message)>;

    static constexpr size_t kMaxActive = 50;
    static constexpr int32_t kMaxAttempts = 10;
    static constexpr size_t kMaxPendingLoads = 65536;

    static VKResourceMgr* GetInstance();
    static void DestroyInstance();

    bool InitManifest(const std::string& officialUrl, const std::string& devUrl, int32_t devId);
    void SetInitCall(InitCallback callback);
    bool IsReadyForDynamicDownload() const;
    bool LoadRemoteVersionManifest();
    bool LoadRemoteManifest();
    bool LoadLocalCacheManifest();

    bool DownloadTexture(const std::string& name);
    bool DownloadPlistTexture(const std::string& name);
    bool DownloadMp3(const std::string& name);
    bool DownloadTTF(const std::string& name);
    bool DownloadMap(const std::string& name);
    bool DownloadTxt(const std::string& name);
    bool DownloadJson(const std::string& name);
    bool DownloadZip(const std::string& name);
    bool DownloadData(const std::string& name);
    bool DownloadSceneObject(const std::string& name, int32_t kind);

    bool QuickChek(const std::string& name);
    bool CheckFileExist(const std::string& name);
    void UnloadMap(const std::string& name);
    bool TestDownLoad();
    // Where loads go and which atlases the ready step and DestroyInstance clear; the world sets
    // it where the game's singletons are made. Without one a finished load fails and those
    // steps leave the world alone, each with a log line.
    void SetWorldSink(VKLoadedResourceSink* sink);
    VKLoadedResourceSink* getWorldSink() const { return worldSink; }
    void SetAnimationSink(EventWebResDownloadSink* sink);
    // Clears the sink when it is still the one set; for a sink that goes before the manager.
    static void ClearAnimationSinkIfExists(EventWebResDownloadSink* sink);
    EventWebResDownloadSink* getAnimationSink() const { return animationSink; }

    bool LoadSceneObject(const std::string& name, int32_t kind);
    void LoadAsync(const std::string& name, int32_t kind, int32_t key, int32_t action);
    void SetAtlasLoad(const std::string& name, bool loaded);
    // SetAtlasLoad on the manager when one exists: the caches that call it while the game
    // shuts down must not make a new one.
    static void SetAtlasLoadIfExists(const std::string& name, bool loaded);

    // The pump's time budget is measured on this clock; tests move it.
    using LoadClock = std::function<std::chrono::steady_clock::time_point()>;
    void setLoadClock(LoadClock clock) { loadClock = std::move(clock); }
    // Download deadlines are measured on this clock (the steady clock when empty); tests move it.
    void setDownloadClock(LoadClock clock) { downloadClock = std::move(clock); }
    void setDownloadDeadline(const DownloadDeadline& deadline) { downloadDeadline = deadline; }
    const DownloadDeadline& getDownloadDeadline() const { return downloadDeadline; }
    // Loads the workers finished that the pump has not taken yet; tests wait on it.
    size_t getFinishedLoadCount();
    // Runs inside the texture step; tests make it throw to stand for memory exhaustion.
    void setTextureStepHook(std::function<void()> hook) { textureStepHook = std::move(hook); }
    // Runs on a worker as it takes a load off the queue, with the load's name; tests hold
    // workers in it to see the order. Set it before the first load starts the workers.
    void setLoadTakenHook(std::function<void(const std::string&)> hook) { loadTakenHook = std::move(hook); }

    const std::string& getCacheRoot() const { return cacheRoot; }
    const std::string& getOfficialRoot() const { return officialRoot; }
    const std::string& getDevRoot() const { return devRoot; }
    int32_t getState() const { return state; }

private:
    VKResourceMgr();
    ~VKResourceMgr();

    ResolveResult Resolve(const std::string& name);
    void setUpDirectories();
    void InitRemoteVersionManifest();
    void OnRemoteManifestsLoaded();
    void startStartupDownload(const std::string& url, const std::string& storagePath,
                              const std::string& identifier);

    // The Download* rule; an answer for names already waiting or running, and whether the
    // name is refused silently when no channel lists it.
    bool requestDownload(const std::string& name, int32_t kind, bool answerWhileUnderWay,
                         bool silentUnlisted);
    void startWaitingDownloads();
    void startAttempt(DownloadRecord* record);
    void retryFailed();
    void queueFrameWork(void (VKResourceMgr::*work)());
    void saveCaches();
    void attemptFailed(DownloadRecord* record, int32_t code, const std::string& text);
    void noteAnnouncedTotal(DownloadRecord* record, const ax::network::DownloadTask& task);
    void retire(DownloadRecord* record);
    // Once a second: cuts the attempts past their deadline.
    void checkDeadlines(float dt);
    std::chrono::steady_clock::time_point downloadNow() const;
    DownloadRecord* activeRecord(std::string_view name) const;
    DownloadRecord* takeRecord();
    bool isWrittenByActive(const std::string& storagePath, const DownloadRecord* except) const;

    void onFileTaskSuccess(const ax::network::DownloadTask& task);
    void onTaskProgress(const ax::network::DownloadTask& task);
    void onTaskError(const ax::network::DownloadTask& task, int errorCode, int errorCodeInternal,
                     std::string_view errorStr);
    void recordDownloaded(DownloadRecord* record);

    bool queueLoad(const std::string& name, int32_t kind, int32_t key, int32_t action, bool layerAtFront);
    // False when not one worker could start: firstLoad, the load that asked, is refused.
    bool startLoader(const std::string& firstLoad);
    void stopLoader();
    void loadWorker();
    void asyncLoadCall(float dt);
    // 0 failed, 1 done, 2 the time budget ran out between frames.
    int32_t textureStep(LoadItem* item, std::chrono::steady_clock::time_point start);
    int32_t makeFrames(LoadItem* item, std::chrono::steady_clock::time_point start);
    void finishTextureStep(LoadItem* item);
    bool budgetSpent(std::chrono::steady_clock::time_point start) const;

    std::string m_strBaseUrl;
    std::string m_strBaseUrlDev;
    int32_t devId = 0;
    int32_t state = 0;
    bool officialDone = false;
    bool devDone = false;
    std::string cacheRoot;
    std::string officialRoot;
    std::string devRoot;

    VKManifest* officialVersion = nullptr;
    VKManifest* devVersion = nullptr;
    VKManifest* testManifest = nullptr;
    VKManifestEx* officialProject = nullptr;
    VKManifestEx* devProject = nullptr;
    VKManifestEx* officialCache = nullptr;
    VKManifestEx* devCache = nullptr;
    std::unique_ptr<ax::network::Downloader> downloader;

    std::map<std::string, DownloadRecord*> downloadMap;
    // Records whose name UnloadMap let go of while they wait or run.
    std::map<std::string, DownloadRecord*> detached;
    std::deque<DownloadRecord*> waiting;
    std::vector<DownloadRecord*> active;
    std::vector<DownloadRecord*> freeStack;
    std::vector<std::unique_ptr<DownloadRecord>> records;
    // Failed attempts whose next try waits until the downloader has let go of the failed task,
    // which keeps the temporary file's name until its callback returns.
    std::vector<DownloadRecord*> retries;
    // Cache indexes with downloads not yet written: written once a frame, after its downloads.
    bool officialCacheDirty = false;
    bool devCacheDirty = false;
    std::vector<void (VKResourceMgr::*)()> queuedWork;
    // Counts the downloader's error callbacks, to tell a refusal that reported from one that did not.
    uint64_t taskErrorsSeen = 0;
    DownloadDeadline downloadDeadline;
    LoadClock downloadClock;
    bool deadlineCheckScheduled = false;
    // Temporary targets of start-up downloads still running.
    std::set<std::string> startupTargets;
    std::unordered_set<std::string> quickCheckHits;

    InitCallback initCallback;
    EventWebResDownloadSink* animationSink = nullptr;
    VKLoadedResourceSink* worldSink = nullptr;
    // The loader. Items live in loadItems until the manager goes; the lists hold them.
    std::vector<std::unique_ptr<LoadItem>> loadItems;
    std::mutex requestMutex;
    std::condition_variable requestReady;
    std::list<LoadItem*> requestQueue;
    bool stopLoading = false;
    std::vector<std::thread> loadWorkers;
    // The largest texture side the renderer takes, read when the loader starts; an atlas holds
    // no more (the per-image bound's side while there is no renderer).
    static constexpr int32_t kAtlasSideWithoutRenderer = 16384;
    std::atomic<int32_t> maxTextureSide{kAtlasSideWithoutRenderer};
    std::recursive_mutex finishedMutex;
    std::list<LoadItem*> finishedQueue;
    std::vector<LoadItem*> freeItems;
    std::unordered_map<std::string, LoadItem*> pendingLoads;
    std::unordered_map<std::string, bool> loadedNames;
    LoadClock loadClock;
    std::function<void()> textureStepHook;
    std::function<void(const std::string&)> loadTakenHook;

    // Dropped with the manager, so a queued retry of a destroyed manager does nothing.
    std::shared_ptr<int> lifeToken;
};
