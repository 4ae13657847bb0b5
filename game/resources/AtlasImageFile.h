#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The two atlas image formats: a frame-image container (fixed header, 68-byte frame records,
// then the encoded image) and a PNG with a CR LF frame table appended after its IEND chunk.
// All functions read only the bytes they are given and are safe on any worker thread.

// One frame line of a PNG's appended table, in line order.
struct FrameRecord
{
    bool rotated = false;
    std::string name;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float untrimmedWidth = 0.0f;
    float untrimmedHeight = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

constexpr size_t kFrameContainerHeaderSize = 32;
constexpr size_t kFrameContainerRecordSize = 68;

// True for the container: 32 bytes or more, "vkframeimage" NUL-terminated, a version after
// 20240918 and a count of 1 or more. Everything else is taken as a PNG with a table.
bool isFrameImageContainer(const uint8_t* data, size_t size);

// The container's record count N (never negative), and where its image starts; false when the
// records would end past the data or nothing follows them.
bool frameContainerImageStart(const uint8_t* data, size_t size, int32_t* count, size_t* imageStart);

// Container record i, read from a container whose bounds frameContainerImageStart checked. The
// name stops at its NUL or after 32 bytes.
FrameRecord frameContainerRecord(const uint8_t* data, int32_t index);

// The offset just past the first IEND chunk; 0 with an error line naming the resource when
// there is none.
size_t findPngEnd(const uint8_t* data, size_t size, const std::string& name);

// Appends one record per CR LF-terminated line after the header that has 10 or more "|"
// fields; true when at least one such line exists, whatever its fields.
bool parseFrameTable(const char* text, size_t length, std::vector<FrameRecord>& records);
