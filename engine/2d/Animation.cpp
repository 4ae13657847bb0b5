/*
 * Builds the frame lists that a frame animation plays and keeps their length in delay units. A
 * frame object holds one reference to its sprite frame, and the animation gathers such objects
 * with the running sum of their units. The sprite frame, file and texture routes all end in
 * addSpriteFrame, which extends list and sum together, while initWithAnimationFrames takes a ready
 * list and sums it. Seconds are worked out from that sum on request.
 */
#include "engine/2d/Animation.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/base/Director.h"
#include "engine/base/Geometry.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace ax
{

// AnimationFrame

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo)
{
    auto* frame = new AnimationFrame();
    if (!frame->initWithSpriteFrame(spriteFrame, delayUnits, userInfo))
    {
        delete frame;
        return nullptr;
    }
    frame->autorelease();
    return frame;
}

AnimationFrame::~AnimationFrame()
{
    if (_spriteFrame != nullptr)
    {
        _spriteFrame->release();
    }
}

bool AnimationFrame::initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo)
{
    setSpriteFrame(spriteFrame);
    _delayUnits = delayUnits;
    // Skips the copy when the caller passes this frame's own map, which getUserInfo() hands out by
    // reference.
    if (&userInfo != &_userInfo)
    {
        _userInfo = userInfo;
    }
    return true;
}

// The new frame is retained before the old one is released, so setting the frame already held
// can't destroy it in between. Null is accepted and just drops the held reference.
void AnimationFrame::setSpriteFrame(SpriteFrame* frame)
{
    if (frame != nullptr)
    {
        frame->retain();
    }
    if (_spriteFrame != nullptr)
    {
        _spriteFrame->release();
    }
    _spriteFrame = frame;
}

AnimationFrame* AnimationFrame::clone() const
{
    // Unlike Animation::clone, which shares its frames, this asks the sprite frame for a clone of
    // its own.
    SpriteFrame* copy = _spriteFrame != nullptr ? _spriteFrame->clone() : nullptr;
    return AnimationFrame::create(copy, _delayUnits, _userInfo);
}

// Animation

Animation* Animation::create()
{
    auto* animation = new Animation();
    animation->init();
    animation->autorelease();
    return animation;
}

Animation* Animation::create(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    auto* animation = new Animation();
    animation->initWithAnimationFrames(frames, delayPerUnit, loops);
    animation->autorelease();
    return animation;
}

Animation* Animation::createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay,
                                             unsigned int loops)
{
    auto* animation = new Animation();
    animation->initWithSpriteFrames(frames, delay, loops);
    animation->autorelease();
    return animation;
}

Animation::~Animation() = default;

bool Animation::init()
{
    _loops = 1;
    _delayPerUnit = 0.0f;
    return true;
}

bool Animation::initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay, unsigned int loops)
{
    _delayPerUnit = delay;
    _loops = loops;
    for (SpriteFrame* spriteFrame : frames)
    {
        addSpriteFrame(spriteFrame);
    }
    return true;
}

bool Animation::initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                                        unsigned int loops)
{
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    if (&frames != &_frames)
    {
        _frames = frames;
    }
    for (AnimationFrame* frame : _frames)
    {
        _totalDelayUnits += frame->getDelayUnits();
    }
    return true;
}

void Animation::addSpriteFrame(SpriteFrame* frame)
{
    _frames.pushBack(AnimationFrame::create(frame, 1.0f, ValueMap()));
    _totalDelayUnits += 1.0f;
}

// The new frame covers the whole texture; if the file can't be loaded, the animation stays as it
// was.
void Animation::addSpriteFrameWithFile(std::string_view filename)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache != nullptr ? cache->addImage(filename) : nullptr;
    if (texture == nullptr)
    {
        AXLOGW("{}Animation::addSpriteFrameWithFile: cannot load texture '{}'\n", filename);
        return;
    }
    const Size size = texture->getContentSize();
    Rect rect(0.0f, 0.0f, size.width, size.height);
    addSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
}

void Animation::addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect)
{
    addSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
}

// With 0.2 seconds per unit and frames of 1 and 2 units, one loop lasts 0.2 * 3 = 0.6 seconds.
float Animation::getDuration() const
{
    return _delayPerUnit * _totalDelayUnits;
}

void Animation::setFrames(const Vector<AnimationFrame*>& frames)
{
    _frames = frames;
}

Animation* Animation::clone() const
{
    // The new object starts with a total of 0, so the init call sums the units from the frames
    // instead of copying this animation's total. The restore flag isn't an init argument and has
    // to be set separately.
    auto* animation = new Animation();
    animation->initWithAnimationFrames(_frames, _delayPerUnit, _loops);
    animation->setRestoreOriginalFrame(_restoreOriginalFrame);
    animation->autorelease();
    return animation;
}

} // namespace ax
