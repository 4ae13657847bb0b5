/*
 * Enters lights in their scene's list and converts between a direction and a node rotation. A
 * light faces along its local negative z axis: setDirectionOf turns that axis to the direction,
 * and directionOf reads it back from a transform.
 */
#include "engine/renderer/BaseLight.h"

#include "engine/2d/Scene.h"
#include "engine/base/Mat4.h"
#include "engine/base/Vec3.h"

#include <algorithm>
#include <cmath>

namespace ax
{

BaseLight::~BaseLight() = default;

void BaseLight::onEnter()
{
    if (Scene* scene = getScene())
    {
        auto& lights = scene->_lights;
        if (std::find(lights.begin(), lights.end(), this) == lights.end())
            lights.push_back(this);
    }
    Node::onEnter();
}

void BaseLight::onExit()
{
    if (Scene* scene = getScene())
    {
        // The scene's list holds a plain pointer, so a light left in it could dangle.
        auto& lights = scene->_lights;
        if (auto it = std::find(lights.begin(), lights.end(), this); it != lights.end())
            lights.erase(it);
    }
    Node::onExit();
}

void BaseLight::setDirectionOf(const Vec3& direction)
{
    constexpr float kDegrees = 57.29578f;
    // Length does not matter, only the ratios: (-1, 0, 0) gives rotation (0, 90, 0), and (0, -1,
    // -1) gives -45 degrees about x.
    const float projected = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    const float rotationX = -(std::atan2(-direction.y, projected) * kDegrees);
    const float rotationY = std::atan2(-direction.x, -direction.z) * kDegrees;
    setRotation3D(Vec3(rotationX, rotationY, 0.0f));
}

Vec3 BaseLight::directionOf(const Mat4& transform) const
{
    // The result is not normalised, so a scaled transform scales its length.
    return Vec3(-transform.m[8], -transform.m[9], -transform.m[10]);
}

} // namespace ax
