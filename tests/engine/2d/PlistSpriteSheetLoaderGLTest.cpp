/*
 * Loads sprite sheets from plist files into a frame cache on a real GL backend and checks the
 * frames that come out. The fixture writes its PNG and plist files with python3 into a temporary
 * folder, which is also the search path, so tests use short relative names. A test makes its
 * files, has the shared loader fill the cache, then looks frames up by name or alias. Problems
 * inside a sheet surface as log lines and absent frames, so captures are opened before the load
 * they watch.
 */
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OpaquePixelsPng.h"
#include "tests/support/TempDir.h"

#include "engine/2d/PlistSpriteSheetLoader.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// Gives a test its own folder, cache and loader. The engine's singletons are set up and destroyed
// around it, so no texture, search path or frame reaches the next test.
class PlistSpriteSheetLoaderTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        // If the base setup fails fatally, the rest is skipped. A plain call would carry on,
        // because a fatal gtest failure only leaves the function it occurs in.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        ax::FileUtils::getInstance()->setSearchPaths({_dir.path()});
        // With a scale of 1, points and pixels are the same, so the numbers in the plists can be
        // compared directly.
        ax::Director::getInstance()->setContentScaleFactor(1.0f);
        _cache = std::make_unique<ax::SpriteFrameCache>();
    }

    // Takes things down from the users to what they use: the cache with its frames, objects still
    // waiting in the autorelease pool, the director with its texture cache, and the file
    // utilities. The base teardown comes last, so that textures are let go while the GL backend is
    // still there.
    void TearDown() override
    {
        _cache.reset();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // Writes a PNG in which only the pixels listed in opaqueJson, as [x,y] pairs from the top
    // left, are opaque; the default lists none. The name may contain a folder, which is created
    // first. A failed assertion here ends the helper, not the calling test.
    void makePng(const std::string& name, int width, int height, const std::string& opaqueJson = "[]")
    {
        const std::string path = _dir.path() + name;
        runCommand("mkdir -p \"$(dirname " + shellQuote(path) + ")\"");
        // The 2>&1 brings Python's error text into the output, so a failure shows its cause.
        const auto result = runCommand("python3 -c " + shellQuote(vorn::test::kOpaquePixelsPngScript) + " " +
                                       shellQuote(path) + " " + std::to_string(width) + " " +
                                       std::to_string(height) + " " + shellQuote(opaqueJson) + " 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
    }

    // `literal` is a Python expression for the sheet's dictionary, written with plistlib.
    void makePlist(const std::string& name, const std::string& literal)
    {
        const std::string path = _dir.path() + name;
        runCommand("mkdir -p \"$(dirname " + shellQuote(path) + ")\"");
        // The literal is pasted into the script as code, which is why the sheets can say True and
        // use single quotes. The file is opened for writing from scratch, so calling this again
        // with the same name replaces the sheet; the reload test depends on that.
        const std::string script =
            "import plistlib, sys\nplistlib.dump(" + literal + ", open(sys.argv[1], 'wb'))\n";
        const auto result = runCommand("python3 -c " + shellQuote(script) + " " + shellQuote(path) + " 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
    }

    // Gives null for an unknown name. The pointer is borrowed from the cache, so a test that needs
    // a frame after the cache drops it must retain it.
    ax::SpriteFrame* frame(const std::string& name) { return _cache->findFrame(name); }

    vorn::test::TempDir _dir;
    std::unique_ptr<ax::SpriteFrameCache> _cache;
    ax::PlistSpriteSheetLoader _loader;
};

TEST_F(PlistSpriteSheetLoaderTest, FormatThreeAliasesPolygonsAndAnchors)
{
    makePng("chars.png", 20, 20);
    // The sheet names no texture, so chars.png is found from the plist's own name. In foe the mesh
    // has two vertices but one UV pair, and its triangle asks for index 2, which doesn't exist.
    makePlist("chars.plist", R"({
        'metadata': {'format': 3, 'size': '{20,20}'},
        'frames': {
            'hero.png': {'spriteSize': '{10,10}', 'spriteOffset': '{1,-1}', 'spriteSourceSize': '{10,10}',
                         'textureRect': '{{2,3},{99,99}}', 'textureRotated': True,
                         'aliases': ['hero', 'shared', 'hero'],
                         'vertices': '0 0 10 0 10 10', 'verticesUV': '0 0 10 0 10 10', 'triangles': '0 1 2',
                         'anchor': '{0.25,0.75}'},
            'foe.png': {'spriteSize': '{4,4}', 'spriteSourceSize': '{4,4}', 'textureRect': '{{0,0},{4,4}}',
                        'aliases': ['shared'],
                        'vertices': '0 0 4 0', 'verticesUV': '0 0', 'triangles': '0 1 2'},
        }})");
    vorn::test::LogCapture cap;
    _loader.loadFile("chars.plist", *_cache);

    ax::SpriteFrame* hero = frame("hero.png");
    ASSERT_NE(hero, nullptr);
    // The origin (2, 3) comes from textureRect but the size from spriteSize: the 99 by 99 in the
    // sheet is ignored.
    EXPECT_EQ(hero->getRectInPixels(), ax::Rect(2, 3, 10, 10));
    EXPECT_TRUE(hero->isRotated());
    EXPECT_FLOAT_EQ(hero->getOffsetInPixels().x, 1.0f);
    EXPECT_FLOAT_EQ(hero->getOffsetInPixels().y, -1.0f);
    EXPECT_FLOAT_EQ(hero->getAnchorPoint().x, 0.25f);
    EXPECT_FLOAT_EQ(hero->getAnchorPoint().y, 0.75f);
    EXPECT_EQ(hero->getPolygonInfo().getVertCount(), 3u);
    // An alias leads to the same frame object, not to a copy of it.
    EXPECT_EQ(frame("hero"), hero);

    ax::SpriteFrame* foe = frame("foe.png");
    ASSERT_NE(foe, nullptr);
    EXPECT_FALSE(foe->isRotated());
    // The broken mesh is refused; the frame keeps its quad.
    EXPECT_TRUE(cap.contains("SpriteSheetLoader: polygon refused"));
    EXPECT_NE(foe->getPolygonInfo().getVertCount(), 2u);

    // "shared" names whichever frame the walk met first; the other logs the warning, and the
    // alias repeated inside hero's own list is warned about as well.
    ax::SpriteFrame* shared = frame("shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared == hero || shared == foe);
    EXPECT_TRUE(cap.contains("WARNING: an alias with name shared already exists"));
    EXPECT_TRUE(cap.contains("WARNING: an alias with name hero already exists"));
}

TEST_F(PlistSpriteSheetLoaderTest, FormatsZeroOneAndTwo)
{
    makePng("old.png", 16, 16);
    // Without metadata the sheet is read as format 0, where the numbers stand alone instead of in
    // strings. Frame b leaves out its original size on purpose.
    makePlist("old.plist", R"({'frames': {
        'a.png': {'x': 1, 'y': 2, 'width': 3, 'height': 4, 'offsetX': 0.5, 'offsetY': 1,
                  'originalWidth': -6, 'originalHeight': 8},
        'b.png': {'x': 0, 'y': 0, 'width': 2, 'height': 2}}})");
    makePlist("one.plist", R"({'metadata': {'format': 1, 'textureFileName': 'old.png'}, 'frames': {
        'c.png': {'frame': '{{1,1},{5,6}}', 'offset': '{1,2}', 'sourceSize': '{7,8}', 'rotated': True}}})");
    makePlist("two.plist", R"({'metadata': {'format': 2, 'textureFileName': 'old.png'}, 'frames': {
        'd.png': {'frame': '{{1,1},{5,6}}', 'offset': '{1,2}', 'sourceSize': '{7,8}', 'rotated': True}}})");
    makePlist("five.plist", R"({'metadata': {'format': 5, 'textureFileName': 'old.png'}, 'frames': {
        'e.png': {'frame': '{{1,1},{5,6}}'}}})");

    vorn::test::LogCapture cap;
    _loader.loadFile("old.plist", *_cache);
    ax::SpriteFrame* a = frame("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getRectInPixels(), ax::Rect(1, 2, 3, 4));
    // The sheet says -6; the sign is dropped and 6 is kept.
    EXPECT_FLOAT_EQ(a->getOriginalSizeInPixels().width, 6.0f);
    EXPECT_FLOAT_EQ(a->getOriginalSizeInPixels().height, 8.0f);
    ax::SpriteFrame* b = frame("b.png");
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->getOriginalSizeInPixels().width, 0.0f);
    EXPECT_TRUE(
        cap.contains("WARNING: originalWidth/Height not found on the SpriteFrame. AnchorPoint won't work "
                     "as expected. Regenerate the .plist"));

    // The three sheets go into one cache and share old.png, so their frame names have to differ
    // for the checks to tell them apart.
    _loader.loadFile("one.plist", *_cache);
    _loader.loadFile("two.plist", *_cache);
    _loader.loadFile("five.plist", *_cache);
    ASSERT_NE(frame("c.png"), nullptr);
    // Sheets one and two have the same frame data, rotation included. Format 1 ignores the rotated
    // key and format 2 obeys it. Format 5 is not supported, so its frame never reaches the cache.
    EXPECT_FALSE(frame("c.png")->isRotated());
    EXPECT_EQ(frame("c.png")->getRectInPixels(), ax::Rect(1, 1, 5, 6));
    EXPECT_FLOAT_EQ(frame("c.png")->getOriginalSizeInPixels().height, 8.0f);
    ASSERT_NE(frame("d.png"), nullptr);
    EXPECT_TRUE(frame("d.png")->isRotated());
    EXPECT_EQ(frame("e.png"), nullptr);
}

// A texture is looked for beside its plist. Without a name in the metadata, ui/icons.plist leads
// to ui/icons.png; the name other.png in ui/named.plist leads to ui/other.png. The images are 8
// and 4 pixels wide, so the width tells which one was loaded.
TEST_F(PlistSpriteSheetLoaderTest, TexturePathsAndMissingFiles)
{
    makePng("ui/icons.png", 8, 8);
    makePlist("ui/icons.plist", R"({'frames': {'i.png': {'frame': '{{0,0},{2,2}}'}},
        'metadata': {'format': 1}})");
    makePng("ui/other.png", 4, 4);
    makePlist("ui/named.plist", R"({'frames': {'n.png': {'frame': '{{0,0},{2,2}}'}},
        'metadata': {'format': 1, 'textureFileName': 'other.png'}})");

    _loader.loadFile("ui/icons.plist", *_cache);
    ASSERT_NE(frame("i.png"), nullptr);
    EXPECT_EQ(frame("i.png")->getTexture()->getPixelsWide(), 8);
    _loader.loadFile("ui/named.plist", *_cache);
    ASSERT_NE(frame("n.png"), nullptr);
    EXPECT_EQ(frame("n.png")->getTexture()->getPixelsWide(), 4);

    vorn::test::LogCapture cap;
    _loader.loadFile("nowhere.plist", *_cache);
    EXPECT_TRUE(cap.contains("SpriteFrameCache: can not find nowhere.plist"));

    // No lonely.png is ever written. A sheet whose texture can't be found adds no frames, even
    // though its frame data is in order.
    makePlist("lonely.plist",
              R"({'frames': {'l.png': {'frame': '{{0,0},{2,2}}'}}, 'metadata': {'format': 1}})");
    _loader.loadFile("lonely.plist", *_cache);
    EXPECT_EQ(frame("l.png"), nullptr);
}

TEST_F(PlistSpriteSheetLoaderTest, AddKeepsExistingFramesReloadReplacesThem)
{
    makePng("s.png", 8, 8);
    makePlist("s.plist", R"({'frames': {'f.png': {'frame': '{{0,0},{2,2}}'}}, 'metadata': {'format': 1}})");
    _loader.loadFile("s.plist", *_cache);
    ax::SpriteFrame* first = frame("f.png");
    ASSERT_NE(first, nullptr);
    // Keeps the old frame alive through the reload. If it were freed, the new frame could land at
    // the same address, and the comparison of pointers would then fail by chance.
    first->retain();

    makePlist("s.plist", R"({'frames': {'f.png': {'frame': '{{1,1},{3,3}}'}}, 'metadata': {'format': 1}})");
    // Loading again after the file has changed keeps the first frame object, so pointers held
    // elsewhere stay current. Only reloadFile below puts a new frame with the new rect under the
    // name.
    _loader.loadFile("s.plist", *_cache);
    EXPECT_EQ(frame("f.png"), first);

    _loader.reloadFile("s.plist", *_cache);
    ASSERT_NE(frame("f.png"), nullptr);
    EXPECT_NE(frame("f.png"), first);
    EXPECT_EQ(frame("f.png")->getRectInPixels(), ax::Rect(1, 1, 3, 3));
    first->release();
}

TEST_F(PlistSpriteSheetLoaderTest, ContentBytesAndNinePatchFrames)
{
    // The frame at (2, 0) is 10 x 6; its top row is opaque from its 4th to 9th pixel and its
    // left column from the 2nd to the 3rd row.
    makePng("np.png", 16, 8, "[[5,0],[6,0],[7,0],[8,0],[9,0],[10,0],[2,1],[2,2]]");
    ax::Texture2D* texture = ax::Director::getInstance()->getTextureCache()->addImage("np.png");
    ASSERT_NE(texture, nullptr);
    makePlist("np.plist", R"({'frames': {'btn.9.png': {'frame': '{{2,0},{10,6}}'}, 'plain.png':
        {'frame': '{{0,0},{1,1}}'}}, 'metadata': {'format': 1}})");

    // The caller supplies the texture here, so no image path is worked out from the sheet.
    _loader.loadWithTexture("np.plist", texture, *_cache);
    ax::SpriteFrame* button = frame("btn.9.png");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(texture->isContain9PatchInfo());
    const ax::Rect insets = texture->getSpriteFrameCapInset(button);
    // Insets are relative to the frame, not to the image. Opaque x runs from 5 to 10, which is 3
    // to 8 after taking off the frame's 2, so it starts at 3 and is 6 wide. Opaque y runs from 1
    // to 2, so it starts at 1 and is 2 high.
    EXPECT_EQ(insets, ax::Rect(3, 1, 6, 2));

    const ax::Data bytes = ax::FileUtils::getInstance()->getDataFromFile("np.plist");
    // A new cache is needed because the first load already added plain.png; with the old one, the
    // check after the empty content would find that frame. The button pointer must not be used
    // past this point.
    _cache = std::make_unique<ax::SpriteFrameCache>();
    _loader.loadContent(ax::Data(), texture, *_cache);
    EXPECT_EQ(frame("plain.png"), nullptr);
    _loader.loadContent(bytes, texture, *_cache);
    ASSERT_NE(frame("plain.png"), nullptr);
    EXPECT_EQ(frame("plain.png")->getTexture(), texture);
}

} // namespace
