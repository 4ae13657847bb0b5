/*
 * Loads armature files by two routes that share the same decoders. loadConfigFile reads, decodes
 * and publishes before it returns. queueAsyncLoad reads the file, then sends one _DataInfo through
 * the request queue, the worker and the result queue to the scheduled pump, which publishes it and
 * reports progress. Each queue has its own mutex, while the pending and total counts have none and
 * stay with the main thread. The list of loaded paths serves both routes and outlives the reader
 * object.
 */
#include "engine/studio/DataReaderHelper.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/DictionaryHelper.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>

namespace axstudio
{
namespace
{

DataReaderHelper* s_dataReaderHelper = nullptr;
// Every path handed to either load, in load order; a listed path is not loaded again.
std::vector<std::string> s_loadedConfigFiles;

// Compares the text as given, so two spellings of one file count as two paths.
bool isLoadedConfigFile(std::string_view path)
{
    return std::find(s_loadedConfigFiles.begin(), s_loadedConfigFiles.end(), path) !=
           s_loadedConfigFiles.end();
}

// Keeps the trailing slash so that a name can be appended directly: "ui/hero/walk.json" gives
// "ui/hero/", and "walk.json" gives an empty string.
std::string configBasePath(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

ax::Scheduler* readerScheduler()
{
    return ax::Director::getInstance()->getScheduler();
}

// The cast makes this a member pointer of the base class, valid only on a DataReaderHelper.
// Scheduling and unscheduling must pass the same pair of selector and reader.
const ax::Selector kPumpSelector = static_cast<ax::Selector>(&DataReaderHelper::pumpAsyncResults);

} // namespace

// Held around config file reads and sprite sheet loads. It is not recursive, so code running under
// it must not reach readConfigFile on the same thread.
std::mutex DataReaderHelper::s_fileMutex;

// The first call creates the reader with the reference that purge later drops. The null check
// takes no lock, so two threads must not make the first call together.
DataReaderHelper* DataReaderHelper::getInstance()
{
    if (s_dataReaderHelper == nullptr)
        s_dataReaderHelper = new DataReaderHelper();
    return s_dataReaderHelper;
}

void DataReaderHelper::purge()
{
    s_loadedConfigFiles.clear();
    if (s_dataReaderHelper != nullptr)
    {
        DataReaderHelper* reader = s_dataReaderHelper;
        // Cleared before the release, so code that runs during destruction and asks for the
        // instance gets a new reader, not the dying one.
        s_dataReaderHelper = nullptr;
        reader->release();
    }
}

DataReaderHelper::~DataReaderHelper()
{
    // The worker must be gone first: after the join nothing else uses the queues, so they are
    // emptied below without their mutexes.
    stopLoadThread();
    // A batch in flight would leave the scheduler calling a deleted reader and leak what
    // is queued: stop the pump and drop both queues with what they hold.
    if (_pendingCount > 0)
        readerScheduler()->unscheduleSelector(kPumpSelector, this);
    for (_DataInfo* dataInfo : _requestQueue)
        discardDataInfo(dataInfo);
    _requestQueue.clear();
    for (_DataInfo* dataInfo : _resultQueue)
        discardDataInfo(dataInfo);
    _resultQueue.clear();
    _pendingCount = 0;
    _totalCount = 0;
    // After purge the pointer is already null or names a newer reader, which this comparison
    // leaves alone.
    if (s_dataReaderHelper == this)
        s_dataReaderHelper = nullptr;
}

void DataReaderHelper::stopLoadThread()
{
    if (!_loadingThread.joinable())
        return;
    {
        // Set under the mutex the worker waits with, so the change can't fall between its test of
        // the flag and its going to sleep.
        std::lock_guard<std::mutex> lock(_sleepMutex);
        _quit = true;
    }
    _sleepCondition.notify_one();
    // Blocks the caller until the worker leaves its loop, which includes finishing a file it is
    // decoding.
    _loadingThread.join();
    _quit = false;
}

void DataReaderHelper::joinLoadThread()
{
    // Tests the pointer instead of calling getInstance, so a teardown doesn't create a reader just
    // to stop it.
    if (s_dataReaderHelper != nullptr)
        s_dataReaderHelper->stopLoadThread();
}

// Frees a file that will not be published: the reference held by each record, the retained target,
// the request and the result itself.
void DataReaderHelper::discardDataInfo(_DataInfo* dataInfo)
{
    for (_DecodedRecord& record : dataInfo->decoded)
        record.data->release();
    if (_LoadRequest* request = dataInfo->asyncRequest; request != nullptr)
    {
        if (request->target != nullptr)
            request->target->release();
        delete request;
    }
    delete dataInfo;
}

std::string DataReaderHelper::readConfigFile(const std::string& fullPath)
{
    // Both forms read every byte; the binary decoder takes the string's length, not a NUL.
    std::lock_guard<std::mutex> lock(s_fileMutex);
    return ax::FileUtils::getInstance()->getStringFromFile(fullPath);
}

// Runs on the worker, or on the main thread when no worker could be started. A decoder must let no
// exception but bad_alloc out, since one that escapes a thread function ends the process.
void DataReaderHelper::decodeQueued(_DataInfo* dataInfo)
{
    _LoadRequest* request = dataInfo->asyncRequest;
    try
    {
        decodeByFormat(request->configFormat, request->fileContent, dataInfo);
    }
    catch (const std::bad_alloc&)
    {
        // As a file that decodes nothing: the records made so far go, the request completes.
        for (_DecodedRecord& record : dataInfo->decoded)
            record.data->release();
        dataInfo->decoded.clear();
        // Sheet names found before the failure go too, so the pump loads none of them. The image
        // and plist given with the request stay and are still loaded.
        dataInfo->configFileQueue.clear();
        try
        {
            AXLOGE("{}DataReaderHelper::runLoadThread: out of memory decoding \"{}\"; nothing of it is "
                   "loaded\n",
                   request->filename);
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    // The text is not needed once decoded; the request lives on until its progress call.
    std::string().swap(request->fileContent);
}

void DataReaderHelper::decodeByFormat(ConfigFormat format, const std::string& content, _DataInfo* dataInfo)
{
    switch (format)
    {
    case Xml:
        decodeFromXml(content.data(), content.size(), dataInfo);
        break;
    case Json:
        decodeFromJson(content.data(), content.size(), dataInfo);
        break;
    case Binary:
        decodeFromBinary(content.data(), content.size(), dataInfo);
        break;
    }
}

void DataReaderHelper::loadConfigFile(std::string_view path)
{
    if (isLoadedConfigFile(path))
        return;
    // Listed before the read, so a file that turns out empty or has another extension also stays
    // listed until removeConfigFile.
    s_loadedConfigFiles.emplace_back(path);

    const std::string ext = ax::FileUtils::getPathExtension(path);
    const std::string content = readConfigFile(ax::FileUtils::getInstance()->fullPathForFilename(path));

    // asyncRequest stays null here, which makes publishDecoded pass each record straight to the
    // manager.
    _DataInfo dataInfo;
    dataInfo.filename = std::string(path);
    dataInfo.baseFilePath = configBasePath(path);
    if (ext == ".xml")
        decodeFromXml(content.data(), content.size(), &dataInfo);
    else if (ext == ".json" || ext == ".exportjson")
        decodeFromJson(content.data(), content.size(), &dataInfo);
    else if (ext == ".csb")
        decodeFromBinary(content.data(), content.size(), &dataInfo);
}

// With 4 requests in the batch and 3 pending this reports 0.25; with no batch running it reports
// 1.
void DataReaderHelper::reportProgress(ax::Object* target, ax::Selector selector) const
{
    if (target == nullptr || selector == nullptr)
        return;
    const float progress =
        _totalCount == 0 ? 1.0f
                         : static_cast<float>(_totalCount - _pendingCount) / static_cast<float>(_totalCount);
    (target->*selector)(progress);
}

void DataReaderHelper::queueAsyncLoad(std::string_view imagePath, std::string_view plistPath,
                                      std::string_view path, ax::Object* target, ax::Selector selector)
{
    // A path still being decoded is listed too. Queue the only request of a batch twice and the
    // second call reports (1 - 1) / 1 = 0 at once, with no later call for it.
    if (isLoadedConfigFile(path))
    {
        reportProgress(target, selector);
        return;
    }

    // Everything the request needs is made here, before any count changes: the worker only
    // decodes and hands the file on.
    auto request = std::make_unique<_LoadRequest>();
    request->filename = std::string(path);
    request->baseFilePath = configBasePath(path);
    request->selector = selector;
    request->autoLoadSpriteFile = ArmatureDataManager::getInstance()->isAutoLoadSpriteFile();
    request->imagePath = std::string(imagePath);
    request->plistPath = std::string(plistPath);
    const std::string ext = ax::FileUtils::getPathExtension(path);
    if (ext == ".json" || ext == ".exportjson")
        request->configFormat = Json;
    else if (ext == ".csb")
        request->configFormat = Binary;
    request->fileContent = readConfigFile(ax::FileUtils::getInstance()->fullPathForFilename(path));
    // The JSON decoder's helper is made here, so the worker never makes it.
    DictionaryHelper::getInstance();
    auto dataInfo = std::make_unique<_DataInfo>();
    dataInfo->filename = request->filename;
    dataInfo->baseFilePath = request->baseFilePath;
    // The list node is allocated now, so the later splices into the queues can't fail for lack of
    // memory.
    std::list<_DataInfo*> queued;
    queued.push_back(dataInfo.get());

    bool workerRunning = _loadingThread.joinable();
    if (!workerRunning)
    {
        try
        {
            _quit = false;
            _loadingThread = std::thread(&DataReaderHelper::runLoadThread, this);
            workerRunning = true;
        }
        catch (const std::system_error& error)
        {
            AXLOGW("{}DataReaderHelper::queueAsyncLoad: can't start the loading thread for \"{}\" ({}); "
                   "decoding "
                   "it here\n",
                   path, error.what());
        }
    }

    // This may allocate and throw, so it precedes the counts and the retain; until then the unique
    // pointers still free everything.
    s_loadedConfigFiles.emplace_back(path);
    if (_pendingCount == 0)
        readerScheduler()->scheduleSelectorForever(kPumpSelector, this, 0, false);
    ++_pendingCount;
    ++_totalCount;
    if (target != nullptr)
        target->retain();
    request->target = target;
    dataInfo->asyncRequest = request.release();
    dataInfo.release();

    if (workerRunning)
    {
        {
            // Released before the sleep mutex is taken. The worker locks the sleep mutex first and
            // this one inside it, so nesting them the other way here could deadlock.
            std::lock_guard<std::mutex> lock(_requestQueueMutex);
            _requestQueue.splice(_requestQueue.end(), queued);
        }
        std::lock_guard<std::mutex> lock(_sleepMutex);
        _sleepCondition.notify_one();
        return;
    }

    // No worker to hand it to: decode here and let the pump publish and report it as usual.
    decodeQueued(queued.front());
    std::lock_guard<std::mutex> lock(_resultQueueMutex);
    _resultQueue.splice(_resultQueue.end(), queued);
}

// Leaves queued work alone: a request in flight for this path still publishes, and the path may be
// queued again meanwhile.
void DataReaderHelper::removeConfigFile(std::string_view path)
{
    auto it = std::find(s_loadedConfigFiles.begin(), s_loadedConfigFiles.end(), path);
    if (it != s_loadedConfigFiles.end())
        s_loadedConfigFiles.erase(it);
}

void DataReaderHelper::runLoadThread()
{
    for (;;)
    {
        std::list<_DataInfo*> taken;
        {
            std::lock_guard<std::mutex> lock(_requestQueueMutex);
            if (!_requestQueue.empty())
                taken.splice(taken.end(), _requestQueue, _requestQueue.begin());
        }
        if (!taken.empty())
        {
            // Decoding holds no lock, so the main thread can queue and publish files during a long
            // decode.
            decodeQueued(taken.front());
            std::lock_guard<std::mutex> lock(_resultQueueMutex);
            _resultQueue.splice(_resultQueue.end(), taken);
            continue;
        }

        std::unique_lock<std::mutex> sleepLock(_sleepMutex);
        if (_quit)
            break;
        // Re-checked under the sleep mutex, which producers signal under: no wake-up is lost.
        _sleepCondition.wait(sleepLock,
                             [this]
                             {
                                 if (_quit)
                                     return true;
                                 std::lock_guard<std::mutex> lock(_requestQueueMutex);
                                 return !_requestQueue.empty();
                             });
    }
}

void DataReaderHelper::pumpAsyncResults(float /*dt*/)
{
    _DataInfo* dataInfo = nullptr;
    {
        std::lock_guard<std::mutex> lock(_resultQueueMutex);
        if (_resultQueue.empty())
            return;
        dataInfo = _resultQueue.front();
        _resultQueue.pop_front();
    }

    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    for (_DecodedRecord& record : dataInfo->decoded)
    {
        switch (record.kind)
        {
        case _DecodedRecord::Kind::Armature:
            manager->addArmatureData(record.name, static_cast<ArmatureData*>(record.data),
                                     dataInfo->filename);
            break;
        case _DecodedRecord::Kind::Animation:
            manager->addAnimationData(record.name, static_cast<AnimationData*>(record.data),
                                      dataInfo->filename);
            break;
        case _DecodedRecord::Kind::Texture:
            manager->addTextureData(record.name, static_cast<TextureData*>(record.data), dataInfo->filename);
            break;
        }
        record.data->release();
    }
    dataInfo->decoded.clear();

    _LoadRequest* request = dataInfo->asyncRequest;
    if (!request->imagePath.empty() && !request->plistPath.empty())
    {
        std::lock_guard<std::mutex> lock(s_fileMutex);
        manager->addSpriteFrameFromFile(request->plistPath, request->imagePath, dataInfo->filename);
    }
    // The names are relative to the config file: base "ui/hero/" and sheet "walk" load
    // "ui/hero/walk.plist" with "ui/hero/walk.png". The entry is popped last because sheet refers
    // into the queue.
    while (!dataInfo->configFileQueue.empty())
    {
        const std::string& sheet = dataInfo->configFileQueue.front();
        {
            std::lock_guard<std::mutex> lock(s_fileMutex);
            manager->addSpriteFrameFromFile(request->baseFilePath + sheet + ".plist",
                                            request->baseFilePath + sheet + ".png", dataInfo->filename);
        }
        dataInfo->configFileQueue.pop_front();
    }

    --_pendingCount;
    // Computed before the total is reset, which would make it 0 / 0. It can fall when a batch
    // grows: one of 2 done gives 0.5, then 4 more queued and one more done gives 2 / 6.
    const float progress = static_cast<float>(_totalCount - _pendingCount) / static_cast<float>(_totalCount);
    // The batch ends before the progress call: the callback may start the next one, or purge.
    if (_pendingCount == 0)
    {
        _totalCount = 0;
        readerScheduler()->unscheduleSelector(kPumpSelector, this);
    }
    // The retained reference moves to this local and is dropped after the callback. Nothing below
    // may touch members, since the callback can purge this reader.
    ax::Object* target = request->target;
    ax::Selector selector = request->selector;
    request->target = nullptr;
    delete request;
    dataInfo->asyncRequest = nullptr;
    delete dataInfo;

    if (target != nullptr)
    {
        if (selector != nullptr)
            (target->*selector)(progress);
        target->release();
    }
}

// The kind must match the real type of data, because the casts to the manager's types are
// unchecked.
void DataReaderHelper::publishDecoded(_DataInfo* dataInfo, _DecodedRecord::Kind kind, std::string_view name,
                                      ax::Object* data)
{
    // The request decides the route, not the thread: a file decoded on the main thread for want of
    // a worker is also collected for the pump.
    if (dataInfo->asyncRequest != nullptr)
    {
        try
        {
            dataInfo->decoded.push_back(_DecodedRecord{kind, std::string(name), data});
        }
        catch (const std::bad_alloc&)
        {
            // The record never took the reference, so it is dropped here; decodeQueued then
            // releases the records collected earlier.
            data->release();
            throw;
        }
        return;
    }
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    switch (kind)
    {
    case _DecodedRecord::Kind::Armature:
        manager->addArmatureData(name, static_cast<ArmatureData*>(data), dataInfo->filename);
        break;
    case _DecodedRecord::Kind::Animation:
        manager->addAnimationData(name, static_cast<AnimationData*>(data), dataInfo->filename);
        break;
    case _DecodedRecord::Kind::Texture:
        manager->addTextureData(name, static_cast<TextureData*>(data), dataInfo->filename);
        break;
    }
    data->release();
}

} // namespace axstudio
