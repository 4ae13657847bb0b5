/*
 * Keeps a set of blend, cull and depth overrides and lays up to three such sets over the defaults
 * for one mesh draw. Each setter stores its value and marks a bit, and setState reaches the same
 * setters from text. bindPass gathers the bits of material, technique and pass, resets what none
 * of them marks, then applies the three in that order. Blending goes into the command's pipeline
 * descriptor, while cull, winding and depth go to the Director's renderer.
 */
#include "engine/renderer/RenderState.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Pass.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Technique.h"

#include <strings.h>

#include <array>
#include <utility>

namespace ax
{

namespace
{

using backend::BlendFactor;
using backend::CompareFunction;
using backend::CullMode;
using backend::Winding;

// The sizes are compared first because a string_view need not end in a null byte, and strncasecmp
// must not run past the shorter one. This also stops "ONE" from matching "ONE_MINUS_SRC_ALPHA".
bool renderStateEqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Boolean values are compared with "true" exactly.
bool renderStateBool(std::string_view value)
{
    return value == "true";
}

// Finds the factor by a linear search that ignores case, so "one" and "ONE" both give ONE. A value
// outside the table is no error for the caller: it is logged and becomes ONE.
BlendFactor renderStateBlendFactor(std::string_view value)
{
    static constexpr std::array<std::pair<std::string_view, BlendFactor>, 13> factors{{
        {"ZERO", BlendFactor::ZERO},
        {"ONE", BlendFactor::ONE},
        {"SRC_COLOR", BlendFactor::SRC_COLOR},
        {"ONE_MINUS_SRC_COLOR", BlendFactor::ONE_MINUS_SRC_COLOR},
        {"SRC_ALPHA", BlendFactor::SRC_ALPHA},
        {"ONE_MINUS_SRC_ALPHA", BlendFactor::ONE_MINUS_SRC_ALPHA},
        {"DST_COLOR", BlendFactor::DST_COLOR},
        {"ONE_MINUS_DST_COLOR", BlendFactor::ONE_MINUS_DST_COLOR},
        {"DST_ALPHA", BlendFactor::DST_ALPHA},
        {"ONE_MINUS_DST_ALPHA", BlendFactor::ONE_MINUS_DST_ALPHA},
        {"CONSTANT_ALPHA", BlendFactor::CONSTANT_ALPHA},
        {"ONE_MINUS_CONSTANT_ALPHA", BlendFactor::ONE_MINUS_CONSTANT_ALPHA},
        {"SRC_ALPHA_SATURATE", BlendFactor::SRC_ALPHA_SATURATE},
    }};
    for (const auto& [name, factor] : factors)
    {
        if (renderStateEqualsNoCase(value, name))
            return factor;
    }
    AXLOGW("{}RenderState: unsupported blend factor '{}'; ONE is used.\n", value);
    return BlendFactor::ONE;
}

CullMode renderStateCullSide(std::string_view value)
{
    if (renderStateEqualsNoCase(value, "BACK"))
        return CullMode::BACK;
    if (renderStateEqualsNoCase(value, "FRONT"))
        return CullMode::FRONT;
    AXLOGW("{}RenderState: unsupported cull face side '{}'; BACK is used.\n", value);
    return CullMode::BACK;
}

Winding renderStateWinding(std::string_view value)
{
    if (renderStateEqualsNoCase(value, "CCW"))
        return Winding::COUNTER_CLOCK_WISE;
    if (renderStateEqualsNoCase(value, "CW"))
        return Winding::CLOCK_WISE;
    AXLOGW("{}RenderState: unsupported front face '{}'; CCW is used.\n", value);
    return Winding::COUNTER_CLOCK_WISE;
}

// Works like the blend factor lookup, with names in the OpenGL spelling, such as LEQUAL for
// LESS_EQUAL. An unknown name gives LESS, which is also the default, but setState still marks the
// depth function as modified.
CompareFunction renderStateDepthFunction(std::string_view value)
{
    static constexpr std::array<std::pair<std::string_view, CompareFunction>, 8> functions{{
        {"NEVER", CompareFunction::NEVER},
        {"LESS", CompareFunction::LESS},
        {"EQUAL", CompareFunction::EQUAL},
        {"LEQUAL", CompareFunction::LESS_EQUAL},
        {"GREATER", CompareFunction::GREATER},
        {"NOTEQUAL", CompareFunction::NOT_EQUAL},
        {"GEQUAL", CompareFunction::GREATER_EQUAL},
        {"ALWAYS", CompareFunction::ALWAYS},
    }};
    for (const auto& [name, function] : functions)
    {
        if (renderStateEqualsNoCase(value, name))
            return function;
    }
    AXLOGW("{}RenderState: unsupported depth function '{}'; LESS is used.\n", value);
    return CompareFunction::LESS;
}

} // namespace

// Replaces the whole block, the modified bits included, so overrides set here before and absent in
// the other state are lost.
void RenderState::copyFrom(const RenderState& other)
{
    _state = other._state;
    _name = other._name;
}

// The bit is marked for false as well as for true, since it records that the owner chose a value,
// not which one.
void RenderState::setBlend(bool enabled)
{
    _state.blendEnabled = enabled;
    _state.modifiedBits |= RS_BLEND;
}

// Source and destination share one bit, so setting one also makes the other take effect with its
// stored value. A pass that sets just blendSrc to SRC_ALPHA applies SRC_ALPHA and ZERO, even over
// a material that chose another destination.
void RenderState::setBlendSrc(BlendFactor factor)
{
    _state.blendSrc = factor;
    _state.modifiedBits |= RS_BLEND_FUNC;
}

void RenderState::setBlendDst(BlendFactor factor)
{
    _state.blendDst = factor;
    _state.modifiedBits |= RS_BLEND_FUNC;
}

void RenderState::setCullFace(bool enabled)
{
    _state.cullFaceEnabled = enabled;
    _state.modifiedBits |= RS_CULL_FACE;
}

void RenderState::setCullFaceSide(CullMode side)
{
    _state.cullFaceSide = side;
    _state.modifiedBits |= RS_CULL_FACE_SIDE;
}

void RenderState::setFrontFace(Winding winding)
{
    _state.frontFace = winding;
    _state.modifiedBits |= RS_FRONT_FACE;
}

void RenderState::setDepthTest(bool enabled)
{
    _state.depthTestEnabled = enabled;
    _state.modifiedBits |= RS_DEPTH_TEST;
}

void RenderState::setDepthWrite(bool enabled)
{
    _state.depthWriteEnabled = enabled;
    _state.modifiedBits |= RS_DEPTH_WRITE;
}

void RenderState::setDepthFunction(CompareFunction function)
{
    _state.depthFunction = function;
    _state.modifiedBits |= RS_DEPTH_FUNC;
}

// Keys must match exactly, case included. A boolean value other than "true", such as "True" or
// "1", sets false and marks the bit, while an unknown key changes no state and is logged.
void RenderState::setState(std::string_view key, std::string_view value)
{
    if (key == "blend")
        setBlend(renderStateBool(value));
    else if (key == "blendSrc")
        setBlendSrc(renderStateBlendFactor(value));
    else if (key == "blendDst")
        setBlendDst(renderStateBlendFactor(value));
    else if (key == "cullFace")
        setCullFace(renderStateBool(value));
    else if (key == "cullFaceSide")
        setCullFaceSide(renderStateCullSide(value));
    else if (key == "frontFace")
        setFrontFace(renderStateWinding(value));
    else if (key == "depthTest")
        setDepthTest(renderStateBool(value));
    else if (key == "depthWrite")
        setDepthWrite(renderStateBool(value));
    else if (key == "depthFunc")
        setDepthFunction(renderStateDepthFunction(value));
    else
        AXLOGW("{}Unsupported render state string '{}'.\n", key);
}

// This object's own state plays no part; the pass, its technique and its material supply the
// values. A pass without a technique is bound with its own state alone, and a null pass or command
// changes nothing.
void RenderState::bindPass(Pass* pass, MeshCommand* command)
{
    if (!pass || !command)
        return;
    Technique* technique = pass->getTechnique();
    Material* material = technique ? technique->getMaterial() : nullptr;
    uint32_t bits = pass->getRenderState().getModifiedBits();
    if (technique)
        bits |= technique->getRenderState().getModifiedBits();
    if (material)
        bits |= material->getRenderState().getModifiedBits();
    // The defaults come first because BACK is restored whenever no side is marked: with just
    // cullFace = false marked, the mode goes to BACK here and to NONE in apply.
    restoreDefaults(bits, command);
    if (material)
        material->getRenderState().apply(command);
    if (technique)
        technique->getRenderState().apply(command);
    pass->getRenderState().apply(command);
}

void RenderState::restoreDefaults(uint32_t bits, MeshCommand* command)
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    auto& blend = command->getPipelineDescriptor().blendDescriptor;
    if (!(bits & RS_BLEND))
        blend.blendEnabled = true;
    if (!(bits & RS_BLEND_FUNC))
    {
        blend.sourceRGBBlendFactor = blend.sourceAlphaBlendFactor = BlendFactor::ONE;
        blend.destinationRGBBlendFactor = blend.destinationAlphaBlendFactor = BlendFactor::ZERO;
    }
    // Blending is done by now, so the command's descriptor gets its defaults even without a
    // renderer.
    if (!renderer)
        return;
    // In this order: without either cull bit the mode ends as BACK.
    if (!(bits & RS_CULL_FACE))
        renderer->setCullMode(CullMode::NONE);
    if (!(bits & RS_CULL_FACE_SIDE))
        renderer->setCullMode(CullMode::BACK);
    if (!(bits & RS_FRONT_FACE))
        renderer->setWinding(Winding::COUNTER_CLOCK_WISE);
    if (!(bits & RS_DEPTH_TEST))
        renderer->setDepthTest(true);
    if (!(bits & RS_DEPTH_WRITE))
        renderer->setDepthWrite(false);
    if (!(bits & RS_DEPTH_FUNC))
        renderer->setDepthCompareFunction(CompareFunction::LESS);
}

void RenderState::apply(MeshCommand* command) const
{
    const uint32_t bits = _state.modifiedBits;
    auto& blend = command->getPipelineDescriptor().blendDescriptor;
    if (bits & RS_BLEND)
        blend.blendEnabled = _state.blendEnabled;
    if (bits & RS_BLEND_FUNC)
    {
        // Colour and alpha get the same factor, as the block holds one source and one destination
        // for both.
        blend.sourceRGBBlendFactor = blend.sourceAlphaBlendFactor = _state.blendSrc;
        blend.destinationRGBBlendFactor = blend.destinationAlphaBlendFactor = _state.blendDst;
    }
    Renderer* renderer = Director::getInstance()->getRenderer();
    if (!renderer)
        return;
    if ((bits & RS_CULL_FACE) && !_state.cullFaceEnabled)
        renderer->setCullMode(CullMode::NONE);
    if (bits & RS_CULL_FACE_SIDE)
        renderer->setCullMode(_state.cullFaceSide);
    if (bits & RS_FRONT_FACE)
        renderer->setWinding(_state.frontFace);
    if (bits & RS_DEPTH_TEST)
        renderer->setDepthTest(_state.depthTestEnabled);
    if (bits & RS_DEPTH_WRITE)
        renderer->setDepthWrite(_state.depthWriteEnabled);
    if (bits & RS_DEPTH_FUNC)
        renderer->setDepthCompareFunction(_state.depthFunction);
}

} // namespace ax
