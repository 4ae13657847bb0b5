#pragma once

// A ready resource manager over a served tree and an official cache, for the world objects
// that load through it: the Director under Xvfb, the cache index written by the independent
// Python writer, sheets made by ImageMagick and the resource tests' atlas writer.

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "game/resources/VKListenerHub.h"
#include "game/resources/VKResourceMgr.h"
#include "game/world/VKAnimationManager.h"
#include "game/world/VKAtlasManager.h"
#include "game/world/VKPlistFramesCache.h"
#include "game/world/VKWorldResourceSink.h"
#include "tests/game/resources/VKResourceMgrTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::test
{

class WorldResourcesTest : public DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        files = ax::FileUtils::getInstance();
        files->setDefaultResourceRootPath(_dir.path());
        cacheRoot = _dir.file("cache/");
        files->createDirectories(cacheRoot + "official");
        // As the game's scripts do: the channel folders and the cache before the shipped tree.
        files->setSearchPaths({cacheRoot + "dev_3/", cacheRoot + "official/", cacheRoot});
        for (int i = 0; i < 100; ++i)
            VKListenerHub::GetInstance()->Dispatch();
        mgr = VKResourceMgr::GetInstance();
        mgr->SetWorldSink(VKWorldResourceSink::GetInstance());
    }
    void TearDown() override
    {
        for (int i = 0; i < 100; ++i)
            VKListenerHub::GetInstance()->Dispatch();
        VKResourceMgr::DestroyInstance();
        VKAnimationManager::DestroyInstance();
        VKPlistFramesCache::DestroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::SpriteFrameCache::destroyInstance();
        DirectorGLFixture::TearDown();
    }

    void sh(const std::string& command) const
    {
        const auto result = runCommand("cd " + shellQuote(_dir.path()) + " && " + command + " 2>&1");
        ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
    }
    // An atlas file in the official cache: IMAGE's bytes and a CRLF frame table.
    void atlasInCache(const std::string& image, const std::string& name, const std::string& records) const
    {
        sh("mkdir -p \"$(dirname " + shellQuote("cache/official/" + name) + ")\" && /usr/bin/python3 " +
           shellQuote(std::string(VORN_RESOURCES_TEST_DIR) + "/atlas_files.py") + " table " +
           shellQuote(image) + " " + shellQuote("cache/official/" + name) + " " + records);
    }
    // Serves the official channel listing `listed` (with random assets), writes the official
    // cache index listing `cached`, and runs the start-up until the manager is ready.
    void ready(const std::vector<std::string>& listed,
               const std::vector<std::pair<std::string, size_t>>& assets,
               const std::vector<std::string>& cached)
    {
        // One Python run: each start costs a second on a loaded machine.
        using resmgr::ServedTree;
        const std::string off = tree.www.file("off/webres/");
        const std::string dev = tree.www.file("dev/webres/");
        std::string code = ServedTree::indexScript(off + "webres_project.bin", listed) +
                           ServedTree::versionScript(off + "webres_version.manifest", "2") +
                           ServedTree::indexScript(dev + "webres_project.bin", {}) +
                           ServedTree::versionScript(dev + "webres_version.manifest", "2") +
                           ServedTree::indexScript(cacheRoot + "official/webres_cache.bin", cached);
        for (const auto& [name, size] : assets)
            code += "p = " + ServedTree::pyText(off + "assets/" + name) +
                    "\nos.makedirs(os.path.dirname(p), exist_ok=True)\nopen(p, 'wb').write(os.urandom(" +
                    std::to_string(size) + "))\n";
        ServedTree::runPython(code);
        bool done = false;
        mgr->SetInitCall([&](int32_t, const std::string&) { done = true; });
        mgr->InitManifest(tree.base("off"), tree.base("dev"), 3);
        ASSERT_TRUE(stepUntil([&] { return done; }));
        mgr->SetInitCall(nullptr);
        ASSERT_TRUE(mgr->IsReadyForDynamicDownload());
    }
    // One frame of the game's core update: the scheduler (loader pump, downloader), then the
    // hub's delivery; the autorelease pool drained as the frame's end does.
    void step(float dt = 1.0f / 60)
    {
        _director->getScheduler()->update(dt);
        VKListenerHub::GetInstance()->Dispatch();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    bool stepUntil(const std::function<bool()>& done, int seconds = 30)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            step();
            std::this_thread::yield();
        }
        return true;
    }
    // Puts the image file into the texture cache under the key.
    void cacheTexture(const std::string& imagePath, const std::string& key) const
    {
        ax::Image image;
        ASSERT_TRUE(image.initWithImageFile(imagePath));
        ASSERT_NE(_director->getTextureCache()->addImage(&image, key), nullptr);
    }

    ax::FileUtils* files = nullptr;
    std::string cacheRoot;
    resmgr::ServedTree tree;
    VKResourceMgr* mgr = nullptr;
};

} // namespace vorn::test
