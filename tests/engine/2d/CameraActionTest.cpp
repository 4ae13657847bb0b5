/*
 * Compares the matrix that a camera action installs on its target with one built by GLM, and
 * follows the eye of an orbiting camera through its turn. A probe node opens up the additional
 * transform, which stays null until a setter runs with a target attached. The orbit tests drive
 * update by hand with progress from 0 to 1 and read the eye back. Eye distances are scaled by the
 * float epsilon, so a radius of 1 is the tiny default distance from the centre.
 */
#include "engine/2d/ActionCamera.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/Node.h"
#include "engine/2d/OrbitCamera.h"
#include "engine/base/Mat4.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using ax::Vec3;

// Shows the additional transform the camera actions install.
class CameraTargetProbe : public ax::Node
{
public:
    // The caller owns the reference from new and has to release the node.
    static CameraTargetProbe* make()
    {
        auto* node = new CameraTargetProbe();
        node->init();
        return node;
    }
    const ax::Mat4* additional() const { return _additionalTransform; }
};

glm::vec3 toGlm(const Vec3& v)
{
    return glm::vec3(v.x, v.y, v.z);
}

// Both matrices store columns first, so equal indices mean equal cells and no transpose is needed.
void expectMatrixNear(const ax::Mat4& got, const glm::mat4& want, float tolerance)
{
    const float* w = glm::value_ptr(want); // column-major like Mat4
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(got.m[k], w[k], tolerance) << "element " << k;
}

TEST(CameraActionTest, TheLookAtBecomesTheAdditionalTransformAboutTheAnchor)
{
    struct Case
    {
        Vec3 eye;
        Vec3 center;
        Vec3 up;
        ax::Size contentSize;
    };
    // The first case has no size, so its anchor is the origin and the plain look-at remains. The
    // others move the anchor, and their up vectors are not perpendicular to the view direction.
    const Case cases[] = {
        {Vec3(0.0f, 0.0f, 5.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), ax::Size(0.0f, 0.0f)},
        {Vec3(3.0f, -2.0f, 7.0f), Vec3(1.0f, 1.0f, 0.5f), Vec3(0.0f, 1.0f, 0.0f), ax::Size(40.0f, 20.0f)},
        {Vec3(-4.0f, 6.0f, 2.0f), Vec3(0.0f, 0.0f, -1.0f), Vec3(1.0f, 1.0f, 0.0f), ax::Size(10.0f, 30.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "eye " << c.eye.x << ", " << c.eye.y << ", " << c.eye.z);
        CameraTargetProbe* node = CameraTargetProbe::make();
        node->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
        node->setContentSize(c.contentSize);
        auto* action = new ax::ActionCamera();
        action->startWithTarget(node);
        // Each setter rebuilds the transform from the values held so far, so the matrix is
        // compared after the last of the three.
        action->setCenter(c.center);
        action->setUp(c.up);
        action->setEye(c.eye);
        ASSERT_NE(node->additional(), nullptr);
        const glm::vec3 anchor(c.contentSize.width * 0.5f, c.contentSize.height * 0.5f, 0.0f);
        // Read from right to left: move the anchor to the origin, apply the look-at, move back.
        // For a 40 x 20 node the anchor is (20, 10, 0).
        const glm::mat4 want = glm::translate(glm::mat4(1.0f), anchor) *
                               glm::lookAt(toGlm(c.eye), toGlm(c.center), toGlm(c.up)) *
                               glm::translate(glm::mat4(1.0f), -anchor);
        expectMatrixNear(*node->additional(), want, 1e-4f);
        EXPECT_EQ(action->getEye(), c.eye);
        action->release();
        node->release();
    }
}

TEST(CameraActionTest, SettersWithoutATargetStoreAndApplyLater)
{
    auto* action = new ax::ActionCamera();
    action->setEye(1.0f, 2.0f, 3.0f); // no target: stored only
    EXPECT_EQ(action->getEye(), Vec3(1.0f, 2.0f, 3.0f));
    CameraTargetProbe* node = CameraTargetProbe::make();
    action->startWithTarget(node);
    // Attaching a target keeps the stored eye but installs nothing yet.
    EXPECT_EQ(node->additional(), nullptr);
    // The first setter with a target applies everything held, including the eye set earlier.
    action->setUp(Vec3(0.0f, 1.0f, 0.0f));
    ASSERT_NE(node->additional(), nullptr);
    expectMatrixNear(*node->additional(),
                     glm::lookAt(glm::vec3(1, 2, 3), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)), 1e-5f);
    action->release();
    node->release();
}

TEST(CameraActionTest, AFullTurnReturnsTheEyeToItsStart)
{
    CameraTargetProbe* node = CameraTargetProbe::make();
    // Radius of 2 units (in epsilon units), zenith 60, azimuth 30, one full turn in azimuth.
    ax::OrbitCamera* orbit =
        ax::OrbitCamera::create(1.0f, 2.0f * 8388608.0f, 0.0f, 60.0f, 0.0f, 30.0f, 360.0f);
    ASSERT_NE(orbit, nullptr);
    orbit->startWithTarget(node);
    // Progress 0 puts the eye at its start angles; before this call it would not be the start of
    // the orbit.
    orbit->update(0.0f);
    const Vec3 start = orbit->getEye();
    // The radius given is 2 * 2^23, and the float epsilon is 2^-23, which leaves 2.
    EXPECT_NEAR(start.length(), 2.0f, 1e-5f);
    orbit->update(0.5f);
    // Halfway round, the eye is on the far side of a circle of radius 2 * sin 60 = 1.73, about
    // 3.46 away.
    EXPECT_GT((orbit->getEye() - start).length(), 1.0f);
    orbit->update(1.0f);
    EXPECT_NEAR(orbit->getEye().x, start.x, 1e-5f);
    EXPECT_NEAR(orbit->getEye().y, start.y, 1e-5f);
    EXPECT_NEAR(orbit->getEye().z, start.z, 1e-5f);
    // The orbit comes from create, which hands out an autoreleased object, so just the node is
    // released here.
    node->release();
}

TEST(CameraActionTest, NaNStartValuesAreReadFromTheEye)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CameraTargetProbe* node = CameraTargetProbe::make();
    // NaN stands for "no value given" in radius, zenith and azimuth, while the three deltas are 0
    // and keep the eye still.
    ax::OrbitCamera* orbit = ax::OrbitCamera::create(1.0f, nan, 0.0f, nan, 0.0f, nan, 0.0f);
    ASSERT_NE(orbit, nullptr);
    float r = 0.0f;
    float zenith = 0.0f;
    float azimuth = 0.0f;
    orbit->sphericalRadius(&r, &zenith, &azimuth);
    // The default eye is one epsilon from the centre, which reads as a radius of 1.
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(zenith, 0.0f);
    EXPECT_FLOAT_EQ(azimuth, 0.0f); // s is epsilon: asin(0)
    orbit->startWithTarget(node);
    orbit->update(0.5f);
    // Radius 1, zenith 0, azimuth 0: the default eye again.
    EXPECT_FLOAT_EQ(orbit->getEye().x, 0.0f);
    EXPECT_FLOAT_EQ(orbit->getEye().y, 0.0f);
    EXPECT_FLOAT_EQ(orbit->getEye().z, 1.1920929e-07f);

    ax::OrbitCamera* copy = orbit->clone();
    EXPECT_EQ(copy->getEye(), Vec3(0.0f, 0.0f, 1.1920929e-07f));
    ax::ActionInterval* reverse = orbit->reverse();
    // The reverse is a ReverseTime action and not another orbit; the cast gives null for any other
    // type.
    EXPECT_NE(dynamic_cast<ax::ReverseTime*>(reverse), nullptr);
    node->release();
}

} // namespace
