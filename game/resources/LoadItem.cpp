/*
 * Lets go of what a pooled load item holds, at two depths: the texture step's state alone, or
 * every field back to its default.
 */
#include "game/resources/LoadItem.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/renderer/Image.h"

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
    // Only forgotten, not released: the item owns references to the image and the frames, not to
    // the texture.
    texture = nullptr;
    for (ax::SpriteFrame* frame : madeFrames)
        frame->release();
    madeFrames.clear();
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
