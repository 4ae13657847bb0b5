#pragma once

#include "engine/base/HashLookup.h"
#include "engine/renderer/backend/Types.h"

#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ax::backend
{

// How a program reads vertex attributes from the bound vertex buffer. Valid once its
// stride is set (not 0). Copying makes a deep copy.
class VertexLayout
{
public:
    struct Attribute
    {
        std::string name;
        VertexFormat format = VertexFormat::FLOAT4;
        std::size_t offset = 0;
        int32_t location = -1;
        bool needToBeNormallized = false;
    };

    using AttributeMap = tsl::robin_map<std::string, Attribute, hlookup::string_hash, hlookup::equal_to>;

    // A location of −1 (the program has no such attribute) logs a warning and stores
    // nothing; a name already present is replaced.
    void setAttribute(std::string_view name, int32_t location, VertexFormat format, std::size_t offset,
                      bool needToBeNormallized);

    const AttributeMap& getAttributes() const { return _attributes; }

    void setStride(uint32_t stride) { _stride = stride; }
    uint32_t getStride() const { return _stride; }

    void setVertexStepMode(VertexStepMode stepMode) { _stepMode = stepMode; }
    VertexStepMode getVertexStepMode() const { return _stepMode; }

    bool isValid() const { return _stride != 0; }

private:
    AttributeMap _attributes;
    uint32_t _stride = 0;
    VertexStepMode _stepMode = VertexStepMode::VERTEX;
};

} // namespace ax::backend
