// The walks of the node tree that the game and the ui make of their own, over a chain at the
// tree's depth bound on a worker thread's default stack, in a child whose address space is capped.
#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/base/FileUtils.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Widget.h"
#include "game/shell/WinConfig.h"
#include "game/world/FixUIUtils.h"
#include "game/world/GameScene.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace
{

using ax::Node;

TEST(DeepTreeWalks, RunAtTheBoundUnderACap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_DEEP_TREE_WALKS_CHILD=1", "DeepTreeWalksChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

class DeepTreeWalksChild : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv("VORN_DEEP_TREE_WALKS_CHILD") == nullptr)
            GTEST_SKIP() << "runs in the child process of DeepTreeWalks.RunAtTheBoundUnderACap";
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        vorn::test::HeadlessGLView::attachTo(_director, 1280, 720);
        WinConfig::gamePlatform = false;
    }
    void TearDown() override
    {
        if (std::getenv("VORN_DEEP_TREE_WALKS_CHILD") != nullptr)
            DirectorGLFixture::TearDown();
    }

    // Runs `walk` on a thread of its own, with the default stack a thread gets.
    static void onWorker(const std::function<void()>& walk)
    {
        std::thread worker(walk);
        worker.join();
    }
};

// `count` levels below `top` (made by `make`), one under the other; returns the deepest.
template <class Make>
Node* deepTreeWalksChain(Node* top, size_t count, Make make)
{
    Node* end = top;
    for (size_t i = 0; i < count; ++i)
    {
        Node* next = make();
        next->setName("link");
        end->addChild(next);
        if (next->getParent() != end)
            return nullptr;
        end = next;
    }
    return end;
}

TEST_F(DeepTreeWalksChild, EveryWalk)
{
    ax::GameScene* scene = ax::GameScene::create();
    ASSERT_NE(scene, nullptr);
    _director->runWithScene(scene);
    _director->mainLoop(0.1f);
    ASSERT_TRUE(vorn::test::capAddressSpace(768u << 20));
    vorn::test::LogCapture log;

    // Widgets: a clone copies the chain, a seek walks it all.
    ax::ui::Widget* widgets = ax::ui::Widget::create();
    widgets->retain();
    ASSERT_NE(deepTreeWalksChain(widgets, Node::MAX_TREE_DEPTH - 1, [] { return ax::ui::Widget::create(); }),
              nullptr);
    onWorker(
        [&]
        {
            EXPECT_EQ(ax::ui::Helper::seekWidgetByName(widgets, "none"), nullptr);
            ax::ui::Widget* copy = widgets->clone();
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->getTreeHeight() + 1, Node::MAX_TREE_DEPTH);
            copy->retain();
            copy->release();
        });
    widgets->release();

    // Sprites under the scene, greyed by its camera; the game scene's own walks.
    Node* top = Node::create();
    scene->addChild(top);
    ASSERT_EQ(top->getParent(), scene);
    Node* leaf = deepTreeWalksChain(top, Node::MAX_TREE_DEPTH - 3, [] { return ax::Sprite::create(); });
    ASSERT_NE(leaf, nullptr);
    onWorker(
        [&]
        {
            // The walks up the chain: the scene, the world transform, a sort on the way.
            EXPECT_EQ(leaf->getScene(), scene);
            const ax::Vec2 world = leaf->convertToWorldSpace(ax::Vec2(1.0f, 2.0f));
            EXPECT_EQ(leaf->convertToNodeSpace(world), ax::Vec2(1.0f, 2.0f));
            leaf->getParent()->sortAllChildren();
            scene->getDefaultCamera()->setGray(true);
            scene->getDefaultCamera()->setGray(false);
            EXPECT_EQ(scene->countNodes(top), static_cast<int32_t>(Node::MAX_TREE_DEPTH - 2));
            scene->setCameraMaskRecursively(top, 2);
            FixUIUtils::fixCSB(top);
            scene->printSceneNodes();
        });
    const std::string dump = ax::FileUtils::getInstance()->getWritablePath() + "scene_nodes.txt";
    std::error_code error;
    // Each line names the levels past the indent it can show, rather than writing them all.
    EXPECT_LT(std::filesystem::file_size(dump, error), uintmax_t{16} << 20);
    std::ifstream lines(dump);
    std::string line;
    std::string last;
    while (std::getline(lines, line))
        last = line;
    EXPECT_EQ(
        last.rfind(std::string(64 * 4, ' ') + "[level:" + std::to_string(Node::MAX_TREE_DEPTH - 2) + "]", 0),
        0u)
        << last.substr(0, 400);
    std::filesystem::remove(dump, error);
    top->removeFromParent();
    _director->mainLoop(0.1f);
}

} // namespace
