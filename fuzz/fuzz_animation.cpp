// Animation property lists, both versions, against a frame cache holding the seeds' frame
// names.
#include "fuzz/FuzzSupport.h"

#include "engine/2d/AnimationCache.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Geometry.h"
#include "engine/base/Value.h"

#include <cstddef>
#include <cstdint>

// Parses the bytes as a property list and turns the dictionary into cached animations, then
// empties both caches and the autorelease pool so that each input starts from the same state.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    ax::SpriteFrameCache* frames = ax::SpriteFrameCache::getInstance();
    // Added again for each input, because the frames are removed at the end of the run.
    for (const char* name : {"a.png", "b.png"})
        frames->addSpriteFrame(ax::SpriteFrame::create("fuzz-missing.png", ax::Rect(0, 0, 4, 4)), name);
    const ax::ValueMap dictionary =
        ax::FileUtils::getInstance()->getValueMapFromData(reinterpret_cast<const char*>(data), size);
    ax::AnimationCache::getInstance()->addAnimationsWithDictionary(dictionary, "fuzz/animations.plist");
    ax::AnimationCache::destroyInstance();
    frames->removeSpriteFrames();
    // No main loop drains the pool here, so autoreleased objects would pile up from input to
    // input.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
