#pragma once

// For the targets that load studio files: what one input left behind goes before the next, so
// that no file's readers, actions, cached timelines, frames or atlases carry over.
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/studio/StudioSingletons.h"

namespace vorn::fuzz
{

// The studio's singletons (the loader's takes the timeline cache with it), the objects the
// input autoreleased, the sprite frames and the font atlases.
inline void releaseStudioInput()
{
    axstudio::destroyStudioSingletons();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::SpriteFrameCache::destroyInstance();
    ax::FontAtlasCache::purgeCachedData();
}

} // namespace vorn::fuzz
