// The software ETC2 decoder against Mesa's: the same blocks uploaded as compressed
// textures and read back must decode to the same bytes.
#include "engine/renderer/TextureDecoders.h"
#include "tests/support/HiddenGLContext.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// Mesa's decode of the blocks: upload as `internalFormat`, read back as RGBA8.
Bytes mesaDecode(GLenum internalFormat, const Bytes& blocks, int width, int height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GLsizei(blocks.size()),
                           blocks.data());
    Bytes out(std::size_t(width) * height * 4, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
    return out;
}

TEST(EtcDecodeGL, RandomBlocksDecodeAsMesaDecodesThem)
{
    vorn::test::HiddenGLContext context;
    ASSERT_TRUE(context.ok()) << "no OpenGL 3.3 core context";
    // Random bits reach every mode: a set differential bit with a red, green or blue sum
    // out of range picks T, H or planar; the rest are individual and differential blocks.
    std::mt19937 random(2136);
    struct Case
    {
        GLenum internalFormat;
        int kind;
        int blockBytes;
        int width;
        int height;
    };
    for (const Case& c : {Case{0x9274, 1, 8, 64, 64}, Case{0x9278, 3, 16, 64, 64}, Case{0x9274, 1, 8, 13, 7},
                          Case{0x9278, 3, 16, 6, 9}})
    {
        Bytes blocks(std::size_t((c.width + 3) / 4) * ((c.height + 3) / 4) * c.blockBytes);
        for (uint8_t& b : blocks)
            b = uint8_t(random());
        const Bytes expected = mesaDecode(c.internalFormat, blocks, c.width, c.height);
        Bytes ours(expected.size(), 0);
        ASSERT_EQ(ax::decodeEtcImage(c.kind, blocks.data(), ours.data(), c.width, c.height), 0);
        EXPECT_EQ(ours, expected) << std::hex << c.internalFormat << std::dec << " " << c.width << " x "
                                  << c.height;
    }
    Bytes out(16 * 4);
    EXPECT_EQ(ax::decodeEtcImage(2, Bytes(16).data(), out.data(), 4, 4), -1);
}

} // namespace
