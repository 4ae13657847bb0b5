/*
 * Creates, fills and deletes one OpenGL buffer object. Construction only reserves a name;
 * updateData allocates the storage, which updateSubData then overwrites in part, so updateData has
 * to come first. Both bind through the shared state cache before uploading, since OpenGL writes to
 * the bound buffer.
 */
#include "engine/renderer/backend/opengl/BufferGL.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <limits>

namespace ax::backend
{

namespace
{
// A size above this would turn negative when cast to the signed GLsizeiptr.
constexpr std::size_t bufferGLMaxSize = static_cast<std::size_t>(std::numeric_limits<GLsizeiptr>::max());
} // namespace

BufferGL::BufferGL(std::size_t size, BufferType type, BufferUsage usage) : Buffer(size, type, usage)
{
    glGenBuffers(1, &_buffer);
}

BufferGL::~BufferGL()
{
    if (!_buffer)
        return;
    glDeleteBuffers(1, &_buffer);
    // OpenGL may hand the deleted name out again, so the cache must forget it or it could skip a
    // needed bind.
    GLStateCache::current().invalidateBuffer(_type, _buffer);
}

void BufferGL::updateData(const void* data, std::size_t size)
{
    if (!_buffer)
        return;
    if (size > bufferGLMaxSize)
    {
        AXLOGE("{}BufferGL::updateData: ignored a size of {} bytes: OpenGL takes at most {}\n", size,
               bufferGLMaxSize);
        return;
    }
    GLStateCache::current().bindBuffer(_type, _buffer);
    glBufferData(UtilsGL::toGLBufferType(_type), static_cast<GLsizeiptr>(size), data,
                 UtilsGL::toGLUsage(_usage));
    _bufferAllocated = size;
}

void BufferGL::updateSubData(const void* data, std::size_t offset, std::size_t size)
{
    if (!_buffer)
        return;
    if (offset > bufferGLMaxSize || size > bufferGLMaxSize)
    {
        AXLOGE("{}BufferGL::updateSubData: ignored offset {} and size {}: OpenGL takes at most {}\n", offset,
               size, bufferGLMaxSize);
        return;
    }
    GLStateCache::current().bindBuffer(_type, _buffer);
    glBufferSubData(UtilsGL::toGLBufferType(_type), static_cast<GLintptr>(offset),
                    static_cast<GLsizeiptr>(size), data);
}

} // namespace ax::backend
