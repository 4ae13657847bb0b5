#pragma once

#include "game/net/MemoryPool.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

class IVKListener;

enum HubMessageId : int32_t
{
    DownloadStarted = 1,
    DownloadProgress = 2,
    Downloaded = 3,
    DownloadFailed = 4,
    Loaded = 5,
    LoadFailed = 6,
    ResourceMgrReady = 7,
};

// The payloads of the resource messages. Each is zero-filled before its fields are written,
// so the texts are NUL-padded and keep at least one NUL.
struct ResourceNameMessage
{
    int32_t kind;
    char name[256];
};

struct ResourceProgressMessage
{
    int32_t kind;
    int64_t receivedSinceReport;
    int64_t receivedTotal;
    int64_t expectedTotal;
    char name[256];
};

struct ResourceErrorMessage
{
    int32_t kind;
    int32_t code;
    char name[256];
    char text[512];
};

// The process-wide mailbox through which the resource manager reports to the objects that
// wait for resources.
//
// - Post copies the payload into the hub's own pool and queues it; any thread, and the
//   caller's buffer is free again on return. A payload larger than the largest pool block is
//   refused with a log line.
// - AddListener, RemoveListener and Dispatch are main-thread only. Dispatch delivers at most
//   100 messages in posting order; a listener that is no longer registered when its turn
//   comes (removed, perhaps destroyed, by an earlier listener) is not called.
// - The hub does not own its listeners. It lives until the process ends.
class VKListenerHub
{
public:
    static constexpr size_t kMaxDispatch = 100;

    static VKListenerHub* GetInstance();

    void Post(int32_t id, const void* data, int32_t length);
    void AddListener(IVKListener* listener, int32_t id);
    bool RemoveListener(IVKListener* listener, int32_t id);
    void Dispatch();

    // Fills and posts the resource payloads, cutting texts to their fields.
    void PostName(int32_t id, int32_t kind, const char* name);
    void PostProgress(int32_t kind, int64_t receivedSinceReport, int64_t receivedTotal, int64_t expectedTotal,
                      const char* name);
    void PostError(int32_t id, int32_t kind, int32_t code, const char* name, const char* text);

private:
    struct QueuedMessage
    {
        int32_t id = 0;
        void* payload = nullptr;
        int32_t length = 0;
    };

    VKListenerHub() = default;
    bool isRegistered(IVKListener* listener, int32_t id) const;

    std::recursive_mutex _mutex;
    // A ring over storage that only grows, so steady posting allocates nothing.
    std::vector<QueuedMessage> _ring;
    size_t _head = 0;
    size_t _count = 0;
    std::unordered_map<int32_t, std::vector<IVKListener*>> _listeners;
    MemoryPool _pool;
    // Kept between calls for the same reason as the ring.
    std::vector<QueuedMessage> _batch;
    std::vector<IVKListener*> _snapshot;
    bool _dispatching = false;
};
