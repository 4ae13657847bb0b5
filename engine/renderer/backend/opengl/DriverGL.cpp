/*
 * Reads what the current OpenGL context offers and makes the OpenGL objects behind the backend
 * interfaces. The constructor gathers version, limits, extension hashes, compressed formats and
 * the default framebuffer, so the context must be current before a driver is made. Feature checks
 * and the choice of command buffer rest on those values, except for ASTC, which is tested on the
 * context when asked for. The driver shares GLStateCache with the objects it makes, so direct
 * OpenGL calls here must leave the cache in agreement with the context.
 */
#include "engine/renderer/backend/opengl/DriverGL.h"

#include "engine/base/Log.h"

#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ShaderCache.h"
#include "engine/renderer/backend/opengl/BufferGL.h"
#include "engine/renderer/backend/opengl/CommandBufferGL.h"
#include "engine/renderer/backend/opengl/CommandBufferGLES2.h"
#include "engine/renderer/backend/opengl/DepthStencilStateGL.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/ProgramGL.h"
#include "engine/renderer/backend/opengl/RenderPipelineGL.h"
#include "engine/renderer/backend/opengl/RenderTargetGL.h"
#include "engine/renderer/backend/opengl/ShaderModuleGL.h"
#include "engine/renderer/backend/opengl/Texture2DGL.h"
#include "engine/renderer/backend/opengl/TextureCubeGL.h"
#include "platform/messagebox/MessageBox.h"

#include <epoxy/gl.h>
#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace ax::backend
{

namespace
{
constexpr GLenum driverGLAstc4x4 = 0x93B0;
constexpr GLenum driverGLEtc2Rgba8 = 0x9278;
constexpr int driverGLMaxErrorDrain = 32;

// glGetString returns null on an error; the empty string in its place lets callers read the result
// without a null check.
const char* driverGLString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The constructor stores extension names only as these hashes, so lookups must hash through here
// too. The whole name counts: a part of a name does not find the extension.
uint32_t driverGLExtensionHash(std::string_view name)
{
    return name.empty() ? 0u : XXH32(name.data(), name.size(), 0);
}

// Reads one decimal digit and gives 0 past the end or for any other character, so a short or odd
// version text cannot cause a read out of bounds.
uint16_t driverGLDigit(const char* text, std::size_t length, std::size_t at)
{
    if (at >= length || text[at] < '0' || text[at] > '9')
        return 0;
    return static_cast<uint16_t>(text[at] - '0');
}
} // namespace

// Takes one digit for the major version and, two characters on, one for the minor. "4.6.0" starts
// at 0 and gives 4 and 6. In "OpenGL ES 3.2" the prefix with its space is 10 characters long, so
// reading starts at the 3 and gives 3 and 2. A null text returns the default info.
DriverGL::VersionInfo DriverGL::parseVersion(const char* version)
{
    VersionInfo info;
    if (!version)
        return info;
    const std::size_t length = std::strlen(version);
    std::size_t start = 0;
    if (const char* es = std::strstr(version, "OpenGL ES"))
    {
        info.isES = true;
        start = static_cast<std::size_t>(es - version) + 10;
    }
    info.major = driverGLDigit(version, length, start);
    info.minor = driverGLDigit(version, length, start + 2);
    return info;
}

DriverGL::VersionInfo DriverGL::checkVersion(const char* version)
{
    const VersionInfo info = parseVersion(version);
    // Desktop 3.2 is refused, while 3.3 and 4.0 pass. Text without a leading digit parses as major
    // 0 and is refused as well; ES contexts are not held to this minimum.
    if (!info.isES && (info.major < 3 || (info.major == 3 && info.minor < 3)))
    {
        char message[256];
        // snprintf cuts a long driver string to fit the buffer and still ends it with a null.
        std::snprintf(
            message, sizeof(message),
            "OpeGL 3.3+ is required (your version is %s). Please upgrade the driver of your video card.",
            version ? version : "");
        MessageBox::showFatal("OpenGL version too old", message);
    }
    return info;
}

DriverGL::DriverGL()
{
    _glVendor = driverGLString(GL_VENDOR);
    _glRenderer = driverGLString(GL_RENDERER);
    _glVersion = driverGLString(GL_VERSION);
    _glShaderVersion = driverGLString(GL_SHADING_LANGUAGE_VERSION);

    const VersionInfo version = checkVersion(_glVersion);
    _isGLES = version.isES;
    _majorVersion = version.major;
    _minorVersion = version.minor;

    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &_maxAttributes);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &_maxTextureSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &_maxTextureUnits);

    GLint extensionCount = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensionCount);
    for (GLint i = 0; i < extensionCount; ++i)
    {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (name)
            _extensionHashes.insert(driverGLExtensionHash(reinterpret_cast<const char*>(name)));
    }

    GLint formatCount = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &formatCount);
    // With no formats reported there is nothing to fetch, and both support flags keep their
    // initial values.
    if (formatCount > 0)
    {
        std::vector<GLint> formats(static_cast<std::size_t>(formatCount));
        glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
        for (GLint format : formats)
        {
            if (static_cast<GLenum>(format) == driverGLAstc4x4)
                _astcSupported = true;
            else if (static_cast<GLenum>(format) == driverGLEtc2Rgba8)
                _etc2Supported = true;
        }
    }

    // The default framebuffer need not be 0 on every platform, so the one bound now is taken as
    // the default. The driver must therefore be made before another framebuffer is bound.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    _defaultFBO = static_cast<uint32_t>(framebuffer);
    // Vertex attributes are set up per draw on this one array object.
    glGenVertexArrays(1, &_vertexArray);
    // Stays bound after the constructor, because a core profile context rejects attribute pointers
    // while no array object is bound.
    glBindVertexArray(_vertexArray);
}

// Touches no OpenGL: the context may already be gone when the Director ends.
DriverGL::~DriverGL()
{
    // Programs hold GL objects of this driver's context: none may outlive the driver.
    ProgramManager::destroyInstance();
    // The manager takes the shader cache with it, but programs made without one fill the cache
    // too: its modules are shaders of this context, which a later driver cannot use.
    ShaderCache::destroyInstance();
    // The cache describes the context this driver was made for; a later driver starts clean.
    GLStateCache::reset();
}

CommandBuffer* DriverGL::newCommandBuffer()
{
    // Only ES 2 needs instancing from extensions; desktop contexts and later ES versions use the
    // base command buffer.
    if (_isGLES && _majorVersion == 2)
        return new CommandBufferGLES2();
    return new CommandBufferGL();
}

Buffer* DriverGL::newBuffer(std::size_t size, BufferType type, BufferUsage usage)
{
    return new BufferGL(size, type, usage);
}

// A texture type outside the two cases gives null, so a new type needs its own case here.
TextureBackend* DriverGL::newTexture(const TextureDescriptor& descriptor)
{
    switch (descriptor.textureType)
    {
    case TextureType::TEXTURE_2D:
        return new Texture2DGL(descriptor);
    case TextureType::TEXTURE_CUBE:
        return new TextureCubeGL(descriptor);
    }
    return nullptr;
}

RenderTarget* DriverGL::newDefaultRenderTarget()
{
    return new RenderTargetGL(true, this);
}

RenderTarget* DriverGL::newRenderTarget(TextureBackend* colorAttachment, TextureBackend* depthAttachment,
                                        TextureBackend* stencilAttachment)
{
    auto* target = new RenderTargetGL(false, this);
    // OpenGL attaches images to the framebuffer bound at the time, so the new target is bound
    // before its attachments are set. This method does not bind the previous framebuffer again.
    target->bindFrameBuffer();
    target->setColorAttachment(0, colorAttachment, 0);
    // Slot 0 holds the only colour texture; the remaining slots are explicitly set to none.
    for (int i = 1; i < RenderTarget::MAX_COLOR_ATTACHMENTS; ++i)
        target->setColorAttachment(i, nullptr, 0);
    target->setDepthAttachment(depthAttachment, 0);
    target->setStencilAttachment(stencilAttachment, 0);
    return target;
}

DepthStencilState* DriverGL::newDepthStencilState()
{
    return new DepthStencilStateGL();
}

RenderPipeline* DriverGL::newRenderPipeline()
{
    return new RenderPipelineGL();
}

void DriverGL::prepareReadback(bool reading)
{
    (void)reading;
}

Program* DriverGL::newProgram(std::string_view vertexShader, std::string_view fragmentShader)
{
    return new ProgramGL(vertexShader, fragmentShader);
}

ShaderModule* DriverGL::newShaderModule(ShaderStage stage, std::string_view source)
{
    return new ShaderModuleGL(stage, source);
}

// For use after OpenGL calls made outside the cache, whose recorded values may no longer match the
// context. The destructor depends on this same reset issuing no OpenGL calls.
void DriverGL::resetState()
{
    GLStateCache::reset();
}

bool DriverGL::hasExtension(std::string_view name) const
{
    return _extensionHashes.count(driverGLExtensionHash(name)) != 0;
}

// Asks the context again, since only hashes were kept. Each name is followed by a comma, the last
// one too, so two extensions A and B give "A,B,".
std::string DriverGL::dumpExtensions() const
{
    std::string names;
    GLint extensionCount = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensionCount);
    for (GLint i = 0; i < extensionCount; ++i)
    {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (!name)
            continue;
        names += reinterpret_cast<const char*>(name);
        names += ',';
    }
    return names;
}

// Most answers are hash lookups that need no OpenGL call. ETC2 comes from the format list read at
// construction, and ASTC runs its probe on every call, so that query needs the current context and
// is best not made per frame.
bool DriverGL::checkForFeatureSupported(FeatureType feature)
{
    switch (feature)
    {
    case FeatureType::ETC1:
        return hasExtension("GL_OES_compressed_ETC1_RGB8_texture");
    case FeatureType::ETC2:
        return _etc2Supported;
    case FeatureType::S3TC:
        return hasExtension("GL_EXT_texture_compression_s3tc");
    case FeatureType::AMD_COMPRESSED_ATC:
        return hasExtension("GL_AMD_compressed_ATC_texture");
    case FeatureType::PVRTC:
        return hasExtension("GL_IMG_texture_compression_pvrtc");
    case FeatureType::IMG_FORMAT_BGRA8888:
        return hasExtension("GL_IMG_texture_format_BGRA8888");
    case FeatureType::DISCARD_FRAMEBUFFER:
        return hasExtension("GL_EXT_discard_framebuffer");
    case FeatureType::PACKED_DEPTH_STENCIL:
        return hasExtension("GL_OES_packed_depth_stencil");
    case FeatureType::VAO:
        return hasExtension("vertex_array_object");
    case FeatureType::MAPBUFFER:
        return hasExtension("GL_OES_mapbuffer");
    case FeatureType::DEPTH24:
        return hasExtension("GL_OES_depth24");
    case FeatureType::ASTC:
        return probeASTC();
    }
    return false;
}

// Uploads a known block, reads it back and compares the colour, which also catches a driver that
// accepts the format without decoding it properly. Afterwards no 2D texture is bound on the active
// unit, whatever was bound before.
bool DriverGL::probeASTC() const
{
    // A 4x4 constant-colour block: opaque red at full, green at 0x80, no blue.
    static const uint8_t block[16] = {252,  253,  255,  255,  255,  255,  255,  255,
                                      0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF};

    // Errors left over from earlier calls must not count against the probe. A context that
    // is lost reports an error on every call: the drain ends after as many calls as there
    // are error flags, with room to spare.
    int drained = 0;
    // Each glGetError call clears one flag. The 32nd error in a row ends the probe with false
    // instead of looping forever.
    while (glGetError() != GL_NO_ERROR)
    {
        if (++drained == driverGLMaxErrorDrain)
        {
            AXLOGW("{}DriverGL: the GL error queue does not drain (a lost context?); ASTC taken as "
                   "unsupported\n");
            return false;
        }
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A 1x1 image still occupies one whole 4x4 block, so the data size is the full 16 bytes.
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, driverGLAstc4x4, 1, 1, 0, sizeof(block), block);

    bool supported = false;
    if (glGetError() == GL_NO_ERROR)
    {
        uint8_t pixel[16] = {};
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // The error check comes first, as a failed read would leave the pixel zeroed. Red must be
        // 0xFF and green 0x80; blue and alpha are not compared.
        supported = glGetError() == GL_NO_ERROR && pixel[0] == 0xFF && pixel[1] == 0x80;
    }
    glDeleteTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The probe bound directly: bring the cache's view of the active unit back in line.
    GLStateCache::current().bindTexture(GL_TEXTURE_2D, 0);
    return supported;
}

} // namespace ax::backend
