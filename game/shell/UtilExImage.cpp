// UtilEx: images handed over as base64 text (the payment QR codes).
#include "game/shell/UtilEx.h"

#include "engine/2d/Sprite.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "game/shell/StaticList.h"

// Decodes base64 text up to its first '=' into image bytes, then builds an image, a texture and a
// sprite from them in turn. Each failed step returns null, and the temporary objects are released
// on every path.
ax::Sprite* UtilEx::base64CornvertToQRCode(std::string_view text)
{
    const std::vector<uint8_t> bytes = base64Decode(text.substr(0, text.find('=')));
    if (bytes.empty())
        return nullptr;
    auto* image = new ax::Image();
    if (!image->initWithImageData(bytes.data(), static_cast<int64_t>(bytes.size())))
    {
        image->release();
        return nullptr;
    }
    auto* texture = new ax::Texture2D();
    const bool made = texture->initWithImage(image);
    image->release();
    ax::Sprite* sprite = made ? ax::Sprite::createWithTexture(texture) : nullptr;
    // Drops only this function's own reference; a created sprite holds the texture by its own.
    texture->release();
    return sprite;
}
