/*
 * Makes a sprite into a plain coloured rectangle. The shorter initialisers fill in the window size
 * and all end in the one that takes a width and height, which sets up the sprite, its size and its
 * tint. Resizing afterwards touches only the content size.
 */
#include "engine/2d/LayerColor.h"

#include "engine/base/Director.h"

namespace ax
{

LayerColor* LayerColor::create()
{
    auto* layer = new LayerColor();
    if (layer->init())
    {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color)
{
    auto* layer = new LayerColor();
    if (layer->initWithColor(color))
    {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    auto* layer = new LayerColor();
    if (layer->initWithColor(color, width, height))
    {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerColor::~LayerColor() = default;

bool LayerColor::init()
{
    const Size& s = _director->getWinSize();
    // Alpha 0 makes the default layer fully transparent until its opacity is raised.
    return initWithColor(Color4B(0, 0, 0, 0), s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& color)
{
    const Size& s = _director->getWinSize();
    return initWithColor(color, s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    // The class must be named: a plain init() is virtual and would come back here through
    // LayerColor::init without end.
    if (!Sprite::init())
        return false;
    // Set directly: the layer's transform is built fresh below anyway.
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setTextureRect(Rect(0.0f, 0.0f, 2.0f, 2.0f), false, Size(2.0f, 2.0f));
    // Has to follow setTextureRect, which is given a 2 x 2 size, so that the requested size is the
    // one that stands.
    setContentSize(Size(width, height));
    // The alpha goes in separately as opacity: Color4B(255, 0, 0, 128) becomes red at opacity 128.
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    return true;
}

void LayerColor::changeWidth(float width)
{
    setContentSize(Size(width, _contentSize.height));
}

void LayerColor::changeHeight(float height)
{
    setContentSize(Size(_contentSize.width, height));
}

void LayerColor::changeWidthAndHeight(float width, float height)
{
    setContentSize(Size(width, height));
}

} // namespace ax
