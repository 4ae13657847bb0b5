#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFNT.h"
#include "engine/fonts/FontFreeType.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Texture.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/TempDir.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vorn::test
{

// Fonts from the Debian packages that scripts/install-deps installs.
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::string kWqyMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
inline const std::string kNimbusSansOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
inline const std::string kNimbusSansType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

inline std::string fontRepoDir()
{
    return (std::filesystem::path(VORN_FIXTURES_DIR) / ".." / "..").lexically_normal().string();
}

inline std::string npmModule(const std::string& name)
{
    return fontRepoDir() + "/build/npm/node_modules/" + name;
}

// Runs a Python script (Debian's python3, where fontTools and freetype-py live) with the
// given arguments; the output is its standard output.
inline CommandResult runPython(const TempDir& dir, const std::string& script, const std::string& args = "")
{
    const std::string path = dir.write("script.py", script);
    return runCommand("/usr/bin/python3 " + shellQuote(path) + " " + args);
}

// Runs this program's one test that matches `filter` again in a child with `variable` set,
// where it caps its address space (capAddressSpace); the calling test passes when it does.
inline void runCappedChild(const char* variable, const std::string& filter)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)variable;
    (void)filter;
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const CommandResult child = runSelf(std::string(variable) + "=1", filter);
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

// True in the child that runCappedChild started with `variable`.
inline bool inCappedChild(const char* variable)
{
    return std::getenv(variable) != nullptr;
}

// The font caches and FreeType go before the Director and the context: atlases hold
// textures, fonts hold faces.
inline void dropFontState()
{
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::FontFNT::purgeCachedData();
    ax::FontAtlasCache::purgeCachedData();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::FontFreeType::shutdownFreeType();
}

// The Director with a GL context, for everything that makes atlas pages.
class FontGLFixture : public DirectorGLFixture
{
protected:
    void TearDown() override
    {
        // Labels still on the stage would make their atlases again while the caches are
        // purged, and those would outlive the test with pages of its context.
        if (_scene)
            _scene->removeAllChildrenWithCleanup(true);
        dropFontState();
        EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty())
            << "a label the test still holds made its atlas again";
        DirectorGLFixture::TearDown();
    }
};

// The Director without a context, for the fonts alone.
class FontFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        dropFontState();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
    }

    TempDir _dir;
};

// A texture's pixels read back from the GPU, rows top first, bytesPerPixel a pixel.
inline std::vector<uint8_t> readTexture(ax::Texture2D* texture, int bytesPerPixel)
{
    const int width = texture->getPixelsWide();
    const int height = texture->getPixelsHigh();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * bytesPerPixel);
    const auto handle = static_cast<GLuint>(texture->getBackendTexture()->getHandler());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(handle, 0, bytesPerPixel == 2 ? GL_RG : GL_RED, GL_UNSIGNED_BYTE,
                      static_cast<GLsizei>(pixels.size()), pixels.data());
    return pixels;
}

inline GLint textureMinFilter(ax::Texture2D* texture)
{
    GLint filter = 0;
    glGetTextureParameteriv(static_cast<GLuint>(texture->getBackendTexture()->getHandler()),
                            GL_TEXTURE_MIN_FILTER, &filter);
    return filter;
}

} // namespace vorn::test
