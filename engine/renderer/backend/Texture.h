#pragma once

#include "engine/base/Object.h"
#include "engine/renderer/backend/Types.h"

#include <cstddef>
#include <cstdint>

namespace ax::backend
{

// A texture of the backend: 2D or cube, each able to carry a second texture (index 1), for
// example a separate alpha channel. Created only by the driver's newTexture.
class TextureBackend : public Object
{
public:
    virtual void updateSamplerDescriptor(const SamplerDescriptor& sampler) = 0;
    virtual void generateMipmaps() = 0;
    // Bits per pixel, type, format, usage and size (0 taken as 1) from the descriptor.
    virtual void updateTextureDescriptor(const TextureDescriptor& descriptor, int index = 0);
    // Number of textures in use (index 0, and 1 when the second one exists).
    virtual int getCount() const { return 1; }
    // The OpenGL name at the index; 0 when there is none.
    virtual uintptr_t getHandler(int index = 0) const
    {
        (void)index;
        return 0;
    }

    PixelFormat getTextureFormat() const { return _textureFormat; }
    TextureUsage getTextureUsage() const { return _textureUsage; }
    TextureType getTextureType() const { return _textureType; }
    bool hasMipmaps() const { return _hasMipmaps; }
    bool isCompressed() const { return _isCompressed; }
    uint8_t getBitsPerPixel() const { return _bitsPerPixel; }
    int32_t getWidth() const { return _width; }
    int32_t getHeight() const { return _height; }

protected:
    TextureBackend() = default;

    uint8_t _bitsPerPixel = 0;
    bool _hasMipmaps = false;
    bool _isCompressed = false;
    int32_t _width = 0;
    int32_t _height = 0;
    TextureType _textureType = TextureType::TEXTURE_2D;
    PixelFormat _textureFormat = PixelFormat::RGBA8;
    TextureUsage _textureUsage = TextureUsage::READ;
};

class Texture2DBackend : public TextureBackend
{
public:
    // Uploads are skipped for an index above 1.
    virtual void updateData(const void* data, int width, int height, int level, int index = 0) = 0;
    virtual void updateCompressedData(const void* data, int width, int height, std::size_t dataLength,
                                      int level, int index = 0) = 0;
    virtual void updateSubData(int xoffset, int yoffset, int width, int height, int level, const void* data,
                               int index = 0) = 0;
    virtual void updateCompressedSubData(int xoffset, int yoffset, int width, int height,
                                         std::size_t dataLength, int level, const void* data,
                                         int index = 0) = 0;

protected:
    Texture2DBackend() = default;
};

class TextureCubemapBackend : public TextureBackend
{
public:
    // Level 0 of one face, at the texture's width and height.
    virtual void updateFaceData(TextureCubeFace side, const void* data, int index = 0) = 0;

protected:
    TextureCubemapBackend() = default;
};

} // namespace ax::backend
