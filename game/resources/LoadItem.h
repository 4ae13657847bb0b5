#pragma once

#include "engine/base/Data.h"
#include "game/resources/AtlasImageFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ax
{
class Image;
class SpriteFrame;
class Texture2D;
} // namespace ax

// One asynchronous load of the resource manager, from its queueing to the main-thread step
// that makes its texture and frames. Items are pooled: reset() makes one ready for the next
// load, and the item owns the image and the frames it holds until then.
struct LoadItem
{
    std::string name;
    int32_t kind = 0;
    // Full paths, resolved on the main thread: the file lookup's path cache is not shared
    // with the workers. For an LZ4 map, path is the compressed file and plainPath the map.
    std::string path;
    std::string plainPath;
    ax::Data data;
    std::vector<FrameRecord> frames;
    int32_t imageLength = 0;
    // 1 PNG with an appended table, 2 frame-image container.
    int32_t mode = 0;
    bool ok = false;
    int32_t key = 0;
    int32_t action = 0;
    ax::Image* image = nullptr;
    ax::Texture2D* texture = nullptr;
    // The frames cut so far, one reference each, until the world's sink takes them over.
    std::vector<ax::SpriteFrame*> madeFrames;
    int32_t nextFrame = 0;
    bool textureMade = false;
    bool anchorAll = false;
    // Container records: N, and whether any record has an offset.
    int32_t containerCount = 0;
    bool containerOffsets = false;

    LoadItem() = default;
    LoadItem(const LoadItem&) = delete;
    LoadItem& operator=(const LoadItem&) = delete;
    ~LoadItem();

    void releaseImage();
    // What the texture step lets go of when it ends, done or failed.
    void clearTextureState();
    void reset();
};
