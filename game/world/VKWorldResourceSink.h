#pragma once

#include "game/resources/VKLoadedResourceSink.h"

// Hands the resource manager's loads to the world's managers: map data to MapDataCache, frame
// counts to VKPlistFramesCache, animation sheets to VKAnimationManager and the other atlases
// to VKAtlasManager. It holds no state; one lives for the process.
class VKWorldResourceSink : public VKLoadedResourceSink
{
public:
    static VKWorldResourceSink* GetInstance();

    void onMapDataLoaded(const std::string& name, ax::Data& data) override;
    void onFramesCounted(const std::string& name, int32_t count) override;
    void onAtlasLoaded(const std::string& name, bool animationSheet, bool isMapAtlas, ax::Texture2D* texture,
                       std::vector<ax::SpriteFrame*> frames) override;
    void releaseAtlases() override;
    void destroyAtlasManagers() override;
};
