#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Scheduler.h"
#include "game/resources/AssetsManagerEx.h"
#include "game/resources/EventListenerAssetsManagerEx.h"
#include "tests/engine/services/DownloaderTestSupport.h"
#include "tests/game/resources/ResourcesTestSupport.h"
#include "tests/support/LogCapture.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test
{

// One event as a listener saw it.
struct UpdateEvent
{
    int code;
    std::string assetId;
    std::string message;
    float percent;
    float percentByFile;
    const void* manager;
};

// A resource server (nginx over www/) and the helpers that write module trees with
// tests/game/resources/hot_update_tree.py.
class HotUpdateTest : public ResourcesTest
{
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        www = dir.file("www/");
        python("import os; os.makedirs('www', exist_ok=True)");
        nginx = std::make_unique<download::NginxServer>(www);
        ASSERT_NE(nginx->port, 0);
        base = nginx->url("");
        if (!base.empty() && base.back() == '/')
            base.pop_back();
        storage = dir.file("store/");
        // The Director turns its dispatcher on with a view; the tests have none.
        ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
        wasEnabled = dispatcher->isEnabled();
        dispatcher->setEnabled(true);
    }

    void TearDown() override
    {
        ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
        for (ax::EventListener* listener : listeners)
            dispatcher->removeEventListener(listener);
        listeners.clear();
        dispatcher->setEnabled(wasEnabled);
        for (ax::extension::AssetsManagerEx* manager : managers)
            manager->release();
        managers.clear();
        drainPool();
        nginx.reset();
        ResourcesTest::TearDown();
    }

    static void drainPool() { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Writes a module tree: the version and project manifests at the root, the asset files
    // under assetRoot. spec is the JSON body without "root" (see the script).
    void writeTree(const std::string& root, const std::string& spec) const
    {
        const auto result =
            runCommand("python3 " + shellQuote(VORN_RESOURCES_TEST_DIR "/hot_update_tree.py") + " " +
                       shellQuote("{\"root\": \"" + root + "\", " + spec + "}"));
        ASSERT_EQ(result.status, 0) << result.output;
    }

    // The server side of module mod: manifests at www's root, assets under assets/mod/.
    void serve(const std::string& mod, const std::string& version, const std::string& assets,
               const std::string& extra = "") const
    {
        writeTree(www, "\"version\": \"" + version + "\", \"manifestName\": \"vk_" + mod +
                           "_project.manifest\", \"versionName\": \"vk_" + mod + "_version.manifest\", " +
                           "\"assetRoot\": \"assets/" + mod + "\", \"assets\": {" + assets + "}" + extra);
    }

    // The copy of the project manifest that the package ships, in the resource root.
    void ship(const std::string& mod, const std::string& version, const std::string& assets) const
    {
        writeTree(dir.path(), "\"version\": \"" + version + "\", \"manifestName\": \"vk_" + mod +
                                  "_project.manifest\", \"assets\": {" + assets + "}");
    }

    // A manager of the module with a listener that records its events.
    ax::extension::AssetsManagerEx* makeManager(const std::string& mod, std::vector<UpdateEvent>& events,
                                                const std::string& storagePath = {})
    {
        auto* manager =
            ax::extension::AssetsManagerEx::create(mod, base, storagePath.empty() ? storage : storagePath);
        manager->retain();
        managers.push_back(manager);
        listen(manager, events);
        return manager;
    }

    void listen(ax::extension::AssetsManagerEx* manager, std::vector<UpdateEvent>& events)
    {
        auto* listener = ax::extension::EventListenerAssetsManagerEx::create(
            manager,
            [&events](ax::extension::EventAssetsManagerEx* event)
            {
                events.push_back({static_cast<int>(event->getEventCode()), event->getAssetId(),
                                  event->getMessage(), event->getPercent(), event->getPercentByFile(),
                                  event->getAssetsManagerEx()});
            });
        ax::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
        listeners.push_back(listener);
    }

    // Steps the scheduler by dt until the condition holds; false after 30 s.
    template <typename Condition>
    static bool pump(Condition done, float dt = 1.0f / 60)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            scheduler->update(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    static bool sawCode(const std::vector<UpdateEvent>& events, int code)
    {
        for (const UpdateEvent& event : events)
            if (event.code == code)
                return true;
        return false;
    }

    static size_t countCode(const std::vector<UpdateEvent>& events, int code)
    {
        size_t n = 0;
        for (const UpdateEvent& event : events)
            n += event.code == code ? 1 : 0;
        return n;
    }

    // The codes other than progress, in order.
    static std::vector<int> milestones(const std::vector<UpdateEvent>& events)
    {
        std::vector<int> codes;
        for (const UpdateEvent& event : events)
            if (event.code != 5)
                codes.push_back(event.code);
        return codes;
    }

    // Every file and folder under the folder, relative, sorted.
    std::string listTree(const std::string& folder) const
    {
        return python("import os\nout = []\nfor d, ds, fs in os.walk(" + pyText(folder) +
                      "):\n    for n in ds + fs:\n        out.append(os.path.relpath(os.path.join(d, n), " +
                      pyText(folder) + "))\nprint(' '.join(sorted(out)))");
    }

    std::string www;
    std::string base;
    std::string storage;
    std::unique_ptr<download::NginxServer> nginx;
    std::vector<ax::extension::AssetsManagerEx*> managers;
    std::vector<ax::EventListener*> listeners;
    LogCapture capture;
    bool wasEnabled = false;
};

} // namespace vorn::test
