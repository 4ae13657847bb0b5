#pragma once

#include "engine/renderer/CameraBackgroundDepthBrush.h"

namespace ax
{

struct Color4F;

// The depth brush's quad in a colour, blended over the view with the colour's alpha.
class CameraBackgroundColorBrush : public CameraBackgroundDepthBrush
{
public:
    static CameraBackgroundColorBrush* create(const Color4F& color, float depth);

    CameraBackgroundColorBrush() = default;
    ~CameraBackgroundColorBrush() override = default;

    BrushType getBrushType() const override { return BrushType::COLOR; }
    void drawBackground(Camera* camera) override;
    bool init() override;

    // Each channel x 255, truncated, into all four vertices.
    void setColor(const Color4F& color);
};

} // namespace ax
