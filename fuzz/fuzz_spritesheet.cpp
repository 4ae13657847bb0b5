// Sprite-sheet property lists: every frame format, aliases, polygons and anchors, added and then
// reloaded into the sprite-frame cache. The frames get no texture: the GL side is not what is
// fuzzed here.
#include "fuzz/FuzzSupport.h"

#include "engine/2d/PlistSpriteSheetLoader.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Value.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    ax::SpriteFrameCache* cache = ax::SpriteFrameCache::getInstance();
    ax::PlistSpriteSheetLoader loader;
    if (size > 0)
    {
        ax::Data content;
        auto* copy = static_cast<uint8_t*>(std::malloc(size));
        std::memcpy(copy, data, size);
        content.fastSet(copy, size);
        loader.loadContent(content, nullptr, *cache);
        const ax::ValueMap dictionary =
            ax::FileUtils::getInstance()->getValueMapFromData(reinterpret_cast<const char*>(data), size);
        loader.reloadFramesFromDictionary(dictionary, nullptr, "fuzz.plist", *cache);
    }
    cache->removeSpriteFrames();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
