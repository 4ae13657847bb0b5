#include "game/resources/VKListenerHub.h"

#include "engine/base/Log.h"
#include "game/resources/IVKListener.h"

#include <algorithm>
#include <cstring>

namespace
{

// Copies the text into the field, cut so that at least one NUL remains.
template <size_t N>
void hubCopyText(char (&field)[N], const char* text)
{
    if (!text)
        return;
    const size_t length = strnlen(text, N - 1);
    std::memcpy(field, text, length);
}

} // namespace

VKListenerHub* VKListenerHub::GetInstance()
{
    static VKListenerHub* hub = new VKListenerHub();
    return hub;
}

void VKListenerHub::Post(int32_t id, const void* data, int32_t length)
{
    void* payload = nullptr;
    if (length > 0)
    {
        if (length > MemoryPool::kMaxPayload)
        {
            AXLOGW(
                "{}VKListenerHub::Post: message {} of {} bytes is larger than a pool block ({}); dropped\n",
                id, length, MemoryPool::kMaxPayload);
            return;
        }
        payload = _pool.Alloc(length);
        std::memcpy(payload, data, static_cast<size_t>(length));
    }
    else
    {
        length = 0;
    }

    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (_count == _ring.size())
    {
        // Unroll the ring into larger storage, oldest first.
        std::vector<QueuedMessage> grown(std::max<size_t>(64, _ring.size() * 2));
        for (size_t i = 0; i < _count; ++i)
            grown[i] = _ring[(_head + i) % _ring.size()];
        _ring.swap(grown);
        _head = 0;
    }
    _ring[(_head + _count) % _ring.size()] = QueuedMessage{id, payload, length};
    ++_count;
}

void VKListenerHub::AddListener(IVKListener* listener, int32_t id)
{
    _listeners[id].push_back(listener);
}

bool VKListenerHub::RemoveListener(IVKListener* listener, int32_t id)
{
    const auto list = _listeners.find(id);
    if (list == _listeners.end())
        return false;
    const auto at = std::find(list->second.begin(), list->second.end(), listener);
    if (at == list->second.end())
        return false;
    list->second.erase(at);
    return true;
}

bool VKListenerHub::isRegistered(IVKListener* listener, int32_t id) const
{
    const auto list = _listeners.find(id);
    return list != _listeners.end() &&
           std::find(list->second.begin(), list->second.end(), listener) != list->second.end();
}

void VKListenerHub::Dispatch()
{
    // The batch and snapshot storage are the hub's own: a listener that dispatches again
    // would overwrite them under the running delivery.
    if (_dispatching)
    {
        AXLOGW("{}VKListenerHub::Dispatch: called from inside a delivery; nothing more is delivered now\n");
        return;
    }
    _dispatching = true;
    _batch.clear();
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        const size_t take = std::min(_count, kMaxDispatch);
        for (size_t i = 0; i < take; ++i)
        {
            _batch.push_back(_ring[_head]);
            _head = (_head + 1) % _ring.size();
        }
        _count -= take;
    }

    for (const QueuedMessage& message : _batch)
    {
        const auto list = _listeners.find(message.id);
        if (list != _listeners.end())
        {
            _snapshot.assign(list->second.begin(), list->second.end());
            for (IVKListener* listener : _snapshot)
            {
                if (isRegistered(listener, message.id))
                    listener->OnMessage(message.id, message.payload, message.length);
            }
        }
        _pool.Free(message.payload);
    }
    _batch.clear();
    _dispatching = false;
}

void VKListenerHub::PostName(int32_t id, int32_t kind, const char* name)
{
    ResourceNameMessage message;
    std::memset(&message, 0, sizeof(message));
    message.kind = kind;
    hubCopyText(message.name, name);
    Post(id, &message, sizeof(message));
}

void VKListenerHub::PostProgress(int32_t kind, int64_t receivedSinceReport, int64_t receivedTotal,
                                 int64_t expectedTotal, const char* name)
{
    ResourceProgressMessage message;
    std::memset(&message, 0, sizeof(message));
    message.kind = kind;
    message.receivedSinceReport = receivedSinceReport;
    message.receivedTotal = receivedTotal;
    message.expectedTotal = expectedTotal;
    hubCopyText(message.name, name);
    Post(DownloadProgress, &message, sizeof(message));
}

void VKListenerHub::PostError(int32_t id, int32_t kind, int32_t code, const char* name, const char* text)
{
    ResourceErrorMessage message;
    std::memset(&message, 0, sizeof(message));
    message.kind = kind;
    message.code = code;
    hubCopyText(message.name, name);
    hubCopyText(message.text, text);
    Post(id, &message, sizeof(message));
}
