/*
 * Describes one draw: which buffers to read, which range of them, how to assemble the primitives
 * and what to call before and after. A user creates or sets the buffers, fills them, narrows the
 * range if needed, calls an init overload and then queues the command. The class holds these
 * settings and issues no draw itself; its getters expose them to the code that does.
 */
#pragma once

#include "engine/renderer/RenderCommand.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ax
{

struct BlendFunc;

namespace backend
{
class Buffer;
}

// Draws from its own backend buffers.
//
// - The command retains its vertex and index buffers; the instance buffer is kept alive by
//   whoever sets it.
class CustomCommand : public RenderCommand
{
public:
    // ARRAY reads vertices in order, ELEMENT goes through the index buffer, and ELEMENT_INSTANCED
    // repeats that for each instance.
    enum class DrawType : uint32_t
    {
        ARRAY = 0,
        ELEMENT = 1,
        ELEMENT_INSTANCED = 2,
    };

    using PrimitiveType = backend::PrimitiveType;
    using IndexFormat = backend::IndexFormat;
    using BufferUsage = backend::BufferUsage;

    CustomCommand() : RenderCommand(Type::CUSTOM) {}
    ~CustomCommand() override;
    CustomCommand(CustomCommand&& other) noexcept;
    // A plain member copy would make two commands release the same buffers, so ownership passes
    // only through the move constructor.
    CustomCommand(const CustomCommand&) = delete;
    CustomCommand& operator=(const CustomCommand&) = delete;
    CustomCommand& operator=(CustomCommand&&) = delete;

    // This overload touches the order alone, the second also turns blending on, and the third
    // hands its arguments to the base class.
    void init(float globalZOrder);
    void init(float globalZOrder, const BlendFunc& blendFunc);
    void init(float globalZOrder, const Mat4& transform, unsigned int flags);

    // Both create methods replace an earlier buffer and reset the draw count to the new capacity.
    void createVertexBuffer(std::size_t vertexSize, std::size_t capacity, BufferUsage usage);
    void createIndexBuffer(IndexFormat format, std::size_t capacity, BufferUsage usage);

    void updateVertexBuffer(const void* data, std::size_t length);
    void updateVertexBuffer(const void* data, std::size_t offset, std::size_t length);
    void updateIndexBuffer(const void* data, std::size_t length);
    void updateIndexBuffer(const void* data, std::size_t offset, std::size_t length);

    void setVertexBuffer(backend::Buffer* vertexBuffer);
    // The format must match the data in the buffer, since the index size follows from it.
    void setIndexBuffer(backend::Buffer* indexBuffer, IndexFormat format);
    void setInstanceBuffer(backend::Buffer* instanceBuffer, uint32_t instanceCount);

    backend::Buffer* getVertexBuffer() const { return _vertexBuffer; }
    backend::Buffer* getIndexBuffer() const { return _indexBuffer; }
    backend::Buffer* getInstanceBuffer() const { return _instanceBuffer; }
    uint32_t getInstanceCount() const { return _instanceCount; }

    void setVertexDrawInfo(uint32_t start, uint32_t count)
    {
        // Neither value is checked against the capacity.
        _vertexDrawStart = start;
        _vertexDrawCount = count;
    }
    // The offset is in bytes and reaches the backend unchanged.
    void setIndexDrawInfo(uint32_t start, uint32_t count)
    {
        // To begin at the seventh U_SHORT index, pass 6 x 2 = 12.
        _indexDrawOffset = start;
        _indexDrawCount = count;
    }
    uint32_t getVertexDrawStart() const { return _vertexDrawStart; }
    uint32_t getVertexDrawCount() const { return _vertexDrawCount; }
    uint32_t getIndexDrawOffset() const { return _indexDrawOffset; }
    uint32_t getIndexDrawCount() const { return _indexDrawCount; }

    void setDrawType(DrawType drawType) { _drawType = drawType; }
    DrawType getDrawType() const { return _drawType; }
    void setPrimitiveType(PrimitiveType primitiveType) { _primitiveType = primitiveType; }
    PrimitiveType getPrimitiveType() const { return _primitiveType; }
    IndexFormat getIndexFormat() const { return _indexFormat; }
    std::size_t getIndexSize() const { return _indexSize; }
    // Set by createVertexBuffer, not by setVertexBuffer, so it does not describe a shared buffer.
    std::size_t getVertexCapacity() const { return _vertexCapacity; }
    std::size_t getIndexCapacity() const { return _indexCapacity; }

    // Replaces the earlier callback. Whatever it captures must live as long as the command may
    // run.
    void setBeforeCallback(std::function<void()> callback) { _beforeCallback = std::move(callback); }
    void setAfterCallback(std::function<void()> callback) { _afterCallback = std::move(callback); }
    const std::function<void()>& getBeforeCallback() const { return _beforeCallback; }
    const std::function<void()>& getAfterCallback() const { return _afterCallback; }

private:
    backend::Buffer* _vertexBuffer = nullptr;
    backend::Buffer* _indexBuffer = nullptr;
    backend::Buffer* _instanceBuffer = nullptr;
    uint32_t _instanceCount = 0;
    uint32_t _vertexDrawStart = 0;
    uint32_t _vertexDrawCount = 0;
    uint32_t _indexDrawOffset = 0;
    uint32_t _indexDrawCount = 0;
    // Indexed drawing is the default, so a command without an index buffer has to choose ARRAY.
    DrawType _drawType = DrawType::ELEMENT;
    PrimitiveType _primitiveType = PrimitiveType::TRIANGLE;
    IndexFormat _indexFormat = IndexFormat::U_SHORT;
    // Stays 0 until an index buffer is created or set, although the format already reads U_SHORT.
    std::size_t _indexSize = 0;
    std::size_t _vertexCapacity = 0;
    std::size_t _indexCapacity = 0;
    std::function<void()> _beforeCallback;
    std::function<void()> _afterCallback;
};

} // namespace ax
