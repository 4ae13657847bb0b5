#pragma once

#include "engine/renderer/backend/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ax::backend
{

class Buffer;
class CommandBuffer;
class DepthStencilState;
class Program;
class RenderPipeline;
class RenderTarget;
class ShaderModule;
class TextureBackend;

// The one backend driver: checks the OpenGL context, reports its capabilities and creates
// every other backend object.
//
// - getInstance builds the driver on first use; an OpenGL context must be current then.
// - Each new... operation returns an object with one reference that the caller owns.
// - Main thread only; destroyInstance deletes the driver (the Director does so at its end).
class DriverBase
{
public:
    static DriverBase* getInstance();
    static void destroyInstance();

    virtual ~DriverBase() = default;

    // CommandBufferGLES2 on an OpenGL ES 2 context, else CommandBufferGL.
    virtual CommandBuffer* newCommandBuffer() = 0;
    virtual Buffer* newBuffer(std::size_t size, BufferType type, BufferUsage usage) = 0;
    // Null for a texture type other than TEXTURE_2D and TEXTURE_CUBE.
    virtual TextureBackend* newTexture(const TextureDescriptor& descriptor) = 0;
    virtual RenderTarget* newDefaultRenderTarget() = 0;
    // Any of the three textures may be null.
    virtual RenderTarget* newRenderTarget(TextureBackend* colorAttachment, TextureBackend* depthAttachment,
                                          TextureBackend* stencilAttachment) = 0;
    virtual DepthStencilState* newDepthStencilState() = 0;
    virtual RenderPipeline* newRenderPipeline() = 0;
    virtual void prepareReadback(bool reading) = 0;
    // Compiles and links at once; a failed compile or link gives a program with OpenGL name 0.
    virtual Program* newProgram(std::string_view vertexShader, std::string_view fragmentShader) = 0;
    // Replaces the OpenGL state cache with a fresh one: every cached call reaches OpenGL again.
    virtual void resetState() = 0;

    virtual const char* getVendor() const = 0;
    virtual const char* getRenderer() const = 0;
    virtual const char* getVersion() const = 0;
    virtual const char* getShaderVersion() const = 0;
    // Exact, case-sensitive match against the extensions the context reports.
    virtual bool hasExtension(std::string_view name) const = 0;
    // Every extension name, each followed by ",".
    virtual std::string dumpExtensions() const = 0;
    virtual bool checkForFeatureSupported(FeatureType feature) = 0;
    // Compiles at once; a failed compile gives a module with OpenGL name 0.
    virtual ShaderModule* newShaderModule(ShaderStage stage, std::string_view source) = 0;

    int32_t getMaxAttributes() const { return _maxAttributes; }
    int32_t getMaxTextureSize() const { return _maxTextureSize; }
    int32_t getMaxTextureUnits() const { return _maxTextureUnits; }
    int32_t getMaxSamplesAllowed() const { return _maxSamplesAllowed; }

protected:
    DriverBase() = default;
    DriverBase(const DriverBase&) = delete;
    DriverBase& operator=(const DriverBase&) = delete;

    int32_t _maxAttributes = 0;
    int32_t _maxTextureSize = 0;
    int32_t _maxTextureUnits = 0;
    // Never queried.
    int32_t _maxSamplesAllowed = 0;
};

} // namespace ax::backend
