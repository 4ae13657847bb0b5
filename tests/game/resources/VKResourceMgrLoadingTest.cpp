/*
 * Drives the resource loader from request to result with real files in a temporary directory and a
 * GL context. Worker threads read and decode; the main thread then makes textures and frames in
 * pump(), which runs one scheduler step and delivers the hub's messages. Tests ask for loads, wait
 * until the workers have finished a given number, pump, and look at the hub log, the sinks and the
 * caches. The load clock is replaced, so time budgets run out when a test says so. A child process
 * repeats the loads with oversized files under an address space cap, and the last tests swap or
 * remove the world sink.
 */
#include "game/resources/VKResourceMgr.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "game/resources/EventWebResDownloadSink.h"
#include "game/resources/VKLoadedResourceSink.h"
#include "game/world/AtlasInfo.h"
#include "game/world/MapDataCache.h"
#include "game/world/VKAnimationManager.h"
#include "game/world/VKAtlasManager.h"
#include "game/world/VKPlistFramesCache.h"
#include "game/world/VKWorldResourceSink.h"
#include "tests/game/resources/VKResourceMgrTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::resmgr::HubLog;

// Has to be installed on the machine, as do the command-line tools the tests call; makeIcon()
// scales it to 64 x 64.
constexpr const char* kIcon = "/usr/share/icons/Adwaita/512x512/places/folder-open.png";

// Keeps the load results as text in order of arrival, for example "loaded atlas/anim.png 7 9" for
// key 7 and action 9. Download events are dropped, as these tests start no downloads.
class LoadSinkLog : public EventWebResDownloadSink
{
public:
    void onDownloadFailed(const std::string&, int32_t) override {}
    void onDownloaded(const std::string&, int32_t) override {}
    void onLoadFailed(const std::string& name, int32_t key, int32_t action) override
    {
        calls.push_back(fmt::format("failed {} {} {}", name, key, action));
    }
    void onLoaded(const std::string& name, int32_t key, int32_t action) override
    {
        calls.push_back(fmt::format("loaded {} {} {}", name, key, action));
    }
    std::vector<std::string> calls;
};

class VKResourceMgrLoadingTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // A failed assertion inside the base call would end that call alone; the wrapper also
        // stops this SetUp() before it uses what the base did not set up.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        files = ax::FileUtils::getInstance();
        // With the root at the temporary directory and no search paths, names such as
        // atlas/icon.png resolve to the files the test made.
        files->setDefaultResourceRootPath(_dir.path());
        files->setSearchPaths({});
        manager = VKResourceMgr::GetInstance();
        manager->SetWorldSink(VKWorldResourceSink::GetInstance());
        manager->SetAnimationSink(&sink);
        // Each reading of the pump's clock moves it by `step`.
        manager->setLoadClock(
            [this]
            {
                micros += step;
                return std::chrono::steady_clock::time_point(std::chrono::microseconds(micros.load()));
            });
    }
    void TearDown() override
    {
        // The manager goes first: its clock callback captures this fixture and its animation sink
        // is a member of it. The caches and the GL context follow once no load can reach them.
        VKResourceMgr::DestroyInstance();
        MapDataCache::DestroyInstance();
        VKPlistFramesCache::DestroyInstance();
        ax::SpriteFrameCache::destroyInstance();
        DirectorGLFixture::TearDown();
    }

    // The command runs inside the temporary directory. A failed assertion leaves this helper but
    // not the test that called it, which goes on with the failure recorded.
    void sh(const std::string& command) const
    {
        const auto result = runCommand("cd " + shellQuote(_dir.path()) + " && " + command + " 2>&1");
        ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
    }
    // The arguments go to the shell as they are, so records holding a | have to come in single
    // quotes.
    void atlasFiles(const std::string& arguments) const
    {
        sh("mkdir -p atlas maps && /usr/bin/python3 " +
           shellQuote(std::string(VORN_RESOURCES_TEST_DIR) + "/atlas_files.py") + " " + arguments);
    }
    // A 64 x 64 PNG of the Adwaita icon, made by ImageMagick.
    void makeIcon() const { sh("convert " + shellQuote(kIcon) + " -resize 64x64 PNG32:icon.png"); }

    // One scheduler step: the first one only starts the pump's timer.
    void pump()
    {
        // The dispatch follows the step, so messages posted by it reach `hub` before the test
        // looks. The autorelease pool is emptied by hand because the test takes the place of the
        // main loop.
        _director->getScheduler()->update(0.0f);
        VKListenerHub::GetInstance()->Dispatch();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // Waits, without running the pump, until the workers have finished `count` loads.
    bool waitFinished(size_t count)
    {
        // The limit turns a stuck worker into a failed test instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The count covers loads the workers have done and the pump has not yet taken, so it falls
        // again after a pump; `count` is what should be waiting now, not a running total.
        while (manager->getFinishedLoadCount() < count)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
    // The first step after the first load only starts the pump's timer.
    void startPump()
    {
        // Done once for a fixture: a later extra pump would already take finished loads and upset
        // the count a test waits for.
        if (!pumpStarted)
            pump();
        pumpStarted = true;
    }
    // Waits for the workers to finish `count` loads, then pumps once.
    void finishLoads(size_t count)
    {
        // The timer has to be running before the wait, or the pump below would merely start it and
        // take no load.
        startPump();
        ASSERT_TRUE(waitFinished(count)) << manager->getFinishedLoadCount() << " of " << count;
        pump();
    }

    // Gives null for a name that is not in the cache; several tests use that to show that a load
    // made no frames.
    ax::SpriteFrame* frame(const std::string& name) const
    {
        return ax::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    }

    ax::FileUtils* files = nullptr;
    VKResourceMgr* manager = nullptr;
    HubLog hub;
    LoadSinkLog sink;
    // Microseconds since the clock's zero, starting at one second.
    std::atomic<int64_t> micros{1000000};
    // Microseconds added at each reading of the clock.
    int64_t step = 0;
    bool pumpStarted = false;
};

TEST_F(VKResourceMgrLoadingTest, PngWithFrameTableGivesTextureAndFrames)
{
    makeIcon();
    // A record is name, x, y, width, height, offset x, offset y, original width, original height,
    // rotated. So b is the 16 x 32 area at (32, 0), moved by (2, -3), from a 20 x 36 original,
    // rotated. The record "short" has nine fields instead of ten and is dropped.
    atlasFiles("table icon.png atlas/icon.png 'a|0|0|32|32|0|0|32|32|0' 'b|32|0|16|32|2|-3|20|36|1' "
               "'short|1|2|3|4|5|6|7|8'");
    EXPECT_TRUE(manager->LoadSceneObject("atlas/icon.png", 106));
    // Refused because the first request for the same name is still pending.
    EXPECT_FALSE(manager->LoadSceneObject("atlas/icon.png", 106));
    ASSERT_NO_FATAL_FAILURE(finishLoads(1));
    ASSERT_EQ(hub.count(Loaded, "atlas/icon.png"), 1u);
    EXPECT_EQ(hub.find(Loaded, "atlas/icon.png")->kind, 106);

    ax::Texture2D* texture = _director->getTextureCache()->getTextureForKey("atlas/icon.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 64);
    ax::SpriteFrame* a = frame("a");
    ax::SpriteFrame* b = frame("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(frame("short"), nullptr);
    EXPECT_EQ(a->getTexture(), texture);
    EXPECT_TRUE(a->getRect().equals(ax::Rect(0, 0, 32, 32)));
    EXPECT_FALSE(a->isRotated());
    EXPECT_TRUE(a->getOffset() == ax::Vec2(0, 0));
    // Without an offset, a frame of this kind does not get the top-left anchor.
    EXPECT_FALSE(a->getAnchorPoint() == ax::Vec2(0, 1));
    EXPECT_TRUE(b->getRect().equals(ax::Rect(32, 0, 16, 32)));
    EXPECT_TRUE(b->isRotated());
    EXPECT_TRUE(b->getOffset() == ax::Vec2(2, -3));
    EXPECT_TRUE(b->getOriginalSize().equals(ax::Size(20, 36)));
    // An offset frame is anchored at its top-left corner.
    EXPECT_TRUE(b->getAnchorPoint() == ax::Vec2(0, 1));
    EXPECT_EQ(VKPlistFramesCache::GetInstance()->GetFramesCount("atlas/icon.png"), 2);
    const auto& atlases = VKAtlasManager::GetInstance()->getPlistAtlases();
    ASSERT_EQ(atlases.count("atlas/icon.png"), 1u);
    EXPECT_EQ(atlases.at("atlas/icon.png")->frames.size(), 2u);
    EXPECT_FALSE(atlases.at("atlas/icon.png")->isMapAtlas);

    // Loaded: refused until the mark is cleared.
    EXPECT_FALSE(manager->LoadSceneObject("atlas/icon.png", 106));
    const int64_t oneAtlas = VKAtlasManager::GetInstance()->getPlistAtlasBytes();
    EXPECT_GT(oneAtlas, 0);
    // Starts at 2 because the hub log keeps adding up: the first load has already left one
    // message.
    for (size_t load = 2; load <= 3; ++load)
    {
        manager->SetAtlasLoad("atlas/icon.png", false);
        EXPECT_TRUE(manager->LoadSceneObject("atlas/icon.png", 106));
        ASSERT_NO_FATAL_FAILURE(finishLoads(1));
        EXPECT_EQ(hub.count(Loaded, "atlas/icon.png"), load);
        // Loaded again, the name is held once and its texture counted once.
        EXPECT_EQ(VKAtlasManager::GetInstance()->getPlistAtlases().size(), 1u);
        EXPECT_EQ(VKAtlasManager::GetInstance()->getPlistAtlasBytes(), oneAtlas);
    }

    // The ready step forgets the loaded names and the atlases, leaving the caches to it.
    EXPECT_TRUE(manager->LoadLocalCacheManifest());
    EXPECT_TRUE(VKAtlasManager::GetInstance()->getPlistAtlases().empty());
    // Accepted without a SetAtlasLoad() call, which shows that the loaded mark is gone.
    EXPECT_TRUE(manager->LoadSceneObject("atlas/icon.png", 106));
}

TEST_F(VKResourceMgrLoadingTest, AnimationSheetsAnchorEveryFrameAndTellTheSink)
{
    makeIcon();
    atlasFiles("table icon.png atlas/anim.png 'a|0|0|32|32|0|0|32|32|0' 'b|32|0|16|32|2|-3|20|36|1'");
    // The animation manager takes the sheet; the test's sink stands in for it as the listener.
    VKAnimationManager::GetInstance();
    // SetUp() has already set this sink; setting it again after GetInstance() makes it the last
    // one set.
    manager->SetAnimationSink(&sink);
    manager->LoadAsync("atlas/anim.png", 105, 7, 9);
    ASSERT_NO_FATAL_FAILURE(finishLoads(1));
    ASSERT_EQ(hub.count(Loaded, "atlas/anim.png"), 1u);
    EXPECT_EQ(sink.calls, std::vector<std::string>{"loaded atlas/anim.png 7 9"});
    ASSERT_NE(frame("a"), nullptr);
    // Frame a has no offset and still gets the top-left anchor, unlike the same record loaded as
    // kind 106 in the test before.
    EXPECT_TRUE(frame("a")->getAnchorPoint() == ax::Vec2(0, 1));
    // The animation manager keeps the sheet, the atlas manager never sees it.
    ASSERT_NE(VKAnimationManager::GetExistingInstance(), nullptr);
    EXPECT_EQ(VKAnimationManager::GetExistingInstance()->getSheetTextures().count("atlas/anim.png"), 1u);
    EXPECT_EQ(VKAtlasManager::GetInstance()->getPlistAtlases().count("atlas/anim.png"), 0u);
}

TEST_F(VKResourceMgrLoadingTest, ContainersOfWebpAndJpegLoad)
{
    makeIcon();
    sh("cwebp -quiet icon.png -o icon.webp && convert icon.png icon.ppm && cjpeg icon.ppm > icon.jpg");
    const std::string records = "2 'c1|0|0|16|16|0|0|16|16|0' 'c2|16|0|16|16|4|2|20|20|1'";
    // In a container the number before the records is the count its header claims; here it is 2
    // and matches.
    atlasFiles("container icon.webp atlas/w.png " + records);
    atlasFiles("container icon.jpg atlas/j.png 2 'j1|0|0|8|8|0|0|8|8|0' 'j2|8|0|8|8|0|0|8|8|0'");
    atlasFiles("container icon.webp atlas/layer.png 1 'l1|0|0|16|16|4|2|20|20|0'");
    EXPECT_TRUE(manager->LoadSceneObject("atlas/w.png", 106));
    EXPECT_TRUE(manager->LoadSceneObject("atlas/j.png", 100));
    EXPECT_TRUE(manager->LoadSceneObject("atlas/layer.png", 104));
    ASSERT_NO_FATAL_FAILURE(finishLoads(3));
    EXPECT_EQ(hub.count(Loaded), 3u) << hub.messages.size();

    // With an offset anywhere in the container every frame's offset moves by half its size.
    ASSERT_NE(frame("c1"), nullptr);
    // Half the original size is added to x and taken from y. c1: (0 + 8, 0 - 8) = (8, -8). c2 has
    // offset (4, 2) and original size 20 x 20: (4 + 10, 2 - 10) = (14, -8). c1 moves although its
    // own offset is zero, because c2 has one.
    EXPECT_TRUE(frame("c1")->getOffset() == ax::Vec2(8, -8));
    EXPECT_TRUE(frame("c2")->getOffset() == ax::Vec2(14, -8));
    EXPECT_TRUE(frame("c2")->isRotated());
    // An offset in a container does not bring the top-left anchor, as it does in a frame table.
    EXPECT_FALSE(frame("c2")->getAnchorPoint() == ax::Vec2(0, 1));
    ASSERT_NE(frame("j2"), nullptr);
    // No record of this container has an offset, so nothing moves.
    EXPECT_TRUE(frame("j2")->getOffset() == ax::Vec2(0, 0));
    EXPECT_TRUE(frame("j2")->getRect().equals(ax::Rect(8, 0, 8, 8)));
    // Map layers keep no offset and are map atlases.
    ASSERT_NE(frame("l1"), nullptr);
    EXPECT_TRUE(frame("l1")->getOffset() == ax::Vec2(0, 0));
    const auto& maps = VKAtlasManager::GetInstance()->getMapAtlases();
    ASSERT_EQ(maps.count("atlas/layer.png"), 1u);
    EXPECT_TRUE(maps.at("atlas/layer.png")->isMapAtlas);
}

TEST_F(VKResourceMgrLoadingTest, BadAtlasFilesAreFailedLoads)
{
    makeIcon();
    // One image is cut off after 200 bytes, so its end chunk is missing; the other is whole but
    // has no frame table behind it.
    sh("mkdir -p atlas maps && head -c 200 icon.png > atlas/noiend.png && cp icon.png atlas/plain.png");
    atlasFiles("table - atlas/headeronly.png");
    // The header line ends in CRLF but the record does not, and a table like that fails the load.
    sh("cp icon.png atlas/nocrlf.png && printf 'header\\r\\na|0|0|1|1|0|0|1|1|0' >> atlas/nocrlf.png");
    atlasFiles("table icon.png atlas/nine.png 'n|0|0|1|1|0|0|1|1'");
    // The counts claim more records than the file holds: 2147483647, the int32 maximum, and then
    // 3, with one record present in each.
    atlasFiles("container icon.png atlas/huge.png 2147483647 'h|0|0|1|1|0|0|1|1|0'");
    atlasFiles("container icon.png atlas/past.png 3 'p|0|0|1|1|0|0|1|1|0'");
    atlasFiles("container - atlas/empty.png 1 'e|0|0|1|1|0|0|1|1|0'");
    sh("head -c 300 /dev/zero | tr '\\0' 'x' > junk.bin");
    atlasFiles("container junk.bin atlas/corrupt.png 1 'c|0|0|1|1|0|0|1|1|0'");
    // Random bytes barely compress, so cutting the file to 40 bytes removes nearly all of its
    // data.
    sh("head -c 5000 /dev/urandom > m.map && lz4 -q m.map maps/cut.map.lz4 && truncate -s 40 "
       "maps/cut.map.lz4");
    // The header-only table needs its image in front.
    sh("cat icon.png atlas/headeronly.png > t && mv t atlas/headeronly.png");

    vorn::test::LogCapture log;
    const std::vector<std::string> failing = {"atlas/noiend.png", "atlas/plain.png",   "atlas/headeronly.png",
                                              "atlas/nocrlf.png", "atlas/huge.png",    "atlas/past.png",
                                              "atlas/empty.png",  "atlas/corrupt.png", "maps/missing.png"};
    // Even the missing file is accepted here: a request is not refused for its file's state, and
    // the failure arrives later as a message.
    for (const std::string& name : failing)
        EXPECT_TRUE(manager->LoadSceneObject(name, 106)) << name;
    EXPECT_TRUE(manager->LoadSceneObject("maps/cut.map.lz4", 101));
    EXPECT_TRUE(manager->LoadSceneObject("atlas/nine.png", 106));
    // Nine failing atlases, the cut map and nine.png make eleven loads. The clock stands still, so
    // one pump settles them all.
    ASSERT_NO_FATAL_FAILURE(finishLoads(failing.size() + 2));
    for (const std::string& name : failing)
    {
        const auto* failed = hub.find(LoadFailed, name);
        ASSERT_NE(failed, nullptr) << name;
        EXPECT_EQ(failed->code, 0) << name;
        EXPECT_EQ(failed->kind, 106) << name;
    }
    EXPECT_EQ(hub.find(LoadFailed, "maps/cut.map.lz4")->kind, 101);
    // A failed decompression must leave no map behind, since a later load would take it in place
    // of the compressed file.
    EXPECT_FALSE(files->isFileExist(_dir.file("maps/cut.map")));
    EXPECT_TRUE(log.contains("PNG image formatError Error Error Error ========filePath:atlas/noiend.png",
                             static_cast<int>(ax::LogLevel::Error)));
    // A table of only short lines is present: the image loads without frames.
    EXPECT_EQ(hub.count(Loaded, "atlas/nine.png"), 1u);
    EXPECT_EQ(VKPlistFramesCache::GetInstance()->GetFramesCount("atlas/nine.png"), 0);
    // Nothing is left pending: each may be asked for again.
    for (const std::string& name : failing)
        EXPECT_TRUE(manager->LoadSceneObject(name, 106)) << name;
    // Those loads end before the capture of their lines does: the worker logs into it.
    ASSERT_NO_FATAL_FAILURE(finishLoads(failing.size()));
}

TEST_F(VKResourceMgrLoadingTest, MapsGoThroughTheCacheAndLz4MapsAreDecompressedOnce)
{
    // --rm deletes the plain map, so the worker has to decompress; z.copy keeps the original bytes
    // for the comparison.
    sh("mkdir -p maps && head -c 3000 /dev/urandom > maps/z.map && cp maps/z.map z.copy && "
       "lz4 -q --rm maps/z.map maps/z.map.lz4");
    // The plain and the compressed file hold different text on purpose, which shows which of them
    // was read.
    sh("printf PLAIN > maps/p.map && printf OTHER > o.map && lz4 -q o.map maps/p.map.lz4");
    EXPECT_TRUE(manager->LoadSceneObject("maps/z.map.lz4", 101));
    EXPECT_TRUE(manager->LoadSceneObject("maps/p.map.lz4", 101));
    ASSERT_NO_FATAL_FAILURE(finishLoads(2));
    EXPECT_EQ(hub.count(Loaded), 2u);
    // The cache key is the name as it was asked for, with .lz4 kept.
    const ax::Data* z = MapDataCache::GetInstance()->Get("maps/z.map.lz4");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(z->getBytes()), z->getSize()),
              files->getStringFromFile(_dir.file("z.copy")));
    // The decompressed map was written beside the compressed one, ready for the next load.
    EXPECT_TRUE(files->isFileExist(_dir.file("maps/z.map")));
    // With the map beside it the compressed file is not read.
    const ax::Data* p = MapDataCache::GetInstance()->Get("maps/p.map.lz4");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->getBytes()), p->getSize()), "PLAIN");
}

TEST_F(VKResourceMgrLoadingTest, OneBigImageAPumpCall)
{
    // 1200 x 1200 is 1,440,000 pixels, against 4,096 for the icon, of which one pump takes
    // several.
    sh("convert -size 1200x1200 xc:red PNG24:big.png");
    atlasFiles("table big.png atlas/big1.png 'b1|0|0|10|10|0|0|10|10|0'");
    atlasFiles("table big.png atlas/big2.png 'b2|0|0|10|10|0|0|10|10|0'");
    manager->LoadSceneObject("atlas/big1.png", 106);
    manager->LoadSceneObject("atlas/big2.png", 106);
    ASSERT_NO_FATAL_FAILURE(finishLoads(2));
    // The clock stands still, so it is the image's size and not the time budget that ends this
    // call. The second load stays finished and waiting.
    EXPECT_EQ(hub.count(Loaded), 1u);
    EXPECT_EQ(manager->getFinishedLoadCount(), 1u);
    pump();
    EXPECT_EQ(hub.count(Loaded), 2u);
}

TEST_F(VKResourceMgrLoadingTest, ManyFramesResumeInSixteensWithOneLoaded)
{
    sh("convert -size 160x160 xc:blue PNG24:grid.png");
    std::string lines;
    // Ten columns by ten rows of 16 x 16 cells fill the 160 x 160 image; g99 lies at column 9, row
    // 9, so at (144, 144).
    for (int i = 0; i < 100; ++i)
        lines += fmt::format(" 'g{}|{}|{}|16|16|0|0|16|16|0'", i, (i % 10) * 16, (i / 10) * 16);
    atlasFiles("table grid.png atlas/grid.png" + lines);
    manager->LoadSceneObject("atlas/grid.png", 106);
    startPump();
    ASSERT_TRUE(waitFinished(1));
    // Every reading of the clock passes the budget: 16 frames a call.
    step = 5000;
    // Six calls make 6 x 16 = 96 frames; the seventh makes the last 4 and finishes the load.
    for (int call = 1; call <= 6; ++call)
    {
        pump();
        EXPECT_EQ(hub.count(Loaded), 0u) << call;
        // A load that is part done still counts as waiting, and none of its frames can be found
        // until all of them are made.
        EXPECT_EQ(manager->getFinishedLoadCount(), 1u) << call;
        EXPECT_EQ(frame("g0"), nullptr) << call;
    }
    pump();
    EXPECT_EQ(hub.count(Loaded, "atlas/grid.png"), 1u);
    ASSERT_NE(frame("g99"), nullptr);
    EXPECT_TRUE(frame("g99")->getRect().equals(ax::Rect(144, 144, 16, 16)));
    EXPECT_EQ(VKPlistFramesCache::GetInstance()->GetFramesCount("atlas/grid.png"), 100);
    // One more call shows that the finished load is not announced twice.
    pump();
    EXPECT_EQ(hub.count(Loaded, "atlas/grid.png"), 1u);
}

// Map-layer requests go to the front of the queue: asked A, B, C while every worker is busy,
// they are taken C, B, A, before an ordinary load asked before them.
TEST_F(VKResourceMgrLoadingTest, LayerRequestsAreTakenLastAskedFirst)
{
    makeIcon();
    for (const char* name : {"hold0", "hold1", "hold2", "hold3", "n", "a", "b", "c"})
        atlasFiles(fmt::format("table icon.png atlas/{0}.png '{0}|0|0|8|8|0|0|8|8|0'", name));
    // The workers that take the four "hold" loads wait in the hook until released one by one,
    // so a single worker takes the rest, in queue order. The gate outlives the test's body,
    // which lets every worker go whichever way it ends.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        // Number of workers that have reached the gate; each takes the old value as its ticket.
        int held = 0;
        // Tickets below this number may go on, so release(1) lets ticket 0 through and release(4)
        // lets all four.
        int released = 0;
        std::vector<std::string> taken;
        void release(int count)
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = count;
            changed.notify_all();
        }
    };
    // Shared with the hook, which holds its own copy, so a worker still inside the hook cannot
    // outlive the gate.
    const auto gate = std::make_shared<Gate>();
    // The deleter frees nothing; it opens the gate at the end of the body, even after a failed
    // assertion, so that no worker is still blocked when TearDown() destroys the manager.
    const std::unique_ptr<Gate, void (*)(Gate*)> releaseAll(gate.get(), [](Gate* g) { g->release(4); });
    manager->setLoadTakenHook(
        [gate](const std::string& name)
        {
            std::unique_lock<std::mutex> lock(gate->mutex);
            if (name.find("hold") != std::string::npos)
            {
                const int mine = gate->held++;
                gate->changed.notify_all();
                // The wait gives up the mutex, so the other workers and the test can go on using
                // the gate.
                gate->changed.wait(lock, [&] { return gate->released > mine; });
                return;
            }
            gate->taken.push_back(name);
            gate->changed.notify_all();
        });
    // `done` runs under the gate's mutex, so it may read the counters directly but must not lock
    // it again. The result is false if 30 seconds pass first.
    const auto waitFor = [&gate](auto done)
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        return gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return done(); });
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(manager->LoadSceneObject(fmt::format("atlas/hold{}.png", i), 106));
    // All four workers must be held before the next requests; a free one would take n at once and
    // spoil the order. This relies on the loader having four workers.
    ASSERT_TRUE(waitFor([&] { return gate->held == 4; }));
    // The queue grows as n; a n; b a n; c b a n. Kinds 102 to 104 go in at the front, kind 106 at
    // the back.
    EXPECT_TRUE(manager->LoadSceneObject("atlas/n.png", 106));
    EXPECT_TRUE(manager->LoadSceneObject("atlas/a.png", 102));
    EXPECT_TRUE(manager->LoadSceneObject("atlas/b.png", 103));
    EXPECT_TRUE(manager->LoadSceneObject("atlas/c.png", 104));
    // Frees the worker with ticket 0, while the other three stay held until the order has been
    // checked.
    gate->release(1);
    ASSERT_TRUE(waitFor([&] { return gate->taken.size() == 4; }));
    EXPECT_EQ(gate->taken,
              (std::vector<std::string>{"atlas/c.png", "atlas/b.png", "atlas/a.png", "atlas/n.png"}));
    gate->release(4);
    ASSERT_NO_FATAL_FAILURE(finishLoads(8));
    EXPECT_EQ(hub.count(Loaded), 8u);
}

TEST_F(VKResourceMgrLoadingTest, AFailedTextureStepIsAFailedLoad)
{
    makeIcon();
    atlasFiles("table icon.png atlas/oom.png 'o|0|0|32|32|0|0|32|32|0'");
    // The exception is thrown in the texture step, after a worker has read and decoded the file,
    // so the failure arises in the pump and not in the worker.
    manager->setTextureStepHook([] { throw std::bad_alloc(); });
    manager->LoadAsync("atlas/oom.png", 105, 3, 4);
    ASSERT_NO_FATAL_FAILURE(finishLoads(1));
    EXPECT_EQ(hub.count(Loaded), 0u);
    ASSERT_NE(hub.find(LoadFailed, "atlas/oom.png"), nullptr);
    // The sink hears of the failure with the key and action of the request, 3 and 4.
    EXPECT_EQ(sink.calls, std::vector<std::string>{"failed atlas/oom.png 3 4"});
    EXPECT_EQ(frame("o"), nullptr);
    // Recycled and not marked: the next load goes through.
    manager->setTextureStepHook(nullptr);
    EXPECT_TRUE(manager->LoadSceneObject("atlas/oom.png", 106));
    ASSERT_NO_FATAL_FAILURE(finishLoads(1));
    EXPECT_EQ(hub.count(Loaded, "atlas/oom.png"), 1u);
}

TEST_F(VKResourceMgrLoadingTest, DestroyingWithLoadsQueuedPostsNothing)
{
    makeIcon();
    atlasFiles("table icon.png atlas/q.png 'q|0|0|32|32|0|0|32|32|0'");
    for (int i = 0; i < 40; ++i)
    {
        sh(fmt::format("cp atlas/q.png atlas/q{}.png", i));
        // Odd numbers go in as ordinary loads and even ones as map layers, so both ends of the
        // queue are in use when the manager goes.
        EXPECT_TRUE(manager->LoadSceneObject(fmt::format("atlas/q{}.png", i), i % 2 ? 106 : 103));
    }
    startPump();
    // The timer is running but no load has been taken by a pump yet, so whatever the workers have
    // done must be thrown away.
    VKResourceMgr::DestroyInstance();
    // Further steps would deliver any message, or run any timer, that outlived the manager.
    for (int frameIndex = 0; frameIndex < 3; ++frameIndex)
        pump();
    EXPECT_EQ(hub.count(Loaded) + hub.count(LoadFailed), 0u);
    EXPECT_EQ(frame("q"), nullptr);
}

bool inLoadingBombChild()
{
    return std::getenv("VORN_LOADING_BOMB_CHILD") != nullptr;
}

// Files that claim more than they hold, loaded within a fixed address space.
// The child half: its own suite, so that ctest leaves it to its parent.
class VKResourceMgrLoadingBombChild : public VKResourceMgrLoadingTest
{
};

TEST_F(VKResourceMgrLoadingBombChild, FilesThatClaimTooMuchFail)
{
    if (!inLoadingBombChild())
        GTEST_SKIP() << "runs in the child process of FilesThatClaimTooMuchFailWithinABudget";
    // 30000 x 30000 is 900 million pixels, or 3.6 billion bytes at four bytes each, far more than
    // the cap below allows.
    atlasFiles("bigpng huge.png 30000 30000");
    atlasFiles("table huge.png atlas/claims.png 'c|0|0|1|1|0|0|1|1|0'");
    // The container claims 30,000,000 records and holds one.
    atlasFiles("container huge.png atlas/records.png 30000000 'r|0|0|1|1|0|0|1|1|0'");
    // A plain map file past the largest map (sparse, so it costs no disk).
    sh("mkdir -p maps && truncate -s 200000000 maps/big.map");
    // Four atlases past the pixels of the largest texture (sparse too), loaded at once: each is
    // refused before it is read.
    sh("mkdir -p atlas && for i in 0 1 2 3; do truncate -s 1200000000 atlas/big$i.png; done");
    // 512 << 20 is 536,870,912 bytes. The files are made first, so the tools that make them run
    // without the cap.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{512} << 20));
    vorn::test::LogCapture log;
    EXPECT_TRUE(manager->LoadSceneObject("atlas/claims.png", 106));
    EXPECT_TRUE(manager->LoadSceneObject("atlas/records.png", 106));
    EXPECT_TRUE(manager->LoadSceneObject("maps/big.map", 101));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(manager->LoadSceneObject("atlas/big" + std::to_string(i) + ".png", 106));
    // Two atlases, one map and four sparse atlases make seven loads.
    ASSERT_NO_FATAL_FAILURE(finishLoads(7));
    for (int i = 0; i < 4; ++i)
    {
        const std::string name = "atlas/big" + std::to_string(i) + ".png";
        EXPECT_NE(hub.find(LoadFailed, name), nullptr) << name;
        EXPECT_EQ(log.count("VKResourceMgr: the atlas \"" + name + "\" has 1200000000 bytes, more than the "),
                  1u)
            << log.text();
    }
    EXPECT_NE(hub.find(LoadFailed, "atlas/claims.png"), nullptr);
    EXPECT_NE(hub.find(LoadFailed, "atlas/records.png"), nullptr);
    EXPECT_NE(hub.find(LoadFailed, "maps/big.map"), nullptr);
    EXPECT_EQ(hub.count(Loaded), 0u);
    EXPECT_TRUE(
        log.contains("VKResourceMgr: the map \"maps/big.map\" has 200000000 bytes, past the largest map of "
                     "144000052"))
        << log.text();
    // Names a script unloads, and loads it queues, keep nothing past their bounds.
    for (int i = 0; i < 5000000; ++i)
        manager->SetAtlasLoad(fmt::format("atlas/never-loaded-{:09d}.png", i), false);
    // No pump runs in this loop, so loads the workers have finished stay pending too, and the
    // bound is reached exactly.
    for (size_t i = 0; i < VKResourceMgr::kMaxPendingLoads; ++i)
        ASSERT_TRUE(manager->LoadSceneObject(fmt::format("atlas/absent-{:06d}.png", i), 106)) << i;
    EXPECT_FALSE(manager->LoadSceneObject("atlas/one-more.png", 106));
    EXPECT_TRUE(log.contains("VKResourceMgr: 65536 loads are pending, the most the loader holds; the load of "
                             "\"atlas/one-more.png\" is refused"));
}

TEST(VKResourceMgrLoadingBombTest, FilesThatClaimTooMuchFailWithinABudget)
{
    // Keeps a child from starting another child, should the filter ever match this test.
    if (inLoadingBombChild())
        GTEST_SKIP() << "the parent's test";
    const auto result = vorn::test::runSelf("VORN_LOADING_BOMB_CHILD=1", "VKResourceMgrLoadingBombChild.*");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    // A skipped child would also exit with 0, so the output must show that the test really ran.
    EXPECT_EQ(result.output.find("SKIPPED"), std::string::npos) << result.output;
}

} // namespace

// Stands for the world: what the loader hands over, in order.
class WorldSinkLog : public VKLoadedResourceSink
{
public:
    // Gives back the reference that came with each frame in onAtlasLoaded(); the receiver of the
    // frames owns it.
    ~WorldSinkLog() override
    {
        for (ax::SpriteFrame* frame : held)
            frame->release();
    }
    void onMapDataLoaded(const std::string& name, ax::Data& data) override
    {
        calls.push_back(fmt::format("map {} {}", name, data.getSize()));
    }
    void onFramesCounted(const std::string& name, int32_t count) override
    {
        calls.push_back(fmt::format("count {} {}", name, count));
    }
    void onAtlasLoaded(const std::string& name, bool animationSheet, bool isMapAtlas, ax::Texture2D* texture,
                       std::vector<ax::SpriteFrame*> frames) override
    {
        // The frames are in the engine's cache by now.
        const bool cached = !frames.empty() && ax::SpriteFrameCache::getInstance()->getSpriteFrameByName(
                                                   frames.front()->getName()) == frames.front();
        // The fields after the name are: animation sheet, map atlas, texture present, number of
        // frames, first frame found in the cache. An ordinary atlas of two frames reads "false
        // false true 2 true".
        calls.push_back(fmt::format("atlas {} {} {} {} {} {}", name, animationSheet, isMapAtlas,
                                    texture != nullptr, frames.size(), cached));
        // Kept until the destructor, so the frames stay valid however the caches change.
        held.insert(held.end(), frames.begin(), frames.end());
    }
    void releaseAtlases() override { calls.push_back("release"); }
    void destroyAtlasManagers() override { calls.push_back("destroy"); }
    std::vector<std::string> calls;
    std::vector<ax::SpriteFrame*> held;
};

// Goes before the test's sink, however the test ends.
struct DestroyManagerFirst
{
    // Locals are destroyed in reverse order, so declared after the sink this removes the manager
    // while the sink it points to still exists, even when an assertion ends the test early.
    ~DestroyManagerFirst() { VKResourceMgr::DestroyInstance(); }
};

TEST_F(VKResourceMgrLoadingTest, LoadsReachTheWorldOnlyThroughItsSink)
{
    makeIcon();
    atlasFiles("table icon.png atlas/icon.png 'a|0|0|32|32|0|0|32|32|0' 'b|32|0|16|32|0|0|16|32|0'");
    sh("cp atlas/icon.png atlas/layer.png && cp atlas/icon.png atlas/anim.png && printf MAP > maps/m.map");
    WorldSinkLog world;
    DestroyManagerFirst destroyFirst;
    manager->SetWorldSink(&world);
    EXPECT_TRUE(manager->LoadSceneObject("atlas/icon.png", 106));
    // Each load is finished before the next is asked for; with several workers the order of the
    // calls would otherwise be open.
    ASSERT_NO_FATAL_FAILURE(finishLoads(1));
    EXPECT_TRUE(manager->LoadSceneObject("atlas/layer.png", 103));
    ASSERT_NO_FATAL_FAILURE(finishLoads(1));
    manager->LoadAsync("atlas/anim.png", 105, 1, 2);
    ASSERT_NO_FATAL_FAILURE(finishLoads(1));
    EXPECT_TRUE(manager->LoadSceneObject("maps/m.map", 101));
    ASSERT_NO_FATAL_FAILURE(finishLoads(1));
    EXPECT_TRUE(manager->LoadLocalCacheManifest());
    EXPECT_EQ(hub.count(Loaded), 4u);
    // For each atlas the count comes before the atlas itself. Kind 103 sets the map flag, kind 105
    // the animation flag, and the map's size 3 is the length of "MAP". The "release" comes from
    // LoadLocalCacheManifest().
    EXPECT_EQ(world.calls, (std::vector<std::string>{
                               "count atlas/icon.png 2", "atlas atlas/icon.png false false true 2 true",
                               "count atlas/layer.png 2", "atlas atlas/layer.png false true true 2 true",
                               "count atlas/anim.png 2", "atlas atlas/anim.png true false true 2 true",
                               "map maps/m.map 3", "release"}));
    // The world's managers were never asked.
    EXPECT_TRUE(VKAtlasManager::GetInstance()->getPlistAtlases().empty());
    EXPECT_EQ(MapDataCache::GetInstance()->Get("maps/m.map"), nullptr);
    // Called here so that the last message can be checked; the guard's own call at the end then
    // finds no manager.
    VKResourceMgr::DestroyInstance();
    EXPECT_EQ(world.calls.back(), "destroy");
}

TEST_F(VKResourceMgrLoadingTest, WithoutAWorldSinkLoadsFailAndEachStepSaysSo)
{
    makeIcon();
    atlasFiles("table icon.png atlas/icon.png 'a|0|0|32|32|0|0|32|32|0'");
    sh("printf MAP > maps/m.map");
    manager->SetWorldSink(nullptr);
    vorn::test::LogCapture log;
    // Requests are still accepted without a sink; the loads fail later, in the pump, with one log
    // line each.
    EXPECT_TRUE(manager->LoadSceneObject("atlas/icon.png", 106));
    EXPECT_TRUE(manager->LoadSceneObject("maps/m.map", 101));
    ASSERT_NO_FATAL_FAILURE(finishLoads(2));
    EXPECT_EQ(hub.count(Loaded), 0u);
    EXPECT_EQ(hub.count(LoadFailed), 2u);
    EXPECT_EQ(
        log.count("VKResourceMgr::asyncLoadCall: no world sink is set; the load of \"atlas/icon.png\" fails"),
        1u);
    EXPECT_EQ(
        log.count("VKResourceMgr::asyncLoadCall: no world sink is set; the load of \"maps/m.map\" fails"),
        1u);
    // Nothing was made for nobody, and a failed name may be asked for again.
    EXPECT_EQ(frame("a"), nullptr);
    EXPECT_EQ(_director->getTextureCache()->getTextureForKey("atlas/icon.png"), nullptr);
    EXPECT_EQ(MapDataCache::GetInstance()->Get("maps/m.map"), nullptr);
    EXPECT_TRUE(manager->LoadSceneObject("atlas/icon.png", 106));

    // Succeeds all the same; the step that needs the sink is left out and logged.
    EXPECT_TRUE(manager->LoadLocalCacheManifest());
    EXPECT_EQ(
        log.count("VKResourceMgr::LoadLocalCacheManifest: no world sink is set; the world's atlases stay"),
        1u);
    // Destroyed inside the body because `log` captures the line only while it exists; TearDown()
    // comes too late for that.
    VKResourceMgr::DestroyInstance();
    EXPECT_EQ(
        log.count("VKResourceMgr::DestroyInstance: no world sink is set; the world's atlas managers stay"),
        1u);
}
