/*
 * Reports the size of a loaded atlas and unloads it, judging by reference counts what is still in
 * use. The order in UnLoadEngineRes matters: frames leave the cache, then lose this entry's
 * reference, and only then is the texture's count tested.
 */
#include "game/world/AtlasInfo.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Director.h"
#include "engine/base/FileLogger.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <fmt/format.h>

AtlasInfo::~AtlasInfo()
{
    for (ax::SpriteFrame* frame : frames)
        frame->release();
}

uint32_t AtlasInfo::GetTextureBytes() const
{
    if (!texture)
        return 0;
    // Dividing last keeps small formats exact: 4 bits at 2048 x 2048 gives 2,097,152 bytes.
    return texture->getBitsPerPixelForFormat() * static_cast<uint32_t>(texture->getPixelsWide()) *
           static_cast<uint32_t>(texture->getPixelsHigh()) / 8;
}

bool AtlasInfo::HasFrameInUse() const
{
    for (const ax::SpriteFrame* frame : frames)
        if (frame->getReferenceCount() > 2)
            return true;
    return false;
}

void AtlasInfo::UnLoadEngineRes()
{
    ax::SpriteFrameCache* frameCache = ax::SpriteFrameCache::getInstance();
    for (ax::SpriteFrame* frame : frames)
    {
        const uint32_t before = frame->getReferenceCount();
        frameCache->removeSpriteFrameByName(frame->getName());
        const uint32_t end = frame->getReferenceCount();
        // Just this entry's reference should remain; a frame held elsewhere is logged and still
        // released below.
        if (end != 1)
            ax::logFileError(fmt::format("UnLoadEngineRes error [{}] {} before:{},end:{}", name,
                                         frame->getName(), before, end));
    }
    for (ax::SpriteFrame* frame : frames)
        frame->release();
    frames.clear();
    if (texture && texture->getReferenceCount() == 1)
    {
        if (ax::TextureCache* textures = ax::Director::getInstance()->getTextureCache())
            textures->removeTextureForKey(name);
        texture = nullptr;
    }
}
