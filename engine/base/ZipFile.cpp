/*
 * Serves the named entries of a zip archive held in memory by giving minizip file callbacks that
 * read from a byte range. Opening fills the byte source and the callbacks, opens the handle and
 * indexes the directory. A read then looks the name up, weighs the claimed size, jumps to the
 * saved directory position and unpacks into the caller's buffer. The handle has one current entry,
 * which indexing, reading and the directory walk all move; of these only readEntry takes the
 * mutex.
 */
#include "engine/base/ZipFile.h"

#include "engine/base/HashLookup.h"
#include "engine/base/Log.h"
#include "engine/base/ResizableBuffer.h"
#include "engine/base/ZipUtils.h"

#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <tsl/robin_map.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace ax
{

// The archive bytes seen as a read-only file.
struct ZipFileMemorySource
{
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
    // Stays at or below size: reads clamp to what is left and seeks refuse to go further, so size
    // - position cannot wrap.
    uint64_t position = 0;
};

// Where minizip returns to an entry, and the sizes its directory record claims.
struct ZipFileEntry
{
    unz64_file_pos position{};
    uint64_t uncompressedSize = 0;
    uint64_t compressedSize = 0;
    bool stored = false;
};

struct ZipFilePrivate
{
    std::string fileName; // empty for archives in memory
    unzFile handle = nullptr;
    // Held by readEntry from the jump to an entry until that entry is closed. The lookup in
    // entries happens before the lock, so the index must not be rebuilt while another thread
    // reads.
    std::mutex readMutex;
    ZipFileMemorySource source;
    tsl::robin_map<std::string, ZipFileEntry, hlookup::string_hash, hlookup::equal_to> entries;
    zlib_filefunc64_def callbacks{};

    // Reads the current entry's information and its whole name.
    int currentInfo(unz_file_info64& info, std::string& name)
    {
        name.clear();
        // This call only fetches the name's length; the second one passes a buffer of exactly that
        // size, so long names are not cut.
        int status = unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        if (status != UNZ_OK)
            return status;
        std::string full(info.size_filename, '\0');
        if (!full.empty())
        {
            status = unzGetCurrentFileInfo64(handle, &info, full.data(), full.size(), nullptr, 0, nullptr, 0);
            if (status != UNZ_OK)
                return status;
        }
        name = std::move(full);
        return UNZ_OK;
    }
};

} // namespace ax

namespace
{

voidpf ZCALLBACK zipFileMemoryOpen(voidpf opaque, const void* /*filename*/, int mode)
{
    // Any mode other than plain reading is refused, which makes the open fail.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    auto* source = static_cast<ax::ZipFileMemorySource*>(opaque);
    source->position = 0;
    return source;
}

uLong ZCALLBACK zipFileMemoryRead(voidpf /*opaque*/, voidpf stream, void* buf, uLong size)
{
    auto* source = static_cast<ax::ZipFileMemorySource*>(stream);
    const uint64_t available = source->size - source->position;
    // A read past the end is shortened: with 100 bytes and position 90, a request for 20 copies 10
    // and moves to 100, and the next one returns 0.
    const uint64_t count = std::min<uint64_t>(size, available);
    if (count > 0)
        std::memcpy(buf, source->bytes + source->position, static_cast<size_t>(count));
    source->position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK zipFileMemoryWrite(voidpf /*opaque*/, voidpf /*stream*/, const void* /*buf*/, uLong /*size*/)
{
    return 0;
}

ZPOS64_T ZCALLBACK zipFileMemoryTell(voidpf /*opaque*/, voidpf stream)
{
    return static_cast<ax::ZipFileMemorySource*>(stream)->position;
}

long ZCALLBACK zipFileMemorySeek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* source = static_cast<ax::ZipFileMemorySource*>(stream);
    // No base exceeds size, so size - base below cannot wrap. With 100 bytes and position 90,
    // SEEK_CUR accepts an offset of 10 and refuses 11; SEEK_END accepts only 0.
    uint64_t base = 0;
    switch (origin)
    {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = source->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = source->size;
        break;
    default:
        return -1;
    }
    // Offsets come from the archive's own records: a position outside the bytes fails
    // instead of reading beyond them.
    if (offset > source->size - base)
        return -1;
    source->position = base + offset;
    return 0;
}

int ZCALLBACK zipFileMemoryClose(voidpf /*opaque*/, voidpf /*stream*/)
{
    return 0;
}

int ZCALLBACK zipFileMemoryError(voidpf /*opaque*/, voidpf /*stream*/)
{
    return 0;
}

} // namespace

namespace ax
{

ZipFile::ZipFile() : _data(std::make_unique<ZipFilePrivate>()) {}

ZipFile::~ZipFile()
{
    // Runs before _data is destroyed, because closing still goes through the callbacks and the
    // source stored there. The handle is null when opening failed.
    if (_data->handle != nullptr)
        unzClose(_data->handle);
}

std::unique_ptr<ZipFile> ZipFile::openFromMemory(const void* bytes, size_t size)
{
    std::unique_ptr<ZipFile> zip(new ZipFile());
    if (bytes == nullptr || size == 0)
        return nullptr;

    ZipFilePrivate& d = *zip->_data;
    d.source.bytes = static_cast<const uint8_t*>(bytes);
    d.source.size = size;
    d.source.position = 0;
    d.callbacks.zopen64_file = zipFileMemoryOpen;
    d.callbacks.zread_file = zipFileMemoryRead;
    d.callbacks.zwrite_file = zipFileMemoryWrite;
    d.callbacks.ztell64_file = zipFileMemoryTell;
    d.callbacks.zseek64_file = zipFileMemorySeek;
    d.callbacks.zclose_file = zipFileMemoryClose;
    d.callbacks.zerror_file = zipFileMemoryError;
    // minizip passes this pointer to zipFileMemoryOpen, which returns it as the stream. It stays
    // valid because the source sits in the heap-allocated ZipFilePrivate, whose address does not
    // change when the ZipFile's owner is moved.
    d.callbacks.opaque = &d.source;

    d.handle = unzOpen2_64("", &d.callbacks);
    if (d.handle == nullptr)
        return nullptr;
    zip->buildEntryIndex({});
    return zip;
}

bool ZipFile::buildEntryIndex(std::string_view prefix)
{
    ZipFilePrivate& d = *_data;
    if (d.handle == nullptr)
        return false;
    // Cleared before the walk, so a directory without a first entry leaves an empty index and
    // still counts as success.
    d.entries.clear();

    unz_file_info64 info{};
    std::string name;
    if (unzGoToFirstFile(d.handle) != UNZ_OK)
        return true;
    do
    {
        unz64_file_pos position{};
        // An entry whose position or information cannot be read is left out and the walk goes on.
        // The name may be moved into the index below, since currentInfo clears it before each use.
        if (unzGetFilePos64(d.handle, &position) == UNZ_OK && d.currentInfo(info, name) == UNZ_OK)
        {
            if (prefix.empty() || std::string_view(name).starts_with(prefix))
            {
                ZipFileEntry entry;
                entry.position = position;
                entry.uncompressedSize = info.uncompressed_size;
                entry.compressedSize = info.compressed_size;
                entry.stored = info.compression_method == 0;
                // A later entry of the same name replaces the earlier one.
                d.entries.insert_or_assign(std::move(name), entry);
            }
        }
    } while (unzGoToNextFile(d.handle) == UNZ_OK);
    return true;
}

bool ZipFile::readEntry(std::string_view name, ResizableBuffer* buffer)
{
    ZipFilePrivate& d = *_data;
    if (d.handle == nullptr || name.empty() || buffer == nullptr)
        return false;
    auto found = d.entries.find(name);
    if (found == d.entries.end())
        return false;
    const ZipFileEntry& entry = found->second;

    // The stored size comes from the archive: it may claim no more than its compressed
    // bytes (themselves inside the archive) can produce.
    const uint64_t compressed = std::min(entry.compressedSize, d.source.size);
    // A stored entry is copied byte for byte, so 100 compressed bytes justify at most 100; a
    // deflated one may grow by the inflate ratio. The ceiling caps both.
    const uint64_t bound = entry.stored ? std::min(compressed, ZipUtils::getInflateCeiling())
                                        : ZipUtils::maxInflatedLength(compressed);
    if (entry.uncompressedSize > bound)
    {
        AXLOGW("{}ZipUtils: Out of memory while decompressing map data!\n");
        return false;
    }

    std::lock_guard<std::mutex> lock(d.readMutex);
    unz64_file_pos position = entry.position;
    if (unzGoToFilePos64(d.handle, &position) != UNZ_OK || unzOpenCurrentFile(d.handle) != UNZ_OK)
        return false;

    const size_t size = static_cast<size_t>(entry.uncompressedSize);
    // Failures from here on empty the buffer; the returns above leave the caller's content
    // untouched.
    buffer->resize(size);
    auto* out = static_cast<uint8_t*>(buffer->buffer());
    size_t done = 0;
    while (done < size)
    {
        // minizip takes a 32-bit length and returns an int, so one call asks for at most 1 GiB: an
        // entry of 2.5 GiB needs at least three.
        const unsigned piece = static_cast<unsigned>(std::min<size_t>(size - done, size_t(1) << 30));
        const int got = unzReadCurrentFile(d.handle, out + done, piece);
        // Zero means the entry ended early and a negative value is an error; both leave done short
        // of size, which fails below.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    // Closing checks the CRC once the whole entry was read, so corrupted bytes fail too.
    const int closed = unzCloseCurrentFile(d.handle);
    if (done != size || closed != UNZ_OK)
    {
        buffer->resize(0);
        return false;
    }
    return true;
}

std::string ZipFile::firstEntryName()
{
    if (_data->handle == nullptr || unzGoToFirstFile(_data->handle) != UNZ_OK)
        return {};
    std::string name;
    currentEntryName(name);
    return name;
}

std::string ZipFile::nextEntryName()
{
    // Continues from the handle's current entry, so after a readEntry in between the walk resumes
    // behind the entry that was read.
    if (_data->handle == nullptr || unzGoToNextFile(_data->handle) != UNZ_OK)
        return {};
    std::string name;
    currentEntryName(name);
    return name;
}

int ZipFile::currentEntryName(std::string& name)
{
    name.clear();
    if (_data->handle == nullptr)
        return UNZ_PARAMERROR;
    unz_file_info64 info{};
    return _data->currentInfo(info, name);
}

} // namespace ax
