/*
 * These tests upload small images with known bytes through Texture2D and check the outcome twice:
 * through its getters, and by reading the pixels, filter settings or vertices back from OpenGL
 * itself. The direct GL reads go around the engine's cached state, so each one unbinds its object
 * and calls resetState before engine code runs again. A texture starts with one reference, which a
 * TexturePtr takes over and releases when it goes out of scope. Refused input is judged by the
 * return value, the captured log text and, in most of those tests, getters that still show an
 * empty texture.
 */
#include "engine/renderer/Texture2D.h"

#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/Types.h"
#include "engine/renderer/backend/opengl/BufferGL.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using ax::Texture2D;
using ax::backend::PixelFormat;
using ax::backend::SamplerFilter;

// Lets unique_ptr give up a reference instead of deleting, because a texture is reference counted
// and others may still hold it. unique_ptr never calls its deleter on null, so no check is needed.
struct TextureReleaser
{
    void operator()(Texture2D* texture) const { texture->release(); }
};
using TexturePtr = std::unique_ptr<Texture2D, TextureReleaser>;

// Images are counted in the same way, so the pointer gives back its one reference rather than
// destroying the object outright.
struct ImageReleaser
{
    void operator()(ax::Image* image) const { image->release(); }
};
using ImagePtr = std::unique_ptr<ax::Image, ImageReleaser>;

class Texture2DTest : public vorn::test::BackendGLFixture
{
protected:
    // The count is already one after construction, so the pointer must not retain again: a second
    // reference would never be released.
    static TexturePtr newTexture() { return TexturePtr(new Texture2D()); }

    // Level 0 of the texture at the index, read back as RGBA bytes.
    static std::vector<uint8_t> readPixels(Texture2D& texture, int index = 0)
    {
        // The cast comes first so that the whole product is computed in size_t. A 2 x 3 texture
        // needs 2 * 3 * 4 = 24 bytes, whatever format it is stored in, because GL converts to RGBA
        // on the way out.
        std::vector<uint8_t> pixels(static_cast<size_t>(texture.getPixelsWide()) * texture.getPixelsHigh() *
                                    4);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture.getBackendTexture()->getHandler(index)));
        // Rows must arrive without padding, since the buffer has no room for it. With an alignment
        // of 8, the 4-byte row of a texture one pixel wide would be stretched to 8 bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Formats without an alpha channel read back with alpha 255. The call exists in desktop
        // OpenGL but not in OpenGL ES, so the fixture's context has to be a desktop one.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // The state cache must not believe its own binding is still current.
        ax::backend::DriverBase::getInstance()->resetState();
        return pixels;
    }

    // Asks the GL object itself rather than the engine's flags, so a test can tell whether a
    // setting really reached the driver. The result is a GL enum as an integer, such as GL_LINEAR.
    static GLint textureParameter(Texture2D& texture, GLenum name)
    {
        // Zero is not a filter or wrap mode, so a query that fails and writes nothing cannot pass
        // for an expected value.
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture.getBackendTexture()->getHandler()));
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        glBindTexture(GL_TEXTURE_2D, 0);
        ax::backend::DriverBase::getInstance()->resetState();
        return value;
    }
};

// The backend object exists from construction on, before any pixels do. Tests of refused uploads
// compare against the values checked here: size 0, maxS 0 and format NONE.
TEST_F(Texture2DTest, StartsEmptyWithAntialiasAndABackendTexture)
{
    auto texture = newTexture();
    ASSERT_NE(texture->getBackendTexture(), nullptr);
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::NONE);
    EXPECT_EQ(texture->getPixelsWide(), 0);
    EXPECT_EQ(texture->getPixelsHigh(), 0);
    EXPECT_EQ(texture->getMaxS(), 0.0f);
    EXPECT_EQ(texture->getMaxT(), 0.0f);
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    EXPECT_FALSE(texture->isRenderTarget());
    EXPECT_EQ(texture->getSamplerFlags(), 0);
    EXPECT_FALSE(texture->isContain9PatchInfo());
    EXPECT_TRUE(texture->getPath().empty());
    EXPECT_EQ(texture->getBackendTexture()->getTextureFormat(), PixelFormat::NONE);
}

TEST_F(Texture2DTest, RawDataUploadsLevelZeroAndRecordsItsSize)
{
    // Six pixels in three rows of two. The last one, 200, 150, 100 with alpha 50, has colour above
    // its alpha, so multiplying the colour by alpha during the upload would show in the bytes read
    // back.
    const uint8_t pixels[2 * 3 * 4] = {255, 0,  0,  255, 0,  255, 0,  255, 0,   0,   255, 255,
                                       10,  20, 30, 40,  50, 60,  70, 80,  200, 150, 100, 50};
    auto texture = newTexture();
    // The final argument only records that the colour is already premultiplied. The comparison at
    // the end of the test shows that the bytes themselves are not altered by it.
    ASSERT_TRUE(
        texture->initWithData(pixels, sizeof(pixels), PixelFormat::RGBA8, PixelFormat::RGBA8, 2, 3, true));
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA8);
    EXPECT_EQ(texture->getPixelsWide(), 2);
    EXPECT_EQ(texture->getPixelsHigh(), 3);
    EXPECT_EQ(texture->getMaxS(), 1.0f);
    EXPECT_EQ(texture->getMaxT(), 1.0f);
    EXPECT_EQ(texture->getContentSizeInPixels().width, 2.0f);
    EXPECT_EQ(texture->getContentSizeInPixels().height, 3.0f);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_FALSE(texture->hasMipmaps());
    // Without an argument the texture's own format counts: four channels of 8 bits make 32. With
    // one, the answer is for that format, here 5 + 6 + 5 = 16, although the texture stays RGBA8.
    EXPECT_EQ(texture->getBitsPerPixelForFormat(), 32u);
    EXPECT_EQ(texture->getBitsPerPixelForFormat(PixelFormat::RGB565), 16u);
    EXPECT_STREQ(texture->getStringForFormat(), ax::backend::pixelLayoutOf(PixelFormat::RGBA8).name);
    EXPECT_EQ(readPixels(*texture), std::vector<uint8_t>(pixels, pixels + sizeof(pixels)));
}

// Each row: source bytes of one 2x1 image, source and requested format, the format uploaded
// and the RGBA read back (exact: every value survives the narrower formats unchanged).
TEST_F(Texture2DTest, ConvertsOnUploadOnlyWhenTheFormatsDiffer)
{
    struct Case
    {
        std::vector<uint8_t> source;
        PixelFormat sourceFormat;
        PixelFormat renderFormat;
        PixelFormat uploaded;
        std::vector<uint8_t> readBack;
    };
    // In the first row, 6 bytes grow to 8 as each pixel gains alpha 255. In the second, the alphas
    // 128 and 7 are dropped and read back as 255. RGBA4 keeps four bits per channel: 255 becomes
    // 15 and expands to 15 * 17 = 255 again, and 0 stays 0. The last row has equal formats, so its
    // bytes must pass through untouched.
    const std::vector<Case> cases = {
        {{255, 0, 0, 0, 0, 255},
         PixelFormat::RGB8,
         PixelFormat::RGBA8,
         PixelFormat::RGBA8,
         {255, 0, 0, 255, 0, 0, 255, 255}},
        {{255, 0, 0, 128, 0, 255, 0, 7},
         PixelFormat::RGBA8,
         PixelFormat::RGB8,
         PixelFormat::RGB8,
         {255, 0, 0, 255, 0, 255, 0, 255}},
        {{255, 0, 0, 255, 0, 0, 255, 0},
         PixelFormat::RGBA8,
         PixelFormat::RGBA4,
         PixelFormat::RGBA4,
         {255, 0, 0, 255, 0, 0, 255, 0}},
        {{255, 255, 0, 255, 0, 0, 0, 255},
         PixelFormat::RGBA8,
         PixelFormat::RGB565,
         PixelFormat::RGB565,
         {255, 255, 0, 255, 0, 0, 0, 255}},
        {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
         PixelFormat::RGBA8,
         PixelFormat::RGBA8,
         PixelFormat::RGBA8,
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(ax::backend::pixelLayoutOf(c.renderFormat).name);
        auto texture = newTexture();
        // The length passed belongs to the source format: 6 bytes for the RGB8 row, 8 for the
        // others. A failed upload ends the whole test, because there would be nothing meaningful
        // to read back.
        ASSERT_TRUE(
            texture->initWithData(c.source.data(), c.source.size(), c.sourceFormat, c.renderFormat, 2, 1));
        EXPECT_EQ(texture->getPixelFormat(), c.uploaded);
        // The wrapper and its backend texture each report a format, and the two must agree after a
        // conversion.
        EXPECT_EQ(texture->getBackendTexture()->getTextureFormat(), c.uploaded);
        EXPECT_EQ(readPixels(*texture), c.readBack);
    }
}

TEST_F(Texture2DTest, RefusesBadLevelsAndLeavesTheTextureAsItWas)
{
    // Sixteen bytes are exactly a 2 x 2 RGBA8 image (2 * 2 * 4), so each row below is refused for
    // the one thing it changes. The level only points into this vector, which therefore has to
    // outlive it.
    const std::vector<uint8_t> pixels(16, 0xAB);
    const Texture2D::MipmapInfo level{pixels.data(), pixels.size()};
    struct Case
    {
        const char* name;
        const Texture2D::MipmapInfo* levels;
        int count;
        PixelFormat format;
        int width;
        int height;
        std::string line;
    };
    // The short buffer row asks for 3 * 2 * 4 = 24 bytes and offers 16. A negative size and a null
    // level array share one message, which prints the size as it was given.
    const std::vector<Case> cases = {
        {"no level", &level, 0, PixelFormat::RGBA8, 2, 2, "WARNING: mipmap number is less than 1\n"},
        {"no layout", &level, 1, PixelFormat::NONE, 2, 2, "WARNING: unsupported pixelformat: ffff\n"},
        {"short buffer", &level, 1, PixelFormat::RGBA8, 3, 2,
         "Texture2D: mipmap level 0 holds 16 bytes, 3 x 2 in format RGBA8 needs 24\n"},
        {"negative size", &level, 1, PixelFormat::RGBA8, -2, 2,
         "Texture2D::updateWithMipmaps: no levels or a negative size -2 x 2\n"},
        {"null levels", nullptr, 1, PixelFormat::RGBA8, 2, 2,
         "Texture2D::updateWithMipmaps: no levels or a negative size 2 x 2\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh texture for every row, so the empty values checked below cannot be disturbed by
        // an earlier row.
        auto texture = newTexture();
        vorn::test::LogCapture cap;
        EXPECT_FALSE(texture->updateWithMipmaps(c.levels, c.count, c.format, c.format, c.width, c.height));
        EXPECT_TRUE(cap.contains(c.line, 3)) << cap.text();
        EXPECT_EQ(texture->getPixelsWide(), 0);
        EXPECT_EQ(texture->getMaxS(), 0.0f);
        EXPECT_EQ(texture->getPixelFormat(), PixelFormat::NONE);
    }

    // The raw-data entry reports the refused upload instead of claiming success.
    auto texture = newTexture();
    vorn::test::LogCapture cap;
    // The length argument decides, not the real size of the buffer: 16 bytes are there, but only 3
    // are declared and 2 x 2 needs 16.
    EXPECT_FALSE(texture->initWithData(pixels.data(), 3, PixelFormat::RGBA8, PixelFormat::RGBA8, 2, 2));
    EXPECT_TRUE(cap.contains("Texture2D: mipmap level 0 holds 3 bytes, 2 x 2 in format RGBA8 needs 16\n"));
    EXPECT_EQ(texture->getPixelsWide(), 0);
}

TEST_F(Texture2DTest, SquarePowerOfTwoMipmapsUploadQuietlyOthersWarn)
{
    // Builds one RGBA level per size, with 64 x 64 taking 16,384 bytes. The bytes live in store
    // and the returned levels only point at them, so the caller owns store and must keep it alive
    // until the upload. It has to be empty on entry, because the second loop makes a level from
    // everything it holds.
    auto makeLevels =
        [](const std::vector<std::pair<int, int>>& sizes, std::vector<std::vector<uint8_t>>& store)
    {
        std::vector<Texture2D::MipmapInfo> levels;
        for (const auto& [w, h] : sizes)
            store.emplace_back(static_cast<size_t>(w) * h * 4, 0x7F);
        for (const auto& bytes : store)
            levels.push_back({bytes.data(), bytes.size()});
        return levels;
    };

    {
        std::vector<std::vector<uint8_t>> store;
        const auto levels = makeLevels({{64, 64}, {32, 32}, {16, 16}}, store);
        auto texture = newTexture();
        vorn::test::LogCapture cap;
        ASSERT_TRUE(
            texture->updateWithMipmaps(levels.data(), 3, PixelFormat::RGBA8, PixelFormat::RGBA8, 64, 64));
        // Square power-of-two levels must not log a single line, not merely avoid the warning
        // tested below.
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
        EXPECT_TRUE(texture->hasMipmaps());
        EXPECT_EQ(texture->getPixelsWide(), 64);
        // Minifying smooths within one level and picks the nearest level. Magnifying never uses
        // mipmaps in GL, so its filter is plain GL_LINEAR.
        EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
        EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    }
    {
        std::vector<std::vector<uint8_t>> store;
        const auto levels = makeLevels({{64, 32}, {32, 16}}, store);
        auto texture = newTexture();
        // Set before there are any mipmaps: the choice has to be remembered, so that the upload
        // below picks the nearest filter in its mipmap form.
        texture->setAliasTexParameters();
        vorn::test::LogCapture cap;
        // The odd shape earns a warning but is still accepted. Level 0 is 64 x 32 and not square
        // either, yet only level 1 is reported, which is why one line in total is expected.
        ASSERT_TRUE(
            texture->updateWithMipmaps(levels.data(), 2, PixelFormat::RGBA8, PixelFormat::RGBA8, 64, 32));
        EXPECT_EQ(
            cap.count("Texture2D. WARNING. Mipmap level 1 is not squared. Texture won't render correctly. "
                      "width=32 != height=16\n"),
            1u)
            << cap.text();
        EXPECT_EQ(cap.lines().size(), 1u);
        EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
        EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    }
}

TEST_F(Texture2DTest, SeparateAlphaTextureGoesToIndexOne)
{
    const uint8_t colour[4] = {1, 2, 3, 4};
    // The values differ from the colour bytes at every position, so swapping the two indices would
    // show in the pixels read back.
    const uint8_t alpha[4] = {9, 8, 7, 6};
    auto texture = newTexture();
    ASSERT_TRUE(texture->initWithData(colour, 4, PixelFormat::RGBA8, PixelFormat::RGBA8, 1, 1, false));
    // The last argument is the texture index. Uploading to index 1 is also what raises the dual
    // sampler flag and brings the backend count to 2.
    ASSERT_TRUE(texture->updateWithData(alpha, 4, PixelFormat::RGBA8, PixelFormat::RGBA8, 1, 1, false, 1));
    EXPECT_EQ(texture->getSamplerFlags(), Texture2D::SAMPLER_FLAG_DUAL_SAMPLER);
    // The alpha texture's flag comes from the loader's mask (bit 2, set by default), not the argument.
    EXPECT_EQ(texture->hasPremultipliedAlpha(), ax::Image::isCompressedImageHavePMA(2));
    EXPECT_EQ(texture->getBackendTexture()->getCount(), 2);
    // Index 0 is read again after the second upload to show that each index has its own GL texture
    // and the colour bytes were not overwritten.
    EXPECT_EQ(readPixels(*texture, 0), std::vector<uint8_t>(colour, colour + 4));
    EXPECT_EQ(readPixels(*texture, 1), std::vector<uint8_t>(alpha, alpha + 4));
}

TEST_F(Texture2DTest, SubDataReplacesARectangle)
{
    const std::vector<uint8_t> zeros(2 * 2 * 4, 0);
    const uint8_t patch[4] = {10, 20, 30, 40};
    auto texture = newTexture();
    ASSERT_TRUE(
        texture->initWithData(zeros.data(), zeros.size(), PixelFormat::RGBA8, PixelFormat::RGBA8, 2, 2));
    // The arguments are x, y, width and height. A rectangle with no width, and then one with no
    // height, is refused by returning false.
    EXPECT_FALSE(texture->updateWithSubData(patch, 1, 1, 0, 1));
    EXPECT_FALSE(texture->updateWithSubData(patch, 1, 1, 1, 0));
    ASSERT_TRUE(texture->updateWithSubData(patch, 1, 1, 1, 1));
    std::vector<uint8_t> expected = zeros;
    // Pixel (1, 1) of an image two pixels wide starts at byte (1 * 2 + 1) * 4 = 12. The other
    // twelve bytes must still be zero.
    std::copy(patch, patch + 4, expected.begin() + 12);
    EXPECT_EQ(readPixels(*texture), expected);
}

TEST_F(Texture2DTest, SamplerSwitchesApplyOnlyOnAChange)
{
    const uint8_t pixel[4] = {0, 0, 0, 255};
    auto texture = newTexture();
    ASSERT_TRUE(texture->initWithData(pixel, 4, PixelFormat::RGBA8, PixelFormat::RGBA8, 1, 1));
    // Shows the starting point: a new texture counts as antialiased, and its upload applied the
    // linear filter.
    ASSERT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);

    // Set behind the switches' back: a switch that does not change the flag must not undo it.
    ax::backend::SamplerDescriptor nearest;
    nearest.magFilter = SamplerFilter::NEAREST;
    nearest.minFilter = SamplerFilter::NEAREST;
    texture->setTexParameters(nearest);
    // The texture is antialiased already, so this call must return without touching GL, and the
    // nearest filter set directly stays in place.
    texture->setAntiAliasTexParameters();
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);

    // Here the flag does change. The filter was nearest before as well, so the value read is the
    // same, but the next steps depend on the new flag.
    texture->setAliasTexParameters();
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    // A default descriptor filters linearly. Once it is applied, the repeated alias call finds its
    // flag already set and must leave the linear filter alone.
    ax::backend::SamplerDescriptor linear;
    texture->setTexParameters(linear);
    texture->setAliasTexParameters();
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    // A 1 x 1 image has no smaller levels to make, yet the texture counts as having mipmaps
    // afterwards. That alone makes the switches below choose the mipmap variants of their filters.
    texture->generateMipmap();
    ASSERT_TRUE(texture->hasMipmaps());
    // A real change from alias to antialias, so this time the filters are written to GL.
    texture->setAntiAliasTexParameters();
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    // DONT_CARE keeps the address modes.
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    texture->setAliasTexParameters();
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
}

TEST_F(Texture2DTest, DescriptorUpdateSetsSizeAndFlags)
{
    auto texture = newTexture();
    ax::backend::TextureDescriptor descriptor;
    descriptor.textureFormat = PixelFormat::RGBA8;
    descriptor.textureUsage = ax::backend::TextureUsage::RENDER_TARGET;
    descriptor.width = 8;
    descriptor.height = 4;
    // No pixels are passed: size, format and usage come from the descriptor, and the second
    // argument is the premultiplied flag.
    ASSERT_TRUE(texture->updateTextureDescriptor(descriptor, true));
    EXPECT_EQ(texture->getPixelsWide(), 8);
    EXPECT_EQ(texture->getPixelsHigh(), 4);
    EXPECT_EQ(texture->getContentSizeInPixels().width, 8.0f);
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA8);
    EXPECT_TRUE(texture->isRenderTarget());
    EXPECT_TRUE(texture->hasPremultipliedAlpha());

    // Render target and premultiplied alpha are independent, so clearing the first must leave the
    // second set.
    texture->setRenderTarget(false);
    EXPECT_FALSE(texture->isRenderTarget());
    EXPECT_TRUE(texture->hasPremultipliedAlpha());

    descriptor.textureUsage = ax::backend::TextureUsage::READ;
    descriptor.textureFormat = PixelFormat::RGB8;
    // Turned on again so that the update has something to clear. Otherwise the false expected
    // below would merely be left over from the earlier call.
    texture->setRenderTarget(true);
    ASSERT_TRUE(texture->updateTextureDescriptor(descriptor, false));
    EXPECT_FALSE(texture->isRenderTarget());
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    // A known format is kept.
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA8);
}

TEST_F(Texture2DTest, NinePatchInsetsPerFrameWithADefault)
{
    auto texture = newTexture();
    // The frames serve only as lookup keys and are never dereferenced, so two distinct made-up
    // addresses do instead of real sprite frames.
    auto* frameA = reinterpret_cast<ax::SpriteFrame*>(0x1000);
    auto* frameB = reinterpret_cast<ax::SpriteFrame*>(0x2000);
    EXPECT_FALSE(texture->isContain9PatchInfo());
    // Removing from a texture without any insets must neither fail nor make it report that it has
    // some.
    texture->removeSpriteFrameCapInset(frameA);
    EXPECT_FALSE(texture->isContain9PatchInfo());

    texture->addSpriteFrameCapInset(frameA, ax::Rect(1, 2, 3, 4));
    EXPECT_TRUE(texture->isContain9PatchInfo());
    EXPECT_TRUE(texture->getSpriteFrameCapInset(frameA).equals(ax::Rect(1, 2, 3, 4)));
    // A frame without an entry gets the default, which is an empty rectangle until one is set.
    EXPECT_TRUE(texture->getSpriteFrameCapInset(frameB).equals(ax::Rect()));

    // A null frame sets the default used for frames without an inset of their own.
    texture->addSpriteFrameCapInset(nullptr, ax::Rect(5, 6, 7, 8));
    // Adding a second time for the same frame replaces the first rectangle.
    texture->addSpriteFrameCapInset(frameA, ax::Rect(9, 9, 9, 9));
    EXPECT_TRUE(texture->getSpriteFrameCapInset(frameA).equals(ax::Rect(9, 9, 9, 9)));
    EXPECT_TRUE(texture->getSpriteFrameCapInset(frameB).equals(ax::Rect(5, 6, 7, 8)));
    EXPECT_TRUE(texture->getSpriteFrameCapInset(nullptr).equals(ax::Rect(5, 6, 7, 8)));

    // With its own entry gone, frameA falls back to the default, just as frameB does.
    texture->removeSpriteFrameCapInset(frameA);
    EXPECT_TRUE(texture->getSpriteFrameCapInset(frameA).equals(ax::Rect(5, 6, 7, 8)));
}

TEST_F(Texture2DTest, NullImagesAreRefusedWithTheirWarnings)
{
    auto texture = newTexture();
    vorn::test::LogCapture cap;
    EXPECT_FALSE(texture->initWithImage(nullptr));
    EXPECT_TRUE(cap.contains("Texture2D. Can't create Texture. UIImage is nil\n", 3));
    // Emptied so that the second check sees only what updateWithImage logs. The two entry points
    // word their warnings differently.
    cap.clear();
    EXPECT_FALSE(texture->updateWithImage(nullptr, PixelFormat::RGBA8, 0));
    EXPECT_TRUE(cap.contains("axon: Texture2D. Can't create Texture. UIImage is nil\n", 3));
}

TEST_F(Texture2DTest, ImageWiderThanTheMaximumIsRefused)
{
    // The limit depends on the driver, so it is read at run time and the image is made one pixel
    // wider. A height of 1 keeps it small: with a limit of 16,384, the buffer takes 16,385 * 4 =
    // 65,540 bytes.
    const int maxSize = ax::backend::DriverBase::getInstance()->getMaxTextureSize();
    ASSERT_GT(maxSize, 0);
    const int wide = maxSize + 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(wide) * 4, 0);
    ImagePtr image(new ax::Image());
    // The image class accepts this width, so the refusal further down comes from the texture.
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), wide, 1, 8));
    auto texture = newTexture();
    vorn::test::LogCapture cap;
    EXPECT_FALSE(texture->initWithImage(image.get()));
    EXPECT_TRUE(cap.contains("axon: WARNING: Image (" + std::to_string(wide) +
                                 " x 1) is bigger than the supported " + std::to_string(maxSize) + " x " +
                                 std::to_string(maxSize) + "\n",
                             3))
        << cap.text();
    EXPECT_EQ(texture->getPixelsWide(), 0);
}

TEST_F(Texture2DTest, RawImageUploadsInTheRequestedFormat)
{
    const uint8_t pixels[8] = {200, 100, 50, 255, 0, 0, 0, 0};
    ImagePtr image(new ax::Image());
    // The last argument marks the pixels as premultiplied. The texture takes that flag over from
    // the image, and the loop expects it in every row, even for RGB8, which stores no alpha.
    ASSERT_TRUE(image->initWithRawData(pixels, sizeof(pixels), 2, 1, 8, true));
    struct Case
    {
        PixelFormat requested;
        PixelFormat uploaded;
    };
    // Single-channel requests would lose colour: they become RGBA8. NONE keeps the image's own.
    const Case cases[] = {{PixelFormat::RG8, PixelFormat::RGBA8},
                          {PixelFormat::R8, PixelFormat::RGBA8},
                          {PixelFormat::NONE, PixelFormat::RGBA8},
                          {PixelFormat::RGB8, PixelFormat::RGB8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(ax::backend::pixelLayoutOf(c.uploaded).name);
        auto texture = newTexture();
        ASSERT_TRUE(texture->initWithImage(image.get(), c.requested));
        EXPECT_EQ(texture->getPixelFormat(), c.uploaded);
        EXPECT_TRUE(texture->hasPremultipliedAlpha());
        EXPECT_EQ(texture->getPixelsWide(), 2);
    }

    // The default format is static and thus shared by all textures in the process. It is saved
    // here and put back at the end, so that later tests see the old value.
    const auto previous = Texture2D::getDefaultAlphaPixelFormat();
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4);
    auto texture = newTexture();
    // No format is passed, so the default applies and the RGBA8 image is stored as RGBA4.
    ASSERT_TRUE(texture->initWithImage(image.get()));
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA4);
    Texture2D::setDefaultAlphaPixelFormat(previous);
}

TEST_F(Texture2DTest, ImageFileKeepsItsPathAndPixels)
{
    vorn::test::TempDir dir;
    const std::string path = dir.path() + "two.png";
    // Opaque pixels, so premultiplying on load cannot change them.
    const auto made = vorn::test::runCommand("convert -size 1x1 xc:'#FF8000' -size 1x1 xc:'#0040C0' +append "
                                             "-define png:color-type=6 " +
                                             vorn::test::shellQuote(path) + " 2>&1");
    // The command joins two 1 x 1 images side by side and forces PNG colour type 6, which is RGBA.
    // Error output is folded into the normal output, so a failure prints the tool's own message.
    ASSERT_EQ(made.status, 0) << made.output;
    ImagePtr image(new ax::Image());
    ASSERT_TRUE(image->initWithImageFile(path));
    auto texture = newTexture();
    ASSERT_TRUE(texture->initWithImage(image.get(), PixelFormat::RGBA8));
    EXPECT_EQ(texture->getPath(), image->getFilePath());
    EXPECT_FALSE(texture->getPath().empty());
    // The left pixel comes first: FF8000, then 0040C0, each followed by an alpha of FF from the
    // opaque source.
    EXPECT_EQ(readPixels(*texture), (std::vector<uint8_t>{0xFF, 0x80, 0x00, 0xFF, 0x00, 0x40, 0xC0, 0xFF}));
}

TEST_F(Texture2DTest, DrawAtPointCoversThePixelSize)
{
    const std::vector<uint8_t> pixels(64 * 32 * 4, 0xFF);
    auto texture = newTexture();
    ASSERT_TRUE(
        texture->initWithData(pixels.data(), pixels.size(), PixelFormat::RGBA8, PixelFormat::RGBA8, 64, 32));
    // Drawing only fills the texture's custom command; nothing has to reach the screen. The test
    // can therefore inspect the command and its vertex buffer directly.
    texture->drawAtPoint(ax::Vec2(10, 20), 3.5f);
    auto* command = texture->getCustomCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->getGlobalOrder(), 3.5f);
    EXPECT_EQ(command->getDrawType(), ax::CustomCommand::DrawType::ARRAY);
    // Four vertices in a strip make the two triangles of a rectangle, so the command needs no
    // index buffer and draws as ARRAY.
    EXPECT_EQ(command->getPrimitiveType(), ax::backend::PrimitiveType::TRIANGLE_STRIP);
    EXPECT_EQ(command->getVertexDrawCount(), 4u);
    const auto& blend = command->getPipelineDescriptor().blendDescriptor;
    EXPECT_TRUE(blend.blendEnabled);
    EXPECT_EQ(blend.sourceRGBBlendFactor, ax::backend::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(blend.destinationRGBBlendFactor, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA);

    // The cast is unchecked and holds only because the fixture runs the OpenGL backend. The
    // derived type is needed for the raw buffer name.
    auto* buffer = static_cast<ax::backend::BufferGL*>(command->getVertexBuffer());
    ASSERT_NE(buffer, nullptr);
    // Four vertices of four floats each: x, y, u and v.
    std::array<float, 16> vertices{};
    glBindBuffer(GL_ARRAY_BUFFER, buffer->getHandler());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ax::backend::DriverBase::getInstance()->resetState();
    // The point is the lower left corner: x runs from 10 to 10 + 64 = 74 and y from 20 to 20 + 32
    // = 52. The v coordinate is 1 at the bottom and 0 at the top, because the first image row is
    // the top one.
    const std::array<float, 16> expected = {10, 20, 0, 1, 74, 20, 1, 1, 10, 52, 0, 0, 74, 52, 1, 0};
    EXPECT_EQ(vertices, expected);

    // maxS and maxT scale the rectangle and the texture coordinates alike.
    texture->setMaxS(0.5f);
    texture->setMaxT(0.25f);
    texture->drawInRect(ax::Rect(0, 0, 4, 8), 0.0f);
    // The second draw is expected to write into the same vertex buffer, so the pointer fetched
    // earlier is used again.
    glBindBuffer(GL_ARRAY_BUFFER, buffer->getHandler());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ax::backend::DriverBase::getInstance()->resetState();
    // The corners are those of the rectangle passed in, x from 0 to 4 and y from 0 to 8. The
    // limits show in the texture coordinates: u ends at 0.5, and v is 0.25 at the bottom.
    const std::array<float, 16> inRect = {0, 0, 0, 0.25f, 4, 0, 0.5f, 0.25f, 0, 8, 0, 0, 4, 8, 0.5f, 0};
    EXPECT_EQ(vertices, inRect);
    // The queued command dies with the texture: the Director's renderer must not keep it.
    ax::Director::getInstance()->getRenderer()->clean();
}

} // namespace
