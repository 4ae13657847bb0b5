#pragma once

#include <cstdint>

// The largest map file the map reader accepts: its 52-byte header and 2000 x 2000 cells of the
// widest record, 36 bytes. The decompression and the loading of downloaded maps stop there, below
// the world that reads them (MapInfo checks that its format gives the same figure).
inline constexpr uint64_t kLargestMapFileBytes = 52 + uint64_t{2000} * 2000 * 36;
