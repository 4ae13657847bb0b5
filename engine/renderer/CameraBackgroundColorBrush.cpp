/*
 * Fills the view behind a camera with one colour by reusing the depth brush's quad. The colour
 * lives in the vertices and is uploaded when it is set, while the blend state is written into the
 * command at each draw, before the base brush queues it. init has to run before setColor: it
 * paints the vertices black and creates the buffer that setColor fills.
 */
#include "engine/renderer/CameraBackgroundColorBrush.h"

#include "engine/base/Color.h"

#include <cstdint>

namespace ax
{

namespace
{

// Truncated like a plain conversion; values a script may pass outside 0..1 (NaN included)
// are held to the byte's range first.
uint8_t colorBrushByte(float channel)
{
    if (!(channel > 0.0f))
        return 0;
    if (channel >= 1.0f)
        return 255;
    // 0.5 gives 127.5 and so 127.
    return static_cast<uint8_t>(channel * 255);
}

} // namespace

CameraBackgroundColorBrush* CameraBackgroundColorBrush::create(const Color4F& color, float depth)
{
    auto* brush = new CameraBackgroundColorBrush();
    if (!brush->init())
    {
        delete brush;
        return nullptr;
    }
    brush->setColor(color);
    brush->setDepth(depth);
    brush->autorelease();
    return brush;
}

bool CameraBackgroundColorBrush::init()
{
    if (!CameraBackgroundDepthBrush::init())
        return false;
    // Makes the base drawBackground choose a write mask of ALL; with false the quad would change
    // depth only.
    _clearColor = true;
    return true;
}

void CameraBackgroundColorBrush::drawBackground(Camera* camera)
{
    auto& blend = _customCommand.getPipelineDescriptor().blendDescriptor;
    blend.blendEnabled = true;
    blend.sourceRGBBlendFactor = blend.sourceAlphaBlendFactor = backend::BlendFactor::SRC_ALPHA;
    blend.destinationRGBBlendFactor = blend.destinationAlphaBlendFactor =
        backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    CameraBackgroundDepthBrush::drawBackground(camera);
}

void CameraBackgroundColorBrush::setColor(const Color4F& color)
{
    const Color4B bytes(colorBrushByte(color.r), colorBrushByte(color.g), colorBrushByte(color.b),
                        colorBrushByte(color.a));
    for (auto& vertex : _vertices)
        vertex.color = bytes;
    _customCommand.updateVertexBuffer(_vertices, sizeof(_vertices));
}

} // namespace ax
