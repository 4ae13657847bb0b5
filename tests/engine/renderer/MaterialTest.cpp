/*
 * Checks how materials described in text files reach the renderer: parsing, inherited render
 * state, uniforms and samplers, matrices, cloning and drawing. Each test but one step of the last
 * writes a small material file and loads it through a fixture helper: fromFile() takes the text as
 * it stands, while withShaders() puts working GLSL into the loaded tree first, for tests that need
 * a program state. Results are read back from the renderer's current values, the uniform bytes and
 * texture slots of a pass's program state, reference counts and the captured log. The two tests
 * that call bindPass() first set renderer values that differ from the ones they expect.
 */
#include "engine/renderer/Material.h"

#include "engine/base/Properties.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Pass.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Technique.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/ProgramState.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using ax::backend::BlendFactor;
using ax::backend::CompareFunction;
using ax::backend::CullMode;
using ax::backend::Winding;

constexpr int kMaterialTestWarn = static_cast<int>(ax::LogLevel::Warn);

// Every matrix the pass writes, a sampler pair, and two uniforms a file can set.
constexpr const char* kMaterialTestVertex = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
out vec3 v_normal;
out vec4 v_tint;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
    mat4 u_MVMatrix;
    mat4 u_PMatrix;
    mat3 u_NormalMatrix;
    vec4 u_tint;
    float u_scale;
};
void main()
{
    v_normal = u_NormalMatrix * a_normal;
    v_tint = u_tint * u_scale;
    gl_Position = (u_MVPMatrix * a_position + u_PMatrix * (u_MVMatrix * a_position)) * 0.5;
}
)";

// Both samplers and both varyings feed the output colour. A GLSL compiler may drop a sampler that
// has no effect on the result, and its location could then no longer be looked up by name.
constexpr const char* kMaterialTestFragment = R"(#version 300 es
precision mediump float;
in vec3 v_normal;
in vec4 v_tint;
uniform sampler2D u_tex0;
uniform sampler2D u_normalTex;
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = texture(u_tex0, vec2(0.5)) + texture(u_normalTex, vec2(0.5)) + vec4(v_normal, 0.0) + v_tint;
}
)";

// The five renderer values a pass saves and restores.
struct RendererValues
{
    bool depthTest;
    CompareFunction compare;
    CullMode cull;
    Winding winding;
    bool depthWrite;
    // Lets a whole snapshot be compared in one EXPECT_EQ. A field added to the struct joins the
    // comparison by itself, but valuesOf() and setValues() have to be extended by hand.
    bool operator==(const RendererValues&) const = default;
};

RendererValues valuesOf(ax::Renderer* r)
{
    // The initialiser is positional and must follow the field order of RendererValues. Two of the
    // fields are bool, so swapping those would still compile.
    return {r->getDepthTest(), r->getDepthCompareFunction(), r->getCullMode(), r->getWinding(),
            r->getDepthWrite()};
}

// Puts the renderer into a chosen state before a bind, so that a value the bind leaves untouched
// shows up as a mismatch rather than passing by luck.
void setValues(ax::Renderer* r, const RendererValues& v)
{
    r->setDepthTest(v.depthTest);
    r->setDepthCompareFunction(v.compare);
    r->setCullMode(v.cull);
    r->setWinding(v.winding);
    r->setDepthWrite(v.depthWrite);
}

// Replaces the sources of every "shader" namespace below p: one line of a file cannot hold
// them.
void setShaderSources(ax::Properties* p)
{
    // The shader blocks sit three levels down, below material, technique and pass, so the walk
    // calls itself for each child.
    for (ax::Properties* child : p->getNamespaces())
    {
        if (std::strcmp(child->getNamespace(), "shader") == 0)
        {
            // Only keys the file already has are overwritten. A shader block written without a
            // fragmentShader stays incomplete, and pass p4 in ShadersUniformsAndSamplers depends
            // on that.
            if (child->exists("vertexShader"))
                child->setString("vertexShader", kMaterialTestVertex);
            if (child->exists("fragmentShader"))
                child->setString("fragmentShader", kMaterialTestFragment);
        }
        setShaderSources(child);
    }
}

// Copies size bytes of the named uniform out of the program state's CPU-side buffer. An unknown
// name or a range past the end gives an empty vector, which compares unequal to any non-empty
// expectation, so a missing uniform fails the test instead of reading out of bounds.
std::vector<uint8_t> uniformBytes(ax::backend::ProgramState* state, const char* name, std::size_t size)
{
    const ax::backend::UniformLocation location = state->getUniformLocation(name);
    std::size_t vertexSize = 0;
    const char* buffer = state->getVertexUniformBuffer(vertexSize);
    // The sign checks come first because the sum is cast to an unsigned type: a negative position
    // would turn into a huge number there.
    if (location.location < 0 || location.offset < 0 ||
        static_cast<std::size_t>(location.location + location.offset) + size > state->getUniformBufferSize())
        return {};
    const char* start = buffer + location.location + location.offset;
    return std::vector<uint8_t>(start, start + size);
}

// Gives the raw bytes of floats in the form uniformBytes() returns, so that the comparison is
// exact to the bit. Use it only for values that are stored unchanged; computed ones need a
// tolerance.
std::vector<uint8_t> bytesOf(const float* values, std::size_t count)
{
    const auto* start = reinterpret_cast<const uint8_t*>(values);
    return std::vector<uint8_t>(start, start + count * sizeof(float));
}

// Returns the first texture unit bound to the sampler, or -1 when the program state holds no
// texture for its location. No valid unit is negative, so -1 cannot be mistaken for one.
int32_t unitOf(ax::backend::ProgramState* state, const char* sampler)
{
    const auto location = state->getUniformLocation(sampler);
    auto it = state->getTextureInfos().find(location.location);
    if (it == state->getTextureInfos().end() || it->second.slots.empty())
        return -1;
    return it->second.slots[0];
}

// Adds material loading to the director fixture. The log capture is a member, so it exists before
// SetUp() runs and also holds what start-up logs; tests that count messages or expect an empty log
// clear it first.
class MaterialTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp() only leaves that function. The macro makes this one
        // return too, before a director that was not set up is used.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        _renderer = _director->getRenderer();
        // Lets material files name textures by a bare file name: "tex.png" is looked up in the
        // directory writePng() writes to.
        ax::FileUtils::getInstance()->setDefaultResourceRootPath(_dir.path());
    }

    ax::Material* fromFile(const std::string& text)
    {
        const std::string path = _dir.write("m.material", text);
        return ax::Material::createWithFilename(path);
    }

    // The file's first material with the test's shader sources set on the loaded tree.
    ax::Material* withShaders(const std::string& text)
    {
        const std::string path = _dir.write("s.material", text);
        std::unique_ptr<ax::Properties> tree(ax::Properties::createNonRefCounted(path));
        // A file that cannot be loaded or holds no namespace gives null, which callers catch with
        // ASSERT_NE before they use the material.
        if (!tree || tree->getNamespaces().empty())
            return nullptr;
        setShaderSources(tree.get());
        // The tree is still alive while the material is built from it and is destroyed on return,
        // so callers work with a material whose source tree is gone.
        return ax::Material::createWithProperties(tree->getNamespaces()[0]);
    }

    // Makes a solid red 4x4 image with ImageMagick's convert. It returns false when the command
    // fails, for instance because the tool is not installed, so the caller should assert on it.
    bool writePng(const std::string& name)
    {
        return vorn::test::runCommand(
                   "convert -size 4x4 xc:red PNG24:" + vorn::test::shellQuote(_dir.file(name)) + " 2>&1")
                   .status == 0;
    }

    ax::Renderer* _renderer = nullptr;
    vorn::test::LogCapture _log;
};

TEST_F(MaterialTest, BindPassRestoresADefaultForEveryBitThatIsNotSet)
{
    ax::Material* material = fromFile("material m\n{\n  technique t\n  {\n    pass p\n    {\n"
                                      "      renderState\n      {\n        depthTest = false\n      }\n"
                                      "    }\n  }\n}\n");
    ASSERT_NE(material, nullptr);
    ax::Pass* pass = material->getTechnique()->getPassByIndex(0);
    ASSERT_NE(pass, nullptr);
    // Each value is the opposite of what the test expects afterwards. The file sets only
    // depthTest, so the other four can change only if the bind writes defaults for them.
    setValues(_renderer, {true, CompareFunction::GREATER, CullMode::FRONT, Winding::CLOCK_WISE, true});
    ax::MeshCommand command;
    // Blend state goes into the command's pipeline descriptor, not into the renderer, so it is
    // primed separately. This is a reference: the bind's changes show through it.
    auto& blend = command.getPipelineDescriptor().blendDescriptor;
    blend.blendEnabled = false;
    blend.sourceRGBBlendFactor = blend.sourceAlphaBlendFactor = BlendFactor::DST_COLOR;
    blend.destinationRGBBlendFactor = blend.destinationAlphaBlendFactor = BlendFactor::SRC_COLOR;

    pass->getRenderState().bindPass(pass, &command);

    EXPECT_TRUE(blend.blendEnabled);
    EXPECT_EQ(blend.sourceRGBBlendFactor, BlendFactor::ONE);
    EXPECT_EQ(blend.sourceAlphaBlendFactor, BlendFactor::ONE);
    EXPECT_EQ(blend.destinationRGBBlendFactor, BlendFactor::ZERO);
    EXPECT_EQ(blend.destinationAlphaBlendFactor, BlendFactor::ZERO);
    EXPECT_EQ(valuesOf(_renderer), (RendererValues{false, CompareFunction::LESS, CullMode::BACK,
                                                   Winding::COUNTER_CLOCK_WISE, false}));
}

// Takes three snapshots during one render(): before the pass, while it is active and after it. The
// second must show the values from the file and the third must equal the first.
TEST_F(MaterialTest, DrawingAPassPutsTheFiveRendererValuesBack)
{
    ax::Material* material =
        withShaders("material m {\n  technique t {\n    pass p {\n      shader {\n"
                    "        vertexShader = v\n        fragmentShader = f\n      }\n"
                    "      renderState {\n        depthTest = false\n        cullFaceSide = "
                    "FRONT\n        frontFace = CW\n        depthWrite = true\n"
                    "        depthFunc = ALWAYS\n      }\n    }\n  }\n}\n");
    ASSERT_NE(material, nullptr);
    ax::Pass* pass = material->getTechnique()->getPassByIndex(0);
    ASSERT_NE(pass->getProgramState(), nullptr) << _log.text();

    auto* driver = ax::backend::DriverBase::getInstance();
    const float vertices[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    ax::backend::Buffer* vertexBuffer = driver->newBuffer(sizeof(vertices), ax::backend::BufferType::VERTEX,
                                                          ax::backend::BufferUsage::STATIC);
    ax::backend::Buffer* indexBuffer =
        driver->newBuffer(sizeof(indices), ax::backend::BufferType::INDEX, ax::backend::BufferUsage::STATIC);
    vertexBuffer->updateData(vertices, sizeof(vertices));
    indexBuffer->updateData(indices, sizeof(indices));

    // Filled in queue order: seen[0] by the callback added before the draw, seen[1] by the wrapped
    // before-callback, seen[2] by the callback added after it.
    std::vector<RendererValues> seen;
    ax::MeshCommand command;
    _renderer->addCallbackCommand([&] { seen.push_back(valuesOf(_renderer)); });
    material->draw(std::span<ax::MeshCommand>(&command, 1), 0.0f, vertexBuffer, indexBuffer,
                   ax::backend::PrimitiveType::TRIANGLE, ax::backend::IndexFormat::U_SHORT, 6, ax::Mat4());
    // draw() has already installed its own before-callback, so that one is captured and called
    // first. Without inner() the pass would not be bound, and the snapshot would show the state
    // from before it.
    command.setBeforeCallback(
        [&, inner = command.getBeforeCallback()]
        {
            inner();
            seen.push_back(valuesOf(_renderer));
        });
    _renderer->addCallbackCommand([&] { seen.push_back(valuesOf(_renderer)); });
    const unsigned int batches = _renderer->getDrawnBatches();
    _renderer->render();
    // The queued command uses both buffers until render() has run, so this reference is given up
    // only now.
    vertexBuffer->release();
    indexBuffer->release();

    // Fatal on purpose: the checks below index seen, and a callback that did not run would leave
    // it too short.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(_renderer->getDrawnBatches(), batches + 1);
    EXPECT_EQ(seen[1],
              (RendererValues{false, CompareFunction::ALWAYS, CullMode::FRONT, Winding::CLOCK_WISE, true}));
    EXPECT_EQ(seen[2], seen[0]);
}

// Spreads state over material, technique and pass to show which level wins, how values are spelled
// and what unknown input does. An unknown key such as foo or an unknown value such as sometimes is
// logged as a warning, and loading goes on.
TEST_F(MaterialTest, RenderStateKeysAndValues)
{
    ax::Material* material =
        fromFile("material m {\n"
                 "  renderState {\n    blendSrc = SRC_ALPHA\n    blendDst = ONE_MINUS_SRC_ALPHA\n"
                 "    depthFunc = lequal\n    foo = 1\n  }\n"
                 "  technique t {\n"
                 "    renderState {\n      blend = TRUE\n    }\n"
                 "    pass p {\n      renderState {\n        blendSrc = one\n"
                 "        depthFunc = sometimes\n        cullFace = true\n      }\n    }\n"
                 "  }\n}\n");
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(_log.contains("Unsupported render state string 'foo'.", kMaterialTestWarn)) << _log.text();
    EXPECT_TRUE(_log.contains("'sometimes'", kMaterialTestWarn)) << _log.text();
    // The file says lequal in lower case, so the case of the value does not matter.
    EXPECT_EQ(material->getRenderState().getStateBlock().depthFunction, CompareFunction::LESS_EQUAL);

    ax::Pass* pass = material->getTechnique()->getPassByIndex(0);
    // The unknown value falls back to LESS and still counts as set by the pass: after the bind the
    // renderer has LESS, not the material's LESS_EQUAL.
    EXPECT_EQ(pass->getRenderState().getStateBlock().depthFunction, CompareFunction::LESS);
    setValues(_renderer, {true, CompareFunction::GREATER, CullMode::FRONT, Winding::CLOCK_WISE, true});
    ax::MeshCommand command;
    pass->getRenderState().bindPass(pass, &command);
    const auto& blend = command.getPipelineDescriptor().blendDescriptor;
    // Both factors travel with their bit: the pass's ZERO replaces the material's
    // destination too.
    EXPECT_EQ(blend.sourceRGBBlendFactor, BlendFactor::ONE);
    EXPECT_EQ(blend.sourceAlphaBlendFactor, BlendFactor::ONE);
    EXPECT_EQ(blend.destinationRGBBlendFactor, BlendFactor::ZERO);
    EXPECT_EQ(blend.destinationAlphaBlendFactor, BlendFactor::ZERO);
    EXPECT_FALSE(blend.blendEnabled);
    // An enabled cull face changes nothing by itself: no side given, so BACK.
    EXPECT_EQ(_renderer->getCullMode(), CullMode::BACK);
    EXPECT_EQ(_renderer->getDepthCompareFunction(), CompareFunction::LESS);

    // Forcing the 2D queue keeps blending on although the material is marked opaque. Once the
    // force is lifted, the opaque setting takes effect and blending goes off.
    material->setForce2DQueue(true);
    material->setTransparent(false);
    EXPECT_TRUE(material->getRenderState().getStateBlock().blendEnabled);
    material->setForce2DQueue(false);
    EXPECT_FALSE(material->getRenderState().getStateBlock().blendEnabled);
}

// Four passes cover the shader block: p1 has uniforms, an auto binding and faulty samplers, p2
// shares a texture name with p1, p3 has an unknown block ahead of its shader, and p4 lacks a
// fragment shader. The faulty samplers leave p1 usable, whereas p3 and p4 still count as passes
// but have no program state.
TEST_F(MaterialTest, ShadersUniformsAndSamplers)
{
    ASSERT_TRUE(writePng("tex.png"));
    ax::Material* material = withShaders(
        "material m {\n  technique t {\n"
        "    pass p1 {\n      shader {\n        vertexShader = v\n        fragmentShader = f\n"
        "        defines = X\n        u_tint = 1,2,3,4\n        u_scale = 2.5\n        u_auto = "
        "SOME_BINDING\n"
        "        sampler u_tex0 {\n          path = tex.png\n          wrapS = mirror\n        }\n"
        "        sampler u_missing {\n          path = tex.png\n        }\n"
        "        sampler u_tex0 {\n          path = none.png\n        }\n"
        "      }\n    }\n"
        "    pass p2 {\n      shader {\n        vertexShader = v\n        fragmentShader = f\n"
        "        sampler u_normalTex {\n          path = tex.png\n          mipmap = TRUE\n"
        "          minFilter = bilinear\n        }\n"
        "        sampler u_tex0 {\n          path = tex.png\n        }\n      }\n    }\n"
        "    pass p3 {\n      foo {\n      }\n      shader {\n        vertexShader = v\n"
        "        fragmentShader = f\n      }\n    }\n"
        "    pass p4 {\n      shader {\n        vertexShader = v\n      }\n    }\n"
        "  }\n}\n");
    ASSERT_NE(material, nullptr);
    ax::Technique* technique = material->getTechnique();
    ASSERT_EQ(technique->getPassCount(), 4u);
    ax::backend::ProgramState* p1 = technique->getPassByIndex(0)->getProgramState();
    ax::backend::ProgramState* p2 = technique->getPassByIndex(1)->getProgramState();
    ASSERT_NE(p1, nullptr) << _log.text();
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(technique->getPassByIndex(2)->getProgramState(), nullptr);
    EXPECT_EQ(technique->getPassByIndex(3)->getProgramState(), nullptr);

    const float tint[4] = {1, 2, 3, 4};
    EXPECT_EQ(uniformBytes(p1, "u_tint", 16), bytesOf(tint, 4));
    const float scale = 2.5f;
    EXPECT_EQ(uniformBytes(p1, "u_scale", 4), bytesOf(&scale, 1));
    // A value that is a name rather than numbers is kept as an auto binding. The key defines is
    // reserved and must not end up among them.
    EXPECT_EQ(p1->getParameterAutoBindings().count("u_auto"), 1u);
    EXPECT_EQ(p1->getParameterAutoBindings().count("defines"), 0u);

    // Units belong to the sampler name across the whole material, not to the order within a pass.
    // p1 gives u_tex0 unit 0; p2 lists u_normalTex first, which gets the next free unit, 1, and
    // u_tex0 then reuses 0. The sampler u_missing takes no slot, which leaves two in total.
    EXPECT_EQ(unitOf(p1, "u_tex0"), 0);
    EXPECT_EQ(unitOf(p2, "u_tex0"), 0);
    EXPECT_EQ(unitOf(p2, "u_normalTex"), 1);
    EXPECT_EQ(material->getTextureSlots().size(), 2u);
    // A bad wrap or filter value costs only a warning: the samplers that carry them were still
    // bound above.
    EXPECT_TRUE(_log.contains("Invalid wrapS: mirror", kMaterialTestWarn)) << _log.text();
    EXPECT_TRUE(_log.contains("Invalid minFilter: bilinear", kMaterialTestWarn)) << _log.text();
    EXPECT_TRUE(
        _log.contains("warning: failed to find texture uniform location u_missing when parsing material",
                      kMaterialTestWarn));
    EXPECT_TRUE(_log.contains("Invalid filepath", kMaterialTestWarn));
}

// Uses fromFile() so that the faulty text reaches the compiler as written. The material and its
// pass are still created; only the program state is null, so code that uses a pass has to allow
// for that.
TEST_F(MaterialTest, SourcesThatDoNotCompileLeaveNoProgramState)
{
    ax::Material* material = fromFile("material m {\n  technique t {\n    pass p {\n      shader {\n"
                                      "        vertexShader = this is no shader\n"
                                      "        fragmentShader = void main() {}\n      }\n    }\n  }\n}\n");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getTechnique()->getPassByIndex(0)->getProgramState(), nullptr);
    EXPECT_TRUE(_log.contains("axon:ERROR: Failed to compile shader")) << _log.text();
}

TEST_F(MaterialTest, MatricesFollowTheProjectionAndTheModelView)
{
    ax::Material* material = withShaders("material m {\n  technique t {\n    pass p {\n      shader {\n"
                                         "        vertexShader = v\n        fragmentShader = f\n      }\n"
                                         "    }\n  }\n}\n");
    ASSERT_NE(material, nullptr);
    ax::Pass* pass = material->getTechnique()->getPassByIndex(0);
    ax::backend::ProgramState* state = pass->getProgramState();
    ASSERT_NE(state, nullptr) << _log.text();

    // Rotation combined with a different scale on each axis makes the inverse transpose differ
    // from the plain upper 3x3 part, so a pass that wrote the wrong one as normal matrix would be
    // caught.
    const glm::mat4 mvGlm = glm::scale(
        glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(3, -2, 7)), 0.7f, glm::vec3(0.3f, 1.0f, 0.2f)),
        glm::vec3(2.0f, 0.5f, 1.5f));
    ax::Mat4 mv;
    // Both types hold 16 floats in column-major order, so the bytes can be copied without a
    // transpose.
    std::memcpy(mv.m, glm::value_ptr(mvGlm), sizeof(mv.m));
    ax::MeshCommand command;
    command.init(0.0f, mv);
    // Called directly instead of through a render: it reads the model-view matrix that init()
    // stored in the command and writes the four matrix uniforms.
    pass->onBeforeVisitCmd(&command);

    const ax::Mat4& projection = _director->getMatrix(ax::MatrixStackType::MATRIX_STACK_PROJECTION);
    const glm::mat4 mvp = glm::make_mat4(projection.m) * mvGlm;
    const auto actual = uniformBytes(state, "u_MVPMatrix", 64);
    ASSERT_EQ(actual.size(), 64u);
    float mvpActual[16];
    std::memcpy(mvpActual, actual.data(), 64);
    // The product is computed by two different libraries and may differ in the last bits. The
    // tolerance is relative above 1 and absolute below: an expected 200 may be off by 0.02, an
    // expected 0.5 by 0.0001.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(mvpActual[i], glm::value_ptr(mvp)[i],
                    1e-4f * std::max(1.0f, std::abs(glm::value_ptr(mvp)[i])))
            << i;
    // These two are copied into the buffer without arithmetic, so they have to match bit for bit.
    EXPECT_EQ(uniformBytes(state, "u_MVMatrix", 64), bytesOf(mv.m, 16));
    EXPECT_EQ(uniformBytes(state, "u_PMatrix", 64), bytesOf(projection.m, 16));

    const glm::mat3 normal = glm::inverseTranspose(glm::mat3(mvGlm));
    // In std140 each column of a mat3 takes up a full vec4, so the matrix fills 3 x 16 = 48 bytes
    // rather than 36. Column 1, row 2 is float 1 * 4 + 2 = 6, and the fourth float of each column
    // is padding that is expected to be zero.
    const auto normalBytes = uniformBytes(state, "u_NormalMatrix", 48);
    ASSERT_EQ(normalBytes.size(), 48u);
    float normalActual[12];
    std::memcpy(normalActual, normalBytes.data(), 48);
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(normalActual[column * 4 + row], normal[column][row], 1e-4f) << column << "," << row;
        EXPECT_EQ(normalActual[column * 4 + 3], 0.0f);
    }
}

TEST_F(MaterialTest, TechniquesByNameIndexAndClones)
{
    ax::Material* material =
        withShaders("material m {\n  technique first {\n    pass p {\n      shader {\n"
                    "        vertexShader = v\n        fragmentShader = f\n        u_scale = 1\n"
                    "      }\n    }\n  }\n  technique second {\n    pass q {\n    }\n  }\n}\n");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getName(), "m");
    ASSERT_EQ(material->getTechniqueCount(), 2u);
    EXPECT_EQ(material->getTechnique()->getName(), "first");
    // An unknown name leaves the current technique as it was, and a lookup needs the full name:
    // "firs" does not find "first".
    material->setTechnique("third");
    EXPECT_EQ(material->getTechnique()->getName(), "first");
    EXPECT_EQ(material->getTechniqueByName("firs"), nullptr);
    material->setTechnique("second");
    EXPECT_EQ(material->getTechnique()->getName(), "second");

    _log.clear();
    // Covers a negative index, one that equals the technique count, and the largest possible one,
    // where index arithmetic could overflow. Each must give null and one warning; the technique
    // "first" has a single pass, so all three are out of range there too.
    for (std::ptrdiff_t index : {std::ptrdiff_t(-1), std::ptrdiff_t(2), PTRDIFF_MAX})
    {
        EXPECT_EQ(material->getTechniqueByIndex(index), nullptr);
        EXPECT_EQ(material->getTechniqueByName("first")->getPassByIndex(index), nullptr);
    }
    EXPECT_EQ(_log.count("Material::getTechniqueByIndex: index"), 3u) << _log.text();
    EXPECT_EQ(_log.count("Technique::getPassByIndex: index"), 3u);
    EXPECT_TRUE(_log.contains("index -1 is outside the 2 techniques of 'm'", kMaterialTestWarn))
        << _log.text();

    ax::Material* copy = material->clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->getTechnique(), nullptr);
    // The clone keeps the selection by pointing at its own technique of that name, not at the
    // original's. Its parent links must lead to the copy as well, or the passes would inherit
    // state from the source material.
    EXPECT_EQ(copy->getTechnique()->getName(), "second");
    EXPECT_NE(copy->getTechnique(), material->getTechnique());
    EXPECT_EQ(copy->getTechnique()->getMaterial(), copy);
    ax::Pass* sourcePass = material->getTechniqueByIndex(0)->getPassByIndex(0);
    ax::Pass* copiedPass = copy->getTechniqueByIndex(0)->getPassByIndex(0);
    EXPECT_EQ(copiedPass->getTechnique(), copy->getTechniqueByIndex(0));
    ASSERT_NE(copiedPass->getProgramState(), nullptr);
    EXPECT_NE(copiedPass->getProgramState(), sourcePass->getProgramState());
    // A count of 1 means that the copied pass is the sole owner of its program state; a higher one
    // would be a leaked reference.
    EXPECT_EQ(copiedPass->getProgramState()->getReferenceCount(), 1);
    const float two = 2.0f;
    // Writes to the copy and then reads the source, which must still hold the 1 from the file.
    // This shows that the uniform buffers are separate, beyond the state objects being different.
    copiedPass->getProgramState()->setUniform(copiedPass->getProgramState()->getUniformLocation("u_scale"),
                                              &two, 4);
    const float one = 1.0f;
    EXPECT_EQ(uniformBytes(sourcePass->getProgramState(), "u_scale", 4), bytesOf(&one, 1));
}

TEST_F(MaterialTest, DrawTakesNoMoreCommandsThanItIsGiven)
{
    ax::Material* material =
        fromFile("material m {\n  technique t {\n    pass a {\n    }\n    pass b {\n    }\n"
                 "  }\n}\n");
    ASSERT_NE(material, nullptr);
    // There are two commands, but draw() is handed a span of one. An overrun would land in memory
    // the test owns, where the second command's callback reveals it.
    std::vector<ax::MeshCommand> commands(2);
    material->draw(std::span<ax::MeshCommand>(commands.data(), 1), 0.0f, nullptr, nullptr,
                   ax::backend::PrimitiveType::TRIANGLE, ax::backend::IndexFormat::U_SHORT, 0, ax::Mat4());
    EXPECT_TRUE(static_cast<bool>(commands[0].getBeforeCallback()));
    EXPECT_FALSE(static_cast<bool>(commands[1].getBeforeCallback()));
    EXPECT_TRUE(_log.contains("Material::draw: 'm' has 2 passes but 1 mesh commands", kMaterialTestWarn))
        << _log.text();
    _renderer->clean();
}

// Follows the reference count through a draw. It starts at 4: one for the autorelease pool, one
// for the retain() above and one for each of the two queued steps. Clearing the pool and the
// release() leave 2, and the before step brings it to 1.
TEST_F(MaterialTest, QueuedStepsHoldTheMaterialUntilTheyRan)
{
    ax::Material* material = fromFile("material m {\n  technique t {\n    pass a {\n    }\n  }\n}\n");
    ASSERT_NE(material, nullptr);
    material->retain();
    ax::MeshCommand command;
    material->draw(std::span<ax::MeshCommand>(&command, 1), 0.0f, nullptr, nullptr,
                   ax::backend::PrimitiveType::TRIANGLE, ax::backend::IndexFormat::U_SHORT, 0, ax::Mat4());
    EXPECT_EQ(material->getReferenceCount(), 4);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    material->release();
    // Only the queued steps hold it now; each lets go once it has run.
    EXPECT_EQ(material->getReferenceCount(), 2);
    command.getBeforeCallback()();
    EXPECT_EQ(material->getReferenceCount(), 1);
    // This gives up the last reference, so the material must not be used after this line.
    command.getAfterCallback()();
    _renderer->clean();
}

TEST_F(MaterialTest, MissingFilesGiveNull)
{
    _log.clear();
    EXPECT_EQ(ax::Material::createWithFilename("none.material"), nullptr);
    // A missing file is reported by the null result alone, without a log message. A file that
    // exists but holds only a comment gives null as well.
    EXPECT_EQ(_log.text(), "");
    EXPECT_EQ(fromFile("// nothing here\n"), nullptr);
}

} // namespace
