#pragma once

#include "engine/2d/Sprite.h"

namespace ax
{

// A solid colour rectangle: a sprite of the white texture, window-sized unless given a size,
// positioned by its corner. Colour, opacity, blend and drawing are the sprite's.
class LayerColor : public Sprite
{
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    LayerColor() = default;
    ~LayerColor() override;

    bool init() override;
    bool initWithColor(const Color4B& color);
    bool initWithColor(const Color4B& color, float width, float height);

    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);
};

} // namespace ax
