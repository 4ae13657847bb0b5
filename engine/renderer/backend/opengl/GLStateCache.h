#pragma once

#include "engine/renderer/backend/Types.h"

#include <cstdint>

namespace ax::backend
{

// The last value of each piece of OpenGL state the backend sets, with a valid flag.
//
// - Every state-changing call of the backend goes through here: a call whose value repeats
//   a valid entry is skipped; any other call reaches OpenGL, stores the value and marks the
//   entry valid. A new cache has every entry invalid.
// - Scissor, cull face, clears, uploads, draws and attribute pointers are never cached.
// - One instance per process (current()); DriverGL::resetState replaces it.
// - Names and enumerations are OpenGL's (GLuint, GLenum), passed as 32-bit integers so that
//   this header stays free of the OpenGL headers. Main thread only.
class GLStateCache
{
public:
    static constexpr uint32_t MAX_ATTRIBUTES = 32;
    static constexpr uint32_t MAX_TEXTURE_UNITS = 16;

    static GLStateCache& current();
    // Frees the current cache and installs a new one with every entry invalid.
    static void reset();

    // Vertex attribute arrays beyond MAX_ATTRIBUTES reach OpenGL uncached.
    void enableVertexAttribArray(uint32_t index);
    void disableVertexAttribArray(uint32_t index);
    void vertexAttribDivisor(uint32_t index, uint32_t divisor);

    void bindBuffer(BufferType type, uint32_t buffer);
    // Forgets the binding of the type's target when it holds this buffer.
    void invalidateBuffer(BufferType type, uint32_t buffer);

    // unit is the zero-based index of GL_TEXTURE0 + unit.
    void activeTexture(uint32_t unit);
    // Binds on the active unit; units beyond MAX_TEXTURE_UNITS, or an unknown active unit,
    // bind uncached.
    void bindTexture(uint32_t target, uint32_t texture);
    void bindTextureToUnit(uint32_t unit, uint32_t target, uint32_t texture);
    // Forgets every unit's binding that holds this texture.
    void invalidateTexture(uint32_t texture);

    // GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE and GL_SCISSOR_TEST are cached;
    // other capabilities reach OpenGL uncached.
    void enable(uint32_t capability);
    void disable(uint32_t capability);

    void bindFramebuffer(uint32_t framebuffer);
    void viewport(int32_t x, int32_t y, int32_t width, int32_t height);
    void frontFace(Winding winding);

    void blendEquationSeparate(uint32_t modeRGB, uint32_t modeAlpha);
    void blendFuncSeparate(uint32_t sourceRGB, uint32_t destinationRGB, uint32_t sourceAlpha,
                           uint32_t destinationAlpha);
    void colorMask(bool red, bool green, bool blue, bool alpha);

    void depthMask(bool flag);
    void depthFunc(uint32_t func);

    void useProgram(uint32_t program);

    // The one-call forms set both faces.
    void stencilFunc(uint32_t func, int32_t ref, uint32_t mask);
    void stencilOp(uint32_t sfail, uint32_t dpfail, uint32_t dppass);
    void stencilMask(uint32_t mask);
    // face is GL_FRONT, GL_BACK or GL_FRONT_AND_BACK.
    void stencilFuncSeparate(uint32_t face, uint32_t func, int32_t ref, uint32_t mask);
    void stencilOpSeparate(uint32_t face, uint32_t sfail, uint32_t dpfail, uint32_t dppass);
    void stencilMaskSeparate(uint32_t face, uint32_t mask);

    // glBindBufferBase on GL_UNIFORM_BUFFER.
    void bindUniformBufferBase(uint32_t index, uint32_t buffer);

private:
    template <typename T>
    struct Entry
    {
        T value{};
        bool valid = false;

        // True when the call must reach OpenGL; then the entry takes the value.
        bool update(const T& requested)
        {
            if (valid && value == requested)
                return false;
            value = requested;
            valid = true;
            return true;
        }
    };

    struct TextureBinding
    {
        uint32_t target = 0;
        uint32_t texture = 0;
        bool operator==(const TextureBinding&) const = default;
    };
    struct Rect
    {
        int32_t x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Pair
    {
        uint32_t first = 0, second = 0;
        bool operator==(const Pair&) const = default;
    };
    struct BlendFactors
    {
        uint32_t sourceRGB = 0, destinationRGB = 0, sourceAlpha = 0, destinationAlpha = 0;
        bool operator==(const BlendFactors&) const = default;
    };
    struct StencilFuncState
    {
        uint32_t func = 0;
        int32_t ref = 0;
        uint32_t mask = 0;
        bool operator==(const StencilFuncState&) const = default;
    };
    struct StencilOpState
    {
        uint32_t sfail = 0, dpfail = 0, dppass = 0;
        bool operator==(const StencilOpState&) const = default;
    };
    enum Face
    {
        FRONT_FACE = 0,
        BACK_FACE = 1,
    };
    enum CachedCapability
    {
        CAP_BLEND,
        CAP_DEPTH_TEST,
        CAP_STENCIL_TEST,
        CAP_CULL_FACE,
        CAP_SCISSOR_TEST,
        CAP_COUNT,
    };

    void setAttribArray(uint32_t index, bool enabled);
    void setCapability(uint32_t capability, bool enabled);

    // Bit i: attribute i enabled / has divisor 1; the valid masks say which bits are known.
    uint32_t _enabledAttributes = 0;
    uint32_t _enabledAttributesValid = 0;
    uint32_t _divisorAttributes = 0;
    uint32_t _divisorAttributesValid = 0;

    Entry<uint32_t> _boundBuffers[static_cast<int>(BufferType::COUNT)];
    Entry<uint32_t> _activeTexture;
    Entry<TextureBinding> _boundTextures[MAX_TEXTURE_UNITS];
    Entry<bool> _capabilities[CAP_COUNT];
    Entry<uint32_t> _framebuffer;
    Entry<Rect> _viewport;
    Entry<Winding> _frontFace;
    Entry<Pair> _blendEquations;
    Entry<BlendFactors> _blendFactors;
    Entry<uint32_t> _colorMask;
    Entry<bool> _depthMask;
    Entry<uint32_t> _depthFunc;
    Entry<uint32_t> _program;
    Entry<StencilFuncState> _stencilFunc[2];
    Entry<StencilOpState> _stencilOp[2];
    Entry<uint32_t> _stencilMask[2];
    Entry<Pair> _uniformBufferBinding;
};

} // namespace ax::backend
