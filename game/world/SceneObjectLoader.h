#pragma once

#include "game/world/VKSceneObject.h"

// Lets go of a scene object that loads for an owner: its callbacks are cleared first, so a
// loader still held elsewhere (the autorelease pool of the frame it was made in) calls no one
// when its next message comes. The slot is empty afterwards.
inline void dropSceneObjectLoader(VKSceneObject*& loader)
{
    if (!loader)
        return;
    VKSceneObject* dropped = loader;
    loader = nullptr;
    dropped->SetReadyCall(nullptr);
    dropped->SetErrorCall(nullptr);
    dropped->release();
}
