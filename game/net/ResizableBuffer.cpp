/*
 * Holds bytes in one array, adding at the end and removing from the front. append grows the
 * storage through reserve, while read copies bytes out and lets consume slide the rest down.
 * Growing replaces the array, so pointers taken from data() do not survive it.
 */
#include "game/net/ResizableBuffer.h"

#include <cstdio>
#include <cstring>
#include <limits>

ResizableBuffer::ResizableBuffer() : _capacity(kInitialCapacity), _data(new uint8_t[kInitialCapacity]) {}

bool ResizableBuffer::append(const void* bytes, int32_t n)
{
    if (n <= 0)
        return true;
    if (int64_t{_capacity} - length < n)
    {
        // The smallest power-of-two multiple, at least double, whose free space exceeds n.
        const int64_t base = _capacity > 0 ? _capacity : 1;
        int64_t factor = 2;
        // With a capacity of 16384 and 10000 bytes in use, adding 10000 settles on factor 2, which
        // leaves 22768 free; adding exactly 22768 goes on to factor 4, because equality also
        // doubles.
        while (n >= base * factor - length)
            factor *= 2;
        if (base * factor > std::numeric_limits<int32_t>::max())
            return false;
        reserve(static_cast<int32_t>(base * factor));
    }
    std::memcpy(_data.get() + length, bytes, static_cast<size_t>(n));
    length += n;
    return true;
}

bool ResizableBuffer::reserve(int32_t newCapacity)
{
    // A power of two has a single bit set, so masking it with itself minus one gives zero.
    if (newCapacity <= 0 || (newCapacity & (newCapacity - 1)) != 0 || newCapacity < _capacity)
        return false;
    std::unique_ptr<uint8_t[]> storage(new uint8_t[static_cast<size_t>(newCapacity)]);
    if (length > 0)
        std::memcpy(storage.get(), _data.get(), static_cast<size_t>(length));
    _data = std::move(storage);
    _capacity = newCapacity;
    return true;
}

bool ResizableBuffer::consume(int32_t n)
{
    if (n < 1)
        return false;
    if (n >= length)
    {
        length = 0;
        return true;
    }
    // The two ranges can overlap, which memcpy does not allow.
    std::memmove(_data.get(), _data.get() + n, static_cast<size_t>(length - n));
    length -= n;
    return true;
}

bool ResizableBuffer::read(void* destination, int32_t n)
{
    if (n < 0 || length < n || _capacity < n)
        return false;
    if (n == 0)
        return true;
    std::memcpy(destination, _data.get(), static_cast<size_t>(n));
    return consume(n);
}

std::string ResizableBuffer::dumpInfo() const
{
    char line[96];
    std::snprintf(line, sizeof(line), "bufferSize = %d,dataSize=%d\n", _capacity, length);
    return std::string("resizable buffer info:\n") + line;
}

void ResizableBuffer::release()
{
    _data.reset();
    _capacity = 0;
    length = 0;
}
