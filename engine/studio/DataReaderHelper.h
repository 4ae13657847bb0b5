#pragma once

#include "engine/base/Object.h"
#include "engine/base/Scheduler.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace axstudio
{

// Loads armature configuration files and hands what they hold to the armature data manager.
//
// - Main thread: loadConfigFile, queueAsyncLoad, pumpAsyncResults, removeConfigFile, purge,
//   joinLoadThread. queueAsyncLoad reads the file; one worker thread decodes queued files into
//   records of its own and calls neither FileUtils nor the data manager, except for the manager's
//   locked copy of bone parents; it touches no reference count the main thread can reach. What it
//   decodes waits in the file's result and is published by pumpAsyncResults, one file per frame,
//   before that file's sprite sheets.
// - A path is loaded once until removeConfigFile takes it off the loaded list.
// - A queued request retains its target until its progress call. A file the worker runs out of
//   memory on completes as a file that decodes nothing: it still reports its progress.
// - purge during a batch stops the worker, unschedules the pump and drops what is queued,
//   releasing targets and decoded data; no progress call is made for it.
class DataReaderHelper : public ax::Object
{
public:
    enum ConfigFormat : int32_t
    {
        Xml = 0,
        Json = 1,
        Binary = 2,
    };

    struct _LoadRequest
    {
        std::string filename;
        // Read when queued: the file system's caches belong to the main thread.
        std::string fileContent;
        ConfigFormat configFormat = Xml;
        std::string baseFilePath;
        ax::Object* target = nullptr;
        ax::Selector selector = nullptr;
        bool autoLoadSpriteFile = false;
        std::string imagePath;
        std::string plistPath;
    };

    // A decoded top-level record waiting for the main thread; holds the decoder's reference.
    struct _DecodedRecord
    {
        enum class Kind
        {
            Armature,
            Animation,
            Texture,
        };
        Kind kind;
        std::string name;
        ax::Object* data;
    };

    struct _DataInfo
    {
        _LoadRequest* asyncRequest = nullptr;
        std::deque<std::string> configFileQueue;
        float contentScale = 1;
        std::string filename;
        std::string baseFilePath;
        float xmlFormatVersion = 0;
        float dataFormatVersion = 0;
        // Filled only for asynchronous loads, in decoding order.
        std::vector<_DecodedRecord> decoded;
    };

    static DataReaderHelper* getInstance();
    static void purge();
    // Lets the worker decode what is queued and ends it; the results are published as usual and
    // the next asynchronous load starts a new worker. For teardowns that delete helpers the
    // worker uses. Nothing when there is no reader or no worker.
    static void joinLoadThread();

    ~DataReaderHelper() override;

    void loadConfigFile(std::string_view path);
    void queueAsyncLoad(std::string_view imagePath, std::string_view plistPath, std::string_view path,
                        ax::Object* target, ax::Selector selector);
    // Removes the first equal path from the loaded list, so a later load reads it again.
    void removeConfigFile(std::string_view path);
    void pumpAsyncResults(float dt);

    static void decodeFromJson(const char* content, size_t length, _DataInfo* dataInfo);
    static void decodeFromXml(const char* content, size_t length, _DataInfo* dataInfo);
    static void decodeFromBinary(const char* content, size_t length, _DataInfo* dataInfo);

    // Hands a decoded record on: at once to the data manager for a synchronous load, else
    // into the file's result. Takes over the caller's reference either way.
    static void publishDecoded(_DataInfo* dataInfo, _DecodedRecord::Kind kind, std::string_view name,
                               ax::Object* data);

    // The requests of the current batch; 0 between batches.
    unsigned int getPendingCount() const { return _pendingCount; }
    unsigned int getTotalCount() const { return _totalCount; }

private:
    DataReaderHelper() = default;

    void runLoadThread();
    static void decodeByFormat(ConfigFormat format, const std::string& content, _DataInfo* dataInfo);
    static std::string readConfigFile(const std::string& fullPath);
    // Decodes a queued file into its result; out of memory, the result holds nothing.
    static void decodeQueued(_DataInfo* dataInfo);
    void stopLoadThread();
    void reportProgress(ax::Object* target, ax::Selector selector) const;
    static void discardDataInfo(_DataInfo* dataInfo);

    std::condition_variable _sleepCondition;
    std::mutex _sleepMutex;
    std::thread _loadingThread;
    // Lists, so that a file moves from one queue to the next without an allocation: the worker
    // has no way to fail a hand-over.
    std::mutex _requestQueueMutex;
    std::list<_DataInfo*> _requestQueue;
    std::mutex _resultQueueMutex;
    std::list<_DataInfo*> _resultQueue;
    static std::mutex s_fileMutex;
    unsigned int _pendingCount = 0;
    unsigned int _totalCount = 0;
    bool _quit = false;
};

} // namespace axstudio
