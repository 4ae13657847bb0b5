/*
 * Manages the buffers and draw ranges of a draw command. Buffers come either from the create
 * methods, which also set capacity and draw count, or from the set methods, which share a buffer
 * made elsewhere and leave those numbers alone. The update methods then fill the current vertex or
 * index buffer. References are counted by hand, so replacing either of these means releasing the
 * old one.
 */
#include "engine/renderer/CustomCommand.h"

#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/DriverBase.h"

#include <utility>

namespace ax
{

namespace
{
std::size_t customCommandIndexSize(backend::IndexFormat format)
{
    // Every format other than U_SHORT counts as 4 bytes.
    return format == backend::IndexFormat::U_SHORT ? 2 : 4;
}
} // namespace

CustomCommand::~CustomCommand()
{
    // The instance buffer is left out because setInstanceBuffer takes no reference to it.
    if (_vertexBuffer)
        _vertexBuffer->release();
    if (_indexBuffer)
        _indexBuffer->release();
}

CustomCommand::CustomCommand(CustomCommand&& other) noexcept : RenderCommand(other)
{
    // Ownership moves without a retain or release; nulling the source keeps its destructor from
    // releasing the same buffers.
    _vertexBuffer = std::exchange(other._vertexBuffer, nullptr);
    _indexBuffer = std::exchange(other._indexBuffer, nullptr);
    _instanceBuffer = std::exchange(other._instanceBuffer, nullptr);
    _instanceCount = other._instanceCount;
    _vertexDrawStart = other._vertexDrawStart;
    _vertexDrawCount = other._vertexDrawCount;
    _indexDrawOffset = other._indexDrawOffset;
    _indexDrawCount = other._indexDrawCount;
    _drawType = other._drawType;
    _primitiveType = other._primitiveType;
    _indexFormat = other._indexFormat;
    _indexSize = other._indexSize;
    _vertexCapacity = other._vertexCapacity;
    _indexCapacity = other._indexCapacity;
    // A callback that captured its owner's address still points to that owner after the move.
    _beforeCallback = std::move(other._beforeCallback);
    _afterCallback = std::move(other._afterCallback);
    other._pipelineDescriptor.programState = nullptr;
}

void CustomCommand::init(float globalZOrder)
{
    // Changes the order alone, so blend state and transform set earlier stay in force.
    _globalOrder = globalZOrder;
}

void CustomCommand::init(float globalZOrder, const BlendFunc& blendFunc)
{
    _globalOrder = globalZOrder;
    auto& blend = _pipelineDescriptor.blendDescriptor;
    blend.blendEnabled = true;
    // One pair of factors serves both colour and alpha.
    blend.sourceRGBBlendFactor = blend.sourceAlphaBlendFactor = blendFunc.src;
    blend.destinationRGBBlendFactor = blend.destinationAlphaBlendFactor = blendFunc.dst;
}

void CustomCommand::init(float globalZOrder, const Mat4& transform, unsigned int flags)
{
    RenderCommand::init(globalZOrder, transform, flags);
}

void CustomCommand::createVertexBuffer(std::size_t vertexSize, std::size_t capacity, BufferUsage usage)
{
    if (_vertexBuffer)
    {
        _vertexBuffer->release();
        _vertexBuffer = nullptr;
    }
    _vertexCapacity = capacity;
    // The whole buffer is drawn by default, so a narrower range has to be set after this call. The
    // draw start is not reset.
    _vertexDrawCount = static_cast<uint32_t>(capacity);
    // The size is in bytes: 12 vertices of 20 bytes take 240. The new buffer's reference is kept
    // without a further retain.
    _vertexBuffer = backend::DriverBase::getInstance()->newBuffer(vertexSize * capacity,
                                                                  backend::BufferType::VERTEX, usage);
}

void CustomCommand::createIndexBuffer(IndexFormat format, std::size_t capacity, BufferUsage usage)
{
    if (_indexBuffer)
    {
        _indexBuffer->release();
        _indexBuffer = nullptr;
    }
    _indexFormat = format;
    _indexSize = customCommandIndexSize(format);
    _indexCapacity = capacity;
    _indexDrawCount = static_cast<uint32_t>(capacity);
    // For 6 indices of U_SHORT this asks for 2 x 6 = 12 bytes.
    _indexBuffer = backend::DriverBase::getInstance()->newBuffer(_indexSize * capacity,
                                                                 backend::BufferType::INDEX, usage);
}

void CustomCommand::updateVertexBuffer(const void* data, std::size_t length)
{
    // Without a buffer the data is dropped silently, so one has to be created or set first.
    if (_vertexBuffer)
        _vertexBuffer->updateData(data, length);
}

void CustomCommand::updateVertexBuffer(const void* data, std::size_t offset, std::size_t length)
{
    if (_vertexBuffer)
        _vertexBuffer->updateSubData(data, offset, length);
}

void CustomCommand::updateIndexBuffer(const void* data, std::size_t length)
{
    if (_indexBuffer)
        _indexBuffer->updateData(data, length);
}

void CustomCommand::updateIndexBuffer(const void* data, std::size_t offset, std::size_t length)
{
    if (_indexBuffer)
        _indexBuffer->updateSubData(data, offset, length);
}

void CustomCommand::setVertexBuffer(backend::Buffer* vertexBuffer)
{
    if (_vertexBuffer == vertexBuffer)
        return;
    if (vertexBuffer)
        vertexBuffer->retain();
    if (_vertexBuffer)
        _vertexBuffer->release();
    _vertexBuffer = vertexBuffer;
}

void CustomCommand::setIndexBuffer(backend::Buffer* indexBuffer, IndexFormat format)
{
    // The format takes part in the test, so the same buffer can be set again with another index
    // width.
    if (_indexBuffer == indexBuffer && _indexFormat == format)
        return;
    // In that case the buffer is both retained and released; retaining first keeps its count from
    // touching zero.
    if (indexBuffer)
        indexBuffer->retain();
    if (_indexBuffer)
        _indexBuffer->release();
    _indexBuffer = indexBuffer;
    _indexFormat = format;
    _indexSize = customCommandIndexSize(format);
}

void CustomCommand::setInstanceBuffer(backend::Buffer* instanceBuffer, uint32_t instanceCount)
{
    // The owner must keep the buffer alive until the command is done with it or gets another one.
    _instanceBuffer = instanceBuffer;
    _instanceCount = instanceCount;
}

} // namespace ax
