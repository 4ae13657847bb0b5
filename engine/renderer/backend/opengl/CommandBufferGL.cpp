/*
 * Carries out render passes, draws and pixel reads through OpenGL. Setters collect state for the
 * next draw: the program state and buffers are retained, while the depth-stencil state and render
 * pipeline are borrowed. Each draw call runs prepareDrawing, which pushes the collected state to
 * OpenGL, then draws and releases the program state, so setProgramState is needed again before the
 * next draw. Buffers stay held until endRenderPass. State tracked by GLStateCache has to be
 * changed through it, or its record would no longer match OpenGL.
 */
#include "engine/renderer/backend/opengl/CommandBufferGL.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "engine/renderer/backend/opengl/BufferGL.h"
#include "engine/renderer/backend/opengl/DepthStencilStateGL.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/ProgramGL.h"
#include "engine/renderer/backend/opengl/RenderPipelineGL.h"
#include "engine/renderer/backend/opengl/RenderTargetGL.h"
#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace ax::backend
{

namespace
{
// Gives 0 for a null buffer, which unbinds the target. The cast relies on the buffer being a
// BufferGL.
GLuint commandBufferGLHandler(const Buffer* buffer)
{
    return buffer ? static_cast<const BufferGL*>(buffer)->getHandler() : 0;
}

// Replaces a held object: a null or the one already held changes nothing.
template <typename T>
void commandBufferGLHold(T*& slot, T* object)
{
    if (!object || object == slot)
        return;
    // Retaining comes first, so the new object survives even if releasing the old one drops
    // another reference to it.
    object->retain();
    if (slot)
        slot->release();
    slot = object;
}

// Clearing the slot makes a second drop harmless, so the destructor can follow endRenderPass.
template <typename T>
void commandBufferGLDrop(T*& slot)
{
    if (slot)
        slot->release();
    slot = nullptr;
}
} // namespace

// Needs a current OpenGL context, because both the desktop check and the attribute limit are
// queried from it.
CommandBufferGL::CommandBufferGL() : _hasPolygonMode(epoxy_is_desktop_gl())
{
    GLint maxAttributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
    // A negative answer is raised to 0 before the unsigned cast, which would otherwise make it
    // huge. A driver limit above MAX_ATTRIBUTES is cut to that constant.
    _scannedAttributes =
        std::min(static_cast<uint32_t>(std::max(maxAttributes, 0)), GLStateCache::MAX_ATTRIBUTES);
}

CommandBufferGL::~CommandBufferGL()
{
    commandBufferGLDrop(_programState);
    commandBufferGLDrop(_vertexBuffer);
    commandBufferGLDrop(_indexBuffer);
    commandBufferGLDrop(_instanceBuffer);
}

// Stores a borrowed pointer: the object must outlive its use here. Null makes later draws turn
// depth and stencil off.
void CommandBufferGL::setDepthStencilState(DepthStencilState* depthStencilState)
{
    _depthStencilStateGL = static_cast<DepthStencilStateGL*>(depthStencilState);
}

// Borrowed as well. Without a pipeline, updatePipelineState does nothing and draws run with
// program 0.
void CommandBufferGL::setRenderPipeline(RenderPipeline* renderPipeline)
{
    _renderPipeline = static_cast<RenderPipelineGL*>(renderPipeline);
}

bool CommandBufferGL::beginFrame()
{
    return true;
}

void CommandBufferGL::endFrame() {}

// Binds the target and clears the attachments named in the flags. The depth settings needed for
// the clear are put back afterwards, so a pass does not change the depth state of later draws.
// With no target, nothing is bound or cleared.
void CommandBufferGL::beginRenderPass(RenderTarget* renderTarget, const RenderPassDescriptor& descriptor)
{
    if (!renderTarget)
    {
        AXLOGE("{}CommandBufferGL: beginRenderPass without a render target\n");
        return;
    }
    auto* target = static_cast<RenderTargetGL*>(renderTarget);
    target->bindFrameBuffer();
    target->update();

    GLStateCache& cache = GLStateCache::current();
    GLbitfield mask = 0;
    if (hasAny(descriptor.flags, TargetBufferFlags::COLOR0))
    {
        const auto& color = descriptor.clearColorValue;
        glClearColor(color[0], color[1], color[2], color[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }

    const bool clearDepth = hasAny(descriptor.flags, TargetBufferFlags::DEPTH);
    GLboolean oldDepthWrite = GL_FALSE;
    GLboolean oldDepthTest = GL_FALSE;
    GLfloat oldDepthClearValue = 0.0f;
    GLint oldDepthFunc = GL_LESS;
    if (clearDepth)
    {
        // The current values are read from OpenGL before they are overwritten below.
        glGetBooleanv(GL_DEPTH_WRITEMASK, &oldDepthWrite);
        glGetBooleanv(GL_DEPTH_TEST, &oldDepthTest);
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepthClearValue);
        glGetIntegerv(GL_DEPTH_FUNC, &oldDepthFunc);

        glClearDepth(descriptor.clearDepthValue);
        cache.enable(GL_DEPTH_TEST);
        // glClear obeys the depth write mask: with writing off, the depth buffer would keep its
        // old contents.
        cache.depthMask(true);
        cache.depthFunc(GL_ALWAYS);
        mask |= GL_DEPTH_BUFFER_BIT;
    }

    if (hasAny(descriptor.flags, TargetBufferFlags::STENCIL))
    {
        glClearStencil(static_cast<GLint>(descriptor.clearStencilValue));
        mask |= GL_STENCIL_BUFFER_BIT;
    }

    if (mask)
        glClear(mask);

    if (clearDepth)
    {
        // The test was switched on above, so only a test that had been off needs undoing. Mask and
        // function also go back through the cache to keep its record in step with OpenGL.
        if (!oldDepthTest)
            cache.disable(GL_DEPTH_TEST);
        cache.depthMask(oldDepthWrite != GL_FALSE);
        cache.depthFunc(static_cast<uint32_t>(oldDepthFunc));
        glClearDepth(oldDepthClearValue);
    }
}

void CommandBufferGL::updateDepthStencilState(const DepthStencilDescriptor& descriptor)
{
    if (_depthStencilStateGL)
        _depthStencilStateGL->update(descriptor);
}

void CommandBufferGL::updatePipelineState(const RenderTarget* renderTarget,
                                          const PipelineDescriptor& descriptor)
{
    if (_renderPipeline)
        _renderPipeline->update(renderTarget, descriptor);
}

// Besides setting the viewport, remembers it as the rectangle that the callback form of readPixels
// reads from the default target.
void CommandBufferGL::setViewport(int x, int y, int width, int height)
{
    _viewportX = x;
    _viewportY = y;
    _viewportWidth = width;
    _viewportHeight = height;
    GLStateCache::current().viewport(x, y, width, height);
}

// Only stored; prepareDrawing applies it at the next draw. The winding, in contrast, is passed on
// at once.
void CommandBufferGL::setCullMode(CullMode mode)
{
    _cullMode = mode;
}

void CommandBufferGL::setWinding(Winding winding)
{
    GLStateCache::current().frontFace(winding);
}

// Null keeps the buffer already held, as for the index and instance buffers; endRenderPass is what
// lets them go.
void CommandBufferGL::setVertexBuffer(Buffer* buffer)
{
    commandBufferGLHold(_vertexBuffer, buffer);
}

void CommandBufferGL::setIndexBuffer(Buffer* buffer)
{
    commandBufferGLHold(_indexBuffer, buffer);
}

void CommandBufferGL::setInstanceBuffer(Buffer* buffer)
{
    commandBufferGLHold(_instanceBuffer, buffer);
}

// Unlike the buffer setters, null clears the held state. Retaining before releasing matters when
// the same state is set twice: a count of 1 goes to 2 and back to 1 instead of reaching 0 and
// destroying the object.
void CommandBufferGL::setProgramState(ProgramState* programState)
{
    if (programState)
        programState->retain();
    if (_programState)
        _programState->release();
    _programState = programState;
}

void CommandBufferGL::releaseProgramState()
{
    commandBufferGLDrop(_programState);
}

// Drops the buffers, so the next pass must set its own. An instance buffer left behind would
// otherwise feed the instance attributes of later draws.
void CommandBufferGL::endRenderPass()
{
    commandBufferGLDrop(_indexBuffer);
    commandBufferGLDrop(_vertexBuffer);
    commandBufferGLDrop(_instanceBuffer);
}

// The float rectangle is cut toward zero, so an x of 10.7 becomes 10. When disabled, the rectangle
// arguments are ignored.
void CommandBufferGL::setScissorRect(bool isEnabled, float x, float y, float width, float height)
{
    GLStateCache& cache = GLStateCache::current();
    if (isEnabled)
    {
        cache.enable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height));
    }
    else
    {
        cache.disable(GL_SCISSOR_TEST);
    }
}

ProgramGL* CommandBufferGL::currentProgram() const
{
    if (!_renderPipeline)
        return nullptr;
    return _renderPipeline->getProgram();
}

// Brings OpenGL to the collected state before a draw. The program comes first because the
// glUniform calls in setUniforms act on the program in use. Both attribute binds must finish
// before the loop that disables the rest, since they fill the set it tests.
void CommandBufferGL::prepareDrawing() const
{
    GLStateCache& cache = GLStateCache::current();
    ProgramGL* program = currentProgram();
    cache.useProgram(program ? program->getHandler() : 0);

    AttributeLocationSet usedLocations;
    bindVertexBuffer(usedLocations);
    bindInstanceAttributes(program, usedLocations);
    // Turns off arrays left enabled by earlier draws. If 16 locations are scanned and this draw
    // uses 0 and 2, then 1 and 3 to 15 are disabled; a stale one could still read from an old
    // buffer.
    for (uint32_t location = 0; location < _scannedAttributes; ++location)
    {
        if (!usedLocations.test(location))
            cache.disableVertexAttribArray(location);
    }

    if (_programState)
        setUniforms(program);

    if (_depthStencilStateGL)
    {
        const DepthStencilFlags flags = _depthStencilStateGL->getDepthStencilInfo().flags;
        // DEPTH_WRITE alone does not count: 2 & (1 | 4) is 0, so depth and stencil are disabled.
        // OpenGL writes no depth while the depth test is off.
        if (hasAny(flags, DepthStencilFlags::DEPTH_TEST | DepthStencilFlags::STENCIL_TEST))
            _depthStencilStateGL->apply(_stencilReferenceValueFront, _stencilReferenceValueBack);
        else
            DepthStencilStateGL::disableDepthStencil();
    }
    else
    {
        DepthStencilStateGL::disableDepthStencil();
    }

    if (_cullMode != CullMode::NONE)
    {
        cache.enable(GL_CULL_FACE);
        glCullFace(UtilsGL::toGLCullMode(_cullMode));
    }
    else
    {
        cache.disable(GL_CULL_FACE);
    }
}

// Points the attributes of the program state's layout at the vertex buffer and records their
// locations. Without a program state, or with a stride of 0, no attribute is bound.
void CommandBufferGL::bindVertexBuffer(AttributeLocationSet& usedLocations) const
{
    if (!_programState)
        return;
    const VertexLayout* layout = _programState->getVertexLayout();
    if (!layout || layout->getStride() == 0)
        return;

    GLStateCache& cache = GLStateCache::current();
    // Has to precede the loop: glVertexAttribPointer ties each attribute to the buffer bound at
    // that moment, and its pointer argument is then a byte offset into it.
    cache.bindBuffer(BufferType::ARRAY_BUFFER, commandBufferGLHandler(_vertexBuffer));
    const auto stride = static_cast<GLsizei>(layout->getStride());
    for (const auto& [name, attribute] : layout->getAttributes())
    {
        if (attribute.location < 0)
            continue;
        const auto location = static_cast<GLuint>(attribute.location);
        cache.enableVertexAttribArray(location);
        glVertexAttribPointer(location, UtilsGL::getGLAttributeSize(attribute.format),
                              UtilsGL::toGLAttributeType(attribute.format),
                              attribute.needToBeNormallized ? GL_TRUE : GL_FALSE, stride,
                              reinterpret_cast<const void*>(attribute.offset));
        // An earlier instanced draw may have left a divisor of 1 here, which would make this
        // attribute advance per instance instead of per vertex.
        resetVertexAttribDivisor(location);
        if (location < usedLocations.size())
            usedLocations.set(location);
    }
}

void CommandBufferGL::resetVertexAttribDivisor(uint32_t location) const
{
    // Skipped by the cache unless an instanced draw left a divisor there.
    GLStateCache::current().vertexAttribDivisor(location, 0);
}

// OpenGL ES has no glPolygonMode, so there wireframe draws come out filled.
void CommandBufferGL::setPolygonModeLine(bool line) const
{
    if (_hasPolygonMode)
        glPolygonMode(GL_FRONT_AND_BACK, line ? GL_LINE : GL_FILL);
}

// Feeds a 4x4 float matrix per instance. A matrix attribute takes four consecutive locations, one
// per column: a first location of 5 uses 5 to 8. Does nothing without an instance buffer, a
// program or an INSTANCE attribute.
void CommandBufferGL::bindInstanceAttributes(const ProgramGL* program,
                                             AttributeLocationSet& usedLocations) const
{
    if (!_instanceBuffer || !program)
        return;
    const int32_t first = program->getAttributeLocation(Attribute::INSTANCE);
    if (first < 0)
        return;

    GLStateCache& cache = GLStateCache::current();
    cache.bindBuffer(BufferType::ARRAY_BUFFER, commandBufferGLHandler(_instanceBuffer));
    for (uint32_t column = 0; column < 4; ++column)
    {
        const auto location = static_cast<GLuint>(first) + column;
        cache.enableVertexAttribArray(location);
        // A matrix is 4 columns of 16 bytes, hence the stride of 64; column 2 starts at byte 32.
        glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, 64,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(16 * column)));
        // A divisor of 1 moves to the next matrix once per instance.
        cache.vertexAttribDivisor(location, 1);
        if (location < usedLocations.size())
            usedLocations.set(location);
    }
}

// Sends the program state's uniforms and textures to OpenGL. The callbacks run first, so values
// they write to the program state are in the bytes fetched after them. The caller must have
// checked that a program state is set.
void CommandBufferGL::setUniforms(ProgramGL* program) const
{
    for (const auto& [location, callback] : _programState->getCallbackUniforms())
    {
        if (callback)
            callback(_programState, location);
    }

    if (program)
    {
        std::size_t size = 0;
        const char* bytes = _programState->getVertexUniformBuffer(size);
        program->bindUniformBuffers(bytes, size);
    }

    GLStateCache& cache = GLStateCache::current();
    // A member reused as scratch space, so its capacity carries over from one draw to the next.
    std::vector<int32_t>& units = _textureUnits;
    for (const auto& [location, info] : _programState->getTextureInfos())
    {
        // The shortest list decides: 2 slots, 2 indexes and 1 texture give one binding.
        const std::size_t count = std::min({info.slots.size(), info.indexes.size(), info.textures.size()});
        units.clear();
        for (std::size_t i = 0; i < count; ++i)
        {
            const int32_t unit = info.slots[i];
            // The unit is added before the checks below, so a skipped texture does not shift the
            // later elements of a sampler array.
            units.push_back(unit);
            const TextureBackend* texture = info.textures[i];
            if (!texture || unit < 0 || unit >= static_cast<int32_t>(GLStateCache::MAX_TEXTURE_UNITS))
                continue;
            const int32_t index = info.indexes[i];
            // A texture has only indexes 0 and 1; for another index the name is 0, which unbinds
            // the unit.
            const auto name = index > 1 || index < 0 ? 0u : static_cast<GLuint>(texture->getHandler(index));
            const GLenum target =
                texture->getTextureType() == TextureType::TEXTURE_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
            cache.activeTexture(static_cast<uint32_t>(unit));
            cache.bindTexture(target, name);
        }
        if (units.size() == 1)
            glUniform1i(location, units[0]);
        else if (!units.empty())
            glUniform1iv(location, static_cast<GLsizei>(units.size()), units.data());
    }
}

// Wireframe is switched back to filled right after the draw, because the polygon mode is global
// and would affect later draws.
void CommandBufferGL::drawArrays(PrimitiveType primitiveType, std::size_t start, std::size_t count,
                                 bool wireframe)
{
    prepareDrawing();
    if (wireframe)
        setPolygonModeLine(true);
    glDrawArrays(UtilsGL::toGLPrimitiveType(primitiveType), static_cast<GLint>(start),
                 static_cast<GLsizei>(count));
    if (wireframe)
        setPolygonModeLine(false);
    releaseProgramState();
}

void CommandBufferGL::drawElements(PrimitiveType primitiveType, IndexFormat indexType, std::size_t count,
                                   std::size_t offset, bool wireframe)
{
    prepareDrawing();
    if (wireframe)
        setPolygonModeLine(true);
    // The offset passed to the draw is a byte offset into this buffer, so it must be bound by
    // then.
    GLStateCache::current().bindBuffer(BufferType::ELEMENT_ARRAY_BUFFER,
                                       commandBufferGLHandler(_indexBuffer));
    glDrawElements(UtilsGL::toGLPrimitiveType(primitiveType), static_cast<GLsizei>(count),
                   UtilsGL::toGLIndexType(indexType), reinterpret_cast<const void*>(offset));
    if (wireframe)
        setPolygonModeLine(false);
    releaseProgramState();
}

// Per-instance matrices come from the instance buffer, which prepareDrawing binds; the other draw
// calls bind it too when one is held.
void CommandBufferGL::drawElementsInstanced(PrimitiveType primitiveType, IndexFormat indexType,
                                            std::size_t count, std::size_t offset, int instanceCount,
                                            bool wireframe)
{
    prepareDrawing();
    if (wireframe)
        setPolygonModeLine(true);
    GLStateCache::current().bindBuffer(BufferType::ELEMENT_ARRAY_BUFFER,
                                       commandBufferGLHandler(_indexBuffer));
    glDrawElementsInstanced(UtilsGL::toGLPrimitiveType(primitiveType), static_cast<GLsizei>(count),
                            UtilsGL::toGLIndexType(indexType), reinterpret_cast<const void*>(offset),
                            instanceCount);
    if (wireframe)
        setPolygonModeLine(false);
    releaseProgramState();
}

// Reads the last viewport from the default target, or the whole of colour attachment 0 from
// another one. The callback runs before this returns, and also when nothing was read; it then gets
// the descriptor as constructed.
void CommandBufferGL::readPixels(RenderTarget* renderTarget, ReadPixelsCallback callback)
{
    PixelBufferDescriptor descriptor;
    if (renderTarget)
    {
        if (renderTarget->isDefaultRenderTarget())
        {
            readTargetPixels(renderTarget, _viewportX, _viewportY, _viewportWidth, _viewportHeight,
                             static_cast<uint32_t>(_viewportWidth) * 4u, false, descriptor);
        }
        else if (const TextureBackend* color = renderTarget->getColorAttachment(0).texture)
        {
            readTargetPixels(renderTarget, 0, 0, color->getWidth(), color->getHeight(),
                             static_cast<uint32_t>(color->getWidth()) * 4u, false, descriptor);
        }
    }
    if (callback)
        callback(descriptor);
}

void CommandBufferGL::readPixels(RenderTarget* renderTarget, int x, int y, int width, int height,
                                 uint32_t bytesPerRow, bool keepOrder, PixelBufferDescriptor& descriptor)
{
    readTargetPixels(renderTarget, x, y, width, height, bytesPerRow, keepOrder, descriptor);
}

// Reads RGBA bytes through a temporary pixel pack buffer, then copies them to memory of its own.
// When an argument is refused or mapping fails, the descriptor is left untouched, which is how a
// caller can tell.
void CommandBufferGL::readTargetPixels(RenderTarget* renderTarget, int x, int y, int width, int height,
                                       uint32_t bytesPerRow, bool keepOrder,
                                       PixelBufferDescriptor& descriptor)
{
    if (!renderTarget)
        return;
    if (width <= 0 || height <= 0)
    {
        AXLOGE("{}CommandBufferGL: readPixels of an empty rectangle {}x{}\n", width, height);
        return;
    }
    // The pack alignment is 1, so OpenGL writes rows of exactly width × 4 bytes.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * 4u;
    // Padded rows are refused: a width of 100 needs exactly 400, not 512.
    if (bytesPerRow != rowBytes)
    {
        AXLOGE("{}CommandBufferGL: readPixels row length {} does not match width {} (expected {})\n",
               bytesPerRow, width, rowBytes);
        return;
    }
    // The product is formed in 64 bits so it cannot wrap before the check. A square of 23170
    // pixels gives 2147395600 bytes and passes; 23171 exceeds INT32_MAX.
    const uint64_t bufferSize = rowBytes * static_cast<uint64_t>(height);
    if (bufferSize > static_cast<uint64_t>(INT32_MAX))
    {
        AXLOGE("{}CommandBufferGL: readPixels of {}x{} is too large\n", width, height);
        return;
    }

    GLStateCache& cache = GLStateCache::current();
    auto* target = static_cast<RenderTargetGL*>(renderTarget);
    target->bindFrameBuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    GLuint pixelBuffer = 0;
    glGenBuffers(1, &pixelBuffer);
    cache.bindBuffer(BufferType::PIXEL_PACK_BUFFER, pixelBuffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bufferSize), nullptr, GL_STATIC_DRAW);
    // With a pack buffer bound, the last argument is an offset into it, so null means its first
    // byte.
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    const auto* mapped = static_cast<const uint8_t*>(
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bufferSize), GL_MAP_READ_BIT));
    if (mapped)
    {
        auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(bufferSize)));
        if (!pixels)
            throw std::bad_alloc();
        if (keepOrder)
        {
            std::memcpy(pixels, mapped, static_cast<std::size_t>(bufferSize));
        }
        else
        {
            // OpenGL delivers the bottom row first, so the rows are reversed to put the top one
            // first. With a height of 3, output row 0 comes from mapped row 2.
            for (int row = 0; row < height; ++row)
                std::memcpy(pixels + static_cast<uint64_t>(row) * rowBytes,
                            mapped + static_cast<uint64_t>(height - 1 - row) * rowBytes,
                            static_cast<std::size_t>(rowBytes));
        }
        // The block is handed over to the descriptor's data and is not freed here.
        descriptor.data.fastSet(pixels, static_cast<std::size_t>(bufferSize));
        descriptor.width = width;
        descriptor.height = height;
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    // Unbinding through the cache before deleting keeps its record right; a pack buffer left bound
    // would also redirect later glReadPixels calls.
    cache.bindBuffer(BufferType::PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(1, &pixelBuffer);
    // After an off-screen read, framebuffer 0 is bound, whichever one was bound before the call.
    if (!renderTarget->isDefaultRenderTarget())
        cache.bindFramebuffer(0);
}

} // namespace ax::backend
