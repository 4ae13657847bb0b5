/*
 * Runs the texture cache on a real OpenGL context and real files: ImageMagick or etc1tool write
 * images into a temp folder, the cache loads them, and the tests compare pointers, reference
 * counts, log text, the cache's description and pixels read back from the GPU. The fixture gives a
 * test its own cache and points the file search at the temp folder, so short names resolve there.
 * Asynchronous loads pass through a loader thread and come back when the Director's scheduler is
 * stepped, which the tests do by hand on their own thread. The Director, the file utilities and
 * the autorelease pool are shared by the whole process, so tear-down joins the loader first and
 * then takes them down in a fixed order.
 */
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Texture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// Holds a cache made with new, apart from the one the Director owns, so the fixture has the one
// reference to it and must release it.
class TextureCacheTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base only leaves the base's SetUp. The macro makes this function
        // return too, so no cache is made without a working context; _cache then stays null and
        // TearDown skips it.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        // The temp folder becomes the sole search path. Its path ends in a slash, as file names
        // are joined straight onto it throughout.
        ax::FileUtils::getInstance()->setSearchPaths({_dir.path()});
        _cache = new ax::TextureCache();
    }

    void TearDown() override
    {
        if (_cache)
        {
            // The loader thread must be joined before the release, since it works on behalf of
            // this cache. A cache that never started a loader may be told to quit as well.
            _cache->waitForQuit();
            _cache->release();
        }
        _cache = nullptr;
        // Textures delivered asynchronously are still held by the autorelease pool. Clearing it
        // here frees them while the base fixture is still up, as deleting their OpenGL names needs
        // the context.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // The Director goes before the file utilities: its own texture cache can have a loader
        // that is still reading through them.
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // A width x height RGBA PNG in one colour, written by ImageMagick into the temp folder.
    std::string makePng(const std::string& name, int width, int height, const std::string& colour = "red")
    {
        const std::string path = _dir.path() + name;
        // mkdir lets a name carry a folder, as "sub/a.png" does. The PNG32: prefix makes
        // ImageMagick write 8-bit RGBA even for an opaque single colour, which it could otherwise
        // store in a smaller format.
        const std::string command = "mkdir -p \"$(dirname " + shellQuote(path) + ")\" && convert -size " +
                                    std::to_string(width) + "x" + std::to_string(height) + " " +
                                    shellQuote("xc:" + colour) + " " + shellQuote("PNG32:" + path) + " 2>&1";
        auto result = runCommand(command);
        // ASSERT cannot be used in a function that returns a value, so a failed command is
        // recorded, with its output, and the path is returned all the same.
        EXPECT_EQ(result.status, 0) << result.output;
        return path;
    }

    // Steps the Director's scheduler until done() holds or five seconds have passed.
    static bool pumpUntil(const std::function<bool()>& done)
    {
        ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The condition is tested before the clock and before a step, so one that already holds
        // returns true without touching the scheduler.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // One step of a sixtieth of a second stands in for a frame. Finished loads call back
            // from inside this update, on the test's thread, so the callbacks can write to local
            // variables without a lock.
            scheduler->update(1.0f / 60.0f);
            std::this_thread::yield();
        }
        return true;
    }

    // Members are destroyed after TearDown has run, so the folder and its files outlast the loader
    // thread.
    vorn::test::TempDir _dir;
    // Null before SetUp completes, and again in a test that releases the cache itself; TearDown
    // relies on that to avoid a second release.
    ax::TextureCache* _cache = nullptr;
};

TEST_F(TextureCacheTest, OneEntryPerFullPath)
{
    const std::string full = makePng("sub/a.png", 3, 2);
    // With the subfolder as a second search path, "a.png" and "sub/a.png" both resolve to the same
    // full path, which is what the cache uses as the key.
    ax::FileUtils::getInstance()->setSearchPaths({_dir.path(), _dir.path() + "sub/"});

    ax::Texture2D* viaRoot = _cache->addImage("sub/a.png");
    ASSERT_NE(viaRoot, nullptr);
    EXPECT_EQ(_cache->addImage("a.png"), viaRoot);
    EXPECT_EQ(_cache->addImage(full), viaRoot);
    EXPECT_EQ(viaRoot->getPixelsWide(), 3);
    EXPECT_EQ(viaRoot->getPixelsHigh(), 2);
    // The cache holds the only reference.
    EXPECT_EQ(viaRoot->getReferenceCount(), 1u);
    EXPECT_EQ(_cache->getDescription(), "<TextureCache | Number of textures = 1>");

    // Lookups resolve names in the same way as loads do, so the short name finds an entry that was
    // first loaded under another name.
    EXPECT_EQ(_cache->getTextureForKey("a.png"), viaRoot);
    EXPECT_EQ(_cache->getTextureForKey(full), viaRoot);
    EXPECT_EQ(_cache->getTextureFilePath(viaRoot), full);
    EXPECT_EQ(_cache->getTextureFilePath(nullptr), "");
    EXPECT_EQ(_cache->getTextureForKey("missing.png"), nullptr);
}

TEST_F(TextureCacheTest, SynchronousFailuresStoreNothing)
{
    // This file exists but holds no image, which separates a decoding failure from a failed
    // search.
    _dir.write("broken.png", "not an image at all");
    vorn::test::LogCapture cap;
    // A missing file is named, by a name no search path resolves and by its full path.
    EXPECT_EQ(_cache->addImage("missing.png"), nullptr);
    EXPECT_EQ(cap.count("TextureCache: can't find the image \"missing.png\""), 1u) << cap.text();
    EXPECT_EQ(_cache->addImage(_dir.file("gone.png")), nullptr);
    EXPECT_EQ(cap.count("TextureCache: can't find the image \"" + _dir.file("gone.png") + "\""), 1u)
        << cap.text();
    // One that does not decode is the decoder's to report.
    EXPECT_EQ(_cache->addImage("broken.png"), nullptr);
    // The count is still the two from the missing files: the broken one was found, so it must not
    // be reported as missing.
    EXPECT_EQ(cap.count("can't find"), 2u) << cap.text();
    EXPECT_EQ(_cache->getDescription(), "<TextureCache | Number of textures = 0>");

    ax::Data bytes;
    const char junk[] = "junk";
    // sizeof counts the closing zero too, so five bytes are copied. They are not an image, and the
    // failed load must leave no entry under its key.
    bytes.copy(reinterpret_cast<const uint8_t*>(junk), sizeof(junk));
    EXPECT_EQ(_cache->addImage(bytes, "junk"), nullptr);
    EXPECT_EQ(_cache->getTextureForKey("junk"), nullptr);
}

TEST_F(TextureCacheTest, ImageAndDataKeysAreTakenAsGiven)
{
    const std::string full = makePng("b.png", 4, 4);
    auto bytes = vorn::test::TempDir::read(full);
    ax::Data data;
    data.copy(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

    ax::Texture2D* fromData = _cache->addImage(data, "from-data");
    ASSERT_NE(fromData, nullptr);
    EXPECT_EQ(fromData->getPixelsWide(), 4);
    // A second call with a known key returns the texture already stored under it.
    EXPECT_EQ(_cache->addImage(data, "from-data"), fromData);

    auto* image = new ax::Image();
    ASSERT_TRUE(image->initWithImageFile(full));
    ax::Texture2D* fromImage = _cache->addImage(image, "from-image");
    // The image is released straight after the call; the texture must be complete without it.
    image->release();
    ASSERT_NE(fromImage, nullptr);
    EXPECT_NE(fromImage, fromData);
    EXPECT_EQ(_cache->getTextureForKey("from-image"), fromImage);
    // Keys made from images and data are not file paths: the file itself is not cached.
    EXPECT_EQ(_cache->getTextureForKey("b.png"), nullptr);
}

TEST_F(TextureCacheTest, BuiltInTextures)
{
    ax::Texture2D* dummy = _cache->getDummyTexture();
    ASSERT_NE(dummy, nullptr);
    // The built-in textures are made on first request and then kept as ordinary entries under
    // their own keys, so a repeated call returns the same object.
    EXPECT_EQ(_cache->getDummyTexture(), dummy);
    EXPECT_EQ(_cache->getTextureForKey("/dummy-texture"), dummy);
    EXPECT_EQ(dummy->getPixelsWide(), 1);
    EXPECT_EQ(dummy->getPixelsHigh(), 1);

    ax::Texture2D* white = _cache->getWhiteTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(_cache->getWhiteTexture(), white);
    EXPECT_EQ(_cache->getTextureForKey("/white-texture"), white);

    ax::Texture2D* grey = _cache->getWhiteTexture("K", 128);
    ASSERT_NE(grey, nullptr);
    EXPECT_NE(grey, white);
    // The value counts only when the key is new. "K" was made with 128, so asking for it with 7
    // returns the grey texture unchanged, as the read-back below confirms.
    EXPECT_EQ(_cache->getWhiteTexture("K", 7), grey);
    EXPECT_EQ(grey->getPixelsWide(), 2);
    EXPECT_EQ(grey->getPixelsHigh(), 2);
    EXPECT_EQ(_cache->getDescription(), "<TextureCache | Number of textures = 3>");

    struct Case
    {
        ax::Texture2D* texture;
        uint8_t rgba[4];
    };
    // The expected pixels: the dummy is fully transparent black, while the number given for the
    // grey one fills red, green and blue and leaves alpha at 255.
    const Case cases[] = {{dummy, {0, 0, 0, 0}}, {white, {255, 255, 255, 255}}, {grey, {128, 128, 128, 255}}};
    for (const Case& c : cases)
    {
        // Read back what reached the GPU; the state cache is not used again in this test.
        auto handle = static_cast<GLuint>(c.texture->getBackendTexture()->getHandler());
        const int pixels = c.texture->getPixelsWide() * c.texture->getPixelsHigh();
        // The buffer starts at 0x5A, which is 90 and none of the expected 0, 128 or 255, so a
        // read-back that writes nothing cannot pass.
        std::vector<uint8_t> read(static_cast<size_t>(pixels) * 4, 0x5A);
        glBindTexture(GL_TEXTURE_2D, handle);
        // With a pack alignment of 1 the rows have no padding, which the index p * 4 + k takes for
        // granted.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        for (int p = 0; p < pixels; ++p)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(read[p * 4 + k], c.rgba[k]) << "pixel " << p << " channel " << k;
    }
}

TEST_F(TextureCacheTest, RemoveOperations)
{
    ax::Texture2D* a = _cache->addImage(makePng("a.png", 2, 2));
    ax::Texture2D* b = _cache->addImage(makePng("b.png", 2, 2));
    ax::Texture2D* c = _cache->addImage(makePng("c.png", 2, 2));
    ASSERT_TRUE(a && b && c);

    // A null texture and unknown keys change nothing.
    _cache->removeTexture(nullptr);
    _cache->removeTextureForKey("nothing.png");
    EXPECT_EQ(_cache->getDescription(), "<TextureCache | Number of textures = 3>");

    // The extra reference lifts a to a count of 2. The entries for b and c have just the cache's
    // own reference, so they count as unused and are freed; their pointers must not be used after
    // the next call.
    a->retain();
    _cache->removeUnusedTextures();
    EXPECT_EQ(_cache->getTextureForKey("a.png"), a);
    EXPECT_EQ(_cache->getTextureForKey("b.png"), nullptr);
    EXPECT_EQ(_cache->getTextureForKey("c.png"), nullptr);
    EXPECT_EQ(a->getReferenceCount(), 2u);

    // Removing the entry gives up the cache's reference, so the count falls from 2 to 1 and the
    // object lives on through the test's own.
    _cache->removeTexture(a);
    EXPECT_EQ(_cache->getTextureForKey("a.png"), nullptr);
    EXPECT_EQ(a->getReferenceCount(), 1u);

    ax::Texture2D* again = _cache->addImage("a.png");
    ASSERT_NE(again, nullptr);
    // The old texture must still be alive for this comparison: had it been freed, the new one
    // could have been given the same address. That is why its release comes afterwards.
    EXPECT_NE(again, a);
    a->release();
    // By relative name: the entry is found through its full path.
    _cache->removeTextureForKey("a.png");
    EXPECT_EQ(_cache->getTextureForKey("a.png"), nullptr);

    // A file texture and a built-in one together show that removeAllTextures spares neither kind.
    _cache->addImage("b.png");
    _cache->getWhiteTexture();
    _cache->removeAllTextures();
    EXPECT_EQ(_cache->getDescription(), "<TextureCache | Number of textures = 0>");
}

TEST_F(TextureCacheTest, ReloadTexture)
{
    const std::string full = makePng("r.png", 3, 2);
    ax::Texture2D* texture = _cache->addImage("r.png");
    ASSERT_NE(texture, nullptr);

    // The same path now holds a larger image, so the new size proves that the file was read again.
    makePng("r.png", 5, 4, "blue");
    EXPECT_TRUE(_cache->reloadTexture("r.png"));
    // A reload fills the existing object instead of replacing it, so a pointer taken before the
    // reload stays valid and shows the new image.
    EXPECT_EQ(_cache->getTextureForKey("r.png"), texture);
    EXPECT_EQ(texture->getPixelsWide(), 5);
    EXPECT_EQ(texture->getPixelsHigh(), 4);

    // Not cached yet: a plain load.
    makePng("s.png", 6, 6);
    EXPECT_TRUE(_cache->reloadTexture("s.png"));
    ASSERT_NE(_cache->getTextureForKey("s.png"), nullptr);

    EXPECT_FALSE(_cache->reloadTexture("missing.png"));
    _dir.write("r.png", "now broken");
    // When the new content does not decode, the call returns false but the entry stays in the
    // cache under the same pointer.
    EXPECT_FALSE(_cache->reloadTexture("r.png"));
    EXPECT_EQ(_cache->getTextureForKey("r.png"), texture);
}

TEST_F(TextureCacheTest, RenameTextureWithKey)
{
    makePng("old.png", 2, 2);
    const std::string newFull = makePng("new.png", 7, 3);
    ax::Texture2D* texture = _cache->addImage("old.png");
    ASSERT_NE(texture, nullptr);

    // Unknown old key, or a new key that does not decode: nothing changes.
    _cache->renameTextureWithKey("unknown.png", newFull);
    // The new key doubles as the path of the image to load, so a path without a file makes the
    // rename fail and the entry keeps its old key and size.
    _cache->renameTextureWithKey("old.png", _dir.path() + "missing.png");
    EXPECT_EQ(_cache->getTextureForKey("old.png"), texture);
    EXPECT_EQ(texture->getPixelsWide(), 2);

    // The texture object moves to the new key and takes on the image found there: the 2 x 2
    // texture becomes 7 x 3, at the same address.
    _cache->renameTextureWithKey("old.png", newFull);
    EXPECT_EQ(_cache->getTextureForKey("old.png"), nullptr);
    EXPECT_EQ(_cache->getTextureForKey(newFull), texture);
    EXPECT_EQ(texture->getPixelsWide(), 7);
    EXPECT_EQ(texture->getPixelsHigh(), 3);
    // The move is neutral for ownership: the cache still holds exactly one reference.
    EXPECT_EQ(texture->getReferenceCount(), 1u);

    // Onto a key that is taken: that entry stays, the moved texture leaves the cache.
    ax::Texture2D* other = _cache->addImage(makePng("other.png", 2, 2));
    ASSERT_NE(other, nullptr);
    // This reference keeps the texture alive after the cache drops it, so its count can be read.
    // It goes from 2 back to 1 when the cache lets go.
    other->retain();
    _cache->renameTextureWithKey("other.png", newFull);
    EXPECT_EQ(_cache->getTextureForKey(newFull), texture);
    EXPECT_EQ(_cache->getTextureForKey("other.png"), nullptr);
    EXPECT_EQ(other->getReferenceCount(), 1u);
    EXPECT_EQ(_cache->getDescription(), "<TextureCache | Number of textures = 1>");
    other->release();
}

TEST_F(TextureCacheTest, CachedTextureInfoFormat)
{
    EXPECT_EQ(_cache->getCachedTextureInfo(), "TextureCache dumpDebugInfo: 0 textures, for 0 KB (0.00 MB)\n");

    const std::string full = makePng("info.png", 64, 32);
    ax::Texture2D* texture = _cache->addImage("info.png");
    ASSERT_NE(texture, nullptr);
    ax::Texture2D* big = _cache->addImage(makePng("big.png", 512, 512));
    ASSERT_NE(big, nullptr);
    // An extra reference makes the two lines differ in their rc field, 1 for the small texture and
    // 2 for this one.
    big->retain();

    const std::string info = _cache->getCachedTextureInfo();
    auto lines = vorn::test::splitLines(info);
    // One line per texture and then the total. The order of the texture lines is not fixed by this
    // test, which searches the text for them; the total must come last.
    ASSERT_EQ(lines.size(), 3u) << info;

    char expected[256];
    // 64 x 32 pixels at 32 bits are 8192 bytes, or 8 KB, and 512 x 512 are 1024 KB. The total of
    // 1032 KB divided by 1024 is 1.0078, printed as 1.01 MB. The id is the address of the backend
    // texture.
    std::snprintf(expected, sizeof(expected), " rc=1 id=%p 64 x 32 @ 32 bpp => 8 KB",
                  static_cast<void*>(texture->getBackendTexture()));
    EXPECT_NE(info.find("\"" + full + "\"" + expected + "\n"), std::string::npos) << info;
    std::snprintf(expected, sizeof(expected), " rc=2 id=%p 512 x 512 @ 32 bpp => 1024 KB",
                  static_cast<void*>(big->getBackendTexture()));
    EXPECT_NE(info.find("\"" + _dir.path() + "big.png\"" + expected + "\n"), std::string::npos) << info;
    EXPECT_EQ(lines[2], "TextureCache dumpDebugInfo: 2 textures, for 1032 KB (1.01 MB)");
    big->release();
}

TEST_F(TextureCacheTest, CachedTextureInfoLineIsCut)
{
    // A key far longer than a line's buffer: its line stops at 4095 characters.
    const std::string key(5000, 'k');
    ASSERT_NE(_cache->getWhiteTexture(key, 1), nullptr);
    const std::string info = _cache->getCachedTextureInfo();
    auto total = info.find("TextureCache dumpDebugInfo: 1 textures");
    ASSERT_NE(total, std::string::npos);
    // The cut line consists of the opening quote and the first 4094 characters of the key. Its
    // line break is lost as well, so the total begins directly at offset 4095.
    EXPECT_EQ(total, 4095u);
    EXPECT_EQ(info.substr(0, 4095), "\"" + key.substr(0, 4094));
}

TEST_F(TextureCacheTest, AsyncCallbacksInRequestOrder)
{
    std::vector<std::string> names;
    // The widths run from 8 to 11, so a delivered texture can be told from the others by its size.
    for (int i = 0; i < 4; ++i)
        names.push_back(makePng("async" + std::to_string(i) + ".png", 8 + i, 8));
    _dir.write("bad.png", "not a png");

    vorn::test::LogCapture cap;
    std::vector<std::pair<int, ax::Texture2D*>> delivered;
    // Makes a callback that notes its request number with the texture it gets. It holds the list
    // by reference, so the list must outlive the pending requests.
    auto record = [&delivered](int index)
    { return [&delivered, index](ax::Texture2D* t) { delivered.emplace_back(index, t); }; };
    _cache->addImageAsync("async0.png", record(0));
    _cache->addImageAsync("async1.png", record(1));
    _cache->addImageAsync("bad.png", record(2));
    _cache->addImageAsync("async2.png", record(3));
    // The first request for this file has not been delivered yet, so the texture is not in the
    // cache and this request has to take its place in the queue.
    _cache->addImageAsync("async0.png", record(4));
    _cache->addImageAsync("async3.png", record(5));
    // None of these files was cached, so no callback may run inside the request itself; they wait
    // for a scheduler step.
    EXPECT_TRUE(delivered.empty());

    ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 6; }));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(delivered[i].first, i);
    // A file that fails to decode keeps its turn: its callback comes third, with null, and the
    // later requests still follow.
    EXPECT_EQ(delivered[2].second, nullptr);
    EXPECT_TRUE(cap.contains("axon: failed to call TextureCache::addImageAsync(" + _dir.path() + "bad.png)"));

    // Both requests of one file end with the one cached texture.
    ASSERT_NE(delivered[0].second, nullptr);
    EXPECT_EQ(delivered[4].second, delivered[0].second);
    EXPECT_EQ(_cache->getTextureForKey("async0.png"), delivered[0].second);
    EXPECT_EQ(delivered[5].second->getPixelsWide(), 11);
    // Six requests leave four entries: the broken file adds none and the repeated one shares the
    // first entry.
    EXPECT_EQ(_cache->getDescription(), "<TextureCache | Number of textures = 4>");

    // Alive through the frame by its autorelease; afterwards only the cache holds it.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(delivered[1].second->getReferenceCount(), 1u);
}

TEST_F(TextureCacheTest, AsyncCachedOrMissingAnswersAtOnce)
{
    ax::Texture2D* cached = _cache->addImage(makePng("c.png", 2, 2));
    ASSERT_NE(cached, nullptr);

    int calls = 0;
    // A marker that is neither null nor a texture, and is only compared, never dereferenced. It
    // shows whether the callback has written anything.
    ax::Texture2D* got = reinterpret_cast<ax::Texture2D*>(1);
    _cache->addImageAsync("c.png", [&](ax::Texture2D* t) { ++calls, got = t; });
    // No scheduler step has run yet, so the callback must have been called from within
    // addImageAsync.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, cached);

    _cache->addImageAsync("missing.png", [&](ax::Texture2D* t) { ++calls, got = t; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(got, nullptr);

    // Nothing went to the loader, so nothing is delivered later.
    ax::Director::getInstance()->getScheduler()->update(1.0f / 60.0f);
    EXPECT_EQ(calls, 2);
}

TEST_F(TextureCacheTest, UnbindDropsCallbacksNotLoads)
{
    const std::string a = makePng("u1.png", 2, 2);
    const std::string b = makePng("u2.png", 3, 3);
    const std::string c = makePng("u3.png", 4, 4);
    std::vector<std::string> calls;
    // The third argument names the callback for a later unbind. Without it the path given for the
    // image serves as the name, which is how "u3.png" is dropped below.
    _cache->addImageAsync(
        "u1.png", [&](ax::Texture2D*) { calls.push_back("u1"); }, "drop");
    _cache->addImageAsync(
        "u2.png", [&](ax::Texture2D*) { calls.push_back("u2"); }, "keep");
    _cache->addImageAsync("u3.png", [&](ax::Texture2D*) { calls.push_back("u3"); });
    _cache->unbindImageAsync("drop");
    _cache->unbindImageAsync("u3.png");

    // Waiting for the last file is enough: requests are finished in order, so by then the first
    // two are in the cache as well.
    ASSERT_TRUE(pumpUntil([&] { return _cache->getTextureForKey(c) != nullptr; }));
    EXPECT_NE(_cache->getTextureForKey(a), nullptr);
    EXPECT_NE(_cache->getTextureForKey(b), nullptr);
    // The textures for "u1" and "u3" were loaded and cached, but their callbacks had been dropped,
    // which leaves the one call from "u2".
    EXPECT_EQ(calls, std::vector<std::string>{"u2"});

    calls.clear();
    const std::string d = makePng("u4.png", 2, 2);
    _cache->addImageAsync("u4.png", [&](ax::Texture2D*) { calls.push_back("u4"); });
    // Drops the callback of every request still waiting, here the one for "u4.png", while the load
    // itself carries on.
    _cache->unbindAllImageAsync();
    ASSERT_TRUE(pumpUntil([&] { return _cache->getTextureForKey(d) != nullptr; }));
    EXPECT_TRUE(calls.empty());
}

TEST_F(TextureCacheTest, WaitForQuitTwiceIsHarmless)
{
    // Without a loader thread.
    _cache->waitForQuit();
    _cache->waitForQuit();

    int calls = 0;
    // A null texture would add 100 instead of 1, so the wait for exactly 1 cannot succeed on a
    // failed load.
    _cache->addImageAsync(makePng("w.png", 2, 2), [&](ax::Texture2D* t) { calls += t ? 1 : 100; });
    ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
    // This time a loader thread exists. The first call joins it, and the second must cope with a
    // thread that is already gone.
    _cache->waitForQuit();
    _cache->waitForQuit();
    EXPECT_EQ(calls, 1);
}

TEST_F(TextureCacheTest, DroppedWithRequestsPending)
{
    // Released with undelivered requests: the loader is joined and the delivery step
    // never reaches the destroyed cache.
    int calls = 0;
    for (int i = 0; i < 3; ++i)
        _cache->addImageAsync(makePng("p" + std::to_string(i) + ".png", 2, 2),
                              [&](ax::Texture2D*) { ++calls; });
    _cache->waitForQuit();
    _cache->release();
    // The reference has been given up, so the pointer is cleared to keep TearDown from using the
    // cache again.
    _cache = nullptr;
    // A delivery step left registered with the scheduler would run here on freed memory. No step
    // ran before the release, so the callbacks cannot have been called however far the loader got.
    ax::Director::getInstance()->getScheduler()->update(1.0f / 60.0f);
    EXPECT_EQ(calls, 0);
}

TEST_F(TextureCacheTest, Etc1AlphaSuffix)
{
    EXPECT_EQ(ax::TextureCache::getETC1AlphaFileSuffix(), "@alpha");
    ax::TextureCache::setETC1AlphaFileSuffix("");
    EXPECT_EQ(ax::TextureCache::getETC1AlphaFileSuffix(), "");
    // The suffix is static and outlives the fixture's cache, so it is put back for later tests;
    // the one that loads an alpha companion depends on it.
    ax::TextureCache::setETC1AlphaFileSuffix("@alpha");
}

// True once a thread of this process sits in a read (the loader, inside the long read of a
// large sparse file); false after five seconds.
bool textureCacheTestLoaderInRead()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline)
    {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        {
            std::ifstream syscall(task.path() / "syscall");
            long number = -1;
            // read is system call 0 on x86-64.
            if (syscall >> number && number == 0)
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

TEST_F(TextureCacheTest, DirectorOwnsCacheAndPurgesInOrder)
{
    ax::Director* director = ax::Director::getInstance();
    // This cache belongs to the Director, so the test does not release it; the fixture's own cache
    // exists beside it.
    ax::TextureCache* cache = director->getTextureCache();
    ASSERT_NE(cache, nullptr);

    // A load still in flight when the engine ends: the loader is inside the file utilities'
    // read of a large sparse file (a FIFO no longer holds it: files are opened without blocking)
    // while the purge runs. It must be joined before the file utilities go (a wrong order is a
    // use of freed memory, which the tsan run reports), and its answer is never delivered.
    const std::string large = _dir.path() + "end.png";
    {
        // Creates the file with one byte, since truncate needs a file that exists. The stream is
        // closed at the end of the statement.
        std::ofstream(large, std::ios::binary).put('\0');
    }
    // Extends the file to 384 MiB, which is 384 << 20 or 402653184 bytes. The added part is a
    // hole, so it takes almost no disk space yet keeps a read busy for a while.
    ASSERT_EQ(::truncate(large.c_str(), off_t{384} << 20), 0) << std::strerror(errno);
    int calls = 0;
    cache->addImageAsync(large, [&](ax::Texture2D*) { ++calls; });
    ASSERT_TRUE(textureCacheTestLoaderInRead());
    director->end();
    director->mainLoop();
    // One pass of the main loop after end() is enough for the Director to have given up its cache.
    EXPECT_EQ(director->getTextureCache(), nullptr);
    EXPECT_EQ(calls, 0);
}

} // namespace

namespace
{

// An ETC1 PKM and its "@alpha" companion from etc1tool: the cache loads the companion
// into the texture's second slot.
TEST_F(TextureCacheTest, Etc1AlphaCompanionFillsTheSecondTexture)
{
    const std::string colour = makePng("picture.png", 16, 8, "#3080c0");
    const std::string alpha = makePng("picture-alpha.png", 16, 8, "#808080");
    // The companion's name is the complete file name with the suffix added after the extension, so
    // "picture.pkm" goes with "picture.pkm@alpha".
    for (const auto& [png, pkm] : {std::pair{colour, _dir.path() + "picture.pkm"},
                                   std::pair{alpha, _dir.path() + "picture.pkm@alpha"}})
    {
        auto result = runCommand("etc1tool " + shellQuote(png) + " --encode -o " + shellQuote(pkm) + " 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
    }
    ax::Texture2D* texture = _cache->addImage("picture.pkm");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 16);
    EXPECT_EQ(texture->getPixelsHigh(), 8);
    // The sampler flag marks a texture that needs two samplers, and the backend texture must agree
    // with a count of 2 and a real OpenGL name in slot 1.
    EXPECT_TRUE(texture->getSamplerFlags() & ax::Texture2D::SAMPLER_FLAG_DUAL_SAMPLER);
    EXPECT_EQ(texture->getBackendTexture()->getCount(), 2);
    EXPECT_NE(texture->getBackendTexture()->getHandler(1), 0u);

    // Without the companion only one texture is made.
    std::filesystem::copy_file(_dir.path() + "picture.pkm", _dir.path() + "plain.pkm");
    ax::Texture2D* plain = _cache->addImage("plain.pkm");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->getSamplerFlags() & ax::Texture2D::SAMPLER_FLAG_DUAL_SAMPLER);
    EXPECT_EQ(plain->getBackendTexture()->getCount(), 1);
}

// A cut texture file delivers null, as any image that does not load.
TEST_F(TextureCacheTest, CutCompressedFileDeliversNull)
{
    const std::string png = makePng("cut.png", 16, 16);
    const std::string pkm = _dir.path() + "cut.pkm";
    // A PKM file has a 16-byte header, and a 16 x 16 ETC1 image needs 16 blocks of 8 bytes, 128 in
    // all. Cut to 40 bytes, the header is whole but just 24 bytes, or three blocks, follow it.
    auto result = runCommand("etc1tool " + shellQuote(png) + " --encode -o " + shellQuote(pkm) +
                             " && truncate -s 40 " + shellQuote(pkm) + " 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    vorn::test::LogCapture log;
    EXPECT_EQ(_cache->addImage("cut.pkm"), nullptr);
    // The message names the image level, so the file was recognised as ETC1 and refused for its
    // data.
    EXPECT_TRUE(log.contains("level 0 of the ETC1 image"));
}

} // namespace
