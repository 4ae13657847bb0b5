/*
 * Drives scene objects (tiles, small tiles, map objects, map data, mini map) from creation to
 * ready or failed, and checks state, callbacks and lifetime. An object learns of its resource in
 * two ways: LoadResource, which may call back at once, or messages posted to VKListenerHub, which
 * wait in a queue until Dispatch hands them to the registered objects. SceneObjectCalls records
 * what the callbacks saw, so the tests compare whole call lists and notice extra calls as well as
 * lost ones. The singletons, the autorelease pool and the script engine are shared state, so the
 * order of steps inside a test matters.
 */
#include "game/world/VKSceneObject.h"

#include "engine/base/ScriptEngineManager.h"
#include "game/resources/VKListenerHub.h"
#include "game/world/MapDataCache.h"
#include "game/world/VKMapData.h"
#include "game/world/VKMiniMap.h"
#include "game/world/VKPlistImage.h"
#include "game/world/VKSceneMapObjects.h"
#include "game/world/VKSceneMapSmallTiles.h"
#include "game/world/VKSceneMapTiles.h"
#include "tests/engine/base/RecordingScriptEngine.h"
#include "tests/game/world/WorldResourcesTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::WorldResourcesTest;

// What an object's callbacks saw: "ready name" or "error name", with the state then.
struct SceneObjectCalls
{
    // Both lambdas keep the raw pointers to this recorder and to the object, and neither is
    // retained. The recorder must therefore stay in place, uncopied, for as long as the object can
    // still call back.
    void attach(VKSceneObject* object)
    {
        object->SetReadyCall(
            [this, object](ax::Object* from, const std::string& name) {
                // The state is read while the callback runs, not afterwards, so a test can tell
                // whether the object changed state before or after it called.
                seen.push_back({"ready " + name, object->getState(), from == object});
            });
        object->SetErrorCall(
            [this, object](ax::Object* from, const std::string& name) {
                seen.push_back({"error " + name, object->getState(), from == object});
            });
    }
    struct Call
    {
        std::string what;
        int32_t state;
        bool fromItself;
    };
    std::vector<std::string> whats() const
    {
        std::vector<std::string> out;
        for (const Call& call : seen)
            out.push_back(call.what);
        return out;
    }
    std::vector<Call> seen;
};

// A scene object of its own class, so the test sees when it is destroyed.
class ProbeSceneObject : public VKStandardSceneObject
{
public:
    // The flag belongs to the caller and is written by the destructor, so it must outlive the
    // object.
    explicit ProbeSceneObject(bool* destroyed) : _destroyed(destroyed) {}
    ~ProbeSceneObject() override { *_destroyed = true; }

private:
    bool* _destroyed;
};

class VKSceneObjectTest : public WorldResourcesTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function; the wrapper also
        // stops this one before it runs a command in a fixture that is half set up.
        ASSERT_NO_FATAL_FAILURE(WorldResourcesTest::SetUp());
        // The 8 x 8 size matches the frames in the tests' atlas tables, which all cover 0|0|8|8.
        sh("convert -size 8x8 xc:red PNG32:red.png");
    }
};

TEST_F(VKSceneObjectTest, TheStateTableFromCreationToReady)
{
    atlasInCache("red.png", "scene/smtiles/S_1_0_9.png", "'S_1_000000.png|0|0|8|8|0|0|8|8|0'");
    ASSERT_NO_FATAL_FAILURE(ready({"scene/objects/O_1_0_9.png", "scene/smtiles/S_1_0_9.png"},
                                  {{"scene/objects/O_1_0_9.png", 0}}, {"scene/smtiles/S_1_0_9.png"}));
    sh("/usr/bin/python3 " +
       vorn::test::shellQuote(std::string(VORN_RESOURCES_TEST_DIR) + "/atlas_files.py") + " table red.png " +
       vorn::test::shellQuote(tree.assetPath("off", "scene/objects/O_1_0_9.png")) +
       " 'O_1_000000.png|0|0|8|8|0|0|8|8|0'");
    vorn::test::resmgr::HubLog hub;

    // Ready at creation: the ready callback runs inside LoadResource and nothing is asked.
    ASSERT_NO_FATAL_FAILURE(cacheTexture(_dir.file("red.png"), "scene/tiles/T_1_0_9.png"));
    VKSceneMapTiles* tiles = VKSceneMapTiles::create("scene/tiles/T_1_0_9.png");
    ASSERT_NE(tiles, nullptr);
    // create leaves its reference to the autorelease pool, so an object that must survive frame
    // steps is retained here and released at the end. The unlisted object below needs no retain,
    // as it is finished with before the first step.
    tiles->retain();
    EXPECT_EQ(tiles->getKind(), 104);
    // Ready before any LoadResource: the texture was cached under the same name before create ran,
    // so creation itself finds it.
    EXPECT_TRUE(tiles->IsReady());
    SceneObjectCalls tileCalls;
    tileCalls.attach(tiles);
    EXPECT_TRUE(tiles->LoadResource());
    EXPECT_EQ(tileCalls.whats(), std::vector<std::string>{"ready scene/tiles/T_1_0_9.png"});
    EXPECT_TRUE(tileCalls.seen[0].fromItself);

    // A refused request: the error callback inside LoadResource, the state stays 1.
    VKSceneMapObjects* unlisted = VKSceneMapObjects::create("scene/objects/none.png");
    ASSERT_NE(unlisted, nullptr);
    SceneObjectCalls unlistedCalls;
    unlistedCalls.attach(unlisted);
    // LoadResource returns true for a refused request just as for a ready object. The result does
    // not tell the outcome; only the callback does.
    EXPECT_TRUE(unlisted->LoadResource());
    EXPECT_EQ(unlistedCalls.whats(), std::vector<std::string>{"error scene/objects/none.png"});
    EXPECT_EQ(unlisted->getState(), VKSceneObject::Downloading);

    // Downloaded from the server, then loaded: 1, then 3, then ready.
    VKSceneMapObjects* objects = VKSceneMapObjects::create("scene/objects/O_1_0_9.png");
    objects->retain();
    SceneObjectCalls objectCalls;
    objectCalls.attach(objects);
    EXPECT_TRUE(objects->LoadResource());
    EXPECT_EQ(objects->getState(), VKSceneObject::Downloading);
    EXPECT_TRUE(stepUntil([&] { return !objectCalls.seen.empty(); }));
    // A fatal check, because the next line reads seen[0].
    ASSERT_EQ(objectCalls.whats(), std::vector<std::string>{"ready scene/objects/O_1_0_9.png"});
    EXPECT_EQ(objectCalls.seen[0].state, VKSceneObject::Ready);
    EXPECT_EQ(hub.count(DownloadStarted, "scene/objects/O_1_0_9.png"), 1u);
    EXPECT_EQ(tree.requestsFor("/assets/scene/objects/O_1_0_9.png").size(), 1u);
    objects->release();

    // In the official cache: loaded at once, never downloaded.
    VKSceneMapSmallTiles* small = VKSceneMapSmallTiles::create("scene/smtiles/S_1_0_9.png");
    small->retain();
    SceneObjectCalls smallCalls;
    smallCalls.attach(small);
    EXPECT_TRUE(small->LoadResource());
    // The state goes straight to Loading, where the object that had to be fetched first stood at
    // Downloading after the same call.
    EXPECT_EQ(small->getState(), VKSceneObject::Loading);
    EXPECT_TRUE(stepUntil([&] { return !smallCalls.seen.empty(); }));
    EXPECT_EQ(smallCalls.whats(), std::vector<std::string>{"ready scene/smtiles/S_1_0_9.png"});
    EXPECT_TRUE(small->IsReady());
    EXPECT_TRUE(tree.requestsFor("S_1_0_9").empty());
    small->release();

    // The map data object is ready when the map-data cache holds its bytes.
    ax::Data bytes;
    bytes.copy(reinterpret_cast<const uint8_t*>("map"), 3);
    // The cache is looked up by full name: the object for maps/m.map is ready, while the one for
    // maps/other.map, created with the same entry present, is not.
    ASSERT_TRUE(MapDataCache::GetInstance()->Put("maps/m.map", bytes));
    VKMapData* map = VKMapData::create("maps/m.map");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getKind(), 101);
    EXPECT_TRUE(map->IsReady());
    EXPECT_FALSE(VKMapData::create("maps/other.map")->IsReady());
    MapDataCache::DestroyInstance();

    // Empty names: no object, no registration.
    EXPECT_EQ(VKSceneMapTiles::create(""), nullptr);
    EXPECT_EQ(VKSceneMapSmallTiles::create(""), nullptr);
    EXPECT_EQ(VKSceneMapObjects::create(""), nullptr);
    EXPECT_EQ(VKMapData::create(""), nullptr);
    EXPECT_EQ(VKMiniMap::create(""), nullptr);
    EXPECT_EQ(VKPlistImage::create(""), nullptr);
    // A refused SetResource leaves the earlier registration's name in place rather than clearing
    // it.
    EXPECT_FALSE(tiles->SetResource("", 104));
    EXPECT_EQ(tiles->getResourceName(), "scene/tiles/T_1_0_9.png");
    tiles->release();
}

TEST_F(VKSceneObjectTest, OnlyMessagesOfItsKindAndExactNameCount)
{
    atlasInCache("red.png", "scene/tiles/a.png", "'T_9_000000.png|0|0|8|8|0|0|8|8|0'");
    ASSERT_NO_FATAL_FAILURE(ready({}, {}, {"scene/tiles/a.png"}));
    VKListenerHub* hub = VKListenerHub::GetInstance();
    VKSceneMapTiles* tiles = VKSceneMapTiles::create("scene/tiles/a.png");
    tiles->retain();
    SceneObjectCalls calls;
    calls.attach(tiles);

    struct Case
    {
        const char* label;
        std::function<void()> post;
        std::vector<std::string> calls;
        int32_t state;
    };
    const std::string name = "scene/tiles/a.png";
    // The cases run in order on one object, and the state carries over. The first five must leave
    // it Idle; "loaded" makes it Ready; "given up" then takes it from Ready to DownloadError, and
    // "load failed" from there to LoadError. Reordering them changes the expected states. The
    // lambdas hold name and hub by reference, so both must stay in scope.
    const std::vector<Case> cases = {
        {"another kind", [&] { hub->PostName(Loaded, 105, name.c_str()); }, {}, VKSceneObject::Idle},
        {"a prefix", [&] { hub->PostName(Loaded, 104, "scene/tiles/a"); }, {}, VKSceneObject::Idle},
        {"a longer name", [&] { hub->PostName(Loaded, 104, "scene/tiles/a.png2"); }, {}, VKSceneObject::Idle},
        {"progress", [&] { hub->PostProgress(104, 1, 2, 3, name.c_str()); }, {}, VKSceneObject::Idle},
        {"started", [&] { hub->PostName(DownloadStarted, 104, name.c_str()); }, {}, VKSceneObject::Idle},
        {"loaded",
         [&] { hub->PostName(Loaded, 104, name.c_str()); },
         {"ready " + name},
         VKSceneObject::Ready},
        // A ready object falls back on a later failure.
        {"given up",
         [&] { hub->PostError(DownloadFailed, 104, -3, name.c_str(), "gone"); },
         {"error " + name},
         VKSceneObject::DownloadError},
        {"load failed",
         [&] { hub->PostError(LoadFailed, 104, 0, name.c_str(), ""); },
         {"error " + name},
         VKSceneObject::LoadError},
    };
    for (const Case& c : cases)
    {
        calls.seen.clear();
        c.post();
        hub->Dispatch();
        EXPECT_EQ(calls.whats(), c.calls) << c.label;
        EXPECT_EQ(tiles->getState(), c.state) << c.label;
        if (!calls.seen.empty())
        {
            // The state seen inside the callback equals the final one, so the object must set its
            // state before it calls out.
            EXPECT_EQ(calls.seen[0].state, c.state) << c.label;
        }
    }

    // Message 3 starts the load itself; the message 5 it ends with makes the object ready once.
    calls.seen.clear();
    hub->PostName(Downloaded, 104, name.c_str());
    hub->Dispatch();
    EXPECT_EQ(tiles->getState(), VKSceneObject::Loading);
    EXPECT_TRUE(calls.seen.empty());
    // The object is Ready here, but the test runs five more steps so that a second ready call
    // arriving late would still show up in the list below.
    EXPECT_TRUE(stepUntil([&] { return tiles->IsReady(); }));
    for (int i = 0; i < 5; ++i)
        step();
    EXPECT_EQ(calls.whats(), std::vector<std::string>{"ready " + name});
    EXPECT_NE(_director->getTextureCache()->getTextureForKey(name), nullptr);

    // Short or foreign payloads are not read.
    EXPECT_FALSE(tiles->OnMessage(Loaded, "x", 1));
    EXPECT_FALSE(tiles->OnMessage(ResourceMgrReady, nullptr, 0));
    tiles->release();
}

TEST_F(VKSceneObjectTest, ARegistrationTwiceIsHandledTwiceAndLeavesNothingBehind)
{
    ASSERT_NO_FATAL_FAILURE(ready({}, {}, {}));
    VKListenerHub* hub = VKListenerHub::GetInstance();
    VKMiniMap* mini = VKMiniMap::create("maps/m_mini.png");
    ASSERT_NE(mini, nullptr);
    mini->retain();
    EXPECT_EQ(mini->getKind(), 100);
    EXPECT_EQ(mini->GetData(), nullptr);
    // create has already registered the object once; this second init registers it again for the
    // same name. One posted message is therefore delivered twice and gives two ready calls.
    EXPECT_TRUE(mini->init("maps/m_mini.png"));
    SceneObjectCalls calls;
    calls.attach(mini);
    hub->PostName(Loaded, 100, "maps/m_mini.png");
    hub->Dispatch();
    EXPECT_EQ(calls.whats(), (std::vector<std::string>{"ready maps/m_mini.png", "ready maps/m_mini.png"}));

    // Destroyed while messages for it wait: the hub holds none of its registrations.
    hub->PostName(Loaded, 100, "maps/m_mini.png");
    hub->PostError(LoadFailed, 100, 0, "maps/m_mini.png", "");
    // Kept only as a key for RemoveListener. The object is gone when the loop uses it, so it must
    // not be dereferenced.
    IVKListener* listener = mini;
    mini->release();
    // release gives back the test's own reference and clearing the pool drops the one from create;
    // only both together destroy the object.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    for (int32_t id = DownloadStarted; id <= LoadFailed; ++id)
        EXPECT_FALSE(hub->RemoveListener(listener, id)) << id;
    // The two messages posted before the destruction are delivered now and must reach nobody: the
    // count stays at the two calls recorded earlier.
    hub->Dispatch();
    EXPECT_EQ(calls.seen.size(), 2u);
}

TEST_F(VKSceneObjectTest, ACallbackThatReleasesItsObjectFinishesFirst)
{
    ASSERT_NO_FATAL_FAILURE(ready({}, {}, {}));
    VKListenerHub* hub = VKListenerHub::GetInstance();
    struct Case
    {
        const char* label;
        std::function<void(VKSceneObject*)> run;
    };
    const std::vector<Case> cases = {
        // The refused request's error callback runs inside LoadResource.
        {"LoadResource", [](VKSceneObject* object) { object->LoadResource(); }},
        {"OnMessage",
         [hub](VKSceneObject*)
         {
             hub->PostName(Loaded, 102, "scene/objects/gone.png");
             hub->Dispatch();
         }},
    };
    for (const Case& c : cases)
    {
        bool destroyed = false;
        // Made with new and never put in the pool, so the object has a single reference and the
        // release in the callback is the last one the test holds. LoadResource and OnMessage must
        // keep the object alive themselves until the callback has returned.
        auto* object = new ProbeSceneObject(&destroyed);
        ASSERT_TRUE(object->SetResource("scene/objects/gone.png", 102));
        // Starts as true so that a callback that never runs fails the test instead of passing
        // unnoticed.
        bool destroyedInCall = true;
        const auto releaseIt = [&](ax::Object* from, const std::string&)
        {
            from->release();
            destroyedInCall = destroyed;
        };
        // One function serves both callbacks: the refused load ends in the error call, the posted
        // Loaded message in the ready call. Each case makes a fresh object, as the one before it
        // is destroyed.
        object->SetReadyCall(releaseIt);
        object->SetErrorCall(releaseIt);
        c.run(object);
        EXPECT_FALSE(destroyedInCall) << c.label;
        EXPECT_TRUE(destroyed) << c.label;
    }
}

TEST_F(VKSceneObjectTest, LuaHandlersGoThroughTheScriptEngine)
{
    vorn::test::ScriptRecord record;
    ax::ScriptEngineManager::getInstance()->setScriptEngine(new vorn::test::RecordingScriptEngine(&record));
    {
        VKSceneMapTiles* tiles = VKSceneMapTiles::create("scene/tiles/h.png");
        tiles->SetLuaReadyHandler(11);
        tiles->SetLuaErrorHandler(12);
        // This object has no handlers set, so it must add nothing to the removed list, which holds
        // just 11 and 12.
        VKSceneMapTiles::create("scene/tiles/none.png");
        // Neither object was retained, so clearing the pool destroys both, and that is when the
        // handlers are handed back to the engine.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    EXPECT_EQ(record.removedHandlers, (std::vector<int>{11, 12}));
    // Takes the recording engine out of the manager while record, which it writes to, is still in
    // scope; later tests then start without it.
    ax::ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
}

} // namespace
