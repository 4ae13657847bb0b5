/*
 * Loads whole tile maps, from a file and from XML strings, and checks layer creation, numbering,
 * lookups and tile animation. onStage() puts a map into the scene and runs a frame, and advance()
 * then moves the scheduler by hand, so animation time does not depend on the real clock. Each
 * layer has its own animation manager, whose tasks start and stop through the map's
 * setTileAnimEnabled(). Animated cells are observed through getTileGIDAt(), which returns the GID
 * currently shown.
 */
#include "engine/2d/FastTMXTiledMap.h"

#include "engine/2d/FastTMXLayer.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/2d/TMXTileAnimManager.h"
#include "engine/base/Scheduler.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Supplies one 64 x 64 image, which is sixteen tiles of 16 pixels and so covers GIDs 1 to 16, and
// builds small maps around it.
class FastTMXTiledMapTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        auto r = vorn::test::runCommand("convert -size 64x64 xc:blue " +
                                        vorn::test::shellQuote("PNG32:" + _dir.file("t.png")) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.output;
    }

    // Needs the example maps of the Tiled package on the machine. copy_file() throws when a source
    // is missing, which fails the test at that point. The three files stay side by side, as in the
    // source directory.
    std::string island()
    {
        std::filesystem::create_directories(_dir.file("rpg"));
        for (const char* name : {"island.tmx", "beach_tileset.tsx", "beach_tileset.png"})
            std::filesystem::copy_file(std::string("/usr/share/doc/tiled/examples/rpg/") + name,
                                       _dir.file(std::string("rpg/") + name));
        return _dir.file("rpg/island.tmx");
    }

    // Moves the scheduler on by `seconds` in steps of 10 ms.
    void advance(float seconds)
    {
        // Adding 0.5 rounds to the nearest step, because a product such as 1.05f * 100 can land
        // just below 105 and the cast would drop a step.
        for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5f); ++i)
            _director->getScheduler()->update(0.01f);
    }

    // Adds the map to the scene, which then holds a reference, and draws a frame so that later
    // checks see a map on stage.
    ax::FastTMXTiledMap* onStage(ax::FastTMXTiledMap* map)
    {
        EXPECT_NE(map, nullptr);
        _scene->addChild(map);
        frame();
        return map;
    }

    std::string resources() const { return _dir.path().substr(0, _dir.path().size() - 1); }

    // A 4 x 4 map of 16-pixel tiles on t.png whose GID 1 animates 1 -> 2 -> 3 every 100 ms.
    std::string animatedXML(const std::string& layers) const
    {
        // Tile ids count from 0 and GIDs from firstgid, so id 0 is GID 1 and its frames 0, 1, 2
        // show GIDs 1, 2, 3. Id 5, which is GID 6, has an animation without frames.
        return R"(<map orientation="orthogonal" width="4" height="4" tilewidth="16" tileheight="16">
<tileset firstgid="1" name="t" tilewidth="16" tileheight="16"><image source="t.png"/>
<tile id="0"><animation><frame tileid="0" duration="100"/><frame tileid="1" duration="100"/><frame tileid="2" duration="100"/></animation></tile>
<tile id="5"><animation/></tile></tileset>)" +
               layers + "</map>";
    }

    // The size is fixed at 4 x 4, so csv needs sixteen values. extra goes inside the layer tag as
    // further attributes, such as visible="0".
    static std::string layerXML(const char* name, const char* csv, const char* extra = "")
    {
        return std::string("<layer name=\"") + name + "\" width=\"4\" height=\"4\" " + extra +
               "><data encoding=\"csv\">" + csv + "</data></layer>";
    }

    vorn::test::LogCapture _log;
};

TEST_F(FastTMXTiledMapTest, IslandBuildsItsLayersAndAnimatesWater)
{
    std::string path = island();
    ax::FastTMXTiledMap* map = onStage(ax::FastTMXTiledMap::create(path));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getResourceFile(), path);
    EXPECT_EQ(map->getLayerCount(), 3);
    auto layers = map->getLayers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers.at(0)->getLayerName(), "Ground");
    EXPECT_EQ(layers.at(2)->getTag(), 2);
    EXPECT_EQ(map->getContentSize(), ax::Size(58 * 16, 47 * 16));
    ASSERT_NE(map->getObjectGroup("Objects"), nullptr);
    EXPECT_EQ(map->getObjectGroup("None"), nullptr);
    ASSERT_NE(map->getTilesetInfo("beach_tileset"), nullptr);
    EXPECT_EQ(map->getTilesetInfo("beach_tileset")->_imageSize, ax::Vec2(576, 416));

    ax::FastTMXLayer* ground = map->getLayer("Ground");
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(ground->getTileAnimManager(), nullptr);
    const ax::Vec2 cell(0, 0);
    EXPECT_EQ(ground->getTileGIDAt(cell), 149u);
    // The clock runs before animation is enabled. The cell must hold its first GID, and this time
    // must not count towards the sequence checked below.
    advance(1.5f);
    EXPECT_EQ(ground->getTileGIDAt(cell), 149u); // nothing runs until enabled

    map->setTileAnimEnabled(true);
    map->setTileAnimEnabled(true); // starts the tasks once
    const uint32_t shown[] = {149, 158, 167, 176, 149};
    EXPECT_EQ(ground->getTileGIDAt(cell), shown[0]);
    // The first step is 50 ms longer, so samples fall at 1.05, 2.05, 3.05 and 4.05 seconds. That
    // keeps them clear of the moment a frame changes, where summed float steps could fall on
    // either side. The fourth sample is back at the first GID.
    for (int i = 1; i < 5; ++i)
    {
        advance(i == 1 ? 1.05f : 1.0f);
        EXPECT_EQ(ground->getTileGIDAt(cell), shown[i]) << "after " << i << " s";
    }

    map->setTileAnimEnabled(false);
    advance(2.0f);
    // Had the tasks kept running, two more seconds would have moved the cell on to GID 167.
    EXPECT_EQ(ground->getTileGIDAt(cell), 149u);
}

TEST_F(FastTMXTiledMapTest, LayerNumberingAndLookups)
{
    std::string xml = animatedXML(layerXML("a", "1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0") +
                                  layerXML("empty", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0") +
                                  layerXML("hidden", "2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", "visible=\"0\"") +
                                  layerXML("a", "3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    ax::FastTMXTiledMap* map = onStage(ax::FastTMXTiledMap::createWithXML(xml, resources()));
    ASSERT_NE(map, nullptr);
    // The empty layer takes a number but adds no child, and the hidden one takes neither. The
    // layers get "a" 0, "empty" 1 and the second "a" 2, so the count is 3 with two children tagged
    // 0 and 2.
    EXPECT_EQ(map->getLayerCount(), 3);
    ASSERT_EQ(map->getChildrenCount(), 2u);
    EXPECT_EQ(map->getChildren()[0]->getTag(), 0);
    EXPECT_EQ(map->getChildren()[1]->getTag(), 2);
    // Two layers share this name, and the lookup returns the first.
    EXPECT_EQ(map->getLayer("a"), map->getChildren()[0]);
    EXPECT_EQ(map->getLayer("hidden"), nullptr);
    EXPECT_EQ(_log.count("axon: Warning: TMX Layer 'empty' has no tiles"), 1u);
    map->setTag(5);
    // The layer figure in the text is the number of children, 2, and not getLayerCount(), which is
    // 3.
    EXPECT_EQ(map->getDescription(), "<FastTMXTiledMap | Tag = 5, Layers = 2");

    // The third argument also creates invisible layers. "hidden" now takes number 2 and pushes the
    // last layer to 3, so tags depend on this choice.
    ax::FastTMXTiledMap* all = onStage(ax::FastTMXTiledMap::createWithXML(xml, resources(), true));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getLayerCount(), 4);
    ax::FastTMXLayer* hidden = all->getLayer("hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->getTag(), 2);
    EXPECT_FALSE(hidden->isVisible());

    // Broken XML and a missing file both end in a null map, not in an empty one.
    EXPECT_EQ(ax::FastTMXTiledMap::createWithXML("<map><layer", resources()), nullptr);
    EXPECT_EQ(ax::FastTMXTiledMap::create("no-such-map.tmx"), nullptr);
}

TEST_F(FastTMXTiledMapTest, TwoLayersAnimateTheSameCellEachOnItsOwn)
{
    // Both layers animate the cell at (0, 0), so a task that reached the wrong layer would leave
    // one of them behind. The last value puts GID 6 at (3, 3).
    std::string cells = "1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,6";
    ax::FastTMXTiledMap* map = onStage(ax::FastTMXTiledMap::createWithXML(
        animatedXML(layerXML("top", cells.c_str()) + layerXML("bottom", cells.c_str())), resources()));
    ASSERT_NE(map, nullptr);
    // GID 6's animation has no frames and makes no task.
    EXPECT_EQ(map->getLayer("top")->getTileAnimManager()->getTasks().size(), 1u);
    map->setTileAnimEnabled(true);
    // Samples at 0.15 and 0.25 seconds, each halfway through a 100 ms frame: one change has
    // happened at the first, giving GID 2, and two at the second, giving GID 3.
    advance(0.15f);
    EXPECT_EQ(map->getLayer("top")->getTileGIDAt(ax::Vec2(0, 0)), 2u);
    EXPECT_EQ(map->getLayer("bottom")->getTileGIDAt(ax::Vec2(0, 0)), 2u);
    advance(0.1f);
    EXPECT_EQ(map->getLayer("top")->getTileGIDAt(ax::Vec2(0, 0)), 3u);
    EXPECT_EQ(map->getLayer("bottom")->getTileGIDAt(ax::Vec2(0, 0)), 3u);
    EXPECT_EQ(map->getLayer("top")->getTileGIDAt(ax::Vec2(3, 3)), 6u);
}

TEST_F(FastTMXTiledMapTest, LayerRemovedWhileAnimatingStopsCleanly)
{
    std::string cells = "1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    ax::FastTMXTiledMap* map = onStage(ax::FastTMXTiledMap::createWithXML(
        animatedXML(layerXML("top", cells.c_str()) + layerXML("bottom", cells.c_str())), resources()));
    ASSERT_NE(map, nullptr);
    map->setTileAnimEnabled(true);
    advance(0.15f);
    ax::FastTMXLayer* top = map->getLayer("top");
    // removeChild() gives up the map's reference. The extra one keeps the layer alive, so that
    // time can pass while it is detached and its destructor runs at a chosen point.
    top->retain();
    map->removeChild(top, true);
    advance(0.5f);  // the kept layer is off stage: its callbacks are paused or gone
    top->release(); // the layer's destructor stops its tasks
    advance(0.5f);
    ax::FastTMXLayer* bottom = map->getLayer("bottom");
    // The other layer must still be found and must still show a tile. Only a nonzero GID is
    // required, not a certain frame.
    ASSERT_NE(bottom, nullptr);
    EXPECT_NE(bottom->getTileGIDAt(ax::Vec2(0, 0)), 0u);

    // Nothing is asserted after this. The last advance() gives any callback left in the scheduler
    // the chance to fire once the map has been taken down.
    _scene->removeChild(map, true); // cleanup ends the remaining tasks
    advance(0.5f);
}

} // namespace
