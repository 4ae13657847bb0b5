/*
 * Supplies the base brush, which draws nothing and so serves as the "none" brush, and forwards the
 * other factory calls to the depth, colour and sky box brushes.
 */
#include "engine/renderer/CameraBackgroundBrush.h"

#include "engine/renderer/CameraBackgroundColorBrush.h"
#include "engine/renderer/CameraBackgroundDepthBrush.h"
#include "engine/renderer/CameraBackgroundSkyBoxBrush.h"
#include "engine/renderer/backend/ProgramState.h"

namespace ax
{

CameraBackgroundBrush::~CameraBackgroundBrush()
{
    // The brush gives up one reference to its program state here, so a subclass that sets
    // _programState must leave it a reference to release. It stays null for brushes without one.
    if (_programState)
        _programState->release();
}

void CameraBackgroundBrush::drawBackground(Camera*) {}

CameraBackgroundBrush* CameraBackgroundBrush::createNoneBrush()
{
    auto* brush = new CameraBackgroundBrush();
    // A brush that fails to initialise is deleted directly, as it is not yet in the autorelease
    // pool, and the caller gets null.
    if (!brush->init())
    {
        delete brush;
        return nullptr;
    }
    brush->autorelease();
    return brush;
}

CameraBackgroundDepthBrush* CameraBackgroundBrush::createDepthBrush(float depth)
{
    return CameraBackgroundDepthBrush::create(depth);
}

CameraBackgroundColorBrush* CameraBackgroundBrush::createColorBrush(const Color4F& color, float depth)
{
    return CameraBackgroundColorBrush::create(color, depth);
}

CameraBackgroundSkyBoxBrush*
CameraBackgroundBrush::createSkyboxBrush(std::string_view positiveX, std::string_view negativeX,
                                         std::string_view positiveY, std::string_view negativeY,
                                         std::string_view positiveZ, std::string_view negativeZ)
{
    // The faces keep the order x, y, z, with positive before negative in each pair.
    return CameraBackgroundSkyBoxBrush::create(positiveX, negativeX, positiveY, negativeY, positiveZ,
                                               negativeZ);
}

} // namespace ax
