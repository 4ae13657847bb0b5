/*
 * Creates, fills and configures 2D textures. A descriptor sets the formats and sampler values
 * first; an upload then has TextureInfoGL create and bind the name for its index, and sends the
 * pixels to that binding. All uploads share one mipmap flag, which any level above 0 sets and
 * which stops mipmaps from being generated over uploaded ones.
 */
#include "engine/renderer/backend/opengl/Texture2DGL.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <epoxy/gl.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace ax::backend
{

namespace
{
// A power of two has a single bit set, so clearing the lowest bit leaves 0: 8 & 7 is 0, while 6 &
// 5 is 4. Zero and negative sizes are refused.
bool texture2DGLIsPow2(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

bool texture2DGLIsMipmapFilter(int32_t filter)
{
    return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_NEAREST_MIPMAP_LINEAR ||
           filter == GL_LINEAR_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_LINEAR;
}

// The largest alignment that divides the row length, so tightly packed rows need no copy.
GLint texture2DGLRowAlignment(int64_t rowBytes)
{
    // Tested from the largest down, as a multiple of 8 also divides by 4 and 2. Three 32-bit
    // pixels make 12 bytes and give 4; five 24-bit pixels make 15 bytes and give 1.
    if (rowBytes % 8 == 0)
        return 8;
    if (rowBytes % 4 == 0)
        return 4;
    if (rowBytes % 2 == 0)
        return 2;
    return 1;
}
} // namespace

Texture2DGL::Texture2DGL(const TextureDescriptor& descriptor)
{
    initWithDescriptor(descriptor, 0);
}

Texture2DGL::~Texture2DGL()
{
    _textureInfo.destroy();
}

void Texture2DGL::initWithDescriptor(const TextureDescriptor& descriptor, int index)
{
    // The base class goes first because the steps below read its format, size and usage fields.
    TextureBackend::updateTextureDescriptor(descriptor, index);
    UtilsGL::toGLTypes(_textureFormat, _textureInfo.internalFormat, _textureInfo.format, _textureInfo.type,
                       _isCompressed);
    // On a new texture no name exists yet, so this only stores the values; the first upload
    // applies them.
    updateSamplerDescriptor(descriptor.samplerDescriptor);

    // The sampler values and formats must be in place by now, since the upload uses both.
    if (_textureUsage == TextureUsage::RENDER_TARGET)
    {
        // Level-0 storage for the framebuffer to draw into.
        const auto size = static_cast<std::size_t>(static_cast<uint64_t>(_width) *
                                                   static_cast<uint64_t>(_height) * _bitsPerPixel / 8);
        // The size is computed in 64 bits, so width times height cannot overflow an int. At 256 by
        // 256 with 32 bits per pixel it is 262144 bytes.
        std::vector<uint8_t> zeros(size);
        updateData(zeros.data(), _width, _height, 0, index);
    }
}

void Texture2DGL::updateTextureDescriptor(const TextureDescriptor& descriptor, int index)
{
    initWithDescriptor(descriptor, index);
}

void Texture2DGL::updateSamplerDescriptor(const SamplerDescriptor& sampler)
{
    // Both sides must be powers of two; otherwise the sampler clamps its address modes and, once
    // mipmaps exist, uses no mipmap filter.
    const bool isPow2 = texture2DGLIsPow2(_width) && texture2DGLIsPow2(_height);
    _textureInfo.applySampler(sampler, _hasMipmaps, isPow2, GL_TEXTURE_2D);
}

void Texture2DGL::generateMipmaps()
{
    if (_textureUsage == TextureUsage::RENDER_TARGET || _hasMipmaps)
        return;
    // Only the texture at index 0 gets mipmaps. The stored minification filter does not change
    // here; the flag counts when the next sampler update chooses one.
    _hasMipmaps = true;
    GLStateCache::current().bindTexture(GL_TEXTURE_2D, _textureInfo.textures[0]);
    glGenerateMipmap(GL_TEXTURE_2D);
}

uintptr_t Texture2DGL::getHandler(int index) const
{
    // An index in range that has had no upload also gives 0, as its name is not created yet.
    if (index < 0 || index >= TextureInfoGL::MAX_TEXTURES)
        return 0;
    return _textureInfo.textures[index];
}

void Texture2DGL::updateData(const void* data, int width, int height, int level, int index)
{
    // Besides creating the name, this binds it, and the upload calls below act on that binding. A
    // bad index has been logged already.
    if (!_textureInfo.ensure(index, GL_TEXTURE_2D))
        return;

    GLint alignment = 1;
    // A mipmap filter keeps byte alignment, which suits tightly packed rows of any length;
    // otherwise the alignment follows the row length.
    if (!texture2DGLIsMipmapFilter(_textureInfo.minFilterGL) &&
        !texture2DGLIsMipmapFilter(_textureInfo.magFilterGL))
        alignment = texture2DGLRowAlignment(static_cast<int64_t>(width) * _bitsPerPixel / 8);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(_textureInfo.internalFormat), width, height, 0,
                 _textureInfo.format, _textureInfo.type, data);
    if (level != 0)
        _hasMipmaps = true;
}

void Texture2DGL::updateCompressedData(const void* data, int width, int height, std::size_t dataLength,
                                       int level, int index)
{
    // OpenGL takes the byte count as a signed GLsizei, so a larger size would not survive the cast
    // below.
    if (dataLength > static_cast<std::size_t>(INT_MAX))
    {
        AXLOGE("{}Texture2DGL::updateCompressedData: ignored {} bytes: OpenGL takes at most {}\n", dataLength,
               INT_MAX);
        return;
    }
    if (!_textureInfo.ensure(index, GL_TEXTURE_2D))
        return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCompressedTexImage2D(GL_TEXTURE_2D, level, _textureInfo.internalFormat, width, height, 0,
                           static_cast<GLsizei>(dataLength), data);
    if (level != 0)
        _hasMipmaps = true;
}

void Texture2DGL::updateSubData(int xoffset, int yoffset, int width, int height, int level, const void* data,
                                int index)
{
    if (!_textureInfo.ensure(index, GL_TEXTURE_2D))
        return;
    // Replaces pixels inside existing storage, so the level must have been allocated by an earlier
    // full upload at this index.
    glTexSubImage2D(GL_TEXTURE_2D, level, xoffset, yoffset, width, height, _textureInfo.format,
                    _textureInfo.type, data);
    if (level != 0)
        _hasMipmaps = true;
}

void Texture2DGL::updateCompressedSubData(int xoffset, int yoffset, int width, int height,
                                          std::size_t dataLength, int level, const void* data, int index)
{
    if (dataLength > static_cast<std::size_t>(INT_MAX))
    {
        AXLOGE("{}Texture2DGL::updateCompressedSubData: ignored {} bytes: OpenGL takes at most {}\n",
               dataLength, INT_MAX);
        return;
    }
    if (!_textureInfo.ensure(index, GL_TEXTURE_2D))
        return;
    // The format given must match the one the level was stored with, hence the internal format
    // here.
    glCompressedTexSubImage2D(GL_TEXTURE_2D, level, xoffset, yoffset, width, height,
                              _textureInfo.internalFormat, static_cast<GLsizei>(dataLength), data);
    if (level != 0)
        _hasMipmaps = true;
}

} // namespace ax::backend
