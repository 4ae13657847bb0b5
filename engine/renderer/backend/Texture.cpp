/*
 * Turns a texture descriptor into the stored properties that the base class's getters return,
 * taking zero or negative sizes as 1.
 */
#include "engine/renderer/backend/Texture.h"

namespace ax::backend
{

void TextureBackend::updateTextureDescriptor(const TextureDescriptor& descriptor, int index)
{
    (void)index;
    _bitsPerPixel = pixelLayoutOf(descriptor.textureFormat).bpp;
    // A format whose layout gives no bpp counts as 32 bits.
    if (_bitsPerPixel == 0)
        _bitsPerPixel = 32;
    _textureType = descriptor.textureType;
    _textureFormat = descriptor.textureFormat;
    _textureUsage = descriptor.textureUsage;
    _width = descriptor.width > 0 ? descriptor.width : 1;
    _height = descriptor.height > 0 ? descriptor.height : 1;
}

} // namespace ax::backend
