// The global matrix and vector functions against GLM, ax.bytearray against Python's
// struct, ax.utils' digests and Base64 against Python and md5sum, and the shader-name
// fields against the renderer's own sources.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/2d/Node.h"
#include "engine/renderer/shaders/BuiltinShaders.h"
#include "tests/support/Command.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{

// Adds two things to the fixture: a way to read a Lua table result back as numbers, and random
// inputs for the comparison with GLM.
class ScriptModulesManualTest : public vorn::test::ManualFixture
{
protected:
    // Evaluates the expression and copies entries 1 to n of the resulting table. A load error, a
    // runtime error and a result that is not a table all give an empty vector, which callers
    // notice as a wrong size.
    std::vector<double> array(const std::string& expression) const
    {
        std::vector<double> out;
        const std::string code = "return " + expression;
        // Evaluation stops at the first condition that holds, and in each case exactly one value
        // is on the stack: the load error, the runtime error or the non-table result. That is why
        // a single pop restores the balance. A function that returns nothing is padded to nil by
        // the requested result count of 1.
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK ||
            !lua_istable(L, -1))
        {
            lua_pop(L, 1);
            return out;
        }
        const lua_Integer length = static_cast<lua_Integer>(lua_rawlen(L, -1));
        for (lua_Integer i = 1; i <= length; ++i)
        {
            lua_rawgeti(L, -1, i);
            // lua_tonumber yields 0 for an entry that is not convertible to a number, so such an
            // entry shows up as a wrong value and not as a shorter vector.
            out.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }

    // The fixed seed makes a failing round repeatable. GoogleTest builds a new fixture object for
    // each test, so the sequence restarts for each one and does not depend on test order.
    std::mt19937 random{20261217};
    float number(float low = -3, float high = 3)
    {
        return std::uniform_real_distribution<float>(low, high)(random);
    }
    // GLM indexes the column first, so m[c][r] fills column by column.
    glm::mat4 matrix()
    {
        glm::mat4 m;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                m[c][r] = number();
        return m;
    }
};

// Nine significant digits are enough to restore any float exactly, so Lua and GLM start from the
// same value: 0.1f is written as 0.100000001. The input must be finite, because "inf" or "nan"
// would be read by Lua as a variable name.
std::string luaNumber(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Writes the 16 values in GLM's memory order, which is column by column. The translation in
// m[3][0] to m[3][2] therefore lands at Lua indices 13 to 15.
std::string luaMatrix(const glm::mat4& m)
{
    std::string out = "{";
    const float* values = glm::value_ptr(m);
    for (int i = 0; i < 16; ++i)
        out += (i ? "," : "") + luaNumber(values[i]);
    return out + "}";
}

std::string luaVec3(const glm::vec3& v)
{
    return "{x=" + luaNumber(v.x) + ",y=" + luaNumber(v.y) + ",z=" + luaNumber(v.z) + "}";
}

// Float results of float inputs: relative tolerance for accumulated rounding.
void expectNear(const std::vector<double>& actual, const float* expected, size_t count,
                const std::string& what)
{
    // This guards the indexing below: a failed script call arrives here as an empty vector.
    // ASSERT_EQ leaves only this helper, and the calling test carries on with its next check.
    ASSERT_EQ(actual.size(), count) << what;
    // The added 1 keeps the tolerance from vanishing near zero: an expected 0 allows 1e-4, an
    // expected 9 allows 1e-3.
    for (size_t i = 0; i < count; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4 * (1 + std::fabs(expected[i]))) << what << " [" << i << "]";
}

// Each round draws fresh inputs, writes them as Lua literals and compares the script's result with
// the same operation done by GLM.
TEST_F(ScriptModulesManualTest, MatrixFunctionsAgreeWithGlmOnRandomInputs)
{
    for (int round = 0; round < 20; ++round)
    {
        const glm::mat4 a = matrix();
        const glm::mat4 b = matrix();
        const glm::vec3 v(number(), number(), number());
        const glm::vec3 w(number(), number(), number());
        const glm::vec4 p(number(), number(), number(), number());
        const float angle = number(-3.1f, 3.1f);
        const std::string A = luaMatrix(a);

        expectNear(array("mat4_getInversed(" + A + ")"), glm::value_ptr(glm::inverse(a)), 16, "inverse");
        expectNear(array("mat4_multiply(" + A + "," + luaMatrix(b) + ")"), glm::value_ptr(a * b), 16,
                   "multiply");
        expectNear(array("mat4_translate(" + A + "," + luaVec3(v) + ")"),
                   glm::value_ptr(glm::translate(a, v)), 16, "translate");
        // The expected matrix is built from the identity, not from a, so the contents of the
        // matrix passed as first argument must not influence the result.
        expectNear(array("mat4_createRotationZ(" + A + "," + luaNumber(angle) + ")"),
                   glm::value_ptr(glm::rotate(glm::mat4(1), angle, glm::vec3(0, 0, 1))), 16, "rotation z");
        // The script receives the axis at its random length while GLM gets it normalized, so the
        // function has to give the same rotation whatever the length of the axis.
        expectNear(array("mat4_createRotation(" + luaVec3(v) + "," + luaNumber(angle) + ")"),
                   glm::value_ptr(glm::rotate(glm::mat4(1), angle, glm::normalize(v))), 16, "rotation axis");
        // GLM's constructor takes w first, whereas the script side names its fields. Normalizing
        // matters because mat4_cast gives a pure rotation only for a unit quaternion.
        const glm::quat q = glm::normalize(glm::quat(p.w, p.x, p.y, p.z));
        expectNear(array("mat4_createRotation({x=" + luaNumber(q.x) + ",y=" + luaNumber(q.y) +
                         ",z=" + luaNumber(q.z) + ",w=" + luaNumber(q.w) + "})"),
                   glm::value_ptr(glm::mat4_cast(q)), 16, "rotation quaternion");
        const glm::mat4 t = glm::translate(glm::mat4(1), v);
        expectNear(array("mat4_createTranslation(" + luaNumber(v.x) + "," + luaNumber(v.y) + "," +
                         luaNumber(v.z) + ")"),
                   glm::value_ptr(t), 16, "translation numbers");
        expectNear(array("mat4_createTranslation(" + luaVec3(v) + ")"), glm::value_ptr(t), 16,
                   "translation vector");
        // One product serves both call forms. Given a vector table, the function returns four
        // components; given four numbers, it must return exactly three, since expectNear also
        // checks the size.
        const glm::vec4 transformed = a * p;
        expectNear(array("mat4_transformVector(" + A + ",{x=" + luaNumber(p.x) + ",y=" + luaNumber(p.y) +
                         ",z=" + luaNumber(p.z) + ",w=" + luaNumber(p.w) + "})"),
                   glm::value_ptr(transformed), 4, "transform vec4");
        expectNear(array("mat4_transformVector(" + A + "," + luaNumber(p.x) + "," + luaNumber(p.y) + "," +
                         luaNumber(p.z) + "," + luaNumber(p.w) + ")"),
                   glm::value_ptr(transformed), 3, "transform numbers");
        expectNear(array("vec3_cross(" + luaVec3(v) + "," + luaVec3(w) + ")"),
                   glm::value_ptr(glm::cross(v, w)), 3, "cross");
        // Passing a third vector must not change what is returned.
        expectNear(array("vec3_cross(" + luaVec3(v) + "," + luaVec3(w) + ",{x=0,y=0,z=0})"),
                   glm::value_ptr(glm::cross(v, w)), 3, "cross with a third vector");
    }
    // Compared without tolerance, as 0 and 1 are exact in floating point. The input carries a
    // scale of 2 and a translation of 1, 2, 3, so returning it unchanged would fail.
    EXPECT_EQ(array("mat4_setIdentity({2,0,0,0, 0,2,0,0, 0,0,2,0, 1,2,3,1})"),
              (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

// Builds a matrix from known parts, then asks for each non-empty combination of them and checks
// that the requested parts come back and the others stay nil.
TEST_F(ScriptModulesManualTest, DecomposeReturnsTheSelectedPartsInAllSevenSelections)
{
    const glm::vec3 scale(2, 3, 0.5f);
    // The squares 0.64 + 0.04 + 0.16 + 0.16 already add up to 1, so normalizing only removes float
    // rounding.
    const glm::quat rotation = glm::normalize(glm::quat(0.8f, 0.2f, -0.4f, 0.4f));
    const glm::vec3 translation(5, -6, 7);
    // Scale is applied first, then rotation, then translation. The parts can be compared with the
    // decomposition only when they are composed in this order.
    const glm::mat4 m = glm::translate(glm::mat4(1), translation) * glm::mat4_cast(rotation) *
                        glm::scale(glm::mat4(1), scale);
    eval("M = " + luaMatrix(m));
    // Bit 1 selects the scale, bit 2 the rotation and bit 4 the translation. Mask 5 passes tables
    // for scale and translation and nil for the rotation, and the nil checks must then read
    // "false|true|false".
    for (int mask = 1; mask < 8; ++mask)
    {
        const std::string s = (mask & 1) ? "{x=0,y=0,z=0}" : "nil";
        const std::string r = (mask & 2) ? "{x=0,y=0,z=0,w=1}" : "nil";
        const std::string t = (mask & 4) ? "{x=0,y=0,z=0}" : "nil";
        // d is assigned as a global so that the separate eval and array calls below can read it.
        ASSERT_EQ(eval("d = mat4_decompose(M, " + s + ", " + r + ", " + t + ") return type(d)"), "table")
            << mask;
        EXPECT_EQ(eval("return d.scale == nil, d.rotation == nil, d.translation == nil"),
                  std::string(mask & 1 ? "false" : "true") + "|" + (mask & 2 ? "false" : "true") + "|" +
                      (mask & 4 ? "false" : "true"))
            << mask;
        if (mask & 1)
            expectNear(array("d.scale"), glm::value_ptr(scale), 3, "scale");
        if (mask & 4)
            expectNear(array("d.translation"), glm::value_ptr(translation), 3, "translation");
        if (mask & 2)
        {
            // A quaternion and its negation are the same rotation.
            const std::vector<double> got = array("{d.rotation.x, d.rotation.y, d.rotation.z, d.rotation.w}");
            // Both w values having opposite signs means the negated form came back: with 0.8
            // expected and -0.8 returned the product is -0.64, so all four components are flipped
            // before the comparison. at() throws if the array came back empty, before the
            // unchecked accesses below are reached.
            const double sign = got.at(3) * rotation.w < 0 ? -1 : 1;
            const float expected[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
            expectNear({sign * got[0], sign * got[1], sign * got[2], sign * got[3]}, expected, 4, "rotation");
        }
    }
    // select('#', ...) counts results, which tells returning nothing (0) from returning nil (1).
    // The calls here lack a usable output table or operand, or pass 17 entries where a matrix has
    // 16.
    EXPECT_EQ(eval("return select('#', mat4_decompose(M))"), "0");
    EXPECT_EQ(eval("return select('#', mat4_decompose(M, 5))"), "0");
    EXPECT_EQ(eval("return select('#', mat4_translate(M))"), "0");
    EXPECT_EQ(eval("local m = {} for i = 1, 17 do m[i] = 0 end return select('#', mat4_getInversed(m))"),
              "0");
    // An element that is not a number is stored as 0.0 and does not shorten the vector.
    EXPECT_EQ(
        eval("return #vec2_new(1, 'x'), vec2_new(1, 'x')[2], #vec3_new(1, 2, 3), #vec4_new(1, 2, 3, 4)"),
        "2|0.0|3|4");
}

// Python packs the same values independently, and both sides are compared as comma-separated byte
// lists.
TEST_F(ScriptModulesManualTest, ByteArraysMatchPythonStructPacking)
{
    struct Case
    {
        const char* lua;
        const char* python;
    };
    // The '<' prefix fixes little-endian order without padding, so the expected bytes do not
    // depend on the machine. 305419896 is 0x12345678 and packs to 120,86,52,18. In the from_floatv
    // row the string entry has to become 0, keeping its four bytes in place.
    const Case cases[] = {
        {"ax.bytearray.from_float(1.0)", "struct.pack('<f', 1.0)"},
        {"ax.bytearray.from_int(-1)", "struct.pack('<i', -1)"},
        {"ax.bytearray.from_int(305419896)", "struct.pack('<i', 305419896)"},
        {"ax.bytearray.from_vec2({x = 1.5, y = -2})", "struct.pack('<2f', 1.5, -2)"},
        {"ax.bytearray.from_vec3({x = 1, y = 2, z = 3})", "struct.pack('<3f', 1, 2, 3)"},
        {"ax.bytearray.from_vec4({x = 1, y = 2, z = 3, w = 4})", "struct.pack('<4f', 1, 2, 3, 4)"},
        {"ax.bytearray.from_intv({1, 2, -3})", "struct.pack('<3i', 1, 2, -3)"},
        {"ax.bytearray.from_floatv({0.5, 'x', 8})", "struct.pack('<3f', 0.5, 0, 8)"},
        {"ax.bytearray.from_mat4({1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16})",
         "struct.pack('<16f', *range(1, 17))"},
    };
    // One Python process handles all rows and prints one line for each, so line i of the output
    // belongs to cases[i].
    std::string script = "import struct\n";
    for (const Case& row : cases)
        script += std::string("print(','.join(str(b) for b in ") + row.python + "))\n";
    const std::string file = dir.write("pack.py", script);
    const vorn::test::CommandResult packed =
        vorn::test::runCommand("python3 " + vorn::test::shellQuote(file));
    ASSERT_EQ(packed.status, 0);
    const std::vector<std::string> lines = vorn::test::splitLines(packed.output);
    // Must hold before the loop, which uses the number of lines to index cases.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(eval(std::string("return table.concat(") + cases[i].lua + ", ',')"), lines[i])
            << cases[i].lua;
    // The colon passes ax.bytearray itself as the first argument, where the dot form has the
    // value, and the call must then return nothing.
    EXPECT_EQ(eval("return select('#', ax.bytearray:from_int(1))"), "0");
    EXPECT_EQ(eval("return select('#', ax.bytearray.from_int('x'))"), "0");
    // The type matters for the comparison above too, since table.concat would write a float 120 as
    // "120.0".
    EXPECT_EQ(eval("return math.type(ax.bytearray.from_int(1)[1])"), "integer");
}

TEST_F(ScriptModulesManualTest, DigestsAndBase64MatchPythonAndMd5sum)
{
    const std::string text = "vorn \xc3\xa9t\xc3\xa9 2026";
    // The explicit length of 6 is needed because of the embedded zero byte; without it the string
    // would end after "ab".
    const std::string payload = dir.write("payload.bin", std::string("ab\0cd\xff", 6));
    const std::string script = dir.write("digest.py", "import base64, hashlib\n"
                                                      "t = 'vorn \\u00e9t\\u00e9 2026'.encode()\n"
                                                      "print(hashlib.md5(t).hexdigest())\n"
                                                      "print(hashlib.md5(b'').hexdigest())\n"
                                                      "print(base64.b64encode(t).decode())\n");
    const vorn::test::CommandResult python =
        vorn::test::runCommand("python3 " + vorn::test::shellQuote(script));
    ASSERT_EQ(python.status, 0);
    const std::vector<std::string> lines = vorn::test::splitLines(python.output);
    ASSERT_EQ(lines.size(), 3u);
    const vorn::test::CommandResult md5sum =
        vorn::test::runCommand("md5sum " + vorn::test::shellQuote(payload));
    ASSERT_EQ(md5sum.status, 0);

    // Pushed with its length as a global, so the bytes reach Lua directly and need no quoting
    // inside a script.
    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, "text");
    EXPECT_EQ(eval("return ax.utils:getStringMD5Hash(text)"), lines[0]);
    EXPECT_EQ(eval("return ax.utils:getStringMD5Hash('')"), lines[1]);
    EXPECT_EQ(eval("return ax.utils:getStringMD5Hash(nil)"), lines[1]);
    // The default read size digests the whole file, not pieces of nothing.
    EXPECT_EQ(eval("return ax.utils:getFileMD5Hash('" + payload + "')"), md5sum.output.substr(0, 32));
    // A read size of 3 splits the 6-byte file into two pieces, and the digest must not depend on
    // that. md5sum prints the file name after the digest, hence the first 32 characters only.
    EXPECT_EQ(eval("return ax.utils:getFileMD5Hash('" + payload + "', 3)"), md5sum.output.substr(0, 32));
    EXPECT_EQ(eval("return ax.utils:getFileMD5Hash('" + dir.path() + "/missing.bin')"), "");
    EXPECT_EQ(eval("return ax.utils:base64Encode(text)"), lines[2]);
    EXPECT_EQ(eval("return ax.utils:base64Decode(ax.utils:base64Encode(text)) == text"), "true");
    // The asterisk is not in the Base64 alphabet, so decoding must give a string of length 0.
    EXPECT_EQ(eval("return #ax.utils:base64Decode('*')"), "0");
    EXPECT_EQ(eval("return math.type(ax.utils:getTimeInMilliseconds()), ax.utils:gettime() > 0"),
              "float|true");
}

TEST_F(ScriptModulesManualTest, FindChildReadsFromIndexOneAndTheOthersFromIndexTwo)
{
    // The tree is root with children a and b, and a has a child that is also named "b". The shared
    // name lets the searches below tell a direct child from a deeper one.
    auto* root = ax::Node::create();
    auto* a = ax::Node::create();
    auto* b = ax::Node::create();
    auto* deep = ax::Node::create();
    a->setName("a");
    b->setName("b");
    deep->setName("b");
    a->addChild(deep);
    root->addChild(a);
    root->addChild(b);
    setGlobal("root", root, "ax.Node");
    setGlobal("bnode", b, "ax.Node");
    // The dot form puts root at index 1, where findChild looks for it. With the colon, ax.utils
    // takes index 1 and the same search finds nil. Comparing with bnode proves that the direct
    // child was returned and not the deeper one.
    EXPECT_EQ(eval("return ax.utils.findChild(root, 'b') == bnode"), "true");
    EXPECT_EQ(eval("return ax.utils:findChild(root, 'b')"), "nil");
    EXPECT_EQ(eval("return ax.utils.findChild(root, ''), ax.utils.findChild(nil, 'b')"), "nil|nil");
    // These are colon calls, so the node is read from index 2. A plain name matches direct
    // children only and finds 1; the leading // searches the whole tree and finds 2; a nil node
    // gives an empty table.
    EXPECT_EQ(eval("return #ax.utils:findChildren(root, 'b'), #ax.utils:findChildren(root, '//b'), "
                   "#ax.utils:findChildren(nil, 'b')"),
              "1|2|0");
    EXPECT_EQ(eval("local r = ax.utils:getCascadeBoundingBox(nil) return r.width, r.height"), "0.0|0.0");
}

// Checks that each field of the ax table holds the full text of its renderer source, byte for
// byte.
TEST_F(ScriptModulesManualTest, ShaderNameFieldsHoldTheRendererSources)
{
    namespace sh = ax::shaders;
    struct Field
    {
        const char* name;
        std::string_view source;
    };
    // Field names and source names do not map one to one, so the pairs are spelled out.
    // lineColor_frag and cameraClear_frag share the source of positionColor_frag, and color_frag
    // and particleColor_frag share colorUColor_frag.
    const Field fields[] = {
        {"positionColor_vert", sh::positionColor_vert},
        {"positionColor_frag", sh::positionColor_frag},
        {"positionTexture_vert", sh::positionTexture_vert},
        {"positionTexture_frag", sh::positionTexture_frag},
        {"positionTextureColor_vert", sh::positionTextureColor_vert},
        {"positionTextureColor_frag", sh::positionTextureColor_frag},
        {"positionTextureColorAlphaTest_frag", sh::positionTextureColorAlphaTest_frag},
        {"label_normal_frag", sh::label_normal_frag},
        {"label_distanceNormal_frag", sh::label_distanceNormal_frag},
        {"label_outline_frag", sh::label_outline_frag},
        {"label_distanceGlow_frag", sh::label_distanceGlow_frag},
        {"lineColor_frag", sh::positionColor_frag},
        {"lineColor_vert", sh::lineColor3D_vert},
        {"positionColorLengthTexture_vert", sh::drawNode_vert},
        {"positionColorLengthTexture_frag", sh::drawNode_frag},
        {"positionColorTextureAsPointsize_vert", sh::drawNodePoint_vert},
        {"position_vert", sh::position_vert},
        {"layer_radialGradient_frag", sh::layer_radialGradient_frag},
        {"grayScale_frag", sh::grayLuma_frag},
        {"positionUColor_vert", sh::positionUColor_vert},
        {"dualSampler_frag", sh::etc1_frag},
        {"dualSampler_gray_frag", sh::etc1Gray_frag},
        {"cameraClear_vert", sh::cameraClear_vert},
        {"cameraClear_frag", sh::positionColor_frag},
        {"color_frag", sh::colorUColor_frag},
        {"colorNormal_frag", sh::colorNormal_frag},
        {"colorNormalTexture_frag", sh::colorNormalTexture_frag},
        {"colorTexture_frag", sh::textureUColor_frag},
        {"particleTexture_frag", sh::positionTextureColorUColor_frag},
        {"particleColor_frag", sh::colorUColor_frag},
        {"particle_vert", sh::particle_vert},
        {"positionNormalTexture_vert", sh::positionNormalTexture_vert},
        {"skinPositionNormalTexture_vert", sh::skinPositionNormalTexture_vert},
        {"positionTexture3D_vert", sh::positionTexture3D_vert},
        {"skinPositionTexture_vert", sh::skinPositionTexture_vert},
        {"skybox_frag", sh::skybox_frag},
        {"skybox_vert", sh::skybox_vert},
        {"terrain_frag", sh::terrain_frag},
        {"terrain_vert", sh::terrain_vert},
    };
    ASSERT_EQ(std::size(fields), 39u);
    // The ax table stays at the top of the stack between rounds: each round pushes one field and
    // pops it again, so index -1 in lua_getfield refers to the table every time.
    lua_getglobal(L, "ax");
    for (const Field& field : fields)
    {
        lua_getfield(L, -1, field.name);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        // lua_tolstring returns null for a missing field, so this has to stop the test before the
        // pointer is used to build a string_view.
        ASSERT_NE(text, nullptr) << field.name;
        EXPECT_EQ(std::string_view(text, length), field.source) << field.name;
        // The directive is exactly 15 characters long and has to open the text, because GLSL ES
        // 3.00 accepts #version only on the first line.
        EXPECT_EQ(std::string_view(text, length).substr(0, 15), "#version 300 es") << field.name;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

} // namespace
