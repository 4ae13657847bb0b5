/*
 * Translates the engine's enums into OpenGL constants. Pixel formats go through a table indexed by
 * the enum's value, cube faces through an offset, and the rest through switches or a single
 * comparison. The functions keep no state and report no errors: a value without a mapping gets a
 * fallback, or leaves the outputs untouched in the case of pixel formats.
 */
#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <iterator>

namespace ax::backend
{

namespace
{
// Indexed by PixelFormat; the compressed formats (below RGBA8) have no type.
constexpr UtilsGL::PixelFormatGL utilsGLPixelFormats[] = {
    {0x8C00, 0x8C00, 0}, // PVRTC4
    {0x8C02, 0x8C02, 0}, // PVRTC4A
    {0x8C01, 0x8C01, 0}, // PVRTC2
    {0x8C03, 0x8C03, 0}, // PVRTC2A
    {0x8D64, 0x8D64, 0}, // ETC1
    {0x9274, 0x9274, 0}, // ETC2_RGB
    {0x9278, 0x9278, 0}, // ETC2_RGBA
    {0x83F1, 0x83F1, 0}, // S3TC_DXT1
    {0x83F2, 0x83F2, 0}, // S3TC_DXT3
    {0x83F3, 0x83F3, 0}, // S3TC_DXT5
    {0x8C92, 0x8C92, 0}, // ATC_RGB
    {0x8C93, 0x8C93, 0}, // ATC_EXPLICIT_ALPHA
    {0x87EE, 0x87EE, 0}, // ATC_INTERPOLATED_ALPHA
    {0x93B0, 0x93B0, 0}, // ASTC4x4
    {0x93B2, 0x93B2, 0}, // ASTC5x5
    {0x93B4, 0x93B4, 0}, // ASTC6x6
    {0x93B5, 0x93B5, 0}, // ASTC8x5
    {0x93B6, 0x93B6, 0}, // ASTC8x6
    {0x93B7, 0x93B7, 0}, // ASTC8x8
    {0x93B8, 0x93B8, 0}, // ASTC10x5
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_BGRA, GL_BGRA, GL_UNSIGNED_BYTE},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
};
// Catches a format added without a row, or the reverse. It cannot catch rows in the wrong order,
// so a new row must sit at its enumerator's position.
static_assert(std::size(utilsGLPixelFormats) == static_cast<std::size_t>(PixelFormat::COUNT));
} // namespace

// Fills the upload formats from the table row. A value out of range changes none of the outputs,
// so callers keep what they passed in.
void UtilsGL::toGLTypes(PixelFormat textureFormat, uint32_t& internalFormat, uint32_t& format, uint32_t& type,
                        bool& isCompressed)
{
    const auto index = static_cast<uint32_t>(textureFormat);
    if (index >= static_cast<uint32_t>(PixelFormat::COUNT))
        return;
    const PixelFormatGL& entry = utilsGLPixelFormats[index];
    internalFormat = entry.internalFormat;
    format = entry.format;
    // Holds only while the compressed formats come before RGBA8 in the enum. RGBA8 itself is the
    // first uncompressed one and yields GL_RGBA with GL_UNSIGNED_BYTE.
    isCompressed = index < static_cast<uint32_t>(PixelFormat::RGBA8);
    // Compressed uploads take no component type, so the caller's earlier value is left in place.
    if (!isCompressed)
        type = entry.type;
}

// An unlisted value falls back to a test that passes for everything.
uint32_t UtilsGL::toGLCompareFunction(CompareFunction compareFunction)
{
    switch (compareFunction)
    {
    case CompareFunction::NEVER:
        return GL_NEVER;
    case CompareFunction::LESS:
        return GL_LESS;
    case CompareFunction::LESS_EQUAL:
        return GL_LEQUAL;
    case CompareFunction::GREATER:
        return GL_GREATER;
    case CompareFunction::GREATER_EQUAL:
        return GL_GEQUAL;
    case CompareFunction::EQUAL:
        return GL_EQUAL;
    case CompareFunction::NOT_EQUAL:
        return GL_NOTEQUAL;
    case CompareFunction::ALWAYS:
        return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

// Both counting operations wrap: in an 8-bit stencil buffer, incrementing 255 gives 0 and
// decrementing 0 gives 255. An unlisted value leaves the stencil unchanged.
uint32_t UtilsGL::toGLStencilOperation(StencilOperation stencilOperation)
{
    switch (stencilOperation)
    {
    case StencilOperation::KEEP:
        return GL_KEEP;
    case StencilOperation::ZERO:
        return GL_ZERO;
    case StencilOperation::REPLACE:
        return GL_REPLACE;
    case StencilOperation::INVERT:
        return GL_INVERT;
    case StencilOperation::INCREMENT_WRAP:
        return GL_INCR_WRAP;
    case StencilOperation::DECREMENT_WRAP:
        return GL_DECR_WRAP;
    }
    return GL_KEEP;
}

// The order matters for the two subtractions. With weighted source 0.75 and destination 0.25,
// SUBTRACT gives 0.5, while REVERSE_SUBTRACT gives -0.5, which a normalized colour buffer clamps
// to 0.
uint32_t UtilsGL::toGLBlendOperation(BlendOperation blendOperation)
{
    switch (blendOperation)
    {
    case BlendOperation::ADD:
        return GL_FUNC_ADD;
    case BlendOperation::SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case BlendOperation::REVERSE_SUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    }
    return GL_FUNC_ADD;
}

uint32_t UtilsGL::toGLBlendFactor(BlendFactor blendFactor)
{
    switch (blendFactor)
    {
    case BlendFactor::ZERO:
        return GL_ZERO;
    case BlendFactor::ONE:
        return GL_ONE;
    case BlendFactor::SRC_COLOR:
        return GL_SRC_COLOR;
    case BlendFactor::ONE_MINUS_SRC_COLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SRC_ALPHA:
        return GL_SRC_ALPHA;
    case BlendFactor::ONE_MINUS_SRC_ALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DST_COLOR:
        return GL_DST_COLOR;
    case BlendFactor::ONE_MINUS_DST_COLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::DST_ALPHA:
        return GL_DST_ALPHA;
    case BlendFactor::ONE_MINUS_DST_ALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    // For colour this is the smaller of source alpha and one minus destination alpha: 0.8 and 0.5
    // give 0.5. For alpha the factor is 1.
    case BlendFactor::SRC_ALPHA_SATURATE:
        return GL_SRC_ALPHA_SATURATE;
    case BlendFactor::BLEND_COLOR:
        return 0x8005; // GL_BLEND_COLOR
    case BlendFactor::CONSTANT_ALPHA:
    case BlendFactor::ONE_MINUS_CONSTANT_ALPHA:
        return GL_ONE;
    }
    return GL_ONE;
}

// Only BACK selects back faces; any other mode yields GL_FRONT, so whether to cull at all must be
// decided by the caller.
uint32_t UtilsGL::toGLCullMode(CullMode mode)
{
    return mode == CullMode::BACK ? GL_BACK : GL_FRONT;
}

// Names the winding that counts as the front, which decides the faces that culling removes.
uint32_t UtilsGL::toGLFrontFace(Winding winding)
{
    return winding == Winding::CLOCK_WISE ? GL_CW : GL_CCW;
}

// An unlisted type is drawn as separate triangles, three vertices each.
uint32_t UtilsGL::toGLPrimitiveType(PrimitiveType primitiveType)
{
    switch (primitiveType)
    {
    case PrimitiveType::POINT:
        return GL_POINTS;
    case PrimitiveType::LINE:
        return GL_LINES;
    case PrimitiveType::LINE_LOOP:
        return GL_LINE_LOOP;
    case PrimitiveType::LINE_STRIP:
        return GL_LINE_STRIP;
    case PrimitiveType::TRIANGLE:
        return GL_TRIANGLES;
    case PrimitiveType::TRIANGLE_STRIP:
        return GL_TRIANGLE_STRIP;
    }
    return GL_TRIANGLES;
}

// The answer must match the stored index size: 4 bytes for U_INT and 2 for anything else. Six
// indices thus take 24 or 12 bytes.
uint32_t UtilsGL::toGLIndexType(IndexFormat indexType)
{
    return indexType == IndexFormat::U_INT ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
}

uint32_t UtilsGL::toGLBufferType(BufferType type)
{
    switch (type)
    {
    case BufferType::ARRAY_BUFFER:
        return GL_ARRAY_BUFFER;
    case BufferType::ELEMENT_ARRAY_BUFFER:
        return GL_ELEMENT_ARRAY_BUFFER;
    case BufferType::UNIFORM_BUFFER:
        return GL_UNIFORM_BUFFER;
    case BufferType::PIXEL_PACK_BUFFER:
        return GL_PIXEL_PACK_BUFFER;
    // COUNT is no real buffer type; listing it keeps the switch complete and sends it to the
    // fallback.
    case BufferType::COUNT:
        break;
    }
    return GL_ARRAY_BUFFER;
}

// The usage is a hint about how often the data changes; it does not limit what may be done with
// the buffer.
uint32_t UtilsGL::toGLUsage(BufferUsage usage)
{
    return usage == BufferUsage::DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
}

uint32_t UtilsGL::toGLShaderType(ShaderStage stage)
{
    switch (stage)
    {
    case ShaderStage::VERTEX:
        return GL_VERTEX_SHADER;
    case ShaderStage::FRAGMENT:
        return GL_FRAGMENT_SHADER;
    case ShaderStage::UNKNOWN:
        break;
    }
    // Zero is not a shader type in OpenGL, and ShaderModuleGL tests for it before creating a
    // shader.
    return 0;
}

// Counts components, not bytes: FLOAT3 gives 3 although it fills 12 bytes, and UBYTE4 gives 4 for
// its 4 bytes. An unlisted format gives 0.
int32_t UtilsGL::getGLAttributeSize(VertexFormat vertexFormat)
{
    switch (vertexFormat)
    {
    case VertexFormat::FLOAT4:
    case VertexFormat::INT4:
    case VertexFormat::UBYTE4:
    case VertexFormat::USHORT4:
        return 4;
    case VertexFormat::FLOAT3:
    case VertexFormat::INT3:
        return 3;
    case VertexFormat::FLOAT2:
    case VertexFormat::INT2:
    case VertexFormat::USHORT2:
        return 2;
    case VertexFormat::FLOAT:
    case VertexFormat::INT:
        return 1;
    }
    return 0;
}

// Gives the type of one component, to be paired with the count from getGLAttributeSize: USHORT2 is
// 2 of GL_UNSIGNED_SHORT. A format added to one switch needs adding to the other.
uint32_t UtilsGL::toGLAttributeType(VertexFormat vertexFormat)
{
    switch (vertexFormat)
    {
    case VertexFormat::FLOAT4:
    case VertexFormat::FLOAT3:
    case VertexFormat::FLOAT2:
    case VertexFormat::FLOAT:
        return GL_FLOAT;
    case VertexFormat::UBYTE4:
        return GL_UNSIGNED_BYTE;
    case VertexFormat::USHORT4:
    case VertexFormat::USHORT2:
        return GL_UNSIGNED_SHORT;
    case VertexFormat::INT4:
    case VertexFormat::INT3:
    case VertexFormat::INT2:
    case VertexFormat::INT:
        return GL_INT;
    }
    return GL_FLOAT;
}

// Magnification never reads mipmaps, so only plain NEAREST gives nearest sampling; even
// NEAREST_MIPMAP_NEAREST ends up as GL_LINEAR here.
int32_t UtilsGL::toGLMagFilter(SamplerFilter magFilter)
{
    return magFilter == SamplerFilter::NEAREST ? GL_NEAREST : GL_LINEAR;
}

int32_t UtilsGL::toGLMinFilter(SamplerFilter minFilter, bool hasMipmaps, bool isPow2)
{
    // A mipmapped texture with a side that is no power of two gets no mipmap filter. LINEAR stays
    // linear, and every other choice, LINEAR_MIPMAP_LINEAR included, becomes GL_NEAREST.
    if (hasMipmaps && !isPow2)
        return minFilter == SamplerFilter::LINEAR ? GL_LINEAR : GL_NEAREST;
    switch (minFilter)
    {
    case SamplerFilter::NEAREST:
        return GL_NEAREST;
    case SamplerFilter::NEAREST_MIPMAP_NEAREST:
        return GL_NEAREST_MIPMAP_NEAREST;
    case SamplerFilter::NEAREST_MIPMAP_LINEAR:
        return GL_NEAREST_MIPMAP_LINEAR;
    case SamplerFilter::LINEAR:
        return GL_LINEAR;
    case SamplerFilter::LINEAR_MIPMAP_LINEAR:
        return GL_LINEAR_MIPMAP_LINEAR;
    case SamplerFilter::LINEAR_MIPMAP_NEAREST:
        return GL_LINEAR_MIPMAP_NEAREST;
    // The sampler code in TextureInfoGL skips DONT_CARE before calling, so this case serves direct
    // callers.
    case SamplerFilter::DONT_CARE:
        break;
    }
    return GL_NEAREST;
}

int32_t UtilsGL::toGLAddressMode(SamplerAddressMode addressMode, bool isPow2)
{
    // Overrides the requested mode: a 100 by 64 texture asked to repeat is clamped to its edge
    // instead.
    if (!isPow2)
        return GL_CLAMP_TO_EDGE;
    switch (addressMode)
    {
    case SamplerAddressMode::REPEAT:
        return GL_REPEAT;
    case SamplerAddressMode::MIRROR_REPEAT:
        return GL_MIRRORED_REPEAT;
    case SamplerAddressMode::CLAMP_TO_EDGE:
        return GL_CLAMP_TO_EDGE;
    case SamplerAddressMode::DONT_CARE:
        break;
    }
    return GL_REPEAT;
}

// OpenGL numbers the six face targets consecutively, so the enum must keep the same order, from
// positive X at 0 to negative Z at 5. There is no range check here; the cube texture makes it
// before calling.
uint32_t UtilsGL::toGLCubeFace(TextureCubeFace face)
{
    return GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<uint32_t>(face);
}

} // namespace ax::backend
