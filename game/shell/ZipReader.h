#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{
class ZipFile;
}

// A small indexed reader of a zip archive held in memory (the archive is never written
// to disk). The index keeps the directory order of the entries whose names start with
// the filter (all entries for an empty filter).
class ZipReader
{
public:
    // Null when the bytes are not a zip archive.
    static std::unique_ptr<ZipReader> create(std::vector<uint8_t> archive, std::string_view filter);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<std::string>& entries() const { return _entries; }
    // The entry's bytes in a malloc'd buffer with one extra zero byte after them (the
    // caller frees it); null and a size of 0 for an entry that cannot be read.
    uint8_t* readEntry(const std::string& name, size_t* size);
    // readEntry of the first entry of the index; null for an empty index.
    uint8_t* readFirstEntry(size_t* size);

private:
    ZipReader() = default;

    std::vector<uint8_t> _archive;
    std::unique_ptr<ax::ZipFile> _zip;
    std::vector<std::string> _entries;
};
