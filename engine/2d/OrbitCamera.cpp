/*
 * Each update turns a fraction of the duration into an eye position: start value plus delta times
 * time for radius, zenith and azimuth, then conversion to Cartesian coordinates about _center.
 * startWithTarget must run before update, because it replaces NaN start values with the current
 * eye's coordinates and then fills _radZ and _radX. Angles are kept in degrees, with radian copies
 * for the per-frame work.
 */
#include "engine/2d/OrbitCamera.h"

#include <cmath>

namespace ax
{

namespace
{

constexpr float kOrbitEpsilon = 1.1920929e-07f;
constexpr float kOrbitDegToRad = 0.017453292f;
constexpr float kOrbitRadToDeg = 57.29578f;
constexpr float kOrbitPi = 3.1415927f;

} // namespace

OrbitCamera* OrbitCamera::create(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                 float angleX, float deltaAngleX)
{
    auto* action = new OrbitCamera();
    if (action->initWithDuration(t, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool OrbitCamera::initWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                   float angleX, float deltaAngleX)
{
    if (!ActionInterval::initWithDuration(t))
        return false;
    _radius = radius;
    _deltaRadius = deltaRadius;
    _angleZ = angleZ;
    _deltaAngleZ = deltaAngleZ;
    _angleX = angleX;
    _deltaAngleX = deltaAngleX;
    _radDeltaZ = deltaAngleZ * kOrbitDegToRad;
    _radDeltaX = deltaAngleX * kOrbitDegToRad;
    return true;
}

OrbitCamera* OrbitCamera::clone() const
{
    return OrbitCamera::create(_duration, _radius, _deltaRadius, _angleZ, _deltaAngleZ, _angleX,
                               _deltaAngleX);
}

void OrbitCamera::sphericalRadius(float* newRadius, float* zenith, float* azimuth)
{
    const float ex = _eye.x - _center.x;
    const float ey = _eye.y - _center.y;
    const float ez = _eye.z - _center.z;
    float r = std::sqrt(ex * ex + ey * ey + ez * ez);
    float s = std::sqrt(ex * ex + ey * ey);
    // An eye on the z axis has s and ey both zero; the small divisor makes the azimuth 0 instead
    // of NaN.
    if (s == 0.0f)
        s = kOrbitEpsilon;
    if (r == 0.0f)
        r = kOrbitEpsilon;
    *zenith = std::acos(ez / r);
    *azimuth = ex < 0.0f ? kOrbitPi - std::asin(ey / s) : std::asin(ey / s);
    *newRadius = r / kOrbitEpsilon;
}

void OrbitCamera::startWithTarget(Node* target)
{
    ActionCamera::startWithTarget(target);
    float r = 0.0f;
    float zenith = 0.0f;
    float azimuth = 0.0f;
    sphericalRadius(&r, &zenith, &azimuth);
    if (std::isnan(_radius))
        _radius = r;
    if (std::isnan(_angleZ))
        _angleZ = zenith * kOrbitRadToDeg;
    if (std::isnan(_angleX))
        _angleX = azimuth * kOrbitRadToDeg;
    // Converted here and not in initWithDuration, where the angles may still be NaN; the deltas
    // have no such wait.
    _radZ = _angleZ * kOrbitDegToRad;
    _radX = _angleX * kOrbitDegToRad;
}

void OrbitCamera::update(float time)
{
    // Scales epsilon units back to world units. With _angleZ 0 and _deltaAngleZ 90, time 0.5 gives
    // a zenith of 45 degrees; a zenith of 0 puts the eye straight above the centre along z.
    const float r = (_radius + _deltaRadius * time) * kOrbitEpsilon;
    const float za = _radZ + _radDeltaZ * time;
    const float xa = _radX + _radDeltaX * time;
    _eye = Vec3(std::sin(za) * std::cos(xa) * r + _center.x, std::sin(za) * std::sin(xa) * r + _center.y,
                std::cos(za) * r + _center.z);
    updateTransform();
}

} // namespace ax
