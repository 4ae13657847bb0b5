#pragma once

#include "engine/renderer/backend/Types.h"

#include <cstdint>

namespace ax::backend
{

// Conversions from backend enumerations to OpenGL values (GLenum and GLint as 32-bit
// integers, so that this header stays free of the OpenGL headers).
class UtilsGL
{
public:
    // OpenGL formats of one pixel format.
    struct PixelFormatGL
    {
        uint32_t internalFormat;
        uint32_t format;
        uint32_t type;
    };

    // Values above D24S8 (29) leave the three values as they are; compressed
    // formats take their internal format for both and leave the type.
    static void toGLTypes(PixelFormat textureFormat, uint32_t& internalFormat, uint32_t& format,
                          uint32_t& type, bool& isCompressed);

    static uint32_t toGLCompareFunction(CompareFunction compareFunction);
    static uint32_t toGLStencilOperation(StencilOperation stencilOperation);
    static uint32_t toGLBlendOperation(BlendOperation blendOperation);
    static uint32_t toGLBlendFactor(BlendFactor blendFactor);
    static uint32_t toGLCullMode(CullMode mode);
    static uint32_t toGLFrontFace(Winding winding);
    static uint32_t toGLPrimitiveType(PrimitiveType primitiveType);
    static uint32_t toGLIndexType(IndexFormat indexType);
    static uint32_t toGLBufferType(BufferType type);
    static uint32_t toGLUsage(BufferUsage usage);
    static uint32_t toGLShaderType(ShaderStage stage);
    static int32_t getGLAttributeSize(VertexFormat vertexFormat);
    static uint32_t toGLAttributeType(VertexFormat vertexFormat);

    static int32_t toGLMagFilter(SamplerFilter magFilter);
    // A non-power-of-two texture with mipmaps keeps only GL_LINEAR (from LINEAR) or GL_NEAREST.
    static int32_t toGLMinFilter(SamplerFilter minFilter, bool hasMipmaps, bool isPow2);
    // A non-power-of-two texture always clamps to its edge.
    static int32_t toGLAddressMode(SamplerAddressMode addressMode, bool isPow2);
    static uint32_t toGLCubeFace(TextureCubeFace face);
};

} // namespace ax::backend
