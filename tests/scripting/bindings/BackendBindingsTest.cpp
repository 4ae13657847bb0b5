// The backend module as scripts meet it after the stack's init, in a real GL context: the
// driver against glxinfo, programs against glslangValidator, ids against xxhsum, backend
// textures of an ImageMagick PNG read back through OpenGL, the texts of the edge cases, and
// the lifetimes of what the driver makes, of singletons and of vertex layouts.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/DirectorInstance.h"
#include "engine/base/Object.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "engine/renderer/shaders/BuiltinShaders.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "tests/scripting/bindings/ManualFixture.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Each test drives the backend bindings through Lua chunks and checks the answers against
// command-line tools, OpenGL itself or the C++ objects behind the boxes. setGlobal and setString
// carry objects and shader sources into Lua globals, run evaluates a chunk as text, and boxed
// leads from a global back to its C++ pointer. Globals last from one run to the next within a
// test, so later chunks build on earlier ones and their order matters. drain ends the pool's
// references on demand, which lets a test watch a lifetime end without running a frame.
class BackendBindings : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns only from that function; the macro makes this
        // one return as well, before anything is built on a context that failed.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        // Borrowed from the engine's stack, so the fixture never closes it.
        L = engine->getLuaStack()->getLuaState();
    }
    void TearDown() override
    {
        // The order matters. The director and the script side go first, then the drain releases
        // what they left in the pool, and only then do the program manager and the state registry
        // go, which pooled objects may still refer to. The base TearDown comes last, because
        // freeing OpenGL objects needs a current context.
        ax::Director::destroyInstance();
        ax::ScriptEngineManager::destroyInstance();
        drain();
        ax::backend::ProgramManager::destroyInstance();
        ax::backend::ProgramStateRegistry::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // Releases the references waiting in the current autorelease pool at once.
    static void drain() { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Several results are joined with a bar: a chunk that returns true and 4.0 gives true|4.0.
    std::string run(const std::string& code) const { return vorn::test::evalJoined(L, code); }

    // The type is the registered Lua name, such as axb.Texture2DBackend, and has to fit the
    // object, since it decides which methods a script finds on the box.
    void setGlobal(const char* name, ax::Object* object, const char* type) const
    {
        // Leaves one value on the stack, which lua_setglobal pops, so the stack stays balanced.
        axbind::pushObject(L, object, type);
        lua_setglobal(L, name);
    }

    // The object of the box in the global (null when it is none).
    void* boxed(const char* name) const
    {
        lua_getglobal(L, name);
        void* object = axlua_tousertype(L, -1, nullptr);
        lua_pop(L, 1);
        // The pointer carries no reference of its own. The callers cast it to the type they put in
        // the global, and one that needs the object past a drain must retain it.
        return object;
    }

    // Passes the text with its length instead of pasting it into a chunk, so shader sources with
    // quotes and line ends need no escaping.
    void setString(const char* name, std::string_view text) const
    {
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, name);
    }

    // Captures from the fixture's construction on, so a test that counts lines clears it first.
    vorn::test::LogCapture log;
    vorn::test::TempDir dir;
    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

// glxinfo's value after "key: " on the display and profile of the test context.
std::string glxinfoValue(const std::string& output, const std::string& key)
{
    // A match at position 0 means the key starts the line. The two characters skipped after it are
    // the colon and the blank: for the key K and the line "K: value" the result is "value".
    for (const std::string& line : vorn::test::splitLines(output))
        if (line.rfind(key + ": ", 0) == 0)
            return line.substr(key.size() + 2);
    // A missing key gives an empty string, which fails the comparison unless the driver's answer
    // is empty too.
    return "";
}

// The short listing supplies the three strings. The long one is read section by section for the
// texture limit and the extension names, which are then asked of the driver.
TEST_F(BackendBindings, DriverAnswersAsGlxinfoForTheSameDisplayAndProfile)
{
    const vorn::test::CommandResult brief = vorn::test::runCommand("glxinfo -B");
    const vorn::test::CommandResult full = vorn::test::runCommand("glxinfo -l");
    // Both listings are needed, so the test is skipped when either command fails, as it does when
    // the tool is not installed.
    if (brief.status != 0 || full.status != 0)
        GTEST_SKIP() << "glxinfo failed (Debian package mesa-utils)";
    // The test context is a core profile context.
    EXPECT_EQ(run("return axb.DriverBase:getInstance():getVendor()"),
              glxinfoValue(brief.output, "OpenGL vendor string"));
    EXPECT_EQ(run("return axb.DriverBase:getInstance():getRenderer()"),
              glxinfoValue(brief.output, "OpenGL renderer string"));
    EXPECT_EQ(run("return axb.DriverBase:getInstance():getVersion()"),
              glxinfoValue(brief.output, "OpenGL core profile version string"));

    std::string maxTextureSize;
    std::vector<std::string> extensions;
    bool inLimits = false;
    bool inExtensions = false;
    for (const std::string& line : vorn::test::splitLines(full.output))
    {
        // A line that begins with OpenGL is taken as a heading: it ends the section before it and
        // sets both flags anew. Limits and extensions listed under other headings, such as those
        // of another profile, are therefore passed over.
        if (line.rfind("OpenGL", 0) == 0)
        {
            inLimits = line == "OpenGL core profile limits:";
            inExtensions = line == "OpenGL core profile extensions:";
            continue;
        }
        std::smatch m;
        // Only the first match inside the core profile limits is kept.
        if (inLimits && maxTextureSize.empty() &&
            std::regex_match(line, m, std::regex(R"(\s*GL_MAX_TEXTURE_SIZE = (\d+))")))
            maxTextureSize = m[1];
        if (inExtensions)
        {
            // An extension line is a comma-separated list. "  GL_A, GL_B," splits into "  GL_A"
            // and " GL_B".
            std::istringstream words(line);
            for (std::string word; std::getline(words, word, ',');)
            {
                // Strips the leading blanks. For a piece of blanks alone the search gives npos, so
                // the whole piece is erased and the test below drops it.
                word.erase(0, word.find_first_not_of(' '));
                if (!word.empty())
                    extensions.push_back(word);
            }
        }
    }
    ASSERT_FALSE(maxTextureSize.empty());
    // With three or more names the first, the middle and the last are different entries; for
    // exactly three they are indexes 0, 1 and 2. It also keeps front() and back() from being
    // called on an empty list.
    ASSERT_GE(extensions.size(), 3u);
    // The binding returns a float, so math.tointeger is needed to turn a text such as 16384.0 into
    // the 16384 that glxinfo prints.
    EXPECT_EQ(run("return math.tointeger(axb.DriverBase:getInstance():getMaxTextureSize())"), maxTextureSize);
    const std::vector<std::string> picked{extensions.front(), extensions[extensions.size() / 2],
                                          extensions.back()};
    const std::string dump = run("return axb.DriverBase:getInstance():dumpExtensions()");
    for (const std::string& name : picked)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(run("return axb.DriverBase:getInstance():hasExtension('" + name + "')"), "true");
        // The comma is part of the search, so a name that is only the beginning of a longer
        // extension name does not count as found.
        EXPECT_NE(dump.find(name + ","), std::string::npos);
    }
    // The negative case: without it, a hasExtension that answers true to everything would pass.
    EXPECT_EQ(run("return axb.DriverBase:getInstance():hasExtension('GL_VORN_no_such_extension')"), "false");
}

// Whether glslangValidator accepts the pair: each stage on its own, then linked.
bool glslangAccepts(const vorn::test::TempDir& dir, const std::string& name, const std::string& vs,
                    const std::string& fs)
{
    // The stages go to separate files because the validator is run on each one and then on the two
    // together.
    const std::string vert = dir.write(name + ".vert", vs);
    const std::string frag = dir.write(name + ".frag", fs);
    using vorn::test::shellQuote;
    // The link step runs only when both stages pass alone. It is what rejects the link case below,
    // where each stage is valid but u_x is a float in one and a vec2 in the other.
    return vorn::test::runCommand("glslangValidator -S vert " + shellQuote(vert)).status == 0 &&
           vorn::test::runCommand("glslangValidator -S frag " + shellQuote(frag)).status == 0 &&
           vorn::test::runCommand("glslangValidator -l " + shellQuote(vert) + " " + shellQuote(frag))
                   .status == 0;
}

// The text starts right after the opening parenthesis because GLSL ES 3.00 wants the version
// directive on the first line. Both attributes feed an output, so both stay active and can be
// looked up.
const char* const kVertex = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 3) in vec4 a_color;
out vec4 v_color;
void main() { gl_Position = a_position; v_color = a_color; }
)";

// GLSL ES gives floats no default precision in fragment shaders, hence the precision line. v_color
// has to match the vertex stage's output in name and type for the pair to link.
const char* const kFragment = R"(#version 300 es
precision mediump float;
in vec4 v_color;
out vec4 fragColor;
void main() { fragColor = v_color; }
)";

// The validator decides for each pair whether a program or nil is expected. For accepted pairs,
// the attribute locations and names are then read out of the source text and compared with what
// the program reports.
TEST_F(BackendBindings, NewProgramGivesNilExactlyWhereGlslangRejects)
{
    if (vorn::test::runCommand("glslangValidator --version").status != 0)
        GTEST_SKIP() << "glslangValidator is missing (Debian package glslang-tools)";
    // The first two pairs are valid. The others fail in different ways: a missing semicolon, an
    // undeclared name, and a uniform whose type differs between the stages.
    const struct
    {
        const char* name;
        std::string vs;
        std::string fs;
    } cases[] = {
        {"builtin5", std::string(ax::shaders::positionTextureColor_vert),
         std::string(ax::shaders::positionTextureColor_frag)},
        {"own", kVertex, kFragment},
        {"syntax", kVertex,
         "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0) }\n"},
        {"undeclared", kVertex,
         "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = v_nothing; }\n"},
        {"link",
         "#version 300 es\nlayout(location = 0) in vec4 a_position;\nuniform float u_x;\n"
         "void main() { gl_Position = a_position * u_x; }\n",
         "#version 300 es\nprecision mediump float;\nuniform vec2 u_x;\nout vec4 c;\n"
         "void main() { c = vec4(u_x, 0.0, 1.0); }\n"},
    };
    // Counts what the validator accepts, so that a validator rejecting everything cannot let the
    // test pass on nil results alone.
    int accepted = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool valid = glslangAccepts(dir, c.name, c.vs, c.fs);
        accepted += valid ? 1 : 0;
        setString("vs", c.vs);
        setString("fs", c.fs);
        // p is a global because the lookups further down use it for accepted pairs.
        EXPECT_EQ(run("p = axb.DriverBase:getInstance():newProgram(vs, fs) return p == nil"),
                  valid ? "false" : "true");
        // A rejected pair has no program, so there are no attributes to ask for.
        if (!valid)
            continue;
        // Takes the location from the source instead of repeating it here: "layout(location = 0)
        // in vec4 a_position;" yields 0.
        std::smatch m;
        ASSERT_TRUE(
            std::regex_search(c.vs, m, std::regex(R"(layout\(location = (\d+)\) in vec4 a_position;)")));
        // The second result holds the two lookup forms together: the name a_position and the
        // integer 0 must give the same location.
        EXPECT_EQ(run("return math.tointeger(p:getAttributeLocation('a_position')), "
                      "p:getAttributeLocation('a_position') == p:getAttributeLocation(0)"),
                  std::string(m[1]) + "|true");
        // The attributes the source declares and uses.
        std::set<std::string> declared;
        // Finds inputs whose names begin with a_. In kVertex these are a_position and a_color; the
        // output v_color does not match.
        const std::regex attribute(R"(in (?:vec[234]|float) (a_\w+);)");
        for (auto it = std::sregex_iterator(c.vs.begin(), c.vs.end(), attribute);
             it != std::sregex_iterator(); ++it)
            declared.insert((*it)[1]);
        // The set iterates in sorted order and the chunk sorts its keys too, so the order in which
        // pairs visits the table does not matter. For kVertex the text is "a_color a_position".
        std::string names;
        for (const std::string& name : declared)
            names += (names.empty() ? "" : " ") + name;
        EXPECT_EQ(
            run("local t = {} for k, v in pairs(p:getActiveAttributes()) do "
                "assert(v.attributeName == k) t[#t + 1] = k end table.sort(t) return table.concat(t, ' ')"),
            names);
    }
    // The two accepted pairs are builtin5 and own.
    EXPECT_EQ(accepted, 2);
}

TEST_F(BackendBindings, ProgramIdsAreTheXxh64OfBothSourcesAsLuaIntegers)
{
    if (vorn::test::runCommand("xxhsum -V 2>&1").status != 0)
        GTEST_SKIP() << "xxhsum is missing (Debian package xxhash)";
    // The second pair differs from the first only by a trailing comment. It is the same shader
    // code but must get an id of its own, since the hash is taken over the text.
    const std::string sources[][2] = {
        {kVertex, kFragment},
        {kVertex, std::string(kFragment) + "// another program\n"},
        {std::string(ax::shaders::positionTextureColor_vert),
         std::string(ax::shaders::positionTextureColor_frag)},
    };
    // Set once some id is 2^53 or more. From there on a double no longer holds every integer, so
    // only such an id would show one being rounded on its way through a Lua float.
    bool beyondDoubles = false;
    for (const auto& pair : sources)
    {
        // The id hashes the vertex source followed directly by the fragment source, so the file
        // holds the two with nothing between them.
        const std::string file = dir.write("pair.txt", pair[0] + pair[1]);
        // -H1 selects the 64-bit XXH64.
        const vorn::test::CommandResult sum =
            vorn::test::runCommand("xxhsum -H1 " + vorn::test::shellQuote(file));
        ASSERT_EQ(sum.status, 0);
        // The hash is the first word of the output, ahead of the file name, and a 64-bit value
        // takes 16 hexadecimal digits.
        const std::string hex = sum.output.substr(0, sum.output.find(' '));
        ASSERT_EQ(hex.size(), 16u) << sum.output;
        beyondDoubles = beyondDoubles || std::stoull(hex, nullptr, 16) >= (1ull << 53);
        setString("vs", pair[0]);
        setString("fs", pair[1]);
        SCOPED_TRACE(hex);
        // Lua wraps hexadecimal integers modulo 2^64, so a hash with its top bit set becomes the
        // negative integer with the same bits: 0xffffffffffffffff reads as -1. The id must come
        // out the same way. pm and id stay global for the next chunk.
        EXPECT_EQ(run("pm = axb.ProgramManager:getInstance() id = pm:registerCustomProgram(vs, fs) "
                      "return math.type(id), id == tonumber('0x" +
                      hex + "')"),
                  "integer|true");
        // Loading by id and loading by sources must give the same program, and the program must
        // report the id it was registered under.
        EXPECT_EQ(run("local p = pm:loadProgram(id) return p ~= nil and p:getProgramId() == id, "
                      "math.type(p:getProgramId()), pm:loadProgram(vs, fs) == p"),
                  "true|integer|true");
    }
    // If all the hashes were small, the comparisons above would say nothing about precision.
    EXPECT_TRUE(beyondDoubles);
    // A float id converts as before: a built-in type.
    EXPECT_EQ(run("return pm:loadProgram(5.0) == pm:getBuiltinProgram(5)"), "true");
}

TEST_F(BackendBindings, SamplerDescriptorsReachTheTextureAndSizesMatchIdentify)
{
    // The image is 4 wide and 2 high so that a swapped width and height would show.
    const std::string png = dir.file("red.png");
    const vorn::test::CommandResult made =
        vorn::test::runCommand("convert -size 4x2 xc:'#ff0000' " + vorn::test::shellQuote("PNG32:" + png));
    ASSERT_EQ(made.status, 0) << "ImageMagick's convert failed";
    const vorn::test::CommandResult size =
        vorn::test::runCommand("identify -format '%w %h' " + vorn::test::shellQuote(png));
    ASSERT_EQ(size.status, 0);
    // adopt takes over the reference that new gives, so nothing here calls release.
    auto image = ax::RefPtr<ax::Image>::adopt(new ax::Image());
    ASSERT_TRUE(image->initWithImageFile(png));
    auto texture = ax::RefPtr<ax::Texture2D>::adopt(new ax::Texture2D());
    ASSERT_TRUE(texture->initWithImage(image.get()));
    // Borrowed from the texture, which has to live as long as t is used below.
    ax::backend::Texture2DBackend* backend = texture->getBackendTexture();
    setGlobal("t", backend, "axb.Texture2DBackend");

    EXPECT_EQ(run("return t:getWidth() .. ' ' .. t:getHeight()"), "4.0 2.0");
    // identify prints whole numbers, so the floats are converted before the two texts are
    // compared.
    EXPECT_EQ(run("return math.tointeger(t:getWidth()) .. ' ' .. math.tointeger(t:getHeight())"),
              size.output);
    const auto handler = static_cast<GLuint>(std::stoul(run("return math.tointeger(t:getHandler())")));
    // Asks OpenGL itself whether the number is the name of a texture.
    EXPECT_EQ(glIsTexture(handler), GL_TRUE);
    // Called without an index, getHandler answers for index 0.
    EXPECT_EQ(run("return t:getHandler() == t:getHandler(0)"), "true");

    // Reads the settings back from OpenGL, in the order the expected vectors below follow:
    // magnifying filter, minifying filter, S wrap, T wrap. It leaves the texture bound to
    // GL_TEXTURE_2D.
    auto parameters = [handler]()
    {
        glBindTexture(GL_TEXTURE_2D, handler);
        GLint values[4] = {};
        const GLenum names[4] = {GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S,
                                 GL_TEXTURE_WRAP_T};
        for (int i = 0; i < 4; ++i)
            glGetTexParameteriv(GL_TEXTURE_2D, names[i], &values[i]);
        return std::vector<GLint>(values, values + 4);
    };
    // Four values that all differ from the defaults checked next, so a field that was not passed
    // on would show.
    run("t:updateSamplerDescriptor({magFilter = axb.SamplerFilter.NEAREST, minFilter = "
        "axb.SamplerFilter.NEAREST, "
        "sAddressMode = axb.SamplerAddressMode.REPEAT, tAddressMode = "
        "axb.SamplerAddressMode.MIRROR_REPEAT})");
    EXPECT_EQ(parameters(), (std::vector<GLint>{GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_MIRRORED_REPEAT}));
    // Fields absent from the table take their defaults, linear filters and clamped edges, and do
    // not keep the values set just before.
    EXPECT_EQ(run("return t:updateSamplerDescriptor({}) == t"), "true");
    EXPECT_EQ(parameters(), (std::vector<GLint>{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}));
    // One named field and three defaults: only the magnifying filter becomes nearest.
    run("t:updateSamplerDescriptor({magFilter = axb.SamplerFilter.NEAREST})");
    EXPECT_EQ(parameters(), (std::vector<GLint>{GL_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}));
    // A value that cannot be indexed gets Lua's own error; the texture keeps its settings.
    EXPECT_EQ(run("return select(2, pcall(t.updateSamplerDescriptor, t, 5))"),
              "attempt to index a number value");
    EXPECT_EQ(parameters(), (std::vector<GLint>{GL_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}));
    // Type and count come back as floats like the other numbers, hence 0.0 and 1.0.
    EXPECT_EQ(run("return t:getTextureFormat() == axb.PixelFormat.RGBA8, t:getTextureType(), t:getCount()"),
              "true|0.0|1.0");
}

TEST_F(BackendBindings, EdgeCasesGiveTheirResultsAndTexts)
{
    // The rows that need a cube map share one made straight from the driver.
    ax::backend::TextureDescriptor cube;
    cube.textureType = ax::backend::TextureType::TEXTURE_CUBE;
    // The faces of a cube map have to be square, so both sides get the same length.
    cube.width = cube.height = 4;
    auto cubemap = ax::RefPtr<ax::backend::TextureBackend>::adopt(
        ax::backend::DriverBase::getInstance()->newTexture(cube));
    ASSERT_NE(cubemap.get(), nullptr);
    setGlobal("cube", cubemap.get(), "axb.TextureCubemapBackend");
    // The rows share these globals. st is held by the autorelease pool alone, so draining the pool
    // inside this test would leave the later rows with a dead box.
    run("d = axb.DriverBase:getInstance() pm = axb.ProgramManager:getInstance() p = pm:getBuiltinProgram(5) "
        "st = axb.ProgramState:new(p) loc = p:getUniformLocation('u_MVPMatrix')");
    // In the rows that expect an error, select(2, pcall(...)) drops the false from pcall and
    // returns the message as the result. The blanks and line ends of a message are compared too.
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        // Constants: floats with the engine's numbers, aliases equal to what they alias.
        {"return math.type(axb.PixelFormat.RGBA8), axb.PixelFormat.RGBA8", "float|20.0"},
        {"return axb.PixelFormat.NONE, axb.ShaderStage.UNKNOWN", "65535.0|-1.0"},
        {"return axb.BufferType.VERTEX == axb.BufferType.ARRAY_BUFFER, axb.BufferType.UNIFORM", "true|2.0"},
        {"return axb.ColorWriteMask.NONE, axb.ColorWriteMask.ALPHA_BIT, axb.ColorWriteMask.ALL",
         "0.0|3.0|15.0"},
        // Lookups: the integer form first, numeric strings included; names otherwise.
        {"return p:getAttributeLocation('0') == p:getAttributeLocation(0), p:getAttributeLocation(0)",
         "true|0.0"},
        {"return p:getAttributeLocation('a_texCoord'), st:getAttributeLocation('a_texCoord')", "2.0|2.0"},
        {"return p:getAttributeLocation(-1), p:getAttributeLocation(9999), p:getAttributeLocation('nothing')",
         "-1.0|-1.0|-1.0"},
        {"local l = p:getUniformLocation(9999) return l.vertStage.location, l.vertStage.offset", "-1|-1"},
        {"local l = p:getUniformLocation(-1) return l.fragStage.location", "-1"},
        {"return p:getUniformLocation(0).vertStage.location == loc.vertStage.location", "true"},
        {"return select(2, pcall(p.getAttributeLocation, p, {}))",
         "axb.Program:getAttributeLocation has wrong number of arguments: 1, was expecting 1 \n"},
        {"return select(2, pcall(p.getUniformLocation, p, true))",
         "axb.Program:getUniformLocation has wrong number of arguments: 1, was expecting 1 \n"},
        {"return select(2, pcall(st.getAttributeLocation, st))",
         "axb.ProgramState:getAttributeLocation has wrong number of arguments: 0, was expecting 1 \n"},
        // The overloads of setTexture report 4; a uniform location without stages is Lua's error.
        {"return select(2, pcall(st.setTexture, st, loc, 1))",
         "axb.ProgramState:setTexture has wrong number of arguments: 2, was expecting 4 \n"},
        {"return select(2, pcall(st.setTexture, st, {}, 1, nil))", "attempt to index a nil value"},
        {"return st:setTexture(nil) == st, st:setTexture(loc, 0, nil) == st", "true|true"},
        // Rows that cannot call the engine.
        {"return select(2, pcall(cube.updateTextureDescriptor, cube))",
         "axb.TextureBackend:updateTextureDescriptor has wrong number of arguments: 0, was expecting 1 \n"},
        {"return select(2, pcall(cube.updateTextureDescriptor, cube, {}))",
         "invalid arguments in function 'lua_ax_backend_TextureBackend_updateTextureDescriptor'"},
        {"return select(2, pcall(cube.updateTextureDescriptor, cube, {}, 1))",
         "invalid arguments in function 'lua_ax_backend_TextureBackend_updateTextureDescriptor'"},
        {"return select(2, pcall(cube.updateFaceData, cube, 0, 'bytes'))",
         "invalid arguments in function 'lua_ax_backend_TextureCubemapBackend_updateFaceData'"},
        {"return select(2, pcall(cube.updateFaceData, cube, 0))",
         "axb.TextureCubemapBackend:updateFaceData has wrong number of arguments: 1, was expecting 2 \n"},
        // Render targets: up to three textures, each converted.
        {"return select(2, pcall(d.newRenderTarget, d, nil, nil, nil, nil))",
         "axb.DriverBase:newRenderTarget has wrong number of arguments: 4, was expecting 0 \n"},
        {"return select(2, pcall(d.newRenderTarget, d, 5))",
         "invalid arguments in function 'lua_ax_backend_DriverBase_newRenderTarget'"},
        {"return axlua.type(d:newRenderTarget(nil, nil)), axlua.type(d:newDepthStencilState())",
         "axb.RenderTarget|axb.DepthStencilState"},
        {"return select(2, pcall(pm.loadProgram, pm))",
         "axb.ProgramManager:loadProgram has wrong number of arguments: 0, was expecting 1 \n"},
        {"return select(2, pcall(pm.loadProgram, pm, {}))",
         "axb.ProgramManager:loadProgram has wrong number of arguments: 1, was expecting 1 \n"},
        {"return tostring(pm:getBuiltinProgram(38)), tostring(pm:getBuiltinProgram(-1))", "nil|nil"},
        {"return math.type(pm:registerCustomProgram('a', 'b')), pm:registerCustomProgram('a', 'b')",
         "integer|0"},
        {"return select(2, pcall(d.newProgram, d, 'only one'))",
         "axb.DriverBase:newProgram has wrong number of arguments: 1, was expecting 2 \n"},
        {"return select(2, pcall(d.newProgram, d, {}, ''))",
         "invalid arguments in function 'lua_ax_backend_DriverBase_newProgram'"},
        {"return select(2, pcall(axb.ProgramState.new, axb.ProgramState, nil))",
         "invalid arguments in function 'lua_ax_backend_ProgramState_constructor'"},
        // Layouts.
        {"local l = axb.VertexLayout:new() return l:isValid(), l:getStride(), l:getVertexStepMode()",
         "false|0.0|0.0"},
        {"return p:getVertexLayout():isValid(), axlua.type(p:getVertexLayout())", "true|axb.VertexLayout"},
        {"return math.type(st:getBatchId()), st:getBatchId() == p:getProgramId(), st:isBatchable()",
         "integer|true|true"},
        // Numbers from outside the engine's tables get its "none" answers.
        {"return cube:getHandler(0 / 0), cube:getHandler(1e300), cube:getHandler(-1), cube:getHandler(2)",
         "0.0|0.0|0.0|0.0"},
        {"return tostring(pm:loadProgram(0 / 0)), tostring(pm:loadProgram(math.mininteger)), "
         "tostring(pm:getBuiltinProgram(9999))",
         "nil|nil|nil"},
        {"return p:setupVertexLayout(-1) == p, p:setupVertexLayout(9999) == p, p:getVertexLayout():isValid()",
         "true|true|true"},
        {"return d:checkForFeatureSupported(-1), d:checkForFeatureSupported(9999), "
         "p:getUniformBufferSize(99) >= 0",
         "false|false|true"},
        {"return st:validateSharedVertexLayout(-1) == st, st:getAttributeLocation(1e300)", "true|-1.0"},
        // Statics called with a point find one argument fewer.
        {"return select(2, pcall(axb.DriverBase.getInstance))",
         "axb.DriverBase:getInstance has wrong number of arguments: -1, was expecting 0\n "},
        {"return select(2, pcall(axb.ProgramManager.destroyInstance))",
         "axb.ProgramManager:destroyInstance has wrong number of arguments: -1, was expecting 0\n "},
        {"return select(2, pcall(axb.Program.getBuiltinProgram))",
         "axb.Program:getBuiltinProgram has wrong number of arguments: -1, was expecting 1\n "},
        {"return select(2, pcall(axb.DriverBase.destroyInstance))",
         "axb.DriverBase:destroyInstance has wrong number of arguments: -1, was expecting 0\n "},
    };
    // The point-called destroyInstance must never reach the engine: the driver stays.
    ax::backend::DriverBase* driver = ax::backend::DriverBase::getInstance();
    // EXPECT lets the remaining rows run after one fails, and the code in the message tells which
    // row it was.
    for (const auto& c : cases)
        EXPECT_EQ(run(c.code), c.expected) << c.code;
    // The same pointer as before the rows shows that the driver was neither destroyed nor
    // replaced.
    EXPECT_EQ(ax::backend::DriverBase::getInstance(), driver);
    // Program state results and the hand-written members of the base module on one object.
    EXPECT_EQ(run("local c = st:clone() return axlua.type(c), c:getProgram() == p, "
                  "axlua.type(st:getUniformLocation('u_MVPMatrix'))"),
              "axb.ProgramState|true|table");
}

// The driver stays while the renderer holds its objects: the box keeps working.
TEST_F(BackendBindings, DriverDestroyInstanceRefusedWhileTheRendererUsesIt)
{
    // Getting the director makes sure that a renderer exists, which is the condition for the
    // refusal.
    ASSERT_NE(ax::Director::getInstance()->getRenderer(), nullptr);
    ax::backend::DriverBase* driver = ax::backend::DriverBase::getInstance();
    EXPECT_EQ(
        run("d = axb.DriverBase:getInstance() return axb.DriverBase:destroyInstance() == axb.DriverBase, "
            "d:getMaxTextureSize() > 0, axb.DriverBase:getInstance() == d"),
        "true|true|true");
    // Compared from C++ as well, so the result does not rest on how Lua compares boxes.
    EXPECT_EQ(ax::backend::DriverBase::getInstance(), driver);
    EXPECT_TRUE(log.contains("DriverBase: destroyInstance refused while the renderer uses the driver"));
}

// Without a renderer the old boxes go null before the singletons do.
TEST_F(BackendBindings, DestroyedSingletonsLeaveBoxesThatRaiseTheReceiverText)
{
    // The precondition of this test. getExistingDirector is used to look without creating a
    // director, whose renderer would make destroyInstance refuse.
    ASSERT_EQ(ax::getExistingDirector(), nullptr);
    // pm is a global, so its box outlives the manager. The call through it must end in a Lua error
    // and not reach the freed object.
    EXPECT_EQ(run("pm = axb.ProgramManager:getInstance() axb.ProgramManager:destroyInstance() "
                  "return select(2, pcall(pm.loadProgram, pm, 5))"),
              "invalid 'cobj' in function 'lua_ax_backend_ProgramManager_loadProgram'");
    // The next getInstance gives a manager that works, in a box of its own; the old box in pm is
    // not brought back to life.
    EXPECT_EQ(run("local fresh = axb.ProgramManager:getInstance() return fresh ~= pm, "
                  "fresh:getBuiltinProgram(5) ~= nil"),
              "true|true");
    // The chunk before this one made a program manager again, so it is destroyed first here, ahead
    // of the driver.
    EXPECT_EQ(
        run("d = axb.DriverBase:getInstance() axb.ProgramManager:destroyInstance() "
            "return axb.DriverBase:destroyInstance() == axb.DriverBase, select(2, pcall(d.getVendor, d))"),
        "true|invalid 'cobj' in function 'lua_ax_backend_DriverBase_getVendor'");
    // The counterpart of the refusal test: without a renderer nothing is logged and the driver
    // really goes.
    EXPECT_FALSE(log.contains("destroyInstance refused"));
    EXPECT_EQ(run("return axb.DriverBase:getInstance() ~= d"), "true");
}

// What the driver makes and what clone copies come with one reference for the caller: the
// push hands it to the autorelease pool, so a pool drain takes it unless someone retains it.
TEST_F(BackendBindings, NewObjectsGoWithThePoolUnlessRetained)
{
    // Held from C++, so the drains below do not take the state that the clones are copied from.
    auto state = ax::RefPtr<ax::backend::ProgramState>::adopt(
        new ax::backend::ProgramState(ax::backend::ProgramManager::getInstance()->getBuiltinProgram(5)));
    setGlobal("st", state.get(), "axb.ProgramState");
    run("d = axb.DriverBase:getInstance()");
    setString("vs", kVertex);
    setString("fs", kFragment);
    // Each text is a Lua expression that makes a new object, run through the same count of
    // references.
    for (const char* make : {"d:newRenderTarget()", "d:newDefaultRenderTarget()", "d:newDepthStencilState()",
                             "d:newProgram(vs, fs)", "st:clone()"})
    {
        SCOPED_TRACE(make);
        ASSERT_EQ(run(std::string("made = ") + make + " return made ~= nil"), "true");
        auto* object = static_cast<ax::Object*>(boxed("made"));
        // The count goes from the pool's one reference to two, and the drain takes the pool's
        // away, which leaves 1. A push that kept a reference of its own would leave 2.
        object->retain();
        drain();
        EXPECT_EQ(object->getReferenceCount(), 1u);
        // Gives back the last reference. Clearing the global then drops the dead box before the
        // next expression is tried.
        object->release();
        run("made = nil");
    }
    // A thousand unretained targets and copies across two frames leave no reference behind
    // (LeakSanitizer checks the memory under the asan preset).
    drain();
    // Taken after a drain so that nothing left over from the loop above counts as a difference.
    const int32_t before = ax::Object::getLiveReferenceCount();
    // Neither result is stored or retained, so the pool is all that keeps the 2000 objects.
    run("for i = 1, 1000 do d:newRenderTarget() st:clone() end");
    drain();
    drain();
    // Equal counts mean that each object's reference was released, neither kept nor dropped twice.
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), before);
    // A program that fails to compile gives nil.
    EXPECT_EQ(run("return d:newProgram('not a shader', fs) == nil"), "true");
}

TEST_F(BackendBindings, LayoutBoxesDieWithTheirOwners)
{
    // st is not retained, so the pool alone keeps the state and, with it, the layout that mine
    // refers to.
    run("pm = axb.ProgramManager:getInstance() st = axb.ProgramState:new(pm:getBuiltinProgram(5)) "
        "mine = st:getMutableVertexLayout()");
    // The state's own layout: its box goes with the state at the pool's drain.
    EXPECT_EQ(run("return mine:isValid(), mine:getStride()"), "false|0.0");
    // Frees the state together with its own layout, while the box in mine stays in Lua.
    drain();
    // The dead box must raise the receiver text instead of reading a freed layout.
    EXPECT_EQ(run("return select(2, pcall(mine.getStride, mine))"),
              "invalid 'cobj' in function 'lua_ax_backend_VertexLayout_getStride'");
    // A program's layout: unloadAllPrograms frees the program and its layout.
    setString("vs", kVertex);
    setString("fs", kFragment);
    // The program's global is cleared, yet the layout still answers: the manager keeps the
    // program, not the Lua variable.
    EXPECT_EQ(run("program = pm:loadProgram(vs, fs) programLayout = program:getVertexLayout() program = nil "
                  "return programLayout:getStride()"),
              "0.0");
    // Drops the loaded programs while programLayout still holds a box for a layout of one of them.
    run("pm:unloadAllPrograms()");
    EXPECT_EQ(run("return select(2, pcall(programLayout.isValid, programLayout))"),
              "invalid 'cobj' in function 'lua_ax_backend_VertexLayout_isValid'");
    // A layout made by new is Lua's: the collector frees it.
    EXPECT_EQ(run("local weak = setmetatable({}, {__mode = 'v'}) weak[1] = axb.VertexLayout:new() "
                  "collectgarbage() collectgarbage() return weak[1] == nil"),
              "true");
}

// Follows one state through three kinds of layout: one made by new, which it takes over, its own
// handed back, and its program's, which it only shares. Each step checks who owns the layout and
// whether the old box still answers.
TEST_F(BackendBindings, SharedLayoutsMadeByNewPassToTheState)
{
    auto* program = ax::backend::ProgramManager::getInstance()->getBuiltinProgram(5);
    // The RefPtr lets the test choose the moment the state dies, further down.
    auto state = ax::RefPtr<ax::backend::ProgramState>::adopt(new ax::backend::ProgramState(program));
    setGlobal("st", state.get(), "axb.ProgramState");
    EXPECT_EQ(run("l = axb.VertexLayout:new() return st:setSharedVertexLayout(l) == st"), "true");
    // The same address on both sides shows that the layout was taken over and not copied.
    EXPECT_EQ(state->getVertexLayout(), boxed("l"));
    // Ownership has passed to the state, so the state frees the layout from now on.
    EXPECT_TRUE(state->isVertexLayoutOwned());
    // Lua let go of it: collecting the box frees nothing, and the box works while the state lives.
    EXPECT_EQ(run("local weak = setmetatable({}, {__mode = 'v'}) weak[1] = l l = nil collectgarbage() "
                  "collectgarbage() return weak[1] == nil"),
              "true");
    // The earlier box was collected, so l is filled again from the state. A stride that reads
    // shows that collecting the box did not free the layout.
    EXPECT_EQ(run("l = st:getMutableVertexLayout() return l:getStride()"), "0.0");
    // Its own layout handed back stays its own.
    EXPECT_EQ(run("st:setSharedVertexLayout(st:getMutableVertexLayout()) return l:isValid()"), "false");
    // Handing back its own layout must not turn the state into a mere sharer, nor free the layout
    // it is being given.
    EXPECT_TRUE(state->isVertexLayoutOwned());
    EXPECT_EQ(state->getVertexLayout(), boxed("l"));
    // A program's layout is shared; the state's own one goes and so does its box.
    EXPECT_EQ(run("st:setSharedVertexLayout(st:getProgram():getVertexLayout()) "
                  "return select(2, pcall(l.isValid, l))"),
              "invalid 'cobj' in function 'lua_ax_backend_VertexLayout_isValid'");
    // The program owns this layout, so the state must not free it when it goes.
    EXPECT_FALSE(state->isVertexLayoutOwned());
    EXPECT_EQ(state->getVertexLayout(), program->getVertexLayout());
    // A value that is not a layout is a Lua error, unlike a layout with another owner, which is
    // refused with a log line.
    EXPECT_EQ(run("return select(2, pcall(st.setSharedVertexLayout, st, 5))"),
              "invalid arguments in function 'lua_ax_backend_ProgramState_setSharedVertexLayout'");
    // The state frees an adopted layout with itself; its box turns null.
    run("l = axb.VertexLayout:new() st:setSharedVertexLayout(l)");
    // Drops the last reference. The box in st does not keep the state alive, so the state and the
    // layout it took over go here.
    state = nullptr;
    EXPECT_EQ(run("return select(2, pcall(l.getStride, l))"),
              "invalid 'cobj' in function 'lua_ax_backend_VertexLayout_getStride'");
}

// A layout another state or program owns can be freed while the sharer still draws with it:
// the row refuses it with one line, and the sharer keeps its own.
TEST_F(BackendBindings, LayoutsOfOtherStatesAndProgramsAreRefused)
{
    setString("vs", kVertex);
    setString("fs", kFragment);
    // st2 and other are retained so that the drain near the end takes st1 alone; the releases in
    // the last line pay these references back.
    run("pm = axb.ProgramManager:getInstance() st1 = axb.ProgramState:new(pm:getBuiltinProgram(5)) "
        "st2 = axb.ProgramState:new(pm:getBuiltinProgram(5)) st2:retain() "
        "other = axb.ProgramState:new(pm:loadProgram(vs, fs)) other:retain()");
    // Three sources of a foreign layout: another state, another state's program, and a state
    // running another program.
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return st2:setSharedVertexLayout(st1:getMutableVertexLayout()) == st2", "true"},
        {"return st2:setSharedVertexLayout(other:getProgram():getVertexLayout()) == st2", "true"},
        {"return st2:setSharedVertexLayout(other:getMutableVertexLayout()) == st2", "true"},
    };
    for (const auto& c : cases)
    {
        // Cleared for each row, so the count of 1 below belongs to that row alone.
        log.clear();
        auto* state = static_cast<ax::backend::ProgramState*>(boxed("st2"));
        // Remembered so that the check after the call can show st2 still uses the layout it had.
        ax::backend::VertexLayout* before = state->getVertexLayout();
        // The call returns its receiver even when it refuses, so a script goes on; only the log
        // line and the unchanged pointer show the refusal.
        EXPECT_EQ(run(c.code), c.expected) << c.code;
        EXPECT_EQ(state->getVertexLayout(), before) << c.code;
        EXPECT_EQ(log.count("axb.ProgramState:setSharedVertexLayout: refused a layout that another state or "
                            "program owns; expected a new layout, this state's own or its program's"),
                  1u)
            << c.code << "\n"
            << log.text();
    }
    // st1 goes with the pool; st2 still reads and draws with a layout that lives.
    drain();
    // Run after st1 is gone: had st2 taken over its layout in the first row, this would read freed
    // memory.
    EXPECT_EQ(run("return st2:getMutableVertexLayout():getStride() >= 0"), "true");
    // The comparison with nil passes whether the layout is valid or not; what counts is that the
    // calls reach a live layout without raising.
    EXPECT_EQ(run("st2:validateSharedVertexLayout(0) return st2:getMutableVertexLayout():isValid() ~= nil"),
              "true");
    // Balances the two retains at the start of the test.
    run("st2:release() other:release()");
}

// Results of classes the backend module binds reach scripts from the base module's rows.
TEST_F(BackendBindings, TexturesAndSpritesGiveTheirBackendObjects)
{
    // The 6 by 3 size keeps width and height apart in the expected text.
    const std::string png = dir.file("green.png");
    ASSERT_EQ(
        vorn::test::runCommand("convert -size 6x3 xc:'#00ff00' " + vorn::test::shellQuote("PNG32:" + png))
            .status,
        0)
        << "ImageMagick's convert failed";
    setString("png", png);
    // Walks from the texture cache through the texture to its backend object, whose methods come
    // from the backend module.
    EXPECT_EQ(run("local t = ax.Director:getInstance():getTextureCache():addImage(png) "
                  "local b = t:getBackendTexture() "
                  "return b:getWidth(), b:getHeight(), b:getTextureFormat() == axb.PixelFormat.RGBA8, "
                  "b:getHandler() > 0"),
              "6.0|3.0|true|true");
    // The state, its program and its layout are each reached through calls on a sprite. Asking for
    // the state twice must lead to the same program id.
    EXPECT_EQ(
        run("local sp = ax.Sprite:create(png) local st = sp:getProgramState() "
            "return st:getProgram():getProgramId() == sp:getProgramState():getProgram():getProgramId(), "
            "st:isBatchable(), st:getMutableVertexLayout() ~= nil, st:getBatchId() == st:getBatchId()"),
        "true|true|true|true");
}

// Sources that scripts choose, under a capped address space: the copy the manager keeps fails
// as Lua's memory error, and the child lives on to print it.
TEST_F(BackendBindings, HugeSourcesFailCleanlyUnderACappedAddressSpace)
{
    // The test runs itself a second time with this variable set. The child takes this branch and
    // leaves through _Exit, so the cap on the address space never touches the process that runs
    // the other tests.
    if (std::getenv("VORN_BACKEND_CAP_CHILD") != nullptr)
    {
        // Made before the cap, so that building the string is not what fails. Its length is 48 *
        // 1024 * 1024 = 50331648, the first number the parent looks for.
        const std::string made = run("big = string.rep('x', 48 * 1024 * 1024) return #big");
        // 64 << 20 is 67108864 bytes, less than the 96 MiB that copies of both sources would take.
        // Status 2 tells the parent that the cap could not be set.
        if (!vorn::test::capAddressSpace(size_t{64} << 20))
            std::_Exit(2);
        // The second registration, with short sources, shows that the manager still works after
        // the failed one.
        const std::string results =
            made + "|" +
            run("local pm = axb.ProgramManager:getInstance() "
                "return select(2, pcall(pm.registerCustomProgram, pm, big, big, 0, true)), "
                "math.type(pm:registerCustomProgram('small', 'sources'))");
        std::printf("%s\n", results.c_str());
        // _Exit does not flush the standard streams, so without this the line could be lost before
        // the parent reads it.
        std::fflush(stdout);
        std::_Exit(0);
    }
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's operator new aborts where the capped allocation would throw";
#else
    // The filter is this test's own full name and has to change along with it, or the child would
    // not run this body.
    const auto result = vorn::test::runSelf("VORN_BACKEND_CAP_CHILD=1",
                                            "BackendBindings.HugeSourcesFailCleanlyUnderACappedAddressSpace");
    ASSERT_EQ(result.status, 0) << result.output;
    // Searched for and not compared whole, because the child's output may hold other lines as
    // well.
    EXPECT_NE(result.output.find("50331648|not enough memory|integer"), std::string::npos) << result.output;
#endif
}

} // namespace
