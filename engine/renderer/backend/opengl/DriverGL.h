#pragma once

#include "engine/renderer/backend/DriverBase.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ax::backend
{

// The OpenGL driver. Construction reads the context's strings and limits, and ends the
// process with exit code 15 after a message box when a desktop context is older than 3.3.
class DriverGL : public DriverBase
{
public:
    // What a GL_VERSION string says.
    struct VersionInfo
    {
        bool isES = false;
        uint16_t major = 0;
        uint16_t minor = 0;
    };

    DriverGL();
    ~DriverGL() override;

    // Reads the ES flag and the version digits of a GL_VERSION string.
    static VersionInfo parseVersion(const char* version);
    // Returns the parsed version; a desktop version below 3.3 shows "OpenGL version too old"
    // and ends the process with exit code 15.
    static VersionInfo checkVersion(const char* version);

    CommandBuffer* newCommandBuffer() override;
    Buffer* newBuffer(std::size_t size, BufferType type, BufferUsage usage) override;
    TextureBackend* newTexture(const TextureDescriptor& descriptor) override;
    RenderTarget* newDefaultRenderTarget() override;
    RenderTarget* newRenderTarget(TextureBackend* colorAttachment, TextureBackend* depthAttachment,
                                  TextureBackend* stencilAttachment) override;
    DepthStencilState* newDepthStencilState() override;
    RenderPipeline* newRenderPipeline() override;
    void prepareReadback(bool reading) override;
    Program* newProgram(std::string_view vertexShader, std::string_view fragmentShader) override;
    void resetState() override;

    const char* getVendor() const override { return _glVendor; }
    const char* getRenderer() const override { return _glRenderer; }
    const char* getVersion() const override { return _glVersion; }
    const char* getShaderVersion() const override { return _glShaderVersion; }
    bool hasExtension(std::string_view name) const override;
    std::string dumpExtensions() const override;
    bool checkForFeatureSupported(FeatureType feature) override;
    ShaderModule* newShaderModule(ShaderStage stage, std::string_view source) override;

    uint32_t getDefaultFBO() const { return _defaultFBO; }
    bool isGLES() const { return _isGLES; }
    uint16_t getMajorVersion() const { return _majorVersion; }
    uint16_t getMinorVersion() const { return _minorVersion; }

private:
    // Uploads one ASTC constant-colour block and reads it back.
    bool probeASTC() const;

    uint32_t _defaultFBO = 0;
    uint32_t _vertexArray = 0;
    std::unordered_set<uint32_t> _extensionHashes;
    // As returned by OpenGL; "" when it returned none.
    const char* _glVendor = "";
    const char* _glRenderer = "";
    const char* _glVersion = "";
    const char* _glShaderVersion = "";
    bool _isGLES = false;
    uint16_t _majorVersion = 0;
    uint16_t _minorVersion = 0;
    bool _astcSupported = false;
    bool _etc2Supported = false;
};

} // namespace ax::backend
