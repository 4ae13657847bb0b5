/*
 * Routes each finished load to the manager that keeps that sort of data, and passes on the release
 * and destroy requests for atlases. Atlases need the most work: an AtlasInfo is built here and its
 * creation reference settled according to the manager that receives it.
 */
#include "game/world/VKWorldResourceSink.h"

#include "game/world/AtlasInfo.h"
#include "game/world/MapDataCache.h"
#include "game/world/VKAnimationManager.h"
#include "game/world/VKAtlasManager.h"
#include "game/world/VKPlistFramesCache.h"

#include <utility>

VKWorldResourceSink* VKWorldResourceSink::GetInstance()
{
    static VKWorldResourceSink sink;
    return &sink;
}

void VKWorldResourceSink::onMapDataLoaded(const std::string& name, ax::Data& data)
{
    MapDataCache::GetInstance()->Put(name, data);
}

void VKWorldResourceSink::onFramesCounted(const std::string& name, int32_t count)
{
    VKPlistFramesCache::GetInstance()->AddFramesCache(name, count);
}

void VKWorldResourceSink::onAtlasLoaded(const std::string& name, bool animationSheet, bool isMapAtlas,
                                        ax::Texture2D* texture, std::vector<ax::SpriteFrame*> frames)
{
    auto* atlas = new AtlasInfo();
    atlas->name = name;
    atlas->isMapAtlas = isMapAtlas;
    atlas->texture = texture;
    // Moves only the list of pointers; no frame is retained or released at this step.
    atlas->frames = std::move(frames);
    if (animationSheet)
    {
        // The animation manager takes its own reference.
        VKAnimationManager::GetInstance()->AddTexture(name, atlas);
        atlas->release();
    }
    else
    {
        // No release on this branch, unlike the one above: the creation reference is not given
        // back here.
        VKAtlasManager::GetInstance()->AddAtlas(name, atlas);
    }
}

void VKWorldResourceSink::releaseAtlases()
{
    // The animation manager is not called here, only in destroyAtlasManagers.
    VKAtlasManager::GetInstance()->ReleaseAll();
}

void VKWorldResourceSink::destroyAtlasManagers()
{
    VKAtlasManager::DestroyInstance();
    VKAnimationManager::DestroyInstance();
}
