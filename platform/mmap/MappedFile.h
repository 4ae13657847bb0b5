#pragma once

// A read-write view of an open file through the virtual memory system.
//
// Stands in for: the memory-map kit that the user defaults store was written against (a
// mapping object over an open file handle that flushes and unmaps when it is dropped).
//
// Keeps: mapping the first N bytes of an open file read-write and shared, so that every
// store into the view reaches the file without a write call and survives the process;
// flushing the view to the file and unmapping when the mapping is dropped.
//
// LIMITATIONS: mappings start at offset 0 of a descriptor the caller owns and keeps open;
// no read-only, private or by-name mappings, no remapping in place, no partial flush.
// Failures are results: nothing here logs, errno tells the reason.

#include <cstddef>
#include <cstdint>

namespace ax
{

class MappedFile
{
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    // Flushes and unmaps.
    ~MappedFile();

    // Maps the first length bytes of the descriptor read-write; a view held before is
    // unmapped first. False, with nothing mapped, for a length of 0 or when the kernel
    // refuses. The file must be at least length bytes long before the view is touched.
    bool map(int fd, size_t length);
    // Writes the view back to the file, then unmaps; nothing happens when nothing is mapped.
    void unmap();

    bool isMapped() const { return _data != nullptr; }
    uint8_t* data() const { return _data; }
    size_t size() const { return _size; }

private:
    uint8_t* _data = nullptr;
    size_t _size = 0;
};

} // namespace ax
