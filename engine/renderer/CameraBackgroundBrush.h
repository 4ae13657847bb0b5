#pragma once

#include "engine/base/Object.h"

#include <string_view>

namespace ax
{

class Camera;
class CameraBackgroundColorBrush;
class CameraBackgroundDepthBrush;
class CameraBackgroundSkyBoxBrush;
struct Color4F;

namespace backend
{
class ProgramState;
}

// What a camera draws behind its view before the view itself: this base draws nothing.
//
// - The camera that uses a brush retains it and calls drawBackground at the start of its
//   pass; the brush queues its commands in a group behind everything else (global z -1).
// - Factories return an autoreleased brush, or null when init fails.
// - Main thread only.
class CameraBackgroundBrush : public Object
{
public:
    enum class BrushType
    {
        NONE = 0,
        DEPTH = 1,
        COLOR = 2,
        SKYBOX = 3,
    };

    static CameraBackgroundBrush* createNoneBrush();
    static CameraBackgroundDepthBrush* createDepthBrush(float depth = 0.0f);
    static CameraBackgroundColorBrush* createColorBrush(const Color4F& color, float depth);
    static CameraBackgroundSkyBoxBrush*
    createSkyboxBrush(std::string_view positiveX, std::string_view negativeX, std::string_view positiveY,
                      std::string_view negativeY, std::string_view positiveZ, std::string_view negativeZ);

    CameraBackgroundBrush() = default;
    ~CameraBackgroundBrush() override;

    virtual BrushType getBrushType() const { return BrushType::NONE; }
    virtual void drawBackground(Camera* camera);
    virtual bool isValid() { return true; }
    virtual bool init() { return true; }

    backend::ProgramState* getProgramState() const { return _programState; }

protected:
    backend::ProgramState* _programState = nullptr;
};

} // namespace ax
