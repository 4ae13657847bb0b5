#pragma once

#include "engine/base/HashLookup.h"
#include "engine/base/Object.h"
#include "engine/renderer/backend/Types.h"

#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ax::backend
{

// Where the bytes of one uniform live: for a uniform inside a block, location is the
// block's offset in the program state's combined uniform bytes and offset the uniform's
// offset inside the block; for a uniform outside any block (a sampler), location is the
// OpenGL location and offset −1. A location of −1 marks a uniform the program lacks.
struct UniformLocation
{
    int32_t location = -1;
    int32_t offset = -1;
    // Not used by the OpenGL backend; always −1.
    int32_t reserved[2] = {-1, -1};

    bool operator==(const UniformLocation&) const = default;
};

// One active uniform of a linked program.
struct UniformInfo
{
    int32_t count = 0;
    int32_t location = -1;
    uint32_t type = 0;
    // Bytes of one element; 0 for samplers and types the backend does not size.
    uint32_t size = 0;
    // Offset inside its uniform block; −1 outside any block.
    int32_t bufferOffset = -1;
};

// One active vertex attribute of a linked program.
struct AttributeBindInfo
{
    std::string attributeName;
    int32_t location = -1;
    // Type size times element count.
    int32_t size = 0;
    uint32_t type = 0;
};

// Reflection tables of a program, keyed by name (FNV-1a).
using UniformInfoMap = tsl::robin_map<std::string, UniformInfo, hlookup::string_hash, hlookup::equal_to>;
using AttributeBindInfoMap =
    tsl::robin_map<std::string, AttributeBindInfo, hlookup::string_hash, hlookup::equal_to>;

// One compiled shader stage. It keeps its source text so that the shader cache can tell
// two sources with one hash apart.
//
// - Created only by the driver's newShaderModule; compiles at once.
// - The hash value is 0 until the shader cache stores its source hash.
class ShaderModule : public Object
{
public:
    ShaderStage getShaderStage() const { return _stage; }
    const std::string& getSource() const { return _source; }

    uint32_t getHashValue() const { return _hash; }
    void setHashValue(uint32_t hash) { _hash = hash; }

protected:
    ShaderModule(ShaderStage stage, std::string_view source) : _stage(stage), _source(source) {}

    ShaderStage _stage;
    uint32_t _hash = 0;
    std::string _source;
};

} // namespace ax::backend
