#pragma once

#include "engine/base/Object.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/backend/ShaderModule.h"
#include "engine/renderer/backend/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ax
{

class Mat4;
class MeshCommand;
class Technique;
class VertexAttribBinding;

namespace backend
{
class Buffer;
class ProgramState;
class TextureBackend;
} // namespace backend

// One draw of a technique: a program state and render-state overrides.
//
// - Retains its program state and vertex attribute binding; the parent technique is a plain
//   back reference its owner sets.
// - draw queues a mesh command whose before-draw step binds the merged render state and
//   writes the matrices, and whose after-draw step puts the five renderer values it changed
//   back. The queued steps hold the pass, its technique and material until they have run.
// - Main thread only.
class Pass : public Object
{
public:
    static Pass* create(Technique* parent);
    static Pass* createWithProgramState(Technique* parent, backend::ProgramState* state);

    ~Pass() override;

    // Refreshes the cached uniform locations.
    void setProgramState(backend::ProgramState* state);
    backend::ProgramState* getProgramState() const { return _programState; }
    void setVertexAttribBinding(VertexAttribBinding* binding);
    VertexAttribBinding* getVertexAttributeBinding() const { return _vertexAttribBinding; }
    void setName(std::string_view name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setTechnique(Technique* technique) { _technique = technique; }
    Technique* getTechnique() const { return _technique; }
    RenderState& getRenderState() { return _renderState; }
    const RenderState& getRenderState() const { return _renderState; }

    void setUniformTexture(uint32_t slot, backend::TextureBackend* texture);
    void setUniformNormTexture(uint32_t slot, backend::TextureBackend* texture);
    // Raw bytes to the cached location of each uniform.
    void setUniformColor(const void* data, std::size_t dataLen);
    void setUniformMatrixPalette(const void* data, std::size_t dataLen);
    void setUniformDirLightColor(const void* data, std::size_t dataLen);
    void setUniformDirLightDir(const void* data, std::size_t dataLen);
    void setUniformPointLightColor(const void* data, std::size_t dataLen);
    void setUniformPointLightPosition(const void* data, std::size_t dataLen);
    void setUniformPointLightRangeInverse(const void* data, std::size_t dataLen);
    void setUniformSpotLightColor(const void* data, std::size_t dataLen);
    void setUniformSpotLightPosition(const void* data, std::size_t dataLen);
    void setUniformSpotLightDir(const void* data, std::size_t dataLen);
    void setUniformSpotLightInnerAngleCos(const void* data, std::size_t dataLen);
    void setUniformSpotLightOuterAngleCos(const void* data, std::size_t dataLen);
    void setUniformSpotLightRangeInverse(const void* data, std::size_t dataLen);
    void setUniformAmbientLigthColor(const void* data, std::size_t dataLen);

    // "u_MVPMatrix" = projection x model-view; "u_MVMatrix", "u_PMatrix" and
    // "u_NormalMatrix" when the program has them.
    void updateMVPUniform(const Mat4& modelView);

    void draw(MeshCommand* command, float globalZOrder, backend::Buffer* vertexBuffer,
              backend::Buffer* indexBuffer, backend::PrimitiveType primitive,
              backend::IndexFormat indexFormat, unsigned int indexCount, const Mat4& modelView);

    // The steps draw installs; the renderer runs them around the command.
    void onBeforeVisitCmd(MeshCommand* command);
    void onAfterVisitCmd(MeshCommand* command);

    // Same render state and name, its own clone of the program state, the same binding and
    // parent technique.
    Pass* clone() const;

private:
    enum Location : std::size_t
    {
        MVP_MATRIX,
        MV_MATRIX,
        P_MATRIX,
        NORMAL_MATRIX,
        TEXTURE,
        NORMAL_TEXTURE,
        COLOR,
        MATRIX_PALETTE,
        DIR_LIGHT_COLOR,
        DIR_LIGHT_DIR,
        POINT_LIGHT_COLOR,
        POINT_LIGHT_POSITION,
        POINT_LIGHT_RANGE_INVERSE,
        SPOT_LIGHT_COLOR,
        SPOT_LIGHT_POSITION,
        SPOT_LIGHT_DIR,
        SPOT_LIGHT_INNER_ANGLE_COS,
        SPOT_LIGHT_OUTER_ANGLE_COS,
        SPOT_LIGHT_RANGE_INVERSE,
        AMBIENT_LIGHT_COLOR,
        LOCATION_COUNT,
    };

    Pass() = default;
    void setUniformAt(Location location, const void* data, std::size_t dataLen);
    bool hasLocation(Location location) const;

    VertexAttribBinding* _vertexAttribBinding = nullptr;
    backend::ProgramState* _programState = nullptr;
    Technique* _technique = nullptr;
    RenderState _renderState;
    std::string _name;
    std::array<backend::UniformLocation, LOCATION_COUNT> _locations{};
    bool _rendererDepthTest = true;
    backend::CompareFunction _rendererDepthCmpFunc = backend::CompareFunction::LESS;
    backend::CullMode _rendererCullMode = backend::CullMode::BACK;
    backend::Winding _rendererWinding = backend::Winding::COUNTER_CLOCK_WISE;
    bool _rendererDepthWrite = false;
};

} // namespace ax
