/*
 * Lets single letters of a batched label be moved, tinted and hidden through the atlas slot they
 * share with the label's other quads. updateTransform writes the corner positions and updateColor
 * the vertex colours. Both edit the same _quad and then send it whole to slot _atlasIndex, so
 * either can run alone without losing the other's part.
 */
#include "engine/fonts/LabelLetter.h"

#include "engine/renderer/TextureAtlas.h"

#include <cmath>

namespace ax
{

LabelLetter* LabelLetter::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    auto* letter = new LabelLetter();
    if (!letter->initWithTexture(texture, rect, rotated))
    {
        delete letter;
        return nullptr;
    }
    letter->autorelease();
    return letter;
}

LabelLetter* LabelLetter::createEmpty()
{
    auto* letter = new LabelLetter();
    if (!letter->init())
    {
        delete letter;
        return nullptr;
    }
    letter->autorelease();
    return letter;
}

LabelLetter::LabelLetter()
{
    // While this is null, updateColor returns at once and updateTransform only fills the local
    // quad.
    _textureAtlas = nullptr;
}

LabelLetter::~LabelLetter() = default;

void LabelLetter::setVisible(bool visible)
{
    // Only the letter's own flag changes here; the node's visibility is left alone, and hideNode
    // is what sets that.
    _letterVisible = visible;
    updateColor();
}

void LabelLetter::draw(Renderer*, const Mat4&, uint32_t) {}

void LabelLetter::updateTransform()
{
    if (isDirty())
    {
        Mat4& toBatch = spriteRare().transformToBatch;
        toBatch = getNodeToParentTransform();
        const float* m = toBatch.m;
        // Depth comes straight from the node and is not transformed. With no scale and a
        // translation of 10.3, a letter 5 wide starting at 0 runs from ceil(10.3) = 11 to
        // ceil(15.3) = 16.
        const float z = _positionZ;
        auto corner = [m, z](float x, float y)
        { return Vec3(std::ceil(m[0] * x + m[4] * y + m[12]), std::ceil(m[1] * x + m[5] * y + m[13]), z); };
        const float x1 = _offsetPosition.x;
        const float y1 = _offsetPosition.y;
        const float x2 = x1 + _textureRect.size.width;
        const float y2 = y1 + _textureRect.size.height;
        _quad.vertices[1].position = corner(x1, y1);
        _quad.vertices[3].position = corner(x2, y1);
        _quad.vertices[0].position = corner(x1, y2);
        _quad.vertices[2].position = corner(x2, y2);
        // An index outside the atlas is skipped, but the corners stay in _quad and go out with the
        // next updateColor that has a valid slot.
        if (_textureAtlas && _atlasIndex >= 0 && _atlasIndex < _textureAtlas->getTotalQuads())
            _textureAtlas->updateQuad(&_quad, _atlasIndex);
        _recursiveDirty = false;
        setDirty(false);
    }
    Node::updateTransform();
}

void LabelLetter::updateColor()
{
    if (!_textureAtlas)
        return;
    const uint8_t opacity = _letterVisible ? _displayedOpacity : 0;
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, opacity);
    if (_opacityModifyRGB)
    {
        // Colour is scaled by opacity for premultiplied blending: red 200 at opacity 128 gives 200
        // * 128 / 255 = 100. The product is computed as int, so it does not overflow a byte.
        color.r = static_cast<uint8_t>(color.r * opacity / 255);
        color.g = static_cast<uint8_t>(color.g * opacity / 255);
        color.b = static_cast<uint8_t>(color.b * opacity / 255);
    }
    for (auto& vertex : _quad.vertices)
        vertex.color = color;
    if (_atlasIndex >= 0 && _atlasIndex < _textureAtlas->getTotalQuads())
        _textureAtlas->updateQuad(&_quad, _atlasIndex);
}

} // namespace ax
