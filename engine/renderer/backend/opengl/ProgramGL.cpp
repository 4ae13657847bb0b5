/*
 * Links a vertex and a fragment shader into an OpenGL program, reflects its uniforms and
 * attributes, and feeds its uniform blocks from one block of caller memory. The constructor does
 * the linking and uniform reflection in a fixed order; attributes are listed on first request. The
 * uniform blocks are laid end to end in that memory, and the offsets assigned during reflection
 * are the ones bindUniformBuffers later reads from. A _program of 0 means linking did not succeed,
 * and lookups then report nothing found.
 */
#include "engine/renderer/backend/opengl/ProgramGL.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/ShaderCache.h"
#include "engine/renderer/backend/opengl/BufferGL.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/ShaderModuleGL.h"

#include <epoxy/gl.h>

#include <cstring>

#include <string>

namespace ax::backend
{

namespace
{

// Room for the name and its terminating null; OpenGL truncates longer names to fit.
constexpr GLsizei programGLUniformNameBufferSize = 257;
constexpr GLsizei programGLAttributeNameBufferSize = 256;

// Byte size of one tightly packed value, with booleans counted as one byte per component.
// GL_FLOAT_MAT3 is 9 floats, 36 bytes, although std140 pads it to 48 inside a block. Types not
// listed, samplers among them, give 0.
uint32_t programGLTypeSize(GLenum type)
{
    switch (type)
    {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_BOOL:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_BOOL_VEC2:
        return 2;
    case GL_BOOL_VEC3:
        return 3;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_BOOL_VEC4:
        return 4;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
        return 8;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
        return 12;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_FLOAT_MAT2:
        return 16;
    case GL_FLOAT_MAT3:
        return 36;
    case GL_FLOAT_MAT4:
        return 64;
    default:
        return 0;
    }
}

// Array uniforms are stored under their base name, block members under their member name.
std::string programGLCutUniformName(const char* name)
{
    std::string cut(name);
    // The bracket is cut before the dot: "Block.u_colors[0]" becomes "Block.u_colors" and then
    // "u_colors".
    if (const auto bracket = cut.rfind('['); bracket != std::string::npos)
        cut.resize(bracket);
    if (const auto dot = cut.rfind('.'); dot != std::string::npos)
        cut.erase(0, dot + 1);
    return cut;
}

} // namespace

ProgramGL::ProgramGL(std::string_view vertexShader, std::string_view fragmentShader)
    : Program(vertexShader, fragmentShader)
{
    auto* cache = ShaderCache::getInstance();
    if (cache)
    {
        _vertexShaderModule = static_cast<ShaderModuleGL*>(cache->newVertexShaderModule(vertexShader));
        _fragmentShaderModule = static_cast<ShaderModuleGL*>(cache->newFragmentShaderModule(fragmentShader));
    }
    // The program holds its own reference to each module, which the destructor gives back.
    if (_vertexShaderModule)
        _vertexShaderModule->retain();
    if (_fragmentShaderModule)
        _fragmentShaderModule->retain();

    // The order matters: computeUniformInfos needs the block offsets set by computeUniformBlocks,
    // and computeLocations looks names up in the map that computeUniformInfos fills.
    compileProgram();
    if (_program)
    {
        computeUniformBlocks();
        computeUniformInfos();
    }
    // Runs without a program too, so that the built-in tables hold "not found" values instead of
    // being left unset.
    computeLocations();
}

ProgramGL::~ProgramGL()
{
    for (auto& block : _uniformBuffers)
    {
        if (block.buffer)
            block.buffer->release();
    }
    _uniformBuffers.clear();
    if (_vertexShaderModule)
        _vertexShaderModule->release();
    if (_fragmentShaderModule)
        _fragmentShaderModule->release();
    if (_program)
        glDeleteProgram(_program);
}

void ProgramGL::compileProgram()
{
    // Without two compiled shaders there is nothing to link, and the method leaves before creating
    // a program.
    if (!_vertexShaderModule || !_fragmentShaderModule || !_vertexShaderModule->getShader() ||
        !_fragmentShaderModule->getShader())
        return;

    _program = glCreateProgram();
    if (!_program)
        return;
    glAttachShader(_program, _vertexShaderModule->getShader());
    glAttachShader(_program, _fragmentShaderModule->getShader());
    glLinkProgram(_program);

    GLint status = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &status);
    if (status)
        return;

    GLint logLength = 0;
    glGetProgramiv(_program, GL_INFO_LOG_LENGTH, &logLength);
    // The reported length counts the terminating null, so a length of 1 is an empty log.
    if (logLength < 2)
    {
        AXLOGE("{}axon:ERROR: {}: failed to link program \n", "ax::backend::ProgramGL::compileProgram");
    }
    else
    {
        std::string log(static_cast<std::size_t>(logLength), '\0');
        GLsizei written = 0;
        glGetProgramInfoLog(_program, logLength, &written, log.data());
        // Drops the terminating null and anything else past the characters actually written.
        log.resize(static_cast<std::size_t>(written < 0 ? 0 : written));
        AXLOGE("{}axon:ERROR: {}: failed to link program: {} \n", "ax::backend::ProgramGL::compileProgram",
               log);
    }
    glDeleteProgram(_program);
    // Clearing the name is what tells the constructor and the lookups that there is no program,
    // and keeps the destructor from deleting it a second time.
    _program = 0;
}

// Gives each active uniform block a buffer, a binding point and a place in the caller's uniform
// memory. Blocks of 64 and 32 bytes get offsets 0 and 64, and _uniformBufferSize ends at 96.
void ProgramGL::computeUniformBlocks()
{
    GLint blockCount = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
    auto* driver = DriverBase::getInstance();
    for (GLint i = 0; i < blockCount; ++i)
    {
        GLint blockSize = 0;
        glGetActiveUniformBlockiv(_program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &blockSize);
        const auto size = static_cast<std::size_t>(blockSize < 0 ? 0 : blockSize);
        // Block i reads from binding point i, the same index bindUniformBuffers passes to
        // bindUniformBufferBase.
        glUniformBlockBinding(_program, static_cast<GLuint>(i), static_cast<GLuint>(i));

        // A record per block even when its buffer could not be made: block i binds at index i.
        UniformBlockInfo block;
        block.buffer =
            driver ? driver->newBuffer(size, BufferType::UNIFORM_BUFFER, BufferUsage::DYNAMIC) : nullptr;
        // The running total before this block is added is the block's start.
        block.offset = _uniformBufferSize;
        block.size = size;
        if (block.buffer)
            block.buffer->updateData(nullptr, size);
        else
            AXLOGE("{}ProgramGL: no buffer for uniform block {} of {} bytes\n", i, size);
        _uniformBuffers.push_back(block);
        _uniformBufferSize += size;
    }
}

// Records each active uniform under its cut name. Two uniforms that cut to the same name share one
// entry, and the later one wins.
void ProgramGL::computeUniformInfos()
{
    GLint uniformCount = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &uniformCount);
    char name[programGLUniformNameBufferSize] = {};
    for (GLint i = 0; i < uniformCount; ++i)
    {
        const auto index = static_cast<GLuint>(i);
        GLsizei length = 0;
        GLint count = 0;
        GLenum type = 0;
        glGetActiveUniform(_program, index, programGLUniformNameBufferSize, &length, &count, &type, name);
        name[programGLUniformNameBufferSize - 1] = '\0';
        const std::string cutName = programGLCutUniformName(name);

        GLint blockIndex = -1;
        // OpenGL reports -1 for a uniform that lies outside any named block, which selects the
        // first branch below.
        glGetActiveUniformsiv(_program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);

        UniformInfo info;
        info.count = count;
        info.type = type;
        info.size = programGLTypeSize(type);
        if (blockIndex < 0)
        {
            // For an array the base name resolves to the location of element 0. The bufferOffset
            // of -1 marks a uniform that does not live in a block.
            info.location = glGetUniformLocation(_program, cutName.c_str());
            info.bufferOffset = -1;
        }
        else
        {
            // The index is checked before it is used on _uniformBuffers; a uniform that fails is
            // logged and left out of the map.
            if (static_cast<std::size_t>(blockIndex) >= _uniformBuffers.size())
            {
                AXLOGE("{}ProgramGL: uniform '{}' names block {} but the program has {} blocks\n", cutName,
                       blockIndex, _uniformBuffers.size());
                continue;
            }
            GLint offset = -1;
            glGetActiveUniformsiv(_program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            // For a block member, location holds the block's byte start and bufferOffset the
            // position within the block. A member at 16 in a block starting at 64 is therefore
            // read from byte 80 of the memory given to bindUniformBuffers.
            info.location =
                static_cast<int32_t>(_uniformBuffers[static_cast<std::size_t>(blockIndex)].offset);
            info.bufferOffset = offset;
        }
        _activeUniformInfos.insert_or_assign(cutName, info);
        if (info.location >= _maxLocation)
            _maxLocation = info.location + 1;
    }
}

// Resolves the built-in attributes and uniforms once, so that lookups by enumerator are plain
// array reads.
void ProgramGL::computeLocations()
{
    for (auto& location : _builtinAttributeLocation)
        location = -1;
    // OpenGL also answers -1 for a name that is not an active attribute, so a missing program and
    // a missing attribute look the same to callers.
    const auto attribute = [this](const char* name)
    { return _program ? glGetAttribLocation(_program, name) : -1; };
    _builtinAttributeLocation[static_cast<int>(Attribute::POSITION)] = attribute("a_position");
    _builtinAttributeLocation[static_cast<int>(Attribute::COLOR)] = attribute("a_color");
    _builtinAttributeLocation[static_cast<int>(Attribute::TEXCOORD)] = attribute("a_texCoord");
    _builtinAttributeLocation[static_cast<int>(Attribute::NORMAL)] = attribute("a_normal");
    _builtinAttributeLocation[static_cast<int>(Attribute::INSTANCE)] = attribute("a_instance");

    for (auto& location : _builtinUniformLocation)
        location = UniformLocation{};
    _builtinUniformLocation[static_cast<int>(Uniform::MVP_MATRIX)] = getUniformLocation("u_MVPMatrix");
    _builtinUniformLocation[static_cast<int>(Uniform::TEXTURE)] = getUniformLocation("u_tex0");
    _builtinUniformLocation[static_cast<int>(Uniform::TEXTURE1)] = getUniformLocation("u_tex1");
    _builtinUniformLocation[static_cast<int>(Uniform::TEXT_COLOR)] = getUniformLocation("u_textColor");
    _builtinUniformLocation[static_cast<int>(Uniform::EFFECT_COLOR)] = getUniformLocation("u_effectColor");
    _builtinUniformLocation[static_cast<int>(Uniform::EFFECT_TYPE)] = getUniformLocation("u_effectType");
}

UniformLocation ProgramGL::getUniformLocation(Uniform name) const
{
    const auto index = static_cast<std::size_t>(name);
    // Converting to an unsigned type first means a negative enumerator is rejected by this one
    // comparison as well.
    if (index >= static_cast<std::size_t>(builtinCount))
        return UniformLocation{};
    return _builtinUniformLocation[index];
}

// An unknown name is not an error; the caller gets a default-constructed UniformLocation.
UniformLocation ProgramGL::getUniformLocation(std::string_view uniform) const
{
    UniformLocation location;
    const auto it = _activeUniformInfos.find(uniform);
    if (it != _activeUniformInfos.end())
    {
        location.location = it->second.location;
        location.offset = it->second.bufferOffset;
    }
    return location;
}

int32_t ProgramGL::getAttributeLocation(Attribute name) const
{
    const auto index = static_cast<std::size_t>(name);
    if (index >= static_cast<std::size_t>(builtinCount))
        return -1;
    return _builtinAttributeLocation[index];
}

int32_t ProgramGL::getAttributeLocation(std::string_view name) const
{
    if (!_program)
        return -1;
    // A string_view need not end in a null character, which OpenGL expects, hence the copy.
    const std::string text(name);
    return glGetAttribLocation(_program, text.c_str());
}

// Uniform locations belong to the linked program and are not tracked by stage, so this and
// getMaxFragmentLocation return the same number.
int32_t ProgramGL::getMaxVertexLocation() const
{
    return _maxLocation;
}

int32_t ProgramGL::getMaxFragmentLocation() const
{
    return _maxLocation;
}

// Queries OpenGL on the first call and serves later calls from the stored map, so that first call
// needs the context current. A program with no active attributes leaves the map empty and is
// queried again each time.
const AttributeBindInfoMap& ProgramGL::getActiveAttributes() const
{
    if (!_program || !_activeAttributes.empty())
        return _activeAttributes;

    GLint attributeCount = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTES, &attributeCount);
    char name[programGLAttributeNameBufferSize] = {};
    for (GLint i = 0; i < attributeCount; ++i)
    {
        GLsizei length = 0;
        GLint count = 0;
        GLenum type = 0;
        glGetActiveAttrib(_program, static_cast<GLuint>(i), programGLAttributeNameBufferSize, &length, &count,
                          &type, name);
        name[programGLAttributeNameBufferSize - 1] = '\0';
        AttributeBindInfo info;
        info.attributeName = name;
        info.location = glGetAttribLocation(_program, name);
        info.type = type;
        // Covers the whole attribute: one GL_FLOAT_VEC3 is 12 bytes, and an array of two is 24.
        info.size = static_cast<int32_t>(programGLTypeSize(type)) * count;
        _activeAttributes.insert_or_assign(info.attributeName, info);
    }
    return _activeAttributes;
}

// The stage is ignored: the size is that of all the program's blocks together, the least
// bindUniformBuffers accepts.
std::size_t ProgramGL::getUniformBufferSize(ShaderStage) const
{
    return _uniformBufferSize;
}

const UniformInfoMap& ProgramGL::getActiveUniformInfos(ShaderStage) const
{
    return _activeUniformInfos;
}

// Copies each block's slice of the caller's memory into its buffer when the bytes changed, then
// binds the buffer. The memory must follow the offsets set by computeUniformBlocks.
bool ProgramGL::bindUniformBuffers(const char* buffer, std::size_t bufferSize)
{
    // Rejected before anything is uploaded or bound. With blocks totalling 96 bytes, 80 fails and
    // 128 passes with the tail unread; a null pointer is accepted only when the total is 0.
    if (_uniformBufferSize > bufferSize || (!buffer && _uniformBufferSize > 0))
    {
        AXLOGE("{}ProgramGL::bindUniformBuffers: {} bytes of uniforms given, the program's blocks need {}\n",
               bufferSize, _uniformBufferSize);
        return false;
    }
    auto& cache = GLStateCache::current();
    for (std::size_t i = 0; i < _uniformBuffers.size(); ++i)
    {
        auto& block = _uniformBuffers[i];
        // Skipping keeps i in step with the block number, so later blocks still land on their own
        // binding points.
        if (!block.buffer)
            continue;
        const char* bytes = buffer + block.offset;
        // Draws of one material upload their uniforms once, not once per draw; an upload
        // into a buffer that queued draws still read makes a software driver wait for them.
        if (block.size > 0 && (block.uploaded.size() != block.size ||
                               std::memcmp(block.uploaded.data(), bytes, block.size) != 0))
        {
            block.buffer->updateData(bytes, block.size);
            // This copy is what the next call compares against. It starts out with a different
            // size from the block, so the first call uploads, and the size test keeps memcmp from
            // reading past it.
            block.uploaded.assign(bytes, bytes + block.size);
        }
        // Binding happens even when the upload was skipped, since another program may have taken
        // this index in the meantime.
        cache.bindUniformBufferBase(static_cast<uint32_t>(i),
                                    static_cast<BufferGL*>(block.buffer)->getHandler());
    }
    return true;
}

} // namespace ax::backend
