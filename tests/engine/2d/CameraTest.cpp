/*
 * Checks a camera's matrices, conversions, zoom, caching and scene membership, mostly by computing
 * the expected matrix with GLM and comparing the two within a tolerance. The fixture gives each
 * test a Director with a headless 960 by 640 view in 2D projection; a test that wants perspective
 * switches the Director before it creates its camera, because default initialisation follows the
 * Director's current projection. A small subclass of the camera reads cached and zoom state that
 * the public getters do not return. Cameras are autoreleased, so the pool is emptied between
 * tests, before the Director is destroyed.
 */
#include "engine/2d/Camera.h"

#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// Opens the fields that the public interface only shows through their effects.
class CameraProbe : public ax::Camera
{
public:
    // Runs no init method, unlike ax::Camera::create(), so the tests can look at the bare
    // constructed state or choose the init call themselves. The pointer belongs to the autorelease
    // pool and must not be deleted by the test.
    static CameraProbe* create()
    {
        auto* camera = new CameraProbe();
        camera->autorelease();
        return camera;
    }
    // The far plane that zooming scales from. It can differ from the current far plane, since a
    // later initPerspective changes the plane but not this base.
    float zoomFarBase() const { return _zoomFactorFarPlane; }
    float zoomNearBase() const { return _zoomFactorNearPlane; }
    float eyeDistance() const { return _eyeZdistance; }
    // Reads the flag without going through a getter that would recompute a matrix and so change
    // the flag being tested.
    bool viewProjectionDirty() const { return _viewProjectionDirty; }
};

// The expected numbers below follow from this size: the centre is (480, 320) and the aspect ratio
// is 1.5. Changing it means changing those literals too.
constexpr float kCameraTestWidth = 960.0f;
constexpr float kCameraTestHeight = 640.0f;

glm::mat4 cameraTestToGlm(const ax::Mat4& m)
{
    // Copies the 16 floats in order without transposing, as both sides store columns one after
    // another; the translation sits in elements 12 to 14.
    return glm::make_mat4(m.m);
}

// Each element within a tolerance relative to the larger magnitude (at least 1).
::testing::AssertionResult cameraTestNear(const ax::Mat4& actual, const glm::mat4& expected, float tolerance)
{
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i)
    {
        // With an expected element of 500 and a tolerance of 1e-6 the allowed difference is
        // 0.0005, while elements below 1 in magnitude are held to the plain tolerance. A tolerance
        // of 0 asks for exact equality.
        const float scale = std::max({1.0f, std::abs(e[i]), std::abs(actual.m[i])});
        if (std::abs(actual.m[i] - e[i]) > tolerance * scale)
            return ::testing::AssertionFailure() << "element " << i << ": " << actual.m[i] << " vs " << e[i];
    }
    return ::testing::AssertionSuccess();
}

class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        director = ax::Director::getInstance();
        vorn::test::HeadlessGLView::attachTo(director, kCameraTestWidth, kCameraTestHeight);
        director->setProjection(ax::Director::kProjection2D);
    }
    void TearDown() override
    {
        director->setProjection(ax::Director::kProjection2D);
        // Releases the autoreleased cameras and scenes while the Director still exists; it has to
        // come before destroyInstance.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // A test that ended the Director leaves it purged: the next test starts from a new one.
        ax::Director::destroyInstance();
    }

    ax::Director* director = nullptr;
};

TEST_F(CameraTest, ConstructedCameraHasItsDefaults)
{
    CameraProbe* camera = CameraProbe::create();
    EXPECT_FLOAT_EQ(camera->getNearPlane(), -1024.0f);
    EXPECT_FLOAT_EQ(camera->getFarPlane(), 1024.0f);
    EXPECT_EQ(camera->getCameraFlag(), 1u);
    EXPECT_EQ(camera->getDepth(), -1);
    EXPECT_FLOAT_EQ(camera->getZoom(), 1.0f);
    EXPECT_FLOAT_EQ(camera->getFOV(), 0.0f);
    EXPECT_FALSE(camera->isGray());
    EXPECT_TRUE(cameraTestNear(camera->getProjectionMatrix(), glm::mat4(1.0f), 0.0f));
    EXPECT_TRUE(cameraTestNear(camera->getViewMatrix(), glm::mat4(1.0f), 0.0f));
    EXPECT_TRUE(cameraTestNear(camera->getViewProjectionMatrix(), glm::mat4(1.0f), 0.0f));

    // Both expected orders equal 32512 plus the depth: depth -1 gives 32511 and depth 1 gives
    // 32513, so a deeper value sorts later.
    EXPECT_EQ(camera->getRenderOrder(), 32511);
    camera->setDepth(1);
    EXPECT_EQ(camera->getRenderOrder(), 32513);

    // The constructor leaves depth at -1, and default initialisation raises it to 0.
    EXPECT_EQ(ax::Camera::create()->getDepth(), 0);
}

TEST_F(CameraTest, DefaultTwoDimensionalCameraMatchesGlm)
{
    ax::Camera* camera = ax::Camera::create();
    EXPECT_EQ(camera->getType(), ax::Camera::Type::ORTHOGRAPHIC);
    EXPECT_FLOAT_EQ(camera->getFOV(), 60.0f);
    EXPECT_EQ(camera->getPosition3D().x, 480.0f);
    EXPECT_EQ(camera->getPosition3D().y, 320.0f);
    EXPECT_EQ(camera->getPosition3D().z, 0.0f);

    // The orthographic volume is centred on the camera, so the 960 by 640 window becomes half
    // extents of 480 and 320. The camera itself stands at the window's centre, which maps world
    // (0, 0) to the lower left corner.
    const glm::mat4 projection = glm::ortho(-480.0f, 480.0f, -320.0f, 320.0f, -1024.0f, 1024.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(480, 320, 0), glm::vec3(480, 320, -1), glm::vec3(0, 1, 0));
    EXPECT_TRUE(cameraTestNear(camera->getProjectionMatrix(), projection, 1e-6f));
    EXPECT_TRUE(cameraTestNear(camera->getViewMatrix(), view, 1e-6f));
    // The projection stands on the left: a point goes through the view first.
    EXPECT_TRUE(cameraTestNear(camera->getViewProjectionMatrix(), projection * view, 1e-6f));
}

TEST_F(CameraTest, DefaultThreeDimensionalCameraMatchesGlm)
{
    director->setProjection(ax::Director::kProjection3D);
    CameraProbe* camera = CameraProbe::create();
    camera->initDefault();
    const float zeye = director->getZEye();
    // 1.1547005 is twice the tangent of 30 degrees. At the resulting distance of about 554.26, a
    // 60 degree field of view covers exactly the 640 points of window height at z = 0.
    EXPECT_NEAR(zeye, kCameraTestHeight / 1.1547005f, 1e-3f);
    EXPECT_EQ(camera->getType(), ax::Camera::Type::PERSPECTIVE);
    EXPECT_FLOAT_EQ(camera->getNearPlane(), 0.5f);
    // Half the height plus the eye distance: 320 + 554.26 gives about 874.26.
    EXPECT_FLOAT_EQ(camera->getFarPlane(), 0.5f * kCameraTestHeight + zeye);
    EXPECT_FLOAT_EQ(camera->eyeDistance(), zeye);
    EXPECT_EQ(camera->getDepth(), 0);

    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), kCameraTestWidth / kCameraTestHeight,
                                                  0.5f, 0.5f * kCameraTestHeight + zeye);
    const glm::mat4 view = glm::lookAt(glm::vec3(480, 320, zeye), glm::vec3(480, 320, 0), glm::vec3(0, 1, 0));
    EXPECT_TRUE(cameraTestNear(camera->getProjectionMatrix(), projection, 1e-5f));
    EXPECT_TRUE(cameraTestNear(camera->getViewMatrix(), view, 1e-5f));
}

TEST_F(CameraTest, ProjectAndUnprojectMatchGlm)
{
    struct Case
    {
        int projection;
        ax::Vec3 point;
    };
    const Case cases[] = {
        {ax::Director::kProjection2D, ax::Vec3(0.0f, 0.0f, 0.0f)},
        {ax::Director::kProjection2D, ax::Vec3(100.0f, 600.0f, 10.0f)},
        {ax::Director::kProjection3D, ax::Vec3(480.0f, 320.0f, 0.0f)},
        {ax::Director::kProjection3D, ax::Vec3(10.0f, 20.0f, -30.0f)},
        {ax::Director::kProjection3D, ax::Vec3(900.0f, 50.0f, 100.0f)},
    };
    const glm::vec4 viewport(0.0f, 0.0f, kCameraTestWidth, kCameraTestHeight);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "projection " << c.projection << " point " << c.point.x << ","
                                          << c.point.y << "," << c.point.z);
        director->setProjection(c.projection);
        ax::Camera* camera = ax::Camera::create();
        // The matrices come from the camera itself, so this test judges the conversions alone; the
        // matrices are compared with GLM in the tests above.
        const glm::mat4 view = cameraTestToGlm(camera->getViewMatrix());
        const glm::mat4 projection = cameraTestToGlm(camera->getProjectionMatrix());
        const glm::vec3 window =
            glm::project(glm::vec3(c.point.x, c.point.y, c.point.z), view, projection, viewport);

        const ax::Vec2 gl = camera->projectGL(c.point);
        EXPECT_NEAR(gl.x, window.x, 1e-2f);
        EXPECT_NEAR(gl.y, window.y, 1e-2f);
        // project measures y from the top and projectGL from the bottom. The 2D point (100, 600)
        // lands at window y 600, so project must give 640 - 600 = 40.
        const ax::Vec2 ui = camera->project(c.point);
        EXPECT_NEAR(ui.x, window.x, 1e-2f);
        EXPECT_NEAR(ui.y, kCameraTestHeight - window.y, 1e-2f);

        const glm::vec3 back = glm::unProject(window, view, projection, viewport);
        const ax::Vec3 fromGL = camera->unprojectGL(ax::Vec3(window.x, window.y, window.z));
        EXPECT_NEAR(fromGL.x, back.x, 1e-2f);
        EXPECT_NEAR(fromGL.y, back.y, 1e-2f);
        EXPECT_NEAR(fromGL.z, back.z, 1e-2f);
        const ax::Vec3 fromUI = camera->unproject(ax::Vec3(window.x, kCameraTestHeight - window.y, window.z));
        EXPECT_NEAR(fromUI.x, back.x, 1e-2f);
        EXPECT_NEAR(fromUI.y, back.y, 1e-2f);
        EXPECT_NEAR(fromUI.z, back.z, 1e-2f);
        ax::Vec3 out;
        // The explicit viewport is twice as high as the window, so the y measured from the top
        // doubles as well: 40 becomes 80. Unprojecting must scale by the size passed in, not by
        // the window's, to return to the same point.
        const ax::Vec3 src(window.x, 2.0f * (kCameraTestHeight - window.y), window.z);
        camera->unproject(ax::Size(kCameraTestWidth, 2.0f * kCameraTestHeight), &src, &out);
        EXPECT_NEAR(out.x, back.x, 1e-2f);
        EXPECT_NEAR(out.y, back.y, 1e-2f);
    }
}

TEST_F(CameraTest, ProjectGLWarnsWhenTheClipWIsZero)
{
    director->setProjection(ax::Director::kProjection3D);
    ax::Camera* camera = ax::Camera::create();
    // A point in the camera's own plane has clip w 0.
    const ax::Vec3 inPlane(100.0f, 100.0f, camera->getPositionZ());
    vorn::test::LogCapture cap;
    // The same point passes through project first to show that it logs nothing, so the single line
    // counted afterwards comes from projectGL.
    camera->project(inPlane);
    EXPECT_TRUE(cap.lines().empty());
    camera->projectGL(inPlane);
    ASSERT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(cap.lines()[0].text,
              "WARNING: Camera's clip position w is 0.0! a black screen should be expected.\n");
    EXPECT_EQ(cap.lines()[0].level, 3);
}

TEST_F(CameraTest, InitPerspectiveReplacesTheZoomBasesOnlyOnce)
{
    CameraProbe* camera = CameraProbe::create();
    ASSERT_FLOAT_EQ(camera->zoomFarBase(), 1024.0f);
    ASSERT_FLOAT_EQ(camera->zoomNearBase(), 10.0f);
    camera->initPerspective(45.0f, 1.5f, 2.0f, 500.0f);
    EXPECT_FLOAT_EQ(camera->zoomFarBase(), 500.0f);
    EXPECT_FLOAT_EQ(camera->zoomNearBase(), 2.0f);
    // The second call changes the planes and the projection, but the zoom bases stay at the 2 and
    // 500 of the first call.
    camera->initPerspective(50.0f, 1.5f, 3.0f, 700.0f);
    EXPECT_FLOAT_EQ(camera->zoomFarBase(), 500.0f);
    EXPECT_FLOAT_EQ(camera->zoomNearBase(), 2.0f);
    EXPECT_FLOAT_EQ(camera->getFarPlane(), 700.0f);
    EXPECT_TRUE(cameraTestNear(camera->getProjectionMatrix(),
                               glm::perspective(glm::radians(50.0f), 1.5f, 3.0f, 700.0f), 1e-5f));
}

TEST_F(CameraTest, ZoomInThreeDimensionsMovesTheCameraAndRaisesTheFarPlane)
{
    director->setProjection(ax::Director::kProjection3D);
    CameraProbe* camera = CameraProbe::create();
    camera->initDefault();
    const float firstFar = camera->getFarPlane();
    const float eye = camera->eyeDistance();
    // Zoom 2 doubles the distance from the plane z = 0, from about 554.26 to 1108.51, and the far
    // plane grows by the same factor so that content is not cut off behind. The near plane stays
    // at 0.5.
    camera->setZoom(2.0f);
    EXPECT_FLOAT_EQ(camera->getPositionZ(), 2.0f * eye);
    EXPECT_FLOAT_EQ(camera->getFarPlane(), 2.0f * firstFar);
    EXPECT_FLOAT_EQ(camera->getNearPlane(), 0.5f);
}

TEST_F(CameraTest, ZoomInTwoDimensionsWidensTheVolumeWithoutMoving)
{
    ax::Camera* camera = ax::Camera::create();
    // Held by value, so that setZoom cannot change the matrix that serves as the reference.
    const ax::Mat4 before = camera->getViewProjectionMatrix();
    camera->setZoom(2.0f);
    const ax::Mat4& after = camera->getViewProjectionMatrix();
    // The x scale is 2 divided by the visible width: 2/960 becomes 2/1920 at zoom 2. A larger zoom
    // therefore shows more of the world and makes content smaller.
    EXPECT_FLOAT_EQ(after.m[0], before.m[0] / 2.0f);
    EXPECT_FLOAT_EQ(after.m[5], before.m[5] / 2.0f);
    EXPECT_TRUE(cameraTestNear(camera->getProjectionMatrix(),
                               glm::ortho(-960.0f, 960.0f, -640.0f, 640.0f, -1024.0f, 1024.0f), 1e-6f));
}

TEST_F(CameraTest, SettingsRebuildTheProjectionFromTheWindow)
{
    director->setProjection(ax::Director::kProjection3D);
    ax::Camera* camera = ax::Camera::createPerspective(30.0f, 3.0f, 1.0f, 100.0f);
    // The camera was made with an aspect ratio of 3, but the rebuilt projection uses the window's
    // 1.5. The near and far planes given at creation are kept.
    camera->setFOV(45.0f);
    EXPECT_TRUE(cameraTestNear(
        camera->getProjectionMatrix(),
        glm::perspective(glm::radians(45.0f), kCameraTestWidth / kCameraTestHeight, 1.0f, 100.0f), 1e-5f));
    camera->setFarPlane(200.0f);
    EXPECT_FLOAT_EQ(camera->getFarPlane(), 200.0f);
    EXPECT_TRUE(cameraTestNear(
        camera->getProjectionMatrix(),
        glm::perspective(glm::radians(45.0f), kCameraTestWidth / kCameraTestHeight, 1.0f, 200.0f), 1e-5f));

    director->setProjection(ax::Director::kProjection2D);
    ax::Camera* flat = ax::Camera::createOrthographic(10.0f, 10.0f, -5.0f, 5.0f);
    // Here the 10 by 10 volume gives way to the window's 960 by 640, and only the far plane of 5
    // survives from creation.
    flat->setNearPlane(-7.0f);
    EXPECT_TRUE(cameraTestNear(flat->getProjectionMatrix(),
                               glm::ortho(-480.0f, 480.0f, -320.0f, 320.0f, -7.0f, 5.0f), 1e-6f));
}

TEST_F(CameraTest, ViewIsRecomputedOnlyAfterTheCameraMoves)
{
    CameraProbe* camera = CameraProbe::create();
    camera->initOrthographic(100.0f, 100.0f, -1.0f, 1.0f);
    // Reading the combined matrix clears the flag, which gives the checks below a known starting
    // point.
    camera->getViewProjectionMatrix();
    ASSERT_FALSE(camera->viewProjectionDirty());
    camera->getViewMatrix();
    EXPECT_FALSE(camera->viewProjectionDirty());

    camera->setPosition(5.0f, 6.0f);
    // Moving does not raise the flag by itself. The change is noticed when getViewMatrix next
    // compares the camera's transform, so the order of these reads is part of the test.
    EXPECT_FALSE(camera->viewProjectionDirty());
    const ax::Mat4& view = camera->getViewMatrix();
    EXPECT_TRUE(camera->viewProjectionDirty());
    EXPECT_FLOAT_EQ(view.m[12], -5.0f);
    EXPECT_FLOAT_EQ(view.m[13], -6.0f);
    // The view translation of -5 is scaled by the projection's 2/100, which gives -0.1.
    EXPECT_FLOAT_EQ(camera->getViewProjectionMatrix().m[12], -5.0f * 2.0f / 100.0f);
    EXPECT_FALSE(camera->viewProjectionDirty());
}

TEST_F(CameraTest, AdditionalProjectionMultipliesFromTheLeft)
{
    ax::Camera* camera = ax::Camera::createOrthographic(100.0f, 50.0f, -1.0f, 1.0f);
    const glm::mat4 before = cameraTestToGlm(camera->getProjectionMatrix());
    ax::Mat4 extra;
    ax::Mat4::createTranslation(0.25f, 0.0f, 0.0f, &extra);
    camera->setAdditionalProjection(extra);
    // The order shows in the numbers: from the left, the 0.25 shifts the result in clip space as
    // it is, whereas from the right it would first be scaled by 2/100 to 0.005.
    EXPECT_TRUE(cameraTestNear(camera->getProjectionMatrix(), cameraTestToGlm(extra) * before, 1e-6f));
    EXPECT_TRUE(cameraTestNear(camera->getViewProjectionMatrix(), cameraTestToGlm(extra) * before, 1e-6f));
}

TEST_F(CameraTest, LookAtMatchesGlm)
{
    ax::Camera* camera = ax::Camera::createPerspective(60.0f, 1.5f, 1.0f, 1000.0f);
    camera->setPosition3D(ax::Vec3(10.0f, 20.0f, 30.0f));
    // The up vector has length 2 while GLM gets a unit vector: the length must not affect the
    // view.
    camera->lookAt(ax::Vec3(-5.0f, 0.0f, 2.0f), ax::Vec3(0.0f, 2.0f, 0.0f));
    const glm::mat4 view = glm::lookAt(glm::vec3(10, 20, 30), glm::vec3(-5, 0, 2), glm::vec3(0, 1, 0));
    EXPECT_TRUE(cameraTestNear(camera->getViewMatrix(), view, 1e-4f));

    // The depth of a point in view space, as the renderer sorts by it.
    ax::Mat4 transform;
    ax::Mat4::createTranslation(1.0f, 2.0f, 3.0f, &transform);
    const glm::vec4 inView = view * glm::vec4(1, 2, 3, 1);
    // Negated because view space looks down its negative z axis, so points in front get positive
    // depth; here it is about 33.3.
    EXPECT_NEAR(camera->getDepthInView(transform), -inView.z, 1e-3f);
}

TEST_F(CameraTest, SceneMembershipFollowsSetScene)
{
    ax::Scene* scene = ax::Scene::create();
    ax::Camera* camera = ax::Camera::createOrthographic(10.0f, 10.0f, -1.0f, 1.0f);
    // Fetching the list settles its order and clears the dirty flag, so that a later change of the
    // flag can be put down to the calls below.
    scene->getCameras();
    ASSERT_FALSE(scene->isCameraOrderDirty());

    camera->setScene(scene);
    ASSERT_EQ(scene->getCameras().size(), 1u);
    EXPECT_EQ(scene->getCameras()[0], camera);
    // Setting the same scene again must neither add the camera twice nor mark the order dirty.
    camera->setScene(scene);
    EXPECT_FALSE(scene->isCameraOrderDirty());
    EXPECT_EQ(scene->getCameras().size(), 1u);

    // An unchanged depth must not trigger a new sort; a different one must.
    camera->setDepth(camera->getDepth());
    EXPECT_FALSE(scene->isCameraOrderDirty());
    camera->setDepth(5);
    EXPECT_TRUE(scene->isCameraOrderDirty());

    camera->setScene(nullptr);
    EXPECT_TRUE(scene->getCameras().empty());
}

TEST_F(CameraTest, EnteringASceneJoinsItsListAndExitingLeavesIt)
{
    ax::Scene* scene = ax::Scene::create();
    ax::Camera* camera = ax::Camera::createOrthographic(10.0f, 10.0f, -1.0f, 1.0f);
    scene->addChild(camera);
    scene->onEnter();
    // The scene's own default camera joins along with the added one.
    EXPECT_EQ(scene->getCameras().size(), 2u);
    scene->onExit();
    EXPECT_TRUE(scene->getCameras().empty());
}

TEST_F(CameraTest, DefaultCameraWithoutRunningSceneIsNullWithALogLine)
{
    if (director->getRunningScene() != nullptr)
        GTEST_SKIP() << "a scene is running in this process";
    vorn::test::LogCapture cap;
    EXPECT_EQ(ax::Camera::getDefaultCamera(), nullptr);
    // Counted before the next camera is created, so that anything logged from there on does not
    // matter.
    EXPECT_EQ(cap.lines().size(), 1u);
    EXPECT_TRUE(cap.contains("Camera::getDefaultCamera"));

    // Without a running scene the gray flag is not stored either.
    ax::Camera* camera = ax::Camera::create();
    camera->setGray(true);
    EXPECT_FALSE(camera->isGray());
}

TEST_F(CameraTest, DefaultCameraAndGrayFollowTheRunningScene)
{
    // The frame clears the autorelease pool: the test keeps its own reference.
    ax::Scene* scene = ax::Scene::create();
    scene->retain();
    ax::Node* same = ax::Node::create();
    ax::Node* extraBits = ax::Node::create();
    scene->addChild(same);
    scene->addChild(extraBits);
    // Mask 3 shares bit 1 with the flag a camera starts with but is not equal to it, so the frame
    // visits one child of each kind.
    extraBits->setCameraMask(3);
    director->runWithScene(scene);
    // runWithScene only hands the scene over; it is the running scene once a loop has passed.
    director->mainLoop(1.0f / 60.0f);
    ASSERT_EQ(director->getRunningScene(), scene);

    EXPECT_EQ(ax::Camera::getDefaultCamera(), scene->getDefaultCamera());
    ax::Camera* camera = scene->getDefaultCamera();
    camera->setGray(true);
    EXPECT_TRUE(camera->isGray());
    // A camera counts as visiting during its own pass, so none is left once the frame has ended.
    EXPECT_EQ(ax::Camera::getVisitingCamera(), nullptr);

    // Ending purges the Director in the next loop, which stops the scene again.
    director->end();
    director->mainLoop(1.0f / 60.0f);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_FALSE(scene->isRunning());
    // Balances the retain above, which kept the scene valid for the isRunning check after the
    // Director let go of it.
    scene->release();
}

TEST_F(CameraTest, DefaultViewportIsShared)
{
    // The viewport is static and outlives this test, so the old value is put back at the end.
    const ax::Viewport saved = ax::Camera::getDefaultViewport();
    ax::Camera::setDefaultViewport(ax::Viewport{-3, 4, 640u, 480u});
    EXPECT_EQ(ax::Camera::getDefaultViewport().x, -3);
    EXPECT_EQ(ax::Camera::getDefaultViewport().y, 4);
    EXPECT_EQ(ax::Camera::getDefaultViewport().width, 640u);
    EXPECT_EQ(ax::Camera::getDefaultViewport().height, 480u);
    ax::Camera::setDefaultViewport(saved);
}

} // namespace
