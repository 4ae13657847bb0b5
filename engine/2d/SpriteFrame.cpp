/*
 * Builds and updates texture regions, keeping the rect, offset and original size in both points
 * and pixels. The create functions and the short init forms lead to the five-argument
 * initWithTexture, which swaps the texture reference, derives the points and marks the anchor and
 * centre as unset. A frame starts with either a retained texture or a file name that getTexture
 * resolves later. Conversions use the content scale factor of the moment, so frames made before
 * and after a change of that factor hold different points for the same pixels.
 */
#include "engine/2d/SpriteFrame.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <cmath>
#include <limits>
#include <new>

namespace ax
{

namespace
{
float spriteFrameScale()
{
    return Director::getInstance()->getContentScaleFactor();
}

Rect spriteFrameRectScaled(const Rect& r, float f)
{
    return Rect(r.origin.x * f, r.origin.y * f, r.size.width * f, r.size.height * f);
}

// Marks an anchor or centre rect as unset. Zero would not do, as it is a valid coordinate. NaN
// compares unequal even to itself, so the has functions must test with std::isnan.
constexpr float spriteFrameNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

// Takes the rect in points, unlike the five-argument form, which takes pixels. With a scale factor
// of 2, a 10 by 20 rect is stored as 20 by 40 pixels and the original size follows it, so no
// trimmed border is recorded.
SpriteFrame* SpriteFrame::create(std::string_view filename, const Rect& rect)
{
    auto* frame = new SpriteFrame();
    const float s = spriteFrameScale();
    const Rect r = spriteFrameRectScaled(rect, s);
    // Returned even when the file is missing: callers rely on a frame here.
    frame->initWithTextureFilename(filename, r, false, Vec2(0.0f, 0.0f), r.size);
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::create(std::string_view filename, const Rect& rect, bool rotated,
                                 const Vec2& offset, const Size& originalSize)
{
    auto* frame = new SpriteFrame();
    if (!frame->initWithTextureFilename(filename, rect, rotated, offset, originalSize))
    {
        // The frame has not been autoreleased yet, so this function still owns it and may delete
        // it directly.
        delete frame;
        return nullptr;
    }
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect)
{
    auto* frame = new SpriteFrame();
    frame->initWithTexture(texture, rect);
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Vec2& offset, const Size& originalSize)
{
    auto* frame = new SpriteFrame();
    if (!frame->initWithTexture(texture, rect, rotated, offset, originalSize))
    {
        delete frame;
        return nullptr;
    }
    frame->autorelease();
    return frame;
}

SpriteFrame::SpriteFrame() = default;

SpriteFrame::~SpriteFrame()
{
    // The texture's cap insets are keyed by frame address: a frame made later at this address
    // must not find this one's.
    if (_texture)
    {
        _texture->removeSpriteFrameCapInset(this);
        _texture->release();
    }
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect)
{
    const Rect r = spriteFrameRectScaled(rect, spriteFrameScale());
    return initWithTexture(texture, r, false, Vec2(0.0f, 0.0f), r.size);
}

bool SpriteFrame::initWithTextureFilename(std::string_view filename, const Rect& rect)
{
    const Rect r = spriteFrameRectScaled(rect, spriteFrameScale());
    return initWithTextureFilename(filename, r, false, Vec2(0.0f, 0.0f), r.size);
}

// Expects pixels and divides by the scale factor to get points: at a factor of 2, a width of 64
// pixels gives 32 points. A null texture is accepted and drops the one held before.
bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize)
{
    // Retained before the old one is released, so passing the texture already held cannot destroy
    // it in between.
    if (texture)
        texture->retain();
    if (_texture)
    {
        // As in setTexture: the old texture's inset entry must not outlive the swap.
        if (_texture != texture)
            _texture->removeSpriteFrameCapInset(this);
        _texture->release();
    }
    _texture = texture;
    const float s = spriteFrameScale();
    _rectInPixels = rect;
    _rect = spriteFrameRectScaled(rect, 1.0f / s);
    _offsetInPixels = offset;
    _offset = Vec2(offset.x / s, offset.y / s);
    _originalSizeInPixels = originalSize;
    _originalSize = Size(originalSize.width / s, originalSize.height / s);
    _rotated = rotated;
    _anchorPoint = Vec2(spriteFrameNaN, spriteFrameNaN);
    _centerRect = Rect(spriteFrameNaN, spriteFrameNaN, spriteFrameNaN, spriteFrameNaN);
    return true;
}

// The file check comes first, so a missing file leaves the frame's fields untouched. The image
// itself is not loaded here.
bool SpriteFrame::initWithTextureFilename(std::string_view filename, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize)
{
    if (!FileUtils::getInstance()->isFileExist(filename))
        return false;
    initWithTexture(nullptr, rect, rotated, offset, originalSize);
    _textureFilename = filename;
    return true;
}

void SpriteFrame::setRectInPixels(const Rect& rectInPixels)
{
    _rectInPixels = rectInPixels;
    _rect = spriteFrameRectScaled(rectInPixels, 1.0f / spriteFrameScale());
}

void SpriteFrame::setRect(const Rect& rect)
{
    _rect = rect;
    _rectInPixels = spriteFrameRectScaled(rect, spriteFrameScale());
}

void SpriteFrame::setOffsetInPixels(const Vec2& offsetInPixels)
{
    const float s = spriteFrameScale();
    _offsetInPixels = offsetInPixels;
    _offset = Vec2(offsetInPixels.x / s, offsetInPixels.y / s);
}

void SpriteFrame::setOffset(const Vec2& offset)
{
    _offset = offset;
    _offsetInPixels = offset * spriteFrameScale();
}

bool SpriteFrame::hasAnchorPoint() const
{
    return !std::isnan(_anchorPoint.x);
}

// Only the points are kept for the centre; there is no pixel copy, so a later change of the scale
// factor does not alter them.
void SpriteFrame::setCenterRectInPixels(const Rect& centerRect)
{
    const float s = spriteFrameScale();
    _centerRect = Rect(centerRect.origin.x / s, centerRect.origin.y / s, centerRect.size.width / s,
                       centerRect.size.height / s);
}

bool SpriteFrame::hasCenterRect() const
{
    return !std::isnan(_centerRect.origin.x);
}

void SpriteFrame::setPolygonInfo(const PolygonInfo& polygonInfo)
{
    _polygonInfo = polygonInfo;
}

bool SpriteFrame::hasPolygonInfo() const
{
    return _polygonInfo.triangles.vertCount != 0;
}

// A held texture wins over the file name. The result of a lookup is not stored or retained by the
// frame, so a caller that keeps it needs its own reference.
Texture2D* SpriteFrame::getTexture()
{
    if (_texture)
        return _texture;
    if (_textureFilename.empty())
        return nullptr;
    return Director::getInstance()->getTextureCache()->addImage(_textureFilename);
}

// The early return matters: setting the same texture again must not drop the frame's cap inset.
void SpriteFrame::setTexture(Texture2D* texture)
{
    if (_texture == texture)
        return;
    if (texture)
        texture->retain();
    if (_texture)
    {
        _texture->removeSpriteFrameCapInset(this);
        _texture->release();
    }
    _texture = texture;
}

SpriteFrame* SpriteFrame::clone() const
{
    auto* copy = new SpriteFrame();
    copy->initWithTexture(_texture, _rectInPixels, _rotated, _offsetInPixels, _originalSizeInPixels);
    copy->setPolygonInfo(_polygonInfo);
    copy->autorelease();
    return copy;
}

} // namespace ax
