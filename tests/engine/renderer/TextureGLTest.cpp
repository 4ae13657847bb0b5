/*
 * Creates textures through the OpenGL driver on a hidden 3.3 core context and compares what the
 * texture objects report with what OpenGL itself answers, by state queries and by reading pixels
 * back. The fixture makes a new context for a test, and the driver and the state cache, which are
 * shared by the process, are reset around it. Many checks query the texture bound to
 * GL_TEXTURE_2D, so they depend on the upload or update just before them having left the right
 * texture bound. The tests own the textures they create and release them while the context still
 * exists.
 */
#include "engine/renderer/backend/opengl/Texture2DGL.h"

#include "engine/renderer/backend/opengl/DriverGL.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/TextureCubeGL.h"
#include "tests/support/GLCallCounter.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

using namespace ax::backend;
using vorn::test::GLCallCounter;

class TextureGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        // When this fails, GoogleTest skips the test body but still calls TearDown.
        ASSERT_TRUE(_context->ok()) << "no OpenGL 3.3 core context";
        // A new context starts with default state, while the state cache may remember bindings
        // from the previous one and would then skip calls that are needed.
        GLStateCache::reset();
    }

    void TearDown() override
    {
        // The driver has to go while the context is still there, since OpenGL objects cannot be
        // deleted without one.
        DriverBase::destroyInstance();
        _context.reset();
    }

    // Creates a 2D texture through the driver, without uploading pixels. The caller owns the
    // result and must release it.
    static Texture2DGL* make2D(int width, int height, PixelFormat format = PixelFormat::RGBA8,
                               SamplerDescriptor sampler = {}, TextureUsage usage = TextureUsage::READ)
    {
        TextureDescriptor descriptor;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.textureFormat = format;
        descriptor.textureUsage = usage;
        descriptor.samplerDescriptor = sampler;
        return static_cast<Texture2DGL*>(DriverBase::getInstance()->newTexture(descriptor));
    }

    static GLint integer(GLenum name)
    {
        // OpenGL writes nothing when a query fails, so the zero is what an unknown name returns.
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }

    // Parameters of the texture bound to GL_TEXTURE_2D on the active unit.
    static GLint parameter(GLenum name)
    {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }

    // Held by pointer so that TearDown can end the context at a chosen moment, after the driver.
    std::unique_ptr<vorn::test::HiddenGLContext> _context;
};

TEST_F(TextureGLTest, AZeroSizeDescriptorGivesAOneByOneTexture)
{
    TextureDescriptor descriptor;
    descriptor.textureFormat = PixelFormat::NONE;
    auto* texture = static_cast<Texture2DGL*>(DriverBase::getInstance()->newTexture(descriptor));
    // The descriptor's size is left at its default, and the texture raises both sides to at least
    // 1.
    EXPECT_EQ(texture->getWidth(), 1);
    EXPECT_EQ(texture->getHeight(), 1);
    // A format without a layout counts as 32 bits and keeps the initial OpenGL formats.
    EXPECT_EQ(texture->getBitsPerPixel(), 32);
    EXPECT_EQ(texture->getTextureInfo().internalFormat, static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(texture->getTextureInfo().type, static_cast<uint32_t>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(texture->getCount(), 1);
    // The count is already 1, but the handle is 0 as no OpenGL name exists before an upload.
    EXPECT_EQ(texture->getHandler(), 0u);
    texture->release();
}

TEST_F(TextureGLTest, PixelFormatsMapToTheirOpenGLFormats)
{
    struct Case
    {
        PixelFormat format;
        GLenum internalFormat;
        // The pixel format that OpenGL expects, named format2 because format is the engine's own
        // value.
        GLenum format2;
        GLenum type;
        bool compressed;
    };
    const Case cases[] = {
        {PixelFormat::RGBA8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {PixelFormat::BGRA8, GL_BGRA, GL_BGRA, GL_UNSIGNED_BYTE, false},
        {PixelFormat::RGB8, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, false},
        {PixelFormat::RGB565, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false},
        {PixelFormat::RGBA4, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false},
        {PixelFormat::RGB5A1, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false},
        {PixelFormat::R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, false},
        {PixelFormat::RG8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false},
        {PixelFormat::RGBA32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, false},
        {PixelFormat::D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false},
        // Compressed formats keep the type of the format before them (here RGBA8's).
        {PixelFormat::PVRTC2, 0x8C01, 0x8C01, GL_UNSIGNED_BYTE, true},
        {PixelFormat::ETC2_RGBA, 0x9278, 0x9278, GL_UNSIGNED_BYTE, true},
        {PixelFormat::ATC_INTERPOLATED_ALPHA, 0x87EE, 0x87EE, GL_UNSIGNED_BYTE, true},
        {PixelFormat::ASTC10x5, 0x93B8, 0x93B8, GL_UNSIGNED_BYTE, true},
    };
    for (const Case& c : cases)
    {
        // No pixels are uploaded, so the mapping can be checked even for compressed formats that
        // the machine's OpenGL does not support.
        Texture2DGL* texture = make2D(4, 4, c.format);
        // A reference into the texture, so the check after the second descriptor sees the current
        // values and not a copy.
        const TextureInfoGL& info = texture->getTextureInfo();
        EXPECT_EQ(info.internalFormat, c.internalFormat) << static_cast<int>(c.format);
        EXPECT_EQ(info.format, c.format2) << static_cast<int>(c.format);
        EXPECT_EQ(info.type, c.type) << static_cast<int>(c.format);
        EXPECT_EQ(texture->isCompressed(), c.compressed) << static_cast<int>(c.format);
        EXPECT_EQ(texture->getBitsPerPixel(), pixelLayoutOf(c.format).bpp) << static_cast<int>(c.format);

        // A format above D24S8 leaves the OpenGL formats as they are.
        TextureDescriptor descriptor;
        descriptor.textureFormat = PixelFormat::COUNT;
        texture->updateTextureDescriptor(descriptor);
        EXPECT_EQ(info.internalFormat, c.internalFormat) << static_cast<int>(c.format);
        texture->release();
    }
}

TEST_F(TextureGLTest, UnpackAlignmentFollowsTheRowLength)
{
    struct Case
    {
        PixelFormat format;
        int width;
        SamplerFilter minFilter;
        GLint alignment;
    };
    // The expected alignment is the largest of 8, 4, 2 and 1 that divides the row length: 12 bytes
    // give 4, 9 give 1, 8 give 8 and 6 give 2. A mipmap filter forces 1 whatever the row, so the
    // last case gets 1 although its 16-byte rows would allow 8.
    const Case cases[] = {
        {PixelFormat::RGBA8, 3, SamplerFilter::LINEAR, 4},   // 12-byte rows
        {PixelFormat::RGB8, 3, SamplerFilter::LINEAR, 1},    // 9-byte rows
        {PixelFormat::RGBA8, 2, SamplerFilter::LINEAR, 8},   // 8-byte rows
        {PixelFormat::RGB565, 3, SamplerFilter::NEAREST, 2}, // 6-byte rows
        {PixelFormat::R8, 4, SamplerFilter::LINEAR, 4},
        {PixelFormat::RGBA8, 3, SamplerFilter::LINEAR_MIPMAP_LINEAR, 1},
        {PixelFormat::RGBA8, 4, SamplerFilter::NEAREST_MIPMAP_NEAREST, 1},
    };
    for (const Case& c : cases)
    {
        SamplerDescriptor sampler;
        sampler.minFilter = c.minFilter;
        Texture2DGL* texture = make2D(c.width, 2, c.format, sampler);
        // Bytes in one row without padding, for example 3 pixels * 24 bits / 8 = 9 for RGB8.
        const std::size_t rowBytes = static_cast<std::size_t>(c.width) * pixelLayoutOf(c.format).bpp / 8;
        std::vector<uint8_t> pixels(rowBytes * 2);
        // Counting up from 1 gives neighbouring bytes different values, so a shifted row shows up
        // in the comparison.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i + 1);
        // Puts back OpenGL's default so that no case inherits the last one's value. Left at 4, it
        // would make OpenGL expect the second 9-byte row at offset 12 instead of 9.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        texture->updateData(pixels.data(), c.width, 2, 0);
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), c.alignment)
            << static_cast<int>(c.format) << " x" << c.width << " min " << static_cast<int>(c.minFilter);

        // Tightly packed rows arrive intact.
        if (c.format == PixelFormat::RGB8 || c.format == PixelFormat::RGBA8)
        {
            const GLenum glFormat = c.format == PixelFormat::RGB8 ? GL_RGB : GL_RGBA;
            std::vector<uint8_t> readBack(pixels.size());
            // Needed for the 9-byte rows: with an alignment of 4 the second row would be written
            // from byte 12 to 20, past the end of the 18-byte buffer.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, glFormat, GL_UNSIGNED_BYTE, readBack.data());
            EXPECT_EQ(readBack, pixels) << static_cast<int>(c.format) << " x" << c.width;
        }
        texture->release();
    }
}

TEST_F(TextureGLTest, NonPowerOfTwoTexturesClampAndLoseMipmapFiltersOnlyWithMipmaps)
{
    struct Case
    {
        int width;
        int height;
        bool mipmaps;
        SamplerFilter minFilter;
        SamplerAddressMode wrap;
        GLint glMin;
        GLint glWrap;
    };
    // A side that is not a power of two forces clamping, with or without mipmaps, and one such
    // side is enough, as 100 x 64 shows. A mipmap filter falls back to NEAREST only if the texture
    // also has mipmaps; without them LINEAR_MIPMAP_LINEAR stays. Plain LINEAR is kept in both
    // situations, and 128 x 64 keeps everything it asks for.
    const Case cases[] = {
        {100, 100, false, SamplerFilter::LINEAR_MIPMAP_LINEAR, SamplerAddressMode::REPEAT,
         GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE},
        {128, 64, false, SamplerFilter::LINEAR, SamplerAddressMode::REPEAT, GL_LINEAR, GL_REPEAT},
        {128, 64, true, SamplerFilter::LINEAR_MIPMAP_NEAREST, SamplerAddressMode::MIRROR_REPEAT,
         GL_LINEAR_MIPMAP_NEAREST, GL_MIRRORED_REPEAT},
        {100, 100, true, SamplerFilter::LINEAR_MIPMAP_LINEAR, SamplerAddressMode::REPEAT, GL_NEAREST,
         GL_CLAMP_TO_EDGE},
        {100, 100, true, SamplerFilter::LINEAR, SamplerAddressMode::CLAMP_TO_EDGE, GL_LINEAR,
         GL_CLAMP_TO_EDGE},
        {100, 64, true, SamplerFilter::NEAREST_MIPMAP_LINEAR, SamplerAddressMode::MIRROR_REPEAT, GL_NEAREST,
         GL_CLAMP_TO_EDGE},
    };
    for (const Case& c : cases)
    {
        Texture2DGL* texture = make2D(c.width, c.height);
        std::vector<uint8_t> pixels(static_cast<std::size_t>(c.width) * c.height * 4);
        texture->updateData(pixels.data(), c.width, c.height, 0);
        // The mipmaps must be there before the sampler is updated, because the choice of the
        // minifying filter depends on them.
        if (c.mipmaps)
            texture->generateMipmaps();
        SamplerDescriptor sampler;
        sampler.minFilter = c.minFilter;
        sampler.sAddressMode = c.wrap;
        sampler.tAddressMode = c.wrap;
        texture->updateSamplerDescriptor(sampler);
        EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), c.glMin) << c.width << "x" << c.height;
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), c.glWrap) << c.width << "x" << c.height;
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), c.glWrap) << c.width << "x" << c.height;
        texture->release();
    }
}

TEST_F(TextureGLTest, DontCareKeepsTheParametersButAppliesThemAgain)
{
    // The two wrap modes differ so that a mix-up of S and T would be noticed.
    SamplerDescriptor sampler{SamplerFilter::NEAREST, SamplerFilter::NEAREST, SamplerAddressMode::REPEAT,
                              SamplerAddressMode::MIRROR_REPEAT};
    Texture2DGL* texture = make2D(8, 8, PixelFormat::RGBA8, sampler);
    uint8_t pixels[8 * 8 * 4] = {};
    texture->updateData(pixels, 8, 8, 0);

    // The counter is created after the upload, so the parameter calls made there are not part of
    // the count.
    GLCallCounter counter;
    texture->updateSamplerDescriptor({SamplerFilter::DONT_CARE, SamplerFilter::DONT_CARE,
                                      SamplerAddressMode::DONT_CARE, SamplerAddressMode::DONT_CARE});
    // One call each for the two filters and the two wrap directions, although none of the values
    // changes.
    EXPECT_EQ(counter.count("glTexParameteri"), 4);
    EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    texture->release();
}

TEST_F(TextureGLTest, MipmapsAreGeneratedOnceAndNeverForRenderTargets)
{
    Texture2DGL* texture = make2D(8, 8);
    Texture2DGL* target = make2D(8, 8, PixelFormat::RGBA8, {}, TextureUsage::RENDER_TARGET);
    uint8_t pixels[8 * 8 * 4] = {};
    texture->updateData(pixels, 8, 8, 0);

    GLCallCounter counter;
    texture->generateMipmaps();
    texture->generateMipmaps();
    target->generateMipmaps();
    // Of the three requests one reaches OpenGL: the second finds the mipmaps already made, and the
    // render target turns its own down.
    EXPECT_EQ(counter.count("glGenerateMipmap"), 1);
    EXPECT_TRUE(texture->hasMipmaps());
    EXPECT_FALSE(target->hasMipmaps());

    // An upload to a level other than 0 also counts as mipmaps.
    Texture2DGL* levels = make2D(8, 8);
    // A 4 x 4 upload is the right size for level 1 of an 8 x 8 texture, and it reads just the
    // first 64 of the buffer's 256 bytes.
    levels->updateData(pixels, 4, 4, 1);
    EXPECT_TRUE(levels->hasMipmaps());
    levels->generateMipmaps();
    // The count has not moved, so the request for the third texture was skipped because it already
    // counts as having mipmaps.
    EXPECT_EQ(counter.count("glGenerateMipmap"), 1);
    for (Texture2DGL* t : {texture, target, levels})
        t->release();
}

TEST_F(TextureGLTest, RenderTargetTexturesStartWithZeroedStorage)
{
    Texture2DGL* target = make2D(4, 2, PixelFormat::RGBA8, {}, TextureUsage::RENDER_TARGET);
    // Unlike a texture meant for reading, a render target has its OpenGL name as soon as it is
    // created, with no upload.
    ASSERT_NE(target->getHandler(), 0u);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 4);
    // The buffer is filled with 0xAB first, so the zeros compared below must have come from the
    // texture.
    std::vector<uint8_t> readBack(4 * 2 * 4, 0xAB);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
    EXPECT_EQ(readBack, std::vector<uint8_t>(4 * 2 * 4, 0));
    target->release();
}

TEST_F(TextureGLTest, TwoNamesAtMostAndBothAreDeleted)
{
    Texture2DGL* texture = make2D(2, 2);
    uint8_t pixels[2 * 2 * 4] = {};
    // The last argument is the texture index: the first upload fills slot 0 and the next one slot
    // 1, each with an OpenGL name of its own.
    texture->updateData(pixels, 2, 2, 0, 0);
    texture->updateData(pixels, 2, 2, 0, 1);
    EXPECT_EQ(texture->getCount(), 2);
    // The names are copied out because the object is gone by the time they are checked for
    // deletion.
    const GLuint first = static_cast<GLuint>(texture->getHandler(0));
    const GLuint second = static_cast<GLuint>(texture->getHandler(1));
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);

    {
        vorn::test::LogCapture capture;
        // Valid indexes are 0 and 1. An index past the end and a negative one are both refused
        // with a log line, in the plain and in the compressed upload.
        texture->updateData(pixels, 2, 2, 0, 2);
        texture->updateCompressedData(pixels, 2, 2, sizeof(pixels), 0, -1);
        EXPECT_TRUE(capture.contains("texture index 2")) << capture.lines().size();
        EXPECT_TRUE(capture.contains("texture index -1"));
    }
    EXPECT_EQ(texture->getCount(), 2);
    // A slot that does not exist reads as name 0 instead of going out of range.
    EXPECT_EQ(texture->getHandler(2), 0u);

    texture->release();
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_FALSE(glIsTexture(second));

    // A new texture that gets a deleted name back must really bind it before its upload.
    Texture2DGL* next = make2D(2, 2);
    const uint8_t red[2 * 2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    next->updateData(red, 2, 2, 0);
    // Asks OpenGL and not the state cache. Deleting a bound texture sets the binding to 0, so a
    // cache that still remembered the old name would skip the bind and the upload would miss the
    // new texture.
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(next->getHandler()));
    uint8_t readBack[sizeof(red)] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack);
    EXPECT_EQ(std::memcmp(readBack, red, sizeof(red)), 0);
    next->release();
}

TEST_F(TextureGLTest, CompressedAndPartialUploads)
{
    // One ASTC 4x4 constant-colour block of (255, 128, 0, 255).
    const uint8_t block[16] = {252,  253,  255,  255,  255, 255, 255,  255,
                               0xFF, 0xFF, 0x80, 0x80, 0,   0,   0xFF, 0xFF};
    Texture2DGL* astc = make2D(4, 4, PixelFormat::ASTC4x4);
    astc->updateCompressedData(block, 4, 4, sizeof(block), 0);
    // Compressed data has no pixel rows to align, and the upload sets the alignment to 1.
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
    uint8_t pixels[4 * 4 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 128);
    EXPECT_EQ(pixels[2], 0);
    // Byte 63 is the alpha of the last of the 16 pixels, 15 * 4 + 3, so the block was decoded up
    // to its far corner.
    EXPECT_EQ(pixels[63], 255);
    // A partial update of a compressed texture works on whole blocks, so the smallest valid area
    // here is the full 4 x 4.
    astc->updateCompressedSubData(0, 0, 4, 4, sizeof(block), 0, block);
    // OpenGL keeps an error until it is asked for, so this also covers the earlier calls of the
    // test.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    astc->release();

    Texture2DGL* plain = make2D(2, 2);
    const uint8_t zeros[16] = {};
    const uint8_t white[4] = {255, 255, 255, 255};
    plain->updateData(zeros, 2, 2, 0);
    // Replaces the single pixel at column 1, row 1. It starts at byte (1 * 2 + 1) * 4 = 12 of the
    // read-back, while the pixel at byte 0 must stay zero.
    plain->updateSubData(1, 1, 1, 1, 0, white);
    uint8_t readBack[16] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack);
    EXPECT_EQ(readBack[12], 255);
    EXPECT_EQ(readBack[0], 0);
    plain->release();
}

TEST_F(TextureGLTest, CubeFacesUploadAtTheTexturesSize)
{
    TextureDescriptor descriptor;
    descriptor.textureType = TextureType::TEXTURE_CUBE;
    descriptor.width = 3;
    descriptor.height = 3;
    descriptor.samplerDescriptor.sAddressMode = SamplerAddressMode::REPEAT;
    auto* cube = static_cast<TextureCubeGL*>(DriverBase::getInstance()->newTexture(descriptor));
    EXPECT_EQ(cube->getTextureType(), TextureType::TEXTURE_CUBE);
    // A cube counts as power-of-two: REPEAT stays even at 3x3.
    EXPECT_EQ(cube->getTextureInfo().sAddressModeGL, GL_REPEAT);

    std::vector<uint8_t> faces[6];
    for (uint32_t face = 0; face < 6; ++face)
    {
        // Gives the faces the values 10, 20 and so on up to 60, so a face stored in the wrong
        // place can be recognised.
        faces[face].assign(3 * 3 * 4, static_cast<uint8_t>(10 * (face + 1)));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        cube->updateFaceData(static_cast<TextureCubeFace>(face), faces[face].data());
    }
    // Face uploads leave no cube map bound, which is why the test binds the cube itself before it
    // reads back.
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_CUBE_MAP), 0);
    {
        vorn::test::LogCapture capture;
        // The faces are numbered 0 to 5, so 6 is the first value out of range and must be refused
        // with a log line.
        cube->updateFaceData(static_cast<TextureCubeFace>(6), faces[0].data());
        EXPECT_TRUE(capture.contains("face 6"));
    }

    glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(cube->getHandler()));
    std::vector<uint8_t> readBack(3 * 3 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Negative Y is the fourth face in OpenGL's order of +X, -X, +Y, -Y, so it has to match
    // faces[3], filled with 40.
    glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
    EXPECT_EQ(readBack, faces[3]);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    cube->release();
}

} // namespace
