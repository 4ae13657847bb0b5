/*
 * Checks how a scene keeps its cameras and draws its children once for each visible camera. A
 * probe node records the camera and projection in force at each draw, and the tests compare those
 * records with the cameras' own matrices. Cameras join the scene's list when it runs, so most
 * tests call onEnter before looking at the list or rendering, and onExit at the end. The director
 * is shared by all tests, with a headless 960 by 640 view, while scenes and nodes are freed
 * through the autorelease pool. Rendering has to leave no visiting camera and the projection stack
 * at its earlier depth.
 */
#include "engine/2d/Scene.h"

#include "engine/2d/Camera.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "tests/support/HeadlessGLView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Draws nothing but remembers, for each draw, the camera and the projection it ran under.
class DrawProbe : public ax::Node
{
public:
    // The camera is a plain pointer, valid only while the scene or the pool keeps the camera
    // alive. The matrix is a copy, since the stack changes after the draw.
    struct Draw
    {
        ax::Camera* camera;
        ax::Mat4 projection;
        bool cameraMoved;
    };

    static DrawProbe* create()
    {
        auto* probe = new DrawProbe();
        probe->autorelease();
        return probe;
    }

    void draw(ax::Renderer*, const ax::Mat4&, uint32_t) override
    {
        // Null when the node is drawn outside a camera pass, so the moved flag is read only after
        // a check.
        ax::Camera* camera = ax::Camera::getVisitingCamera();
        draws.push_back({camera, getDirector()->getMatrix(ax::MatrixStackType::MATRIX_STACK_PROJECTION),
                         camera && camera->isViewProjectionUpdated()});
    }

    std::vector<Draw> draws;
};

// Compares all 16 elements with an absolute tolerance, as products of float matrices seldom match
// bit for bit.
bool sceneTestSameMatrix(const ax::Mat4& a, const ax::Mat4& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        if (std::abs(a.m[i] - b.m[i]) > tolerance)
            return false;
    return true;
}

class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        director = ax::Director::getInstance();
        // TearDown leaves the director in place, so the view and projection are set again here.
        // Expected sizes and camera positions in the tests follow from 960 by 640.
        vorn::test::HeadlessGLView::attachTo(director, 960.0f, 640.0f);
        director->setProjection(ax::Director::kProjection2D);
    }
    void TearDown() override { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }

    ax::Director* director = nullptr;
};

TEST_F(SceneTest, CreateHoldsOnlyTheDefaultCameraAndTakesTheWindowSize)
{
    ax::Scene* scene = ax::Scene::create();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren()[0], scene->getDefaultCamera());
    EXPECT_EQ(scene->getDefaultCamera()->getDepth(), 0);
    EXPECT_FLOAT_EQ(scene->getContentSize().width, 960.0f);
    EXPECT_FLOAT_EQ(scene->getContentSize().height, 640.0f);
    EXPECT_EQ(scene->getAnchorPoint(), ax::Vec2(0.5f, 0.5f));
    // With an anchor of 0.5 that counted, the scene would be shifted by half its size, 480 and
    // 320.
    EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
    // Ignoring the anchor point, the scene sits at the origin.
    EXPECT_FLOAT_EQ(scene->getNodeToParentTransform().m[12], 0.0f);
    EXPECT_FLOAT_EQ(scene->getNodeToParentTransform().m[13], 0.0f);
    // The list fills when the scene runs.
    EXPECT_TRUE(scene->getCameras().empty());
}

TEST_F(SceneTest, CreateWithSizeUsesTheGivenSize)
{
    ax::Scene* scene = ax::Scene::createWithSize(ax::Size(300.0f, 200.0f));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_NE(scene->getDefaultCamera(), nullptr);
    EXPECT_FLOAT_EQ(scene->getContentSize().width, 300.0f);
    EXPECT_FLOAT_EQ(scene->getContentSize().height, 200.0f);
}

TEST_F(SceneTest, DescriptionNamesTheTag)
{
    ax::Scene* scene = ax::Scene::create();
    scene->setTag(7);
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = 7>");
}

TEST_F(SceneTest, RemoveAllChildrenKeepsTheDefaultCameraWithCleanupDoesNot)
{
    ax::Scene* scene = ax::Scene::create();
    // Entering registers the default camera, so the camera list can be checked after each removal.
    scene->onEnter();
    ax::Camera* camera = scene->getDefaultCamera();
    scene->addChild(ax::Node::create());
    scene->addChild(ax::Node::create());

    // This call spares the default camera and leaves it running and registered, while the two
    // plain nodes go.
    scene->removeAllChildren();
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren()[0], camera);
    EXPECT_TRUE(camera->isRunning());
    ASSERT_EQ(scene->getCameras().size(), 1u);
    EXPECT_EQ(scene->getCameras()[0], camera);

    // The variant with the cleanup argument takes out every child, the default camera too, and so
    // empties the camera list.
    scene->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_TRUE(scene->getCameras().empty());
    // The scene still holds its default camera, so the pointer stays usable.
    ASSERT_EQ(scene->getDefaultCamera(), camera);
    EXPECT_EQ(camera->getParent(), nullptr);
    EXPECT_GE(camera->getReferenceCount(), 1u);
    // Must work on the default camera even though it no longer has a parent.
    scene->onProjectionChanged(nullptr);
    scene->onExit();
}

TEST_F(SceneTest, CamerasAreSortedByRenderOrderAndStableAmongEquals)
{
    ax::Scene* scene = ax::Scene::create();
    scene->onEnter();
    ax::Camera* defaultCamera = scene->getDefaultCamera();
    ax::Camera* laterDefault = ax::Camera::create();
    ax::Camera* early = ax::Camera::createOrthographic(960.0f, 640.0f, -1.0f, 1.0f);
    ax::Camera* earlyToo = ax::Camera::createOrthographic(960.0f, 640.0f, -1.0f, 1.0f);
    scene->addChild(laterDefault);
    scene->addChild(early);
    scene->addChild(earlyToo);

    // Both orthographic cameras sort ahead of the default one although they were added later.
    // Cameras of equal order stay as they were added: early before earlyToo, and the default
    // camera before laterDefault.
    EXPECT_EQ(scene->getCameras(), (std::vector<ax::Camera*>{early, earlyToo, defaultCamera, laterDefault}));
    // Has to come after the call above, because getCameras does the sorting and clears the flag.
    EXPECT_FALSE(scene->isCameraOrderDirty());

    // Changing the depth only marks the order as stale; the next getCameras moves earlyToo to the
    // front.
    earlyToo->setDepth(-2);
    EXPECT_TRUE(scene->isCameraOrderDirty());
    EXPECT_EQ(scene->getCameras(), (std::vector<ax::Camera*>{earlyToo, early, defaultCamera, laterDefault}));

    // Leaving the scene takes a camera out of the list without re-sorting.
    scene->removeChild(early, true);
    EXPECT_EQ(scene->getCameras(), (std::vector<ax::Camera*>{earlyToo, defaultCamera, laterDefault}));
    scene->onExit();
}

TEST_F(SceneTest, RenderVisitsOncePerVisibleCameraInOrder)
{
    ax::Scene* scene = ax::Scene::create();
    scene->onEnter();
    ax::Camera* first = scene->getDefaultCamera();
    ax::Camera* second = ax::Camera::createOrthographic(480.0f, 320.0f, -1.0f, 1.0f);
    second->setDepth(1);
    second->setCameraFlag(2);
    ax::Camera* hidden = ax::Camera::createOrthographic(480.0f, 320.0f, -1.0f, 1.0f);
    hidden->setVisible(false);
    // The flag 3 shares bits with both probe masks, so only its being invisible keeps this camera
    // from adding draws.
    hidden->setCameraFlag(3);
    auto* probe = DrawProbe::create();
    scene->addChild(second);
    scene->addChild(hidden);
    scene->addChild(probe);
    // The mask is set after parenting, which hands down the parent's mask.
    probe->setCameraMask(1 | 2);
    auto* onlySecond = DrawProbe::create();
    scene->addChild(onlySecond);
    // A mask of 2 shares no bit with the default camera's flag, so this probe is drawn in the
    // second pass only.
    onlySecond->setCameraMask(2);

    const size_t depthBefore = director->getMatrixStackDepth(ax::MatrixStackType::MATRIX_STACK_PROJECTION);
    // The second camera has depth 1 against the default camera's 0, so it must come second.
    scene->render(nullptr, ax::Mat4(), nullptr);

    ASSERT_EQ(probe->draws.size(), 2u);
    EXPECT_EQ(probe->draws[0].camera, first);
    // During a pass the top of the projection stack is the camera's view and projection combined,
    // not its projection alone.
    EXPECT_TRUE(sceneTestSameMatrix(probe->draws[0].projection, first->getViewProjectionMatrix()));
    EXPECT_EQ(probe->draws[1].camera, second);
    EXPECT_TRUE(sceneTestSameMatrix(probe->draws[1].projection, second->getViewProjectionMatrix()));
    ASSERT_EQ(onlySecond->draws.size(), 1u);
    EXPECT_EQ(onlySecond->draws[0].camera, second);

    EXPECT_EQ(ax::Camera::getVisitingCamera(), nullptr);
    // Each pass must pop what it pushed, or the stack would grow with every frame.
    EXPECT_EQ(director->getMatrixStackDepth(ax::MatrixStackType::MATRIX_STACK_PROJECTION), depthBefore);
    scene->onExit();
}

TEST_F(SceneTest, RenderAppliesTheEyeTransformAndProjectionToEachCamera)
{
    ax::Scene* scene = ax::Scene::create();
    scene->onEnter();
    ax::Camera* camera = scene->getDefaultCamera();
    // Read before rendering, as the place to measure the shift from and to return to.
    const float cameraX = camera->getPositionX();

    ax::Mat4 eye;
    ax::Mat4::createTranslation(10.0f, 0.0f, 0.0f, &eye);
    ax::Mat4 eyeProjection;
    ax::Mat4::createOrthographic(100.0f, 50.0f, -1.0f, 1.0f, &eyeProjection);
    // A projection passed in replaces the camera's own; passing null, as other tests do, supplies
    // none.
    scene->render(nullptr, eye, &eyeProjection);

    EXPECT_TRUE(sceneTestSameMatrix(camera->getProjectionMatrix(), eyeProjection));
    // The additional transform is the inverse of the eye: the camera shifts by -10.
    EXPECT_NEAR(camera->getNodeToParentTransform().m[12], cameraX - 10.0f, 1e-3f);

    // The identity eye, as the view passes it, gives the camera back its own place.
    scene->render(nullptr, ax::Mat4(), nullptr);
    EXPECT_NEAR(camera->getNodeToParentTransform().m[12], cameraX, 1e-3f);
    scene->onExit();
}

TEST_F(SceneTest, StillCameraIsNotReportedMovedOnLaterFrames)
{
    // Sprites reuse last frame's culling only while the camera reports no move, so the eye
    // transform the scene hands its cameras on every pass must not count as one when unchanged.
    ax::Scene* scene = ax::Scene::create();
    scene->onEnter();
    auto* probe = DrawProbe::create();
    scene->addChild(probe);
    ax::Mat4 eye;
    ax::Mat4::createTranslation(10.0f, 0.0f, 0.0f, &eye);

    // Five renders with one visible camera give five draws. The first counts as a move because
    // nothing was computed before it, the second repeats it, the third brings a new eye and the
    // fourth repeats that eye. Before the fifth the camera itself moves by 1.
    scene->render(nullptr, ax::Mat4(), nullptr);
    scene->render(nullptr, ax::Mat4(), nullptr);
    scene->render(nullptr, eye, nullptr);
    scene->render(nullptr, eye, nullptr);
    scene->getDefaultCamera()->setPositionX(scene->getDefaultCamera()->getPositionX() + 1.0f);
    scene->render(nullptr, eye, nullptr);

    ASSERT_EQ(probe->draws.size(), 5u);
    EXPECT_TRUE(probe->draws[0].cameraMoved);
    EXPECT_FALSE(probe->draws[1].cameraMoved);
    EXPECT_TRUE(probe->draws[2].cameraMoved) << "a new eye transform moves the camera";
    EXPECT_FALSE(probe->draws[3].cameraMoved);
    EXPECT_TRUE(probe->draws[4].cameraMoved) << "so does moving the camera itself";
    scene->onExit();
}

TEST_F(SceneTest, SceneWithoutCamerasRendersNothing)
{
    ax::Scene* scene = ax::Scene::create();
    scene->onEnter();
    // Takes the default camera away too, so neither render nor visit has a camera to draw for. The
    // probe is added afterwards, or it would be removed as well.
    scene->removeAllChildrenWithCleanup(true);
    auto* probe = DrawProbe::create();
    scene->addChild(probe);
    scene->render(nullptr, ax::Mat4(), nullptr);
    scene->visit();
    EXPECT_TRUE(probe->draws.empty());
    EXPECT_EQ(ax::Camera::getVisitingCamera(), nullptr);
    scene->onExit();
}

TEST_F(SceneTest, VisitWithoutArgumentsPassesEveryVisibleCamera)
{
    ax::Scene* scene = ax::Scene::create();
    scene->onEnter();
    ax::Camera* second = ax::Camera::createOrthographic(480.0f, 320.0f, -1.0f, 1.0f);
    // Only the depth is changed. The camera keeps its default flag, which the probe's untouched
    // mask matches, so both cameras draw the probe.
    second->setDepth(3);
    scene->addChild(second);
    auto* probe = DrawProbe::create();
    scene->addChild(probe);

    const size_t depthBefore = director->getMatrixStackDepth(ax::MatrixStackType::MATRIX_STACK_PROJECTION);
    scene->visit();
    ASSERT_EQ(probe->draws.size(), 2u);
    EXPECT_EQ(probe->draws[0].camera, scene->getDefaultCamera());
    EXPECT_EQ(probe->draws[1].camera, second);
    // visit() must set up the projection for each camera just as render does, not only call the
    // children.
    EXPECT_TRUE(sceneTestSameMatrix(probe->draws[1].projection, second->getViewProjectionMatrix()));
    EXPECT_EQ(ax::Camera::getVisitingCamera(), nullptr);
    EXPECT_EQ(director->getMatrixStackDepth(ax::MatrixStackType::MATRIX_STACK_PROJECTION), depthBefore);
    scene->onExit();
}

TEST_F(SceneTest, ProjectionChangeReinitialisesTheDefaultCamera)
{
    ax::Scene* scene = ax::Scene::create();
    ax::Camera* camera = scene->getDefaultCamera();
    // A position that the reset has to overwrite; otherwise the checks below could pass without
    // any event being handled.
    camera->setPosition3D(ax::Vec3(1.0f, 2.0f, 3.0f));

    ax::EventCustom event(ax::Director::EVENT_PROJECTION_CHANGED);
    // The scene was never entered, so this also shows that it listens from creation on. The camera
    // returns to the middle of the view: 960 / 2 = 480 and 640 / 2 = 320.
    director->getEventDispatcher()->dispatchEvent(&event);
    EXPECT_EQ(camera->getPosition3D().x, 480.0f);
    EXPECT_EQ(camera->getPosition3D().y, 320.0f);
    EXPECT_EQ(camera->getPosition3D().z, 0.0f);

    // Here the director's own change reaches the camera, with no event sent by the test, and
    // switches its type as well as its position.
    director->setProjection(ax::Director::kProjection3D);
    EXPECT_EQ(camera->getType(), ax::Camera::Type::PERSPECTIVE);
    EXPECT_FLOAT_EQ(camera->getPositionZ(), director->getZEye());
    director->setProjection(ax::Director::kProjection2D);
    EXPECT_EQ(camera->getType(), ax::Camera::Type::ORTHOGRAPHIC);
}

TEST_F(SceneTest, DestroyedSceneNoLongerListens)
{
    // Built by hand because create() would leave a reference in the pool, and the release below
    // has to be the last one.
    auto* scene = new ax::Scene();
    ASSERT_TRUE(scene->init());
    scene->release();
    ax::EventCustom event(ax::Director::EVENT_PROJECTION_CHANGED);
    // A listener left behind would be called for a destroyed scene here. Getting past this line is
    // the whole check, so the test ends by marking success.
    director->getEventDispatcher()->dispatchEvent(&event);
    SUCCEED();
}

} // namespace
