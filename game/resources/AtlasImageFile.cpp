/*
 * Reads frame records for an atlas image out of raw bytes in either of two layouts.
 * isFrameImageContainer tells them apart. For a container, frameContainerImageStart has to succeed
 * before frameContainerRecord is called, since that one checks no bounds itself. For a PNG,
 * findPngEnd gives the offset where the appended text begins and parseFrameTable turns that text
 * into records. Both routes fill the same FrameRecord, and nothing is kept between calls.
 */
#include "game/resources/AtlasImageFile.h"

#include "engine/base/Log.h"

#include <cstdlib>
#include <cstring>

namespace
{

constexpr uint8_t kAtlasIendChunk[12] = {0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
constexpr int32_t kAtlasMinVersion = 20240918;
constexpr size_t kAtlasFrameNameSize = 32;

int32_t atlasReadI32(const uint8_t* at)
{
    // Built byte by byte, so it works at unaligned offsets and reads little-endian on any host: 01
    // 02 00 00 gives 513. The shifts are done unsigned because a high top byte would overflow a
    // signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

// atof and atoi on a field that is not NUL-terminated.
float atlasNumber(const std::string& field)
{
    return static_cast<float>(std::atof(field.c_str()));
}

// Needs at least ten fields, which atlasParseLine checks first. Text that is no number becomes 0.
FrameRecord atlasRecordFromFields(const std::vector<std::string>& fields)
{
    FrameRecord record;
    record.name = fields[0];
    record.x = atlasNumber(fields[1]);
    record.y = atlasNumber(fields[2]);
    record.width = atlasNumber(fields[3]);
    record.height = atlasNumber(fields[4]);
    record.offsetX = atlasNumber(fields[5]);
    record.offsetY = atlasNumber(fields[6]);
    record.untrimmedWidth = atlasNumber(fields[7]);
    record.untrimmedHeight = atlasNumber(fields[8]);
    record.rotated = std::atoi(fields[9].c_str()) != 0;
    return record;
}

void atlasParseLine(const char* begin, const char* end, std::vector<FrameRecord>& records)
{
    std::vector<std::string> fields;
    const char* field = begin;
    for (const char* at = begin; at != end; ++at)
    {
        if (*at == '|')
        {
            fields.emplace_back(field, at);
            field = at + 1;
        }
    }
    // The last field has no "|" behind it, so it is added after the loop: "a|b|" gives three
    // fields, the last one empty.
    fields.emplace_back(field, end);
    if (fields.size() >= 10)
        records.push_back(atlasRecordFromFields(fields));
}

} // namespace

bool isFrameImageContainer(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kFrameContainerHeaderSize)
        return false;
    // Compared as NUL-terminated text: byte 12 must end the magic.
    if (std::memcmp(data, "vkframeimage", 13) != 0)
        return false;
    return atlasReadI32(data + 24) > kAtlasMinVersion && atlasReadI32(data + 16) >= 1;
}

bool frameContainerImageStart(const uint8_t* data, size_t size, int32_t* count, size_t* imageStart)
{
    // Read before any size check: the data must already hold the full 32-byte header, as
    // isFrameImageContainer establishes.
    const int32_t n = atlasReadI32(data + 28);
    if (n < 0)
        return false;
    // 64-bit: 68 times a count near 2^31 does not fit 32 bits.
    const uint64_t end =
        kFrameContainerHeaderSize + uint64_t{kFrameContainerRecordSize} * static_cast<uint64_t>(n);
    // With two records the end is 32 + 2 * 68 = 168: a size of 168 is refused because no image
    // byte follows, 169 is accepted. The outputs are written only on success.
    if (end >= size)
        return false;
    *count = n;
    *imageStart = static_cast<size_t>(end);
    return true;
}

FrameRecord frameContainerRecord(const uint8_t* data, int32_t index)
{
    // Record 1 starts at 32 + 68 = 100. The index must be from 0 up to, but not including, the
    // count.
    const uint8_t* at =
        data + kFrameContainerHeaderSize + kFrameContainerRecordSize * static_cast<size_t>(index);
    FrameRecord record;
    const auto* name = reinterpret_cast<const char*>(at);
    record.name.assign(name, strnlen(name, kAtlasFrameNameSize));
    record.x = static_cast<float>(atlasReadI32(at + 32));
    record.y = static_cast<float>(atlasReadI32(at + 36));
    record.width = static_cast<float>(atlasReadI32(at + 40));
    record.height = static_cast<float>(atlasReadI32(at + 44));
    record.offsetX = static_cast<float>(atlasReadI32(at + 48));
    record.offsetY = static_cast<float>(atlasReadI32(at + 52));
    record.untrimmedWidth = static_cast<float>(atlasReadI32(at + 56));
    record.untrimmedHeight = static_cast<float>(atlasReadI32(at + 60));
    record.rotated = atlasReadI32(at + 64) != 0;
    return record;
}

size_t findPngEnd(const uint8_t* data, size_t size, const std::string& name)
{
    if (data != nullptr && size >= sizeof(kAtlasIendChunk))
    {
        for (size_t at = 0; at + sizeof(kAtlasIendChunk) <= size; ++at)
            if (std::memcmp(data + at, kAtlasIendChunk, sizeof(kAtlasIendChunk)) == 0)
                return at + sizeof(kAtlasIendChunk);
    }
    AXLOGE("{}PNG image formatError Error Error Error ========filePath:{}\n", name);
    return 0;
}

bool parseFrameTable(const char* text, size_t length, std::vector<FrameRecord>& records)
{
    if (text == nullptr || length < 2)
        return false;
    bool found = false;
    bool inHeader = true;
    size_t lineStart = 0;
    size_t i = 0;
    // Stops one byte early so that text[i + 1] stays in range. Text after the last CR LF is
    // dropped: "h\r\nrow" appends nothing and returns false.
    while (i + 1 < length)
    {
        if (text[i] == '\r' && text[i + 1] == '\n')
        {
            if (!inHeader)
            {
                found = true;
                atlasParseLine(text + lineStart, text + i, records);
            }
            inHeader = false;
            lineStart = i + 2;
            // A line's first byte is never the CR of its terminator.
            i += 3;
            continue;
        }
        ++i;
    }
    return found;
}
