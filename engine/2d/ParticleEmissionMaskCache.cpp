#include "engine/2d/ParticleEmissionMaskCache.h"

#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/backend/PixelFormat.h"

#include <string>

namespace ax
{

ParticleEmissionMaskCache* ParticleEmissionMaskCache::getInstance()
{
    // Lives for the whole process once made.
    static auto* instance = new ParticleEmissionMaskCache();
    return instance;
}

void ParticleEmissionMaskCache::bakeEmissionMask(std::string_view maskId, std::string_view imagePath,
                                                 float alphaThreshold, bool inverted, int inbetweenSamples)
{
    auto* image = new Image();
    // The autorelease pool drops the image later, so neither the failing nor the normal path
    // releases it.
    image->autorelease();
    if (!image->initWithImageFile(imagePath))
    {
        AXLOGW("{}ParticleEmissionMaskCache: can't read the image \"{}\" for mask \"{}\"; the mask has no "
               "points\n",
               imagePath, maskId);
        // Overwrites an earlier mask of the same id, so a failed bake does not leave old points in
        // use.
        _masks[utils::packFourChars(maskId)] = EmissionMaskDescriptor{};
        return;
    }
    bakeEmissionMask(maskId, image, alphaThreshold, inverted, inbetweenSamples);
}

void ParticleEmissionMaskCache::bakeEmissionMask(std::string_view maskId, Image* image, float alphaThreshold,
                                                 bool inverted, int inbetweenSamples)
{
    EmissionMaskDescriptor mask;
    const uint8_t* pixels = image ? image->pixelData() : nullptr;
    const int64_t width = image ? image->getWidth() : 0;
    const int64_t height = image ? image->getHeight() : 0;
    // Bytes a pixel and where alpha sits in them; formats without alpha are opaque.
    int64_t stride = 0;
    // Stays -1 for formats without alpha; the scan then takes 1.0 for each pixel.
    int64_t alphaAt = -1;
    switch (image ? image->getPixelFormat() : backend::PixelFormat::NONE)
    {
    case backend::PixelFormat::RGBA8:
        stride = 4;
        alphaAt = 3;
        break;
    case backend::PixelFormat::RG8:
        stride = 2;
        alphaAt = 1;
        break;
    case backend::PixelFormat::RGB8:
        stride = 3;
        break;
    case backend::PixelFormat::R8:
        stride = 1;
        break;
    default:
        break;
    }
    // Anything else, or a buffer shorter than the size claims, bakes no points rather than
    // read past the pixels.
    if (!pixels || stride == 0 || width <= 0 || height <= 0 ||
        image->pixelDataLength() < width * height * stride)
    {
        AXLOGW("{}ParticleEmissionMaskCache: mask \"{}\" needs an uncompressed image of 8 bits a channel; it "
               "has "
               "no points\n",
               maskId);
        _masks[utils::packFourChars(maskId)] = mask;
        return;
    }
    mask.size = Vec2(static_cast<float>(width), static_cast<float>(height));
    for (int64_t row = 0; row < height; ++row)
    {
        // Row 0 gets y = height and the last row y = 1, so y never reaches 0 here.
        const float y = static_cast<float>(height - row);
        const uint8_t* line = pixels + row * width * stride;
        for (int64_t column = 0; column < width; ++column)
        {
            const float a = alphaAt < 0 ? 1.0f : static_cast<float>(line[column * stride + alphaAt]) / 255.0f;
            // Skips a pixel when the test result equals inverted. At threshold 0.5 an alpha byte
            // of 128 gives about 0.502 and is kept, 127 gives about 0.498 and is skipped; inverted
            // swaps the two.
            if ((a >= alphaThreshold) == inverted)
                continue;
            const float x = static_cast<float>(column);
            if (inbetweenSamples < 2)
            {
                mask.points.emplace_back(x, y);
                continue;
            }
            const float samples = static_cast<float>(inbetweenSamples);
            // With 4 samples the steps are 0, 0.25, 0.5 and 0.75, so the list grows fourfold and
            // never repeats the next pixel's corner.
            for (int k = 0; static_cast<float>(k) / samples < 1.0f; ++k)
            {
                const float step = static_cast<float>(k) / samples;
                mask.points.emplace_back(x + step, y + step);
            }
        }
    }
    // Ids that pack to the same key share one entry, and the last bake wins.
    _masks[utils::packFourChars(maskId)] = std::move(mask);
}

const EmissionMaskDescriptor& ParticleEmissionMaskCache::getEmissionMask(uint32_t maskKey)
{
    auto it = _masks.find(maskKey);
    if (it == _masks.end())
        it = _masks.emplace(maskKey, EmissionMaskDescriptor{Vec2(1.0f, 1.0f), {Vec2(0.0f, 0.0f)}}).first;
    // The reference stays valid while other masks are added, but not after its own entry is
    // removed.
    return it->second;
}

const EmissionMaskDescriptor& ParticleEmissionMaskCache::getEmissionMask(std::string_view maskId)
{
    return getEmissionMask(utils::packFourChars(maskId));
}

void ParticleEmissionMaskCache::removeMask(std::string_view maskId)
{
    _masks.erase(utils::packFourChars(maskId));
}

void ParticleEmissionMaskCache::removeAllMasks()
{
    _masks.clear();
}

} // namespace ax
