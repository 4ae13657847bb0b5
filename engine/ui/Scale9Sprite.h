#pragma once

#include "engine/2d/Sprite.h"

#include <string_view>

namespace ax
{

class SpriteFrame;

namespace ui
{

// The stretchable image of buttons, sliders, bars and backgrounds: a sprite with four cap
// insets on its untrimmed size, drawn as one quad or in nine slices (the corners keep their
// size, the edges stretch along their length, the centre both ways).
//
// - A zero cap-insets rectangle means thirds of the image. An inset rectangle wider (higher)
//   than the image is clamped: x (y) to 0, width (height) to 1.
// - A texture loaded from a nine-patch image supplies its own insets: the texture rectangle
//   loses the one-pixel border and the texture's insets win over those given to any later
//   initialiser, for the object's life.
// - A sprite in POLYGON render mode refuses setRenderingType and setScale9Enabled with a
//   warning and keeps its cap insets as plain values.
class Scale9Sprite : public Sprite
{
public:
    enum class State : int
    {
        COLOR = 0,
        GRAYED = 1,
    };

    enum class RenderingType : int
    {
        SINGLE_QUAD = 0,
        NINE_SLICE = 1,
    };

    static Scale9Sprite* create();
    static Scale9Sprite* create(std::string_view file, const Rect& rect, const Rect& capInsets);
    static Scale9Sprite* create(std::string_view file, const Rect& rect);
    static Scale9Sprite* create(const Rect& capInsets, std::string_view file);
    static Scale9Sprite* create(std::string_view file);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrameName(std::string_view spriteFrameName);
    static Scale9Sprite* createWithSpriteFrameName(std::string_view spriteFrameName, const Rect& capInsets);

    Scale9Sprite();
    ~Scale9Sprite() override;

    // ---- Sprite overrides ----
    bool init() override;
    bool initWithFile(std::string_view file) override;
    bool initWithFile(std::string_view file, const Rect& rect) override;
    bool initWithSpriteFrameName(std::string_view spriteFrameName) override;
    using Sprite::initWithFile;
    using Sprite::initWithSpriteFrame;
    using Sprite::initWithSpriteFrameName;
    using Sprite::setSpriteFrame;

    // ---- Initialisers ----
    virtual bool initWithFile(const Rect& capInsets, std::string_view file);
    virtual bool initWithFile(std::string_view file, const Rect& rect, const Rect& capInsets);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
    virtual bool initWithSpriteFrameName(std::string_view spriteFrameName, const Rect& capInsets);
    virtual void setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                      const Size& originalSize, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    // The rectangle, offset and size in points. A null sprite is refused with false.
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize, const Rect& capInsets);
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);

    // A new sprite on this one's texture rectangle with other insets; nullptr on failure.
    Scale9Sprite* resizableSpriteWithCapInsets(const Rect& capInsets) const;

    void setCapInsets(const Rect& insets);
    Rect getCapInsets() const;
    void setInsetLeft(float value);
    void setInsetTop(float value);
    void setInsetRight(float value);
    void setInsetBottom(float value);
    float getInsetLeft() const { return _insetLeft; }
    float getInsetTop() const { return _insetTop; }
    float getInsetRight() const { return _insetRight; }
    float getInsetBottom() const { return _insetBottom; }

    void setRenderingType(RenderingType type);
    RenderingType getRenderingType() const { return _renderingType; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _renderingType == RenderingType::NINE_SLICE; }
    void setState(State state);
    State getState() const { return _brightState; }

    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return getContentSize(); }
    Size getOriginalSize() const { return _untrimmedContentSize; }
    Sprite* getSprite() { return this; }
    void resetRender() {}
    void copyTo(Scale9Sprite* other) const;

    bool isNinePatchFromTexture() const { return _isPatch9; }

protected:
    // Takes the texture's nine-patch insets when it has them, else applies capInsets.
    void setupSlice9(Texture2D* texture, const Rect& capInsets);
    Rect derivedCapInsets() const;

    bool _isPatch9 = false;
    float _insetLeft = 0.0f;
    float _insetRight = 0.0f;
    float _insetTop = 0.0f;
    float _insetBottom = 0.0f;
    State _brightState = State::COLOR;
    RenderingType _renderingType = RenderingType::NINE_SLICE;
};

} // namespace ui
} // namespace ax
