#pragma once

#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/opengl/TextureInfoGL.h"

namespace ax::backend
{

// A 2D OpenGL texture. Every bind goes through the state cache; names are created by the
// first upload to each index; a render-target texture gets zeroed level-0 storage.
class Texture2DGL : public Texture2DBackend
{
public:
    explicit Texture2DGL(const TextureDescriptor& descriptor);
    ~Texture2DGL() override;

    void updateSamplerDescriptor(const SamplerDescriptor& sampler) override;
    // Nothing for a render target or when mipmaps already exist.
    void generateMipmaps() override;
    void updateTextureDescriptor(const TextureDescriptor& descriptor, int index = 0) override;
    int getCount() const override { return _textureInfo.maxIdx + 1; }
    uintptr_t getHandler(int index = 0) const override;

    void updateData(const void* data, int width, int height, int level, int index = 0) override;
    void updateCompressedData(const void* data, int width, int height, std::size_t dataLength, int level,
                              int index = 0) override;
    void updateSubData(int xoffset, int yoffset, int width, int height, int level, const void* data,
                       int index = 0) override;
    void updateCompressedSubData(int xoffset, int yoffset, int width, int height, std::size_t dataLength,
                                 int level, const void* data, int index = 0) override;

    const TextureInfoGL& getTextureInfo() const { return _textureInfo; }

private:
    void initWithDescriptor(const TextureDescriptor& descriptor, int index);

    TextureInfoGL _textureInfo;
};

} // namespace ax::backend
