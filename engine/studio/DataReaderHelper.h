#pragma once

#include "engine/base/Object.h"
#include "engine/base/Scheduler.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace axstudio
{

// Loads armature configuration files and hands what they hold to the armature data manager.
//
// - Main thread: loadConfigFile, queueAsyncLoad, pumpAsyncResults, removeConfigFile, purge.
//   One worker thread reads and decodes queued files; it never touches the data manager except for
//   its locked armature lookup. What it decodes waits in the file's result and is
//   published by pumpAsyncResults, one file per frame, before that file's sprite sheets.
// - A path is loaded once until removeConfigFile takes it off the loaded list.
// - A queued request retains its target until its progress call.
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
        // Resolved when queued (the search paths belong to the main thread); the worker reads
        // the file into fileContent, so a batch costs the main thread no file reads.
        std::string fullPath;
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
    static void decodeRequest(_LoadRequest* request, _DataInfo* dataInfo);
    void reportProgress(ax::Object* target, ax::Selector selector) const;
    static void discardDataInfo(_DataInfo* dataInfo);

    std::condition_variable _sleepCondition;
    std::mutex _sleepMutex;
    std::thread _loadingThread;
    std::mutex _requestQueueMutex;
    std::deque<_LoadRequest*> _requestQueue;
    std::mutex _resultQueueMutex;
    std::deque<_DataInfo*> _resultQueue;
    static std::mutex s_fileMutex;
    unsigned int _pendingCount = 0;
    unsigned int _totalCount = 0;
    bool _quit = false;
};

} // namespace axstudio
