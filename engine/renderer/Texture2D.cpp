/*
 * Uploads pixel data into one backend texture, keeps the size, format and flags that drawing
 * reads, and can draw itself as a single quad. Images, raw buffers and rendered text all end in
 * updateWithMipmaps, which checks the input, converts uncompressed levels when asked and sends
 * them to the backend one by one. The antialias flag outlives an upload: the next one derives its
 * filters from it. The program state and draw command are built by the first draw, not by
 * construction. The default pixel format is static and so shared by all textures.
 */
#include "engine/renderer/Texture2D.h"

#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Mat4.h"
#include "engine/fonts/Device.h"
#include "engine/fonts/FontDefinition.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/PixelFormatUtils.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/Types.h"

#include <tsl/robin_map.h>

#include <cmath>
#include <cstdlib>

namespace ax
{

namespace
{

// A power of two has a single bit set, so clearing the lowest one leaves 0: 64 & 63 is 0, but 96 &
// 95 is 64. Zero would pass that test too, hence the value > 0.
bool texture2DIsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// True when at least one compressed family is available, not necessarily the one an image uses.
// ETC2 and ATITC are looked up by key and count as unsupported when the configuration has no value
// for them.
bool texture2DCompressedSupported()
{
    auto* configuration = Configuration::getInstance();
    return configuration->supportsPVRTC() || configuration->supportsETC1() || configuration->supportsS3TC() ||
           configuration->supportsASTC() || configuration->getValue("supports_ETC2").asBool(false) ||
           configuration->getValue("supports_ATITC").asBool(false);
}

// Bytes one level of the format needs: rows tightly packed, blocks at least their minimum count.
uint64_t texture2DLevelBytes(backend::PixelFormat format, int width, int height)
{
    const auto& layout = backend::pixelLayoutOf(format);
    // Widened to 64 bits before multiplying, so large sizes can't overflow an int. A 3 x 3 level
    // at 16 bits per pixel gives 9 * 16 / 8 = 18 bytes.
    if (!backend::isCompressed(format))
        return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * layout.bpp / 8;
    // The block size is the divisor below, so a layout without one has to leave here.
    if (layout.blockWidth == 0 || layout.blockHeight == 0)
        return 0;
    // Rounds up, because a partly covered block is still stored whole: a width of 10 with blocks
    // of 4 gives (10 + 3) / 4 = 3 blocks.
    uint64_t blocksX = (static_cast<uint64_t>(width) + layout.blockWidth - 1) / layout.blockWidth;
    uint64_t blocksY = (static_cast<uint64_t>(height) + layout.blockHeight - 1) / layout.blockHeight;
    // Small mipmap levels can cover fewer blocks than the format stores: with a minimum of 2, a
    // level 1 pixel wide still counts 2 blocks across.
    if (blocksX < layout.minBlockX)
        blocksX = layout.minBlockX;
    if (blocksY < layout.minBlockY)
        blocksY = layout.minBlockY;
    return blocksX * blocksY * layout.bytesPerBlock;
}

} // namespace

// Cap insets per sprite frame, with capInsetSize as the rectangle for frames that have no entry.
// Frames are keyed by raw pointer and not retained here, so an entry should be removed before its
// frame goes away.
struct Texture2D::NinePatchInfo
{
    Rect capInsetSize;
    tsl::robin_map<SpriteFrame*, Rect> capInsetMap;
};

Texture2D::PixelFormat Texture2D::_defaultAlphaPixelFormat = Texture2D::PixelFormat::RGBA8;

// The linear filters below have to agree with the antialias flag set here:
// setAntiAliasTexParameters returns early when the flag is already on and would never correct
// them. The format starts as NONE.
Texture2D::Texture2D() : _flags(TEXTURE_FLAG_ANTIALIAS)
{
    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::TEXTURE_2D;
    descriptor.textureFormat = PixelFormat::NONE;
    descriptor.textureUsage = backend::TextureUsage::READ;
    descriptor.samplerDescriptor.magFilter = backend::SamplerFilter::LINEAR;
    descriptor.samplerDescriptor.minFilter = backend::SamplerFilter::LINEAR;
    descriptor.samplerDescriptor.sAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    descriptor.samplerDescriptor.tAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    _texture =
        static_cast<backend::Texture2DBackend*>(backend::DriverBase::getInstance()->newTexture(descriptor));
}

// Gives up the reference from newTexture and the one initProgram created. The program state is
// still null if the texture was never drawn.
Texture2D::~Texture2D()
{
    _ninePatchInfo.reset();
    if (_texture)
        _texture->release();
    if (_programState)
        _programState->release();
    _customCommand.reset();
}

bool Texture2D::initWithImage(Image* image)
{
    return initWithImage(image, _defaultAlphaPixelFormat);
}

// Replaces the stored path each time, whereas updateWithImage only fills in an empty one, so later
// updates at other indices keep the path of the image given here.
bool Texture2D::initWithImage(Image* image, PixelFormat format)
{
    if (!image)
    {
        AXLOGW("{}Texture2D. Can't create Texture. UIImage is nil\n");
        return false;
    }
    _filePath = image->getFilePath();
    return updateWithImage(image, format, 0);
}

// Picks the upload format and hands the pixels on: an image with several mipmaps goes level by
// level to updateWithMipmaps, any other as one level through updateWithData. Null or oversized
// images are refused before any pixel is read.
bool Texture2D::updateWithImage(Image* image, PixelFormat format, int index)
{
    if (!image)
    {
        AXLOGW("{}axon: Texture2D. Can't create Texture. UIImage is nil\n");
        return false;
    }
    if (_filePath.empty())
        _filePath = image->getFilePath();

    const int maxTextureSize = Configuration::getInstance()->getMaxTextureSize();
    const int imageWidth = image->getWidth();
    const int imageHeight = image->getHeight();
    if (imageWidth > maxTextureSize || imageHeight > maxTextureSize)
    {
        AXLOGW("{}axon: WARNING: Image ({} x {}) is bigger than the supported {} x {}\n", imageWidth,
               imageHeight, maxTextureSize, maxTextureSize);
        return false;
    }

    const PixelFormat imageFormat = image->getPixelFormat();
    // NONE means "keep the format of the image". This has to come before the R8/RG8 test, so that
    // a format taken from the image is also subject to it: an R8 image passed with NONE ends up
    // asking for RGBA8.
    if (format == PixelFormat::NONE)
        format = imageFormat;
    if (format == PixelFormat::R8 || format == PixelFormat::RG8)
        format = PixelFormat::RGBA8;

    const int mipmapCount = image->getNumberOfMipmaps();
    if (mipmapCount > 1)
    {
        if (imageFormat != format)
            AXLOGW("{}WARNING: This image has more than 1 mipmaps and we will not convert the data format\n");
        MipmapInfo levels[16];
        const auto* imageLevels = image->getMipmaps();
        // The array above has a fixed size, so further levels are dropped. Sixteen levels are a
        // full chain for a side of 32768 pixels, halved down to 1.
        const int count = mipmapCount < 16 ? mipmapCount : 16;
        for (int i = 0; i < count; ++i)
        {
            levels[i].address = imageLevels[i].address;
            // A negative length cast to size_t would become a huge number and pass the length
            // check in updateWithMipmaps. As 0 it fails that check instead.
            levels[i].len = imageLevels[i].length > 0 ? static_cast<std::size_t>(imageLevels[i].length) : 0;
        }
        return updateWithMipmaps(levels, count, imageFormat, format, imageWidth, imageHeight,
                                 image->hasPremultipliedAlpha(), index);
    }

    // Compressed blocks are uploaded as they are, so the requested format is ignored and source
    // and render format are equal.
    const PixelFormat renderFormat = image->isCompressed() ? imageFormat : format;
    const int64_t pixelLength = image->pixelDataLength();
    return updateWithData(image->pixelData(), pixelLength > 0 ? static_cast<std::size_t>(pixelLength) : 0,
                          imageFormat, renderFormat, imageWidth, imageHeight, image->hasPremultipliedAlpha(),
                          index);
}

// Wraps the buffer as a chain of one level for index 0. The data isn't copied here and has to stay
// valid for the duration of the call only as far as this class is concerned.
bool Texture2D::initWithData(const void* data, std::size_t dataLen, PixelFormat srcFormat,
                             PixelFormat renderFormat, int pixelsWide, int pixelsHigh,
                             bool preMultipliedAlpha)
{
    const MipmapInfo level{static_cast<const uint8_t*>(data), dataLen};
    return updateWithMipmaps(&level, 1, srcFormat, renderFormat, pixelsWide, pixelsHigh, preMultipliedAlpha,
                             0);
}

bool Texture2D::updateWithData(const void* data, std::size_t dataLen, PixelFormat srcFormat,
                               PixelFormat renderFormat, int pixelsWide, int pixelsHigh,
                               bool preMultipliedAlpha, int index)
{
    const MipmapInfo level{static_cast<const uint8_t*>(data), dataLen};
    return updateWithMipmaps(&level, 1, srcFormat, renderFormat, pixelsWide, pixelsHigh, preMultipliedAlpha,
                             index);
}

bool Texture2D::initWithString(std::string_view text, std::string_view fontName, float fontSize,
                               const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment,
                               bool enableWrap, int overflow)
{
    // The definition holds the size as an int: a size outside its range (or NaN) has no value.
    if (!(fontSize > -2147483648.0f && fontSize < 2147483648.0f))
    {
        AXLOGW("{}Texture2D::initWithString: font size {} is out of range\n", fontSize);
        return false;
    }
    FontDefinition definition;
    definition.fontName = fontName;
    // Drops the fraction: 12.9 becomes 12. The range test above must come first, because casting a
    // float that doesn't fit an int is undefined.
    definition.fontSize = static_cast<int>(fontSize);
    definition.fontDimensions = dimensions;
    definition.fontAlignmentH = hAlignment;
    definition.fontAlignmentV = vAlignment;
    definition.enableWrap = enableWrap;
    definition.overflow = overflow;
    return initWithString(text, definition);
}

// Scales the definition to pixels, lets the device render the text to RGBA8, converts that to the
// default alpha format and uploads it as a single level. The early returns all come before the
// upload, so they leave the current contents alone.
bool Texture2D::initWithString(std::string_view text, const FontDefinition& fontDefinition)
{
    if (text.empty())
        return false;
    // The alignment is packed into one int, vertical in the high hex digit and horizontal in the
    // low one: centred vertically and right-aligned gives 0x30 | 0x2 = 0x32.
    int verticalCode = 0;
    switch (fontDefinition.fontAlignmentV)
    {
    case TextVAlignment::TOP:
        verticalCode = 0x10;
        break;
    case TextVAlignment::CENTER:
        verticalCode = 0x30;
        break;
    case TextVAlignment::BOTTOM:
        verticalCode = 0x20;
        break;
    default:
        return false;
    }
    // Left is the starting value, so a horizontal alignment that is neither CENTER nor RIGHT is
    // treated as left instead of being refused like an unknown vertical one.
    int horizontalCode = 0x1;
    if (fontDefinition.fontAlignmentH == TextHAlignment::CENTER)
        horizontalCode = 0x3;
    else if (fontDefinition.fontAlignmentH == TextHAlignment::RIGHT)
        horizontalCode = 0x2;
    const int align = verticalCode | horizontalCode;

    const float scale = Director::getInstance()->getContentScaleFactor();
    // Computed in double and checked before the cast to int below, which is undefined for NaN,
    // infinity or a value out of range. A size of 20 at scale 2 gives 40; 3000 at scale 2 gives
    // 6000 and is refused.
    const double scaledSize = static_cast<double>(fontDefinition.fontSize) * scale;
    if (!std::isfinite(scaledSize) || std::fabs(scaledSize) > 4096.0)
    {
        AXLOGW("{}Texture2D::initWithString: font size {} x scale {} is out of range (at most 4096 pixels)\n",
               fontDefinition.fontSize, scale);
        return false;
    }
    // Works on a copy, since the caller's definition is const and stays in points. Font size,
    // dimensions and stroke must be scaled together to keep their proportions.
    FontDefinition textDef = fontDefinition;
    textDef.fontSize = static_cast<int>(scaledSize);
    textDef.fontDimensions.width *= scale;
    textDef.fontDimensions.height *= scale;
    textDef.stroke.strokeSize *= scale;
    // Text is rendered here without a shadow, whatever the definition asks.
    textDef.shadow.shadowEnabled = false;

    int imageWidth = 0;
    int imageHeight = 0;
    bool hasPremultipliedAlpha = false;
    const Data outData =
        Device::getTextureDataForText(text, textDef, align, imageWidth, imageHeight, hasPremultipliedAlpha);
    if (outData.isNull())
        return false;

    const int maxTextureSize = backend::DriverBase::getInstance()->getMaxTextureSize();
    if (maxTextureSize < imageWidth || maxTextureSize < imageHeight)
    {
        AXLOGW("{}Texture2D::initWithString fail, the texture size:{}x{} too large, max texture size:{}\n",
               imageWidth, imageHeight, maxTextureSize);
        return false;
    }

    uint8_t* converted = nullptr;
    size_t convertedLen = 0;
    // The returned format is the one the pixels really have after the call. It is passed below as
    // both source and render format, so updateWithMipmaps doesn't convert a second time.
    const PixelFormat format =
        backend::convertPixels(outData.getBytes(), outData.getSize(), PixelFormat::RGBA8,
                               getDefaultAlphaPixelFormat(), converted, convertedLen);
    MipmapInfo level;
    level.address = converted;
    level.len = convertedLen;
    updateWithMipmaps(&level, 1, format, format, imageWidth, imageHeight, false, 0);
    // Without a conversion the pointer still refers to the bytes owned by outData, and freeing it
    // would release them twice. Only a separate buffer is ours to free, and only once the upload
    // has read it.
    if (converted != outData.getBytes())
        std::free(converted);
    // Must follow the upload, which was given false and has overwritten the flag for index 0.
    setPremultipliedAlpha(hasPremultipliedAlpha);
    return true;
}

// Checks everything that doesn't depend on a single level before touching the backend, then
// converts, measures and uploads level after level. Size, format and alpha are recorded only after
// the last level has gone through, so a failure part-way leaves those fields at their old values.
bool Texture2D::updateWithMipmaps(const MipmapInfo* mipmaps, int mipmapsNum, PixelFormat srcFormat,
                                  PixelFormat renderFormat, int pixelsWide, int pixelsHigh,
                                  bool preMultipliedAlpha, int index)
{
    if (mipmapsNum < 1)
    {
        AXLOGW("{}WARNING: mipmap number is less than 1\n");
        return false;
    }
    // Zero bits per pixel marks a format whose layout isn't known, so no level size could be
    // computed for it.
    if (backend::pixelLayoutOf(srcFormat).bpp == 0)
    {
        AXLOGW("{}WARNING: unsupported pixelformat: {:x}\n", static_cast<uint32_t>(srcFormat));
        return false;
    }
    const bool compressed = backend::isCompressed(srcFormat);
    if (compressed && !texture2DCompressedSupported())
    {
        AXLOGW("{}WARNING: PVRTC/ETC images are not supported\n");
        return false;
    }
    if (!mipmaps || pixelsWide < 0 || pixelsHigh < 0)
    {
        AXLOGW("{}Texture2D::updateWithMipmaps: no levels or a negative size {} x {}\n", pixelsWide,
               pixelsHigh);
        return false;
    }
    if (!_texture)
        return false;

    const bool antialias = (_flags & TEXTURE_FLAG_ANTIALIAS) != 0;
    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::TEXTURE_2D;
    descriptor.width = pixelsWide;
    descriptor.height = pixelsHigh;
    descriptor.samplerDescriptor.magFilter =
        antialias ? backend::SamplerFilter::LINEAR : backend::SamplerFilter::NEAREST;
    // With one level, a mipmap filter would sample levels that don't exist, and OpenGL treats such
    // a texture as incomplete. Minification then uses the same filter as magnification.
    if (mipmapsNum == 1)
        descriptor.samplerDescriptor.minFilter = descriptor.samplerDescriptor.magFilter;
    else
        descriptor.samplerDescriptor.minFilter = antialias ? backend::SamplerFilter::LINEAR_MIPMAP_NEAREST
                                                           : backend::SamplerFilter::NEAREST_MIPMAP_NEAREST;

    PixelFormat uploadFormat = srcFormat;
    int width = pixelsWide;
    int height = pixelsHigh;
    for (int i = 0; i < mipmapsNum; ++i)
    {
        const uint8_t* bytes = mipmaps[i].address;
        std::size_t length = mipmaps[i].len;
        uint8_t* converted = nullptr;
        if (renderFormat != srcFormat && !compressed)
        {
            uint8_t* out = nullptr;
            std::size_t outLength = 0;
            const PixelFormat result =
                backend::convertPixels(bytes, length, srcFormat, renderFormat, out, outLength);
            // The conversion may hand back the source pointer itself, which belongs to the caller.
            // Only a new buffer is remembered for freeing.
            if (out != bytes)
                converted = out;
            bytes = out;
            length = outLength;
            // If the conversion delivers something other than the requested format, the level is
            // uploaded under its source format, so the size check and the backend both use that
            // one.
            uploadFormat = result == renderFormat ? renderFormat : srcFormat;
        }

        // OpenGL reads the whole level from the pointer: a short buffer would be read past its end.
        const uint64_t needed = texture2DLevelBytes(uploadFormat, width, height);
        // A null pointer has no buffer to measure and skips the test. For a 64 x 64 level at 32
        // bits per pixel the length must be at least 64 * 64 * 32 / 8 = 16384 bytes; more is
        // accepted.
        if (bytes && length < needed)
        {
            AXLOGW("{}Texture2D: mipmap level {} holds {} bytes, {} x {} in format {} needs {}\n", i, length,
                   width, height, backend::pixelLayoutOf(uploadFormat).name, needed);
            // Still null if nothing was converted, and free does nothing on null.
            std::free(converted);
            return false;
        }

        if (uploadFormat != _texture->getTextureFormat())
        {
            descriptor.textureFormat = uploadFormat;
            _texture->updateTextureDescriptor(descriptor, index);
        }

        if (!compressed)
            _texture->updateData(bytes, width, height, i, index);
        else
            _texture->updateCompressedData(bytes, width, height, length, i, index);
        // Not earlier: bytes points into this buffer while the backend reads it.
        std::free(converted);

        // Only warns, after the level has been sent. Level 0 is exempt, so a single image of any
        // shape passes silently.
        if (i > 0 && (width != height || !texture2DIsPowerOfTwo(width)))
            AXLOGW("{}Texture2D. WARNING. Mipmap level {} is not squared. Texture won't render correctly. "
                   "width={} != "
                   "height={}\n",
                   i, width, height);

        // Each level halves the one before, and a side stops at 1 rather than reaching 0: 8 x 2 is
        // followed by 4 x 1, 2 x 1 and 1 x 1. The caller's levels must follow this sequence, since
        // only the first size is passed in.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }

    // Index 0 defines the texture's size, format and texture coordinates. Another index adds a
    // companion image and leaves all of these as they are.
    if (index == 0)
    {
        _pixelsWide = pixelsWide;
        _pixelsHigh = pixelsHigh;
        _maxS = 1.0f;
        _maxT = 1.0f;
        _contentSize = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
        _pixelFormat = uploadFormat;
        setPremultipliedAlpha(preMultipliedAlpha);
    }
    else
    {
        setPremultipliedAlpha(Image::isCompressedImageHavePMA(2));
        _samplerFlags |= SAMPLER_FLAG_DUAL_SAMPLER;
    }
    return true;
}

// Writes a rectangle of mipmap level 0 without conversion. No length or format is passed, so the
// caller must supply enough bytes for width x height in the format the texture already has. An
// empty rectangle returns false.
bool Texture2D::updateWithSubData(const void* data, int offsetX, int offsetY, int width, int height,
                                  int index)
{
    if (!_texture || width <= 0 || height <= 0)
        return false;
    _texture->updateSubData(offsetX, offsetY, width, height, 0, data, index);
    return true;
}

bool Texture2D::updateTextureDescriptor(const backend::TextureDescriptor& descriptor, bool preMultipliedAlpha)
{
    if (!_texture)
        return false;
    _texture->updateTextureDescriptor(descriptor, 0);
    // Read back after the update, so the fields hold the size the backend reports rather than the
    // one requested.
    _pixelsWide = _texture->getWidth();
    _pixelsHigh = _texture->getHeight();
    _contentSize = Size(static_cast<float>(_pixelsWide), static_cast<float>(_pixelsHigh));
    setPremultipliedAlpha(preMultipliedAlpha);
    setRenderTarget(descriptor.textureUsage == backend::TextureUsage::RENDER_TARGET);
    if (_pixelFormat == PixelFormat::NONE)
        _pixelFormat = descriptor.textureFormat;
    return true;
}

void Texture2D::setTexParameters(const backend::SamplerDescriptor& sampler)
{
    if (_texture)
        _texture->updateSamplerDescriptor(sampler);
}

// Picks the filters for the current number of levels; a mipmap filter is used only if the backend
// has mipmaps. Both callers set the flag first, so that the sampler and the next upload agree.
void Texture2D::applySampler(bool antialias)
{
    const bool mipmaps = hasMipmaps();
    backend::SamplerDescriptor sampler;
    if (antialias)
    {
        sampler.magFilter = backend::SamplerFilter::LINEAR;
        sampler.minFilter =
            mipmaps ? backend::SamplerFilter::LINEAR_MIPMAP_NEAREST : backend::SamplerFilter::LINEAR;
    }
    else
    {
        sampler.magFilter = backend::SamplerFilter::NEAREST;
        sampler.minFilter =
            mipmaps ? backend::SamplerFilter::NEAREST_MIPMAP_NEAREST : backend::SamplerFilter::NEAREST;
    }
    sampler.sAddressMode = backend::SamplerAddressMode::DONT_CARE;
    sampler.tAddressMode = backend::SamplerAddressMode::DONT_CARE;
    setTexParameters(sampler);
}

// Does nothing when the flag is already set, which saves a sampler update. The flag is kept
// because updateWithMipmaps reads it to choose the filters of later uploads.
void Texture2D::setAntiAliasTexParameters()
{
    if ((_flags & TEXTURE_FLAG_ANTIALIAS) != 0)
        return;
    _flags |= TEXTURE_FLAG_ANTIALIAS;
    applySampler(true);
}

void Texture2D::setAliasTexParameters()
{
    if ((_flags & TEXTURE_FLAG_ANTIALIAS) == 0)
        return;
    // The complement is computed as an int, so it is cast back to the width of the flags: ~2
    // becomes 0xFFFD, which clears this bit and keeps the others.
    _flags &= static_cast<uint16_t>(~TEXTURE_FLAG_ANTIALIAS);
    applySampler(false);
}

void Texture2D::generateMipmap()
{
    if (_texture)
        _texture->generateMipmaps();
}

bool Texture2D::hasMipmaps() const
{
    return _texture && _texture->hasMipmaps();
}

// A texture 200 pixels wide at a scale factor of 2 reports 100. The scale is read on each call, so
// the result follows a later change of it.
Size Texture2D::getContentSize() const
{
    const float scale = Director::getInstance()->getContentScaleFactor();
    return Size(_contentSize.width / scale, _contentSize.height / scale);
}

void Texture2D::setPremultipliedAlpha(bool premultipliedAlpha)
{
    if (premultipliedAlpha)
        _flags |= TEXTURE_FLAG_PREMULTIPLIED_ALPHA;
    else
        _flags &= static_cast<uint16_t>(~TEXTURE_FLAG_PREMULTIPLIED_ALPHA);
}

void Texture2D::setRenderTarget(bool renderTarget)
{
    if (renderTarget)
        _flags |= TEXTURE_FLAG_RENDER_TARGET;
    else
        _flags &= static_cast<uint16_t>(~TEXTURE_FLAG_RENDER_TARGET);
}

unsigned int Texture2D::getBitsPerPixelForFormat() const
{
    return getBitsPerPixelForFormat(_pixelFormat);
}

unsigned int Texture2D::getBitsPerPixelForFormat(PixelFormat format) const
{
    return backend::pixelLayoutOf(format).bpp;
}

const char* Texture2D::getStringForFormat() const
{
    return backend::pixelLayoutOf(_pixelFormat).name;
}

Texture2D::PixelFormat Texture2D::getDefaultAlphaPixelFormat()
{
    return _defaultAlphaPixelFormat;
}

// Affects later calls that use the default, such as initWithImage without a format and
// initWithString. Textures already uploaded keep theirs.
void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format)
{
    _defaultAlphaPixelFormat = format;
}

// The first call creates the store, which makes isContain9PatchInfo true. Setting the same frame
// again replaces its rectangle.
void Texture2D::addSpriteFrameCapInset(SpriteFrame* spriteFrame, const Rect& capInsets)
{
    if (!_ninePatchInfo)
        _ninePatchInfo = std::make_unique<NinePatchInfo>();
    if (!spriteFrame)
        _ninePatchInfo->capInsetSize = capInsets;
    else
        _ninePatchInfo->capInsetMap[spriteFrame] = capInsets;
}

// Looks for the frame's own rectangle, then falls back to the default one. A null frame goes
// straight to the default, and with no insets stored the result is an empty Rect.
Rect Texture2D::getSpriteFrameCapInset(SpriteFrame* spriteFrame) const
{
    if (!_ninePatchInfo)
        return Rect();
    if (spriteFrame)
    {
        const auto found = _ninePatchInfo->capInsetMap.find(spriteFrame);
        if (found != _ninePatchInfo->capInsetMap.end())
            return found->second;
    }
    return _ninePatchInfo->capInsetSize;
}

// Drops only the frame's entry. The store and its default rectangle remain, so isContain9PatchInfo
// still returns true even after the last frame is removed.
void Texture2D::removeSpriteFrameCapInset(SpriteFrame* spriteFrame)
{
    if (_ninePatchInfo)
        _ninePatchInfo->capInsetMap.erase(spriteFrame);
}

// Draws at the size of the used part of the texture: 256 pixels across with a _maxS of 0.5 gives a
// quad 128 wide.
void Texture2D::drawAtPoint(const Vec2& point, float globalZOrder)
{
    drawInRect(Rect(point.x, point.y, static_cast<float>(_pixelsWide) * _maxS,
                    static_cast<float>(_pixelsHigh) * _maxT),
               globalZOrder);
}

// Builds what drawInRect needs, once. If the program isn't available, _customCommand stays null,
// which drawInRect takes as "can't draw" and tries again next time.
void Texture2D::initProgram()
{
    auto* program =
        backend::ProgramManager::getInstance()->getBuiltinProgram(backend::ProgramType::POSITION_TEXTURE);
    if (!program)
        return;
    // This reference is kept for the life of the texture and released in the destructor; the
    // pipeline below gets the same pointer.
    _programState = new backend::ProgramState(program);
    _mvpMatrixLocation = _programState->getUniformLocation("u_MVPMatrix");
    _textureLocation = _programState->getUniformLocation("u_tex0");

    _customCommand = std::make_unique<CustomCommand>();
    auto& pipeline = _customCommand->getPipelineDescriptor();
    pipeline.programState = _programState;
    _customCommand->setDrawType(CustomCommand::DrawType::ARRAY);
    _customCommand->setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE_STRIP);
    // Four corners of four floats each (x, y, u, v), 16 bytes per vertex. The vertices array in
    // drawInRect must keep this layout.
    _customCommand->createVertexBuffer(4 * sizeof(float), 4, CustomCommand::BufferUsage::DYNAMIC);

    auto& blend = pipeline.blendDescriptor;
    blend.blendEnabled = true;
    // Premultiplied colours already contain their alpha, so multiplying by it again would darken
    // the edges. Straight alpha needs the SRC_ALPHA factor. The choice is made when the command is
    // built.
    const auto source = hasPremultipliedAlpha() ? backend::BlendFactor::ONE : backend::BlendFactor::SRC_ALPHA;
    blend.sourceRGBBlendFactor = source;
    blend.sourceAlphaBlendFactor = source;
    blend.destinationRGBBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    blend.destinationAlphaBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;

    _programState->setTexture(_textureLocation, 0, _texture);
}

// Refills the texture's one command and vertex buffer with the matrices and rectangle of this
// call, then queues it.
void Texture2D::drawInRect(const Rect& rect, float globalZOrder)
{
    if (!_customCommand)
        initProgram();
    // Not a repeat of the test above: initProgram may have returned without creating the command.
    if (!_customCommand)
        return;

    _customCommand->setGlobalZOrder(globalZOrder);
    auto* director = Director::getInstance();
    Mat4 mvp;
    // Projection times modelview, in that order, so a vertex goes through the modelview matrix
    // first.
    Mat4::multiply(director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION),
                   director->getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW), &mvp);
    _programState->setUniform(_mvpMatrixLocation, mvp.m, sizeof(mvp.m));

    const float x = rect.origin.x;
    const float y = rect.origin.y;
    const float w = rect.size.width;
    const float h = rect.size.height;
    // Strip order: the two corners at y, then the two at y + h. The v coordinate runs from _maxT
    // down to 0, so the first row of the data lands at y + h. For a rect at (10, 20) of 100 x 50
    // with _maxS and _maxT 1, the vertices are (10, 20, 0, 1), (110, 20, 1, 1), (10, 70, 0, 0) and
    // (110, 70, 1, 0).
    const float vertices[16] = {
        x, y, 0.0f, _maxT, x + w, y, _maxS, _maxT, x, y + h, 0.0f, 0.0f, x + w, y + h, _maxS, 0.0f,
    };
    _customCommand->updateVertexBuffer(vertices, sizeof(vertices));
    director->getRenderer()->addCommand(_customCommand.get());
}

} // namespace ax
