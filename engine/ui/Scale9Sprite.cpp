/*
 * Builds a sprite that can be drawn in nine slices and turns its cap insets into the centre
 * rectangle the base Sprite draws with. The factories allocate an object and run one initialiser
 * on it. An initialiser normally lets Sprite load the image first, then calls setupSlice9, which
 * chooses between the texture's own insets and the caller's and ends in setCapInsets. The lasting
 * state is four edge distances measured on the untrimmed image, while the centre rectangle is
 * derived from them and recomputed when insets or rendering type change. That is why the image
 * must be in place before insets are applied.
 */
#include "engine/ui/Scale9Sprite.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Program.h"

#include <algorithm>
#include <cmath>

namespace ax
{
namespace ui
{

namespace
{

constexpr float kScale9Epsilon = 1.1920929e-7f;

// Both origin and size must be near zero. A rectangle such as (10, 0, 0, 0) does not count as zero
// and is used as given.
bool scale9IsZeroRect(const Rect& r)
{
    return std::fabs(r.origin.x) < kScale9Epsilon && std::fabs(r.origin.y) < kScale9Epsilon &&
           std::fabs(r.size.width) < kScale9Epsilon && std::fabs(r.size.height) < kScale9Epsilon;
}

// Runs one initialiser on a fresh object. On success the autorelease pool holds the reference, so
// a caller that keeps the sprite must retain it or add it to a parent. On failure the object has
// not entered the pool and can be deleted directly.
template <class Init>
Scale9Sprite* scale9Make(const Init& init)
{
    auto* sprite = new Scale9Sprite();
    if (init(sprite))
    {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

} // namespace

// ---- Factories -----------------------------------------------------------------------------

Scale9Sprite* Scale9Sprite::create()
{
    return scale9Make([](Scale9Sprite* s) { return s->init(); });
}

Scale9Sprite* Scale9Sprite::create(std::string_view file, const Rect& rect, const Rect& capInsets)
{
    return scale9Make([&](Scale9Sprite* s) { return s->initWithFile(file, rect, capInsets); });
}

Scale9Sprite* Scale9Sprite::create(std::string_view file, const Rect& rect)
{
    return scale9Make([&](Scale9Sprite* s) { return s->initWithFile(file, rect, Rect()); });
}

// Argument order decides what the rectangle means: after the file name it is the area of the
// texture to use, before the file name it is the cap insets.
Scale9Sprite* Scale9Sprite::create(const Rect& capInsets, std::string_view file)
{
    return scale9Make([&](Scale9Sprite* s) { return s->initWithFile(capInsets, file); });
}

Scale9Sprite* Scale9Sprite::create(std::string_view file)
{
    return scale9Make([&](Scale9Sprite* s) { return s->initWithFile(Rect(), file); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame)
{
    return scale9Make([&](Scale9Sprite* s) { return s->initWithSpriteFrame(spriteFrame, Rect()); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets)
{
    return scale9Make([&](Scale9Sprite* s) { return s->initWithSpriteFrame(spriteFrame, capInsets); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(std::string_view spriteFrameName)
{
    Scale9Sprite* sprite =
        scale9Make([&](Scale9Sprite* s) { return s->initWithSpriteFrameName(spriteFrameName, Rect()); });
    if (!sprite)
        AXLOGE("{}Could not allocate Scale9Sprite()\n");
    return sprite;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(std::string_view spriteFrameName, const Rect& capInsets)
{
    return scale9Make([&](Scale9Sprite* s)
                      { return s->initWithSpriteFrameName(spriteFrameName, capInsets); });
}

Scale9Sprite::Scale9Sprite() = default;

Scale9Sprite::~Scale9Sprite() = default;

// ---- Initialisers ---------------------------------------------------------------------------

bool Scale9Sprite::init()
{
    const bool ok = Sprite::init();
    setupSlice9(getTexture(), Rect());
    return ok;
}

bool Scale9Sprite::initWithFile(std::string_view file)
{
    // Read before the base initialiser, because getCapInsets derives the centre from
    // _untrimmedContentSize, which loading an image can change. With left and right insets of 10,
    // a width of 100 gives a centre 80 wide, but a width of 50 would give 30.
    const Rect insets = getCapInsets();
    const bool ok = Sprite::initWithFile(file);
    setupSlice9(getTexture(), insets);
    return ok;
}

bool Scale9Sprite::initWithFile(std::string_view file, const Rect& rect)
{
    const Rect insets = getCapInsets();
    const bool ok = Sprite::initWithFile(file, rect);
    setupSlice9(getTexture(), insets);
    return ok;
}

bool Scale9Sprite::initWithSpriteFrameName(std::string_view spriteFrameName)
{
    const Rect insets = getCapInsets();
    const bool ok = Sprite::initWithSpriteFrameName(spriteFrameName);
    setupSlice9(getTexture(), insets);
    return ok;
}

bool Scale9Sprite::initWithFile(const Rect& capInsets, std::string_view file)
{
    const bool ok = Sprite::initWithFile(file);
    setupSlice9(getTexture(), capInsets);
    return ok;
}

bool Scale9Sprite::initWithFile(std::string_view file, const Rect& rect, const Rect& capInsets)
{
    // A zero rectangle selects the whole image. Passed on unchanged, it would ask for an empty
    // area.
    const bool ok = scale9IsZeroRect(rect) ? Sprite::initWithFile(file) : Sprite::initWithFile(file, rect);
    setupSlice9(getTexture(), capInsets);
    return ok;
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets)
{
    const bool ok = Sprite::initWithSpriteFrame(spriteFrame);
    setupSlice9(getTexture(), capInsets);
    return ok;
}

bool Scale9Sprite::initWithSpriteFrameName(std::string_view spriteFrameName, const Rect& capInsets)
{
    const bool ok = Sprite::initWithSpriteFrameName(spriteFrameName);
    setupSlice9(getTexture(), capInsets);
    return ok;
}

// The frame is set first because the insets are measured against its sizes. This path does not go
// through setupSlice9, so the given insets apply even when _isPatch9 is set.
void Scale9Sprite::setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets)
{
    Sprite::setSpriteFrame(spriteFrame);
    setCapInsets(capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, const Rect& capInsets)
{
    return init(sprite, rect, false, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    return init(sprite, rect, rotated, Vec2(), rect.size, capInsets);
}

// Only the texture is taken from the source sprite; its own texture rectangle and insets play no
// part.
bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                        const Size& originalSize, const Rect& capInsets)
{
    if (sprite)
    {
        Texture2D* texture = sprite->getTexture();
        Rect actualRect = rect;
        if (scale9IsZeroRect(actualRect) && texture)
            actualRect = Rect(Vec2(), texture->getContentSize());
        // The frame takes the rectangle, offset and size as pixels.
        SpriteFrame* frame =
            texture ? SpriteFrame::createWithTexture(texture, actualRect, rotated, offset, originalSize)
                    : nullptr;
        const bool ok = Sprite::initWithSpriteFrame(frame);
        setupSlice9(texture, capInsets);
        return ok;
    }
    const bool ok = Sprite::initWithTexture(nullptr, rect, rotated);
    // With no source sprite there is no texture to ask for nine-patch data, so setupSlice9 is
    // skipped. Insets kept from an earlier nine-patch texture still take precedence.
    if (!_isPatch9)
        setCapInsets(capInsets);
    return ok;
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    return updateWithSprite(sprite, rect, rotated, Vec2(), rect.size, capInsets);
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& originalSize, const Rect& capInsets)
{
    // Refusing here, before anything is changed, leaves the current frame and insets as they were.
    if (!sprite || !sprite->getTexture())
    {
        AXLOGW("{}Scale9Sprite::updateWithSprite: no sprite or texture to take the frame from\n");
        return false;
    }
    const float scale = Director::getInstance()->getContentScaleFactor();
    // Points become pixels for the frame: with a scale factor of 2, (10, 5, 40, 20) becomes (20,
    // 10, 80, 40). The cap insets are passed on unscaled, since setCapInsets compares them with
    // the untrimmed size in points.
    const Rect rectInPixels(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                            rect.size.height * scale);
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(sprite->getTexture(), rectInPixels, rotated, offset * scale,
                                       Size(originalSize.width * scale, originalSize.height * scale));
    Sprite::setSpriteFrame(frame);
    setCapInsets(capInsets);
    return true;
}

Scale9Sprite* Scale9Sprite::resizableSpriteWithCapInsets(const Rect& capInsets) const
{
    auto* sprite = new Scale9Sprite();
    // The cast is needed because init takes a non-const Sprite, although it only reads the texture
    // from it.
    if (sprite->init(const_cast<Scale9Sprite*>(this), _textureRect, _textureRectRotated, Vec2(),
                     _untrimmedContentSize, capInsets))
    {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

void Scale9Sprite::setupSlice9(Texture2D* texture, const Rect& capInsets)
{
    if (texture && texture->isContain9PatchInfo())
    {
        const Rect insets = texture->getSpriteFrameCapInset(_spriteFrame);
        if (!scale9IsZeroRect(insets))
        {
            // The one-pixel border of marks around the image is not part of it.
            Rect inner = _textureRect;
            inner.origin.x += 1.3f;
            inner.origin.y += 1.3f;
            inner.size.width -= 2.0f;
            inner.size.height -= 2.0f;
            // Must come before setCapInsets, which reads _textureRect to place the centre
            // rectangle.
            setTextureRect(inner);
            _isPatch9 = true;
            setCapInsets(insets);
        }
    }
    if (!_isPatch9)
        setCapInsets(capInsets);
}

// ---- Cap insets ---------------------------------------------------------------------------------

Rect Scale9Sprite::derivedCapInsets() const
{
    const Size& size = _untrimmedContentSize;
    return Rect(_insetLeft, _insetTop, size.width - _insetLeft - _insetRight,
                size.height - _insetTop - _insetBottom);
}

// Gives the insets in effect, not necessarily those passed in: after a zero rectangle on a 90 by
// 60 image it returns (30, 20, 30, 20).
Rect Scale9Sprite::getCapInsets() const
{
    return derivedCapInsets();
}

void Scale9Sprite::setCapInsets(const Rect& insetsIn)
{
    const Size original = _untrimmedContentSize;
    float x = insetsIn.origin.x;
    float y = insetsIn.origin.y;
    float w = insetsIn.size.width;
    float h = insetsIn.size.height;
    if (scale9IsZeroRect(insetsIn))
    {
        x = original.width / 3.0f;
        y = original.height / 3.0f;
        w = original.width / 3.0f;
        h = original.height / 3.0f;
    }
    // Each value is checked on its own, and one equal to the image size passes. On an image 100
    // wide, x = 120 with w = 40 ends as a left inset of 0 and a right inset of 60.
    if (x > original.width)
        x = 0.0f;
    if (y > original.height)
        y = 0.0f;
    if (w > original.width)
        w = 1.0f;
    if (h > original.height)
        h = 1.0f;

    _insetLeft = x;
    _insetTop = y;
    _insetRight = original.width - _insetLeft - w;
    _insetBottom = original.height - _insetTop - h;

    // The four distances are already stored at this point, so insets set while drawing a single
    // quad take effect once nine slices are selected.
    if (_renderingType != RenderingType::NINE_SLICE || _renderMode == RenderMode::POLYGON)
        return;

    // From the untrimmed image into the texture rectangle.
    const Size textureSize = _textureRect.size;
    const Vec2 offset = _unflippedOffsetPositionFromCenter;
    // Subtracts the margin trimmed off the left and top. For an original of 100 by 60, a texture
    // rectangle of 80 by 40 and an offset of (5, 5), the margins are 10 + 5 = 15 and 10 - 5 = 5;
    // the vertical sign differs because the offset points up while insets count down from the top.
    // Insets (30, 20, 40, 20) then give the centre (15, 15, 40, 20).
    const float tx = x - ((original.width - textureSize.width) * 0.5f + offset.x);
    const float ty = y - ((original.height - textureSize.height) * 0.5f - offset.y);
    const float left = std::max(0.0f, tx);
    const float top = std::max(0.0f, ty);
    // Cuts off the part of the centre lying in the trimmed margin. In the same example, x = 5 with
    // w = 40 gives tx = -10, so left is 0 and width is min(80, 30) - 0 = 30.
    const float width = std::min(textureSize.width, tx + w) - left;
    const float height = std::min(textureSize.height, ty + h) - top;
    setCenterRect(Rect(left, top, width, height));
}

// Moves one edge and keeps the opposite inset: on a width of 100 with a right inset of 20, a left
// inset of 30 leaves a centre of 50. When a single quad is drawn only the field changes, and
// setRenderingType applies it later.
void Scale9Sprite::setInsetLeft(float value)
{
    _insetLeft = value;
    if (_renderingType == RenderingType::NINE_SLICE)
        setCapInsets(derivedCapInsets());
}

void Scale9Sprite::setInsetTop(float value)
{
    _insetTop = value;
    if (_renderingType == RenderingType::NINE_SLICE)
        setCapInsets(derivedCapInsets());
}

void Scale9Sprite::setInsetRight(float value)
{
    _insetRight = value;
    if (_renderingType == RenderingType::NINE_SLICE)
        setCapInsets(derivedCapInsets());
}

void Scale9Sprite::setInsetBottom(float value)
{
    _insetBottom = value;
    if (_renderingType == RenderingType::NINE_SLICE)
        setCapInsets(derivedCapInsets());
}

// ---- Rendering type and state ------------------------------------------------------------------

void Scale9Sprite::setRenderingType(RenderingType type)
{
    if (_renderMode == RenderMode::POLYGON)
    {
        AXLOGW("{}Scale9Sprite::setRenderingType() can't be called when using POLYGON render modes\n");
        return;
    }
    if (_renderingType == type)
        return;
    // Selecting a single quad leaves the inset fields alone, so switching back rebuilds the nine
    // slices from the same values.
    _renderingType = type;
    if (_renderingType == RenderingType::NINE_SLICE)
        setCapInsets(derivedCapInsets());
    else if (_renderingType == RenderingType::SINGLE_QUAD)
        setCenterRectNormalized(Rect(0.0f, 0.0f, 1.0f, 1.0f));
}

void Scale9Sprite::setScale9Enabled(bool enabled)
{
    // Tested here as well as in setRenderingType, because that call's early return would not stop
    // setStretchEnabled below from running.
    if (_renderMode == RenderMode::POLYGON)
    {
        AXLOGW("{}Scale9Sprite::setScale9Enabled() can't be called when using POLYGON render modes\n");
        return;
    }
    setRenderingType(enabled ? RenderingType::NINE_SLICE : RenderingType::SINGLE_QUAD);
    setStretchEnabled(enabled);
}

// A new sprite already counts as COLOR, so asking for COLOR first returns without touching the
// program state.
void Scale9Sprite::setState(State state)
{
    if (_brightState == state)
        return;
    _brightState = state;
    switch (state)
    {
    case State::COLOR:
        setProgramState(backend::ProgramType::POSITION_TEXTURE_COLOR);
        break;
    case State::GRAYED:
        setProgramState(backend::ProgramType::GRAY_LUMA);
        break;
    default:
        break;
    }
}

void Scale9Sprite::copyTo(Scale9Sprite* other) const
{
    if (!other)
        return;
    other->initWithSpriteFrame(getSpriteFrame(), getCapInsets());
    other->setRenderingType(_renderingType);
    other->setScale9Enabled(isScale9Enabled());
    // Has to follow setScale9Enabled, which overwrites the stretch flag with its own argument. The
    // source may have the two set differently.
    other->setStretchEnabled(isStretchEnabled());
    other->_isPatch9 = _isPatch9;
    other->_brightState = _brightState;
    other->setContentSize(getContentSize());
    other->setPosition(getPosition());
    other->setScaleX(getScaleX());
    other->setScaleY(getScaleY());
    other->setRotation(getRotation());
    other->setRotationSkewX(getRotationSkewX());
    other->setRotationSkewY(getRotationSkewY());
    other->setColor(getColor());
    other->setOpacity(getOpacity());
    // The insets are distances from the edges of this size, so getCapInsets on the copy yields the
    // same centre only if the size matches too.
    other->_untrimmedContentSize = _untrimmedContentSize;
}

} // namespace ui
} // namespace ax
