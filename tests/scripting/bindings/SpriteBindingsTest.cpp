// ax.Sprite, ax.SpriteBatchNode, ax.SpriteFrame, ax.SpriteFrameCache and ax.PolygonInfo from
// scripts, against a sheet whose property list Python's plistlib wrote and whose image
// ImageMagick made. Textures need a GL context and the Director's view.
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

using vorn::test::BindingState;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// hero.png and coin.png of a 64x32 sheet; coin is rotated (format 2).
const char* const kSheetWriter = R"(import plistlib, sys
frames = {
    'hero.png': {'frame': '{{2,4},{10,12}}', 'offset': '{0,0}', 'rotated': False,
                 'sourceColorRect': '{{0,0},{10,12}}', 'sourceSize': '{10,12}'},
    'coin.png': {'frame': '{{20,0},{6,8}}', 'offset': '{1,-1}', 'rotated': True,
                 'sourceColorRect': '{{0,0},{8,6}}', 'sourceSize': '{8,10}'},
}
meta = {'format': 2, 'textureFileName': 'sheet.png', 'size': '{64,32}'}
with open(sys.argv[1], 'wb') as out:
    plistlib.dump({'frames': frames, 'metadata': meta}, out)
)";

// Each test gets a new fixture object, with its own directory, its own sheet and newly made engine
// singletons, so a frame or search path left by one test cannot satisfy the next. The scripts name
// files relative to the directory, as in 'sheet.plist'.
class SpriteBindings : public vorn::test::BackendGLFixture
{
protected:
    // The files are written before FileUtils is pointed at the directory, and the view is attached
    // last. Each tool run is an ASSERT, because without its output nearly every row would fail for
    // a reason that has nothing to do with the bindings.
    void SetUp() override
    {
        // A fatal assertion inside the base SetUp returns only from that function. The wrapper
        // makes this one return as well, so no view is attached on top of a failed GL setup.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        dir.write("write_sheet.py", kSheetWriter);
        // The writer takes the target path as sys.argv[1]. Both paths pass through a shell, hence
        // the quoting. A missing interpreter gives a status other than 0 and ends the setup here.
        ASSERT_EQ(runCommand("python3 " + shellQuote(dir.file("write_sheet.py")) + " " +
                             shellQuote(dir.file("sheet.plist")))
                      .status,
                  0);
        // The image has the 64x32 size that the property list states, and both frames fit in it:
        // hero.png ends at x 2 + 10 = 12 and y 4 + 12 = 16, while coin.png, whichever way round it
        // is taken, ends by x 28 and y 8.
        ASSERT_EQ(runCommand("convert -size 64x32 xc:red " + shellQuote(dir.file("sheet.png"))).status, 0);
        // The 8x4 size shows up in kCases: initWithFile without a rectangle is expected to give 0
        // 0 8 4, and the rectangles the rows cut from this texture lie within it. Another size
        // here needs those rows changed too.
        ASSERT_EQ(runCommand("convert -size 8x4 xc:blue " + shellQuote(dir.file("tex.png"))).status, 0);
        // The plist element and both dict elements are left open, so the text ends in the middle
        // of the frames. Unlike missing.plist this file is found, which takes the load past the
        // lookup and into the parser.
        dir.write("damaged.plist", "<?xml version=\"1.0\"?><plist><dict><key>frames</key><dict>");
        // Dropping the instance first means that getInstance builds a new one, without paths set
        // by an earlier test. The root path then makes bare names such as 'tex.png' resolve inside
        // the temporary directory.
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setDefaultResourceRootPath(dir.path());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 32, 32);
    }
    // The order matters: objects go before the singletons they came from, and the GL context goes
    // last. GoogleTest calls this after a failed SetUp too, so a step added here must cope with a
    // setup that stopped early.
    void TearDown() override
    {
        // Sprites, batch nodes and frames made by the create functions wait in this pool for their
        // release. They can hold the last reference to a texture, so the pool is emptied while the
        // Director and the GL context still stand.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::SpriteFrameCache::destroyInstance();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so its lines can include
    // some from the setup. A test that reads it should look for a particular text, not for a
    // number of lines.
    vorn::test::LogCapture log;
    vorn::test::TempDir dir;
};

// One row of kCases. Rows are independent of each other: each runs in a new Lua state with a new
// frame cache, so a row may remove frames or change s without undoing it.
struct ScriptCase
{
    // Lua source that is appended to kPrelude and run with it as one chunk. It has to return the
    // value to compare; rows that expect an error return the second result of pcall, which is the
    // message.
    const char* code;
    // Compared in full, including white space at the end. The messages differ there: some close
    // with a space and a newline, some with a newline and a space, and some with neither, so each
    // has to be copied exactly.
    const char* expected;
};

// Prelude of every case: c the frame cache with the sheet loaded, t the texture of tex.png,
// s a sprite of t, r(rect) the rectangle as text.
const char* const kPrelude =
    "c = ax.SpriteFrameCache:getInstance() c:addSpriteFrames('sheet.plist') "
    "s = ax.Sprite:createWithTexture(t) "
    "function r(x) return x.x .. ' ' .. x.y .. ' ' .. x.width .. ' ' .. x.height end ";

// Numbers from the bindings arrive as Lua floats, so a count or index of 3 prints as 3.0. A value
// of the wrong type can end in the argument count message too, which is why some texts name the
// same number twice. Rows that load the sheet in another form call removeSpriteFrames first: the
// prelude has already loaded it with its own image, and those frames would otherwise still be
// there for findFrame.
const ScriptCase kCases[] = {
    // Sprites from the sheet.
    {"return r(ax.Sprite:createWithSpriteFrameName('hero.png'):getTextureRect())", "2.0 4.0 10.0 12.0"},
    {"local f = c:getSpriteFrame('hero.png') return c:getSpriteFrameName(f) .. ' ' .. f:getName()",
     "hero.png hero.png"},
    {"return c:getSpriteFrame('coin.png') == c:findFrame('coin.png') and c:findFrame('coin.png'):isRotated()",
     "true"},
    {"return tostring(ax.Sprite:createWithSpriteFrameName('missing.png'))", "nil"},
    {"return tostring(ax.Sprite:createWithSpriteFrame(nil))", "nil"},
    {"s:setSpriteFrame('hero.png') return r(s:getTextureRect()) .. ' ' .. "
     "tostring(s:isFrameDisplayed(c:findFrame('hero.png')))",
     "2.0 4.0 10.0 12.0 true"},
    {"s:setSpriteFrame(c:findFrame('coin.png')) return s:getSpriteFrame() == c:findFrame('coin.png')",
     "true"},
    {"return select(2, pcall(s.setSpriteFrame, s, true))",
     "ax.Sprite:setSpriteFrame has wrong number of arguments: 1, was expecting 1 \n"},
    {"return select(2, pcall(s.setSpriteFrame, s, {}))",
     "ax.Sprite:setSpriteFrame has wrong number of arguments: 1, was expecting 1 \n"},
    {"return s:initWithSpriteFrameName('hero.png') and s:initWithSpriteFrame(c:findFrame('coin.png'))",
     "true"},
    // Constructors and factories.
    {"return select(2, pcall(ax.Sprite.new, ax.Sprite, 1))",
     "ax.Sprite:Sprite has wrong number of arguments: 1, was expecting 0 \n"},
    {"local n = ax.Sprite:new() return getmetatable(n) == debug.getregistry()['ax.Sprite'] and "
     "n:getReferenceCount() == 1 and n:getTexture() == nil",
     "true"},
    {"return select(2, pcall(ax.Sprite.createWithTexture, ax.Sprite, t, {}, false, 1))",
     "ax.Sprite:createWithTexture has wrong number of arguments: 4, was expecting 1"},
    {"local a = ax.Sprite:createWithTexture(t, {x = 0, y = 0, width = 4, height = 2}) local b = "
     "ax.Sprite:createWithTexture(t, {x = 0, y = 0, width = 4, height = 2}, true) return "
     "tostring(a:isTextureRectRotated()) .. ' ' .. tostring(b:isTextureRectRotated()) .. ' ' .. "
     "r(a:getTextureRect())",
     "false true 0.0 0.0 4.0 2.0"},
    // The three forms of initWithFile; a number is a pixel format, a table a rectangle.
    {"local n = ax.Sprite:new() return tostring(n:initWithFile('tex.png')) .. ' ' .. r(n:getTextureRect())",
     "true 0.0 0.0 8.0 4.0"},
    {"local n = ax.Sprite:new() return tostring(n:initWithFile('tex.png', 2)) .. ' ' .. n:getResourceName()",
     "true tex.png"},
    {"local n = ax.Sprite:new() return tostring(n:initWithFile('tex.png', {x = 1, y = 1, width = 3, height = "
     "2})) .. ' ' .. r(n:getTextureRect())",
     "true 1.0 1.0 3.0 2.0"},
    {"return select(2, pcall(s.initWithFile, s, 'tex.png', true))",
     "ax.Sprite:initWithFile has wrong number of arguments: 2, was expecting 2 \n"},
    {"return tostring(ax.Sprite:new():initWithFile('missing.png'))", "false"},
    {"return select(2, pcall(s.initWithImageData, s, nil, 'key'))", "ax::Data unsupported"},
    {"return tostring(s:initWithTexture(t, {x = 0, y = 0, width = 2, height = 2}, true)) .. ' ' .. "
     "tostring(s:isTextureRectRotated())",
     "true true"},
    {"return select(2, pcall(s.initWithTexture, s, t, 5))",
     "ax.Sprite:initWithTexture has wrong number of arguments: 2, was expecting 3 \n"},
    // Texture rectangles, textures and the rest.
    {"s:setTextureRect({x = 1, y = 0, width = 3, height = 2}, true, {width = 3, height = 2}) return "
     "tostring(s:isTextureRectRotated()) .. ' ' .. r(s:getTextureRect())",
     "true 1.0 0.0 3.0 2.0"},
    {"s:setTextureRect({x = 0, y = 0, width = 2, height = 2}) return tostring(s:isTextureRectRotated())",
     "false"},
    {"return select(2, pcall(s.setTextureRect, s, {}, true))",
     "ax.Sprite:setTextureRect has wrong number of arguments: 2, was expecting 1 \n"},
    {"local n = ax.Sprite:new() n:setTexture('tex.png') return n:getTexture() == t", "true"},
    {"local n = ax.Sprite:new() n:setTexture(t) return n:getTexture() == t", "true"},
    {"return select(2, pcall(s.setTexture, s, {}))",
     "ax.Sprite:setTexture has wrong number of arguments: 1, was expecting 1 \n"},
    {"return tostring(s:getTextureAtlas()) .. ' ' .. tostring(s:setTextureAtlas(nil) == s)", "nil true"},
    {"return select(2, pcall(s.setTextureAtlas, s, ax.Node:create()))",
     "invalid arguments in function 'lua_ax_base_Sprite_setTextureAtlas'"},
    {"s:setFlippedX(true) s:setAtlasIndex(3) return tostring(s:isFlippedX()) .. ' ' .. s:getAtlasIndex()",
     "true 3.0"},
    {"s:setBlendFunc({src = 1, dst = 0}) local b = s:getBlendFunc() return b.src .. ' ' .. b.dst", "1.0 0.0"},
    {"s:setCenterRectNormalized({x = 0.25, y = 0.25, width = 0.5, height = 0.5}) return "
     "r(s:getCenterRectNormalized())",
     "0.25 0.25 0.5 0.5"},
    {"return s:setDisplayFrameWithAnimationName('missing', 3) == s", "true"},
    {"return select(2, pcall(s.setDisplayFrameWithAnimationName, s, 'x'))",
     "ax.Sprite:setDisplayFrameWithAnimationName has wrong number of arguments: 1, was expecting 2 \n"},
    // Batch nodes.
    {"return select(2, pcall(ax.SpriteBatchNode.create, ax.SpriteBatchNode))",
     "ax.SpriteBatchNode:create has wrong number of arguments: 0, was expecting 1\n "},
    {"local b = ax.SpriteBatchNode:create('tex.png') local n = ax.Sprite:createWithTexture(b:getTexture()) "
     "b:addChild(n) return tostring(n:getBatchNode() == b) .. ' ' .. b:getChildrenCount() .. ' ' .. "
     "b:highestAtlasIndexInChild(n) .. ' ' .. tostring(b:getTextureAtlas())",
     "true 1.0 0.0 nil"},
    {"local b = ax.SpriteBatchNode:createWithTexture(t, 4) return b:getTexture() == t and "
     "b:addSpriteWithoutQuad(ax.Sprite:createWithTexture(t), 0, 7) == b",
     "true"},
    {"local b = ax.SpriteBatchNode:new() return tostring(b:initWithFile('missing.png')) .. ' ' .. "
     "tostring(ax.SpriteBatchNode:create('missing.png'))",
     "false nil"},
    {"local b = ax.SpriteBatchNode:create('tex.png') return select(2, pcall(b.setTextureAtlas, b, s))",
     "invalid arguments in function 'lua_ax_base_SpriteBatchNode_setTextureAtlas'"},
    // Frames.
    {"local f = ax.SpriteFrame:create('tex.png', {x = 1, y = 1, width = 4, height = 2}) return "
     "r(f:getRect()) "
     ".. ' ' .. f:getOriginalSize().width",
     "1.0 1.0 4.0 2.0 4.0"},
    {"local f = ax.SpriteFrame:create('tex.png', {x = 0, y = 0, width = 4, height = 2}, true, {x = 1, y = "
     "0}, "
     "{x = 6, y = 3}) return r(f:getRectInPixels()) .. ' ' .. tostring(f:isRotated()) .. ' ' .. "
     "f:getOffsetInPixels().x .. ' ' .. f:getOriginalSizeInPixels().height",
     "0.0 0.0 4.0 2.0 true 1.0 3.0"},
    {"return select(2, pcall(ax.SpriteFrame.create, ax.SpriteFrame, 'tex.png'))",
     "ax.SpriteFrame:create has wrong number of arguments: 1, was expecting 2"},
    {"local f = ax.SpriteFrame:createWithTexture(t, {x = 0, y = 0, width = 2, height = 2}) local g = "
     "f:clone() "
     "return tostring(g ~= f) .. ' ' .. r(g:getRect()) .. ' ' .. tostring(g:getTexture() == t)",
     "true 0.0 0.0 2.0 2.0 true"},
    {"local f = ax.SpriteFrame:new() f:setOriginalSize({width = 5, height = 6}) f:setAnchorPoint({x = 0.5, y "
     "= "
     "1}) return f:getOriginalSize().height .. ' ' .. tostring(f:hasAnchorPoint())",
     "6.0 true"},
    // The cache and the forms of addSpriteFrames.
    {"c:removeSpriteFrames() c:addSpriteFrames('sheet.plist', t) return c:findFrame('hero.png'):getTexture() "
     "== t",
     "true"},
    {"c:removeSpriteFrames() c:addSpriteFrames('sheet.plist', 'tex.png') return "
     "c:findFrame('hero.png'):getTexture() == t",
     "true"},
    {"c:removeSpriteFrames() c:addSpriteFrames('sheet.plist', 'tex.png', 1) return "
     "c:findFrame('hero.png'):getTexture() == t",
     "true"},
    {"c:removeSpriteFrames() c:addSpriteFrames('sheet.plist', 'tex.png', 2) return "
     "tostring(c:findFrame('hero.png'))",
     "nil"},
    {"c:removeSpriteFrames() c:addSpriteFrames('sheet.plist', t, 2) return tostring(c:findFrame('hero.png'))",
     "nil"},
    {"return select(2, pcall(c.addSpriteFrames, c, 'sheet.plist', true))",
     "ax.SpriteFrameCache:addSpriteFramesWithFile has wrong number of arguments: 2, was expecting 2 \n"},
    {"return select(2, pcall(c.addSpriteFrames, c))",
     "ax.SpriteFrameCache:addSpriteFramesWithFile has wrong number of arguments: 0, was expecting 2 \n"},
    {"c:addSpriteFrames('missing.plist') c:addSpriteFrames('damaged.plist') return "
     "tostring(c:isSpriteFramesWithFileLoaded('sheet.plist')) .. ' ' .. "
     "tostring(c:isSpriteFramesWithFileLoaded('missing.plist')) .. ' ' .. "
     "tostring(c:isSpriteFramesWithFileLoaded('damaged.plist'))",
     "true false false"},
    {"c:removeSpriteFrameByName('hero.png') return tostring(c:findFrame('hero.png')) .. ' ' .. "
     "tostring(c:eraseFrame('coin.png')) .. ' ' .. tostring(c:eraseFrame('coin.png'))",
     "nil true false"},
    {"c:removeSpriteFramesFromFile('sheet.plist') return tostring(c:findFrame('coin.png'))", "nil"},
    {"local f = ax.SpriteFrame:createWithTexture(t, {x = 0, y = 0, width = 2, height = 2}) "
     "c:addSpriteFrame(f, 'mine') return c:getSpriteFrame('mine') == f and c:getSpriteFrameName(f) == 'mine'",
     "true"},
    {"return tostring(c:getSpriteSheetLoader(1)) .. ' ' .. tostring(c:getSpriteSheetLoader(9))", "nil nil"},
    {"return getmetatable(c) == debug.getregistry()['ax.SpriteFrameCache'] and "
     "ax.SpriteFrameCache:getInstance() == c",
     "true"},
    {"return select(2, pcall(ax.SpriteFrameCache.getInstance, ax.SpriteFrameCache, 1))",
     "ax.SpriteFrameCache:getInstance has wrong number of arguments: 1, was expecting 0\n "},
    // Polygon info.
    {"return select(2, pcall(ax.PolygonInfo.new, ax.PolygonInfo, 1))",
     "ax.PolygonInfo:PolygonInfo has wrong number of arguments: 1, was expecting 0 \n"},
    {"local p = ax.PolygonInfo:new() p:setRect({x = 1, y = 2, width = 3, height = 4}) p:setFilename('a.png') "
     "return r(p:getRect()) .. ' ' .. p:getFilename() .. ' ' .. p:getVertCount() .. ' ' .. "
     "math.type(p:getTrianglesCount()) .. ' ' .. p:getArea()",
     "1.0 2.0 3.0 4.0 a.png 0.0 float 0.0"},
    {"local p = ax.PolygonInfo:new() return select(2, pcall(p.setQuad, p, {}))",
     "invalid arguments in function 'lua_ax_base_PolygonInfo_setQuad'"},
    {"local p = ax.PolygonInfo:new() return select(2, pcall(p.setQuads, p, {}, 1))",
     "invalid arguments in function 'lua_ax_base_PolygonInfo_setQuads'"},
    {"local p = ax.PolygonInfo:new() return select(2, pcall(p.setTriangles, p, nil))",
     "invalid arguments in function 'lua_ax_base_PolygonInfo_setTriangles'"},
    {"local p = ax.PolygonInfo:new() return select(2, pcall(p.setQuads, p, {}))",
     "ax.PolygonInfo:setQuads has wrong number of arguments: 1, was expecting 2 \n"},
};

// The check is an EXPECT, so one failing row does not hide the ones after it, and the row's source
// is printed with the failure.
TEST_F(SpriteBindings, ScriptCases)
{
    for (const ScriptCase& c : kCases)
    {
        {
            // The extra block ends the Lua state before the frame cache is destroyed below, so no
            // box of the cache outlives it in a live state.
            BindingState state;
            // This has to come before the run, because the prelude already builds s from t. The
            // texture cache is not reset between rows and hands out the same object for the same
            // file, which lets rows compare getTexture() with t after loading 'tex.png' by name.
            state.setGlobal("t", ax::Director::getInstance()->getTextureCache()->addImage("tex.png"),
                            "ax.Texture2D");
            // The prelude ends in a space after its last end, so the row's code can follow
            // directly. Its names are globals, and a row may use c, s, r and t without declaring
            // them.
            EXPECT_EQ(state.run(std::string(kPrelude) + c.code), c.expected) << c.code;
        }
        // The next row's prelude then loads the sheet into an empty cache. Without this, the row
        // that removes hero.png or the one that adds 'mine' would leave its changes to the rows
        // that follow.
        ax::SpriteFrameCache::destroyInstance();
    }
}

// Covers the three ways a script can leave out or give the capacity: create with a file alone,
// create with a number, and new followed by initWithTexture without a number.
TEST_F(SpriteBindings, BatchCapacityDefaultsTo29)
{
    BindingState state;
    // The batches are globals, not locals, because the C++ code below fetches them by name after
    // the chunk has returned.
    EXPECT_EQ(
        state.run("b1 = ax.SpriteBatchNode:create('tex.png') b2 = ax.SpriteBatchNode:create('tex.png', 100) "
                  "b3 = ax.SpriteBatchNode:new() b3:initWithTexture(b1:getTexture()) return 'ok'"),
        "ok");
    const char* names[] = {"b1", "b2", "b3"};
    // In the order of names: only b2 passed a capacity, so it alone differs from the default.
    const size_t want[] = {29, 100, 29};
    for (int i = 0; i < 3; ++i)
    {
        lua_getglobal(state.L(), names[i]);
        // Reads the native pointer from the box on top of the stack. Popping the box afterwards
        // does not lose the object, since the global of that name still refers to it, and it keeps
        // the stack level for the next turn.
        auto* batch = static_cast<ax::SpriteBatchNode*>(axlua_tousertype(state.L(), -1, nullptr));
        lua_pop(state.L(), 1);
        // These two are fatal because the lines after them follow the pointers; a plain EXPECT
        // would let the test go on and crash.
        ASSERT_NE(batch, nullptr);
        ASSERT_NE(batch->getTextureAtlas(), nullptr);
        // A script gets nil from getTextureAtlas, as a batch node row of kCases shows, so the
        // capacity is read from the native object.
        EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), want[i]) << names[i];
    }
}

// setGray returns its own argument; a value that is neither a boolean nor nil turns gray off.
TEST_F(SpriteBindings, SetGrayReturnsItsArgument)
{
    const struct
    {
        // The state set from C++ before the call. In all rows but the one that passes 5 to a
        // sprite that is not gray, it is the opposite of the expected end state, so a call that
        // changed nothing would be noticed.
        bool before;
        // Lua source pasted between the parentheses of the call, so a string needs its own quotes:
        // 'yes' is passed with them and comes back as yes.
        const char* argument;
        // The result as text. A table is expected as the bare word table, because tostring of a
        // table contains an address that changes from run to run.
        const char* returned;
        bool gray;
    } cases[] = {
        {false, "true", "true", true}, {true, "nil", "nil", false}, {true, "false", "false", false},
        {true, "5", "5", false},       {false, "5", "5", false},    {true, "'yes'", "yes", false},
        {true, "{}", "table", false},
    };
    for (const auto& c : cases)
    {
        // The state is new for each row, and so is the sprite, which leaves the flag set just
        // below as the only starting condition.
        BindingState state;
        ax::Sprite* sprite = ax::Sprite::create();
        sprite->setGray(c.before);
        state.setGlobal("s", sprite, "ax.Sprite");
        // A row with nil still passes one argument, so it switches gray off and returns nil. That
        // differs from the call with no argument further down, which raises.
        EXPECT_EQ(state.run(std::string("local v = s:setGray(") + c.argument +
                            ") return type(v) == 'table' and 'table' or tostring(v)"),
                  c.returned)
            << c.argument;
        // The flag is checked on the native sprite, since the returned value does not reveal it:
        // for 5 the script gets 5 back although the sprite is not gray.
        EXPECT_EQ(sprite->isGray(), c.gray) << c.argument;
    }
    BindingState state;
    state.setGlobal("s", ax::Sprite::create(), "ax.Sprite");
    // The receiver is not counted as an argument, so passing s alone is reported as 0.
    EXPECT_EQ(state.run("return select(2, pcall(s.setGray, s))"),
              "ax.Sprite:setGray has wrong number of arguments: 0, was expecting 1 \n");
    // The argument is valid here and only the receiver is of another class, so the text must come
    // from the receiver check: a Node is not accepted where a Sprite is needed.
    EXPECT_EQ(state.run("return select(2, pcall(s.setGray, ax.Node:create(), true))"),
              "invalid 'cobj' in function 'lua_ax_base_Sprite_setGray'");
}

// A box of the cache fetched before destroyInstance raises the receiver text afterwards, and
// getInstance gives a new box for the new, empty cache.
TEST_F(SpriteBindings, DestroyedCacheLeavesNoLiveBox)
{
    // One state serves all the runs of this test, because old is a global that lives in it and the
    // later chunks call through that same box.
    BindingState state;
    // destroyInstance returns the class table, which the comparison confirms. The sheet is loaded
    // first so that hero.png exists in the cache about to be destroyed.
    EXPECT_EQ(state.run("old = ax.SpriteFrameCache:getInstance() old:addSpriteFrames('sheet.plist') "
                        "return ax.SpriteFrameCache:destroyInstance() == ax.SpriteFrameCache"),
              "true");
    EXPECT_EQ(state.run("return select(2, pcall(old.findFrame, old, 'hero.png'))"),
              "invalid 'cobj' in function 'lua_ax_base_SpriteFrameCache_findFrame'");
    // The frame lookup on the new box gives nil although the sheet had been loaded before, so no
    // frames passed from the destroyed cache to this one.
    EXPECT_EQ(state.run("local new = ax.SpriteFrameCache:getInstance() return tostring(new ~= old) .. ' ' .. "
                        "tostring(new:findFrame('hero.png'))"),
              "true nil");
    EXPECT_EQ(
        state.run("return select(2, pcall(ax.SpriteFrameCache.destroyInstance, ax.SpriteFrameCache, 1))"),
        "ax.SpriteFrameCache:destroyInstance has wrong number of arguments: 1, was expecting 0\n ");
}

// A missing or damaged sheet loads nothing; the missing one with the engine's line.
TEST_F(SpriteBindings, MissingAndDamagedSheetsLoadNothing)
{
    BindingState state;
    // The damaged sheet is tried both with a texture name and without, as these are separate forms
    // of the call. This test never loads sheet.plist, and TearDown destroys the cache after each
    // test, so a hero.png found here could only come from one of the bad files.
    EXPECT_EQ(state.run("local c = ax.SpriteFrameCache:getInstance() c:addSpriteFrames('missing.plist') "
                        "c:addSpriteFrames('damaged.plist', 'tex.png') c:addSpriteFrames('damaged.plist') "
                        "return tostring(c:isSpriteFramesWithFileLoaded('missing.plist')) .. ' ' .. "
                        "tostring(c:isSpriteFramesWithFileLoaded('damaged.plist')) .. ' ' .. "
                        "tostring(ax.Sprite:createWithSpriteFrameName('hero.png'))"),
              "false false nil");
    // Both parts must stand in the same line. They are searched separately, so whatever the engine
    // puts between the message and the file name does not matter. Only the missing file's line is
    // required; nothing is asserted about what the damaged one logs.
    bool named = false;
    for (const auto& line : log.lines())
        named = named || (line.text.find("SpriteFrameCache: can not find") != std::string::npos &&
                          line.text.find("missing.plist") != std::string::npos);
    EXPECT_TRUE(named) << log.text();
}

// A polygon made by new belongs to Lua: the collector deletes it (the asan preset checks that
// nothing leaks), and a collected box leaves the class usable.
TEST_F(SpriteBindings, PolygonInfoIsCollected)
{
    BindingState state;
    // Each p is local to its turn of the loop, so none of the 100 boxes is reachable when the
    // collector runs. The first full collection calls their finalizers, and Lua frees the memory
    // of finalized userdata only in a later cycle, which the second call provides. The last
    // expression then makes one more polygon to show that the class still works.
    EXPECT_EQ(state.run("for i = 1, 100 do local p = ax.PolygonInfo:new() p:setFilename('x' .. i) end "
                        "collectgarbage() collectgarbage() return ax.PolygonInfo:new():getFilename()"),
              "");
}

} // namespace
