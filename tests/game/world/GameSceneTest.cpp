/*
 * Exercises a scene that sorts its nodes into numbered render groups and views them through two
 * cameras: mask 2 belongs to the scene camera, which rides on a bound node, and mask 1 to the UI
 * camera, which is the scene's default one. The platform flag picks an orthographic or a
 * perspective scene camera when a node is bound, so a test sets the flag first and resets the old
 * camera before binding again. One scene may live at a time, and the fixture holds it for the
 * length of a test. The tests also cover moving points and nodes between the cameras, the text
 * dump of the node tree and the scene's destruction.
 */
#include "game/world/GameScene.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Sprite.h"
#include "game/shell/WinConfig.h"
#include "game/world/RenderGroup.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using ax::Camera;
using ax::GameScene;
using ax::Node;
using ax::RenderGroup;
using ax::Vec2;

class GameSceneTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        // The camera positions expected below are worked out from this size; its half is 640 x
        // 360.
        vorn::test::HeadlessGLView::attachTo(_director, 1280, 720);
        // The flag is global, so it is put back both here and in TearDown; otherwise one test's
        // choice would decide the camera of the next.
        WinConfig::gamePlatform = false;
        scene = GameScene::create();
        ASSERT_NE(scene, nullptr);
        // create() hands back an autoreleased scene, so this reference is what keeps it alive once
        // the pool is cleared.
        scene->retain();
    }
    void TearDown() override
    {
        // The pointer is null when SetUp failed early or when a test has already given up the
        // reference itself.
        if (scene)
            scene->release();
        WinConfig::gamePlatform = false;
        DirectorGLFixture::TearDown();
    }
    // A node in group 500 for the scene camera, of the given content size.
    Node* cameraNode(float width = 100, float height = 50)
    {
        // The size matters because the perspective camera is shifted by half of it. The group is
        // made on demand, so no test has to create group 500 first.
        Node* node = Node::create();
        node->setContentSize(ax::Size(width, height));
        scene->addChildToRenderGroup(node, 500);
        return node;
    }
    // Names come in the current child order, which is what makes a sort visible.
    std::vector<std::string> childNames(Node* node)
    {
        std::vector<std::string> names;
        for (Node* child : node->getChildren())
            names.push_back(child->getName());
        return names;
    }

    GameScene* scene = nullptr;
};

TEST_F(GameSceneTest, RenderGroupsByNumber)
{
    EXPECT_EQ(GameScene::GetGameScene(), scene);
    EXPECT_EQ(scene->ensureRenderGroup(-1), nullptr);
    // Looking a group up does not make it; ensureRenderGroup does.
    EXPECT_EQ(scene->getRenderGroup(500), nullptr);

    struct Case
    {
        int group;
        bool sorts;
        bool canMove;
        unsigned short mask;
    };
    // 5999 and 6000 sit on both sides of the border where the mask turns from 2 to 1. Of these
    // groups only 3000 sorts. 6000 and 7000 cannot move but 6500 can, so that property belongs to
    // single numbers and not to the whole range above the border.
    const Case cases[] = {
        {500, false, true, 2},  {200, false, true, 2},   {3000, true, true, 2},   {100, false, true, 2},
        {5999, false, true, 2}, {6000, false, false, 1}, {7000, false, false, 1}, {6500, false, true, 1},
    };
    for (const Case& c : cases)
    {
        RenderGroup* group = scene->ensureRenderGroup(c.group);
        ASSERT_NE(group, nullptr) << c.group;
        EXPECT_EQ(group->getName(), "RenderGroup_" + std::to_string(c.group));
        EXPECT_EQ(group->getTag(), c.group);
        EXPECT_EQ(group->getLocalZOrder(), c.group);
        EXPECT_EQ(group->getGroupID(), c.group);
        EXPECT_EQ(group->isNeedSort(), c.sorts) << c.group;
        EXPECT_EQ(group->canMove(), c.canMove) << c.group;
        EXPECT_EQ(group->getCameraMask(), c.mask) << c.group;
        // Asking again has to return the same group; a second one with the same tag would split
        // the children between them.
        EXPECT_EQ(scene->ensureRenderGroup(c.group), group) << c.group;
        EXPECT_EQ(scene->getRenderGroup(c.group), group) << c.group;
    }
    // The two children that init makes.
    EXPECT_EQ(childNames(scene->getRenderGroup(3000)), std::vector<std::string>{"Scene_obj_node"});
    EXPECT_NE(dynamic_cast<ax::Sprite*>(scene->getRenderGroup(100)->getChildByName("Mini_obj_node")),
              nullptr);
    // True as long as "Scene_obj_node" has no children; a single child turns it false.
    EXPECT_TRUE(scene->isMapNodeIsRelease());
    scene->getRenderGroup(3000)->getChildByName("Scene_obj_node")->addChild(Node::create());
    EXPECT_FALSE(scene->isMapNodeIsRelease());

    // A child with another tag's number is not a group.
    Node* plain = Node::create();
    scene->addChild(plain, 0, 42);
    EXPECT_EQ(scene->getRenderGroup(42), nullptr);

    // A child below 6000 is seen by the scene camera; from 6000 by the UI camera.
    Node* low = Node::create();
    Node* high = Node::create();
    scene->addChildToRenderGroup(low, 500);
    scene->addChildToRenderGroup(high, 6000);
    EXPECT_EQ(low->getCameraMask(), 2);
    EXPECT_EQ(high->getCameraMask(), 1);

    vorn::test::LogCapture log;
    // Refused because the fixture's scene is still alive, and the refusal must leave that scene
    // registered as the current one.
    EXPECT_EQ(GameScene::create(), nullptr);
    EXPECT_TRUE(log.contains("GameScene::create: refused"));
    EXPECT_EQ(GameScene::GetGameScene(), scene);
}

TEST_F(GameSceneTest, OnlySortingGroupsReorderTheirChildren)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        int group;
        Names afterFirst;
        Names afterSecond;
    };
    // By z order the children read b (1), c (3), a (5); once a drops to 0 they read a, b, c. Group
    // 200 keeps the order in which they were added both times.
    const Case cases[] = {
        {3000, {"b", "c", "a"}, {"a", "b", "c"}},
        {200, {"a", "b", "c"}, {"a", "b", "c"}},
    };
    for (const Case& c : cases)
    {
        RenderGroup* group = scene->ensureRenderGroup(c.group);
        // Group 3000 already holds "Scene_obj_node" from init, which would show up in the list of
        // names.
        group->removeAllChildren();
        for (const auto& [name, z] : std::vector<std::pair<std::string, int>>{{"a", 5}, {"b", 1}, {"c", 3}})
        {
            Node* child = Node::create();
            child->setName(name);
            group->addChild(child, z);
        }
        // Adding a child or changing its z order only marks the order as stale. The sort normally
        // happens when the group is visited for drawing, so it is called by hand here.
        group->sortAllChildren();
        EXPECT_EQ(childNames(group), c.afterFirst) << c.group;
        group->getChildByName("a")->setLocalZOrder(0);
        group->sortAllChildren();
        EXPECT_EQ(childNames(group), c.afterSecond) << c.group;
    }
}

TEST_F(GameSceneTest, TheSceneCameraFollowsTheGamePlatformFlag)
{
    // The game platform's orthographic camera, sized by the frame.
    WinConfig::gamePlatform = true;
    Node* node = cameraNode();
    scene->bindSceneCamera(node);
    Camera* camera = scene->getSceneCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getType(), Camera::Type::ORTHOGRAPHIC);
    EXPECT_EQ(camera->getParent(), node);
    EXPECT_EQ(camera->getCameraFlag(), 2u);
    // 24 - 1280 / 2 = -616 and -720 / 2 - 16 = -376, relative to the bound node. Unlike the
    // perspective case below, the node's own size plays no part.
    EXPECT_FLOAT_EQ(camera->getPositionX(), -616.0f);
    EXPECT_FLOAT_EQ(camera->getPositionY(), -376.0f);
    EXPECT_FALSE(scene->isPerspective());
    EXPECT_EQ(scene->getCameraSize(), ax::Size(1280, 720));
    EXPECT_EQ(scene->getUICamera(), scene->getDefaultCamera());
    // A second bind keeps the camera.
    scene->bindSceneCamera(cameraNode());
    EXPECT_EQ(scene->getSceneCamera(), camera);

    // With true the camera is taken off its node and the binding is forgotten. Without this the
    // next bind would keep the orthographic camera, whatever the flag says by then.
    scene->resetSceneCamera(true);
    EXPECT_EQ(scene->getSceneCamera(), nullptr);
    EXPECT_EQ(scene->getBoundNode(), nullptr);
    EXPECT_EQ(node->getChildrenCount(), 0u);

    // Otherwise a perspective camera above the window's centre, moved by the node's size.
    WinConfig::gamePlatform = false;
    scene->bindSceneCamera(node);
    camera = scene->getSceneCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getType(), Camera::Type::PERSPECTIVE);
    // The perspective camera starts at the director's eye distance, and that same value is kept as
    // the base height.
    const float zEye = _director->getZEye();
    EXPECT_FLOAT_EQ(camera->getPositionX(), 74.0f); // 640 - 640 + 50 + 24
    EXPECT_FLOAT_EQ(camera->getPositionY(), 9.0f);  // 360 - 360 + 25 - 16
    EXPECT_FLOAT_EQ(camera->getPositionZ(), zEye);
    EXPECT_DOUBLE_EQ(scene->getBaseCameraHeight(), static_cast<double>(zEye));
    EXPECT_TRUE(scene->isPerspective());
    scene->setCameraHeight(900);
    EXPECT_FLOAT_EQ(camera->getPositionZ(), 900.0f);

    // Forgotten without removal: the camera stays with its node.
    scene->resetSceneCamera(false);
    EXPECT_EQ(camera->getParent(), node);
}

TEST_F(GameSceneTest, RefreshReplacesTheCameraFromHalfAPixel)
{
    Node* node = cameraNode();
    scene->bindSceneCamera(node);
    Camera* first = scene->getSceneCamera();
    // The refresh drops the scene's hold on this camera, yet it is compared and asked for its
    // parent afterwards, so the test needs a reference of its own.
    first->retain();
    // The engine's camera keeps its grey flag only once a scene runs.
    frame();
    scene->sceneGray(true);

    // Both sides are off by 0.4, which is under the threshold, so the camera stays.
    vorn::test::HeadlessGLView::attachTo(_director, 1280.4f, 720.4f);
    scene->refreshSceneCamera();
    EXPECT_EQ(scene->getSceneCamera(), first);

    // The width alone is off by exactly 0.5 from the 1280 the camera was made for, and one side is
    // enough to replace it.
    vorn::test::HeadlessGLView::attachTo(_director, 1280.5f, 720.0f);
    scene->refreshSceneCamera();
    Camera* second = scene->getSceneCamera();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(second->getParent(), node);
    EXPECT_EQ(second->getCameraFlag(), 2u);
    // The grey state was set on the old camera and has to be carried over to its replacement.
    EXPECT_TRUE(second->isGray());
    EXPECT_EQ(second->getType(), Camera::Type::PERSPECTIVE);
    EXPECT_FLOAT_EQ(scene->getCameraSize().width, 1280.5f);
    // No other flag-2 camera is left in the scene.
    int sceneCameras = 0;
    for (Camera* camera : scene->getCameras())
        sceneCameras += camera->getCameraFlag() == 2 ? 1 : 0;
    EXPECT_LE(sceneCameras, 1);
    first->release();
}

TEST_F(GameSceneTest, ConversionsBetweenTheCameras)
{
    // Without a scene camera.
    EXPECT_EQ(scene->UIToScenePos(Vec2(10, 20)), Vec2(0, 0));
    EXPECT_EQ(scene->getWorldScale(), Vec2(1, 1));
    {
        vorn::test::LogCapture log;
        EXPECT_EQ(scene->SceneToUIPos(Vec2(10, 20)), Vec2(0, 0));
        EXPECT_TRUE(log.contains("GameScene::SceneToUIPos: no scene camera"));
    }

    // Both kinds of camera must give conversions that undo each other. The flag is set before the
    // bind because the bind is what reads it.
    for (bool platform : {true, false})
    {
        WinConfig::gamePlatform = platform;
        Node* node = cameraNode();
        // A bound node away from the origin moves the camera with it, so a conversion that ignored
        // the node's position would be noticed.
        node->setPosition(300, 200);
        scene->bindSceneCamera(node);
        ASSERT_NE(scene->getSceneCamera(), nullptr);
        // The points include some outside the window, since nothing may be clamped on the way
        // there and back.
        for (const Vec2& point : {Vec2(0, 0), Vec2(640, 360), Vec2(1000, 100), Vec2(-50, 900)})
        {
            const Vec2 ui = scene->SceneToUIPos(point);
            const Vec2 back = scene->UIToScenePos(ui);
            EXPECT_NEAR(back.x, point.x, 1e-3) << platform;
            EXPECT_NEAR(back.y, point.y, 1e-3) << platform;
            EXPECT_EQ(scene->worldToScreen(point), ui);
        }
        if (platform)
        {
            // The orthographic camera of the window's size draws one pixel for one.
            const Vec2 scale = scene->getWorldScale();
            EXPECT_NEAR(scale.x, 1.0f, 1e-4);
            EXPECT_NEAR(scale.y, 1.0f, 1e-4);
        }

        // A scene node moves to the UI camera where it was seen, and back.
        Node* sprite = Node::create();
        scene->addChildToRenderGroup(sprite, 500);
        // This child shows that the change of camera mask reaches the descendants too.
        sprite->addChild(Node::create());
        sprite->setPosition(400, 300);
        sprite->setScale(2.0f);
        // Taken before the move, because SceneToUI overwrites the position it is computed from.
        const Vec2 seen = scene->SceneToUIPos(sprite->getPosition());
        scene->SceneToUI(sprite);
        EXPECT_EQ(sprite->getCameraMask(), 1);
        EXPECT_EQ(sprite->getChildren()[0]->getCameraMask(), 1);
        EXPECT_NEAR(sprite->getPositionX(), seen.x, 1e-3);
        EXPECT_NEAR(sprite->getPositionY(), seen.y, 1e-3);
        EXPECT_NEAR(sprite->getScale(), 2.0f, 1e-5); // the camera is at its base height
        // Already on the UI camera: nothing changes.
        sprite->setPosition(5, 6);
        scene->SceneToUI(sprite);
        EXPECT_EQ(sprite->getPosition(), Vec2(5, 6));
        EXPECT_EQ(sprite->getScale(), 2.0f);
        scene->UIToScene(sprite);
        EXPECT_EQ(sprite->getCameraMask(), 2);
        EXPECT_NEAR(sprite->getPositionX(), scene->UIToScenePos(Vec2(5, 6)).x, 1e-3);
        // The bound node and its ancestors stay where they are.
        scene->SceneToUI(node);
        scene->SceneToUI(node->getParent());
        EXPECT_EQ(node->getCameraMask(), 2);
        EXPECT_EQ(node->getParent()->getCameraMask(), 2);
        // A bind keeps an existing camera, so the second pass would test the orthographic one
        // again without this reset.
        scene->resetSceneCamera(true);
    }
}

TEST_F(GameSceneTest, NodeCountAndDump)
{
    Node* root = Node::create();
    root->setName("root");
    for (int i = 0; i < 2; ++i)
    {
        Node* child = Node::create();
        child->setName("child" + std::to_string(i));
        child->addChild(Node::create());
        root->addChild(child);
    }
    // The root itself, its two children and one leaf under each make 5.
    EXPECT_EQ(scene->countNodes(root), 5);
    scene->addChildToRenderGroup(root, 700);
    // Null stands for the whole scene.
    const int all = scene->countNodes(nullptr);
    EXPECT_EQ(all, scene->countNodes(scene));

    scene->printSceneNodes();
    std::ifstream in(_dir.file("scene_nodes.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(static_cast<int>(lines.size()), all);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind(scene->getDescription(), 0), 0u) << lines[0];
    // A line is four spaces for each level below the scene, the description, the name, and the
    // child count if there are children. The group is at level 1, root at 2, the named children at
    // 3 and their leaves at 4, hence 16 spaces.
    const std::string groupLine =
        "    " + scene->getRenderGroup(700)->getDescription() + "RenderGroup_700[child:1]";
    const std::string rootLine = "        " + root->getDescription() + "root[child:2]";
    // The leaf has neither name nor children, so its line ends after the description. That text
    // depends on the type and tag, so a fresh node gives the same one.
    const std::string leafLine = "                " + Node::create()->getDescription();
    const auto at = std::find(lines.begin(), lines.end(), groupLine);
    ASSERT_NE(at, lines.end());
    // The dump goes depth first: the group, root, child0, its leaf, child1 and its leaf are six
    // lines, the last at offset 5.
    ASSERT_LT(at + 5, lines.end());
    EXPECT_EQ(at[1], rootLine);
    EXPECT_EQ(at[2], "            " + root->getChildren()[0]->getDescription() + "child0[child:1]");
    EXPECT_EQ(at[3], leafLine);

    // A folder in the file's place: nothing is written, one line says so.
    ax::FileUtils::getInstance()->removeFile(_dir.file("scene_nodes.txt"));
    ax::FileUtils::getInstance()->createDirectories(_dir.file("scene_nodes.txt"));
    vorn::test::LogCapture log;
    scene->printSceneNodes();
    EXPECT_EQ(log.count("FileUtils::writeBinaryToFile: can't write \"" + _dir.file("scene_nodes.txt") + "\""),
              1u)
        << log.text();
    EXPECT_TRUE(ax::FileUtils::getInstance()->isDirectoryExist(_dir.file("scene_nodes.txt")));
}

TEST_F(GameSceneTest, CallbacksGreyAndRemovingChildren)
{
    std::vector<float> updates;
    scene->setUpdateCall([&](float dt) { updates.push_back(dt); });
    scene->update(0.25f);
    EXPECT_EQ(updates, std::vector<float>{0.25f});

    // Grey without a scene camera is only stored; with one it reaches the camera.
    scene->sceneGray(true);
    EXPECT_TRUE(scene->isGray());
    frame();
    scene->bindSceneCamera(cameraNode());
    scene->sceneGray(false);
    EXPECT_FALSE(scene->getSceneCamera()->isGray());
    scene->resetSceneCamera(true);

    // The override returns, leaving only the default camera.
    scene->removeAllChildren();
    // The default camera survives because it is also the UI camera, which the scene still needs
    // after its children are gone.
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren()[0], scene->getDefaultCamera());

    // The view rectangle moves only by at least float epsilon.
    scene->SetViewRect(ax::Rect(1, 2, 3, 4));
    scene->SetViewRect(ax::Rect(1 + 5e-8f, 2, 3, 4));
    EXPECT_EQ(scene->GetViewRect().origin.x, 1.0f);

    bool destroyed = false;
    // The callback notes whether the scene is still registered while it runs, so the hook must
    // fire before the registration is cleared.
    scene->setDestroyCall([&] { destroyed = GameScene::GetGameScene() != nullptr; });
    scene->release();
    // Cleared so that TearDown does not release the scene a second time.
    scene = nullptr;
    // The pool still holds the reference from create(); the scene is destroyed only when that one
    // goes as well.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(GameScene::GetGameScene(), nullptr);
    // With the old scene gone a new one is accepted, unlike the refusal while one is alive.
    GameScene* next = GameScene::create();
    EXPECT_NE(next, nullptr);
}

} // namespace
