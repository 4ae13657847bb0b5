// ax.Director, ax.Application, ax.GLView and ax.GLViewImpl from scripts: the singletons as
// plain pointers, the texts and forms, the refused destroyInstance, and a real window under
// Xvfb whose scenes a script steps through the Director's loop.
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Application.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/GLViewImpl.h"
#include "engine/fonts/LabelAtlas.h"
#include "engine/renderer/backend/DriverBase.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

using vorn::test::BindingState;
using vorn::test::runCommand;

// Gives each test a Director with a small view that needs no window, on top of the GL state that
// BackendGLFixture sets up. TearDown goes the other way: pool, Director, then the base. The Lua
// side is not part of the fixture. Each test makes its own BindingState after SetUp, so the state
// is closed before TearDown destroys the Director it has boxed.
class DirectorBindings : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion only returns from the function it stands in. Without this wrapper a
        // failed base SetUp would return here and the view would be attached all the same.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        // The 32 by 32 size is what the script cases count on: the window size of 32.0, the frame
        // width of 32.0, and the y of 0 that turns into 32 in GL coordinates.
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 32, 32);
    }
    void TearDown() override
    {
        // Autoreleased nodes and scenes of the test are let go while the Director still exists, so
        // their destructors do not run after it has been destroyed.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // Collects the engine's log lines for as long as the test runs, so a test can ask for a line
    // after the script that caused it has returned.
    vorn::test::LogCapture log;
};

// One script and the text it must give. The comparison is exact, down to the blanks at the end of
// error texts.
struct ScriptCase
{
    // Runs directly after kPrelude in the same chunk, so it can use d, v and reg without declaring
    // them.
    const char* code;
    // What BindingState::run gives back for the chunk. Floats keep their fraction here, so a width
    // of 32 reads "32.0".
    const char* expected;
};

// Prelude of every case: d the Director, v its (headless, 32x32) view, reg the registry.
const char* const kPrelude = "d = ax.Director:getInstance() v = d:getGLView() reg = debug.getregistry() ";

// The error cases use select(2, pcall(...)), which drops pcall's false and leaves the message. A
// count text from a static function ends in a newline and a blank, one from a method in a blank
// and a newline. In the matrix case the pushed copy gets 2 as its first element, so the top reads
// 2.0, and after popMatrix the matrix below reads 1.0 again. Stack numbers 9 and -1 raise no
// error: the first still gives 16 numbers, the second returns d.
const ScriptCase kCases[] = {
    // The singleton: a plain pointer, one box while it lives.
    {"return getmetatable(d) == reg['ax.Director'] and ax.Director:getInstance() == d", "true"},
    {"return tostring(d.retain) .. ' ' .. tostring(d.getReferenceCount)", "nil nil"},
    {"return select(2, pcall(ax.Director.getInstance, ax.Director, 1))",
     "ax.Director:getInstance has wrong number of arguments: 1, was expecting 0\n "},
    {"return select(2, pcall(ax.Director.destroyInstance, ax.Director, 1))",
     "ax.Director:destroyInstance has wrong number of arguments: 1, was expecting 0\n "},
    {"return getmetatable(d:getRenderer()) == reg['ax.Renderer'] and d:getRenderer() == d:getRenderer()",
     "true"},
    {"return getmetatable(d:getScheduler()) == reg['ax.Scheduler'] and getmetatable(d:getActionManager()) == "
     "reg['ax.ActionManager'] and getmetatable(d:getEventDispatcher()) == reg['ax.EventDispatcher']",
     "true"},
    {"return getmetatable(v) == reg['ax.GLView'] and tostring(d:getRunningScene()) .. ' ' .. "
     "tostring(d:getNextScene()) .. ' ' .. tostring(d:getNotificationNode())",
     "nil nil nil"},
    // The loop and the renamed end.
    {"return select(2, pcall(d.endToLua, d, 1))",
     "ax.Director:end has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(d.mainLoop, d, {}))",
     "ax.Director:mainLoop has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(d.mainLoop, d, 1, 2))",
     "ax.Director:mainLoop has wrong number of arguments: 2, was expecting 0 \n"},
    {"local before = d:getTotalFrames() d:mainLoop(1 / 60) d:mainLoop() return math.type(d:getTotalFrames()) "
     ".. "
     "' ' .. (d:getTotalFrames() - before)",
     "float 2.0"},
    {"d:mainLoop(0.25) return d:getDeltaTime()", "0.25"},
    // The statistics rows.
    {"return select(2, pcall(d.setStatsAnchor, d, {}))",
     "invalid arguments in function 'lua_ax_base_Director_setStatsAnchor'"},
    {"return select(2, pcall(d.setStatsAnchor, d, 1, 2))",
     "ax.Director:setStatsAnchor has wrong number of arguments: 2, was expecting 0 \n"},
    {"return d:setStatsAnchor() == d and d:setStatsDisplay(true) == d and d:isStatsDisplay() and "
     "d:setStatsAnchor(2) == d and d:setStatsDisplay(nil) == d and not d:isStatsDisplay()",
     "true"},
    // Sizes, points and settings.
    {"local s = d:getWinSize() return s.width .. ' ' .. s.height .. ' ' .. d:getVisibleSize().x",
     "32.0 32.0 32.0"},
    {"return math.floor(d:convertToGL({x = 0, y = 0}).y + 0.5) .. ' ' .. math.floor(d:convertToUI({x = 0, y "
     "= 32}).y + 0.5)",
     "32 0"},
    {"d:setAnimationInterval(0.5) return d:getAnimationInterval()", "0.5"},
    {"d:setNextDeltaTimeZero(true) return tostring(d:isNextDeltaTimeZero()) .. ' ' .. tostring(d:isValid()) "
     ".. "
     "' ' .. tostring(d:isPaused())",
     "true true false"},
    {"return d:setClearColor({r = 1, g = 0, b = 0, a = 1}) == d and d:setChildrenIndexerEnabled(true) == d "
     "and "
     "d:isChildrenIndexerEnabled()",
     "true"},
    {"d:setContentScaleFactor(2) return d:getContentScaleFactor()", "2.0"},
    {"return math.type(d:getAxonThreadId()) .. ' ' .. tostring(d:getAxonThreadId() >= 0 and "
     "d:getAxonThreadId() <= 4294967295)",
     "integer true"},
    // Matrix stacks by number.
    {"d:pushMatrix(0) d:loadMatrix(0, {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}) local top = "
     "d:getMatrix(0)[1] d:popMatrix(0) return top .. ' ' .. d:getMatrix(0)[1]",
     "2.0 1.0"},
    {"d:loadIdentityMatrix(2) d:multiplyMatrix(2, {3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}) return "
     "d:getMatrix(2)[1]",
     "3.0"},
    {"return #d:getMatrix(9) .. ' ' .. tostring(d:pushMatrix(-1) == d)", "16 true"},
    {"return select(2, pcall(d.loadMatrix, d, 0, {1, 2}))",
     "invalid arguments in function 'lua_ax_base_Director_loadMatrix'"},
    // Scene changes refuse nil with the engine's line.
    {"return d:runWithScene(nil) == d and d:pushScene(nil) == d and tostring(d:getNextScene())", "nil"},
    // The view.
    {"return ax.GLView:getGLContextAttrs() == ax.GLView", "true"},
    {"return select(2, pcall(ax.GLView.setGLContextAttrs, ax.GLView, {}))",
     "invalid arguments in function 'lua_ax_base_GLView_setGLContextAttrs'"},
    {"return select(2, pcall(ax.GLView.setGLContextAttrs, ax.GLView, {}, {}))",
     "ax.GLView:setGLContextAttrs has wrong number of arguments: 2, was expecting 1\n "},
    {"return select(2, pcall(ax.GLView.setGLContextAttrs, ax.GLView))",
     "ax.GLView:setGLContextAttrs has wrong number of arguments: 0, was expecting 1\n "},
    {"return select(2, pcall(v.setIcon, v, {}))",
     "ax.GLView:setIcon has wrong number of arguments: 1, was expecting 1 \n"},
    {"return select(2, pcall(v.endToLua, v, 1))",
     "ax.GLView:end has wrong number of arguments: 1, was expecting 0 \n"},
    {"return type(v:setContentScaleFactor(1))", "boolean"},
    {"v:setDesignResolutionSize(16, 8, 0) local s = v:getDesignResolutionSize() return s.width .. ' ' .. "
     "s.height "
     ".. ' ' .. v:getResolutionPolicy() .. ' ' .. d:getWinSize().width",
     "16.0 8.0 0.0 16.0"},
    {"v:setViewName('abc') return v:getViewName() .. ' ' .. v:getFrameSize().width .. ' ' .. "
     "tostring(v:isOpenGLReady())",
     "abc 32.0 true"},
    {"v:setFrameSize(20, 10) local r = v:getViewPortRect() return v:getFrameSize().height .. ' ' .. "
     "math.type(r.width)",
     "10.0 float"},
    {"return select(2, pcall(v.setDesignResolutionSize, v, 1, 2))",
     "ax.GLView:setDesignResolutionSize has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(ax.GLViewImpl.createWithRect, ax.GLViewImpl, 'x', {}, 1, false, 5))",
     "ax.GLViewImpl:createWithRect has wrong number of arguments: 5, was expecting 2\n "},
    {"return select(2, pcall(ax.GLViewImpl.createWithRect, ax.GLViewImpl, 'x'))",
     "ax.GLViewImpl:createWithRect has wrong number of arguments: 1, was expecting 2\n "},
    {"return select(2, pcall(ax.GLViewImpl.createWithRect, ax.GLViewImpl, 'x', 5))",
     "invalid arguments in function 'lua_ax_base_GLViewImpl_createWithRect'"},
    // The application object.
    {"return select(2, pcall(ax.Application.getInstance, ax.Application, 1))",
     "ax.Application:getInstance has wrong number of arguments: 1, was expecting 0\n "},
    {"return tostring(ax.Application:getInstance())", "nil"},
};

// The cases share one Director and one view, so their order matters. The case that reads a window
// size of 32 has to come before the one that sets the design resolution to 16 by 8, and the one
// that reads a frame width of 32 before the one that sets the frame to 20 by 10.
TEST_F(DirectorBindings, ScriptCases)
{
    for (const ScriptCase& c : kCases)
    {
        // A new Lua state per case: globals set by one case cannot reach the next, although
        // changes to the Director do.
        BindingState state;
        // Only the case's own code is added to the failure message, which is enough to find the
        // row that failed.
        EXPECT_EQ(state.run(std::string(kPrelude) + c.code), c.expected) << c.code;
    }
}

// setStatsAnchor without an argument passes anchor 0, the bottom-left corner of the safe area.
TEST_F(DirectorBindings, StatisticsAnchorDefaultsToZero)
{
    ax::Director* director = ax::Director::getInstance();
    BindingState state;
    // Anchor 2 is set first so that the call without an argument has something to change. If that
    // call did nothing, the label would still stand at the place for anchor 2 and the comparison
    // with an explicit 0 below would fail.
    EXPECT_EQ(state.run("local d = ax.Director:getInstance() d:setStatsDisplay(true) d:setStatsAnchor(2) "
                        "return d:setStatsAnchor() == d"),
              "true");
    ax::LabelAtlas* first = director->getStatsLabel(0);
    ASSERT_NE(first, nullptr);
    // Read right after the script, so this is the position that the call without an argument
    // produced.
    const ax::Vec2 atZero = first->getPosition();
    director->setStatsAnchor(2);
    const ax::Vec2 atTwo = first->getPosition();
    director->setStatsAnchor(0);
    EXPECT_EQ(first->getPosition(), atZero);
    // Keeps the equality above meaningful: if both anchors put the label in the same place, it
    // would hold whatever the default was.
    EXPECT_NE(atTwo, atZero);
    director->setStatsDisplay(false);
}

// destroyInstance from a script would delete the Director (and with it the script engine and
// the pools) while the script runs: it is refused with one line, and the Director lives on.
TEST_F(DirectorBindings, DestroyInstanceIsRefused)
{
    ax::Director* director = ax::Director::getInstance();
    // A value to know this Director by. A Director deleted and made again could come back at the
    // same address, so the pointer comparison alone would not show it. The colour read back at the
    // end does, and 0.5 is exact as a float.
    director->setClearColor(ax::Color4F(0.25f, 0.5f, 0.75f, 1.0f));
    auto* scene = ax::Scene::create();
    director->runWithScene(scene);
    // runWithScene only names the next scene. It takes a frame to make it the running one, which
    // the script and the checks below rely on.
    director->mainLoop(1.0f / 60.0f);
    BindingState state;
    // The three answers are that the refused call returns the class table like other static calls
    // without a result, that getInstance still gives the box obtained before it, and that a scene
    // is still running.
    EXPECT_EQ(
        state.run("local d = ax.Director:getInstance() return tostring(ax.Director:destroyInstance() == "
                  "ax.Director) .. ' ' .. tostring(ax.Director:getInstance() == d) .. ' ' .. "
                  "tostring(d:getRunningScene() ~= nil)"),
        "true true true");
    EXPECT_TRUE(log.contains(
        "Director: destroyInstance refused while a script is running; endToLua ends the director"));
    EXPECT_EQ(ax::Director::getInstance(), director);
    EXPECT_EQ(director->getRunningScene(), scene);
    EXPECT_EQ(director->getClearColor().g, 0.5f);
    // The Director must still work and not merely exist: one more pass through the loop has to
    // raise the frame count by exactly one.
    const uint32_t frames = director->getTotalFrames();
    director->mainLoop(1.0f / 60.0f);
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
}

// A Director destroyed without end still runs its scene: the scene leaves the stage first, so
// a node a script keeps past the Director no longer reads as running, nor counts as attached.
TEST_F(DirectorBindings, DestroyedWhileItsSceneRunsLeavesNoNodeRunning)
{
    // The count belongs to the class and not to this scene, so the test compares with the value
    // found at the start instead of with zero.
    const int attachedBefore = ax::Node::getAttachedNodeCount();
    ax::Director* director = ax::Director::getInstance();
    auto* scene = ax::Scene::create();
    director->runWithScene(scene);
    // Makes the scene the running one before the node is added, so the node enters the stage with
    // addChild and reads as running without another frame.
    director->mainLoop(1.0f / 60.0f);
    ax::Node* kept = ax::Node::create();
    // The test's own reference. The scene gives up its child when the Director goes, and without
    // this the node would be deleted while the script and the checks below still use it. The
    // release at the end of the test matches it.
    kept->retain();
    int exits = 0;
    // The counter is captured by reference, so it has to outlive the node's last exit. It is
    // declared in the test's outer scope and the node is released there too.
    kept->setOnExitCallback([&exits] { ++exits; });
    scene->addChild(kept);
    {
        // The block ends the Lua state before the node's last release, so the script's box for n
        // is gone by the time the node is deleted.
        BindingState state;
        state.setGlobal("n", kept, "ax.Node");
        ASSERT_EQ(state.run("return n:isRunning()"), "true");
        EXPECT_GT(ax::Node::getAttachedNodeCount(), attachedBefore);
        // Called from C++ between two scripts. No script is running at this moment, so this call
        // goes through where the one in the test above is refused.
        ax::Director::destroyInstance();
        // The same global is asked again after the Director is gone: the box still finds the node,
        // and the node has left the stage.
        EXPECT_EQ(state.run("return n:isRunning()"), "false");
        // Exactly one exit. Zero would mean that the scene was dropped without leaving the stage,
        // two that it was taken off twice.
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(ax::Node::getAttachedNodeCount(), attachedBefore);
    }
    kept->release();
}

// The thread id as the standard 32-bit FNV-1a hash over its four bytes, computed by Python.
TEST_F(DirectorBindings, AxonThreadIdIsTheHashOfTheRecordedId)
{
    // C++ gets the recorded id itself, while a script gets its hash. The test feeds the first to
    // Python and compares the result with the second.
    const uint32_t id = ax::Director::getInstance()->getAxonThreadId();
    // Python's integers have no upper limit, so the mask after each multiplication does what
    // overflow does to a 32-bit unsigned value. The four bytes are taken lowest first. The print
    // adds no newline, so the output can be compared as it is.
    const auto python = runCommand(
        "python3 -c 'import sys\nh = 2166136261\nfor b in int(sys.argv[1]).to_bytes(4, \"little\"):\n"
        "    h = ((h ^ b) * 16777619) & 0xFFFFFFFF\nprint(h, end=\"\")' " +
        std::to_string(id));
    ASSERT_EQ(python.status, 0);
    BindingState state;
    // tointeger makes the number print without a fraction, as Python prints its own.
    EXPECT_EQ(state.run("return math.tointeger(ax.Director:getInstance():getAxonThreadId())"), python.output);
}

// The smallest concrete application: the pure hooks do nothing or report success. Constructing one
// is enough for ax.Application:getInstance() to return an object, where the script cases, with
// none alive, get nil.
class ScriptApplication : public ax::Application
{
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void applicationReservedNotification() override {}
    bool initCommandLine(std::string_view) override { return true; }
    bool isCommandLineInited() override { return true; }
};

// The application's dynamic class has no Lua class: it is pushed under ax.Application.
TEST_F(DirectorBindings, ApplicationSingleton)
{
    // Declared before the state so that it is destroyed after it: the script's box for the
    // application never outlives the object.
    ScriptApplication app;
    BindingState state;
    EXPECT_EQ(
        state.run("local a = ax.Application:getInstance() return tostring(getmetatable(a) == "
                  "debug.getregistry()['ax.Application']) .. ' ' .. math.type(a:getTargetPlatform()) .. "
                  "' ' .. type(a:getVersion()) .. ' ' .. tostring(a:setAnimationInterval(0.5) == a)"),
        "true float string true");
    // The interval is given in seconds and kept in clock ticks, so half a second is half the
    // clock's frequency.
    EXPECT_EQ(app.getAnimationIntervalTicks(), ax::Application::kClockFrequency / 2);
}

// A window that a script opens and drives: its size as the X server reports it, and scene
// changes stepped through the Director's loop one frame at a time.
class DirectorWindowBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Mesa reads this variable when it sets up a context, so it has to be set before a script
        // opens the window. The last argument overwrites a value that is already there, and
        // TearDown does not take it back.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // The context attributes are static and would carry over into later tests, so they are
        // kept here and put back in TearDown.
        previousAttrs = ax::GLView::getGLContextAttrs();
        ax::GLContextAttrs attrs = previousAttrs;
        // Without waiting for the display, a stepped frame takes only as long as its drawing.
        attrs.vsync = false;
        ax::GLView::setGLContextAttrs(attrs);
        // Drops a driver that an earlier test may have left, so that this test does not draw
        // through one made for another context.
        ax::backend::DriverBase::destroyInstance();
    }
    void TearDown() override
    {
        ax::Director::destroyInstance();
        ax::backend::DriverBase::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // Restored last, once the window made with the changed attributes has gone with its
        // Director.
        ax::GLView::setGLContextAttrs(previousAttrs);
    }

    ax::GLContextAttrs previousAttrs;
    vorn::test::LogCapture log;
};

// The steps trace like this: a runs; b is pushed over it; the pop brings a back; c replaces a; and
// a frame with no change leaves c running. Each step adds one frame, hence the +1 after every
// name. The comparison with a, b and c works because one object has one box while it lives.
TEST_F(DirectorWindowBindings, ScriptOpensTheWindowAndStepsScenes)
{
    BindingState state;
    // v and d are set without local, so they stay globals of this state and the later scripts in
    // the test can use them.
    ASSERT_EQ(
        state.run("v = ax.GLViewImpl:createWithRect('vorn-bind', {x = 0, y = 0, width = 640, height = 480}) "
                  "d = ax.Director:getInstance() d:setGLView(v) "
                  "return getmetatable(v) == debug.getregistry()['ax.GLViewImpl'] and d:getGLView() == v"),
        "true");
    // Asks the X server for the window by its title, independently of what the engine believes.
    // Error output is folded in, so a failed lookup shows up in the failure message.
    const auto info = runCommand("xwininfo -name vorn-bind 2>&1");
    EXPECT_NE(info.output.find("Width: 640"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Height: 480"), std::string::npos) << info.output;
    // The zoom factor must be 1 for the frame size to equal the window's 640 by 480 pixels.
    EXPECT_EQ(
        state.run("local z = v:getFrameZoomFactor() local s = v:getFrameSize() return z .. ' ' .. s.width .. "
                  "' ' .. s.height"),
        "1.0 640.0 480.0");
    // Each step: one scene change, one frame; the running scene and the frame count after it.
    EXPECT_EQ(state.run(R"(
        -- A frame drains the autorelease pool: each scene is made just before the Director takes
        -- it, and the popped one is kept so that no later scene takes its address (and box).
        local a, b, c
        local out = {}
        local function step(name)
            local before = d:getTotalFrames()
            d:mainLoop(1 / 60)
            local running = d:getRunningScene()
            out[#out + 1] = name .. '=' .. (running == a and 'a' or running == b and 'b' or running == c and 'c'
                or tostring(running)) .. '+' .. math.tointeger(d:getTotalFrames() - before)
        end
        a = ax.Scene:create() d:runWithScene(a) step('run')
        b = ax.Scene:create() b:retain() d:pushScene(b) step('push')
        d:popScene() step('pop')
        c = ax.Scene:create() d:replaceScene(c) step('replace')
        step('idle')
        b:release()
        return table.concat(out, ' '))"),
              "run=a+1 push=b+1 pop=a+1 replace=c+1 idle=c+1");
}

} // namespace
