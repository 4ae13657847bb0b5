/*
 * Draws a scene through each kind of camera background brush and checks the result in three ways:
 * window colours, depth values, and the renderer's own counters. The fixture clears the window to
 * green, so a green centre means that no brush has put colour there. Sky box tests write six
 * one-colour PNG faces to a temporary directory, build a cube from them and compare the window's
 * centre with the face the camera should see. The remaining tests cover brush ownership and the
 * refusal of null or unsuitable cube textures.
 */
#include "engine/renderer/CameraBackgroundBrush.h"

#include "engine/2d/Camera.h"
#include "engine/base/Color.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/CameraBackgroundColorBrush.h"
#include "engine/renderer/CameraBackgroundDepthBrush.h"
#include "engine/renderer/CameraBackgroundSkyBoxBrush.h"
#include "engine/renderer/TextureCube.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace
{

using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;

constexpr int kBrushTestCenter = 32;

// The faces in cube order (+x, -x, +y, -y, +z, -z), one colour each.
const std::array<const char*, 6> kBrushTestFaceColours = {"red", "lime", "blue", "yellow", "cyan", "magenta"};
// Must stay index for index with the names above, because a test picks the expected bytes by face
// number. ImageMagick's "lime" is full green (0, 255, 0); its "green" would be only (0, 128, 0).
const std::array<ax::Color4B, 6> kBrushTestFaceBytes = {
    ax::Color4B(255, 0, 0, 255),   ax::Color4B(0, 255, 0, 255),   ax::Color4B(0, 0, 255, 255),
    ax::Color4B(255, 255, 0, 255), ax::Color4B(0, 255, 255, 255), ax::Color4B(255, 0, 255, 255),
};

class CameraBackgroundBrushTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base call returns only from that call. The macro makes this
        // function return too, before _director is used.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        _renderer = _director->getRenderer();
        // Tests rely on this exact green: the depth brush must leave it untouched, the colour
        // brush blends over it, and it shows again once the sky box is switched off.
        _director->setClearColor(ax::Color4F(0.0f, 1.0f, 0.0f, 1.0f));
    }

    // A one-colour PNG by ImageMagick, without alpha unless the type says otherwise.
    std::string face(const std::string& name, const std::string& colour, int width, int height,
                     const std::string& type = "PNG24:")
    {
        const std::string path = _dir.file(name);
        // With the defaults and red this becomes: convert -size 256x256 xc:red PNG24:<quoted path>
        // 2>&1. The redirection puts the tool's error text into the output that the check below
        // prints.
        const auto made =
            vorn::test::runCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                   " xc:" + colour + " " + type + vorn::test::shellQuote(path) + " 2>&1");
        // Not fatal, since ASSERT macros can't be used in a function that returns a value. The
        // path is returned even if the file wasn't made.
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }

    // The names are always face0.png to face5.png in the test's directory, so a second call within
    // one test would overwrite the first set.
    std::array<std::string, 6> faces(int size = 256)
    {
        std::array<std::string, 6> paths;
        for (std::size_t i = 0; i < paths.size(); ++i)
            paths[i] = face("face" + std::to_string(i) + ".png", kBrushTestFaceColours[i], size, size);
        return paths;
    }

    ax::Color4B center()
    {
        // Each call reads the whole window back again. An empty readback yields a default colour
        // instead of indexing into nothing.
        const auto pixels = windowPixels();
        return pixels.empty() ? ax::Color4B()
                              : pixelAt(pixels.data(), kWindowSize, kBrushTestCenter, kBrushTestCenter);
    }

    static float depthAt(int x, int y)
    {
        // Window depth lies in 0..1 and glReadPixels leaves the variable alone on an error, so -1
        // in a failure message means that nothing was read.
        float depth = -1.0f;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    }

    ax::Renderer* _renderer = nullptr;
    vorn::test::LogCapture _log;
};

TEST_F(CameraBackgroundBrushTest, NoneBrushAddsNothing)
{
    ax::CameraBackgroundBrush* brush = ax::CameraBackgroundBrush::createNoneBrush();
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->getBrushType(), ax::CameraBackgroundBrush::BrushType::NONE);
    EXPECT_TRUE(brush->isValid());
    _renderer->clean();
    brush->drawBackground(_scene->getDefaultCamera());
    // Taken after drawBackground(), so an equal count below shows that render() found nothing
    // queued by the brush.
    const unsigned int batches = _renderer->getDrawnBatches();
    _renderer->render();
    EXPECT_EQ(_renderer->getDrawnBatches(), batches);
}

TEST_F(CameraBackgroundBrushTest, CameraHoldsItsBrush)
{
    ax::Camera* camera = ax::Camera::create();
    camera->retain();
    EXPECT_FALSE(camera->isBrushValid());
    ax::CameraBackgroundBrush* brush = ax::CameraBackgroundBrush::createDepthBrush(1.0f);
    brush->retain();
    // Two references at this point: the autorelease pool's and the test's own. The camera's makes
    // three.
    const int before = brush->getReferenceCount();
    camera->setBackgroundBrush(brush);
    EXPECT_EQ(brush->getReferenceCount(), before + 1);
    EXPECT_EQ(camera->getBackgroundBrush(), brush);
    EXPECT_TRUE(camera->isBrushValid());
    camera->release();
    // The camera outlives the release() above because the pool still refers to it. Clearing the
    // pool destroys it, which drops its hold on the brush, and also drops the pool's own hold on
    // the brush: 3 - 2 leaves the test's one.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(brush->getReferenceCount(), 1);
    brush->release();
}

TEST_F(CameraBackgroundBrushTest, DepthBrushWritesDepthOnly)
{
    ax::CameraBackgroundDepthBrush* brush = ax::CameraBackgroundBrush::createDepthBrush(0.5f);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->getBrushType(), ax::CameraBackgroundBrush::BrushType::DEPTH);
    _scene->getDefaultCamera()->setBackgroundBrush(brush);
    // Read before the frame, as the brush changes renderer state while it draws and the last check
    // compares against this value.
    const unsigned int stencilMask = _renderer->getStencilWriteMask();
    frame();
    EXPECT_EQ(brush->getCustomCommand().getPipelineDescriptor().blendDescriptor.writeMask,
              ax::backend::ColorWriteMask::NONE);
    EXPECT_TRUE(near(center(), ax::Color4B(0, 255, 0, 255), 0)) << describe(center());
    // NDC 0.5 is window depth 0.75; Mesa stores it in 24 bits.
    for (const auto& [x, y] : {std::pair{1, 1}, {kBrushTestCenter, kBrushTestCenter}, {62, 62}})
        EXPECT_NEAR(depthAt(x, y), 0.75f, 1e-5f) << x << "," << y;
    // The renderer's own values come back after the quad.
    EXPECT_EQ(_renderer->getStencilWriteMask(), stencilMask);
}

TEST_F(CameraBackgroundBrushTest, ColorBrushBlendsItsTruncatedColour)
{
    ax::CameraBackgroundColorBrush* brush =
        ax::CameraBackgroundBrush::createColorBrush(ax::Color4F(1.0f, 0.0f, 0.0f, 0.5f), 0.0f);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->getBrushType(), ax::CameraBackgroundBrush::BrushType::COLOR);
    for (int i = 0; i < 4; ++i)
    {
        // 0.5 x 255 is 127.5, and truncation gives 127 where rounding would give 128. The blend
        // result further down depends on this.
        const ax::Color4B c = brush->getVertices()[i].color;
        EXPECT_TRUE(near(c, ax::Color4B(255, 0, 0, 127), 0)) << describe(c);
    }
    _scene->getDefaultCamera()->setBackgroundBrush(brush);
    frame();
    const auto& blend = brush->getCustomCommand().getPipelineDescriptor().blendDescriptor;
    EXPECT_EQ(blend.sourceAlphaBlendFactor, ax::backend::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(blend.destinationRGBBlendFactor, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA);
    // 127/255 of red over green: (127, 128, 0); one step for the software rasteriser's rounding.
    EXPECT_TRUE(near(center(), ax::Color4B(127, 128, 0, center().a), 1)) << describe(center());
    // The brush writes depth as well as colour: NDC depth 0 maps to (0 + 1) / 2 = 0.5 in the
    // window.
    EXPECT_NEAR(depthAt(kBrushTestCenter, kBrushTestCenter), 0.5f, 1e-5f);

    // Channels outside 0..1 are held to a byte's range.
    brush->setColor(ax::Color4F(2.0f, -1.0f, NAN, 1.0f));
    // Converting a float outside a byte's range, or NaN, to an integer is undefined in C++, so the
    // limits have to apply before the conversion. Here 2 becomes 255, while -1 and NaN become 0.
    EXPECT_TRUE(near(brush->getVertices()[0].color, ax::Color4B(255, 0, 0, 255), 0))
        << describe(brush->getVertices()[0].color);
}

TEST_F(CameraBackgroundBrushTest, SkyBoxShowsTheFaceTheCameraLooksAt)
{
    const auto paths = faces();
    ax::CameraBackgroundSkyBoxBrush* brush = ax::CameraBackgroundBrush::createSkyboxBrush(
        paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]);
    ASSERT_NE(brush, nullptr) << _log.text();
    EXPECT_EQ(brush->getBrushType(), ax::CameraBackgroundBrush::BrushType::SKYBOX);
    ax::Camera* camera = ax::Camera::createPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    camera->setBackgroundBrush(brush);
    _scene->addChild(camera);

    // The order is free: the expected face is worked out from the camera's matrix for each entry,
    // so the list doesn't depend on the sign convention of the rotations.
    const std::array<ax::Vec3, 6> rotations = {ax::Vec3(0, -90, 0), ax::Vec3(0, 90, 0),  ax::Vec3(90, 0, 0),
                                               ax::Vec3(-90, 0, 0), ax::Vec3(0, 180, 0), ax::Vec3(0, 0, 0)};
    for (const ax::Vec3& rotation : rotations)
    {
        camera->setRotation3D(rotation);
        frame();
        // The face is the axis the camera's forward (-z of its world transform) points along.
        const ax::Mat4 world = camera->getNodeToWorldTransform();
        // The matrix is stored by columns, so elements 8 to 10 are the camera's z axis in world
        // space.
        const float forward[3] = {-world.m[8], -world.m[9], -world.m[10]};
        int axis = 0;
        // Picks the component of largest magnitude, which ignores the tiny remainders that the
        // sine and cosine of 90 degrees leave in the others.
        for (int i = 1; i < 3; ++i)
            if (std::abs(forward[i]) > std::abs(forward[axis]))
                axis = i;
        // Without rotation the forward is (0, 0, -1): axis 2, negative, so 2 x 2 + 1 = 5, the
        // magenta -z face. Turned by 180 degrees about y it is +z, face 4, cyan.
        const int faceIndex = axis * 2 + (forward[axis] < 0 ? 1 : 0);
        EXPECT_TRUE(near(center(), kBrushTestFaceBytes[faceIndex], 2))
            << "rotation (" << rotation.x << ", " << rotation.y << ") face " << faceIndex << ": "
            << describe(center());
    }

    // Moving without turning leaves the picture as it was.
    camera->setRotation3D(ax::Vec3(20, 30, 0));
    // The oblique rotation matters. Seen straight on, one face fills the 60 degree view with a
    // single colour and a shift could go unnoticed; turned like this, the view crosses an edge
    // between faces.
    camera->setPosition3D(ax::Vec3(0, 0, 0));
    frame();
    const auto still = windowPixels();
    camera->setPosition3D(ax::Vec3(500, -300, 80));
    frame();
    EXPECT_EQ(windowPixels(), still);

    // The queued draw counts one batch and eight vertices at once.
    const unsigned int batches = _renderer->getDrawnBatches();
    const unsigned int vertices = _renderer->getDrawnVertices();
    brush->drawBackground(camera);
    EXPECT_EQ(_renderer->getDrawnBatches(), batches + 1);
    EXPECT_EQ(_renderer->getDrawnVertices(), vertices + 8);
    // Throws away the draw just queued, so that it can't appear in a later frame. The batch count
    // is not reset by this: the check after the inactive call still expects batches + 1.
    _renderer->clean();

    brush->setActived(false);
    // The camera has no switch of its own here; its answer follows that of the brush it holds.
    EXPECT_FALSE(brush->isValid());
    EXPECT_FALSE(camera->isBrushValid());
    brush->drawBackground(camera);
    EXPECT_EQ(_renderer->getDrawnBatches(), batches + 1);
    frame();
    EXPECT_TRUE(near(center(), ax::Color4B(0, 255, 0, 255), 0)) << describe(center());
    // An inactive sky box takes no group either: each one taken and never queued would be a
    // new render queue every frame.
    const int queuesBefore = _renderer->createRenderQueue();
    for (int i = 0; i < 5; ++i)
        frame();
    // Each call returns the index of the queue it creates. With no other queue made in between,
    // the second index is one higher; one stray queue per frame would make it queuesBefore + 6.
    EXPECT_EQ(_renderer->createRenderQueue(), queuesBefore + 1);
}

TEST_F(CameraBackgroundBrushTest, SkyBoxRefusesANullCube)
{
    ax::CameraBackgroundSkyBoxBrush* brush = ax::CameraBackgroundSkyBoxBrush::create();
    ASSERT_NE(brush, nullptr);
    // Eight pixels a side is enough, as this cube is never drawn.
    const auto paths = faces(8);
    ax::TextureCube* cube =
        ax::TextureCube::create(paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]);
    ASSERT_NE(cube, nullptr);
    brush->setTexture(cube);
    // One reference is the autorelease pool's, the other the brush's.
    EXPECT_EQ(cube->getReferenceCount(), 2);
    brush->setTexture(nullptr);
    // A refused null leaves the earlier cube in place, so the brush still has a texture to draw
    // with.
    EXPECT_EQ(brush->getTexture(), cube);
    EXPECT_EQ(_log.count("CameraBackgroundSkyBoxBrush::setTexture"), 1u);
}

TEST_F(CameraBackgroundBrushTest, CubeFacesMustBeSquareOfOneSizeAndUsable)
{
    const auto good = faces(256);
    const std::string wide = face("wide.png", "red", 256, 128);
    const std::string big = face("big.png", "red", 512, 512);
    // The PNG48 prefix makes ImageMagick write 16 bits for each of the three channels.
    const std::string sixteen = face("sixteen.png", "red", 256, 256, "PNG48:");
    struct Case
    {
        const char* what;
        std::array<std::string, 6> paths;
        // A fragment that must occur in the log after the refusal, so a case can't pass by failing
        // for some other reason.
        const char* line;
    };
    // The bad face sits in a different slot each time (2, 5 and 1), so checking only the first
    // face would not be enough.
    const Case cases[] = {
        {"a face of 256 x 128", {good[0], good[1], wide, good[3], good[4], good[5]}, "is 256x128"},
        {"faces of 256 and 512", {good[0], good[1], good[2], good[3], good[4], big}, "is 512x512"},
        {"an unresolvable path",
         {good[0], "no/such/face.png", good[2], good[3], good[4], good[5]},
         "can't be loaded"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this, a line logged by an earlier case could satisfy the check.
        _log.clear();
        EXPECT_EQ(
            ax::TextureCube::create(c.paths[0], c.paths[1], c.paths[2], c.paths[3], c.paths[4], c.paths[5]),
            nullptr);
        EXPECT_TRUE(_log.contains(c.line)) << _log.text();
        // The brush factory has to pass the cube's failure on as null instead of returning a brush
        // without a texture.
        EXPECT_EQ(ax::CameraBackgroundBrush::createSkyboxBrush(c.paths[0], c.paths[1], c.paths[2], c.paths[3],
                                                               c.paths[4], c.paths[5]),
                  nullptr);
    }
    // A 16-bit face either loads as 8 bits a channel or is refused; never misread.
    ax::TextureCube* deep = ax::TextureCube::create(good[0], good[1], good[2], good[3], good[4], sixteen);
    // Both outcomes are accepted. The log still holds the last case's lines, but the text sought
    // here differs from that case's "can't be loaded".
    if (!deep)
    {
        EXPECT_TRUE(_log.contains("can't be uploaded")) << _log.text();
    }
}

TEST_F(CameraBackgroundBrushTest, GreyFacesAreConvertedFromTheirOwnFormat)
{
    auto paths = faces(64);
    // Slot 5 is the -z face, the one an unrotated camera looks at. The other five stay RGB, so one
    // cube mixes two source formats.
    paths[5] = face("grey.png", "gray50", 64, 64, "-depth 8 -type Grayscale PNG:");
    auto grey = ax::RefPtr<ax::Image>::adopt(new ax::Image());
    ASSERT_TRUE(grey->initWithImageFile(paths[5]));
    // Guards the test's premise: if the file loaded as anything but one channel, the grey
    // conversion would not be exercised.
    ASSERT_EQ(grey->getPixelFormat(), ax::backend::PixelFormat::R8);
    ax::CameraBackgroundSkyBoxBrush* brush = ax::CameraBackgroundBrush::createSkyboxBrush(
        paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]);
    ASSERT_NE(brush, nullptr) << _log.text();
    ax::Camera* camera = ax::Camera::createPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    camera->setBackgroundBrush(brush);
    _scene->addChild(camera);
    frame();
    // Looking along -z: the grey face, all three channels alike; the conversion gives grey
    // faces their value as alpha too.
    const ax::Color4B c = center();
    EXPECT_TRUE(near(c, ax::Color4B(127, 127, 127, 127), 2)) << describe(c);
}

} // namespace
