/*
 * Calls the Lua function captureNode in a live engine and checks its answer, the node's position
 * afterwards and the pixels of the PNG it leaves. Set-up builds the GL context, Director, scene,
 * writable path and Lua engine in that order, because each step uses the ones before it. Tests
 * create nodes in C++, hand them to scripts as globals through the engine's Lua stack and run the
 * call through eval.
 */
#include "scripting/shell/AppLuaFunctions.h"

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "tests/support/Command.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/TempDir.h"

#include "lauxlib.h"
#include "lua.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{

using vorn::test::HiddenGLContext;
using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// A Director with a headless view over a hidden GL context (run under Xvfb), and the app
// functions in the engine's Lua state.
class CaptureNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = std::make_unique<HiddenGLContext>();
        ASSERT_TRUE(context->ok()) << "no GL context: run under xvfb-run";
        // An earlier test may have left a Director, so it goes first and getInstance builds a new
        // one under the context made above.
        ax::Director::destroyInstance();
        director = ax::Director::getInstance();
        vorn::test::HeadlessGLView::attachTo(director, 320, 240);
        auto* scene = new ax::Scene();
        scene->init();
        director->runWithScene(scene);
        // The Director holds its own reference to the running scene, so the one from new is given
        // up.
        scene->release();
        director->mainLoop(0.1f);
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        registerAppLuaFunctions(L);
    }
    void TearDown() override
    {
        // A failed context assertion leaves SetUp early, yet TearDown still runs; director is then
        // null.
        if (!director)
            return;
        // end only marks the Director for purging, and the next mainLoop carries it out. The
        // context is reset last because GL objects are freed on the way.
        director->end();
        director->mainLoop(0.1f);
        ax::Director::destroyInstance();
        ax::ScriptEngineManager::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::FileUtils::destroyInstance();
        context.reset();
    }

    std::string eval(const std::string& code)
    {
        const int top = lua_gettop(L);
        std::string out;
        // A failed load or call leaves its message on top. On success luaL_tolstring pushes a
        // string above the result, so the stack is cut back to top in both cases.
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            out = std::string("error: ") + lua_tostring(L, -1);
        else
            out = luaL_tolstring(L, -1, nullptr);
        lua_settop(L, top);
        return out;
    }

    std::unique_ptr<HiddenGLContext> context;
    TempDir dir;
    ax::Director* director = nullptr;
    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

} // namespace

TEST_F(CaptureNodeTest, TheNodesPixelsReachAPng)
{
    // A red layer at a position far outside the texture: captureNode moves it in and back.
    auto* layer = ax::LayerColor::create(ax::Color4B(255, 0, 0, 255), 16, 8);
    layer->setPosition(ax::Vec2(500, 500));
    engine->getLuaStack()->pushObject(layer, "ax.LayerColor");
    lua_setglobal(L, "layer");
    EXPECT_EQ(eval("return captureNode(layer, 'shot.png')"), "true");
    EXPECT_EQ(layer->getPosition(), ax::Vec2(500, 500));
    // The position is already restored, but the file is looked for only after two more frames.
    director->mainLoop(0.1f);
    director->mainLoop(0.1f);

    ASSERT_TRUE(std::filesystem::exists(dir.file("shot.png")));
    // The distribution's interpreter carries PIL.
    const auto pixels = runCommand(
        "/usr/bin/python3 -c " +
        shellQuote("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]).convert('RGBA')\n"
                   "print(im.size, im.getpixel((0,0)), im.getpixel((15,7)), im.getpixel((8,4)))") +
        " " + shellQuote(dir.file("shot.png")) + " 2>&1");
    // (0,0) and (15,7) are opposite corners of the 16 by 8 image, so a layer drawn even one pixel
    // off would show at one of them.
    EXPECT_EQ(pixels.output, "(16, 8) (255, 0, 0, 255) (255, 0, 0, 255) (255, 0, 0, 255)\n");
}

TEST_F(CaptureNodeTest, FalseForWhatIsNotANode)
{
    EXPECT_EQ(eval("return captureNode(nil, 'a.png')"), "false");
    EXPECT_EQ(eval("return captureNode({}, 'a.png')"), "false");
    EXPECT_EQ(eval("return captureNode(42, 'a.png')"), "false");
    // The node is judged before the file name: nil without a name gives false, while a real node
    // without one raises the argument error below.
    EXPECT_EQ(eval("return captureNode(nil)"), "false");
    auto* node = ax::Node::create();
    engine->getLuaStack()->pushObject(node, "ax.Node");
    lua_setglobal(L, "plain");
    EXPECT_NE(eval("return captureNode(plain)").find("bad argument #2"), std::string::npos);
}

TEST_F(CaptureNodeTest, AHalfPixelNodeGivesAnEmptyTexture)
{
    auto* node = ax::Node::create();
    node->setContentSize(ax::Size(0.5f, 0.5f));
    engine->getLuaStack()->pushObject(node, "ax.Node");
    lua_setglobal(L, "tiny");
    EXPECT_EQ(eval("return captureNode(tiny, 'tiny.png')"), "true");
    // The frame after the call has to pass too; whether a file appears is not checked.
    director->mainLoop(0.1f);
}
