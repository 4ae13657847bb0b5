#include "game/resources/LoadItem.h"

#include "engine/renderer/Image.h"
#include "game/world/AtlasInfo.h"

LoadItem::~LoadItem()
{
    reset();
}

void LoadItem::releaseImage()
{
    if (image)
        image->release();
    image = nullptr;
}

void LoadItem::clearTextureState()
{
    data.clear();
    releaseImage();
    texture = nullptr;
    if (atlasInfo)
        atlasInfo->release();
    atlasInfo = nullptr;
    nextFrame = 0;
    textureMade = false;
    anchorAll = false;
}

void LoadItem::reset()
{
    clearTextureState();
    name.clear();
    kind = 0;
    path.clear();
    plainPath.clear();
    frames.clear();
    imageLength = 0;
    mode = 0;
    ok = false;
    key = 0;
    action = 0;
    containerCount = 0;
    containerOffsets = false;
}
