#pragma once

#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ShaderModule.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ax::backend
{

class Buffer;
class ShaderModuleGL;

// A vertex and a fragment module linked into one OpenGL program, with its reflection: the
// uniform blocks (each backed by a uniform buffer, laid out back to back in a program
// state's bytes), the active uniforms and attributes, and the built-in locations.
//
// - Built by the driver's newProgram; links in the constructor. A failed link logs the
//   driver's message and leaves the program name 0 and every built-in location −1.
// - Main thread only (the OpenGL context's thread).
class ProgramGL : public Program
{
public:
    struct UniformBlockInfo
    {
        Buffer* buffer = nullptr;
        std::size_t offset = 0;
        std::size_t size = 0;
        // The bytes the buffer holds since the last upload; empty before the first one.
        std::vector<char> uploaded;
    };

    ProgramGL(std::string_view vertexShader, std::string_view fragmentShader);
    ~ProgramGL() override;

    UniformLocation getUniformLocation(Uniform name) const override;
    UniformLocation getUniformLocation(std::string_view uniform) const override;
    int32_t getAttributeLocation(Attribute name) const override;
    int32_t getAttributeLocation(std::string_view name) const override;
    int32_t getMaxVertexLocation() const override;
    int32_t getMaxFragmentLocation() const override;
    const AttributeBindInfoMap& getActiveAttributes() const override;
    std::size_t getUniformBufferSize(ShaderStage stage) const override;
    const UniformInfoMap& getActiveUniformInfos(ShaderStage stage) const override;

    // Uploads each block's slice of `buffer` and binds the block's buffer at its index. A
    // slice equal to what the block's buffer already holds is not uploaded again. A buffer
    // shorter than the blocks is refused (logged) and nothing is uploaded.
    bool bindUniformBuffers(const char* buffer, std::size_t bufferSize);

    uint32_t getHandler() const { return _program; }
    const std::vector<UniformBlockInfo>& getUniformBuffers() const { return _uniformBuffers; }

private:
    static constexpr int builtinCount = 8;

    void compileProgram();
    void computeUniformBlocks();
    void computeUniformInfos();
    void computeLocations();

    uint32_t _program = 0;
    ShaderModuleGL* _vertexShaderModule = nullptr;
    ShaderModuleGL* _fragmentShaderModule = nullptr;
    std::vector<UniformBlockInfo> _uniformBuffers;
    UniformInfoMap _activeUniformInfos;
    int32_t _maxLocation = -1;
    std::size_t _uniformBufferSize = 0;
    UniformLocation _builtinUniformLocation[builtinCount];
    int32_t _builtinAttributeLocation[builtinCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Filled on first request.
    mutable AttributeBindInfoMap _activeAttributes;
};

} // namespace ax::backend
