#pragma once

#include "engine/2d/Sprite.h"

namespace ax
{

// A letter of an atlas label handed out as a sprite: it never draws itself but writes its
// quad (corners rounded up to whole units, colour, hidden as fully transparent) into the
// page atlas slot where the layout put the letter.
class LabelLetter : public Sprite
{
public:
    static LabelLetter* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static LabelLetter* createEmpty();

    LabelLetter();
    ~LabelLetter() override;

    void setVisible(bool visible) override;
    bool isVisible() const override { return _letterVisible; }
    using Sprite::draw;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateTransform() override;
    void updateColor() override;

    // Hides the sprite node itself so that it is never visited; the quad stays.
    void hideNode() { Sprite::setVisible(false); }

private:
    bool _letterVisible = true;
};

} // namespace ax
