#pragma once

#include "engine/base/Object.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/backend/Types.h"

#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Mat4;
class MeshCommand;
class Pass;
class Properties;
class Technique;

namespace backend
{
class Buffer;
class ProgramState;
} // namespace backend

// How a mesh is drawn: techniques (one current), each a list of passes.
//
// - Built around a program state or read from a material file (properties syntax); a
//   material read from a file keeps one sampler-name-to-unit map for all its passes.
// - Retains its techniques; the current technique is one of them.
// - getTechniqueByIndex takes indices from scripts: one outside the list gives null and a
//   line. draw draws as many passes as it is given commands for.
// - Main thread only.
class Material : public Object
{
public:
    // Null (without a message) when the path resolves to no file.
    static Material* createWithFilename(std::string_view path);
    static Material* createWithProperties(Properties* materialProperties);
    static Material* createWithProgramState(backend::ProgramState* state);

    ~Material() override;

    const std::string& getName() const { return _name; }
    void setName(std::string_view name) { _name = name; }
    RenderState& getRenderState() { return _renderState; }
    const RenderState& getRenderState() const { return _renderState; }

    Technique* getTechnique() const { return _currentTechnique; }
    const std::vector<Technique*>& getTechniques() const { return _techniques; }
    std::size_t getTechniqueCount() const { return _techniques.size(); }
    Technique* getTechniqueByIndex(std::ptrdiff_t index) const;
    Technique* getTechniqueByName(std::string_view name) const;
    void addTechnique(Technique* technique);
    // An unknown name keeps the current technique.
    void setTechnique(std::string_view techniqueName);

    void setTransparent(bool value);
    bool isTransparent() const { return _isTransparent; }
    void setForce2DQueue(bool value);
    bool isForce2DQueue() const { return _force2DQueue; }
    void setPrimitiveType(backend::PrimitiveType type) { _primitiveType = type; }
    backend::PrimitiveType getPrimitiveType() const { return _primitiveType; }

    // The i-th pass of the current technique with the i-th command.
    void draw(std::span<MeshCommand> commands, float globalZOrder, backend::Buffer* vertexBuffer,
              backend::Buffer* indexBuffer, backend::PrimitiveType primitive,
              backend::IndexFormat indexFormat, unsigned int indexCount, const Mat4& modelView);

    // Same render state and name, a clone of every technique; the current technique is the
    // copy's technique of the same name.
    virtual Material* clone() const;

    // The texture unit each sampler uniform of the file was given.
    const tsl::robin_map<std::string, int32_t>& getTextureSlots() const { return _textureSlots; }

protected:
    Material() = default;

    bool initWithProperties(Properties* materialProperties);
    void parseTechnique(Properties* techniqueProperties);
    void parsePass(Technique* technique, Properties* passProperties);
    void parseShader(Pass* pass, Properties* shaderProperties);
    void parseSampler(backend::ProgramState* state, Properties* samplerProperties);
    void parseUniform(backend::ProgramState* state, Properties* properties, const char* uniformName);
    static void parseRenderState(RenderState* state, Properties* properties);
    void updateBlend();

    std::string _name;
    RenderState _renderState;
    std::vector<Technique*> _techniques;
    Technique* _currentTechnique = nullptr;
    tsl::robin_map<std::string, int32_t> _textureSlots;
    int32_t _textureSlotIndex = 0;
    bool _isTransparent = false;
    bool _force2DQueue = false;
    backend::PrimitiveType _primitiveType = backend::PrimitiveType::TRIANGLE;
};

} // namespace ax
