#include "game/world/MyTerrain.h"

#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/Texture2D.h"
#include "game/resources/VKListenerHub.h"
#include "game/world/MapInfo.h"
#include "game/world/TerrainNode.h"
#include "game/world/VKMapNameCache.h"
#include "tests/game/world/WorldResourcesTestSupport.h"
#include "tests/game/world/WorldTestSupport.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using ax::MyTerrain;
using ax::TerrainNode;

constexpr int kTerrainTestColumns = 100;
constexpr int kTerrainTestRows = 80;

// A cell of map_file.py's spec at (column, row from the bottom).
std::string terrainCell(int column, int row, const std::string& fields)
{
    return fmt::format(R"({{"row": {}, "column": {}, {}}})", kTerrainTestRows - 1 - row, column, fields);
}

class MyTerrainTest : public vorn::test::WorldResourcesTest
{
protected:
    void TearDown() override
    {
        terrains.clear();
        map.reset();
        VKMapNameCache::DestroyInstance();
        ax::AnimationCache::destroyInstance();
        WorldResourcesTest::TearDown();
    }
    // A 100 x 80 map of 14-byte cells holding the given cells.
    void loadMap(const std::vector<std::string>& cells)
    {
        std::string list;
        for (const std::string& cell : cells)
            list += (list.empty() ? "" : ", ") + cell;
        data = vorn::test::readData(
            vorn::test::writeMapFile(_dir, "t.map",
                                     fmt::format(R"({{"width": {}, "height": {}, "kind": 2, "cells": [{}]}})",
                                                 kTerrainTestColumns, kTerrainTestRows, list)));
        map = std::make_unique<MapInfo>();
        ASSERT_TRUE(map->load(data));
    }
    MyTerrain* terrain()
    {
        MyTerrain* made = MyTerrain::create();
        made->setMap(map.get());
        terrains.emplace_back(made);
        made->retain();
        return made;
    }
    // A frame of one colour under the name.
    static void frame(const std::string& name, int width, int height)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0xFF);
        auto* texture = new ax::Texture2D();
        texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                              ax::backend::PixelFormat::RGBA8, width, height, false);
        ax::SpriteFrameCache::getInstance()->addSpriteFrame(
            ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, width, height)), name);
        texture->release();
    }

    struct TerrainRelease
    {
        void operator()(MyTerrain* terrain) const { terrain->release(); }
    };
    ax::Data data;
    std::unique_ptr<MapInfo> map;
    std::vector<std::unique_ptr<MyTerrain, TerrainRelease>> terrains;
};

TEST_F(MyTerrainTest, TheWindowReachesEightCellsAroundTheViewAndTheExtraRows)
{
    ASSERT_NO_FATAL_FAILURE(loadMap({}));
    MyTerrain* view = terrain();
    EXPECT_EQ(view->getColumns(), 100);
    EXPECT_EQ(view->getRows(), 80);
    EXPECT_EQ(MyTerrain::extraRows("scene/map/4.map.lz4"), 23);
    EXPECT_EQ(MyTerrain::extraRows("scene/map/sldg.map.lz4"), 25);
    EXPECT_EQ(MyTerrain::extraRows("scene/map/other.map.lz4"), 5);

    struct Case
    {
        ax::Rect view;
        const char* path;
        MyTerrain::Window window;
    };
    const Case cases[] = {
        // c0 = -8, c1 = 34, r0 = -8, r1 = 30.
        {{0, 0, 1280, 720}, "scene/map/other.map.lz4", {0, 0, 34, 30}},
        // c0 = 2, c1 = 44, r0 = 42 less 23 rows, r1 = 80 is past the map.
        {{480, 1600, 1280, 720}, "scene/map/4.map.lz4", {2, 19, 44, 79}},
        {{4000, 2400, 1280, 720}, "scene/map/other.map.lz4", {75, 62, 99, 79}},
    };
    for (const Case& c : cases)
    {
        view->updateView(c.view, nullptr, c.path);
        const MyTerrain::Window& window = view->getWindow();
        EXPECT_EQ(window, c.window) << fmt::format("{} {} -> {} {} {} {}", c.view.origin.x, c.view.origin.y,
                                                   window.firstColumn, window.firstRow, window.lastColumn,
                                                   window.lastRow);
        // Every examined cell is empty and keeps an empty entry.
        const size_t cells = static_cast<size_t>(c.window.lastColumn - c.window.firstColumn + 1) *
                             (c.window.lastRow - c.window.firstRow + 1);
        EXPECT_EQ(view->entryCount(), cells);
        bool found = false;
        EXPECT_EQ(view->pieceAt(c.window.firstColumn, c.window.lastRow, &found), nullptr);
        EXPECT_TRUE(found);
    }

    // Without a map, or with a view that is no number, nothing moves.
    vorn::test::LogCapture log;
    view->updateView(ax::Rect(NAN, 0, 1280, 720), nullptr, "");
    view->updateView(ax::Rect(0, INFINITY, 1280, 720), nullptr, "");
    EXPECT_EQ(view->getWindow(), cases[2].window);
    EXPECT_EQ(log.count("MyTerrain::updateView: refused the view"), 2u);
    MyTerrain* empty = MyTerrain::create();
    empty->updateView(ax::Rect(0, 0, 1280, 720), nullptr, "");
    EXPECT_EQ(empty->getWindow(), MyTerrain::Window{});
}

TEST_F(MyTerrainTest, PiecesShowTheirImagesWhereTheRulesPutThem)
{
    // Row 41 from the bottom is row 38 from the top: even, so column 2 anchors a tile.
    ASSERT_NO_FATAL_FAILURE(loadMap({
        terrainCell(2, 41, R"("u0": 6)"),                // tile 5
        terrainCell(3, 41, R"("u2": 4)"),                // small tile 3
        terrainCell(4, 41, R"("u4": 8)"),                // object 7, 48 x 32
        terrainCell(5, 41, R"("u4": 9)"),                // object 8, 96 x 120
        terrainCell(3, 40, R"("u0": 6)"),                // a tile off the anchor
        terrainCell(8, 41, R"("u4": 2724, "b8": 3)"),    // animated from 2723, 3 frames
        terrainCell(10, 41, R"("u4": 2724, "b8": 131)"), // the same, blended
        terrainCell(6, 27, R"("u2": 4)"),                // extra rows: small tile only
        terrainCell(7, 27, R"("u4": 8)"),                // extra rows: a static object
    }));
    frame("T_0_000005.png", 96, 64);
    frame("S_0_000003.png", 48, 32);
    frame("O_0_000007.png", 48, 32);
    frame("O_0_000008.png", 96, 120);
    for (int i = 0; i < 3; ++i)
        frame(fmt::format("O_0_{:06}.png", 2723 + i), 64, 64);

    ax::Node* layer = ax::Node::create();
    MyTerrain* view = terrain();
    // r0 = 30: rows 25 to 29 are the extra rows.
    const ax::Rect rect(0, 1216, 1280, 720);
    view->updateView(rect, layer, "scene/map/other.map.lz4");
    EXPECT_EQ(view->getWindow(), (MyTerrain::Window{0, 25, 34, 68}));

    TerrainNode* tile = view->pieceAt(2, 41);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->getX(), 96.0f);
    EXPECT_EQ(tile->getY(), 1312.0f);
    ASSERT_NE(tile->getTileSprite(), nullptr);
    EXPECT_EQ(tile->getTileSprite()->getParent(), view);
    EXPECT_EQ(tile->getTileSprite()->getLocalZOrder(), 100);
    EXPECT_EQ(tile->getTileSprite()->getPosition(), ax::Vec2(96, 1344));
    EXPECT_EQ(tile->getTileSprite()->getAnchorPoint(), ax::Vec2(0, 1));

    TerrainNode* small = view->pieceAt(3, 41);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(small->getSmallTileSprite(), nullptr);
    EXPECT_EQ(small->getSmallTileSprite()->getLocalZOrder(), 101);
    EXPECT_EQ(small->getTileSprite(), nullptr);

    // Ground-sized objects lie in the terrain, taller ones in the object layer; lower rows in front.
    TerrainNode* flat = view->pieceAt(4, 41);
    TerrainNode* tall = view->pieceAt(5, 41);
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(flat->getObjectSprite()->getParent(), view);
    EXPECT_EQ(tall->getObjectSprite()->getParent(), layer);
    EXPECT_EQ(flat->getObjectSprite()->getLocalZOrder(), 39 + 500);
    EXPECT_EQ(tall->getObjectSprite()->getPosition(), ax::Vec2(240, 1312));

    // A tile off its anchor draws nothing: an empty entry.
    bool found = false;
    EXPECT_EQ(view->pieceAt(3, 40, &found), nullptr);
    EXPECT_TRUE(found);
    // In the extra rows only a static object gets a piece; the small tile gets no entry at all.
    EXPECT_EQ(view->pieceAt(6, 27, &found), nullptr);
    EXPECT_FALSE(found);
    ASSERT_NE(view->pieceAt(7, 27), nullptr);
    EXPECT_NE(view->pieceAt(7, 27)->getObjectSprite(), nullptr);

    // Animations with every frame cached start at once, from one shared cached animation,
    // offset by the built-in table.
    TerrainNode* animated = view->pieceAt(8, 41);
    TerrainNode* blended = view->pieceAt(10, 41);
    ASSERT_NE(animated, nullptr);
    ASSERT_NE(blended, nullptr);
    ax::Sprite* sprite = animated->getAnimationSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getParent(), layer);
    EXPECT_EQ(sprite->getPosition(), ax::Vec2(8 * 48 - 53, 41 * 32 + 110));
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(animated->loaderCount(), 0u);
    ax::Animation* shared = ax::AnimationCache::getInstance()->getAnimation("O_0_002723");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getFrames().size(), 3u);
    EXPECT_FLOAT_EQ(shared->getDelayPerUnit(), 0.15f);
    EXPECT_EQ(blended->getAnimationSprite()->getOpacity(), 180);
    EXPECT_EQ(blended->getAnimationSprite()->getBlendFunc().dst, ax::backend::BlendFactor::ONE);
    EXPECT_EQ(ax::AnimationCache::getInstance()->getAnimation("O_0_002723"), shared);

    // Without an object layer the object sprite is attached nowhere.
    MyTerrain* bare = terrain();
    bare->updateView(rect, nullptr, "scene/map/other.map.lz4");
    ASSERT_NE(bare->pieceAt(5, 41), nullptr);
    EXPECT_EQ(bare->pieceAt(5, 41)->getObjectSprite()->getParent(), nullptr);

    // The same window again touches nothing.
    const size_t active = TerrainNode::activeCount();
    const size_t entries = view->entryCount();
    ax::Sprite* kept = tile->getTileSprite();
    view->updateView(ax::Rect(0, 1230, 1280, 720), layer, "scene/map/other.map.lz4");
    EXPECT_EQ(view->pieceAt(2, 41), tile);
    EXPECT_EQ(tile->getTileSprite(), kept);
    EXPECT_EQ(TerrainNode::activeCount(), active);
    EXPECT_EQ(view->entryCount(), entries);

    // Far away: the pieces go back to the pool and their sprites leave.
    const size_t free = TerrainNode::freeCount();
    EXPECT_EQ(layer->getChildrenCount(), 3u);
    view->updateView(ax::Rect(3400, 1216, 1280, 720), layer, "scene/map/other.map.lz4");
    EXPECT_EQ(view->pieceAt(2, 41, &found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(TerrainNode::freeCount(), free + 7);
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    EXPECT_EQ(view->getChildrenCount(), 0u);
}

TEST_F(MyTerrainTest, ATerrainDestroyedLeavesTheOtherTerrainsPieces)
{
    ASSERT_NO_FATAL_FAILURE(loadMap({terrainCell(3, 5, R"("u2": 4)"), terrainCell(4, 5, R"("u2": 4)")}));
    frame("S_0_000003.png", 48, 32);
    MyTerrain* first = terrain();
    MyTerrain* second = terrain();
    first->updateView(ax::Rect(0, 0, 1280, 720), nullptr, "");
    second->updateView(ax::Rect(0, 0, 1280, 720), nullptr, "");
    ASSERT_EQ(TerrainNode::activeCount(), 4u);
    TerrainNode* kept = second->pieceAt(3, 5);
    ASSERT_NE(kept, nullptr);

    terrains.erase(terrains.begin());
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(TerrainNode::activeCount(), 2u);
    EXPECT_EQ(TerrainNode::freeCount(), 0u);
    EXPECT_EQ(second->pieceAt(3, 5), kept);
    EXPECT_EQ(kept->getTerrain(), second);
    EXPECT_EQ(kept->getSmallTileSprite()->getParent(), second);

    // The last terrain frees the whole pool.
    terrains.clear();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(TerrainNode::activeCount(), 0u);
    EXPECT_EQ(TerrainNode::freeCount(), 0u);
}

TEST_F(MyTerrainTest, ALoaderThatOutlivesItsPieceCallsNoOne)
{
    // Two tile atlases on the server; their downloads wait while no frame is stepped.
    ASSERT_NO_FATAL_FAILURE(ready({"scene/tiles/T_0_0_99.png", "scene/tiles/T_0_100_199.png"},
                                  {{"scene/tiles/T_0_0_99.png", 16}, {"scene/tiles/T_0_100_199.png", 16}},
                                  {}));
    sh("mkdir -p cache/official/data_config && printf '%s' "
       "'{\"tiles\": [{\"index\": 0, \"start\": 0, \"end\": 99}, {\"index\": 0, \"start\": 100, \"end\": "
       "199}]}' "
       "> cache/official/data_config/mapPlistResConf.json");
    ASSERT_TRUE(VKMapNameCache::GetInstance()->InitMapNameCache(0));
    ASSERT_NO_FATAL_FAILURE(loadMap({terrainCell(2, 41, R"("u0": 6)"), terrainCell(80, 41, R"("u0": 151)")}));

    MyTerrain* view = terrain();
    view->updateView(ax::Rect(0, 1216, 1280, 720), nullptr, "");
    TerrainNode* piece = view->pieceAt(2, 41);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->loaderCount(), 1u);

    // The piece goes back to the pool and is handed to the far cell, whose atlas loads too.
    view->updateView(ax::Rect(1700, 1216, 1280, 720), nullptr, "");
    EXPECT_EQ(TerrainNode::activeCount(), 0u);
    view->updateView(ax::Rect(3400, 1216, 1280, 720), nullptr, "");
    ASSERT_EQ(view->pieceAt(80, 41), piece);
    EXPECT_EQ(piece->loaderCount(), 1u);

    // The first atlas fails while its loader still sits in this frame's autorelease pool.
    VKListenerHub::GetInstance()->PostError(LoadFailed, 104, 0, "scene/tiles/T_0_0_99.png", "");
    VKListenerHub::GetInstance()->Dispatch();
    EXPECT_EQ(piece->loaderCount(), 1u);
}

} // namespace
