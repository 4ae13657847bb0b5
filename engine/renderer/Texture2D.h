#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/renderer/backend/PixelFormat.h"
#include "engine/renderer/backend/ShaderModule.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ax
{

class CustomCommand;
class Image;
struct FontDefinition;
enum class TextHAlignment;
enum class TextVAlignment;
class SpriteFrame;

namespace backend
{
class ProgramState;
class Texture2DBackend;
struct SamplerDescriptor;
struct TextureDescriptor;
} // namespace backend

// The engine's texture: one backend texture plus what drawing needs to know about it.
//
// - Construction creates the backend texture at once (the driver must exist, so an OpenGL
//   context must be current); its storage comes with the first upload.
// - Every failure returns false with a warning and leaves the texture as it was, except that
//   a multi-level upload failing part-way keeps the levels already uploaded.
// - Main thread only.
class Texture2D : public Object
{
public:
    using PixelFormat = backend::PixelFormat;

    enum : uint16_t
    {
        TEXTURE_FLAG_ANTIALIAS = 2,
        TEXTURE_FLAG_PREMULTIPLIED_ALPHA = 4,
        TEXTURE_FLAG_RENDER_TARGET = 8,
    };
    enum : uint16_t
    {
        // The backend texture carries a separate alpha texture at index 1.
        SAMPLER_FLAG_DUAL_SAMPLER = 2,
    };

    // One mipmap level of raw pixel data.
    struct MipmapInfo
    {
        const uint8_t* address = nullptr;
        std::size_t len = 0;
    };

    Texture2D();
    ~Texture2D() override;
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    bool initWithImage(Image* image);
    bool initWithImage(Image* image, PixelFormat format);
    bool updateWithImage(Image* image, PixelFormat format, int index = 0);

    bool initWithData(const void* data, std::size_t dataLen, PixelFormat srcFormat, PixelFormat renderFormat,
                      int pixelsWide, int pixelsHigh, bool preMultipliedAlpha = false);
    bool updateWithData(const void* data, std::size_t dataLen, PixelFormat srcFormat,
                        PixelFormat renderFormat, int pixelsWide, int pixelsHigh,
                        bool preMultipliedAlpha = false, int index = 0);
    bool updateWithMipmaps(const MipmapInfo* mipmaps, int mipmapsNum, PixelFormat srcFormat,
                           PixelFormat renderFormat, int pixelsWide, int pixelsHigh,
                           bool preMultipliedAlpha = false, int index = 0);
    bool updateWithSubData(const void* data, int offsetX, int offsetY, int width, int height, int index = 0);

    // System-font text drawn as the definition asks (sizes in points, scaled by the
    // Director's content scale factor), converted to the default alpha pixel format. False for
    // an empty text, a vertical alignment other than top, centre or bottom, a failed
    // rendering, or a texture larger than the driver allows.
    bool initWithString(std::string_view text, const FontDefinition& fontDefinition);
    // The same with a definition made of these settings and the definition's defaults for
    // the rest. False, with a log line, for a size that no font size can hold.
    bool initWithString(std::string_view text, std::string_view fontName, float fontSize,
                        const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment,
                        bool enableWrap, int overflow);

    bool updateTextureDescriptor(const backend::TextureDescriptor& descriptor,
                                 bool preMultipliedAlpha = false);

    void setTexParameters(const backend::SamplerDescriptor& sampler);
    void setAntiAliasTexParameters();
    void setAliasTexParameters();
    void generateMipmap();
    bool hasMipmaps() const;

    PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    backend::Texture2DBackend* getBackendTexture() const { return _texture; }
    float getMaxS() const { return _maxS; }
    void setMaxS(float maxS) { _maxS = maxS; }
    float getMaxT() const { return _maxT; }
    void setMaxT(float maxT) { _maxT = maxT; }
    const Size& getContentSizeInPixels() const { return _contentSize; }
    // In points: the pixel size divided by the Director's content scale factor.
    Size getContentSize() const;
    const std::string& getPath() const { return _filePath; }
    bool hasPremultipliedAlpha() const { return (_flags & TEXTURE_FLAG_PREMULTIPLIED_ALPHA) != 0; }
    void setPremultipliedAlpha(bool premultipliedAlpha);
    bool isRenderTarget() const { return (_flags & TEXTURE_FLAG_RENDER_TARGET) != 0; }
    void setRenderTarget(bool renderTarget);
    uint16_t getSamplerFlags() const { return _samplerFlags; }

    unsigned int getBitsPerPixelForFormat() const;
    unsigned int getBitsPerPixelForFormat(PixelFormat format) const;
    const char* getStringForFormat() const;

    static PixelFormat getDefaultAlphaPixelFormat();
    static void setDefaultAlphaPixelFormat(PixelFormat format);

    // Nine-patch insets of the sprite frames cut from this texture; a null frame stands for
    // the default rectangle.
    void addSpriteFrameCapInset(SpriteFrame* spriteFrame, const Rect& capInsets);
    Rect getSpriteFrameCapInset(SpriteFrame* spriteFrame) const;
    bool isContain9PatchInfo() const { return _ninePatchInfo != nullptr; }
    void removeSpriteFrameCapInset(SpriteFrame* spriteFrame);

    void drawAtPoint(const Vec2& point, float globalZOrder);
    void drawInRect(const Rect& rect, float globalZOrder);

    // The command the draw helpers add (null before the first draw); for inspection.
    CustomCommand* getCustomCommand() const { return _customCommand.get(); }

private:
    struct NinePatchInfo;

    void applySampler(bool antialias);
    void initProgram();

    PixelFormat _pixelFormat = PixelFormat::NONE;
    int32_t _pixelsWide = 0;
    int32_t _pixelsHigh = 0;
    backend::Texture2DBackend* _texture = nullptr;
    float _maxS = 0.0f;
    float _maxT = 0.0f;
    Size _contentSize;
    uint16_t _flags = 0;
    uint16_t _samplerFlags = 0;
    std::unique_ptr<NinePatchInfo> _ninePatchInfo;
    std::string _filePath;
    backend::ProgramState* _programState = nullptr;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    std::unique_ptr<CustomCommand> _customCommand;

    static PixelFormat _defaultAlphaPixelFormat;
};

} // namespace ax
