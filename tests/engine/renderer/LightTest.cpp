/*
 * Checks that a light's direction is held as its node rotation, that the factories fill in type,
 * range, angles and defaults, and that a scene's light list follows lights as they enter and
 * leave. The tests run on a fixture that supplies _scene and frame(), and the list test needs a
 * first frame before it adds anything.
 */
#include "engine/renderer/AmbientLight.h"
#include "engine/renderer/DirectionLight.h"
#include "engine/renderer/PointLight.h"
#include "engine/renderer/SpotLight.h"
#include "tests/support/DirectorGLFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

using LightTest = vorn::test::DirectorGLFixture;

TEST_F(LightTest, DirectionComesFromTheRotation)
{
    ax::DirectionLight* light = ax::DirectionLight::create(ax::Vec3(0, 0, -1), ax::Color3B(255, 255, 255));
    // (0, 0, -1) is the direction of an unrotated light, so it gives zero angles.
    EXPECT_FLOAT_EQ(light->getRotation3D().x, 0.0f);
    EXPECT_FLOAT_EQ(light->getRotation3D().y, 0.0f);
    EXPECT_FLOAT_EQ(light->getRotation3D().z, 0.0f);
    EXPECT_NEAR(light->getDirection().z, -1.0f, 1e-6f);
    light->setDirection(ax::Vec3(1, 0, 0));
    EXPECT_NEAR(light->getRotation3D().x, 0.0f, 1e-5f);
    // A turn of -90 degrees about y carries (0, 0, -1) to (1, 0, 0).
    EXPECT_NEAR(light->getRotation3D().y, -90.0f, 1e-4f);

    // The fixed seed gives the same directions on each run with a given standard library.
    std::mt19937 random(60);
    std::uniform_real_distribution<float> component(-10.0f, 10.0f);
    for (int i = 0; i < 50; ++i)
    {
        ax::Vec3 direction(component(random), component(random), component(random));
        // A vector this short has no reliable direction once normalised.
        if (direction.length() < 1e-3f)
            continue;
        light->setDirection(direction);
        const ax::Vec3 back = light->getDirection();
        // The setter takes any length but the getter returns a unit vector, so the input is
        // normalised before comparing.
        direction.normalize();
        EXPECT_NEAR(back.x, direction.x, 1e-4f) << i;
        EXPECT_NEAR(back.y, direction.y, 1e-4f) << i;
        EXPECT_NEAR(back.z, direction.z, 1e-4f) << i;
    }

    // In the world the parent's turn counts too.
    auto* parent = ax::Node::create();
    parent->setRotation3D(ax::Vec3(0, 90, 0));
    light->setDirection(ax::Vec3(0, 0, -1));
    parent->addChild(light);
    const ax::Vec3 world = light->getDirectionInWorld();
    // The parent's quarter turn moves the direction onto the x axis; abs leaves the sign open. The
    // local direction stays unchanged.
    EXPECT_NEAR(std::abs(world.x), 1.0f, 1e-5f);
    EXPECT_NEAR(light->getDirection().z, -1.0f, 1e-5f);
}

TEST_F(LightTest, FactoriesAndDefaults)
{
    ax::SpotLight* spot = ax::SpotLight::create(ax::Vec3(0, -1, 0), ax::Vec3(1, 2, 3),
                                                ax::Color3B(10, 20, 30), 0.5f, 0.8f, 40.0f);
    EXPECT_EQ(spot->getLightType(), ax::LightType::SPOT);
    // Angles go in as radians and are available both as given and as cosines.
    EXPECT_FLOAT_EQ(spot->getCosInnerAngle(), std::cos(0.5f));
    EXPECT_FLOAT_EQ(spot->getCosOuterAngle(), std::cos(0.8f));
    EXPECT_FLOAT_EQ(spot->getInnerAngle(), 0.5f);
    EXPECT_FLOAT_EQ(spot->getRange(), 40.0f);
    EXPECT_FLOAT_EQ(spot->getPosition3D().z, 3.0f);
    EXPECT_EQ(spot->getColor().g, 20);
    EXPECT_NEAR(spot->getDirection().y, -1.0f, 1e-5f);

    ax::PointLight* point = ax::PointLight::create(ax::Vec3(4, 5, 6), ax::Color3B(1, 2, 3), 7.0f);
    EXPECT_EQ(point->getLightType(), ax::LightType::POINT);
    EXPECT_FLOAT_EQ(point->getRange(), 7.0f);
    EXPECT_FLOAT_EQ(point->getPosition3D().x, 4.0f);

    ax::AmbientLight* ambient = ax::AmbientLight::create(ax::Color3B(9, 8, 7));
    EXPECT_EQ(ambient->getLightType(), ax::LightType::AMBIENT);
    EXPECT_EQ(ambient->getColor().r, 9);
    for (ax::BaseLight* light : std::vector<ax::BaseLight*>{spot, point, ambient})
    {
        EXPECT_FLOAT_EQ(light->getIntensity(), 1.0f);
        EXPECT_EQ(light->getLightFlag(), 1u);
        EXPECT_TRUE(light->isEnabled());
    }
    EXPECT_EQ(ax::DirectionLight::create(ax::Vec3(1, 0, 0), ax::Color3B())->getLightType(),
              ax::LightType::DIRECTIONAL);
}

TEST_F(LightTest, SceneListsItsLightsByIdentityWhileTheyAreInIt)
{
    // The first frame makes the scene the running one.
    frame();
    // The three lights have different types, and the list is expected in the order they were
    // added.
    auto* first = ax::AmbientLight::create(ax::Color3B());
    auto* second = ax::PointLight::create(ax::Vec3(), ax::Color3B(), 1.0f);
    auto* third = ax::DirectionLight::create(ax::Vec3(0, 0, -1), ax::Color3B());
    _scene->addChild(first);
    _scene->addChild(second);
    _scene->addChild(third);
    EXPECT_EQ(_scene->getLights(), (std::vector<ax::BaseLight*>{first, second, third}));
    // Taken after the light is in the scene, so it would reveal an extra retain by the repeated
    // onEnter().
    const int references = second->getReferenceCount();
    // Entering again keeps one entry.
    second->onEnter();
    EXPECT_EQ(_scene->getLights().size(), 3u);
    EXPECT_EQ(second->getReferenceCount(), references);
    _scene->removeChild(second);
    EXPECT_EQ(_scene->getLights(), (std::vector<ax::BaseLight*>{first, third}));
    // A light outside any scene enters and leaves without a list.
    auto* loose = ax::AmbientLight::create(ax::Color3B());
    // Called directly with no parent, so the light finds no scene; the list must keep its two
    // entries.
    loose->onEnter();
    loose->onExit();
    EXPECT_EQ(_scene->getLights().size(), 2u);
}

} // namespace
