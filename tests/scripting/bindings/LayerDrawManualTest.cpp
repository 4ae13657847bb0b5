// The hand-written rows of layers, the layer multiplexer, draw nodes, the spline actions and
// the automatic polygon, as scripts meet them.
#include "tests/scripting/bindings/ManualFixture.h"
#include "tests/scripting/bindings/ProbeDrawNode.h"

#include "engine/2d/AutoPolygon.h"
#include "engine/2d/CardinalSplineTo.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Layer.h"
#include "engine/2d/LayerMultiplex.h"
#include "engine/2d/PointArray.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/base/VertexBatch.h"
#include "tests/support/Command.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using vorn::test::ManualFixture;
using vorn::test::ProbeDrawNode;
using HandlerType = ax::ScriptHandlerMgr::HandlerType;

// Drives the bindings with short Lua chunks and judges each by the text that eval gives back or by
// the engine state it leaves. The fixture shares one layer and one probe draw node between script
// and C++, so a test can act through Lua and inspect through the pointer. Error rows pair a chunk
// with its exact message. Drawing and spline tests run the same work directly in C++ on a second
// object and compare the two. One test lowers the process's memory limit and has to restore it
// before it checks anything.
struct ErrorCase
{
    // A chunk that returns its result; pcall passes self explicitly, and the messages do not count
    // self as an argument.
    const char* code;
    // The whole text, compared exactly: the trailing newline, and the space before or after it in
    // some messages, differ from binding to binding and are part of the contract.
    const char* expected;
};

// The rows rely on the globals that SetUp defines. A count message does not always mean a wrong
// count: drawPolygon with a count of 0 or 'x' has its five arguments and still reports "5, was
// expecting 5", so the same text also covers values that are refused. The last group uses
// select('#', ...) instead of pcall, because there the call raises no error and simply yields zero
// results.
const ErrorCase kLayerDrawErrorCases[] = {
    // Layers.
    {"return select(2, pcall(layer.registerScriptTouchHandler, layer, f, true, 5, false, 1))",
     "ax.Layer:registerScriptTouchHandler has wrong number of arguments: 5, was expecting 1\n"},
    {"return select(2, pcall(layer.registerScriptTouchHandler, layer))",
     "ax.Layer:registerScriptTouchHandler has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(layer.unregisterScriptTouchHandler, layer, 1))",
     "ax.Layer:unregisterScriptTouchHandler has wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(layer.registerScriptKeypadHandler, layer))",
     "ax.Layer:registerScriptKeypadHandler has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(layer.registerScriptAccelerateHandler, layer, f, f))",
     "ax.Layer:registerScriptAccelerateHandler has wrong number of arguments: 2, was expecting 1\n"},
    {"return select(2, pcall(layer.setTouchEnabled, layer))",
     "ax.Layer:setTouchEnabled has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(layer.setAccelerometerInterval, layer, 1, 2))",
     "ax.Layer:setAccelerometerInterval has wrong number of arguments: 2, was expecting 1\n"},
    {"return select(2, pcall(layer.isTouchEnabled, layer, 1))",
     "ax.Layer:isTouchEnabled has wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(layer.getTouchMode, nil))",
     "invalid 'cobj' in function 'axlua_Layer_getTouchMode'"},
    {"return select(2, pcall(ax.LayerMultiplex.create, ax.LayerMultiplex))",
     "ax.LayerMultiplex:create has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(ax.LayerMultiplex.create, ax.LayerMultiplex, layer, io.stdout))",
     "error in toaxlua_LayerMultiplex_create \n"},
    // Draw nodes: W2 for drawPolygon, W1 for the others, count 0 included.
    {"return select(2, pcall(dn.drawPolygon, dn, pts, 3, red, 1))",
     "ax.DrawNode:drawPolygon has wrong number of arguments: 4, was expecting 5\n"},
    {"return select(2, pcall(dn.drawPolygon, dn, pts, 0, red, 1, red))",
     "ax.DrawNode:drawPolygon has wrong number of arguments: 5, was expecting 5\n"},
    {"return select(2, pcall(dn.drawPolygon, dn, pts, 'x', red, 1, red))",
     "ax.DrawNode:drawPolygon has wrong number of arguments: 5, was expecting 5\n"},
    {"return select(2, pcall(dn.drawSolidPoly, dn, pts, 3))",
     "ax.DrawNode:drawSolidPoly has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(dn.drawSolidPoly, dn, pts, 0, red))",
     "ax.DrawNode:drawSolidPoly has wrong number of arguments: 3, was expecting 3 \n"},
    {"return select(2, pcall(dn.drawPoly, dn, pts, 3, true))",
     "ax.DrawNode:drawPoly has wrong number of arguments: 3, was expecting 4 \n"},
    {"return select(2, pcall(dn.drawPoly, dn, pts, 0, true, red))",
     "ax.DrawNode:drawPoly has wrong number of arguments: 4, was expecting 4 \n"},
    {"return select(2, pcall(dn.drawPoints, dn, pts, 3))",
     "ax.DrawNode:drawPoints has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(dn.drawPoints, dn, pts, 0, red))",
     "ax.DrawNode:drawPoints has wrong number of arguments: 3, was expecting 3 \n"},
    {"return select(2, pcall(dn.drawCardinalSpline, dn, pts, 0.5, 10))",
     "ax.DrawNode:drawCardinalSpline has wrong number of arguments: 3, was expecting 4 \n"},
    {"return select(2, pcall(dn.drawCatmullRom, dn, pts, 10))",
     "ax.DrawNode:drawCatmullRom has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(dn.drawPolygon, layer, pts, 3, red, 1, red))",
     "invalid 'cobj' in function 'axlua_DrawNode_drawPolygon'"},
    // Spline constructors: the count text also for an empty point table.
    {"return select(2, pcall(ax.CardinalSplineBy.create, ax.CardinalSplineBy, 1, {}, 0.5))",
     "ax.CardinalSplineBy:create has wrong number of arguments: 3, was expecting 3\n"},
    {"return select(2, pcall(ax.CardinalSplineBy.create, ax.CardinalSplineBy, 1, pts))",
     "ax.CardinalSplineBy:create has wrong number of arguments: 2, was expecting 3\n"},
    {"return select(2, pcall(ax.CatmullRomBy.create, ax.CatmullRomBy, 1, {}))",
     "ax.CatmullRomBy:create has wrong number of arguments: 2, was expecting 2\n"},
    {"return select(2, pcall(ax.CatmullRomTo.create, ax.CatmullRomTo, 1))",
     "ax.CatmullRomTo:create has wrong number of arguments: 1, was expecting 2\n"},
    // The automatic polygon.
    {"return select(2, pcall(ax.AutoPolygon.generatePolygon, ax.AutoPolygon))",
     "ax.AutoPolygon:generatePolygon has wrong number of arguments: 0, was expecting 1\n "},
    {"return select(2, pcall(ax.AutoPolygon.generatePolygon, ax.AutoPolygon, 'a', {}, 1, 1, 1))",
     "ax.AutoPolygon:generatePolygon has wrong number of arguments: 5, was expecting 1\n "},
    {"return select(2, pcall(ax.AutoPolygon.generatePolygon, ax.AutoPolygon, {}))",
     "invalid arguments in function 'axlua_AutoPolygon_generatePolygon'"},
    {"return select(2, pcall(ax.AutoPolygon.generatePolygon, ax.AutoPolygon, 'a.png', 5))",
     "invalid arguments in function 'axlua_AutoPolygon_generatePolygon'"},
    {"return select(2, pcall(ax.AutoPolygon.generatePolygon, ax.AutoPolygon, 'a.png', "
     "{x=0,y=0,width=1,height=1}, "
     "'e'))",
     "invalid arguments in function 'axlua_AutoPolygon_generatePolygon'"},
    // Conversions that fail return nothing.
    {"return select('#', ax.CardinalSplineBy:create('x', pts, 0.5))", "0"},
    {"return select('#', ax.CardinalSplineBy:create(1, pts, 'x'))", "0"},
    {"return select('#', ax.CatmullRomTo:create(1, {1, 2}))", "0"},
};

// Each test starts with a fresh layer and an empty draw node, so buffer totals can be compared
// with zero or with a reference node drawn from scratch.
class LayerDrawManualTest : public ManualFixture
{
protected:
    // Builds the objects first and publishes them afterwards, since the Lua globals refer to these
    // very instances.
    void SetUp() override
    {
        // The base set-up goes first because the lines below already use its setGlobal and eval.
        ManualFixture::SetUp();
        layer = ax::Layer::create();
        node = ProbeDrawNode::make();
        setGlobal("layer", layer, "ax.Layer");
        // The probe is published under the plain draw node type, so scripts go through the
        // ordinary bindings while C++ reads the recorded buffers.
        setGlobal("dn", node, "ax.DrawNode");
        // An empty result means that the chunk ran and returned nothing. pts holds four corners of
        // a 100 by 100 square, so a count of 3 leaves one element over and any count from 5 up
        // asks for more than there is.
        ASSERT_EQ(eval("f = function() end red = {r = 255, g = 0, b = 0, a = 255} "
                       "pts = {{x = 0, y = 0}, {x = 100, y = 0}, {x = 100, y = 100}, {x = 0, y = 100}}"),
                  "");
    }

    // The same object as the Lua global layer.
    ax::Layer* layer;
    // The same object as the Lua global dn; its buffers grow with every successful draw and are
    // not cleared within a test.
    ProbeDrawNode* node;
};

// Uses EXPECT rather than ASSERT so that one wrong message does not hide the rows after it, and
// prints the chunk to identify the row.
TEST_F(LayerDrawManualTest, RowsRaiseTheirTexts)
{
    for (const ErrorCase& row : kLayerDrawErrorCases)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
}

// Calls the touch, keyboard and accelerometer setters and then shows that the getters still give
// their initial answers, whereas the keypad and accelerate registrations do store a handler that
// outlives its unregister call.
TEST_F(LayerDrawManualTest, LayerSwitchesReadTheirArgumentsAndChangeNothing)
{
    ax::ScriptHandlerMgr* handlers = ax::ScriptHandlerMgr::getInstance();
    // Four arguments after self are accepted here although the error text speaks of 1; the error
    // table shows that five are refused.
    EXPECT_EQ(eval("return select('#', layer:registerScriptTouchHandler(f, true, 5, false))"), "0");
    // The results are joined with a bar. The two touch getters say false after being set to true,
    // and the mode reads 0 after setTouchMode(1). The last two zeros are result counts, not
    // values: the keyboard and accelerometer getters return nothing at all.
    EXPECT_EQ(
        eval("layer:registerScriptTouchHandler(f) layer:setTouchEnabled(true) layer:setSwallowsTouches(true) "
             "layer:setKeyboardEnabled(true) layer:setAccelerometerEnabled(true) layer:setTouchMode(1) "
             "layer:setAccelerometerInterval(0.5) layer:unregisterScriptTouchHandler() "
             "return layer:isTouchEnabled(), layer:isSwallowsTouches(), layer:getTouchMode(), "
             "select('#', layer:isKeyboardEnabled()), select('#', layer:isAccelerometerEnabled())"),
        "false|false|0|0|0");
    // Registering a touch handler must not leave an entry in the node event slot; 0 stands for no
    // handler.
    EXPECT_EQ(handlers->getObjectHandler(layer, HandlerType::NODE_EVENT), 0);

    // Two separate functions are registered so that the handles can be told apart below.
    ASSERT_EQ(eval("layer:registerScriptKeypadHandler(function() end) "
                   "layer:registerScriptAccelerateHandler(function() end)"),
              "");
    // The handles are kept so that the later check can demand the very same ones, not merely some
    // non-zero value.
    const int keypad = handlers->getObjectHandler(layer, HandlerType::LAYER_KEYPAD);
    const int accelerometer = handlers->getObjectHandler(layer, HandlerType::LAYER_ACCELEROMETER);
    EXPECT_NE(keypad, 0);
    EXPECT_NE(accelerometer, 0);
    // Equal handles would mean that one registration had been filed under both types.
    EXPECT_NE(keypad, accelerometer);
    // The unregister functions leave both where they are.
    ASSERT_EQ(eval("layer:unregisterScriptKeypadHandler() layer:unregisterScriptAccelerateHandler()"), "");
    // Comparing with the saved handle also catches a handler that was dropped and registered anew.
    EXPECT_EQ(handlers->getObjectHandler(layer, HandlerType::LAYER_KEYPAD), keypad);
    EXPECT_EQ(handlers->getObjectHandler(layer, HandlerType::LAYER_ACCELEROMETER), accelerometer);
}

// Four values go in and two layers come out: the number 1 and the string 'x' are passed over
// without an error. The error table has the contrasting case, where a userdata of a foreign type
// (io.stdout) does raise one.
TEST_F(LayerDrawManualTest, LayerMultiplexHoldsTheLayersGivenAndSkipsTheRest)
{
    ax::Layer* second = ax::Layer::create();
    setGlobal("second", second, "ax.Layer");
    ASSERT_EQ(eval("mux = ax.LayerMultiplex:create(1, layer, 'x', second) return mux ~= nil"), "true");
    lua_getglobal(L, "mux");
    void* object = nullptr;
    // The conversion has to succeed before the cast below, because static_cast from void* checks
    // nothing.
    ASSERT_TRUE(axbind::toObject(L, -1, "ax.LayerMultiplex", true, &object));
    lua_pop(L, 1);
    auto* mux = static_cast<ax::LayerMultiplex*>(object);
    // Of 1, layer, 'x' and second, only the two layers count.
    EXPECT_EQ(mux->getLayerCount(), 2u);
    // The first layer is the one shown.
    EXPECT_EQ(layer->getParent(), mux);
    // Index 0 refers to the layers kept, not to the argument list, in which the first layer stood
    // second.
    EXPECT_EQ(mux->getEnabledLayer(), 0u);
}

// The expected geometry comes from the engine itself: a second probe gets the same call from C++,
// and the buffers of both must agree.
TEST_F(LayerDrawManualTest, DrawPolygonReadsAsManyPointsAsTheCountSays)
{
    ProbeDrawNode* reference = ProbeDrawNode::make();
    const ax::Vec2 first3[] = {{0, 0}, {100, 0}, {100, 100}};
    // Opaque colours; the script's blue leaves out its alpha, so equal buffers also show that a
    // missing a is read as 255.
    const ax::Color4B red(255, 0, 0, 255);
    const ax::Color4B blue(0, 0, 255, 255);
    // The script passes no final argument, so this false is the value that the binding has to
    // supply to produce the same buffers.
    reference->drawPolygon(first3, 3, red, 2.0f, blue, false);

    // The table has four points but the count is 3, so the corner (0, 100) must not appear in the
    // geometry.
    ASSERT_EQ(eval("return select('#', dn:drawPolygon(pts, 3, red, 2, {r = 0, g = 0, b = 255}))"), "0");
    // Without this, two nodes that both drew nothing would compare as equal.
    EXPECT_GT(node->total(), 0u);
    EXPECT_EQ(node->triangles(), reference->triangles());
    EXPECT_EQ(node->lines(), reference->lines());
    EXPECT_EQ(node->points(), reference->points());
}

// These calls pass the argument count check but cannot be carried out. They must fail silently: no
// error, no result and no geometry.
TEST_F(LayerDrawManualTest, DrawCallsThatCannotReadTheirPointsDrawNothing)
{
    // Each entry is a bare call expression, which the loop wraps in select, so it must not contain
    // a return or a second statement.
    const char* const nothing[] = {
        "dn:drawPolygon(pts, 5, red, 1, red)",       // more than the table holds
        "dn:drawPolygon(pts, 2^31, red, 1, red)",    // far more: nothing large is allocated
        "dn:drawPolygon(pts, 4, 'red', 1, red)",     // a colour that does not read
        "dn:drawPolygon({1, 2, 3}, 3, red, 1, red)", // elements that are not points
        "dn:drawPolygon(5, 3, red, 1, red)",         // not a table at all
        "dn:drawSolidPoly(pts, 9, red)",
        "dn:drawPoly(pts, 2^40, true, red)",
        "dn:drawPoints(pts, 4, 0, red)", // a size of 0 draws nothing
        "dn:drawPoints(pts, 4, -3, red)",
        "dn:drawPoints(pts, 7, red)",
        "dn:drawCardinalSpline(pts, 'x', 10, red)",  // non-number tension
        "dn:drawCardinalSpline(pts, 0.5, 'x', red)", // non-number segments
        "dn:drawCardinalSpline({{x = 1}, 5}, 0.5, 10, red)",
        "dn:drawCatmullRom(pts, {}, red)",
    };
    for (const char* code : nothing)
    {
        // An error raised inside the call would give a text other than "0", so this tells silence
        // from failure.
        EXPECT_EQ(eval(std::string("return select('#', ") + code + ")"), "0") << code;
        // The node is not cleared between rows, so once a row draws something the rows after it
        // fail here too; the first one reported is the culprit.
        EXPECT_EQ(node->total(), 0u) << code;
    }
}

// The process's address space in bytes, from /proc/self/statm (0 when it cannot be read).
rlim_t addressSpaceInUse()
{
    // The first field of statm is the total program size, counted in pages.
    std::ifstream statm("/proc/self/statm");
    // Stays 0 if the file cannot be opened, which the caller treats as a reason to stop.
    unsigned long pages = 0;
    statm >> pages;
    // Both factors are widened before the product, for example 50000 pages of 4096 bytes give
    // 204800000 bytes.
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// The values alone would not show a huge temporary buffer on a machine with memory to spare, so
// the test makes such an allocation impossible and then expects the usual silent refusal.
TEST_F(LayerDrawManualTest, HugeCountsAllocateNothingLarge)
{
    // A cap of 1 GiB above what the process holds: a buffer sized by the count (16 GiB for
    // 2^31 points) fails at once instead of reaching the engine or the out-of-memory killer.
    const rlim_t inUse = addressSpaceInUse();
    // With 0 the cap would be 1 GiB in total instead of 1 GiB on top, which may be less than the
    // process already holds.
    ASSERT_GT(inUse, 0u);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    // Starting from a copy keeps the hard limit as it was. Only the soft limit is lowered, and a
    // process may raise that again up to the hard one without privileges.
    rlimit capped = saved;
    // The shift is done in rlim_t: 2^30 is 1073741824 bytes.
    capped.rlim_cur = inUse + (rlim_t(1) << 30);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    // Results are stored, not checked, while the cap is in force. A fatal assertion here would
    // leave the function early and keep the limit for every later test in the process.
    const std::string polygon = eval("return select('#', dn:drawPolygon(pts, 2^31, red, 1, red))");
    // At 8 bytes a point, 2^40 points would need 8 TiB.
    const std::string poly = eval("return select('#', dn:drawPoly(pts, 2^40, true, red))");
    // 2^32 - 1 is the largest 32-bit unsigned value, so the count itself fits and only the missing
    // elements can stop the call.
    const std::string points = eval("return select('#', dn:drawPoints(pts, 2^32 - 1, 2, red))");
    // The old limit comes back before the first expectation, so that reporting a failure has
    // memory to work with.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    EXPECT_EQ(polygon, "0");
    EXPECT_EQ(poly, "0");
    EXPECT_EQ(points, "0");
    EXPECT_EQ(node->total(), 0u);
}

// Covers three things at once: elements reached only through a metatable, counts below the table's
// size, and the defaults that fill in for omitted arguments.
TEST_F(LayerDrawManualTest, CountedDrawsReadThroughIndexAndIgnoreExtraElements)
{
    ProbeDrawNode* reference = ProbeDrawNode::make();
    const ax::Vec2 all[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const ax::Color4B red(255, 0, 0, 255);
    // The script gives just the points, the count and the colour. The 0 and the fully transparent
    // colour written out here are the defaults it must end up with.
    reference->drawSolidPoly(all, 3, red, 0.0f, ax::Color4B(0, 0, 0, 0), false);
    // Geometry accumulates in call order, so these four calls follow the same order as the ones in
    // the chunk.
    reference->drawPoly(all, 4, true, red, 1.0f);
    reference->drawPoints(all, 2, red, 1);
    // The form with a size before the colour; the call above it omits the size.
    reference->drawPoints(all, 4, 6.0f, red, 1);

    // The proxy is an empty table whose __index is pts. Its own length is 0 and a raw read finds
    // nil, so the draws match only if elements are fetched by ordinary indexing and the count is
    // not checked against the length.
    ASSERT_EQ(eval("local proxy = setmetatable({}, {__index = pts}) "
                   "dn:drawSolidPoly(proxy, 3, red) dn:drawPoly(pts, 4, true, red) "
                   "dn:drawPoints(pts, 2, red) dn:drawPoints(proxy, 4, 6, red)"),
              "");
    EXPECT_EQ(node->triangles(), reference->triangles());
    EXPECT_EQ(node->lines(), reference->lines());
    EXPECT_EQ(node->points(), reference->points());
    EXPECT_GT(node->total(), 0u);
}

// Checks that a Lua list of points turns into the same curve as a PointArray filled by hand, for
// both spline calls.
TEST_F(LayerDrawManualTest, SplineDrawsMatchTheEngineWithTheSamePointArray)
{
    ProbeDrawNode* reference = ProbeDrawNode::make();
    // The 4 is only the capacity; the points are added one by one in the loop, in the order of the
    // Lua table.
    ax::PointArray* array = ax::PointArray::create(4);
    for (const ax::Vec2& point : {ax::Vec2(0, 0), ax::Vec2(50, 80), ax::Vec2(120, 40), ax::Vec2(200, 100)})
        array->addPoint(point);
    const ax::Color4B green(0, 255, 0, 255);
    // The script's 0.3 is a double and must be narrowed to the same float as 0.3f, or the vertices
    // would differ slightly.
    reference->drawCardinalSpline(array, 0.3f, 16, green, 1.0f, false);
    // Both curves go into the same buffers, so a mistake in either one shows up in the comparisons
    // below.
    reference->drawCatmullRom(array, 12, green, 1.0f, false);

    ASSERT_EQ(eval("local p = {{x = 0, y = 0}, {x = 50, y = 80}, {x = 120, y = 40}, {x = 200, y = 100}} "
                   "local g = {r = 0, g = 255, b = 0, a = 255} "
                   "dn:drawCardinalSpline(p, 0.3, 16, g) dn:drawCatmullRom(p, 12, g)"),
              "");
    // Rules out agreement between two empty drawings.
    EXPECT_GT(node->total(), 0u);
    EXPECT_EQ(node->lines(), reference->lines());
    EXPECT_EQ(node->triangles(), reference->triangles());
}

// Two pairs of nodes run side by side, one node of each pair moved by an action made in Lua and
// the other by its C++ twin, and their positions are compared after each step.
TEST_F(LayerDrawManualTest, SplineActionsFromLuaMoveLikeTheSameActionsFromCpp)
{
    ax::PointArray* array = ax::PointArray::create(4);
    for (const ax::Vec2& point : {ax::Vec2(0, 0), ax::Vec2(60, 20), ax::Vec2(90, 120), ax::Vec2(10, 200)})
        array->addPoint(point);
    ax::Node* byLua = ax::Node::create();
    ax::Node* byCpp = ax::Node::create();
    ax::Node* toLua = ax::Node::create();
    ax::Node* toCpp = ax::Node::create();
    for (ax::Node* target : {byLua, byCpp, toLua, toCpp})
    {
        // A start away from the origin makes the difference between By and To visible: the first
        // moves relative to (30, 40), the second follows the absolute points.
        target->setPosition(ax::Vec2(30, 40));
        scene->addChild(target);
    }
    // Only the nodes that the script drives need Lua names.
    setGlobal("byLua", byLua, "ax.Node");
    setGlobal("toLua", toLua, "ax.Node");
    // The third action is created for its type name alone and never runs.
    ASSERT_EQ(eval("local p = {{x = 0, y = 0}, {x = 60, y = 20}, {x = 90, y = 120}, {x = 10, y = 200}} "
                   "local a = ax.CardinalSplineBy:create(2, p, 0.4) "
                   "local b = ax.CatmullRomTo:create(2, p) "
                   "local c = ax.CatmullRomBy:create(2, p) "
                   "byLua:runAction(a) toLua:runAction(b) "
                   "return axlua.type(a), axlua.type(b), axlua.type(c)"),
              "ax.CardinalSplineBy|ax.CatmullRomTo|ax.CatmullRomBy");
    // Started after the Lua actions but before the first step, so both members of a pair see the
    // same elapsed time.
    byCpp->runAction(ax::CardinalSplineBy::create(2, array, 0.4f));
    toCpp->runAction(ax::CatmullRomTo::create(2, array));
    // Five steps of 0.3 make 1.5, short of the duration 2, so the positions are compared along the
    // curve and not just at its end.
    for (int i = 0; i < 5; ++i)
    {
        step(0.3f);
        // Exact equality is intended: the same inputs go through the same float arithmetic, so no
        // tolerance is needed.
        EXPECT_EQ(byLua->getPosition(), byCpp->getPosition()) << "step " << i;
        EXPECT_EQ(toLua->getPosition(), toCpp->getPosition()) << "step " << i;
    }
    // Two nodes that never moved would also have equal positions.
    EXPECT_NE(byLua->getPosition(), ax::Vec2(30, 40));
    // Takes the four nodes back out of the scene that the fixture provides.
    for (ax::Node* target : {byLua, byCpp, toLua, toCpp})
        target->removeFromParent();
}

// Pillow draws the fixture: an opaque red box on a transparent canvas.
constexpr const char* kBoxPng = R"(
import sys
from PIL import Image
image = Image.new("RGBA", (40, 30), (0, 0, 0, 0))
for y in range(5, 25):
    for x in range(8, 30):
        image.putpixel((x, y), (255, 0, 0, 255))
image.save(sys.argv[1])
)";

// Compares the polygon that Lua receives with one generated directly from the same picture, then
// drops the script's only reference so that the collector has to release it.
TEST_F(LayerDrawManualTest, GeneratePolygonHandsLuaACopyThatItsCollectorFrees)
{
    const std::string path = dir.file("box.png");
    // The script spans several lines and contains quotes, so it is quoted as one shell word.
    // Folding the error stream into the output makes a Python failure, such as a missing Pillow,
    // readable in the assertion below.
    const auto made = vorn::test::runCommand("/usr/bin/python3 -c " + vorn::test::shellQuote(kBoxPng) + " " +
                                             vorn::test::shellQuote(path) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    // An independent result from the same file; it must stay alive for all the comparisons that
    // read its buffers.
    const ax::PolygonInfo expected = ax::AutoPolygon::generatePolygon(path);
    // An empty polygon would make the index and vertex comparisons pass without testing anything.
    ASSERT_GT(expected.triangles.indexCount, 0u);

    ASSERT_EQ(eval("info = ax.AutoPolygon:generatePolygon('" + path + "') return axlua.type(info)"),
              "ax.PolygonInfo");
    lua_getglobal(L, "info");
    // The pointer is borrowed from the Lua global and is valid only while info still refers to the
    // object.
    auto* info = static_cast<ax::PolygonInfo*>(axlua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(info, nullptr);
    // The counts must agree before the contents are read, because the memcmp and the loop below
    // run to the expected counts on both buffers.
    ASSERT_EQ(info->triangles.vertCount, expected.triangles.vertCount);
    ASSERT_EQ(info->triangles.indexCount, expected.triangles.indexCount);
    // Indices are 16 bits wide, so six of them, for example, compare as 12 bytes.
    EXPECT_EQ(std::memcmp(info->triangles.indices, expected.triangles.indices,
                          expected.triangles.indexCount * sizeof(uint16_t)),
              0);
    // Vertices are compared member by member, which leaves their colours out.
    for (uint32_t i = 0; i < expected.triangles.vertCount; ++i)
    {
        EXPECT_EQ(info->triangles.verts[i].position, expected.triangles.verts[i].position) << i;
        EXPECT_EQ(info->triangles.verts[i].texCoord.u, expected.triangles.verts[i].texCoord.u) << i;
        EXPECT_EQ(info->triangles.verts[i].texCoord.v, expected.triangles.verts[i].texCoord.v) << i;
    }
    EXPECT_EQ(info->getFilename(), expected.getFilename());
    // With a rectangle and both numbers, and for a missing file: the engine's own refusal.
    EXPECT_EQ(eval("return axlua.type(ax.AutoPolygon:generatePolygon('" + path +
                   "', {x = 0, y = 0, width = 40, height = 30}, 1.5, 0.1))"),
              "ax.PolygonInfo");
    // A missing file is not an error for the script: it still receives an info object, and that
    // object carries the requested name.
    EXPECT_EQ(
        eval("local i = ax.AutoPolygon:generatePolygon('missing.png') return axlua.type(i), i.filename"),
        "ax.PolygonInfo|missing.png");
    // The collector frees the copy (LeakSanitizer checks it under the asan preset).
    EXPECT_EQ(eval("info = nil collectgarbage() collectgarbage() return 1"), "1");
}

} // namespace
