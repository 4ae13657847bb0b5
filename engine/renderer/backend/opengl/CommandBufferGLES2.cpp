/*
 * Looks up the extension entry points for instanced drawing once, at construction, and sends
 * instanced draws and instance attributes through them. An instanced draw prepares its state,
 * issues the extension call and then releases the program state. The set of divisor locations
 * mirrors what OpenGL holds, so code that changes a divisor here must change the set with it.
 */
#include "engine/renderer/backend/opengl/CommandBufferGLES2.h"

#include "engine/renderer/backend/opengl/BufferGL.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/ProgramGL.h"
#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <epoxy/gl.h>

namespace ax::backend
{

namespace
{
using CommandBufferGLES2DrawInstanced = void(GLAPIENTRY*)(GLenum, GLsizei, GLenum, const void*, GLsizei);
using CommandBufferGLES2AttribDivisor = void(GLAPIENTRY*)(GLuint, GLuint);

// Lets entry points of different signatures share one pointer type. A function pointer survives
// the cast there and back, but a call through GenericFunction itself would be undefined, so the
// call sites cast to the exact signature first.
template <typename T>
CommandBufferGLES2::GenericFunction commandBufferGLES2Generic(T function)
{
    return reinterpret_cast<CommandBufferGLES2::GenericFunction>(function);
}
} // namespace

CommandBufferGLES2::CommandBufferGLES2()
{
    if (epoxy_has_gl_extension("GL_EXT_draw_instanced") || epoxy_has_gl_extension("GL_EXT_instanced_arrays"))
        _drawElementsInstanced = commandBufferGLES2Generic(glDrawElementsInstancedEXT);
    else if (epoxy_has_gl_extension("GL_ANGLE_instanced_arrays"))
        _drawElementsInstanced = commandBufferGLES2Generic(glDrawElementsInstancedANGLE);

    // Chosen apart from the draw call: with GL_EXT_draw_instanced alone the draw pointer is set
    // and this one stays null, so hasInstancing is false and bindInstanceAttributes does nothing.
    if (epoxy_has_gl_extension("GL_EXT_instanced_arrays"))
        _vertexAttribDivisor = commandBufferGLES2Generic(glVertexAttribDivisorEXT);
    else if (epoxy_has_gl_extension("GL_ANGLE_instanced_arrays"))
        _vertexAttribDivisor = commandBufferGLES2Generic(glVertexAttribDivisorANGLE);
}

void CommandBufferGLES2::drawElementsInstanced(PrimitiveType primitiveType, IndexFormat indexType,
                                               std::size_t count, std::size_t offset, int instanceCount,
                                               bool wireframe)
{
    if (!_drawElementsInstanced)
        return;
    prepareDrawing();
    (void)wireframe; // OpenGL ES has no polygon mode.
    GLStateCache::current().bindBuffer(BufferType::ELEMENT_ARRAY_BUFFER,
                                       _indexBuffer ? static_cast<BufferGL*>(_indexBuffer)->getHandler() : 0);
    // The pointer argument is a byte offset into the bound index buffer, so the bind has to come
    // first.
    reinterpret_cast<CommandBufferGLES2DrawInstanced>(_drawElementsInstanced)(
        UtilsGL::toGLPrimitiveType(primitiveType), static_cast<GLsizei>(count),
        UtilsGL::toGLIndexType(indexType), reinterpret_cast<const void*>(offset), instanceCount);
    releaseProgramState();
}

void CommandBufferGLES2::resetVertexAttribDivisor(uint32_t location) const
{
    // The range test comes first because bitset::test throws past its size. A location that is not
    // in the set needs no OpenGL call.
    if (location >= _divisorLocations.size() || !_divisorLocations.test(location) || !_vertexAttribDivisor)
        return;
    reinterpret_cast<CommandBufferGLES2AttribDivisor>(_vertexAttribDivisor)(location, 0);
    _divisorLocations.reset(location);
}

void CommandBufferGLES2::bindInstanceAttributes(const ProgramGL* program,
                                                AttributeLocationSet& usedLocations) const
{
    if (!_drawElementsInstanced || !_vertexAttribDivisor || !_instanceBuffer || !program)
        return;
    const int32_t first = program->getAttributeLocation(Attribute::INSTANCE);
    if (first < 0)
        return;

    GLStateCache& cache = GLStateCache::current();
    cache.bindBuffer(BufferType::ARRAY_BUFFER, static_cast<BufferGL*>(_instanceBuffer)->getHandler());
    const auto divisor = reinterpret_cast<CommandBufferGLES2AttribDivisor>(_vertexAttribDivisor);
    for (uint32_t column = 0; column < 4; ++column)
    {
        const auto location = static_cast<GLuint>(first) + column;
        cache.enableVertexAttribArray(location);
        // The pointer call captures the array buffer bound at that moment, hence the bind before
        // the loop. A matrix takes 64 bytes, 16 per column: with first at 5, column 2 goes to
        // location 7 at offset 32.
        glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, 64,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(16 * column)));
        if (location < _divisorLocations.size())
        {
            // The divisor is still 1 from an earlier draw, so only the pointer had to be renewed.
            if (_divisorLocations.test(location))
            {
                usedLocations.set(location);
                continue;
            }
            _divisorLocations.set(location);
            usedLocations.set(location);
        }
        divisor(location, 1);
    }
}

} // namespace ax::backend
