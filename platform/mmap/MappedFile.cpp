#include "platform/mmap/MappedFile.h"

#include <sys/mman.h>

namespace ax
{

MappedFile::~MappedFile()
{
    unmap();
}

bool MappedFile::map(int fd, size_t length)
{
    unmap();
    if (fd < 0 || length == 0)
        return false;
    void* view = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return false;
    _data = static_cast<uint8_t*>(view);
    _size = length;
    return true;
}

void MappedFile::unmap()
{
    if (_data == nullptr)
        return;
    // The kernel writes a shared view back on its own; syncing here puts the bytes on disk
    // before the owner closes the file, as the store's destruction promises.
    ::msync(_data, _size, MS_SYNC);
    ::munmap(_data, _size);
    _data = nullptr;
    _size = 0;
}

} // namespace ax
