#pragma once

#include "engine/renderer/backend/Buffer.h"

#include <cstdint>

namespace ax::backend
{

// An OpenGL buffer; every bind goes through the state cache.
class BufferGL : public Buffer
{
public:
    BufferGL(std::size_t size, BufferType type, BufferUsage usage);
    ~BufferGL() override;

    void updateData(const void* data, std::size_t size) override;
    void updateSubData(const void* data, std::size_t offset, std::size_t size) override;

    uint32_t getHandler() const { return _buffer; }
    // Size of the last updateData.
    std::size_t getBufferAllocateSize() const { return _bufferAllocated; }

private:
    uint32_t _buffer = 0;
    std::size_t _bufferAllocated = 0;
};

} // namespace ax::backend
