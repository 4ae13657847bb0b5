#pragma once

#include <tsl/robin_set.h>

#include <cstdint>
#include <string>

namespace ax
{

// One sheet as the frame cache knows it: where it came from and the keys of its frames.
struct SpriteSheet
{
    std::string path;
    uint32_t format = 0;
    // All ones until the cache first computes it.
    uint64_t pathKey = UINT64_MAX;
    tsl::robin_set<uint64_t> frames;
    // Read completely from its file; cleared when one of its frames is erased.
    bool full = false;
};

} // namespace ax
