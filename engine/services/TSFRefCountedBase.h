#pragma once

#include <atomic>
#include <cstdint>

namespace ax::network
{

// Thread-safe reference counting for objects the HTTP client shares between the main thread
// and its service thread. Starts at 1; the release that reaches 0 deletes the object.
class TSFRefCountedBase
{
public:
    TSFRefCountedBase() = default;
    TSFRefCountedBase(const TSFRefCountedBase&) = delete;
    TSFRefCountedBase& operator=(const TSFRefCountedBase&) = delete;
    virtual ~TSFRefCountedBase() = default;

    void retain() { _referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (_referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t getReferenceCount() const { return _referenceCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> _referenceCount{1};
};

} // namespace ax::network
