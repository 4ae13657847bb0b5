#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ax
{
class Data;
class SpriteFrame;
class Texture2D;
} // namespace ax

// The world's side of the resource manager's loader: where loaded map data, frame counts and
// atlases go, and the world's atlas managers that the manager's ready step and teardown clear.
// The world registers one with SetWorldSink; the resource manager knows nothing of the world
// beyond it.
//
// - Main thread only, called in the order the loader has always made them: map data as the
//   load ends; for an atlas the frame count, then (after the engine's frame cache took the
//   frames) the atlas itself.
// - onAtlasLoaded takes over the one reference of each frame; the texture belongs to the
//   texture cache.
class VKLoadedResourceSink
{
public:
    virtual ~VKLoadedResourceSink() = default;
    // The bytes may be swapped out of data.
    virtual void onMapDataLoaded(const std::string& name, ax::Data& data) = 0;
    virtual void onFramesCounted(const std::string& name, int32_t count) = 0;
    // An animation sheet (load kind 105) or another atlas; isMapAtlas for the map layers.
    virtual void onAtlasLoaded(const std::string& name, bool animationSheet, bool isMapAtlas,
                               ax::Texture2D* texture, std::vector<ax::SpriteFrame*> frames) = 0;
    // The ready step: every atlas that is not an animation sheet goes.
    virtual void releaseAtlases() = 0;
    // The manager's DestroyInstance: the atlas and animation managers go with it.
    virtual void destroyAtlasManagers() = 0;
};
