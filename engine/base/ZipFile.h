#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ax
{

class ResizableBuffer;
struct ZipFilePrivate;

// A zip archive read from memory, with an index from every entry's full name to its
// place in the directory.
// - The archive's bytes belong to the caller and must stay valid and unchanged until the
//   ZipFile is destroyed.
// - readEntry locks the archive, so several threads may read one archive; the directory
//   walk (firstEntryName, nextEntryName, currentEntryName) takes no lock and must not run
//   while another thread reads the same archive: both share minizip's current position.
class ZipFile
{
public:
    // Null for null bytes, an empty size or bytes that minizip does not open as an archive.
    static std::unique_ptr<ZipFile> openFromMemory(const void* bytes, size_t size);

    virtual ~ZipFile();
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    // Replaces the buffer's content with the entry's uncompressed bytes. False for a name
    // that is not indexed, a damaged entry, or a stored size that its compressed size
    // cannot account for; the buffer is then left empty when the read had started.
    bool readEntry(std::string_view name, ResizableBuffer* buffer);

    // Walk the directory in stored order; an empty string at the end or on error.
    std::string firstEntryName();
    std::string nextEntryName();
    // minizip's result code; the full name of the entry at the current position.
    int currentEntryName(std::string& name);

    // Rebuilds the index from the directory with the entries whose names start with the
    // prefix (all of them for an empty prefix). False without an open archive.
    bool buildEntryIndex(std::string_view prefix);

private:
    ZipFile();

    std::unique_ptr<ZipFilePrivate> _data;
};

} // namespace ax
