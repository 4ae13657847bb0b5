#pragma once

#include "engine/base/Object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ax
{
class SpriteFrame;
class Texture2D;
} // namespace ax

// One loaded atlas: its texture (owned by the texture cache, no reference taken here) and the
// sprite frames cut from it (one reference each). Made by the loader, kept by the atlas manager
// or the animation manager.
class AtlasInfo : public ax::Object
{
public:
    AtlasInfo() = default;
    ~AtlasInfo() override;

    // Bits per pixel × width × height / 8 in 32 bits; 0 without a texture.
    uint32_t GetTextureBytes() const;
    // A frame is in use when something beyond this entry and the sprite-frame cache holds it.
    bool HasFrameInUse() const;
    // Takes the frames out of the sprite-frame cache and releases them, then drops the texture
    // from the texture cache when nothing else holds it.
    void UnLoadEngineRes();

    std::string name;
    std::vector<ax::SpriteFrame*> frames;
    ax::Texture2D* texture = nullptr;
    int64_t pinnedSince = 0;
    int64_t idleSince = 0;
    bool isMapAtlas = false;
    bool pinned = false;
};
