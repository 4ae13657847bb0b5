#pragma once

#include "engine/base/Object.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ShaderModule.h"

#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ax::backend
{

class TextureBackend;
class VertexLayout;

// The textures bound at one sampler location. The three vectors run in parallel; each
// texture is retained while it is in the record.
struct TextureInfo
{
    TextureInfo() = default;
    TextureInfo(const TextureInfo& other);
    TextureInfo& operator=(const TextureInfo& other);
    ~TextureInfo();

    void retainTextures();
    void releaseTextures();

    std::vector<int32_t> slots;
    std::vector<int32_t> indexes;
    std::vector<TextureBackend*> textures;
};

struct UniformLocationHash
{
    std::size_t operator()(const UniformLocation& location) const noexcept
    {
        return static_cast<std::size_t>(static_cast<uint32_t>(location.location)) ^
               (static_cast<std::size_t>(static_cast<uint32_t>(location.offset)) << 16);
    }
};

// The per-draw parameter block of one program: uniform bytes, textures, vertex layout and
// the batch id that lets the renderer merge draws.
//
// - Construction retains the program (not null); the program never changes afterwards.
// - Ask for a uniform's location once and keep it: setUniform is a plain byte copy. A
//   location of −1 writes nothing; a write outside the uniform buffer is refused and
//   logged.
// - States on built-in programs are batchable at once with the program id as batch id;
//   others become batchable only through updateBatchId.
// - Main thread only.
class ProgramState : public Object
{
public:
    using UniformCallback = std::function<void(ProgramState*, const UniformLocation&)>;
    using CallbackUniformMap = tsl::robin_map<UniformLocation, UniformCallback, UniformLocationHash>;
    using TextureInfoMap = tsl::robin_map<int32_t, TextureInfo>;
    using AutoBindingMap = tsl::robin_map<std::string, std::string, hlookup::string_hash, hlookup::equal_to>;

    explicit ProgramState(Program* program);
    ~ProgramState() override;

    // A new state (one reference, the caller's) on the same program with copies of the
    // textures, uniform bytes, vertex layout and batch id; no callbacks or auto bindings.
    ProgramState* clone() const;

    Program* getProgram() const { return _program; }

    UniformLocation getUniformLocation(std::string_view uniform) const;
    UniformLocation getUniformLocation(Uniform name) const;
    int32_t getAttributeLocation(std::string_view name) const;
    int32_t getAttributeLocation(Attribute name) const;

    // False when nothing was written: a location of −1, or a write that does not fit the
    // buffer (logged).
    bool setUniform(const UniformLocation& uniformLocation, const void* data, std::size_t size);
    // Takes a new value (never one seen before in this process) whenever uniform bytes are
    // written, so that a writer can tell whether what it wrote is still there.
    uint64_t getUniformStamp() const { return _uniformStamp; }

    void setCallbackUniform(const UniformLocation& uniformLocation, UniformCallback callback);
    const CallbackUniformMap& getCallbackUniforms() const { return _callbackUniforms; }

    void setTexture(const UniformLocation& uniformLocation, int32_t slot, TextureBackend* texture);
    void setTexture(const UniformLocation& uniformLocation, int32_t slot, int32_t index,
                    TextureBackend* texture);
    // Binds to "u_tex0" and, for a texture with a separate alpha texture, "u_tex1".
    void setTexture(TextureBackend* texture);
    const TextureInfoMap& getTextureInfos() const { return _textureInfos; }

    // The first pair recorded for a uniform name stays.
    void setParameterAutoBinding(std::string_view uniformName, std::string_view autoBindingName);
    const AutoBindingMap& getParameterAutoBindings() const { return _autoBindings; }

    VertexLayout* getVertexLayout() const { return _vertexLayout; }
    bool isVertexLayoutOwned() const { return _ownVertexLayout; }
    VertexLayout* getMutableVertexLayout();
    // Uses a layout that someone else owns; the state's own layout (freed first) is given up,
    // unless it is the one passed.
    void setSharedVertexLayout(VertexLayout* vertexLayout);
    // Takes over a layout made with new: the state frees it when it goes or takes another.
    void adoptVertexLayout(VertexLayout* vertexLayout);
    void validateSharedVertexLayout(VertexLayoutType type);

    // The uniform bytes the command buffer uploads; `size` receives the vertex uniform size.
    const char* getVertexUniformBuffer(std::size_t& size) const;
    std::size_t getUniformBufferSize() const { return _uniformBuffer.size(); }

    uint64_t getBatchId() const { return _batchId; }
    bool isBatchable() const { return _isBatchable; }
    // Batch id from the uniform bytes and the program id; makes the state batchable.
    void updateBatchId();

private:
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

    // Frees the layout when the state owns it (scripts let go of it first).
    void releaseOwnVertexLayout();

    Program* _program = nullptr;
    CallbackUniformMap _callbackUniforms;
    std::vector<char> _uniformBuffer;
    uint64_t _uniformStamp = 0;
    uint32_t _vertexUniformBufferSize = 0;
    // Always 0: the GL program reports all its uniforms for the vertex stage.
    uint32_t _fragmentUniformBufferSize = 0;
    TextureInfoMap _textureInfos;
    AutoBindingMap _autoBindings;
    VertexLayout* _vertexLayout = nullptr;
    bool _ownVertexLayout = false;
    uint64_t _batchId = UINT64_MAX;
    bool _isBatchable = false;
};

} // namespace ax::backend
