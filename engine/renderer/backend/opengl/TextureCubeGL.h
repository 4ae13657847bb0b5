/*
 * Declares a cube-map texture that keeps its OpenGL names and sampler values in a TextureInfoGL
 * and releases them when destroyed.
 */
#pragma once

#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/opengl/TextureInfoGL.h"

namespace ax::backend
{

// A cube-map OpenGL texture; it always counts as power-of-two for its sampler.
class TextureCubeGL : public TextureCubemapBackend
{
public:
    explicit TextureCubeGL(const TextureDescriptor& descriptor);
    ~TextureCubeGL() override;

    void updateSamplerDescriptor(const SamplerDescriptor& sampler) override;
    void generateMipmaps() override;
    void updateTextureDescriptor(const TextureDescriptor& descriptor, int index = 0) override;
    // The highest index starts at 0, so this is 1 even before an upload and 2 after one to index
    // 1.
    int getCount() const override { return _textureInfo.maxIdx + 1; }
    uintptr_t getHandler(int index = 0) const override;

    // Fills level 0 of one face, at the descriptor's size.
    void updateFaceData(TextureCubeFace side, const void* data, int index = 0) override;

    const TextureInfoGL& getTextureInfo() const { return _textureInfo; }

private:
    TextureInfoGL _textureInfo;
};

} // namespace ax::backend
