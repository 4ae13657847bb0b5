// ax.RenderTexture, ax.Renderer, ax.Material, ax.Technique, ax.Pass and ax.Properties from
// scripts, under Xvfb with the Director stepped frame by frame; the saved picture is decoded
// by Python's zlib and struct. The texts of the rows' failures in one table.
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "scripting/bindings/AxBaseManual.h"

#include "engine/2d/Sprite.h"
#include "engine/renderer/backend/PixelFormat.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

using vorn::test::BindingState;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// Technique index 0 is "first" with passes a and b, index 1 is "second" with pass q. The tests
// below rely on this order and on "first" having exactly two passes, so that pass index 1 is b and
// index 2 is out of range.
const char* const kMaterialFile =
    "material m {\n  technique first {\n    pass a {\n    }\n    pass b {\n    }\n"
    "  }\n  technique second {\n    pass q {\n    }\n  }\n}\n";

// The header "scene main" gives the namespace scene with the id main. The order of title, speed
// and m matters, because a test steps through them with getNextProperty. speed holds one number,
// too few for a vector or a matrix, while m holds the sixteen a matrix needs.
const char* const kPropertiesFile = "scene main\n{\n  title = hello\n  speed = 2.5\n"
                                    "  m = 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1\n  child one\n  {\n"
                                    "    x = 1\n  }\n  child two\n  {\n    y = 2\n  }\n}\n";

// The material and properties files are written and found through the search paths.
class RenderMaterialBindings : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up only returns from that function; the macro makes this
        // one return as well instead of going on with a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        _dir.write("m.material", kMaterialFile);
        _dir.write("p.properties", kPropertiesFile);
        // The second argument puts the directory at the front of the search order, so the bare
        // names 'm.material' and 'p.properties' resolve here first.
        ax::FileUtils::getInstance()->addSearchPath(_dir.path(), true);
    }

    // Scripts take the pixel format as a plain number, so its value is kept as text that can be
    // spliced into the Lua source.
    const std::string rgba8 = std::to_string(static_cast<int>(ax::backend::PixelFormat::RGBA8));
    // As a member it listens for the whole test body, which lets HugeSizes look for a line logged
    // by an earlier case.
    vorn::test::LogCapture log;
};

TEST_F(RenderMaterialBindings, RenderTextureTargetsAndASavedPicture)
{
    // The state is a local of the test body, so it is destroyed before the fixture's TearDown runs
    // and its finalizers still meet a live Director.
    BindingState state;
    // Neither call passes a shared flag, and the two defaults differ: create answers false,
    // initWithWidthAndHeight answers true.
    EXPECT_EQ(state.run("local a = ax.RenderTexture:create(256, 256, " + rgba8 +
                        ") local b = ax.RenderTexture:new() "
                        "return tostring(a:isSharedRenderTarget()) .. ' ' .. "
                        "tostring(b:initWithWidthAndHeight(256, 256, " +
                        rgba8 + ")) .. ' ' .. tostring(b:isSharedRenderTarget())"),
              "false true true");
    // A red 8x8 sprite with its bottom-left corner at (8, 8) drawn over a blue clear, saved through the
    // frames.
    ax::Sprite* sprite = vorn::test::solidSprite(8, 8, ax::Color4B(255, 0, 0, 255));
    // Positions count up from the bottom while the picture's rows count down from the top. In a
    // picture 32 high, rows 8 to 15 from the bottom become 31 - 15 = 16 to 31 - 8 = 23 from the
    // top.
    sprite->setPosition(8.0f, 8.0f);
    state.setGlobal("sprite", sprite, "ax.Sprite");
    // create hands back an autoreleased object, and the drawing and saving finish in later frames,
    // so the script retains rt until then. The true from saveToFile means that the request was
    // taken; the file is read only after the frames.
    EXPECT_EQ(
        state.run("rt = ax.RenderTexture:create(32, 32, " + rgba8 +
                  ") rt:retain() "
                  "assert(rt:beginWithClear(0, 0, 1, 1) == rt) sprite:visit() assert(rt:endToLua() == rt) "
                  "return tostring(rt:saveToFile('rt.png'))"),
        "true");
    frame();
    frame();
    // This balances the retain in the script above, and clearing the global lets the collector
    // take the box.
    state.run("rt:release() rt = nil");
    _dir.write("pixel.py", vorn::test::kPngPixelReader);
    // Rows from the top: the square covers columns 8 to 15 and rows 16 to 23. Solid colours
    // on pixel centres: Mesa rounds them exactly, so no tolerance is needed.
    const auto decoded =
        runCommand("python3 " + shellQuote(_dir.file("pixel.py")) + " " + shellQuote(_dir.file("rt.png")) +
                   " 12 20 8 16 15 23 7 20 12 15 12 24 24 8");
    // Without a clean exit the output would be an error text, so there is no point in comparing
    // pixels.
    ASSERT_EQ(decoded.status, 0);
    // Each line gives the width, the height and one pixel's colour. (12,20), (8,16) and (15,23)
    // are the inside and two opposite corners of the square, so they are red. (7,20), (12,15) and
    // (12,24) lie one pixel past its left, top and bottom edges, and (24,8) lies far off, so they
    // are blue.
    EXPECT_EQ(decoded.output, "32 32 255 0 0\n32 32 255 0 0\n32 32 255 0 0\n32 32 0 0 255\n32 32 0 0 255\n"
                              "32 32 0 0 255\n32 32 0 0 255\n");
    // A render texture that was never given a size draws nothing and does not crash.
    EXPECT_EQ(state.run("local r = ax.RenderTexture:new() r:begin() r:endToLua() r:clear(1, 0, 0, 1) "
                        "return tostring(r:getSprite())"),
              "nil");
}

TEST_F(RenderMaterialBindings, RendererStateAndCounters)
{
    BindingState state;
    // The values are collected into out before the tests are switched off again; read later, they
    // would show the reset state. The single stencil call is read back through three getters as 5,
    // 7 and 255. The getters return Lua floats, which is why table.concat writes 3.0 and not 3.
    EXPECT_EQ(
        state.run("local r = ax.Director:getInstance():getRenderer() "
                  "r:setDepthTest(true) r:setDepthWrite(true) r:setStencilTest(true) "
                  "r:setDepthCompareFunction(3) r:setStencilCompareFunction(5, 7, 255) "
                  "r:setCullMode(2) r:setWinding(1) r:setScissorTest(true) "
                  "local out = {tostring(r:getDepthTest()), tostring(r:getDepthWrite()), "
                  "tostring(r:getStencilTest()), r:getDepthCompareFunction(), r:getStencilCompareFunction(), "
                  "r:getStencilReferenceValue(), r:getStencilReadMask(), r:getCullMode(), r:getWinding(), "
                  "tostring(r:getScissorTest())} "
                  "r:setDepthTest(false) r:setStencilTest(false) r:setScissorTest(false) r:setCullMode(0) "
                  "return table.concat(out, ' ')"),
        "true true true 3.0 5.0 7.0 255.0 2.0 1.0 true");
    // The first clearDrawStats makes "before" 0 whatever earlier frames have drawn. string.format
    // with %d prints a float of whole value without its ".0", so the counters appear as 10 and 3,
    // unlike the values in the check above.
    EXPECT_EQ(
        state.run("local r = ax.Director:getInstance():getRenderer() r:clearDrawStats() "
                  "local before = r:getDrawnVertices() r:addDrawnVertices(10) r:addDrawnBatches(3) "
                  "local after, batches = r:getDrawnVertices(), r:getDrawnBatches() r:clearDrawStats() "
                  "return string.format('%d %d %d %d %d', before, after, batches, r:getDrawnVertices(), "
                  "r:getDrawnBatches())"),
        "0 10 3 0 0");
    // The descriptor, viewport and scissor getters have no Lua form: the renderer comes back.
    EXPECT_EQ(state.run("local r = ax.Director:getInstance():getRenderer() "
                        "return tostring(r:getViewport() == r and r:getScissorRect() == r and "
                        "r:getDepthStencilDesc() == r)"),
              "true");
    // A callback command queued with only its place filled runs nothing.
    EXPECT_EQ(state.run("local r = ax.Director:getInstance():getRenderer() called = false "
                        "return tostring(r:addCallbackCommand(function() called = true end) == r)"),
              "true");
    // The frame gives the renderer its chance to process the queue; without it, called would be
    // false simply because nothing had run yet.
    frame();
    // called is a global, so this second script can still read what the first one set.
    EXPECT_EQ(state.run("return tostring(called)"), "false");
}

// A renderer from new is Lua's: collecting its box runs the class's collector, which deletes
// it (the box leaves the collection registry; the asan preset sees any leak).
TEST_F(RenderMaterialBindings, NewRendererBelongsToLua)
{
    BindingState state;
    // r and key refer to the same box, so both have to be cleared before it can be collected.
    // Entries of the registry's axlua_gc table are counted on both sides of the collection, and a
    // difference of 1 means that just this box left it. Lua frees an object with a finalizer only
    // in a cycle after the one that finalizes it, hence two collections.
    EXPECT_EQ(state.run("local r = ax.Renderer:new() r:init() local key = r "
                        "local gc = debug.getregistry().axlua_gc "
                        "local before = 0 for k in pairs(gc) do before = before + 1 end "
                        "r, key = nil, nil collectgarbage() collectgarbage() "
                        "local after = 0 for k in pairs(gc) do after = after + 1 end "
                        "return before - after"),
              "1");
}

// Indexes count from 0 here while Lua lists count from 1, so index 0 equals list[1]. (1 << 32) + 1
// cut to 32 bits would be 1 and would find "second" and pass b; the nil shows that the whole value
// is checked. Six such numbers, each tried on a technique and a pass, give the twelve nils. 0.5 is
// cut to 0, and the text '1' counts as the number 1.
TEST_F(RenderMaterialBindings, MaterialsTechniquesAndPasses)
{
    BindingState state;
    // Comparing the two getRenderState results checks that one engine object reaches Lua as one
    // and the same value, not as a new box for each call.
    EXPECT_EQ(state.run("local m = ax.Material:createWithFilename('m.material') "
                        "local list = m:getTechniques() "
                        "local t = m:getTechniqueByIndex(0) "
                        "local out = {tostring(t == list[1]), #list, tostring(m:getTechniqueByIndex(5)), "
                        "tostring(m:getTechniqueByIndex(-1)), t:getPassCount(), #t:getPasses(), "
                        "t:getPassByIndex(1):getName(), tostring(t:getPassByIndex(2)), "
                        "tostring(t:getPassByIndex(-1))} "
                        "m:setTechnique('second') "
                        "out[#out + 1] = m:getTechnique():getName() "
                        "out[#out + 1] = tostring(m:getRenderState() == m:getRenderState()) "
                        "return table.concat(out, ' ')"),
              "true 2 nil nil 2.0 2 b nil nil second true");
    EXPECT_EQ(state.run("return tostring(ax.Material:createWithFilename('missing.material'))"), "nil");
    // Whole numbers past 32 bits index nothing; the frame's conversion of other numbers stays.
    EXPECT_EQ(state.run("local m = ax.Material:createWithFilename('m.material') "
                        "local t = m:getTechniqueByIndex(0) local out = {} "
                        "for _, i in ipairs({1 << 32, math.mininteger, math.maxinteger, 2^32, -(1 << 32), "
                        "(1 << 32) + 1}) do "
                        "out[#out + 1] = tostring(m:getTechniqueByIndex(i)) "
                        "out[#out + 1] = tostring(t:getPassByIndex(i)) end "
                        "out[#out + 1] = tostring(m:getTechniqueByIndex(0.5) == t) "
                        "out[#out + 1] = tostring(m:getTechniqueByIndex('1') == m:getTechniques()[2]) "
                        "out[#out + 1] = t:getPassByIndex(1.0):getName() "
                        "return table.concat(out, ' ')"),
              "nil nil nil nil nil nil nil nil nil nil nil nil true true b");
    // An absolute path to no file: null, and no line about it.
    vorn::test::LogCapture log;
    EXPECT_EQ(
        state.run("return tostring(ax.Material:createWithFilename('" + _dir.file("absent.material") + "'))"),
        "nil");
    // This log hides the fixture's member of the same name and begins after the load of
    // missing.material, so it can hold only what came from the absolute path on.
    EXPECT_EQ(log.text(), "");
}

TEST_F(RenderMaterialBindings, PropertiesTreesAndParsers)
{
    BindingState state;
    // The hand-written rows, createNonRefCounted among them, have to be in the state before the
    // script below calls them.
    register_all_ax_base_manual(state.L());
    // The file's root holds the namespace "scene"; a getter without a name reads the property
    // that getNextProperty returned last.
    EXPECT_EQ(
        state.run(
            "local root = ax.Properties:createNonRefCounted('p.properties') "
            "local p = root:getNextNamespace() "
            "local out = {root:getNamespace() == '' and 'root' or 'named', p:getNamespace(), p:getId()} "
            "local name = p:getNextProperty() "
            "out[#out + 1] = tostring(name) .. '=' .. tostring(p:getString()) "
            "name = p:getNextProperty() "
            "out[#out + 1] = tostring(name) .. '=' .. tostring(p:getFloat()) "
            "out[#out + 1] = tostring(p:getNextProperty()) "
            "out[#out + 1] = p:getNextNamespace():getId() "
            "out[#out + 1] = p:getNamespace('two'):getId() "
            "out[#out + 1] = tostring(p:getNamespace('three')) "
            "out[#out + 1] = tostring(p:getVec2('speed', nil)) "
            "out[#out + 1] = tostring(p:getMat4('speed', nil)) "
            "out[#out + 1] = tostring(p:getMat4('m', nil)) "
            "return table.concat(out, ' ')"),
        "root scene main title=hello speed=2.5 m one two nil false false true");
    // These parsers are called on the class table, without a tree. The nil stands where the result
    // would be stored, so only the yes or no of the parse comes back: '1,2' is a pair, 'x' is not.
    EXPECT_EQ(state.run("return tostring(ax.Properties:parseVec2('1,2', nil)) .. ' ' .. "
                        "tostring(ax.Properties:parseVec2('x', nil)) .. ' ' .. "
                        "tostring(ax.Properties:parseColor('#ff0000ff', nil))"),
              "true false true");
}

// The tree's root is Lua's; the namespaces below it are the tree's. Collecting the root
// empties their boxes before the tree goes, so a child kept past its root raises the
// receiver text instead of reading freed memory.
TEST_F(RenderMaterialBindings, ChildNamespacesDieWithTheirRoot)
{
    BindingState state;
    register_all_ax_base_manual(state.L());
    // child is directly below the root and other one level deeper, so both depths are covered.
    // They are globals and outlive p, the only reference to their root. keep loads the same file a
    // second time as an independent tree; its child still answers "one", which shows that the
    // collection empties only the boxes of the tree that went.
    EXPECT_EQ(
        state.run(
            "local p = ax.Properties:createNonRefCounted('p.properties') "
            "child = p:getNextNamespace() other = p:getNamespace('two') "
            "keep = ax.Properties:createNonRefCounted('p.properties') keptChild = keep:getNamespace('one') "
            "p = nil collectgarbage() collectgarbage() "
            "local ok, e = pcall(child.getId, child) local ok2, e2 = pcall(other.getId, other) "
            "return e .. ' ' .. e2 .. ' ' .. keptChild:getId()"),
        "invalid 'cobj' in function 'lua_ax_base_Properties_getId' invalid 'cobj' in function "
        "'lua_ax_base_Properties_getId' one");
}

// A script and the text it must return. The comparison is exact, so a space or line break at the
// end of a message counts, and so does their order, which differs from row to row.
struct TextCase
{
    // Ends in a return of select(2, pcall(...)), which drops pcall's false and hands back the
    // error message.
    const char* code;
    // The number of arguments in a message leaves out the receiver. Some rows answer a wrong type
    // with the count text too: renameFile given 'a', 'b' and a table reports 3 where 3 were
    // expected.
    const char* expected;
};

// The rows' own failure texts, each through pcall.
const TextCase kTexts[] = {
    {"local fu = ax.FileUtils:getInstance() return select(2, pcall(fu.renameFile, fu, 'a', 'b', {}))",
     "ax.FileUtils:renameFile has wrong number of arguments: 3, was expecting 3 \n"},
    {"local fu = ax.FileUtils:getInstance() return select(2, pcall(fu.addSearchPath, fu, 'a', {}))",
     "invalid arguments in function 'lua_ax_base_FileUtils_addSearchPath'"},
    {"return select(2, pcall(ax.FileUtils.writeBinaryToFile, ax.FileUtils, 1, 2, 'never.bin'))",
     "invalid arguments in function 'lua_ax_base_FileUtils_writeBinaryToFile'"},
    {"return select(2, pcall(ax.FileUtils.writeBinaryToFile, ax.FileUtils, 1, 2))",
     "ax.FileUtils:writeBinaryToFile has wrong number of arguments: 2, was expecting 3\n "},
    {"local fu = ax.FileUtils:getInstance() return select(2, pcall(fu.getValueMapFromData, fu, 'x'))",
     "ax.FileUtils:getValueMapFromData has wrong number of arguments: 1, was expecting 2 \n"},
    {"local i = ax.Image:new() return select(2, pcall(i.saveToFile, i, 'a.png', {}))",
     "invalid arguments in function 'lua_ax_base_Image_saveToFile'"},
    {"return select(2, pcall(ax.AutoPolygon.new, ax.AutoPolygon))",
     "ax.AutoPolygon:AutoPolygon has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(ax.RenderTexture.create, ax.RenderTexture, 1))",
     "ax.RenderTexture:create has wrong number of arguments: 1, was expecting 2"},
    {"local r = ax.RenderTexture:new() return select(2, pcall(r.beginWithClear, r, 1, 2, 3))",
     "ax.RenderTexture:beginWithClear has wrong number of arguments: 3, was expecting 6 \n"},
    {"local r = ax.RenderTexture:new() return select(2, pcall(r.saveToFile, r, 'a.png', 1, print))",
     "ax.RenderTexture:saveToFile has wrong number of arguments: 3, was expecting 1 \n"},
    {"local r = ax.RenderTexture:new() return select(2, pcall(r.endToLua, r, 1))",
     "ax.RenderTexture:end has wrong number of arguments: 1, was expecting 0 \n"},
    {"local r = ax.RenderTexture:new() return select(2, pcall(r.initWithWidthAndHeight, r, 1, 2))",
     "ax.RenderTexture:initWithWidthAndHeight has wrong number of arguments: 2, was expecting 3 \n"},
    {"local r = ax.Renderer:new() return select(2, pcall(r.addCommand, r, nil, 'a'))",
     "ax.Renderer:addCommand has wrong number of arguments: 2, was expecting 1 \n"},
    {"local r = ax.Renderer:new() return select(2, pcall(r.readPixels, r, nil, print))",
     "invalid arguments in function 'lua_ax_base_Renderer_readPixels'"},
    {"local r = ax.Renderer:new() return select(2, pcall(r.readPixels, r, nil))",
     "ax.Renderer:readPixels has wrong number of arguments: 1, was expecting 2 \n"},
    {"local r = ax.Renderer:new() return select(2, pcall(r.setDepthStencilDesc, r, {}))",
     "invalid arguments in function 'lua_ax_base_Renderer_setDepthStencilDesc'"},
    {"local t = ax.Texture2D:new() return select(2, pcall(t.initWithString, t, 'a', 1))",
     "ax.Texture2D:initWithString has wrong number of arguments: 2, was expecting 3 \n"},
    {"local t = ax.Texture2D:new() return select(2, pcall(t.updateWithImage, t, 'x', 0))",
     "invalid arguments in function 'lua_ax_base_Texture2D_updateWithImage'"},
    {"local t = ax.Texture2D:new() return select(2, pcall(t.updateWithSubData, t, nil, 0, 0, 1, 1))",
     "invalid arguments in function 'lua_ax_base_Texture2D_updateWithSubData'"},
    {"return select(2, pcall(ax.Texture2D.getDefaultAlphaPixelFormat, ax.Texture2D, 1))",
     "ax.Texture2D:getDefaultAlphaPixelFormat has wrong number of arguments: 1, was expecting 0\n "},
    {"return select(2, pcall(ax.Properties.parseColor, ax.Properties, 'x', {}))",
     "ax.Properties:parseColor has wrong number of arguments: 2, was expecting 2"},
};

TEST_F(RenderMaterialBindings, FailureTextsOfTheRows)
{
    // One state serves the whole table, so the scripts keep their objects in locals and leave
    // nothing behind for the next case to trip over.
    BindingState state;
    for (const TextCase& c : kTexts)
    {
        // Puts the script into the failure message, since the loop would otherwise report the same
        // source line for each case.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(state.run(c.code), c.expected);
    }
    EXPECT_FALSE(vorn::test::TempDir::read(_dir.file("never.bin")).size() > 0);
}

// Rows of the material, pass, render state and properties classes that need objects only a
// file gives.
TEST_F(RenderMaterialBindings, FailureTextsOfFileMadeObjects)
{
    BindingState state;
    register_all_ax_base_manual(state.L());
    // Prepended to each case in the same chunk, so the space at its end is needed to part it from
    // the code that follows. It loads the material and the tree anew every time, and a case does
    // not see objects changed by the one before.
    const std::string prelude =
        "m = ax.Material:createWithFilename('m.material') t = m:getTechnique() "
        "pass = t:getPassByIndex(0) p = ax.Properties:createNonRefCounted('p.properties') ";
    // getColor with a table has the right count yet raises the count text, while the other rows
    // here raise the invalid-arguments text. Which one a row uses is its own, so a new case cannot
    // copy its neighbour's.
    const TextCase cases[] = {
        {"return select(2, pcall(p.getColor, p, 'a', {}))",
         "ax.Properties:getColor has wrong number of arguments: 2, was expecting 2 \n"},
        {"return select(2, pcall(p.getBool, p, 'a', {}))",
         "invalid arguments in function 'lua_ax_base_Properties_getBool'"},
        {"return select(2, pcall(p.getPath, p, 'a', nil))",
         "invalid arguments in function 'lua_ax_base_Properties_getPath'"},
        {"return select(2, pcall(p.getMat4, p, 'a', {}))",
         "invalid arguments in function 'lua_ax_base_Properties_getMat4'"},
        {"return select(2, pcall(pass.draw, pass, nil, 0, nil, nil, 0, 0, 0, "
         "{1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1}))",
         "invalid arguments in function 'lua_ax_base_Pass_draw'"},
        {"return select(2, pcall(m.draw, m, nil, 0, nil, nil, 0, 0, 0, {1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1}))",
         "invalid arguments in function 'lua_ax_base_Material_draw'"},
        {"local s = m:getRenderState() return select(2, pcall(s.bindPass, s, pass, nil))",
         "invalid arguments in function 'lua_ax_base_RenderState_bindPass'"},
        {"return select(2, pcall(pass.setUniformColor, pass, nil, 4))",
         "invalid arguments in function 'lua_ax_base_Pass_setUniformColor'"},
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(state.run(prelude + c.code), c.expected);
    }
}

// Sizes and counts past any sensible bound, in a child whose address space is capped: each
// call ends in the engine's refusal (false, nil, a log line) or a frame text, never a crash or
// an allocation the size of the request.
TEST(RenderMaterialBindingsBomb, HugeSizesUnderACap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    // The limit on address space stays with a process, so this binary runs itself again and caps
    // only that child. A crash then shows up as a status instead of ending the whole run, and
    // timeout turns a hang into a failure after 120 seconds.
    const vorn::test::CommandResult child = vorn::test::runSelf(
        "VORN_RENDER_BINDINGS_BOMB_CHILD=1 timeout 120", "RenderMaterialBindingsChild.HugeSizes");
    EXPECT_EQ(child.status, 0) << child.output;
    // A zero status is not enough: a filter that matches nothing, or a test that skips itself,
    // also exits with 0. Only a child that really ran the cases reports one passed test.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

// The child half: its own suite, so that ctest leaves it to its parent.
class RenderMaterialBindingsChild : public RenderMaterialBindings
{
};

TEST_F(RenderMaterialBindingsChild, HugeSizes)
{
    // The cap would stay in force for every later test of the process, so the body runs only when
    // the parent has set the variable.
    if (std::getenv("VORN_RENDER_BINDINGS_BOMB_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of HugeSizesUnderACap";
    std::string deep;
    // Opens 5000 namespaces, n0 to n4999, each inside the one before, and closes none of them.
    for (int i = 0; i < 5000; ++i)
        deep += "n" + std::to_string(i) + "\n{\n";
    _dir.write("deep.properties", deep);
    BindingState state;
    register_all_ax_base_manual(state.L());
    // 256u << 20 is 268435456 bytes, or 256 MiB. The cap comes after the fixture, the Lua state
    // and the deep file are ready, so that it bears on the cases alone. If it could not be set,
    // the huge requests might be granted and the test would prove nothing, hence the assert.
    ASSERT_TRUE(vorn::test::capAddressSpace(256u << 20));
    // The first size would need 100000 x 100000 x 4 = 40000000000 bytes, far past the cap. With
    // 2147483647 on both sides the product with 4 bytes a pixel is 2^64 - 2^34 + 4, which no
    // longer fits a signed 64-bit number.
    const struct
    {
        // A std::string and not TextCase's pointer, because some scripts are joined with rgba8 at
        // run time and the text has to be owned by the case.
        std::string code;
        const char* expected;
    } cases[] = {
        {"return tostring(ax.RenderTexture:create(100000, 100000, " + rgba8 + "))", "nil"},
        {"return tostring(ax.RenderTexture:new():initWithWidthAndHeight(2147483647, 2147483647, " + rgba8 +
             "))",
         "false"},
        {"return tostring(ax.Texture2D:new():initWithString('Hi', 'Arial', 20, {width = 1e9, height = 1e9}))",
         "false"},
        {"return tostring(ax.Texture2D:new():initWithString('Hi', 'Arial', 1e9))", "false"},
        {"local fu = ax.FileUtils:getInstance() local t = string.rep('<', 1000) "
         "return type(fu:getValueMapFromData(t, 2147483647))",
         "table"},
        {"local r = ax.Renderer:new() r:init() r:pushGroup(2147483647) r:addCommand(nil) r:addCommand(nil, "
         "-5) "
         "r:setViewPort(0, 0, 4294967295, 4294967295) r:popGroup() r:popGroup() return 'ok'",
         "ok"},
        // Nested past the reader's depth limit: what it read, collected with its tree.
        {"local p = ax.Properties:createNonRefCounted('deep.properties') p = nil collectgarbage() return "
         "'ok'",
         "ok"},
        {"return tostring(ax.Director:getInstance():getTextureCache():getWhiteTexture('k', 1e12) ~= nil)",
         "true"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(state.run(c.code), c.expected);
    }
    // The line comes from the first case and shows that its nil was a refusal of the size, not an
    // allocation that happened to fail.
    EXPECT_TRUE(log.contains("RenderTexture: refused the size 100000x100000"));
}

} // namespace
