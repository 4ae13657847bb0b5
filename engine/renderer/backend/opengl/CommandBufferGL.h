#pragma once

#include "engine/renderer/backend/CommandBuffer.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace ax::backend
{

class DepthStencilStateGL;
class ProgramGL;
class RenderPipelineGL;

// The OpenGL command buffer: every call sets the state it needs through the state cache and
// issues its OpenGL calls at once.
class CommandBufferGL : public CommandBuffer
{
public:
    // Vertex attribute locations a draw uses (the ones the state cache tracks).
    using AttributeLocationSet = std::bitset<32>;

    CommandBufferGL();
    ~CommandBufferGL() override;

    void setDepthStencilState(DepthStencilState* depthStencilState) override;
    void setRenderPipeline(RenderPipeline* renderPipeline) override;
    bool beginFrame() override;
    void beginRenderPass(RenderTarget* renderTarget, const RenderPassDescriptor& descriptor) override;
    void updateDepthStencilState(const DepthStencilDescriptor& descriptor) override;
    void updatePipelineState(const RenderTarget* renderTarget, const PipelineDescriptor& descriptor) override;
    void setViewport(int x, int y, int width, int height) override;
    void setCullMode(CullMode mode) override;
    void setWinding(Winding winding) override;
    void setVertexBuffer(Buffer* buffer) override;
    void setProgramState(ProgramState* programState) override;
    void setIndexBuffer(Buffer* buffer) override;
    void setInstanceBuffer(Buffer* buffer) override;
    void drawArrays(PrimitiveType primitiveType, std::size_t start, std::size_t count,
                    bool wireframe = false) override;
    void drawElements(PrimitiveType primitiveType, IndexFormat indexType, std::size_t count,
                      std::size_t offset, bool wireframe = false) override;
    void drawElementsInstanced(PrimitiveType primitiveType, IndexFormat indexType, std::size_t count,
                               std::size_t offset, int instanceCount, bool wireframe = false) override;
    void endRenderPass() override;
    void endFrame() override;
    void setScissorRect(bool isEnabled, float x, float y, float width, float height) override;
    void readPixels(RenderTarget* renderTarget, ReadPixelsCallback callback) override;
    void readPixels(RenderTarget* renderTarget, int x, int y, int width, int height, uint32_t bytesPerRow,
                    bool keepOrder, PixelBufferDescriptor& descriptor) override;
    // Sets up the four matrix-column attributes of the program's instance attribute from the
    // held instance buffer and adds their locations to usedLocations.
    virtual void bindInstanceAttributes(const ProgramGL* program, AttributeLocationSet& usedLocations) const;

    // Reads a rectangle of the target through a pixel-pack buffer into descriptor. With
    // keepOrder the rows stay as OpenGL gives them (bottom first); otherwise the top row
    // comes first. descriptor stays empty when the buffer cannot be mapped or the
    // rectangle is empty or too large.
    static void readTargetPixels(RenderTarget* renderTarget, int x, int y, int width, int height,
                                 uint32_t bytesPerRow, bool keepOrder, PixelBufferDescriptor& descriptor);

    int getViewportX() const { return _viewportX; }
    int getViewportY() const { return _viewportY; }
    int getViewportWidth() const { return _viewportWidth; }
    int getViewportHeight() const { return _viewportHeight; }

protected:
    // Program, attributes, uniforms and textures, depth-stencil and cull state of a draw.
    void prepareDrawing() const;
    // The render pipeline's program, null before the first pipeline update.
    ProgramGL* currentProgram() const;
    void releaseProgramState();
    void setUniforms(ProgramGL* program) const;
    void bindVertexBuffer(AttributeLocationSet& usedLocations) const;
    // Per-vertex stepping again for a location an instanced draw used.
    virtual void resetVertexAttribDivisor(uint32_t location) const;
    // glPolygonMode around a wireframe draw; OpenGL ES has no polygon mode.
    void setPolygonModeLine(bool line) const;

    Buffer* _vertexBuffer = nullptr;
    ProgramState* _programState = nullptr;
    Buffer* _indexBuffer = nullptr;
    Buffer* _instanceBuffer = nullptr;
    RenderPipelineGL* _renderPipeline = nullptr;
    // Texture units of one sampler uniform, reused so that draws do not allocate.
    mutable std::vector<int32_t> _textureUnits;
    CullMode _cullMode = CullMode::NONE;
    DepthStencilStateGL* _depthStencilStateGL = nullptr;
    int _viewportX = 0;
    int _viewportY = 0;
    int _viewportWidth = 0;
    int _viewportHeight = 0;
    bool _hasPolygonMode = false;
    // Attribute arrays the per-draw scan may disable: those the cache tracks that this context
    // has (a location past GL_MAX_VERTEX_ATTRIBS is an OpenGL error).
    uint32_t _scannedAttributes = 0;
};

} // namespace ax::backend
