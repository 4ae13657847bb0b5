/*
 * Manages a cube-map texture whose faces are uploaded one at a time. The descriptor fixes the
 * size, formats and sampler values that each face upload then uses, so it has to be applied before
 * the faces.
 */
#include "engine/renderer/backend/opengl/TextureCubeGL.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <epoxy/gl.h>

namespace ax::backend
{

TextureCubeGL::TextureCubeGL(const TextureDescriptor& descriptor)
{
    updateTextureDescriptor(descriptor, 0);
}

TextureCubeGL::~TextureCubeGL()
{
    _textureInfo.destroy();
}

void TextureCubeGL::updateTextureDescriptor(const TextureDescriptor& descriptor, int index)
{
    TextureBackend::updateTextureDescriptor(descriptor, index);
    // Set after the base call, so the type stays a cube map whatever the descriptor says.
    _textureType = TextureType::TEXTURE_CUBE;
    UtilsGL::toGLTypes(_textureFormat, _textureInfo.internalFormat, _textureInfo.format, _textureInfo.type,
                       _isCompressed);
    updateSamplerDescriptor(descriptor.samplerDescriptor);
}

void TextureCubeGL::updateSamplerDescriptor(const SamplerDescriptor& sampler)
{
    // Passing true for power-of-two keeps the requested address modes and mipmap filters at any
    // face size.
    _textureInfo.applySampler(sampler, _hasMipmaps, true, GL_TEXTURE_CUBE_MAP);
}

void TextureCubeGL::generateMipmaps()
{
    if (_textureUsage == TextureUsage::RENDER_TARGET || _hasMipmaps)
        return;
    _hasMipmaps = true;
    // OpenGL needs all six faces, with matching sizes and formats, before it can generate mipmaps.
    GLStateCache::current().bindTexture(GL_TEXTURE_CUBE_MAP, _textureInfo.textures[0]);
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
}

uintptr_t TextureCubeGL::getHandler(int index) const
{
    if (index < 0 || index >= TextureInfoGL::MAX_TEXTURES)
        return 0;
    return _textureInfo.textures[index];
}

void TextureCubeGL::updateFaceData(TextureCubeFace side, const void* data, int index)
{
    // The unsigned cast lets one comparison cover both ends, as a negative value would turn into a
    // very large one.
    if (static_cast<uint32_t>(side) > static_cast<uint32_t>(TextureCubeFace::NEGATIVE_Z))
    {
        AXLOGE("{}TextureCubeGL::updateFaceData: ignored face {}: a face is 0 to 5\n",
               static_cast<uint32_t>(side));
        return;
    }
    if (!_textureInfo.ensure(index, GL_TEXTURE_CUBE_MAP))
        return;
    glTexImage2D(UtilsGL::toGLCubeFace(side), 0, static_cast<GLint>(_textureInfo.internalFormat), _width,
                 _height, 0, _textureInfo.format, _textureInfo.type, data);
    // Leaves no cube map bound on the active unit; the cache is told as well, so the next bind is
    // not skipped.
    GLStateCache::current().bindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

} // namespace ax::backend
