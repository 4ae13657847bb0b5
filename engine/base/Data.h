#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace ax
{

// An owned byte buffer from the C heap (the malloc family), as file reads, image
// loaders and property-list readers return it.
class Data
{
public:
    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    uint8_t* getBytes() const { return _bytes; }
    size_t getSize() const { return _size; }
    size_t getCapacity() const { return _capacity; }
    // True when the size is 0, even with a block held.
    bool isNull() const { return _size == 0; }

    // Copies the bytes in and returns the new size; a size of 0 or less, or the
    // buffer's own pointer, changes nothing and returns the current size.
    ssize_t copy(const uint8_t* bytes, ssize_t size);
    // Adopts a malloc'd block without copying; a block held before is not freed.
    void fastSet(uint8_t* bytes, size_t size);
    // Grows the block to exactly n bytes when it is smaller (it never shrinks), sets
    // the size to n and returns the bytes. Throws std::bad_alloc, keeping the old block.
    uint8_t* resize(size_t n);
    // Hands the block to the caller, who frees it with free(); the buffer is left empty.
    uint8_t* takeBuffer(size_t* size = nullptr);
    void clear();
    void swap(Data& other) noexcept;

private:
    uint8_t* _bytes = nullptr;
    size_t _size = 0;
    size_t _capacity = 0;
};

} // namespace ax
