/*
 * Holds what one program needs for a draw: a byte buffer for its uniforms, retained textures by
 * sampler location, and a vertex layout that is either borrowed or owned. Construction takes the
 * buffer size and the layout from the program; callers then look up locations and write through
 * them. One process-wide counter stamps every state and every uniform write. The batch id does not
 * follow later writes, so a state that relies on updateBatchId needs it called again after its
 * uniforms change.
 */
#include "engine/renderer/backend/ProgramState.h"

#include "engine/base/Log.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/VertexLayout.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace ax::backend
{

TextureInfo::TextureInfo(const TextureInfo& other)
    : slots(other.slots), indexes(other.indexes), textures(other.textures)
{
    retainTextures();
}

TextureInfo& TextureInfo::operator=(const TextureInfo& other)
{
    if (this != &other)
    {
        // Retain first: the new list may share textures with the old one.
        for (auto* texture : other.textures)
        {
            if (texture)
                texture->retain();
        }
        releaseTextures();
        slots = other.slots;
        indexes = other.indexes;
        textures = other.textures;
    }
    return *this;
}

TextureInfo::~TextureInfo()
{
    releaseTextures();
}

void TextureInfo::retainTextures()
{
    for (auto* texture : textures)
    {
        if (texture)
            texture->retain();
    }
}

// Leaves the released pointers in the vector: the caller must overwrite or destroy the list next,
// or a second call would release them twice.
void TextureInfo::releaseTextures()
{
    for (auto* texture : textures)
    {
        if (texture)
            texture->release();
    }
}

namespace
{
// Shared by every program state, so that a stamp never repeats.
uint64_t programStateUniformStamps = 0;
} // namespace

ProgramState::ProgramState(Program* program) : _program(program), _uniformStamp(++programStateUniformStamps)
{
    // Callers pass a program; a null one leaves an empty, unbatchable state that draws nothing.
    if (!_program)
    {
        AXLOGE("{}ProgramState: created without a program\n");
        _uniformBuffer.assign(1, 0);
        return;
    }
    _program->retain();
    _vertexLayout = _program->getVertexLayout();
    _vertexUniformBufferSize = static_cast<uint32_t>(_program->getUniformBufferSize(ShaderStage::VERTEX));
    const std::size_t total = static_cast<std::size_t>(_vertexUniformBufferSize) + _fragmentUniformBufferSize;
    // At least one byte, so that data() points at real storage for a program without uniforms.
    // getUniformBufferSize then reports 1 while getVertexUniformBuffer reports 0.
    _uniformBuffer.assign(std::max<std::size_t>(total, 1), 0);

    const uint64_t id = _program->getProgramId();
    // Both halves of the id count: 5 is a built-in program, while 0x100000005 is not, because its
    // high half is 1 although its low half is 5.
    if ((id >> 32) == 0 && (id & 0xffffffffu) < ProgramType::BUILTIN_COUNT)
    {
        _batchId = id;
        _isBatchable = true;
    }
}

ProgramState::~ProgramState()
{
    // The layout may be the program's, so the pointer is dropped before the program is released.
    releaseOwnVertexLayout();
    _vertexLayout = nullptr;
    _textureInfos.clear();
    if (_program)
        _program->release();
}

ProgramState* ProgramState::clone() const
{
    // The constructor draws a new stamp, so a writer that remembers the source's stamp does not
    // mistake the clone for it.
    auto* state = new ProgramState(_program);
    state->_textureInfos = _textureInfos;
    state->_uniformBuffer = _uniformBuffer;
    state->_vertexUniformBufferSize = _vertexUniformBufferSize;
    state->_fragmentUniformBufferSize = _fragmentUniformBufferSize;
    if (_ownVertexLayout)
    {
        // Two states owning one layout would free it twice, so an owned layout is copied; a
        // borrowed one is passed on as a pointer.
        state->_vertexLayout = new VertexLayout(*_vertexLayout);
        state->_ownVertexLayout = true;
    }
    else
    {
        state->_vertexLayout = _vertexLayout;
    }
    state->_batchId = _batchId;
    state->_isBatchable = _isBatchable;
    return state;
}

UniformLocation ProgramState::getUniformLocation(std::string_view uniform) const
{
    return _program ? _program->getUniformLocation(uniform) : UniformLocation{};
}

UniformLocation ProgramState::getUniformLocation(Uniform name) const
{
    return _program ? _program->getUniformLocation(name) : UniformLocation{};
}

int32_t ProgramState::getAttributeLocation(std::string_view name) const
{
    return _program ? _program->getAttributeLocation(name) : -1;
}

int32_t ProgramState::getAttributeLocation(Attribute name) const
{
    return _program ? _program->getAttributeLocation(name) : -1;
}

bool ProgramState::setUniform(const UniformLocation& uniformLocation, const void* data, std::size_t size)
{
    if (uniformLocation.location < 0)
        return false;
    // Uniforms outside a block (offset −1) have no bytes here; locations and sizes can come
    // from scripts, so both ends of the write are checked.
    const int64_t start = static_cast<int64_t>(uniformLocation.location) + uniformLocation.offset;
    const uint64_t bufferSize = _uniformBuffer.size();
    // The size is compared with the buffer before it is subtracted, since the unsigned difference
    // would wrap otherwise. In an 80-byte buffer, 60 bytes at location 16, offset 4 start at 20
    // and just fit (80 − 60 = 20); 64 bytes are refused (20 > 16).
    if (uniformLocation.offset < 0 || start < 0 || static_cast<uint64_t>(size) > bufferSize ||
        static_cast<uint64_t>(start) > bufferSize - size || (!data && size > 0))
    {
        AXLOGE("{}ProgramState::setUniform: {} bytes at location {} offset {} do not fit the {}-byte uniform "
               "buffer\n",
               size, uniformLocation.location, uniformLocation.offset, bufferSize);
        return false;
    }
    if (size > 0)
        std::memcpy(_uniformBuffer.data() + start, data, size);
    _uniformStamp = ++programStateUniformStamps;
    return true;
}

void ProgramState::setCallbackUniform(const UniformLocation& uniformLocation, UniformCallback callback)
{
    // A second callback for an equal location replaces the first.
    _callbackUniforms.insert_or_assign(uniformLocation, std::move(callback));
}

void ProgramState::setTexture(const UniformLocation& uniformLocation, int32_t slot, TextureBackend* texture)
{
    setTexture(uniformLocation, slot, 0, texture);
}

void ProgramState::setTexture(const UniformLocation& uniformLocation, int32_t slot, int32_t index,
                              TextureBackend* texture)
{
    if (uniformLocation.location < 0)
        return;
    auto& info = _textureInfos[uniformLocation.location];
    // Repeating a binding leaves the reference counts alone. A new record has empty vectors, so
    // even a null texture is stored the first time; later, null releases the held texture and
    // keeps the record.
    if (info.textures.size() == 1 && info.textures[0] == texture && info.slots.size() == 1 &&
        info.slots[0] == slot && info.indexes.size() == 1 && info.indexes[0] == index)
        return;

    // Retain before releasing: the new texture may be the one held already.
    if (texture)
        texture->retain();
    info.releaseTextures();
    info.textures.assign(1, texture);
    info.indexes.assign(1, index);
    info.slots.assign(1, slot);
}

void ProgramState::setTexture(TextureBackend* texture)
{
    if (!texture || !_program)
        return;
    const int count = texture->getCount();
    if (count <= 0)
        return;
    setTexture(_program->getUniformLocation(Uniform::TEXTURE), 0, 0, texture);
    if (count >= 2)
        setTexture(_program->getUniformLocation(Uniform::TEXTURE1), 1, 1, texture);
}

void ProgramState::setParameterAutoBinding(std::string_view uniformName, std::string_view autoBindingName)
{
    _autoBindings.try_emplace(std::string(uniformName), std::string(autoBindingName));
}

// Gives the caller a layout to fill. A borrowed layout with stride 0 is handed out itself, so what
// is set there is seen by everyone who shares it. Once its stride is nonzero, the state switches
// to a new layout of its own. That one is default-constructed, not a copy, so the caller must
// describe every attribute again. Null when the state has no layout.
VertexLayout* ProgramState::getMutableVertexLayout()
{
    if (_ownVertexLayout)
        return _vertexLayout;
    if (!_vertexLayout || _vertexLayout->getStride() == 0)
        return _vertexLayout;
    _vertexLayout = new VertexLayout();
    _ownVertexLayout = true;
    return _vertexLayout;
}

void ProgramState::setSharedVertexLayout(VertexLayout* vertexLayout)
{
    // Its own layout handed back stays its own: freeing it first would keep a freed pointer.
    if (vertexLayout == _vertexLayout)
        return;
    releaseOwnVertexLayout();
    _vertexLayout = vertexLayout;
}

void ProgramState::adoptVertexLayout(VertexLayout* vertexLayout)
{
    // The layout may already be in use here as a borrowed one; only the ownership changes then,
    // and nobody else may free it afterwards.
    if (vertexLayout == _vertexLayout)
    {
        _ownVertexLayout = vertexLayout != nullptr;
        return;
    }
    releaseOwnVertexLayout();
    _vertexLayout = vertexLayout;
    _ownVertexLayout = vertexLayout != nullptr;
}

// Leaves _vertexLayout pointing at the freed object, so every caller assigns the pointer straight
// afterwards.
void ProgramState::releaseOwnVertexLayout()
{
    if (!_ownVertexLayout)
        return;
    // Scripts reach the layout only through a state they were given.
    if (getScriptId() != 0)
        ScriptEngineManager::removePlainScriptObject(_vertexLayout);
    delete _vertexLayout;
    _ownVertexLayout = false;
}

void ProgramState::validateSharedVertexLayout(VertexLayoutType type)
{
    // Stride 0 is taken as not set up yet. An owned layout is left to whoever fills it.
    if (!_ownVertexLayout && _vertexLayout && _vertexLayout->getStride() == 0 && _program)
        _program->setupVertexLayout(type);
}

// The buffer is not resized after construction or cloning, so the pointer holds for the life of
// the state, and later setUniform calls show through it.
const char* ProgramState::getVertexUniformBuffer(std::size_t& size) const
{
    size = _vertexUniformBufferSize;
    return _uniformBuffer.data();
}

void ProgramState::updateBatchId()
{
    const uint64_t seed = _program ? _program->getProgramId() : 0;
    // The program id is the seed, so equal uniform bytes on different programs hash differently.
    // Textures and the vertex layout are not part of the hash.
    _batchId = XXH64(_uniformBuffer.data(), _uniformBuffer.size(), seed);
    _isBatchable = true;
}

} // namespace ax::backend
