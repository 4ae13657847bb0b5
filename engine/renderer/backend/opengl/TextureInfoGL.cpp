/*
 * Keeps the sampler values and OpenGL names shared by the texture classes. Names appear on the
 * first upload to an index, so sampler values may be set earlier and are applied once a name
 * exists. Binds go through the state cache, which must also hear of deletions.
 */
#include "engine/renderer/backend/opengl/TextureInfoGL.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace ax::backend
{

TextureInfoGL::TextureInfoGL()
    : magFilterGL(GL_LINEAR), minFilterGL(GL_LINEAR), sAddressModeGL(GL_REPEAT), tAddressModeGL(GL_REPEAT),
      internalFormat(GL_RGBA), format(GL_RGBA), type(GL_UNSIGNED_BYTE)
{
}

void TextureInfoGL::applySampler(const SamplerDescriptor& sampler, bool hasMipmaps, bool isPow2,
                                 uint32_t target)
{
    // A DONT_CARE field keeps the earlier value, which is linear filtering or repeat if none was
    // ever set.
    if (sampler.magFilter != SamplerFilter::DONT_CARE)
        magFilterGL = UtilsGL::toGLMagFilter(sampler.magFilter);
    if (sampler.minFilter != SamplerFilter::DONT_CARE)
        minFilterGL = UtilsGL::toGLMinFilter(sampler.minFilter, hasMipmaps, isPow2);
    if (sampler.sAddressMode != SamplerAddressMode::DONT_CARE)
        sAddressModeGL = UtilsGL::toGLAddressMode(sampler.sAddressMode, isPow2);
    if (sampler.tAddressMode != SamplerAddressMode::DONT_CARE)
        tAddressModeGL = UtilsGL::toGLAddressMode(sampler.tAddressMode, isPow2);

    for (int i = 0; i <= maxIdx; ++i)
    {
        // A gap is possible: an upload to index 1 alone raises the highest index while index 0 has
        // no name.
        if (!textures[i])
            continue;
        GLStateCache::current().bindTexture(target, textures[i]);
        setParameters(target);
    }
}

uint32_t TextureInfoGL::ensure(int index, uint32_t target)
{
    if (index < 0 || index >= MAX_TEXTURES)
    {
        AXLOGE("{}TextureInfoGL: ignored an upload to texture index {}: the index is 0 or 1\n", index);
        return 0;
    }
    if (!textures[index])
        glGenTextures(1, &textures[index]);
    GLStateCache::current().bindTexture(target, textures[index]);
    // A new name starts with OpenGL's own defaults, so the stored values are set at once.
    setParameters(target);
    maxIdx = std::max(maxIdx, index);
    return textures[index];
}

void TextureInfoGL::setParameters(uint32_t target) const
{
    // These calls change the texture bound to the target on the active unit, so callers bind
    // first.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilterGL);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilterGL);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, sAddressModeGL);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, tAddressModeGL);
}

void TextureInfoGL::destroy()
{
    for (int i = 0; i < MAX_TEXTURES; ++i)
    {
        if (!textures[i])
            continue;
        glDeleteTextures(1, &textures[i]);
        // OpenGL may reuse a deleted name. A stale cache entry would then make the bind of a new
        // texture look redundant. The name is cleared only after this call, which needs it.
        GLStateCache::current().invalidateTexture(textures[i]);
        textures[i] = 0;
    }
}

} // namespace ax::backend
