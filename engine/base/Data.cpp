/*
 * Manages one C heap block by pointer, used size and capacity. Growth uses realloc and release
 * uses free, so a block adopted by fastSet has to come from the same family. Both assignments
 * build a temporary and swap with it, which leaves the old block to the temporary's destructor.
 */
#include "engine/base/Data.h"

#include "engine/base/Log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace ax
{

Data::Data(const Data& other)
{
    // The copy's block is exactly the used size, without the source's spare capacity; an empty
    // source gives no block.
    if (other._bytes != nullptr && other._size > 0)
    {
        resize(other._size);
        std::memcpy(_bytes, other._bytes, other._size);
    }
}

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size), _capacity(other._capacity)
{
    other._bytes = nullptr;
    other._size = 0;
    other._capacity = 0;
}

Data::~Data()
{
    std::free(_bytes);
}

Data& Data::operator=(const Data& other)
{
    if (this != &other)
    {
        // The copy is complete before the swap, so a failed allocation leaves this object as it
        // was.
        Data copied(other);
        swap(copied);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept
{
    if (this != &other)
    {
        Data taken(std::move(other));
        swap(taken);
    }
    return *this;
}

ssize_t Data::copy(const uint8_t* bytes, ssize_t size)
{
    if (size <= 0 || bytes == _bytes)
        return static_cast<ssize_t>(_size);
    const size_t count = static_cast<size_t>(size);
    // Integers are compared because ordering pointers into unrelated blocks is unspecified.
    const auto from = reinterpret_cast<uintptr_t>(bytes);
    const auto block = reinterpret_cast<uintptr_t>(_bytes);
    if (_bytes && from > block && from < block + _capacity)
    {
        // A part of this buffer: the source and the destination overlap, and a block that
        // had to grow would leave the source behind in freed memory.
        const size_t offset = from - block;
        // The offset is below the capacity, so the subtraction cannot wrap, while offset + count
        // could. With capacity 10 and offset 4, up to 6 bytes pass.
        if (count > _capacity - offset)
        {
            AXLOGE("{}Data::copy: {} bytes from offset {} of its own buffer run past its {} bytes\n", count,
                   offset, _capacity);
            return static_cast<ssize_t>(_size);
        }
        std::memmove(_bytes, _bytes + offset, count);
        _size = count;
        return size;
    }
    // If resize throws, the buffer reads as empty while still owning its old block.
    _size = 0;
    resize(count);
    std::memcpy(_bytes, bytes, count);
    return size;
}

void Data::fastSet(uint8_t* bytes, size_t size)
{
    _bytes = bytes;
    _size = size;
    _capacity = size;
}

uint8_t* Data::resize(size_t n)
{
    if (_capacity < n)
    {
        // A failed realloc leaves the old block valid, so _bytes is overwritten only after the
        // check. Existing bytes survive growth; the added ones are uninitialised.
        void* grown = std::realloc(_bytes, n);
        if (grown == nullptr)
            throw std::bad_alloc();
        _bytes = static_cast<uint8_t*>(grown);
        _capacity = n;
    }
    _size = n;
    return _bytes;
}

uint8_t* Data::takeBuffer(size_t* size)
{
    uint8_t* bytes = _bytes;
    // The caller gets the used size, which may be smaller than the block.
    if (size != nullptr)
        *size = _size;
    _bytes = nullptr;
    _size = 0;
    _capacity = 0;
    return bytes;
}

void Data::clear()
{
    _size = 0;
    if (_capacity != 0)
    {
        std::free(_bytes);
        _bytes = nullptr;
        _capacity = 0;
    }
}

void Data::swap(Data& other) noexcept
{
    if (this == &other)
        return;
    std::swap(_bytes, other._bytes);
    std::swap(_size, other._size);
    std::swap(_capacity, other._capacity);
}

} // namespace ax
