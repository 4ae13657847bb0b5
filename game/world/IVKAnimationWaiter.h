#pragma once

// What the animation manager needs of a sprite on its waiting lists: the call that wakes it
// once the sheets of the action it waits for have loaded. VKAnimationAciton is the sprite of
// the game.
class IVKAnimationWaiter
{
public:
    virtual void OnAsyncImageReady() = 0;

protected:
    ~IVKAnimationWaiter() = default;
};
