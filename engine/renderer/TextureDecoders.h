#pragma once

#include <cstdint>

namespace ax
{

// Software decoders of block-compressed textures. Output is RGBA8, rows of width x 4
// bytes, top row first. The source must hold every block the size needs: the Image
// readers check that against the file before they call.

// S3TC: kind 1 DXT1, 3 DXT3, 5 DXT5 (other kinds decode as DXT5). Blocks at the right and
// bottom edges are clipped to the image.
void decodeS3tcBlocks(const uint8_t* source, uint8_t* destination, int width, int height, int kind);

// ATC: kind 1 RGB, 3 explicit alpha, 5 interpolated alpha; clipped like S3TC.
void decodeAtcBlocks(const uint8_t* source, uint8_t* destination, int width, int height, int kind);

// PVRTC version 1, 4-bit (4 x 4 blocks) or 2-bit (8 x 4), at least 2 blocks in each direction.
// The source holds pvrtcImageBytes(width, height, twoBit) bytes.
void decodePvrtc(const uint8_t* source, int width, int height, uint8_t* destination, bool twoBit);

// Bytes a PVRTC image's blocks span in their Morton order: the block count for power-of-two
// sides, more otherwise.
uint64_t pvrtcImageBytes(uint64_t width, uint64_t height, bool twoBit);

// ETC2: kind 1 RGB8 (ETC1 data too), 3 RGBA8 with EAC alpha. 0 on success, -1 for
// another kind.
int decodeEtcImage(int kind, const uint8_t* source, uint8_t* destination, int width, int height);

// Bytes of a block image of width x height pixels in blocks of the given size, counted in
// 64 bits; at least `minBlocks` blocks in each direction.
uint64_t blockImageBytes(uint64_t width, uint64_t height, unsigned blockWidth, unsigned blockHeight,
                         unsigned bytesPerBlock, unsigned minBlocks = 1);

} // namespace ax
