/*
 * Checks that the OpenGL state cache holds back calls that would repeat the current state, and
 * lets them through again once a value changes, a binding is forgotten or the cache is reset. The
 * tests drive it directly or through the driver's pipeline, depth-stencil, buffer and texture
 * objects. GLCallCounter tells which calls reached OpenGL, and queries to OpenGL tell what state
 * they left. The cache outlives a single test, so each teardown resets it.
 */
#include "engine/renderer/backend/opengl/GLStateCache.h"

#include "engine/renderer/backend/Types.h"
#include "engine/renderer/backend/opengl/BufferGL.h"
#include "engine/renderer/backend/opengl/DepthStencilStateGL.h"
#include "engine/renderer/backend/opengl/DriverGL.h"
#include "engine/renderer/backend/opengl/RenderPipelineGL.h"
#include "engine/renderer/backend/opengl/Texture2DGL.h"
#include "tests/support/GLCallCounter.h"
#include "tests/support/GLTestFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

using namespace ax::backend;
using vorn::test::GLCallCounter;

class StateCacheTest : public vorn::test::GLDriverTest
{
protected:
    // The driver goes first, so that anything its destruction still records in the cache is wiped
    // by the reset after it.
    void TearDown() override
    {
        DriverBase::destroyInstance();
        GLStateCache::reset();
        GLDriverTest::TearDown();
    }

    // Asks OpenGL itself and not the cache, so a call wrongly held back shows up as an old value.
    // The value starts at 0 because glGetIntegerv writes nothing when it fails.
    static GLint integer(GLenum name)
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
};

// The same objects with unchanged state, as a frame that draws the same scene again.
struct SteadyFrame
{
    // The casts are unchecked and rely on the driver being the OpenGL one. Each object made here
    // carries a reference that the destructor gives back.
    explicit SteadyFrame(DriverGL* driver)
    {
        depthStencil = static_cast<DepthStencilStateGL*>(driver->newDepthStencilState());
        pipeline = static_cast<RenderPipelineGL*>(driver->newRenderPipeline());
        vertices = static_cast<BufferGL*>(driver->newBuffer(64, BufferType::VERTEX, BufferUsage::DYNAMIC));
        indices = static_cast<BufferGL*>(driver->newBuffer(12, BufferType::INDEX, BufferUsage::STATIC));
        uniforms = static_cast<BufferGL*>(driver->newBuffer(16, BufferType::UNIFORM, BufferUsage::DYNAMIC));
        TextureDescriptor descriptor;
        descriptor.width = 4;
        descriptor.height = 4;
        texture = static_cast<Texture2DGL*>(driver->newTexture(descriptor));
        texture->updateData(pixels, 4, 4, 0);

        DepthStencilDescriptor depthInfo;
        depthInfo.frontFaceStencil.stencilCompareFunction = CompareFunction::EQUAL;
        depthInfo.frontFaceStencil.readMask = 0xFF;
        depthInfo.frontFaceStencil.writeMask = 0xFF;
        // With equal records for both faces, apply uses the stencil calls that set both faces at
        // once.
        depthInfo.backFaceStencil = depthInfo.frontFaceStencil;
        depthStencil->update(depthInfo);
        blend.blendDescriptor.blendEnabled = true;
        blend.blendDescriptor.sourceRGBBlendFactor = BlendFactor::SRC_ALPHA;
        blend.blendDescriptor.destinationRGBBlendFactor = BlendFactor::ONE_MINUS_SRC_ALPHA;
    }

    ~SteadyFrame()
    {
        // The casts give the list one element type, which the loop needs to deduce it.
        for (ax::Object* object : {static_cast<ax::Object*>(depthStencil), static_cast<ax::Object*>(pipeline),
                                   static_cast<ax::Object*>(vertices), static_cast<ax::Object*>(indices),
                                   static_cast<ax::Object*>(uniforms), static_cast<ax::Object*>(texture)})
            object->release();
    }

    // Sets each piece of state to one value per run. If a run set the same state to two values in
    // turn, both calls would be real changes every time and a repeated run could never be silent.
    void run()
    {
        GLStateCache& cache = GLStateCache::current();
        cache.bindFramebuffer(0);
        cache.viewport(0, 0, 64, 64);
        cache.frontFace(Winding::COUNTER_CLOCK_WISE);
        cache.enable(GL_SCISSOR_TEST);
        cache.disable(GL_CULL_FACE);
        cache.useProgram(0);
        pipeline->update(nullptr, blend);
        depthStencil->apply(1, 1);
        vertices->updateData(vertexBytes, sizeof(vertexBytes));
        indices->updateData(indexBytes, sizeof(indexBytes));
        uniforms->updateSubData(vertexBytes, 0, 16);
        // Binding the indexed slot also sets the generic uniform binding. Using the same buffer
        // for the upload and the slot lets the next run find that binding unchanged.
        cache.bindUniformBufferBase(0, uniforms->getHandler());
        for (uint32_t attribute = 0; attribute < 3; ++attribute)
        {
            cache.enableVertexAttribArray(attribute);
            // Attributes 0 and 1 advance per vertex and attribute 2 once per instance. The mix
            // needs a record per attribute: one shared divisor would change within every run.
            cache.vertexAttribDivisor(attribute, attribute == 2 ? 1 : 0);
        }
        cache.disableVertexAttribArray(3);
        // Switching units would be a real change each frame: the frame keeps to one unit.
        cache.bindTextureToUnit(0, GL_TEXTURE_2D, static_cast<uint32_t>(texture->getHandler()));
    }

    DepthStencilStateGL* depthStencil;
    RenderPipelineGL* pipeline;
    BufferGL* vertices;
    BufferGL* indices;
    BufferGL* uniforms;
    Texture2DGL* texture;
    PipelineDescriptor blend;
    // The arrays fit the objects made above: 64 bytes are 4 x 4 pixels of 4 bytes, and the vertex
    // and index arrays have the sizes of their buffers.
    uint8_t pixels[64] = {};
    uint8_t vertexBytes[64] = {};
    uint8_t indexBytes[12] = {};
};

TEST_F(StateCacheTest, ASteadyFrameReachesOpenGLOnlyOnce)
{
    SteadyFrame frame(_driver);
    GLCallCounter counter;
    frame.run();
    const int firstFrame = counter.stateCalls();
    // Shows that the first run really reaches OpenGL; without this, the zero below would also hold
    // for a counter that sees nothing.
    EXPECT_GT(firstFrame, 20);

    counter.clear();
    frame.run();
    // A second repeat also catches state that would differ from one run to the next.
    frame.run();
    std::string reached;
    for (const auto& [name, calls] : GLCallCounter::counts())
        reached += name + " " + std::to_string(calls) + "; ";
    EXPECT_EQ(counter.stateCalls(), 0) << reached;
}

TEST_F(StateCacheTest, ResetStateMakesEveryCachedCallReachOpenGLAgain)
{
    SteadyFrame frame(_driver);
    frame.run();
    GLCallCounter counter;
    frame.run();
    // Proves that the cache already holds the whole frame, so the calls counted below come from
    // the reset. The count is zero here, and the counter needs no clearing.
    ASSERT_EQ(counter.stateCalls(), 0);

    _driver->resetState();
    // OpenGL still has these very values from the earlier runs, so the calls go out because the
    // cache has forgotten them, not because anything changed.
    frame.run();
    EXPECT_GT(counter.stateCalls(), 20);
    EXPECT_EQ(counter.count("glBindFramebuffer"), 1);
    EXPECT_EQ(counter.count("glViewport"), 1);
    EXPECT_EQ(counter.count("glBlendFuncSeparate"), 1);
}

TEST_F(StateCacheTest, ASecondPipelineUpdateWithTheSameBlendIssuesNoCall)
{
    auto* pipeline = static_cast<RenderPipelineGL*>(_driver->newRenderPipeline());
    PipelineDescriptor descriptor;
    descriptor.blendDescriptor.blendEnabled = true;
    // OpenGL starts with GL_FUNC_ADD, so reading back another equation proves that the call
    // arrived.
    descriptor.blendDescriptor.rgbBlendOperation = BlendOperation::REVERSE_SUBTRACT;
    descriptor.blendDescriptor.sourceAlphaBlendFactor = BlendFactor::DST_ALPHA;
    descriptor.blendDescriptor.writeMask = ColorWriteMask::RED | ColorWriteMask::ALPHA;

    GLCallCounter counter;
    pipeline->update(nullptr, descriptor);
    // One call each for the enable state, the blend equation, the blend function and the colour
    // mask.
    EXPECT_EQ(counter.stateCalls(), 4);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_DST_ALPHA);
    // OpenGL writes four values in the order red, green, blue, alpha, so RED | ALPHA reads back as
    // true, false, false, true.
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
    EXPECT_EQ(mask[1], GL_FALSE);
    EXPECT_EQ(mask[2], GL_FALSE);
    EXPECT_EQ(mask[3], GL_TRUE);

    counter.clear();
    pipeline->update(nullptr, descriptor);
    EXPECT_EQ(counter.stateCalls(), 0);

    // Blending off: only the enable state and the mask are set.
    descriptor.blendDescriptor.blendEnabled = false;
    pipeline->update(nullptr, descriptor);
    // The counter still stands at zero from the repeated update, so these counts belong to the
    // update that turned blending off.
    EXPECT_EQ(counter.count("glDisable"), 1);
    EXPECT_EQ(counter.count("glBlendFuncSeparate"), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    pipeline->release();
}

TEST_F(StateCacheTest, EqualStencilRecordsUseTheOneCallFormsAndDifferentOnesThePerFaceForms)
{
    auto* state = static_cast<DepthStencilStateGL*>(_driver->newDepthStencilState());
    DepthStencilDescriptor descriptor;
    descriptor.frontFaceStencil.stencilCompareFunction = CompareFunction::GREATER;
    descriptor.frontFaceStencil.depthStencilPassOperation = StencilOperation::REPLACE;
    descriptor.frontFaceStencil.readMask = 0x0F;
    descriptor.frontFaceStencil.writeMask = 0x3C;
    descriptor.backFaceStencil = descriptor.frontFaceStencil;
    state->update(descriptor);
    EXPECT_TRUE(state->isStencilFacesEqual());

    GLCallCounter counter;
    // The arguments are the reference values of the front and back face. The one-call form has
    // room for one, so with equal records 5 goes to both faces and 9 is not used.
    state->apply(5, 9);
    EXPECT_EQ(counter.count("glStencilFunc"), 1);
    EXPECT_EQ(counter.count("glStencilOp"), 1);
    EXPECT_EQ(counter.count("glStencilMask"), 1);
    EXPECT_EQ(counter.count("glStencilFuncSeparate") + counter.count("glStencilOpSeparate") +
                  counter.count("glStencilMaskSeparate"),
              0);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(integer(GL_STENCIL_FUNC), GL_GREATER);
    EXPECT_EQ(integer(GL_STENCIL_BACK_FUNC), GL_GREATER);
    EXPECT_EQ(integer(GL_STENCIL_REF), 5);
    EXPECT_EQ(integer(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_PASS), GL_REPLACE);
    EXPECT_EQ(integer(GL_STENCIL_BACK_WRITEMASK), 0x3C);

    // Only the first record's write mask changes.
    descriptor.frontFaceStencil.writeMask = 0x01;
    state->update(descriptor);
    EXPECT_FALSE(state->isStencilFacesEqual());
    counter.clear();
    // The write masks are now 0x01 in front and 0x3C behind, so the faces are set one by one and
    // the back face gets its own reference value, 9.
    state->apply(5, 9);
    EXPECT_EQ(counter.count("glStencilMask"), 0);
    EXPECT_GT(counter.count("glStencilMaskSeparate"), 0);
    EXPECT_EQ(integer(GL_STENCIL_WRITEMASK), 0x01);
    EXPECT_EQ(integer(GL_STENCIL_BACK_WRITEMASK), 0x3C);
    EXPECT_EQ(integer(GL_STENCIL_REF), 5);
    EXPECT_EQ(integer(GL_STENCIL_BACK_REF), 9);

    // Back to equal records: the one-call form must reach OpenGL although its values repeat
    // the first apply, since the faces were set apart in between.
    descriptor.frontFaceStencil.writeMask = 0x3C;
    state->update(descriptor);
    counter.clear();
    state->apply(5, 9);
    EXPECT_EQ(counter.count("glStencilMask"), 1);
    EXPECT_EQ(integer(GL_STENCIL_WRITEMASK), 0x3C);
    // The one-call form has put 5 over the 9 that the per-face calls had left on the back face.
    EXPECT_EQ(integer(GL_STENCIL_BACK_REF), 5);
    state->release();
}

TEST_F(StateCacheTest, DepthFlagsDriveTheDepthAndStencilState)
{
    auto* state = static_cast<DepthStencilStateGL*>(_driver->newDepthStencilState());
    // One row: the flags and depth function given to the state object, then what OpenGL must
    // report after apply.
    struct Case
    {
        DepthStencilFlags flags;
        CompareFunction depthFunction;
        bool depthTest;
        GLboolean depthWrite;
        bool stencilTest;
        GLint glFunction;
    };
    const Case cases[] = {
        {DepthStencilFlags::ALL, CompareFunction::LESS, true, GL_TRUE, true, GL_LESS},
        {DepthStencilFlags::DEPTH_TEST, CompareFunction::GREATER_EQUAL, true, GL_FALSE, false, GL_GEQUAL},
        {DepthStencilFlags::DEPTH_WRITE, CompareFunction::NOT_EQUAL, false, GL_TRUE, false, GL_NOTEQUAL},
        {DepthStencilFlags::STENCIL_TEST, CompareFunction::LESS_EQUAL, false, GL_FALSE, true, GL_LEQUAL},
    };
    // All rows share one state object, so a row must also switch off what the row before switched
    // on: after ALL, the DEPTH_TEST row has to clear both depth writing and the stencil test.
    for (const Case& c : cases)
    {
        DepthStencilDescriptor descriptor;
        descriptor.flags = c.flags;
        descriptor.depthCompareFunction = c.depthFunction;
        state->update(descriptor);
        state->apply(0, 0);
        GLboolean depthWrite = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depthTest) << static_cast<int>(c.flags);
        EXPECT_EQ(depthWrite, c.depthWrite) << static_cast<int>(c.flags);
        EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST) == GL_TRUE, c.stencilTest) << static_cast<int>(c.flags);
        // The function is expected even where the depth test is off: the DEPTH_WRITE row still
        // gives GL_NOTEQUAL.
        EXPECT_EQ(integer(GL_DEPTH_FUNC), c.glFunction) << static_cast<int>(c.flags);
    }

    // The last row left the stencil test on, so this call has something to turn off.
    DepthStencilStateGL::disableDepthStencil();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    state->release();
}

TEST_F(StateCacheTest, ForgottenBindingsReachOpenGLAgain)
{
    GLStateCache& cache = GLStateCache::current();
    GLuint names[2] = {};
    glGenTextures(2, names);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);

    GLCallCounter counter;
    // Texture bindings belong to the active unit, so the unit is fixed before the binds are
    // counted.
    cache.activeTexture(0);
    cache.bindTexture(GL_TEXTURE_2D, names[0]);
    cache.bindTexture(GL_TEXTURE_2D, names[0]);
    EXPECT_EQ(counter.count("glBindTexture"), 1);
    // Drops the cache's record while the texture still exists. Deleting a texture needs the same
    // step: OpenGL unbinds it and may hand out its name again, and a stale record would then hold
    // back the bind of the new texture.
    cache.invalidateTexture(names[0]);
    cache.bindTexture(GL_TEXTURE_2D, names[0]);
    EXPECT_EQ(counter.count("glBindTexture"), 2);

    cache.bindBuffer(BufferType::ARRAY_BUFFER, buffer);
    // The name matches but the target does not, so the array binding stays recorded and the next
    // bind is held back. The count remains 1 until the right target is invalidated.
    cache.invalidateBuffer(BufferType::ELEMENT_ARRAY_BUFFER, buffer);
    cache.bindBuffer(BufferType::ARRAY_BUFFER, buffer);
    EXPECT_EQ(counter.count("glBindBuffer"), 1);
    cache.invalidateBuffer(BufferType::ARRAY_BUFFER, buffer);
    cache.bindBuffer(BufferType::ARRAY_BUFFER, buffer);
    EXPECT_EQ(counter.count("glBindBuffer"), 2);

    // A deleted buffer loses its indexed binding too: the same name binds again.
    cache.bindUniformBufferBase(0, buffer);
    cache.bindUniformBufferBase(0, buffer);
    EXPECT_EQ(counter.count("glBindBufferBase"), 1);
    cache.invalidateBuffer(BufferType::UNIFORM_BUFFER, buffer);
    cache.bindUniformBufferBase(0, buffer);
    EXPECT_EQ(counter.count("glBindBufferBase"), 2);

    // Units past the cached 16 bind every time, and land on the right unit.
    counter.clear();
    cache.bindTextureToUnit(20, GL_TEXTURE_2D, names[0]);
    cache.bindTextureToUnit(20, GL_TEXTURE_2D, names[0]);
    EXPECT_EQ(counter.count("glBindTexture"), 2);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + 20);
    // This query answers for the active unit, so it depends on unit 20 having been selected, as
    // checked just above.
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(names[0]));

    // Uncached capabilities pass straight through.
    counter.clear();
    cache.enable(GL_POLYGON_OFFSET_FILL);
    cache.enable(GL_POLYGON_OFFSET_FILL);
    EXPECT_EQ(counter.count("glEnable"), 2);
    // Deleted directly, without telling the cache; the reset in TearDown drops the records that
    // still hold these names.
    glDeleteTextures(2, names);
    glDeleteBuffers(1, &buffer);
}

TEST_F(StateCacheTest, UniformBufferBaseAlsoBindsTheGenericTarget)
{
    GLStateCache& cache = GLStateCache::current();
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    cache.bindBuffer(BufferType::UNIFORM_BUFFER, buffers[0]);
    cache.bindUniformBufferBase(0, buffers[1]);
    EXPECT_EQ(integer(GL_UNIFORM_BUFFER_BINDING), static_cast<GLint>(buffers[1]));
    // glBindBufferBase has moved the generic binding to the second buffer. If the cache did not
    // record that, it would take the first one as still bound and hold this call back, and later
    // uploads to the generic target would go into the wrong buffer.
    cache.bindBuffer(BufferType::UNIFORM_BUFFER, buffers[0]);
    EXPECT_EQ(integer(GL_UNIFORM_BUFFER_BINDING), static_cast<GLint>(buffers[0]));
    glDeleteBuffers(2, buffers);
}

} // namespace
