#include "game/world/GameMap.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "game/resources/VKListenerHub.h"
#include "game/shell/WinConfig.h"
#include "game/world/GameScene.h"
#include "game/world/MapDataCache.h"
#include "game/world/MyTerrain.h"
#include "game/world/RenderGroup.h"
#include "game/world/TerrainNode.h"
#include "game/world/VKMapNameCache.h"
#include "tests/game/world/WorldResourcesTestSupport.h"
#include "tests/game/world/WorldTestSupport.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

bool inGameMapBombChild()
{
    return std::getenv("VORN_GAME_MAP_BOMB_CHILD") != nullptr;
}

using ax::GameMap;
using ax::GameScene;
using vorn::test::shellQuote;

class GameMapTest : public vorn::test::WorldResourcesTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WorldResourcesTest::SetUp());
        WinConfig::gamePlatform = false;
        scene = GameScene::create();
        ASSERT_NE(scene, nullptr);
        scene->retain();
        _director->replaceScene(scene);
        frame();
    }
    void TearDown() override
    {
        for (GameMap* map : maps)
            map->release();
        maps.clear();
        _director->replaceScene(_scene);
        frame();
        scene->release();
        scene = nullptr;
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        MapDataCache::DestroyInstance();
        VKMapNameCache::DestroyInstance();
        WinConfig::gamePlatform = false;
        WorldResourcesTest::TearDown();
    }
    // A map node in the running scene, held by the test.
    GameMap* mapNode()
    {
        GameMap* map = GameMap::create(scene);
        map->retain();
        scene->addChildToRenderGroup(map, 500);
        maps.push_back(map);
        return map;
    }
    // Map bytes from map_file.py, in the map-data cache under the name.
    void cacheMap(const std::string& name, const std::string& spec)
    {
        ax::Data bytes = vorn::test::readData(vorn::test::writeMapFile(_dir, "cached.map", spec));
        ASSERT_TRUE(MapDataCache::GetInstance()->Put(name, bytes));
    }
    ax::Node* sceneObjects() { return scene->getRenderGroup(3000)->getChildByName("Scene_obj_node"); }

    GameScene* scene = nullptr;
    std::vector<GameMap*> maps;
};

// The open 6 x 6 grid of the path tests, one wall across column 2 but its last row.
const char* const kGameMapOpenSpec =
    R"({"width": 6, "height": 6, "cells": [{"row": 0, "column": 2, "u0": 32768},
    {"row": 1, "column": 2, "u0": 32768}, {"row": 2, "column": 2, "u0": 32768},
    {"row": 3, "column": 2, "u0": 32768}, {"row": 4, "column": 2, "u0": 32768}]})";

TEST_F(GameMapTest, BindingTakesTheScenesNodes)
{
    GameMap* map = mapNode();
    ASSERT_NE(map->getTerrain(), nullptr);
    EXPECT_EQ(map->getTerrain()->getParent(), scene->getRenderGroup(200));
    EXPECT_EQ(map->getTerrain()->getCameraMask(), 2);
    EXPECT_EQ(map->getSceneObjectNode(), sceneObjects());
    EXPECT_EQ(map->getMiniMapSprite(), scene->getRenderGroup(100)->getChildByName("Mini_obj_node"));
    EXPECT_EQ(map->getLogicWidth(), 0);
    const MapNodeInfo none = map->getMapNodeInfor(1, 1);
    EXPECT_EQ(none.tile + none.object + none.animation, 0);

    map->createSceneSize(10, 20);
    EXPECT_EQ(scene->getWorldSize(), ax::Size(480, 640));

    // A clean-up forgets the terrain; a new binding makes another.
    ax::MyTerrain* first = map->getTerrain();
    sceneObjects()->addChild(ax::Node::create());
    map->cleanUp();
    EXPECT_EQ(map->getTerrain(), nullptr);
    EXPECT_EQ(map->getSceneObjectNode(), nullptr);
    EXPECT_EQ(sceneObjects()->getChildrenCount(), 0u);
    map->InitGameScene(scene);
    EXPECT_NE(map->getTerrain(), nullptr);
    EXPECT_NE(map->getTerrain(), first);
    EXPECT_EQ(map->getSceneObjectNode(), sceneObjects());
}

TEST_F(GameMapTest, PathsZonesAndCellsOverTheGrid)
{
    GameMap* map = mapNode();
    ASSERT_NO_FATAL_FAILURE(cacheMap("maps/open.map", kGameMapOpenSpec));
    std::vector<bool> outcomes;
    ASSERT_TRUE(map->load("maps/open.map", "", 6, 6, 3, 3, [&](bool ok) { outcomes.push_back(ok); }));
    ASSERT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_EQ(map->getLogicWidth(), 6);
    EXPECT_EQ(map->getLogicHeight(), 6);
    EXPECT_TRUE(map->isBlock(0, 2));
    EXPECT_FALSE(map->isBlock(5, 2));

    // Both points truncate to (3, 5): no search.
    EXPECT_EQ(map->findPath(ax::Vec2(3.7f, 5.2f), ax::Vec2(3.1f, 5.9f), 0), 0);
    EXPECT_EQ(map->getMapInfo().walkGrid().nodeCount(), 0u);
    // Around the wall: the goal first, the start last.
    const int steps = map->findPath(ax::Vec2(0, 0), ax::Vec2(0.9f, 4.2f), 0);
    ASSERT_GT(steps, 4);
    EXPECT_EQ(map->getFindPathPoint(0), ax::Vec2(0, 4));
    EXPECT_EQ(map->getFindPathPoint(steps), ax::Vec2(0, 0));
    {
        vorn::test::LogCapture log;
        EXPECT_EQ(map->getFindPathPoint(steps + 1), ax::Vec2(0, 0));
        EXPECT_EQ(map->getFindPathPoint(-1), ax::Vec2(0, 0));
        EXPECT_TRUE(log.contains(fmt::format("GameMap::getFindPathPoint: no path entry {}", steps + 1)));
        EXPECT_TRUE(log.contains("GameMap::getFindPathPoint: no path entry -1"));
    }
    // Into the wall, or from numbers that are none: 0 steps.
    EXPECT_EQ(map->findPath(ax::Vec2(0, 0), ax::Vec2(0, 2), 0), 0);
    EXPECT_EQ(map->findPath(ax::Vec2(NAN, 0), ax::Vec2(0, 4), 0), 0);
    EXPECT_EQ(map->findPath(ax::Vec2(0, 0), ax::Vec2(INFINITY, 1e30f), 0), 0);

    EXPECT_EQ(map->getZoneInfo(1, 1), 1);
    map->setZoneInfo(1, 1, '%', 2);
    EXPECT_EQ(map->getZoneInfo(1, 1), 0);
    map->resetZoneInfo(1, 1);
    EXPECT_EQ(map->getZoneInfo(1, 1), 1);

    // The walk grid is applied once by the map; setAllMapCanYouWalk acts once after a load.
    EXPECT_FALSE(map->isWalkGridRequested());
    map->setAllMapCanYouWalk();
    EXPECT_TRUE(map->isWalkGridRequested());

    // The scale of the camera: values at or below 0 are ignored.
    for (float scale : {0.0f, -1.0f, NAN})
    {
        map->setCameraScale(scale);
        EXPECT_EQ(map->getCameraScale(), 1.0f) << scale;
    }
    map->setCameraScale(1.5f);
    EXPECT_EQ(map->getCameraScale(), 1.5f);
}

TEST_F(GameMapTest, RefusedAndMissingMaps)
{
    GameMap* map = mapNode();
    vorn::test::LogCapture log;

    // No map path: false and nothing changes.
    map->getTerrain()->setVisible(true);
    bool called = false;
    EXPECT_FALSE(map->load("", "mini.png", 4, 4, 2, 2, [&](bool) { called = true; }));
    EXPECT_TRUE(log.contains("GameMap::load: no map path"));
    EXPECT_TRUE(map->getTerrain()->isVisible());
    EXPECT_EQ(map->getMapPath(), "");
    EXPECT_FALSE(called);

    // Bytes that are no map: true, with every cell blocked.
    ax::Data junk;
    junk.copy(reinterpret_cast<const uint8_t*>("not a map"), 9);
    ASSERT_TRUE(MapDataCache::GetInstance()->Put("maps/junk.map", junk));
    std::vector<bool> outcomes;
    ASSERT_TRUE(map->load("maps/junk.map", "", 4, 4, 2, 2, [&](bool ok) { outcomes.push_back(ok); }));
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_TRUE(log.contains("GameMap::load: \"maps/junk.map\" is no map"));
    EXPECT_TRUE(map->isBlock(0, 0));
    EXPECT_EQ(map->getLogicWidth(), 0);

    // A ready message without cached bytes counts as empty data: true, every cell blocked.
    ASSERT_NO_FATAL_FAILURE(ready({"maps/late.map"}, {{"maps/late.map", 16}}, {}));
    outcomes.clear();
    ASSERT_TRUE(map->load("maps/late.map", "", 4, 4, 2, 2, [&](bool ok) { outcomes.push_back(ok); }));
    EXPECT_TRUE(outcomes.empty());
    VKListenerHub::GetInstance()->PostName(Loaded, 101, "maps/late.map");
    VKListenerHub::GetInstance()->Dispatch();
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_TRUE(log.contains("GameMap::load: no cached data for \"maps/late.map\""));
    EXPECT_TRUE(map->isBlock(1, 1));

    // A failed load: false, the terrain and the scene objects stay hidden; the role nodes show.
    for (const char* name : {"tree", "role_corenode", "role_shadw_corenode"})
    {
        ax::Node* child = ax::Node::create();
        child->setName(name);
        sceneObjects()->addChild(child);
    }
    outcomes.clear();
    ASSERT_TRUE(map->load("maps/unlisted.map", "", 4, 4, 2, 2, [&](bool ok) { outcomes.push_back(ok); }));
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_FALSE(map->getTerrain()->isVisible());
    EXPECT_FALSE(sceneObjects()->getChildByName("tree")->isVisible());
    EXPECT_TRUE(sceneObjects()->getChildByName("role_corenode")->isVisible());
    EXPECT_TRUE(sceneObjects()->getChildByName("role_shadw_corenode")->isVisible());
    EXPECT_EQ(map->getMapDataLoader(), nullptr);
}

TEST_F(GameMapTest, OnlyTheLastLoadHearsAnOutcome)
{
    ASSERT_NO_FATAL_FAILURE(ready({"maps/slow.map"}, {{"maps/slow.map", 16}}, {}));
    ASSERT_NO_FATAL_FAILURE(cacheMap("maps/open.map", kGameMapOpenSpec));
    GameMap* map = mapNode();
    std::vector<std::string> heard;
    ASSERT_TRUE(map->load("maps/slow.map", "", 6, 6, 3, 3,
                          [&](bool ok) { heard.push_back(fmt::format("first {}", ok)); }));
    ASSERT_NE(map->getMapDataLoader(), nullptr);
    ASSERT_TRUE(map->load("maps/open.map", "", 6, 6, 3, 3,
                          [&](bool ok) { heard.push_back(fmt::format("second {}", ok)); }));
    EXPECT_EQ(heard, std::vector<std::string>{"second true"});

    // The first loader lives on in this frame's pool; its messages reach no one.
    VKListenerHub::GetInstance()->PostName(Loaded, 101, "maps/slow.map");
    VKListenerHub::GetInstance()->PostError(LoadFailed, 101, 0, "maps/slow.map", "");
    VKListenerHub::GetInstance()->Dispatch();
    EXPECT_EQ(heard, std::vector<std::string>{"second true"});
}

TEST_F(GameMapTest, AMapNodeDestroyedInTheFrameOfItsLoadIsCalledByNoOne)
{
    ASSERT_NO_FATAL_FAILURE(ready({"maps/slow.map"}, {{"maps/slow.map", 16}}, {}));
    bool heard = false;
    {
        auto* map = new GameMap();
        ASSERT_TRUE(map->init());
        map->InitGameScene(scene);
        ASSERT_TRUE(
            map->load("maps/slow.map", "maps/slow_mini.png", 6, 6, 3, 3, [&](bool) { heard = true; }));
        ASSERT_NE(map->getMiniMapLoader(), nullptr);
        map->release();
    }
    VKListenerHub::GetInstance()->PostName(Loaded, 101, "maps/slow.map");
    VKListenerHub::GetInstance()->PostName(Loaded, 100, "maps/slow_mini.png");
    VKListenerHub::GetInstance()->Dispatch();
    EXPECT_FALSE(heard);
    EXPECT_EQ(scene->getRenderGroup(200)->getChildrenCount(), 0u);
}

TEST_F(GameMapTest, TheMiniMapPlaceholderCoversTheViewForTwoSeconds)
{
    sh("convert -size 40x20 xc:blue PNG32:cache/official/mini.png");
    GameMap* map = mapNode();
    ax::Sprite* mini = map->getMiniMapSprite();
    const ax::Size visible = _director->getVisibleSize();
    ASSERT_EQ(visible, ax::Size(64, 64));

    // Centres whose view would reach past an edge (by 64 / 64 columns, 64 / 96 rows) change nothing.
    for (const auto& [column, row] : std::vector<std::pair<int, int>>{{0, 2}, {4, 2}, {2, 0}, {2, 4}})
    {
        map->loadMiniMap("mini.png", 4, 4, column, row);
        EXPECT_EQ(mini->getTextureRect().size, ax::Size(0, 0)) << column << " " << row;
        EXPECT_EQ(mini->getPosition(), ax::Vec2(0, 0)) << column << " " << row;
    }

    // Started by load: the file exists, so it shows at once.
    ASSERT_NO_FATAL_FAILURE(cacheMap("maps/open.map", kGameMapOpenSpec));
    ASSERT_TRUE(map->load("maps/open.map", "mini.png", 4, 4, 2, 2, nullptr));
    ASSERT_TRUE(mini->isVisible());
    const double sx = 40.0 / (4 * 48);
    const double sy = 20.0 / (4 * 32);
    const double rw = sx * 64;
    const double rh = sy * 64;
    const double rx = std::max(std::min(2 * 48 * sx - rw / 2, 40 - rw), 0.0);
    const double ry = std::max(std::min(2 * 32 * sy - rh / 2, 20 - rh), 0.0);
    const ax::Rect rect = mini->getTextureRect();
    EXPECT_NEAR(rect.origin.x, rx, 1e-4);
    EXPECT_NEAR(rect.origin.y, ry, 1e-4);
    EXPECT_NEAR(rect.size.width, rw, 1e-4);
    EXPECT_NEAR(rect.size.height, rh, 1e-4);
    EXPECT_EQ(mini->getPosition(), ax::Vec2(2 * 48 + 24, (4 - 2 - 1) * 32 + 16));
    EXPECT_NEAR(mini->getScaleX(), 64 / rw, 1e-4);
    EXPECT_NEAR(mini->getScaleY(), 64 / rh, 1e-4);

    // A further edge centre leaves it as it is.
    map->loadMiniMap("mini.png", 4, 4, 0, 0);
    EXPECT_EQ(mini->getPosition(), ax::Vec2(2 * 48 + 24, (4 - 2 - 1) * 32 + 16));

    for (int i = 0; i < 119; ++i)
        step();
    EXPECT_TRUE(mini->isVisible());
    for (int i = 0; i < 3; ++i)
        step();
    EXPECT_FALSE(mini->isVisible());
    EXPECT_EQ(mini->getTextureRect().size, ax::Size(0, 0));
}

// The whole road of a map: the lz4 file and atlases in the official cache, the atlas
// configuration written by Python's json, tiles drawn where the terrain's formulas put them.
TEST_F(GameMapTest, AMapLoadsFromTheCacheAndDrawsItsTiles)
{
    const std::string tiles = "scene/tiles/T_0_0_9.png";
    const std::string mapName = "scene/map/t.map.lz4";
    // Four 96 x 64 tiles side by side, red, green, blue and yellow.
    sh("convert -size 96x64 xc:'#ff0000' xc:'#00ff00' xc:'#0000ff' xc:'#ffff00' +append PNG32:tiles.png");
    atlasInCache("tiles.png", tiles,
                 "'T_0_000000.png|0|0|96|64|0|0|96|64|0' 'T_0_000001.png|96|0|96|64|0|0|96|64|0' "
                 "'T_0_000002.png|192|0|96|64|0|0|96|64|0' 'T_0_000003.png|288|0|96|64|0|0|96|64|0'");
    sh("mkdir -p cache/official/data_config && /usr/bin/python3 -c " +
       shellQuote(
           "import json; json.dump({'tiles': [{'index': 0, 'start': 0, 'end': 9, 'md5': 'x'}], "
           "'smtiles': [], 'objs': []}, open('cache/official/data_config/mapPlistResConf.json', 'w'))"));
    // A 4 x 4 map: tiles on the even cells of the even rows from the top; the last cell blocked.
    vorn::test::writeMapFile(_dir, "t.map",
                             R"({"width": 4, "height": 4, "kind": 2, "cells": [
        {"row": 0, "column": 0, "u0": 1}, {"row": 0, "column": 2, "u0": 2},
        {"row": 2, "column": 0, "u0": 3}, {"row": 2, "column": 2, "u0": 4},
        {"row": 3, "column": 3, "u0": 32768}]})");
    sh("mkdir -p cache/official/scene/map && lz4 -q -f t.map cache/official/" + mapName);
    ASSERT_NO_FATAL_FAILURE(ready({mapName, tiles}, {}, {mapName, tiles}));
    ASSERT_TRUE(VKMapNameCache::GetInstance()->InitMapNameCache(0));
    ax::Data other;
    other.copy(reinterpret_cast<const uint8_t*>("x"), 1);
    ASSERT_TRUE(MapDataCache::GetInstance()->Put("scene/map/other.map.lz4", other));

    // The game platform's orthographic camera, bound to a node of the scene.
    WinConfig::gamePlatform = true;
    GameMap* map = mapNode();
    ax::Node* bound = ax::Node::create();
    bound->setPosition(104, 112);
    scene->addChildToRenderGroup(bound, 500);
    scene->bindSceneCamera(bound);
    ASSERT_NE(scene->getSceneCamera(), nullptr);

    std::vector<bool> outcomes;
    ASSERT_TRUE(map->load(mapName, "", 4, 4, 2, 2, [&](bool ok) { outcomes.push_back(ok); }));
    ASSERT_TRUE(stepUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_TRUE(map->getTerrain()->isVisible());
    EXPECT_EQ(scene->getWorldSize(), ax::Size(192, 128));
    EXPECT_TRUE(map->isBlock(3, 3));
    EXPECT_FALSE(map->isBlock(0, 0));
    // (column, row): a cell off its anchor reads the anchor's tile, all + 1 as stored.
    EXPECT_EQ(map->getMapNodeInfor(2, 0).tile, 2);
    EXPECT_EQ(map->getMapNodeInfor(3, 1).tile, 2);
    EXPECT_EQ(map->getMapNodeInfor(0, 2).tile, 3);
    EXPECT_EQ(MapDataCache::GetInstance()->Get("scene/map/other.map.lz4"), nullptr);
    EXPECT_NE(MapDataCache::GetInstance()->Get(mapName), nullptr);

    map->setViewCenterPoint(96, 64);
    EXPECT_EQ(scene->GetGameSceneWorldPos(), ax::Vec2(96, 64));
    EXPECT_EQ(scene->GetViewRect(), ax::Rect(64, 32, 64, 64));
    ASSERT_TRUE(stepUntil([&] { return map->getTerrain()->getChildrenCount() == 4; }));

    // Where the terrain puts each tile (a piece at (column x 48, row x 32), its sprite's top-left
    // corner 32 above), seen by a centred orthographic camera at the bound node + (24 - w / 2,
    // -h / 2 - 16): screen = world - camera + half the window.
    struct Tile
    {
        float left;
        float top;
        ax::Color4B colour;
    };
    const Tile placed[] = {
        {0, 128, {255, 0, 0, 255}},
        {96, 128, {0, 255, 0, 255}},
        {0, 64, {0, 0, 255, 255}},
        {96, 64, {255, 255, 0, 255}},
    };
    const float cameraX = 104 + 24 - 32;
    const float cameraY = 112 - 32 - 16;
    frame();
    const std::vector<uint8_t> pixels = windowPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWindowSize * kWindowSize * 4));
    int checked = 0;
    for (int y = 2; y < kWindowSize; y += 4)
        for (int x = 2; x < kWindowSize; x += 4)
        {
            const float worldX = x + 0.5f + cameraX - 32;
            const float worldY = y + 0.5f + cameraY - 32;
            for (const Tile& tile : placed)
                if (worldX > tile.left + 1 && worldX < tile.left + 95 && worldY < tile.top - 1 &&
                    worldY > tile.top - 63)
                {
                    // Rows of the read-back run from the top.
                    const ax::Color4B seen =
                        vorn::test::pixelAt(pixels.data(), kWindowSize, x, kWindowSize - 1 - y);
                    // Mesa rounds a step apart at most.
                    EXPECT_TRUE(vorn::test::near(seen, tile.colour, 2))
                        << x << "," << y << " " << vorn::test::describe(seen) << " for "
                        << vorn::test::describe(tile.colour);
                    ++checked;
                }
        }
    EXPECT_GT(checked, 100);
}

// The largest map with a tile on every cell, driven with extreme numbers through every
// script call, under an address-space cap: nothing allocates beyond the map's own needs.
// The child half: its own suite, so that ctest leaves it to its parent.
class GameMapBombChild : public GameMapTest
{
};

TEST_F(GameMapBombChild, ExtremeCallsOnTheLargestMap)
{
    if (!inGameMapBombChild())
        GTEST_SKIP() << "run by GameMapBombTest in a child";
    constexpr int32_t side = 2000;
    std::vector<uint8_t> bytes(MapInfo::kHeaderSize + size_t{12} * side * side, 0);
    bytes[0] = bytes[2] = side & 0xFF;
    bytes[1] = bytes[3] = side >> 8;
    for (size_t at = MapInfo::kHeaderSize; at < bytes.size(); at += 12)
        bytes[at] = 1;
    ax::Data data;
    data.copy(bytes.data(), static_cast<ssize_t>(bytes.size()));
    bytes = {};
    ASSERT_TRUE(MapDataCache::GetInstance()->Put("maps/big.map", data));
    GameMap* map = mapNode();
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{200} << 20));

    std::vector<bool> outcomes;
    ASSERT_TRUE(map->load("maps/big.map", "none.png", INT_MAX, INT_MIN, INT_MAX, INT_MIN,
                          [&](bool ok) { outcomes.push_back(ok); }));
    ASSERT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_EQ(map->getLogicWidth(), side);
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{INT_MAX, INT_MIN},
                                                                       {INT_MIN, INT_MAX},
                                                                       {0, 0},
                                                                       {48000, 32000},
                                                                       {96000, 64000},
                                                                       {INT_MAX, INT_MAX}})
        map->setViewCenterPoint(x, y);
    EXPECT_GT(map->findPath(ax::Vec2(0, 0), ax::Vec2(1999, 1999), 0), 0);
    EXPECT_EQ(map->findPath(ax::Vec2(-1e30f, NAN), ax::Vec2(1e30f, INFINITY), INT_MAX), 0);
    EXPECT_EQ(map->get_next_combat_pos(INT_MAX, INT_MIN), map->get_next_combat_pos(INT_MAX, INT_MIN));
    map->init_mainrole_pos(INT_MIN, INT_MAX);
    EXPECT_EQ(map->getMapNodeInfor(INT_MAX, INT_MIN).tile, 0);
    EXPECT_FALSE(map->isBlock(1999, 1999));
    map->setZoneInfo(INT_MAX, INT_MIN, INT_MAX, INT_MIN);
    map->setMapConfigMask(INT_MAX, INT_MIN);
    map->loadMiniMap("none.png", INT_MAX, INT_MAX, INT_MAX / 2, INT_MAX / 2);
    map->loadMiniMap("none.png", 1, 1, 0, 0);
    map->createSceneSize(INT_MAX, INT_MIN);
    map->setCameraScale(INFINITY);
    map->setCameraScale(NAN);
    EXPECT_EQ(map->getCameraScale(), INFINITY);
}

TEST(GameMapBombTest, ExtremeCallsOnTheLargestMapStayWithinABudget)
{
    if (inGameMapBombChild())
        GTEST_SKIP() << "the parent's test";
    const auto result = vorn::test::runSelf("VORN_GAME_MAP_BOMB_CHILD=1", "GameMapBombChild.*");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("SKIPPED"), std::string::npos) << result.output;
}

} // namespace
