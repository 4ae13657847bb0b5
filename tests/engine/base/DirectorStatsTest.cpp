/*
 * Steps a Director frame by frame and reads the text of its seven statistics labels. The rate line
 * is rewritten only after more than half a second of frame time, while the Lua memory and free
 * text lines follow within one frame. The labels are built during a frame, survive a change of
 * content scale by being rebuilt, and are released by a restart. Frame time is passed in by hand,
 * while durations measured inside a frame come from the fixture's own clock.
 */
#include "engine/base/Director.h"

#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/fonts/LabelAtlas.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

using ax::Director;
using ax::LabelAtlas;

namespace
{

// The Director on a headless 480 x 720 view with a running scene, a clock that moves 2 ms at
// every reading, and frames of 1/60 s stepped by hand.
class DirectorStatsTest : public vorn::test::BackendGLFixture
{
protected:
    // The base fixture comes first, and a fatal failure there stops the set-up. The clock is
    // installed before any frame runs, so no reading comes from real time.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        director = Director::getInstance();
        // The clock refers to this fixture's _now, so the Director must be gone before the fixture
        // is; TearDown sees to that.
        director->setClock([this] { return _now += 2000000; });
        vorn::test::HeadlessGLView::attachTo(director, 480.0f, 720.0f);
        director->setProjection(Director::kProjection2D);
        scene = ax::Scene::create();
        director->runWithScene(scene);
        director->setStatsDisplay(true);
    }

    // The pool is emptied while the Director still exists, and the base fixture goes last, after
    // the Director that was built on top of it.
    void TearDown() override
    {
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // Passing the step explicitly keeps the rate independent of how often the clock is read.
    void frame() { director->mainLoop(1.0f / 60.0f); }

    std::string line(int n) const
    {
        LabelAtlas* label = director->getStatsLabel(n);
        return label ? std::string(label->getString()) : std::string("<none>");
    }

    int64_t _now = 0;
    Director* director = nullptr;
    ax::Scene* scene = nullptr;
};

TEST_F(DirectorStatsTest, LabelsAreBuiltOutsideTheSceneAndTheRateChangesAtMostEveryHalfSecond)
{
    frame();
    for (int n = 0; n < 7; ++n)
    {
        ASSERT_NE(director->getStatsLabel(n), nullptr) << n;
        EXPECT_EQ(director->getStatsLabel(n)->getParent(), nullptr);
        EXPECT_TRUE(director->getStatsLabel(n)->isCountInPixels());
    }
    EXPECT_NE(director->getTextureCache()->getTextureForKey("/ax_fps_images"), nullptr);
    EXPECT_EQ(line(0), "00.0");
    EXPECT_EQ(line(4), "");

    // A marker in the rate line shows which frames rewrote it.
    std::vector<int> changes;
    // With the frame above, 151 frames cover about 2.52 s. A refresh takes 30 or 31 frames
    // depending on rounding, which gives four or five changes.
    for (int i = 1; i <= 150; ++i)
    {
        director->getStatsLabel(0)->setString("..");
        frame();
        if (line(0) != "..")
            changes.push_back(i);
    }
    // 151 frames of 1/60 s hold at most five stretches of more than 0.5 s.
    ASSERT_GE(changes.size(), 4u);
    ASSERT_LE(changes.size(), 5u);
    for (size_t i = 1; i < changes.size(); ++i)
        EXPECT_GE(changes[i] - changes[i - 1], 30) << "frames of 1/60 s between two refreshes";
    EXPECT_TRUE(std::regex_match(line(0), std::regex(R"(\d+\.\d / \d\.\d{3} ref leak : \d+)"))) << line(0);
    // The first refresh writes both times, however small.
    EXPECT_TRUE(std::regex_match(line(4), std::regex(R"(lt:\d+ms)"))) << line(4);
    EXPECT_TRUE(std::regex_match(line(5), std::regex(R"(rt:\d+ms)"))) << line(5);
    // Draw calls and vertices of the frame before: the overlay draws itself.
    EXPECT_TRUE(std::regex_match(line(1), std::regex(R"(GL calls: {0,5}[1-9]\d*)"))) << line(1);
    // At most five padding spaces and a first digit other than 0, so a count of zero fails.
    EXPECT_TRUE(std::regex_match(line(2), std::regex(R"(GL verts: {0,5}[1-9]\d*)"))) << line(2);
}

// What the overlay last showed is its Director's: a Director made after another one writes every
// line at its first refresh, even values the one before had shown.
TEST_F(DirectorStatsTest, ANewDirectorShowsEveryLineAgain)
{
    director->setLuaVMMemory(2048);
    director->setStatsText("actions 12");
    // 40 frames are about 0.67 s, enough to pass one half-second refresh.
    for (int i = 0; i < 40; ++i)
        frame();
    // Copied as strings, because the labels do not outlive this Director.
    const std::vector<std::string> before = {line(3), line(4), line(5), line(6)};
    ASSERT_EQ(before[0], "luaVM :2.00KB");
    ASSERT_TRUE(std::regex_match(before[1], std::regex(R"(lt:\d+ms)"))) << before[1];

    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    Director::destroyInstance();
    director = Director::getInstance();
    // Restarting the clock gives the second Director the same readings, so its two time lines can
    // be compared exactly with the first's.
    _now = 0;
    director->setClock([this] { return _now += 2000000; });
    vorn::test::HeadlessGLView::attachTo(director, 480.0f, 720.0f);
    director->setProjection(Director::kProjection2D);
    director->runWithScene(ax::Scene::create());
    director->setStatsDisplay(true);
    director->setLuaVMMemory(2048);
    director->setStatsText("actions 12");
    for (int i = 0; i < 40; ++i)
        frame();
    EXPECT_EQ((std::vector<std::string>{line(3), line(4), line(5), line(6)}), before);
}

TEST_F(DirectorStatsTest, LuaHeapSwitchesUnitsAtTenMegabytesAndTheTextLineFollows)
{
    struct Case
    {
        int32_t bytes;
        const char* shown;
    };
    // The pairs straddle each switch by one byte: 10485759 / 1024 rounds to 10240.00, and
    // 943718400 bytes are 900 MB or 0.88 GB. The last row shows that the unit also goes back down.
    for (const Case& c :
         {Case{10485759, "luaVM :10240.00KB"}, Case{10485760, "luaVM :10.00MB"},
          Case{943718399, "luaVM :900.00MB"}, Case{943718400, "luaVM :0.88GB"}, Case{2048, "luaVM :2.00KB"}})
    {
        director->setLuaVMMemory(c.bytes);
        frame();
        EXPECT_EQ(line(3), c.shown) << c.bytes;
    }
    director->setStatsText("actions 12");
    frame();
    EXPECT_EQ(line(6), "actions 12");
}

TEST_F(DirectorStatsTest, AnchorSixPutsTheLinesAtTheTopOfTheSafeArea)
{
    director->setStatsAnchor(6);
    for (int n = 0; n < 7; ++n)
    {
        ASSERT_NE(director->getStatsLabel(n), nullptr);
        EXPECT_EQ(director->getStatsLabel(n)->getPosition(), ax::Vec2(0.0f, 654.0f + 22.0f * n)) << n;
        EXPECT_EQ(director->getStatsLabel(n)->getAnchorPoint(), ax::Vec2(0.0f, 0.0f));
    }
    // On the right side x is the view width and the anchor point is (1, 0), so the text extends
    // leftwards from the edge.
    director->setStatsAnchor(5);
    EXPECT_EQ(director->getStatsLabel(0)->getPosition(), ax::Vec2(480.0f, 360.0f - 33.0f));
    EXPECT_EQ(director->getStatsLabel(0)->getAnchorPoint(), ax::Vec2(1.0f, 0.0f));

    // Nothing happens while the display is off.
    director->setStatsDisplay(false);
    // The label still exists while hidden and keeps the position set by anchor 5.
    director->setStatsAnchor(0);
    EXPECT_EQ(director->getStatsLabel(0)->getPosition(), ax::Vec2(480.0f, 327.0f));
}

TEST_F(DirectorStatsTest, ContentScaleChangeRebuildsTheLabelsAndARestartShowsThemAgain)
{
    for (int i = 0; i < 40; ++i)
        frame();
    const std::string rate = line(0);
    LabelAtlas* before = director->getStatsLabel(0);
    // The rebuilt labels are scaled by 1 / 2 to make up for the factor. The old pointer is only
    // compared afterwards, never followed.
    director->setContentScaleFactor(2.0f);
    frame();
    LabelAtlas* after = director->getStatsLabel(0);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_FLOAT_EQ(after->getScale(), 0.5f);
    EXPECT_EQ(line(0), rate) << "the rebuilt rate line keeps its text";

    // restart only takes effect in the next frame. That frame purges the labels, and the one after
    // it builds them with the initial text, unlike the scale change, which carried the text over.
    director->restart();
    frame();
    EXPECT_EQ(director->getStatsLabel(0), nullptr) << "the purge released the labels";
    frame();
    ASSERT_NE(director->getStatsLabel(0), nullptr) << "the overlay is built again after the restart";
    EXPECT_EQ(line(0), "00.0");
}

} // namespace
