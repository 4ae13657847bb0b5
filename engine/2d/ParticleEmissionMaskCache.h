#pragma once

#include "engine/base/Vec2.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ax
{

class Image;

// The pixels of an image that a mask shape emits from: the image size and the accepted pixel
// positions (y counted from the bottom, the first row in memory being y = height).
struct EmissionMaskDescriptor
{
    Vec2 size;
    std::vector<Vec2> points;
};

// Masks baked once from images and shared by every particle system, under the key of their
// "#name" id (the first four characters after the "#").
//
// - bakeEmissionMask replaces the mask of the id. Images without alpha count as opaque; an
//   image that cannot be read bakes a mask without points (particles born from it stay at
//   the shape's base position).
// - getEmissionMask of a key never baked stores and returns size (1, 1) with the point (0, 0).
// - Main thread only.
class ParticleEmissionMaskCache
{
public:
    static ParticleEmissionMaskCache* getInstance();

    // alphaThreshold from 0 to 1; inverted takes the pixels below it instead; inbetweenSamples
    // of 2 or more adds that many points along each accepted pixel's diagonal.
    void bakeEmissionMask(std::string_view maskId, std::string_view imagePath, float alphaThreshold = 0.5f,
                          bool inverted = false, int inbetweenSamples = 1);
    void bakeEmissionMask(std::string_view maskId, Image* image, float alphaThreshold = 0.5f,
                          bool inverted = false, int inbetweenSamples = 1);

    const EmissionMaskDescriptor& getEmissionMask(uint32_t maskKey);
    const EmissionMaskDescriptor& getEmissionMask(std::string_view maskId);
    void removeMask(std::string_view maskId);
    void removeAllMasks();

private:
    ParticleEmissionMaskCache() = default;

    std::unordered_map<uint32_t, EmissionMaskDescriptor> _masks;
};

} // namespace ax
