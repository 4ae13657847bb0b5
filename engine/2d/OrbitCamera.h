#pragma once

#include "engine/2d/ActionCamera.h"

namespace ax
{

// Moves the eye over a sphere round the centre, interpolating radius, zenith and azimuth
// linearly. Radii count in units of the single-precision epsilon (8388608 is one unit); a
// NaN start value is read from where the eye is at start.
class OrbitCamera : public ActionCamera
{
public:
    static OrbitCamera* create(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                               float angleX, float deltaAngleX);

    bool initWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                          float angleX, float deltaAngleX);
    // The spherical coordinates of the current eye about the centre: radius in epsilon units,
    // zenith and azimuth in radians.
    void sphericalRadius(float* r, float* zenith, float* azimuth);

    void startWithTarget(Node* target) override;
    OrbitCamera* clone() const override;
    void update(float time) override;

protected:
    float _radius = 0.0f;
    float _deltaRadius = 0.0f;
    float _angleZ = 0.0f;
    float _deltaAngleZ = 0.0f;
    float _angleX = 0.0f;
    float _deltaAngleX = 0.0f;
    float _radZ = 0.0f;
    float _radDeltaZ = 0.0f;
    float _radX = 0.0f;
    float _radDeltaX = 0.0f;
};

} // namespace ax
