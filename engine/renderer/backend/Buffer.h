#pragma once

#include "engine/base/Object.h"
#include "engine/renderer/backend/Types.h"

#include <cstddef>

namespace ax::backend
{

// Vertex, index, uniform or pixel-pack data on the GPU.
//
// - Storage comes with the first updateData; updateSubData writes into that storage.
// - Created only by the driver's newBuffer.
class Buffer : public Object
{
public:
    virtual void updateData(const void* data, std::size_t size) = 0;
    virtual void updateSubData(const void* data, std::size_t offset, std::size_t size) = 0;

    BufferUsage getUsage() const { return _usage; }
    BufferType getType() const { return _type; }
    // The size given at creation.
    std::size_t getSize() const { return _size; }

protected:
    Buffer(std::size_t size, BufferType type, BufferUsage usage) : _usage(usage), _type(type), _size(size) {}

    BufferUsage _usage;
    BufferType _type;
    std::size_t _size;
};

} // namespace ax::backend
