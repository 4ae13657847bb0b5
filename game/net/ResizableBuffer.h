#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A growable byte buffer whose valid bytes always start at the front of its storage; the
// capacity stays a power of two. One thread at a time.
class ResizableBuffer
{
public:
    static constexpr int32_t kInitialCapacity = 16384;

    ResizableBuffer();
    ResizableBuffer(const ResizableBuffer&) = delete;
    ResizableBuffer& operator=(const ResizableBuffer&) = delete;

    uint8_t* data() { return _data.get(); }
    const uint8_t* data() const { return _data.get(); }
    int32_t capacity() const { return _capacity; }

    // False only when the grown capacity would not fit 32 bits.
    bool append(const void* bytes, int32_t n);
    bool reserve(int32_t newCapacity);
    bool consume(int32_t n);
    bool read(void* destination, int32_t n);
    void clear() { length = 0; }
    std::string dumpInfo() const;
    void release();

    // The number of valid bytes, data()[0 .. length - 1]; read by the owner.
    int32_t length = 0;

private:
    int32_t _capacity = 0;
    std::unique_ptr<uint8_t[]> _data;
};
