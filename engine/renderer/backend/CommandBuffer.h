#pragma once

#include "engine/base/Data.h"
#include "engine/base/Object.h"
#include "engine/renderer/backend/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace ax::backend
{

class Buffer;
class DepthStencilState;
class ProgramState;
class RenderPipeline;
class RenderTarget;

// What a render pass clears when it opens; only COLOR0, DEPTH and STENCIL have an effect.
struct RenderPassDescriptor
{
    float clearDepthValue = 0.0f;
    float clearStencilValue = 0.0f;
    std::array<float, 4> clearColorValue{};
    TargetBufferFlags flags{};
};

// Pixels read back from a render target: RGBA, one byte a channel, rows top first.
// Data is empty (and width and height 0) when nothing was read.
struct PixelBufferDescriptor
{
    Data data;
    int32_t width = 0;
    int32_t height = 0;
};

// The renderer's only path to draw calls. Each call runs at once (nothing is recorded).
//
// - Open a pass with beginRenderPass (it clears what the descriptor's flags ask for), set
//   buffers and a program state, draw, then endRenderPass.
// - Buffers are held from their setter until endRenderPass; the program state until the
//   next draw ends.
// - The render pipeline and the depth-stencil state are handed over once and not retained.
// - Main thread only.
class CommandBuffer : public Object
{
public:
    using ReadPixelsCallback = std::function<void(const PixelBufferDescriptor&)>;

    virtual void setDepthStencilState(DepthStencilState* depthStencilState) = 0;
    virtual void setRenderPipeline(RenderPipeline* renderPipeline) = 0;
    virtual bool beginFrame() = 0;
    virtual void beginRenderPass(RenderTarget* renderTarget, const RenderPassDescriptor& descriptor) = 0;
    virtual void updateDepthStencilState(const DepthStencilDescriptor& descriptor) = 0;
    virtual void updatePipelineState(const RenderTarget* renderTarget,
                                     const PipelineDescriptor& descriptor) = 0;
    virtual void setViewport(int x, int y, int width, int height) = 0;
    virtual void setCullMode(CullMode mode) = 0;
    virtual void setWinding(Winding winding) = 0;
    virtual void setVertexBuffer(Buffer* buffer) = 0;
    virtual void setProgramState(ProgramState* programState) = 0;
    virtual void setIndexBuffer(Buffer* buffer) = 0;
    virtual void setInstanceBuffer(Buffer* buffer) = 0;
    virtual void drawArrays(PrimitiveType primitiveType, std::size_t start, std::size_t count,
                            bool wireframe = false) = 0;
    virtual void drawElements(PrimitiveType primitiveType, IndexFormat indexType, std::size_t count,
                              std::size_t offset, bool wireframe = false) = 0;
    virtual void drawElementsInstanced(PrimitiveType primitiveType, IndexFormat indexType, std::size_t count,
                                       std::size_t offset, int instanceCount, bool wireframe = false) = 0;
    virtual void endRenderPass() = 0;
    virtual void endFrame() = 0;
    virtual void setScissorRect(bool isEnabled, float x, float y, float width, float height) = 0;
    // Calls the callback once, also when nothing could be read.
    virtual void readPixels(RenderTarget* renderTarget, ReadPixelsCallback callback) = 0;
    // Reads a rectangle of the target at once into descriptor. With keepOrder the rows stay
    // bottom first, as the framebuffer holds them; otherwise the top row comes first.
    // descriptor stays empty when nothing could be read.
    virtual void readPixels(RenderTarget* renderTarget, int x, int y, int width, int height,
                            uint32_t bytesPerRow, bool keepOrder, PixelBufferDescriptor& descriptor) = 0;

    // The same value for front and back faces.
    void setStencilReferenceValue(uint32_t value)
    {
        _stencilReferenceValueFront = value;
        _stencilReferenceValueBack = value;
    }
    uint32_t getStencilReferenceValueFront() const { return _stencilReferenceValueFront; }
    uint32_t getStencilReferenceValueBack() const { return _stencilReferenceValueBack; }

protected:
    CommandBuffer() = default;

    uint32_t _stencilReferenceValueFront = 0;
    uint32_t _stencilReferenceValueBack = 0;
};

} // namespace ax::backend
