/*
 * Opens a zip archive from a byte vector, indexes its matching entry names and unpacks entries
 * into malloc'd buffers. The zip handle is opened on the bytes that the reader itself keeps, so
 * those must stay unmoved for as long as the handle lives.
 */
#include "game/shell/ZipReader.h"

#include "engine/base/ResizableBuffer.h"
#include "engine/base/ZipFile.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

std::unique_ptr<ZipReader> ZipReader::create(std::vector<uint8_t> archive, std::string_view filter)
{
    std::unique_ptr<ZipReader> reader(new ZipReader());
    reader->_archive = std::move(archive);
    reader->_zip = ax::ZipFile::openFromMemory(reader->_archive.data(), reader->_archive.size());
    if (!reader->_zip)
        return nullptr;
    std::unordered_set<std::string> seen;
    // An empty name ends the walk. A name the archive holds twice is indexed once, at its first
    // place.
    for (std::string name = reader->_zip->firstEntryName(); !name.empty();
         name = reader->_zip->nextEntryName())
        if (name.compare(0, filter.size(), filter) == 0 && seen.insert(name).second)
            reader->_entries.push_back(std::move(name));
    return reader;
}

ZipReader::~ZipReader() = default;

uint8_t* ZipReader::readEntry(const std::string& name, size_t* size)
{
    if (size != nullptr)
        *size = 0;
    std::string content;
    ax::ResizableBufferAdapter<std::string> buffer(&content);
    if (!_zip || !_zip->readEntry(name, &buffer))
        return nullptr;
    // The extra byte also keeps the request above zero for an empty entry, so null here means that
    // memory ran out.
    auto* bytes = static_cast<uint8_t*>(std::malloc(content.size() + 1));
    if (bytes == nullptr)
        return nullptr;
    std::memcpy(bytes, content.data(), content.size());
    bytes[content.size()] = 0;
    if (size != nullptr)
        *size = content.size();
    return bytes;
}

uint8_t* ZipReader::readFirstEntry(size_t* size)
{
    if (size != nullptr)
        *size = 0;
    if (_entries.empty())
        return nullptr;
    return readEntry(_entries.front(), size);
}
