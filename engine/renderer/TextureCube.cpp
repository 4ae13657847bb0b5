/*
 * Builds one cube map texture from six image files. All faces are loaded and checked for size and
 * format before the driver is asked for a texture, so bad input costs no driver texture; then each
 * face is converted to RGBA8 where needed and uploaded. The order of the paths, +X, -X, +Y, -Y,
 * +Z, -Z, is also the face number, so it must stay the same from the arguments through to the
 * upload.
 */
#include "engine/renderer/TextureCube.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/PixelFormatUtils.h"
#include "engine/renderer/backend/Texture.h"

#include <cstdlib>

namespace ax
{

namespace
{

RefPtr<Image> textureCubeLoadFace(std::string_view path)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty())
        return nullptr;
    // adopt takes over the reference from new, so the early return below frees the image without
    // an explicit release.
    auto image = RefPtr<Image>::adopt(new Image());
    if (!image->initWithImageFile(fullPath))
        return nullptr;
    return image;
}

// Bytes a pixel of the formats a face may have; 0 for every other format.
int textureCubeFaceBytes(backend::PixelFormat format)
{
    // The result doubles as the test for acceptable formats: init refuses a face for which this
    // gives 0.
    switch (format)
    {
    case backend::PixelFormat::RGBA8:
        return 4;
    case backend::PixelFormat::RGB8:
        return 3;
    case backend::PixelFormat::RG8:
        return 2;
    case backend::PixelFormat::R8:
        return 1;
    default:
        return 0;
    }
}

} // namespace

// Returns an autoreleased cube, which the caller must retain to keep, or null when any step of
// init fails. A failed cube was never handed out, so it is deleted directly, and its destructor
// releases a driver texture if init got that far.
TextureCube* TextureCube::create(std::string_view positiveX, std::string_view negativeX,
                                 std::string_view positiveY, std::string_view negativeY,
                                 std::string_view positiveZ, std::string_view negativeZ)
{
    auto* cube = new TextureCube();
    if (!cube->init(positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ))
    {
        delete cube;
        return nullptr;
    }
    cube->autorelease();
    return cube;
}

TextureCube::~TextureCube()
{
    if (_texture)
        _texture->release();
}

bool TextureCube::init(std::string_view positiveX, std::string_view negativeX, std::string_view positiveY,
                       std::string_view negativeY, std::string_view positiveZ, std::string_view negativeZ)
{
    _imagePaths = {std::string(positiveX), std::string(negativeX), std::string(positiveY),
                   std::string(negativeY), std::string(positiveZ), std::string(negativeZ)};
    std::array<RefPtr<Image>, 6> faces;
    for (std::size_t i = 0; i < faces.size(); ++i)
    {
        faces[i] = textureCubeLoadFace(_imagePaths[i]);
        if (!faces[i])
        {
            AXLOGW("{}TextureCube: face {} \"{}\" can't be loaded\n", i, _imagePaths[i]);
            return false;
        }
    }
    // The first face sets the size for all, itself included. If it is 512 x 256, size is 256 and
    // its width of 512 fails the check, so a face that is not square never gets through.
    const int size = faces[0]->getHeight();
    for (std::size_t i = 0; i < faces.size(); ++i)
    {
        const Image& face = *faces[i];
        if (face.getWidth() != size || face.getHeight() != size)
        {
            AXLOGW("{}TextureCube: face {} \"{}\" is {}x{}; every face must be {}x{}\n", i, _imagePaths[i],
                   face.getWidth(), face.getHeight(), size, size);
            return false;
        }
        const int bytes = textureCubeFaceBytes(face.getPixelFormat());
        // The least data the upload will read, in 64 bits so that large sizes do not overflow: a
        // 256 x 256 RGB8 face needs 196,608 bytes. An unsupported format makes this 0, which any
        // length would satisfy, hence the separate test for bytes == 0.
        const int64_t needed = static_cast<int64_t>(size) * size * bytes;
        if (bytes == 0 || !face.pixelData() || face.pixelDataLength() < needed)
        {
            AXLOGW("{}TextureCube: face {} \"{}\" has pixel format {}, which can't be uploaded; RGBA8, RGB8, "
                   "RG8 "
                   "and R8 can\n",
                   i, _imagePaths[i], static_cast<uint32_t>(face.getPixelFormat()));
            return false;
        }
    }

    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::TEXTURE_CUBE;
    descriptor.textureFormat = backend::PixelFormat::RGBA8;
    descriptor.textureUsage = backend::TextureUsage::READ;
    descriptor.width = size;
    descriptor.height = size;
    descriptor.samplerDescriptor = {backend::SamplerFilter::LINEAR, backend::SamplerFilter::LINEAR,
                                    backend::SamplerAddressMode::CLAMP_TO_EDGE,
                                    backend::SamplerAddressMode::CLAMP_TO_EDGE};
    backend::TextureBackend* texture = backend::DriverBase::getInstance()->newTexture(descriptor);
    // The driver returns the general texture type, and the face upload needs the cube one. The
    // cast gives null both for no texture and for one of another kind; the latter still has to be
    // released.
    auto* cubeTexture = dynamic_cast<backend::TextureCubemapBackend*>(texture);
    if (!cubeTexture)
    {
        AXLOGE("{}TextureCube: the driver made no cube texture of {}x{}\n", size, size);
        if (texture)
            texture->release();
        return false;
    }
    // The old texture is given up only once its replacement exists. The new one's reference passes
    // to _texture.
    if (_texture)
        _texture->release();
    _texture = texture;

    for (std::size_t i = 0; i < faces.size(); ++i)
    {
        const Image& face = *faces[i];
        const auto* data = face.pixelData();
        // Exactly the face's pixels: the upload reads size x size pixels of the format.
        const std::size_t length =
            static_cast<std::size_t>(size) * size * textureCubeFaceBytes(face.getPixelFormat());
        // Starts out pointing at the image's own pixels, and nothing here writes through it. If it
        // differs from data after the conversion, it is a new buffer that this loop must free; if
        // it is the same, the pixels belong to the image and must be left alone.
        uint8_t* converted = const_cast<uint8_t*>(data);
        std::size_t convertedLength = length;
        if (face.getPixelFormat() != backend::PixelFormat::RGBA8)
            backend::convertPixels(data, length, face.getPixelFormat(), backend::PixelFormat::RGBA8,
                                   converted, convertedLength);
        // Four bytes a pixel are expected whatever the source: an RGB8 face of 256 x 256 grows
        // from 196,608 to 262,144 bytes. Any other length means the conversion did not yield
        // RGBA8, and uploading it could read past the buffer.
        if (convertedLength != static_cast<std::size_t>(size) * size * 4)
        {
            AXLOGE("{}TextureCube: face {} \"{}\" could not be converted to RGBA8\n", i, _imagePaths[i]);
            if (converted != data)
                std::free(converted);
            return false;
        }
        cubeTexture->updateFaceData(static_cast<backend::TextureCubeFace>(i), converted, 0);
        if (converted != data)
            std::free(converted);
    }
    return true;
}

// Does nothing until init has created the texture, so settings passed earlier are not remembered.
void TextureCube::setTexParameters(const backend::SamplerDescriptor& sampler)
{
    if (_texture)
        _texture->updateSamplerDescriptor(sampler);
}

} // namespace ax
