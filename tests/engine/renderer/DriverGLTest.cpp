/*
 * Runs the OpenGL driver against a real hidden context and compares what it reports with what GL
 * itself answers. The fixture makes the context first, lets the driver come to life on first use
 * and takes it down before the context. Cases that end the process, or need Mesa set up
 * differently, run in a child: the parent starts this binary again for one DriverGLChild test and
 * judges it by exit status and printed text. The enumeration conversions at the end need no
 * context at all.
 */
#include "engine/renderer/backend/opengl/DriverGL.h"

#include "engine/base/Configuration.h"
#include "engine/renderer/backend/DepthStencilState.h"
#include "engine/renderer/backend/RenderTarget.h"
#include "engine/renderer/backend/opengl/BufferGL.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/RenderTargetGL.h"
#include "engine/renderer/backend/opengl/TextureCubeGL.h"
#include "engine/renderer/backend/opengl/UtilsGL.h"
#include "tests/support/Command.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace ax::backend;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// SetUp leaves the driver uncreated, so a test can arrange GL state before its first driver()
// call, which is how the default framebuffer test gets its framebuffer noticed.
class DriverGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        ASSERT_TRUE(_context->ok()) << "no OpenGL 3.3 core context";
        // Bindings remembered from an earlier test belong to a context that is gone; kept, they
        // could make a bind in the new context look redundant.
        GLStateCache::reset();
    }

    void TearDown() override
    {
        // The context goes last, because GL objects can be deleted only while their context is
        // current.
        ax::Configuration::destroyInstance();
        DriverBase::destroyInstance();
        _context.reset();
    }

    // The cast is unchecked and relies on the backend of this binary being the OpenGL one.
    static DriverGL* driver() { return static_cast<DriverGL*>(DriverBase::getInstance()); }

    // A query that GL rejects leaves value untouched, so the result is then 0.
    static GLint integer(GLenum name)
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }

    // A core profile has no single string of all extensions, so the names are fetched by index.
    static std::vector<std::string> contextExtensions()
    {
        std::vector<std::string> names;
        for (GLint i = 0; i < integer(GL_NUM_EXTENSIONS); ++i)
            names.emplace_back(
                reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))));
        return names;
    }

    // Held by pointer so that TearDown can choose the moment of destruction, after the driver.
    std::unique_ptr<vorn::test::HiddenGLContext> _context;
};

// Runs one DriverGLChild test of this binary in a child process with the given environment.
vorn::test::CommandResult runChild(const std::string& test, const std::string& environment)
{
    // The variables are shell assignments put before the command, hence the space before the
    // caller's own. Software rendering keeps the child's answers independent of the machine's
    // graphics card.
    return vorn::test::runSelf("VORN_DRIVER_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1 " + environment,
                               "DriverGLChild." + test);
}

// In an ordinary run of the whole binary the variable is absent and the child tests skip;
// otherwise the version gate would end the run for the tests after them. Its presence counts, not
// its value.
bool inChild()
{
    return std::getenv("VORN_DRIVER_CHILD") != nullptr;
}

TEST_F(DriverGLTest, ConstructionReadsTheContextsStringsAndLimits)
{
    DriverGL* gl = driver();
    EXPECT_STREQ(gl->getVendor(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_STREQ(gl->getRenderer(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    EXPECT_STREQ(gl->getVersion(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    EXPECT_STREQ(gl->getShaderVersion(),
                 reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
    EXPECT_NE(std::strstr(gl->getVersion(), "Mesa"), nullptr) << gl->getVersion();
    EXPECT_FALSE(gl->isGLES());
    // Major and minor are folded into one number for the comparison: 3.3 gives 33 and 4.6 gives
    // 46, while 3.2 would give 32 and fail.
    EXPECT_GE(gl->getMajorVersion() * 10 + gl->getMinorVersion(), 33);

    EXPECT_EQ(gl->getMaxAttributes(), integer(GL_MAX_VERTEX_ATTRIBS));
    EXPECT_EQ(gl->getMaxTextureSize(), integer(GL_MAX_TEXTURE_SIZE));
    EXPECT_EQ(gl->getMaxTextureUnits(), integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS));
    EXPECT_GT(gl->getMaxTextureSize(), 0);
    EXPECT_EQ(gl->getMaxSamplesAllowed(), 0);

    // One vertex array object stays bound.
    EXPECT_NE(integer(GL_VERTEX_ARRAY_BINDING), 0);
}

TEST_F(DriverGLTest, TheDefaultFramebufferIsTheOneBoundAtConstruction)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    // The bind must precede the first driver() call, since the driver takes over the binding it
    // finds when it is constructed.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    EXPECT_EQ(driver()->getDefaultFBO(), framebuffer);

    auto* target = static_cast<RenderTargetGL*>(driver()->newDefaultRenderTarget());
    EXPECT_TRUE(target->isDefaultRenderTarget());
    EXPECT_EQ(target->getFBO(), framebuffer);
    EXPECT_EQ(target->getReferenceCount(), 1u);
    // The count of 1 was the test's own reference, so this ends the target, and the framebuffer
    // made above has to survive it.
    target->release();
    // A default target owns no framebuffer.
    EXPECT_TRUE(glIsFramebuffer(framebuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
}

TEST_F(DriverGLTest, ParsesVersionStrings)
{
    struct Case
    {
        const char* version;
        bool isES;
        uint16_t major;
        uint16_t minor;
    };
    // Parts that a string lacks come out as 0: "4" gives 4.0, and "OpenGL ES" is still recognised
    // as ES although its version is 0.0. Text after the numbers, such as the Mesa version, is
    // ignored.
    const Case cases[] = {
        {"4.6.0 NVIDIA 535.54", false, 4, 6},
        {"3.3 (Core Profile) Mesa 22.3.6", false, 3, 3},
        {"3.2.0 Mesa", false, 3, 2},
        {"OpenGL ES 2.0 Mesa 22.3.6", true, 2, 0},
        {"OpenGL ES 3.2", true, 3, 2},
        {"OpenGL ES", true, 0, 0},
        {"4", false, 4, 0},
        {"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        const DriverGL::VersionInfo info = DriverGL::parseVersion(c.version);
        // Streaming a null char pointer is undefined, so the null case gets a printable label.
        const char* shown = c.version ? c.version : "(null)";
        EXPECT_EQ(info.isES, c.isES) << shown;
        EXPECT_EQ(info.major, c.major) << shown;
        EXPECT_EQ(info.minor, c.minor) << shown;
    }
    // Passing versions come back without ending the process.
    EXPECT_EQ(DriverGL::checkVersion("4.6.0").major, 4);
    EXPECT_EQ(DriverGL::checkVersion("3.3.0").minor, 3);
    // ES 2.0 passes although 2.0 is below 3.3: the desktop minimum is not applied to ES versions.
    EXPECT_TRUE(DriverGL::checkVersion("OpenGL ES 2.0").isES);
}

TEST(DriverGLChild, InjectedOldVersion)
{
    if (!inChild())
        GTEST_SKIP() << "runs in a child process of DriverGLGate";
    // This call is expected not to return. If it does, the line printed next tells the parent so.
    DriverGL::checkVersion("3.2.0 Mesa 22.3.6");
    std::printf("survived the version gate\n");
}

TEST(DriverGLChild, OldContext)
{
    if (!inChild())
        GTEST_SKIP() << "runs in a child process of DriverGLGate";
    vorn::test::HiddenGLContext context(false);
    // If the aged context could not be made, the assertion fails and the child exits with the test
    // runner's code instead of 15, so the parent does not mistake that for the gate.
    ASSERT_TRUE(context.ok());
    DriverBase::getInstance();
    std::printf("survived the version gate\n");
}

TEST(DriverGLGate, AnOldVersionEndsTheProcessWithCode15AndTheMessage)
{
    struct Case
    {
        const char* test;
        const char* environment;
        const char* versionText;
    };
    // The first case hands the gate a string directly; the second goes through a real context and
    // the driver's constructor. Its version text is just a prefix, since Mesa appends its own
    // version number.
    const Case cases[] = {
        {"InjectedOldVersion", "", "3.2.0 Mesa 22.3.6"},
        // Mesa's compatibility context aged to 3.2: the driver's own gate ends the process.
        {"OldContext", "MESA_GL_VERSION_OVERRIDE=3.2", "3.2 (Compatibility Profile) Mesa"},
    };
    for (const Case& c : cases)
    {
        const vorn::test::CommandResult result = runChild(c.test, c.environment);
        // Code 15 tells the gate apart from the test runner's own exits, 0 for a passed or skipped
        // child and 1 for a failed one.
        EXPECT_EQ(result.status, 15) << c.test << ": " << result.output;
        EXPECT_NE(result.output.find("OpenGL version too old"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(std::string("OpeGL 3.3+ is required (your version is ") + c.versionText),
                  std::string::npos)
            << result.output;
        // The end of the message is searched for separately because more version text may stand
        // between it and the prefix checked above.
        EXPECT_NE(result.output.find("). Please upgrade the driver of your video card."), std::string::npos)
            << result.output;
        EXPECT_EQ(result.output.find("survived the version gate"), std::string::npos) << result.output;
    }
}

TEST_F(DriverGLTest, ExtensionsAreLookedUpExactly)
{
    const std::vector<std::string> names = contextExtensions();
    ASSERT_GE(names.size(), 2u);
    std::string expected;
    for (const std::string& name : names)
    {
        EXPECT_TRUE(driver()->hasExtension(name)) << name;
        // The dump puts a comma after the last name too: names A and B give "A,B,".
        expected += name + ",";
    }
    EXPECT_EQ(driver()->dumpExtensions(), expected);

    // Extension names begin with an upper-case GL_, so the lowered name is sure to differ from the
    // listed one, and a lookup that ignored case would be caught.
    std::string lower = names.front();
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(driver()->hasExtension(lower));
    EXPECT_FALSE(driver()->hasExtension("GL_VORN_not_an_extension"));
    EXPECT_FALSE(driver()->hasExtension(""));
}

TEST_F(DriverGLTest, FeaturesFollowTheExtensionsTheFormatListAndTheASTCProbe)
{
    struct Case
    {
        FeatureType feature;
        const char* extension;
    };
    const Case cases[] = {
        {FeatureType::ETC1, "GL_OES_compressed_ETC1_RGB8_texture"},
        {FeatureType::S3TC, "GL_EXT_texture_compression_s3tc"},
        {FeatureType::AMD_COMPRESSED_ATC, "GL_AMD_compressed_ATC_texture"},
        {FeatureType::PVRTC, "GL_IMG_texture_compression_pvrtc"},
        {FeatureType::IMG_FORMAT_BGRA8888, "GL_IMG_texture_format_BGRA8888"},
        {FeatureType::DISCARD_FRAMEBUFFER, "GL_EXT_discard_framebuffer"},
        {FeatureType::PACKED_DEPTH_STENCIL, "GL_OES_packed_depth_stencil"},
        {FeatureType::VAO, "vertex_array_object"},
        {FeatureType::MAPBUFFER, "GL_OES_mapbuffer"},
        {FeatureType::DEPTH24, "GL_OES_depth24"},
    };
    // The expected value comes from the driver's own hasExtension, which
    // ExtensionsAreLookedUpExactly checks against GL. The VAO entry lacks the GL_ prefix of real
    // names, so under exact lookup it answers false even where vertex arrays work.
    for (const Case& c : cases)
        EXPECT_EQ(driver()->checkForFeatureSupported(c.feature), driver()->hasExtension(c.extension))
            << c.extension;

    // GL writes as many formats as it has, so the vector must be sized from the count before the
    // list is fetched.
    std::vector<GLint> formats(static_cast<std::size_t>(integer(GL_NUM_COMPRESSED_TEXTURE_FORMATS)));
    glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    bool etc2Listed = false;
    for (GLint format : formats)
        etc2Listed |= format == 0x9278;
    EXPECT_EQ(driver()->checkForFeatureSupported(FeatureType::ETC2), etc2Listed);

    // llvmpipe decodes ASTC: the probe's block reads back as 255, 128.
    EXPECT_TRUE(driver()->checkForFeatureSupported(FeatureType::ASTC));
    // The probe creates GL objects and may provoke errors; it must leave neither a pending error
    // nor a bound 2D texture to disturb later calls.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);

    // Ten features by extension, plus ETC2 and ASTC, were checked above. Numbers that stand for no
    // feature must answer false.
    EXPECT_FALSE(driver()->checkForFeatureSupported(static_cast<FeatureType>(12)));
    EXPECT_FALSE(driver()->checkForFeatureSupported(static_cast<FeatureType>(200)));
}

TEST(DriverGLChild, ReportFeatures)
{
    if (!inChild())
        GTEST_SKIP() << "runs in a child process of DriverGLFeatures";
    vorn::test::HiddenGLContext context;
    ASSERT_TRUE(context.ok());
    DriverBase* gl = DriverBase::getInstance();
    // Both answers go on one line, which the parent searches for as a whole, so a change of this
    // format has to be made in its table too.
    std::printf("astc=%d etc2=%d\n", gl->checkForFeatureSupported(FeatureType::ASTC) ? 1 : 0,
                gl->checkForFeatureSupported(FeatureType::ETC2) ? 1 : 0);
    // The driver is destroyed by hand here because the local context dies at the end of the scope
    // and there is no fixture to order the two.
    DriverBase::destroyInstance();
}

// A lost context answers every glGetError with an error. The probe's drain of old errors
// must give up; the stand-in lets an endless drain out after a million calls, so that the
// test fails instead of hanging.
int driverGLTestErrorCalls = 0;
// The calling convention must match epoxy's function pointer. Calls 1 to 999999 report an error,
// and the millionth and later ones report none.
GLenum GLAPIENTRY driverGLTestLostContextError()
{
    return ++driverGLTestErrorCalls < 1000000 ? GLenum{0x0507} : GLenum{GL_NO_ERROR};
}

TEST_F(DriverGLTest, ASTCProbeGivesUpOnAnErrorQueueThatNeverDrains)
{
    // The driver is created before the swap, so its construction still sees the real glGetError.
    DriverGL* gl = driver();
    // Epoxy calls GL through global function pointers, so replacing this one also redirects the
    // calls made inside the driver. It is restored right after the probe, before any check or
    // TearDown can run into the fake.
    const auto saved = epoxy_glGetError;
    driverGLTestErrorCalls = 0;
    vorn::test::LogCapture cap;
    epoxy_glGetError = driverGLTestLostContextError;
    const bool supported = gl->checkForFeatureSupported(FeatureType::ASTC);
    epoxy_glGetError = saved;
    EXPECT_FALSE(supported);
    // A probe that kept draining would reach a million calls; one that gives up stays within 64.
    EXPECT_LE(driverGLTestErrorCalls, 64);
    EXPECT_TRUE(cap.contains("DriverGL: the GL error queue does not drain", 3)) << cap.text();
}

TEST(DriverGLFeatures, ASTCAndETC2FollowWhatTheContextOffers)
{
    struct Case
    {
        const char* environment;
        const char* expected;
    };
    // A minus sign tells Mesa to hide an extension, and the single quotes keep the two ASTC names
    // together as one shell value. The cases show that the two answers are independent: hiding
    // ASTC leaves etc2=1, and hiding ES3 compatibility leaves astc=1.
    const Case cases[] = {
        {"", "astc=1 etc2=1"},
        {"MESA_EXTENSION_OVERRIDE='-GL_KHR_texture_compression_astc_ldr "
         "-GL_KHR_texture_compression_astc_sliced_3d'",
         "astc=0 etc2=1"},
        {"MESA_EXTENSION_OVERRIDE='-GL_ARB_ES3_compatibility'", "astc=1 etc2=0"},
    };
    for (const Case& c : cases)
    {
        // The override has to be in the environment before Mesa sets up the context, so each case
        // gets a fresh process.
        const vorn::test::CommandResult result = runChild("ReportFeatures", c.environment);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find(c.expected), std::string::npos)
            << c.environment << ": " << result.output;
    }
}

TEST_F(DriverGLTest, FactoriesReturnOwnedObjectsOfTheRightKind)
{
    Buffer* buffer = driver()->newBuffer(48, BufferType::INDEX, BufferUsage::DYNAMIC);
    // dynamic_cast of a null pointer gives null, so this covers a missing buffer as well as one of
    // the wrong class.
    ASSERT_NE(dynamic_cast<BufferGL*>(buffer), nullptr);
    EXPECT_EQ(buffer->getSize(), 48u);
    EXPECT_EQ(buffer->getType(), BufferType::ELEMENT_ARRAY_BUFFER);
    EXPECT_EQ(buffer->getUsage(), BufferUsage::DYNAMIC);
    // A count of 1 means the caller holds the sole reference and has to release it.
    EXPECT_EQ(buffer->getReferenceCount(), 1u);
    buffer->release();

    TextureDescriptor descriptor;
    descriptor.textureType = TextureType::TEXTURE_CUBE;
    TextureBackend* cube = driver()->newTexture(descriptor);
    ASSERT_NE(dynamic_cast<TextureCubeGL*>(cube), nullptr);
    EXPECT_EQ(cube->getTextureType(), TextureType::TEXTURE_CUBE);
    cube->release();
    // For a texture type it does not know, the factory returns null, so there is nothing to
    // release.
    descriptor.textureType = static_cast<TextureType>(2);
    EXPECT_EQ(driver()->newTexture(descriptor), nullptr);

    DepthStencilState* depthStencil = driver()->newDepthStencilState();
    const DepthStencilDescriptor& info = depthStencil->getDepthStencilInfo();
    EXPECT_EQ(info.depthCompareFunction, CompareFunction::LESS);
    EXPECT_EQ(info.flags, DepthStencilFlags::ALL);
    EXPECT_EQ(info.frontFaceStencil, StencilDescriptor{});
    EXPECT_EQ(info.backFaceStencil.stencilCompareFunction, CompareFunction::ALWAYS);
    // The fresh state reports its faces as not equal, although the test has set neither of them.
    EXPECT_FALSE(depthStencil->isStencilFacesEqual());
    depthStencil->release();
}

TEST_F(DriverGLTest, BuffersUploadThroughTheirTarget)
{
    const uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t patch[3] = {70, 80, 90};
    for (BufferUsage usage : {BufferUsage::STATIC, BufferUsage::DYNAMIC})
    {
        auto* buffer = static_cast<BufferGL*>(driver()->newBuffer(8, BufferType::VERTEX, usage));
        ASSERT_NE(buffer->getHandler(), 0u);
        buffer->updateData(first, sizeof(first));
        // The patch starts at offset 2 and is 3 bytes long, so 3, 4, 5 become 70, 80, 90 and the
        // bytes on both sides stay.
        buffer->updateSubData(patch, 2, sizeof(patch));
        EXPECT_EQ(buffer->getBufferAllocateSize(), 8u);
        // The update leaves the buffer bound, and the raw queries below depend on it: they read
        // whatever is bound to GL_ARRAY_BUFFER.
        EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer->getHandler()));

        GLint glUsage = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &glUsage);
        EXPECT_EQ(glUsage, usage == BufferUsage::DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        uint8_t readBack[8] = {};
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(readBack), readBack);
        const uint8_t expected[8] = {1, 2, 70, 80, 90, 6, 7, 8};
        EXPECT_EQ(std::memcmp(readBack, expected, sizeof(expected)), 0);

        // The deleted name is forgotten: a new buffer that reuses it binds for real.
        buffer->release();
        // Deleting a bound buffer sets GL's binding to 0, and GL may hand the same name out again.
        // If the state cache still held that name as bound, the bind would be skipped and the
        // binding checked below would stay 0.
        auto* next = static_cast<BufferGL*>(driver()->newBuffer(8, BufferType::VERTEX, usage));
        next->updateData(first, sizeof(first));
        EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(next->getHandler()));
        next->release();
    }
}

TEST_F(DriverGLTest, ConfigurationGathersTheDriversFacts)
{
    ax::Configuration* configuration = ax::Configuration::getInstance();
    EXPECT_TRUE(configuration->getValue("vendor").isNull());
    EXPECT_FALSE(configuration->supportsNPOT());

    // A value already present must be replaced when the facts are gathered, not kept.
    configuration->setValue("vendor", ax::Value("stale"));
    configuration->gatherGPUInfo();
    DriverBase* gl = DriverBase::getInstance();
    EXPECT_EQ(configuration->getValue("vendor").asString(), gl->getVendor());
    EXPECT_NE(configuration->getValue("vendor").asString().find("Mesa"), std::string::npos);
    EXPECT_NE(configuration->getValue("renderer").asString().find("llvmpipe"), std::string::npos);
    EXPECT_EQ(configuration->getValue("version").asString(), gl->getVersion());
    EXPECT_EQ(configuration->getValue("glsl").asString(), gl->getShaderVersion());
    EXPECT_EQ(configuration->getValue("max_texture_size").asInt(), gl->getMaxTextureSize());
    EXPECT_EQ(configuration->getValue("max_vertex_attributes").asInt(), gl->getMaxAttributes());
    EXPECT_EQ(configuration->getValue("max_texture_units").asInt(), gl->getMaxTextureUnits());
    EXPECT_EQ(configuration->getValue("max_samples_allowed").asInt(), 0);
    EXPECT_EQ(configuration->getMaxTextureSize(), gl->getMaxTextureSize());

    EXPECT_TRUE(configuration->getValue("supports_NPOT").asBool());
    EXPECT_TRUE(configuration->supportsNPOT());
    EXPECT_TRUE(configuration->getValue("supports_ASTC").asBool());
    EXPECT_TRUE(configuration->supportsASTC());
    EXPECT_TRUE(configuration->getValue("supports_ETC2").asBool());
    EXPECT_EQ(configuration->getValue("supports_S3TC").asBool(),
              gl->checkForFeatureSupported(FeatureType::S3TC));
    EXPECT_EQ(configuration->supportsS3TC(), gl->checkForFeatureSupported(FeatureType::S3TC));
    // With true passed as the fallback, a false result has to come from a stored value and not
    // from a missing one.
    EXPECT_FALSE(configuration->getValue("supports_PVRTC").asBool(true));
    EXPECT_FALSE(configuration->getValue("supports_vertex_array_object").asBool(true));
    // These answers vary with the context, so just the type is checked: a boolean proves that the
    // key was filled in, whereas an absent key reads as null.
    for (const char* key :
         {"supports_ETC1", "supports_ATITC", "supports_BGRA8888", "supports_discard_framebuffer",
          "supports_OES_packed_depth_stencil", "supports_OES_map_buffer", "supports_OES_depth24"})
        EXPECT_EQ(configuration->getValue(key).getType(), ax::Value::Type::BOOLEAN) << key;
}

TEST(UtilsGLTest, EnumerationsConvertToOpenGL)
{
    // The table is not one to one: CONSTANT_ALPHA and ONE_MINUS_CONSTANT_ALPHA both convert to
    // GL_ONE, so after conversion they cannot be told from ONE.
    const std::pair<BlendFactor, GLenum> factors[] = {
        {BlendFactor::ZERO, GL_ZERO},
        {BlendFactor::ONE, GL_ONE},
        {BlendFactor::SRC_COLOR, GL_SRC_COLOR},
        {BlendFactor::ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},
        {BlendFactor::SRC_ALPHA, GL_SRC_ALPHA},
        {BlendFactor::ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {BlendFactor::DST_COLOR, GL_DST_COLOR},
        {BlendFactor::ONE_MINUS_DST_COLOR, GL_ONE_MINUS_DST_COLOR},
        {BlendFactor::DST_ALPHA, GL_DST_ALPHA},
        {BlendFactor::ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA},
        {BlendFactor::CONSTANT_ALPHA, GL_ONE},
        {BlendFactor::SRC_ALPHA_SATURATE, GL_SRC_ALPHA_SATURATE},
        {BlendFactor::ONE_MINUS_CONSTANT_ALPHA, GL_ONE},
        {BlendFactor::BLEND_COLOR, 0x8005},
    };
    for (const auto& [factor, gl] : factors)
        EXPECT_EQ(UtilsGL::toGLBlendFactor(factor), gl) << static_cast<int>(factor);

    // The position in the array is the enumerator's number, so 2 has to give GL_LEQUAL. Reordering
    // the enumeration breaks this test, as it does for the two tables below.
    const GLenum compares[] = {GL_NEVER,  GL_LESS,  GL_LEQUAL,   GL_GREATER,
                               GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(UtilsGL::toGLCompareFunction(static_cast<CompareFunction>(i)), compares[i]) << i;
    // Numbers 4 and 5 map to the wrapping forms, with which a stencil value at its maximum goes to
    // 0 instead of staying there.
    const GLenum operations[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(UtilsGL::toGLStencilOperation(static_cast<StencilOperation>(i)), operations[i]) << i;
    const GLenum primitives[] = {GL_POINTS,     GL_LINES,     GL_LINE_LOOP,
                                 GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(UtilsGL::toGLPrimitiveType(static_cast<PrimitiveType>(i)), primitives[i]) << i;

    EXPECT_EQ(UtilsGL::toGLCullMode(CullMode::BACK), static_cast<GLenum>(GL_BACK));
    EXPECT_EQ(UtilsGL::toGLCullMode(CullMode::FRONT), static_cast<GLenum>(GL_FRONT));
    EXPECT_EQ(UtilsGL::toGLFrontFace(Winding::CLOCK_WISE), static_cast<GLenum>(GL_CW));
    EXPECT_EQ(UtilsGL::toGLIndexType(IndexFormat::U_SHORT), static_cast<GLenum>(GL_UNSIGNED_SHORT));
    EXPECT_EQ(UtilsGL::toGLIndexType(IndexFormat::U_INT), static_cast<GLenum>(GL_UNSIGNED_INT));
    EXPECT_EQ(UtilsGL::toGLBufferType(BufferType::PIXEL_PACK_BUFFER),
              static_cast<GLenum>(GL_PIXEL_PACK_BUFFER));
    EXPECT_EQ(UtilsGL::toGLShaderType(ShaderStage::FRAGMENT), static_cast<GLenum>(GL_FRAGMENT_SHADER));
    // The size is the number of components, as glVertexAttribPointer expects, not bytes: INT3
    // gives 3, not 12.
    EXPECT_EQ(UtilsGL::getGLAttributeSize(VertexFormat::UBYTE4), 4);
    EXPECT_EQ(UtilsGL::getGLAttributeSize(VertexFormat::INT3), 3);
    EXPECT_EQ(UtilsGL::getGLAttributeSize(VertexFormat::FLOAT), 1);
    EXPECT_EQ(UtilsGL::toGLAttributeType(VertexFormat::UBYTE4), static_cast<GLenum>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(UtilsGL::toGLAttributeType(VertexFormat::INT2), static_cast<GLenum>(GL_INT));
    EXPECT_EQ(UtilsGL::toGLAttributeType(VertexFormat::FLOAT4), static_cast<GLenum>(GL_FLOAT));
}

} // namespace
