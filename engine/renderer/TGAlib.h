#pragma once

#include <cstdint>
#include <string_view>

namespace ax
{

// Result codes of the TGA parser (the status field of TgaImage).
enum TgaStatus : int
{
    TGA_STATUS_OK = 0,
    // The pixel data is shorter than width x height x depth / 8.
    TGA_STATUS_SHORT_DATA = 2,
    TGA_STATUS_COLOR_MAPPED = 3,
    // Header shorter than 18 bytes, unusable sizes, or the pixel buffer could not be allocated.
    TGA_STATUS_BAD_HEADER_OR_MEMORY = 4,
    TGA_STATUS_UNSUPPORTED_TYPE = 5,
};

// A parsed TGA picture. The pixels are width x height x pixelDepth / 8 bytes from the C
// allocator, rows bottom first; 24- and 32-bit pixels are in red-green-blue(-alpha) order,
// 16-bit pixels exactly as stored in the file.
struct TgaImage
{
    int status = TGA_STATUS_OK;
    uint8_t type = 0;
    uint8_t pixelDepth = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint8_t* imageData = nullptr;
    int flipped = 0;
};

// Parses a whole TGA file held in memory. Returns null only for null bytes; otherwise a
// record (free it with destroyTga) whose status tells whether imageData holds the pixels.
// Raw (2, 3) and run-length (10) true-colour and grey images are read; the image-ID field
// and any colour map are not skipped, pixel data starts at byte 18.
TgaImage* loadTgaBuffer(const uint8_t* bytes, int64_t length);

// Reads the file through FileUtils and parses it; null when the read gives no bytes.
TgaImage* loadTgaFile(std::string_view path);

// Frees the pixel buffer (when the record still owns one) and the record; null is ignored.
void destroyTga(TgaImage* image);

} // namespace ax
