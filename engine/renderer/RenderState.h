#pragma once

#include "engine/base/Object.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ax
{

class MeshCommand;
class Pass;

// Blend, cull and depth overrides of a material, a technique or a pass. Only the fields
// whose modified bit is set take effect; a pass merges the three, material first.
//
// - A member of its owner, never shared; main thread only.
class RenderState : public Object
{
public:
    enum : uint32_t
    {
        RS_BLEND = 1,
        RS_BLEND_FUNC = 2,
        RS_CULL_FACE = 4,
        RS_DEPTH_TEST = 8,
        RS_DEPTH_WRITE = 16,
        RS_DEPTH_FUNC = 32,
        RS_CULL_FACE_SIDE = 64,
        RS_FRONT_FACE = 2048,
    };

    struct StateBlock
    {
        bool cullFaceEnabled = false;
        bool depthTestEnabled = true;
        bool depthWriteEnabled = false;
        backend::CompareFunction depthFunction = backend::CompareFunction::LESS;
        bool blendEnabled = true;
        backend::BlendFactor blendSrc = backend::BlendFactor::ONE;
        backend::BlendFactor blendDst = backend::BlendFactor::ZERO;
        backend::CullMode cullFaceSide = backend::CullMode::BACK;
        backend::Winding frontFace = backend::Winding::COUNTER_CLOCK_WISE;
        uint32_t modifiedBits = 0;
    };

    RenderState() = default;
    ~RenderState() override = default;

    const std::string& getName() const { return _name; }
    void setName(std::string_view name) { _name = name; }

    // Merges the states of the pass's material, its technique and the pass into the
    // command's blending and the Director's renderer; every modified bit that none of the
    // three sets gets its default back first.
    void bindPass(Pass* pass, MeshCommand* command);

    void setBlend(bool enabled);
    void setBlendSrc(backend::BlendFactor factor);
    void setBlendDst(backend::BlendFactor factor);
    void setCullFace(bool enabled);
    void setCullFaceSide(backend::CullMode side);
    void setFrontFace(backend::Winding winding);
    void setDepthTest(bool enabled);
    void setDepthWrite(bool enabled);
    void setDepthFunction(backend::CompareFunction function);
    // A key and value of a material file's "renderState"; unknown keys and values warn.
    void setState(std::string_view key, std::string_view value);

    const StateBlock& getStateBlock() const { return _state; }
    uint32_t getModifiedBits() const { return _state.modifiedBits; }
    // Copies the block and the name of another state.
    void copyFrom(const RenderState& other);

private:
    void apply(MeshCommand* command) const;
    static void restoreDefaults(uint32_t bits, MeshCommand* command);

    StateBlock _state;
    std::string _name;
};

} // namespace ax
