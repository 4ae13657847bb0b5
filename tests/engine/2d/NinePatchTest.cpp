/*
 * Writes PNG files into a temporary directory and loads them through the texture cache on the GL
 * backend fixture, checking that cap insets are attached to a texture by its .9.png name. The
 * directory is the search path, so tests load by bare file name.
 */
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/OpaquePixelsPng.h"
#include "tests/support/TempDir.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

class NinePatchTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns here, before anything below uses the backend.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        ax::FileUtils::getInstance()->setSearchPaths({_dir.path()});
        ax::Director::getInstance()->setContentScaleFactor(1.0f);
    }

    void TearDown() override
    {
        // Autoreleased objects go first, while the Director and the backend still exist; the base
        // fixture goes last.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    void makePng(const std::string& name, int width, int height, const std::string& opaqueJson = "[]")
    {
        const std::string path = _dir.path() + name;
        runCommand("mkdir -p \"$(dirname " + shellQuote(path) + ")\"");
        // stderr is merged into the output, so the assertion below shows why the script failed.
        const auto result = runCommand("python3 -c " + shellQuote(vorn::test::kOpaquePixelsPngScript) + " " +
                                       shellQuote(path) + " " + std::to_string(width) + " " +
                                       std::to_string(height) + " " + shellQuote(opaqueJson) + " 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
    }

    vorn::test::TempDir _dir;
};

TEST_F(NinePatchTest, TextureCacheAttachesInsetsOfNinePatchFiles)
{
    // Top row x = 2..4 gives x 2, width 3; left column y = 3 gives y 3, height 1. Both files get
    // the same pixels, so only the name can make the difference.
    makePng("box.9.png", 8, 8, "[[2,0],[3,0],[4,0],[0,3]]");
    makePng("box.png", 8, 8, "[[2,0],[3,0],[4,0],[0,3]]");
    ax::TextureCache* textures = ax::Director::getInstance()->getTextureCache();
    ax::Texture2D* ninePatch = textures->addImage("box.9.png");
    ASSERT_NE(ninePatch, nullptr);
    ASSERT_TRUE(ninePatch->isContain9PatchInfo());
    EXPECT_EQ(ninePatch->getSpriteFrameCapInset(nullptr), ax::Rect(2, 3, 3, 1));
    ax::Texture2D* plain = textures->addImage("box.png");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isContain9PatchInfo());
}

} // namespace
