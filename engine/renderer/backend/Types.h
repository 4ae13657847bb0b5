#pragma once

#include "engine/renderer/backend/PixelFormat.h"

#include <cstdint>
#include <type_traits>

// Enumerations and descriptors shared by the renderer, the commands, the textures and the
// programs. The numeric values are also the values scripts see in the Lua tables of the
// same names: never renumber them.
namespace ax::backend
{

enum class BufferUsage : uint32_t
{
    STATIC = 0,
    DYNAMIC = 1,
};

enum class BufferType : uint32_t
{
    ARRAY_BUFFER = 0,
    ELEMENT_ARRAY_BUFFER = 1,
    UNIFORM_BUFFER = 2,
    PIXEL_PACK_BUFFER = 3,
    COUNT = 4,
    VERTEX = ARRAY_BUFFER,
    INDEX = ELEMENT_ARRAY_BUFFER,
    UNIFORM = UNIFORM_BUFFER,
};

enum class ShaderStage : int32_t
{
    UNKNOWN = -1,
    VERTEX = 0,
    FRAGMENT = 1,
};

enum class VertexFormat : uint32_t
{
    FLOAT4 = 0,
    FLOAT3 = 1,
    FLOAT2 = 2,
    FLOAT = 3,
    INT4 = 4,
    INT3 = 5,
    INT2 = 6,
    INT = 7,
    USHORT4 = 8,
    USHORT2 = 9,
    UBYTE4 = 10,
};

enum class TextureUsage : uint32_t
{
    READ = 0,
    WRITE = 1,
    RENDER_TARGET = 2,
};

enum class IndexFormat : uint32_t
{
    U_SHORT = 1,
    U_INT = 2,
};

enum class VertexStepMode : uint32_t
{
    VERTEX = 0,
    INSTANCE = 1,
};

enum class PrimitiveType : uint32_t
{
    POINT = 0,
    LINE = 1,
    LINE_LOOP = 2,
    LINE_STRIP = 3,
    TRIANGLE = 4,
    TRIANGLE_STRIP = 5,
};

enum class TextureType : uint32_t
{
    TEXTURE_2D = 0,
    TEXTURE_CUBE = 1,
};

enum class SamplerAddressMode : uint32_t
{
    REPEAT = 0,
    MIRROR_REPEAT = 1,
    CLAMP_TO_EDGE = 2,
    DONT_CARE = 3,
};

enum class SamplerFilter : uint32_t
{
    NEAREST = 0,
    NEAREST_MIPMAP_NEAREST = 1,
    NEAREST_MIPMAP_LINEAR = 2,
    LINEAR = 3,
    LINEAR_MIPMAP_LINEAR = 4,
    LINEAR_MIPMAP_NEAREST = 5,
    DONT_CARE = 6,
};

enum class StencilOperation : uint32_t
{
    KEEP = 0,
    ZERO = 1,
    REPLACE = 2,
    INVERT = 3,
    INCREMENT_WRAP = 4,
    DECREMENT_WRAP = 5,
};

enum class CompareFunction : uint32_t
{
    NEVER = 0,
    LESS = 1,
    LESS_EQUAL = 2,
    GREATER = 3,
    GREATER_EQUAL = 4,
    EQUAL = 5,
    NOT_EQUAL = 6,
    ALWAYS = 7,
};

enum class BlendOperation : uint32_t
{
    ADD = 0,
    SUBTRACT = 1,
    REVERSE_SUBTRACT = 2,
};

enum class BlendFactor : uint32_t
{
    ZERO = 0,
    ONE = 1,
    SRC_COLOR = 2,
    ONE_MINUS_SRC_COLOR = 3,
    SRC_ALPHA = 4,
    ONE_MINUS_SRC_ALPHA = 5,
    DST_COLOR = 6,
    ONE_MINUS_DST_COLOR = 7,
    DST_ALPHA = 8,
    ONE_MINUS_DST_ALPHA = 9,
    CONSTANT_ALPHA = 10,
    SRC_ALPHA_SATURATE = 11,
    ONE_MINUS_CONSTANT_ALPHA = 12,
    BLEND_COLOR = 13,
};

// Holds both the bit numbers and the masks built from them.
enum class ColorWriteMask : uint32_t
{
    RED_BIT = 0,
    GREEN_BIT = 1,
    BLUE_BIT = 2,
    ALPHA_BIT = 3,
    NONE = 0,
    RED = 1,
    GREEN = 2,
    BLUE = 4,
    ALPHA = 8,
    ALL = 15,
};

enum class CullMode : uint32_t
{
    NONE = 0,
    BACK = 1,
    FRONT = 2,
};

enum class Winding : uint32_t
{
    CLOCK_WISE = 0,
    COUNTER_CLOCK_WISE = 1,
};

enum class TextureCubeFace : uint32_t
{
    POSITIVE_X = 0,
    NEGATIVE_X = 1,
    POSITIVE_Y = 2,
    NEGATIVE_Y = 3,
    POSITIVE_Z = 4,
    NEGATIVE_Z = 5,
};

// A bit set.
enum class DepthStencilFlags : uint32_t
{
    DEPTH_TEST = 1,
    DEPTH_WRITE = 2,
    STENCIL_TEST = 4,
    ALL = 7,
};

// A bit set of one byte: bit i for colour attachment i, then depth and stencil.
enum class TargetBufferFlags : uint8_t
{
    COLOR0 = 0x1,
    COLOR1 = 0x2,
    COLOR2 = 0x4,
    COLOR3 = 0x8,
    DEPTH = 0x10,
    STENCIL = 0x20,
    ALL = 0x3F,
};

enum class FeatureType : uint32_t
{
    ETC1 = 0,
    ETC2 = 1,
    S3TC = 2,
    AMD_COMPRESSED_ATC = 3,
    PVRTC = 4,
    IMG_FORMAT_BGRA8888 = 5,
    DISCARD_FRAMEBUFFER = 6,
    PACKED_DEPTH_STENCIL = 7,
    VAO = 8,
    MAPBUFFER = 9,
    DEPTH24 = 10,
    ASTC = 11,
};

// Bit operations for the bit-set enumerations.
template <typename E>
concept BackendBitSet = std::is_same_v<E, ColorWriteMask> || std::is_same_v<E, DepthStencilFlags> ||
    std::is_same_v<E, TargetBufferFlags>;

template <BackendBitSet E>
constexpr E operator|(E a, E b)
{
    using U = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<U>(a) | static_cast<U>(b));
}

template <BackendBitSet E>
constexpr E operator&(E a, E b)
{
    using U = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<U>(a) & static_cast<U>(b));
}

template <BackendBitSet E>
constexpr E operator~(E a)
{
    using U = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<U>(~static_cast<U>(a)));
}

template <BackendBitSet E>
constexpr E& operator|=(E& a, E b)
{
    return a = a | b;
}

template <BackendBitSet E>
constexpr E& operator&=(E& a, E b)
{
    return a = a & b;
}

// True when any bit of `bits` is set in `set`.
template <BackendBitSet E>
constexpr bool hasAny(E set, E bits)
{
    return static_cast<std::underlying_type_t<E>>(set & bits) != 0;
}

struct StencilDescriptor
{
    StencilOperation stencilFailureOperation = StencilOperation::KEEP;
    StencilOperation depthFailureOperation = StencilOperation::KEEP;
    StencilOperation depthStencilPassOperation = StencilOperation::KEEP;
    CompareFunction stencilCompareFunction = CompareFunction::ALWAYS;
    uint32_t readMask = 0;
    uint32_t writeMask = 0;

    bool operator==(const StencilDescriptor&) const = default;
};

// The first stencil record serves front-facing primitives, the second back-facing ones.
struct DepthStencilDescriptor
{
    CompareFunction depthCompareFunction = CompareFunction::LESS;
    StencilDescriptor frontFaceStencil;
    StencilDescriptor backFaceStencil;
    DepthStencilFlags flags = DepthStencilFlags::ALL;
};

struct BlendDescriptor
{
    ColorWriteMask writeMask = ColorWriteMask::ALL;
    bool blendEnabled = false;
    BlendOperation rgbBlendOperation = BlendOperation::ADD;
    BlendOperation alphaBlendOperation = BlendOperation::ADD;
    BlendFactor sourceRGBBlendFactor = BlendFactor::ONE;
    BlendFactor destinationRGBBlendFactor = BlendFactor::ZERO;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::ONE;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::ZERO;

    bool operator==(const BlendDescriptor&) const = default;
};

class ProgramState;

// What a draw needs besides its buffers: the program state (borrowed, not retained) and blending.
struct PipelineDescriptor
{
    ProgramState* programState = nullptr;
    BlendDescriptor blendDescriptor;
};

// DONT_CARE in any field keeps the texture's current setting.
struct SamplerDescriptor
{
    SamplerFilter magFilter = SamplerFilter::LINEAR;
    SamplerFilter minFilter = SamplerFilter::LINEAR;
    SamplerAddressMode sAddressMode = SamplerAddressMode::CLAMP_TO_EDGE;
    SamplerAddressMode tAddressMode = SamplerAddressMode::CLAMP_TO_EDGE;
};

// A width or height of 0 is taken as 1.
struct TextureDescriptor
{
    TextureType textureType = TextureType::TEXTURE_2D;
    PixelFormat textureFormat = PixelFormat::RGBA8;
    TextureUsage textureUsage = TextureUsage::READ;
    int32_t width = 0;
    int32_t height = 0;
    // Not read by the OpenGL backend.
    int32_t depth = 0;
    SamplerDescriptor samplerDescriptor;
};

} // namespace ax::backend
