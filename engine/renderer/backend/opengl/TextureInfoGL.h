#pragma once

#include "engine/renderer/backend/Types.h"

#include <cstdint>

namespace ax::backend
{

// The OpenGL side of a texture: sampler parameters, upload formats and up to two names
// (index 0 the texture, index 1 an optional second one such as a separate alpha channel).
struct TextureInfoGL
{
    static constexpr int MAX_TEXTURES = 2;

    // Refreshes the four sampler values from the descriptor's fields that are not DONT_CARE,
    // then re-applies them to every existing name (bound through the state cache on the
    // active unit).
    void applySampler(const SamplerDescriptor& sampler, bool hasMipmaps, bool isPow2, uint32_t target);
    // Creates the name at the index when missing, binds it and sets the sampler parameters.
    // Returns the name, or 0 (and a log line) for an index outside 0 and 1.
    uint32_t ensure(int index, uint32_t target);
    // Deletes every name and drops the cached unit bindings that held them.
    void destroy();
    // Sets the four sampler parameters on the texture bound to target.
    void setParameters(uint32_t target) const;

    int32_t magFilterGL;
    int32_t minFilterGL;
    int32_t sAddressModeGL;
    int32_t tAddressModeGL;

    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;

    uint32_t textures[MAX_TEXTURES + 1] = {};
    int maxIdx = 0;

    TextureInfoGL();
};

} // namespace ax::backend
