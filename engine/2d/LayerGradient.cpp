/*
 * Colours the four corners of a sprite's quad so that they blend from a start to an end colour
 * along a direction. The start colour is the sprite's own, while the end colour, both opacities
 * and the direction are kept here. The setters store a value and call updateColor, which works out
 * all corners again from that state and passes the quad on when the sprite is in a batch.
 */
#include "engine/2d/LayerGradient.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/TextureAtlas.h"

#include <fmt/core.h>

#include <cmath>

namespace ax
{

namespace
{

// Scripts hand the direction any numbers: a component that is not finite gives no direction.
bool layerGradientTakesVector(const Vec2& v, const char* operation)
{
    if (std::isfinite(v.x) && std::isfinite(v.y))
        return true;
    AXLOGW("{}LayerGradient::{}: refused vector ({}, {}): finite components are expected\n", operation, v.x,
           v.y);
    return false;
}

} // namespace

LayerGradient* LayerGradient::create()
{
    auto* layer = new LayerGradient();
    if (layer->init())
    {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end)
{
    auto* layer = new LayerGradient();
    if (layer->initWithColor(start, end))
    {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& v)
{
    auto* layer = new LayerGradient();
    if (layer->initWithColor(start, end, v))
    {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerGradient::~LayerGradient() = default;

bool LayerGradient::init()
{
    return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255), Vec2(0.0f, -1.0f));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end)
{
    return initWithColor(start, end, Vec2(0.0f, -1.0f));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& v)
{
    // The gradient's fields are set before the base initialiser, because its colour calls lead to
    // updateColor, which reads them.
    _endColor = Color3B(end.r, end.g, end.b);
    _endOpacity = end.a;
    _startOpacity = start.a;
    // A refused vector falls back to straight down instead of failing, so create still returns a
    // layer.
    _alongVector = layerGradientTakesVector(v, "initWithColor") ? v : Vec2(0.0f, -1.0f);
    _compressedInterpolation = true;
    const Size& s = _director->getWinSize();
    // The base gets alpha 255 because the start opacity is applied in updateColor. Passing start.a
    // here would count it twice: 128 would show as 64.
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255), s.width, s.height);
}

void LayerGradient::setEndColor(const Color3B& color)
{
    _endColor = color;
    updateColor();
}

void LayerGradient::setStartOpacity(uint8_t opacity)
{
    _startOpacity = opacity;
    updateColor();
}

void LayerGradient::setEndOpacity(uint8_t opacity)
{
    _endOpacity = opacity;
    updateColor();
}

void LayerGradient::setVector(const Vec2& alongVector)
{
    // A zero vector is finite and passes: it is stored and returned by getVector, but updateColor
    // then leaves the corners as they are.
    if (!layerGradientTakesVector(alongVector, "setVector"))
        return;
    _alongVector = alongVector;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compress)
{
    _compressedInterpolation = compress;
    updateColor();
}

std::string LayerGradient::getDescription() const
{
    return fmt::format("<LayerGradient | Tag = {}>", _tag);
}

void LayerGradient::updateColor()
{
    // In double: the length of a vector near the float limit is past it.
    const double x = _alongVector.x;
    const double y = _alongVector.y;
    const double h = std::sqrt(x * x + y * y);
    // Without a length there is no direction to divide out, so the corners keep their present
    // colours.
    if (!(h > 0.0) || !std::isfinite(h))
        return;
    const float c = std::sqrt(2.0f);
    Vec2 u(static_cast<float>(x / h), static_cast<float>(y / h));
    // Stretches the unit vector until its absolute components add up to the square root of 2,
    // which lets the extreme corners reach the pure colours. For (0, -1) the top corners get a
    // share of 1 and the bottom ones 0; uncompressed they get about 0.854 and 0.146.
    if (_compressedInterpolation)
    {
        const float k = c / (std::fabs(u.x) + std::fabs(u.y));
        u = Vec2(u.x * k, u.y * k);
    }
    // Both ends fade with the node: start opacity 200 at displayed opacity 128 comes out as 100.
    const float o = static_cast<float>(_displayedOpacity) / 255.0f;
    const Color4F S(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                    _startOpacity * o / 255.0f);
    const Color4F E(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f,
                    _endOpacity * o / 255.0f);
    // The argument is the share of the start colour, 1 for all start and 0 for all end. The casts
    // cut off fractions, so halfway between 255 and 0 is 127.
    auto mix = [&S, &E](float f)
    {
        return Color4B(static_cast<uint8_t>((E.r + (S.r - E.r) * f) * 255.0f),
                       static_cast<uint8_t>((E.g + (S.g - E.g) * f) * 255.0f),
                       static_cast<uint8_t>((E.b + (S.b - E.b) * f) * 255.0f),
                       static_cast<uint8_t>((E.a + (S.a - E.a) * f) * 255.0f));
    };
    // Vertex order of the sprite's quad: top-left, bottom-left, top-right, bottom-right.
    _quad.vertices[1].color = mix((c + u.x + u.y) / (2.0f * c));
    _quad.vertices[3].color = mix((c - u.x + u.y) / (2.0f * c));
    _quad.vertices[0].color = mix((c + u.x - u.y) / (2.0f * c));
    _quad.vertices[2].color = mix((c - u.x - u.y) / (2.0f * c));

    // In a batch the atlas must receive the new corners too: at once when the sprite has a slot
    // there, otherwise by marking the sprite dirty.
    if (_batchNode)
    {
        if (_atlasIndex != -1 && _textureAtlas)
            _textureAtlas->updateQuad(&_quad, _atlasIndex);
        else
            setDirty(true);
    }
}

} // namespace ax
