/*
 * Compiles one shader from source as the module is built. The shader name is nonzero only after a
 * successful compile, so it doubles as the success flag for callers and for the destructor.
 */
#include "engine/renderer/backend/opengl/ShaderModuleGL.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <epoxy/gl.h>

#include <limits>
#include <string>

namespace ax::backend
{

ShaderModuleGL::ShaderModuleGL(ShaderStage stage, std::string_view source) : ShaderModule(stage, source)
{
    compileShader(stage, source);
}

ShaderModuleGL::~ShaderModuleGL()
{
    // If the shader is still attached to a program, OpenGL puts off the real deletion until it is
    // detached.
    if (_shader)
        glDeleteShader(_shader);
}

void ShaderModuleGL::compileShader(ShaderStage stage, std::string_view source)
{
    const GLenum type = UtilsGL::toGLShaderType(stage);
    if (type == 0)
    {
        AXLOGE("{}axon:ERROR: Failed to compile shader: unknown shader stage {}\n",
               static_cast<int32_t>(stage));
        return;
    }
    // The length is passed to OpenGL as a signed GLint, which a longer source would overflow.
    if (source.size() > static_cast<std::size_t>(std::numeric_limits<GLint>::max()))
    {
        AXLOGE("{}axon:ERROR: Failed to compile shader: source of {} bytes is too long\n", source.size());
        return;
    }
    _shader = glCreateShader(type);
    if (!_shader)
        return;

    const GLchar* text = source.data();
    // An explicit length is needed because a string_view need not end in a null character.
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(_shader, 1, &text, &length);
    glCompileShader(_shader);

    GLint status = GL_FALSE;
    glGetShaderiv(_shader, GL_COMPILE_STATUS, &status);
    if (status)
        return;

    GLint logLength = 0;
    glGetShaderiv(_shader, GL_INFO_LOG_LENGTH, &logLength);
    // The reported length counts the terminating null, so 1 means an empty message.
    if (logLength < 2)
    {
        AXLOGE("{}axon:ERROR: Failed to compile shader without errors.\n");
    }
    else
    {
        std::string log(static_cast<std::size_t>(logLength), '\0');
        GLsizei written = 0;
        glGetShaderInfoLog(_shader, logLength, &written, log.data());
        // Cuts off the terminator: a message of 20 characters reports length 21 and writes 20.
        log.resize(static_cast<std::size_t>(written < 0 ? 0 : written));
        AXLOGE("{}axon:ERROR: Failed to compile shader, detail: {}\n{}\n", log, source);
    }
    glDeleteShader(_shader);
    _shader = 0;
}

} // namespace ax::backend
