// ax.DrawNode, the layers, clipping nodes, progress timers, cameras, background brushes and
// lights from scripts: pictures drawn into a render texture made here and decoded by Python's
// zlib and struct, the shorter forms against their full ones, the texts of the rows'
// failures, and bad input (huge segment counts under a capped address space, objects that
// were never initialised).
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/scripting/bindings/ManualFixture.h"
#include "tests/scripting/bindings/ProbeDrawNode.h"

#include "engine/2d/Camera.h"
#include "engine/2d/LayerMultiplex.h"
#include "engine/renderer/CameraBackgroundDepthBrush.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/renderer/backend/PixelFormat.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using vorn::test::ManualFixture;
using vorn::test::ProbeDrawNode;

// Side of the square pictures in pixels. It is also what expectPicture uses to turn a height from
// the bottom into an image row.
constexpr int kPictureSize = 128;
// Solid colours on pixel centres: Mesa's software renderer gives them exactly; 2 a channel
// leaves room for one that rounds a step apart.
constexpr int kPictureTolerance = 2;

struct Rgb
{
    int r = -1;
    int g = -1;
    int b = -1;
};

const Rgb kBlack{0, 0, 0};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};

// Only used for failure messages.
std::string describeRgb(const Rgb& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The bounds are inclusive: a channel of 253 passes for 255, and 252 does not.
bool nearRgb(const Rgb& a, const Rgb& b)
{
    return std::abs(a.r - b.r) <= kPictureTolerance && std::abs(a.g - b.g) <= kPictureTolerance &&
           std::abs(a.b - b.b) <= kPictureTolerance;
}

// A point of the picture, origin bottom left, and the colour it must have.
struct Probe
{
    int x;
    // Counted upwards from the bottom row, as the engine does. PNG rows count downwards, and
    // expectPicture converts.
    int y;
    Rgb want;
};

// The picture tests build a node in Lua, fetch it by its global name and hand it to expectPicture,
// which draws it off screen and samples the saved file. The other tests compare returned values,
// recorded vertices or error texts.
class DrawingCameraBindingsTest : public ManualFixture
{
protected:
    void SetUp() override
    {
        ManualFixture::SetUp();
        // Colours and points that the scripts in this file use as globals. The numbers matter: p,
        // q, t and s are distinct points, so the lines, triangles and curves made from them have
        // an extent.
        ASSERT_EQ(eval("red = {r = 255, g = 0, b = 0, a = 255} blue = {r = 0, g = 0, b = 255, a = 255} "
                       "white = {r = 255, g = 255, b = 255, a = 255} "
                       "p = {x = 10, y = 10} q = {x = 50, y = 30} t = {x = 30, y = 60} s = {x = 5, y = 40}"),
                  "");
    }

    // One pass of the Director's loop. It also drains the autorelease pool, so anything a test
    // needs afterwards must be retained or held by the scene.
    void frame() const { director->mainLoop(1.0f / 60.0f); }

    // The object that a global names, as the bindings read it.
    void* global(const char* name, const char* type) const
    {
        // Pushes the value, which is popped again below so that the Lua stack is as high
        // afterwards as before.
        lua_getglobal(L, name);
        void* object = nullptr;
        // Callers cast the returned void pointer themselves and the compiler cannot check that
        // cast, so the type name given here is the only test of what the object is. On failure the
        // result stays null.
        EXPECT_TRUE(axbind::toObject(L, -1, type, true, &object)) << name;
        lua_pop(L, 1);
        return object;
    }

    // Draws the node into a render texture over opaque black, saves it and reads the probes'
    // points back from the file through Python; one failure per probe of another colour.
    void expectPicture(ax::Node* node, const std::vector<Probe>& probes)
    {
        // A global that was not the expected object arrives here as null. The assertion ends only
        // this function, and the calling test goes on.
        ASSERT_NE(node, nullptr);
        // The depth and stencil format is needed for the clipping tests: ClippingNode cuts its
        // children with the stencil buffer.
        ax::RenderTexture* target = ax::RenderTexture::create(
            kPictureSize, kPictureSize, ax::backend::PixelFormat::RGBA8, ax::backend::PixelFormat::D24S8);
        ASSERT_NE(target, nullptr);
        // The texture is autoreleased and the frames below drain the pool, so it needs a reference
        // of its own until the file has been written.
        target->retain();
        // Opaque black, with depth 1 and stencil 0, so a probe outside the drawn shape reads as
        // kBlack.
        target->beginWithClear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
        node->visit();
        target->end();
        const std::string name = "picture" + std::to_string(++_pictures) + ".png";
        // Asks for the file only. The frames that follow do the work, which is why Python reads it
        // after them and not here.
        EXPECT_TRUE(target->saveToFile(name, ax::RenderTexture::ImageFormat::PNG));
        frame();
        frame();
        target->release();
        dir.write("pixel.py", vorn::test::kPngPixelReader);
        // The arguments for the reader, an x and a row per probe. The row is counted from the top,
        // so y = 10 becomes 128 - 1 - 10 = 117.
        std::string points;
        for (const Probe& probe : probes)
            points += " " + std::to_string(probe.x) + " " + std::to_string(kPictureSize - 1 - probe.y);
        const vorn::test::CommandResult decoded =
            vorn::test::runCommand("python3 " + vorn::test::shellQuote(dir.file("pixel.py")) + " " +
                                   vorn::test::shellQuote(dir.file(name)) + points);
        // The output is parsed only if the reader succeeded. Otherwise its message is shown
        // instead of a list of wrong colours.
        ASSERT_EQ(decoded.status, 0) << decoded.output;
        std::istringstream lines(decoded.output);
        for (const Probe& probe : probes)
        {
            // The reader's lines come in the order of the probes, one for each, so the two lists
            // are walked together.
            int width = 0;
            int height = 0;
            Rgb got;
            lines >> width >> height >> got.r >> got.g >> got.b;
            // Also notices when there are fewer lines than probes: the width then stays 0 and
            // fails here.
            EXPECT_EQ(width, kPictureSize);
            EXPECT_TRUE(nearRgb(got, probe.want))
                << "at (" << probe.x << ", " << probe.y << "): " << describeRgb(got) << " where "
                << describeRgb(probe.want) << " was drawn";
        }
    }

    // A green sprite from C++, anchored at its bottom-left corner, as the global "sprite".
    void greenSprite(int width, int height) const
    {
        setGlobal("sprite", vorn::test::solidSprite(width, height, ax::Color4B(0, 255, 0, 255)), "ax.Sprite");
    }

    // Numbers the files picture1.png, picture2.png and so on, so a picture whose saving failed
    // cannot be mistaken for an earlier one of the same test.
    int _pictures = 0;
};

// The square from 10 to 20 covers pixels 10 to 19 each way, because pixel 20 has its centre at
// 20.5. The probes therefore stand on both sides of each edge: 19 is red and 20 is black, 10 is
// red and 9 is black.
TEST_F(DrawingCameraBindingsTest, SolidRectFillsItsSquareOnly)
{
    ASSERT_EQ(eval("drawn = ax.DrawNode:create() "
                   "return drawn:drawSolidRect({x = 10, y = 10}, {x = 20, y = 20}, red) == drawn"),
              "true");
    expectPicture(static_cast<ax::Node*>(global("drawn", "ax.DrawNode")), {{10, 10, kRed},
                                                                           {19, 19, kRed},
                                                                           {15, 15, kRed},
                                                                           {9, 15, kBlack},
                                                                           {20, 15, kBlack},
                                                                           {15, 9, kBlack},
                                                                           {15, 20, kBlack},
                                                                           {100, 100, kBlack}});
}

// The layer starts at the origin, so its last pixel is (99, 49), and the probes at x = 100 and y =
// 50 are the first ones outside.
TEST_F(DrawingCameraBindingsTest, ColourLayerHasItsSizeAndColour)
{
    EXPECT_EQ(eval("drawn = ax.LayerColor:create({r = 255, g = 0, b = 0, a = 255}, 100, 50) "
                   "local size = drawn:getContentSize() return size.width, size.height"),
              "100.0|50.0");
    expectPicture(static_cast<ax::Node*>(global("drawn", "ax.LayerColor")),
                  {{0, 0, kRed}, {99, 49, kRed}, {50, 25, kRed}, {100, 25, kBlack}, {50, 50, kBlack}});
}

TEST_F(DrawingCameraBindingsTest, StencilClipShowsItsChildInsideTheDiscOnly)
{
    // The sprite fills the whole picture, so every black probe is the stencil's doing and not the
    // sprite's edge.
    greenSprite(kPictureSize, kPictureSize);
    // The probes lie well clear of the edge, where 64 segments only approximate a circle: (64, 80)
    // is 16 from the centre and inside, (64, 88) is 24 away and outside.
    ASSERT_EQ(eval("local stencil = ax.DrawNode:create() "
                   "stencil:drawSolidCircle({x = 64, y = 64}, 20, 0, 64, white) "
                   "drawn = ax.ClippingNode:create(stencil) drawn:addChild(sprite) "
                   "return drawn:getStencil() == stencil"),
              "true");
    // The disc has radius 20 around (64, 64).
    expectPicture(static_cast<ax::Node*>(global("drawn", "ax.ClippingNode")), {{64, 64, kGreen},
                                                                               {64, 80, kGreen},
                                                                               {50, 64, kGreen},
                                                                               {64, 88, kBlack},
                                                                               {40, 40, kBlack},
                                                                               {5, 5, kBlack},
                                                                               {120, 64, kBlack}});
}

TEST_F(DrawingCameraBindingsTest, RectangleClipShowsItsChildInsideTheRectangleOnly)
{
    greenSprite(kPictureSize, kPictureSize);
    // The region covers x from 8 to 47 and y from 8 to 27, since 8 + 40 = 48 and 8 + 20 = 28 are
    // already outside. The probes take the pixels on either side of these limits.
    ASSERT_EQ(eval("drawn = ax.ClippingRectangleNode:create({x = 8, y = 8, width = 40, height = 20}) "
                   "drawn:addChild(sprite) local r = drawn:getClippingRegion() "
                   "return r.x, r.y, r.width, r.height, drawn:isClippingEnabled()"),
              "8.0|8.0|40.0|20.0|true");
    expectPicture(static_cast<ax::Node*>(global("drawn", "ax.ClippingRectangleNode")), {{8, 8, kGreen},
                                                                                        {47, 27, kGreen},
                                                                                        {20, 20, kGreen},
                                                                                        {7, 15, kBlack},
                                                                                        {48, 15, kBlack},
                                                                                        {20, 7, kBlack},
                                                                                        {20, 28, kBlack}});
}

TEST_F(DrawingCameraBindingsTest, BarTimerAtHalfShowsHalfItsSprite)
{
    greenSprite(64, 32);
    // The percentage is given as a string, which Lua's number conversion accepts. A change rate of
    // 1 in x and 0 in y makes the bar grow sideways at full height, and the midpoint at x = 0
    // makes it start on the left. Half of 64 is 32, so x = 30 shows the sprite and x = 34 does
    // not.
    EXPECT_EQ(
        eval("drawn = ax.ProgressTimer:create(sprite) drawn:setType(1) drawn:setMidpoint({x = 0, y = 0}) "
             "drawn:setBarChangeRate({x = 1, y = 0}) drawn:setPercentage('50') "
             "drawn:setPosition({x = 32, y = 16}) "
             "return drawn:getPercentage(), drawn:getType(), drawn:getSprite() == sprite"),
        "50.0|1.0|true");
    // The sprite covers 0 to 64 by 0 to 32; the bar grows from the left edge.
    expectPicture(static_cast<ax::Node*>(global("drawn", "ax.ProgressTimer")), {{1, 16, kGreen},
                                                                                {30, 16, kGreen},
                                                                                {16, 30, kGreen},
                                                                                {34, 16, kBlack},
                                                                                {62, 16, kBlack},
                                                                                {16, 34, kBlack}});
}

// Each shorter form against its full form with the default values written out (the same
// vertices), and against a full form with another value (different ones, so that the
// comparison can fail).
TEST_F(DrawingCameraBindingsTest, ShorterDrawFormsPassTheirDefaults)
{
    // Each text is put behind "a:", "b:" or "c:" and run as a method call. A new row needs an
    // "other" that changes a value the shorter form leaves out. In the first row that is the
    // thickness, 3 instead of 1.
    const struct
    {
        const char* shorter;
        const char* full;
        const char* other;
    } cases[] = {
        {"drawLine(p, q, red)", "drawLine(p, q, red, 1, 1, 1)", "drawLine(p, q, red, 3, 1, 1)"},
        {"drawLine(p, q, red, 2)", "drawLine(p, q, red, 2, 1, 1)", "drawLine(p, q, red, 2, 0, 1)"},
        {"drawLine(p, q, red, 2, 0)", "drawLine(p, q, red, 2, 0, 1)", "drawLine(p, q, red, 2, 0, 2)"},
        {"drawSegment(p, q, 3, red)", "drawSegment(p, q, 3, red, 1, 1)", "drawSegment(p, q, 3, red, 2, 1)"},
        {"drawSegment(p, q, 3, red, 0)", "drawSegment(p, q, 3, red, 0, 1)",
         "drawSegment(p, q, 3, red, 0, 0)"},
        {"drawPoint(p, 4, red)", "drawPoint(p, 4, red, 1)", "drawPoint(p, 5, red, 1)"},
        {"drawStar(p, 10, 20, 5, red)", "drawStar(p, 10, 20, 5, red, 1)", "drawStar(p, 10, 20, 5, red, 2)"},
        {"drawSolidStar(p, 10, 20, 5, red, blue)", "drawSolidStar(p, 10, 20, 5, red, blue, 1)",
         "drawSolidStar(p, 10, 20, 5, red, blue, 2)"},
        {"drawQuadBezier(p, q, t, 10, red)", "drawQuadBezier(p, q, t, 10, red, 1)",
         "drawQuadBezier(p, q, t, 10, red, 2)"},
        {"drawCubicBezier(p, q, t, s, 10, red)", "drawCubicBezier(p, q, t, s, 10, red, 1)",
         "drawCubicBezier(p, q, t, s, 10, red, 2)"},
        {"drawSolidRect(p, q, red)", "drawSolidRect(p, q, red, 0, {r = 0, g = 0, b = 0, a = 0})",
         "drawSolidRect(p, q, red, 2, blue)"},
        {"drawSolidRect(p, q, red, 2)", "drawSolidRect(p, q, red, 2, {r = 0, g = 0, b = 0, a = 0})",
         "drawSolidRect(p, q, red, 2, blue)"},
        {"drawRect(p, q, t, s, red)", "drawRect(p, q, t, s, red, 1)", "drawRect(p, q, t, s, red, 2)"},
        {"drawRect(p, q, red)", "drawRect(p, q, red, 1)", "drawRect(p, q, red, 2)"},
        {"drawCircle(p, 20, 0, 16, false, red)", "drawCircle(p, 20, 0, 16, false, red, 1)",
         "drawCircle(p, 20, 0, 16, false, red, 2)"},
        {"drawCircle(p, 20, 0, 16, false, 1, 2, red)", "drawCircle(p, 20, 0, 16, false, 1, 2, red, 1)",
         "drawCircle(p, 20, 0, 16, false, 1, 2, red, 2)"},
        {"drawSolidCircle(p, 20, 0, 16, 1, 1, red, 1, blue)",
         "drawSolidCircle(p, 20, 0, 16, 1, 1, red, 1, blue, false)",
         "drawSolidCircle(p, 20, 0, 16, 1, 1, red, 1, blue, true)"},
        {"drawPie(p, 20, 0, 0, 90, 1, 1, red)", "drawPie(p, 20, 0, 0, 90, 1, 1, red, 1)",
         "drawPie(p, 20, 0, 0, 90, 1, 1, red, 2)"},
        {"drawPie(p, 20, 0, 0, 90, 1, 1, red, blue)", "drawPie(p, 20, 0, 0, 90, 1, 1, red, blue, 1, 1)",
         "drawPie(p, 20, 0, 0, 90, 1, 1, red, blue, 0, 1)"},
        {"drawPie(p, 20, 0, 0, 90, 1, 1, red, blue, 1)", "drawPie(p, 20, 0, 0, 90, 1, 1, red, blue, 1, 1)",
         "drawPie(p, 20, 0, 0, 90, 1, 1, red, blue, 1, 2)"},
        {"drawSolidTriangle(p, q, t, red, blue)", "drawSolidTriangle(p, q, t, red, blue, 1)",
         "drawSolidTriangle(p, q, t, red, blue, 2)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shorter);
        // Probe nodes record the vertices, so the forms can be compared exactly and without
        // drawing a picture.
        ProbeDrawNode* shorter = ProbeDrawNode::make();
        ProbeDrawNode* full = ProbeDrawNode::make();
        ProbeDrawNode* other = ProbeDrawNode::make();
        setGlobal("a", shorter, "ax.DrawNode");
        setGlobal("b", full, "ax.DrawNode");
        setGlobal("c", other, "ax.DrawNode");
        // All three calls are in one chunk, and the empty result shows that none of them raised an
        // error.
        ASSERT_EQ(eval(std::string("a:") + c.shorter + " b:" + c.full + " c:" + c.other), "");
        // Guards against a call that drew nothing in both forms, which would make the comparisons
        // below hold for empty lists.
        EXPECT_GT(shorter->total(), 0u);
        // The vertices are kept in three lists, and a form may fill more than one of them, so all
        // three have to agree.
        EXPECT_EQ(shorter->triangles(), full->triangles());
        EXPECT_EQ(shorter->points(), full->points());
        EXPECT_EQ(shorter->lines(), full->lines());
        // One differing list is enough, because a changed default may show only in the lines or
        // only in the triangles.
        EXPECT_TRUE(shorter->triangles() != other->triangles() || shorter->points() != other->points() ||
                    shorter->lines() != other->lines());
        // Lets go of the three nodes after each row, so they do not pile up over the table. The
        // next row gives a, b and c new objects before using them.
        drainPoolForTest();
    }
}

// drawPie with nine arguments: a number in ninth place is the one-colour form's mode, a
// colour the two-colour form with mode 1 and thickness 1, as C++ draws them.
TEST_F(DrawingCameraBindingsTest, NineArgumentPieTakesTheOneColourFormFirst)
{
    // The C++ side repeats the script's p, red and blue from SetUp, so the vertices can be
    // compared for equality.
    const ax::Vec2 center(10.0f, 10.0f);
    const ax::Color4B red(255, 0, 0, 255);
    const ax::Color4B blue(0, 0, 255, 255);
    ProbeDrawNode* oneColour = ProbeDrawNode::make();
    // The Arc mode is the number 2 in the script below. A binding that took the 2 for something
    // else, such as a thickness, would record other vertices.
    oneColour->drawPie(center, 20.0f, 0.0f, 0, 90, 1.0f, 1.0f, red, ax::DrawNode::PieMode::Arc);
    ProbeDrawNode* twoColours = ProbeDrawNode::make();
    // The two-colour form with its last two values written out, which the script leaves to the
    // binding.
    twoColours->drawPie(center, 20.0f, 0.0f, 0, 90, 1.0f, 1.0f, red, blue,
                        ax::DrawNode::PieMode::SectorOutline, 1.0f);
    ProbeDrawNode* a = ProbeDrawNode::make();
    ProbeDrawNode* b = ProbeDrawNode::make();
    setGlobal("a", a, "ax.DrawNode");
    setGlobal("b", b, "ax.DrawNode");
    ASSERT_EQ(eval("a:drawPie(p, 20, 0, 0, 90, 1, 1, red, 2) b:drawPie(p, 20, 0, 0, 90, 1, 1, red, blue)"),
              "");
    EXPECT_EQ(a->triangles(), oneColour->triangles());
    EXPECT_EQ(a->lines(), oneColour->lines());
    EXPECT_EQ(b->triangles(), twoColours->triangles());
    EXPECT_EQ(b->lines(), twoColours->lines());
    // If the two references had equal lines, a binding that mixed up the forms could still pass.
    EXPECT_NE(oneColour->lines(), twoColours->lines());
}

// The camera's view after lookAt with a target only, with the up direction written out, and
// with another up direction; the depth brush's depth; the radial gradient's colours without
// alpha.
TEST_F(DrawingCameraBindingsTest, ShorterCameraBrushAndLayerFormsPassTheirDefaults)
{
    // view hands its arguments straight on to lookAt, so the short call really passes one argument
    // and not a nil as the second. The camera stands at z = 10, off the line through the target,
    // and the 16 numbers are compared without a tolerance.
    EXPECT_EQ(eval("local function view(...) local c = ax.Camera:create() "
                   "c:setPosition3D({x = 0, y = 0, z = 10}) c:lookAt(...) return c:getViewMatrix() end "
                   "local function same(m, n) for i = 1, 16 do if m[i] ~= n[i] then return false end end "
                   "return true end "
                   "local target = {x = 1, y = 2, z = 0} local short = view(target) "
                   "return same(short, view(target, {x = 0, y = 1, z = 0})), "
                   "same(short, view(target, {x = 0, y = 0, z = 1})), #short"),
              "true|false|16");
    // The brush of depth 0.5 is the counterpart: it shows that getDepth reports what was given and
    // not a constant 1.
    ASSERT_EQ(eval("shortDepth = ax.CameraBackgroundBrush:createDepthBrush() "
                   "fullDepth = ax.CameraBackgroundBrush:createDepthBrush(1) "
                   "halfDepth = ax.CameraBackgroundDepthBrush:create(0.5)"),
              "");
    // Made through the base class's factory but fetched under the derived class's name, so this
    // also checks which class the script's object belongs to.
    EXPECT_EQ(
        static_cast<ax::CameraBackgroundDepthBrush*>(global("shortDepth", "ax.CameraBackgroundDepthBrush"))
            ->getDepth(),
        1.0f);
    EXPECT_EQ(
        static_cast<ax::CameraBackgroundDepthBrush*>(global("fullDepth", "ax.CameraBackgroundDepthBrush"))
            ->getDepth(),
        1.0f);
    EXPECT_EQ(
        static_cast<ax::CameraBackgroundDepthBrush*>(global("halfDepth", "ax.CameraBackgroundDepthBrush"))
            ->getDepth(),
        0.5f);
    // The start colour has no alpha and gets 255. The end colour gives 7 and keeps it, so the
    // default fills in only what was left out.
    EXPECT_EQ(
        eval("local g = ax.LayerRadialGradient:create() g:setStartColor({r = 1, g = 2, b = 3}) "
             "g:setEndColor({r = 4, g = 5, b = 6, a = 7}) local s, e = g:getStartColor(), g:getEndColor() "
             "return s.r, s.g, s.b, s.a, e.a, g:getStartOpacity(), g:getEndColor3B().b"),
        "1.0|2.0|3.0|255.0|7.0|255.0|6.0");
    EXPECT_EQ(eval("local g = ax.LayerRadialGradient:create() g:setEndColor({r = 4, g = 5, b = 6}) "
                   "return g:getEndColor().a, g:getEndOpacity()"),
              "255.0|255.0");
    // The same rule for a colour layer: without an alpha the layer is fully opaque.
    EXPECT_EQ(
        eval("local l = ax.LayerColor:create({r = 9, g = 8, b = 7}) return l:getOpacity(), l:getColor().r"),
        "255.0|9.0");
}

TEST_F(DrawingCameraBindingsTest, CamerasBrushesAndLightsReadBack)
{
    EXPECT_EQ(eval("local c = ax.Camera:createPerspective(60, 1.5, 1, 1000) "
                   "return c:getFOV(), c:getNearPlane(), c:getFarPlane()"),
              "60.0|1.0|1000.0");
    // A negative depth must come back negative. Like other integers from these bindings it reaches
    // Lua as a float.
    EXPECT_EQ(
        eval("local c = ax.Camera:create() c:setDepth(-1) return c:getDepth(), math.type(c:getDepth())"),
        "-1.0|float");
    // The viewport has no Lua form: the class table comes back.
    EXPECT_EQ(eval("return ax.Camera:getDefaultViewport() == ax.Camera"), "true");
    // Asked before and after on the same camera: a new one has no valid brush, and setting one
    // makes it valid.
    EXPECT_EQ(eval("local c = ax.Camera:create() local b = ax.CameraBackgroundBrush:createColorBrush("
                   "{r = 1, g = 0, b = 0, a = 1}, 1) "
                   "local before = c:isBrushValid() c:setBackgroundBrush(b) "
                   "return tostring(before), c:getBackgroundBrush() == b, c:isBrushValid()"),
              "false|true|true");
    // The four kinds of brush report 0 to 3, in the order none, depth, colour and sky box.
    EXPECT_EQ(eval("return ax.CameraBackgroundBrush:createNoneBrush():getBrushType(), "
                   "ax.CameraBackgroundBrush:createDepthBrush():getBrushType(), "
                   "ax.CameraBackgroundColorBrush:create({r = 1, g = 1, b = 1, a = 1}, 0):getBrushType(), "
                   "ax.CameraBackgroundSkyBoxBrush:create():getBrushType()"),
              "0.0|1.0|2.0|3.0");
    // Cube textures and texture atlases have no Lua class: nil, and only nil is taken.
    EXPECT_EQ(eval("local b = ax.CameraBackgroundSkyBoxBrush:create() "
                   "return tostring(b:getTexture()), b:setTexture(nil) == b, b:isActived()"),
              "nil|true|true");

    // The inner angle of 0 gives a cosine of exactly 1. The outer angle is created as 0.2 and then
    // set, so reading 0.5 shows that the setter worked.
    EXPECT_EQ(eval("local l = ax.SpotLight:create({x = 0, y = 0, z = -1}, {x = 0, y = 0, z = 0}, "
                   "{r = 255, g = 255, b = 255}, 0, 0.2, 100) "
                   "local before = l:getCosInnerAngle() l:setOuterAngle(0.5) "
                   "return before, l:getOuterAngle(), l:getRange(), l:getLightType()"),
              "1.0|0.5|100.0|2.0");
    // Packing into four bytes and back rounds Python's double to the nearest float, which is the
    // precision the light keeps. Without that step the two cosines would differ in the later
    // digits.
    const vorn::test::CommandResult cosine =
        vorn::test::runCommand("python3 -c \"import math, struct; print(repr(struct.unpack('<f', "
                               "struct.pack('<f', math.cos(0.5)))[0]))\"");
    ASSERT_EQ(cosine.status, 0);
    // Seventeen significant digits are enough to carry a double through text unchanged, so the
    // values can be compared for equality afterwards.
    const std::string got =
        eval("local l = ax.SpotLight:create({x = 0, y = 0, z = -1}, {x = 0, y = 0, z = 0}, "
             "{r = 255, g = 255, b = 255}, 0, 0.2, 100) l:setOuterAngle(0.5) "
             "return string.format('%.17g', l:getCosOuterAngle())");
    EXPECT_EQ(std::stod(got), std::stod(cosine.output)) << got << " against " << cosine.output;

    // The direction is kept as the node's rotation: what comes back is the unit vector along the
    // direction last given, to create or to setDirection.
    const struct
    {
        const char* code;
        // The given direction divided by its length: (3, 0, -4) has length 5 and becomes (0.6, 0,
        // -0.8), and (0, 3, 4) becomes (0, 0.6, 0.8).
        double x, y, z;
    } directions[] = {
        {"local l = ax.DirectionLight:create({x = 3, y = 0, z = -4}, white) local d = l:getDirection()", 0.6,
         0.0, -0.8},
        {"local l = ax.SpotLight:create({x = 0, y = 0, z = -1}, {x = 0, y = 0, z = 0}, white, 0, 0.2, 100) "
         "l:setDirection({x = 0, y = 3, z = 4}) local d = l:getDirection()",
         0.0, 0.6, 0.8},
    };
    for (const auto& d : directions)
    {
        SCOPED_TRACE(d.code);
        // Nine significant digits identify a float exactly, so the text adds no error of its own
        // to the tolerance below.
        const std::string direction =
            eval(std::string(d.code) + " return string.format('%.9g %.9g %.9g', d.x, d.y, d.z)");
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        // All three numbers have to be read. A script error returns a message instead, which is
        // then shown.
        ASSERT_EQ(std::sscanf(direction.c_str(), "%lf %lf %lf", &x, &y, &z), 3) << direction;
        // Rebuilding the vector from a rotation costs a few float roundings.
        EXPECT_NEAR(x, d.x, 1e-5);
        EXPECT_NEAR(y, d.y, 1e-5);
        EXPECT_NEAR(z, d.z, 1e-5);
    }
    // Every setter is given a value and read back through its getter. The flag 4 returns as 4.0,
    // and the disabled state as a boolean.
    EXPECT_EQ(
        eval("local l = ax.PointLight:create({x = 1, y = 2, z = 3}, {r = 1, g = 2, b = 3}, 50) "
             "local p = l:getPosition3D() l:setIntensity(0.5) l:setLightFlag(4) l:setEnabled(false) "
             "return l:getRange(), p.z, l:getIntensity(), l:getLightFlag(), l:isEnabled(), l:getLightType()"),
        "50.0|3.0|0.5|4.0|false|1.0");
    EXPECT_EQ(eval("return ax.AmbientLight:create({r = 1, g = 2, b = 3}):getLightType()"), "3.0");
}

// One failing call and its text. Forms chosen by overload report the count of the form tried last,
// so a text may say "9, was expecting 9" when the count was right and a type was wrong. The
// receiver is not counted, which is why calling ax.Camera.create without one gives -1. Overloaded
// static functions end their text without a newline, the others with one.
struct TextCase
{
    const char* code;
    const char* expected;
};

// The exact texts, through pcall.
const TextCase kDrawingCameraTexts[] = {
    {"return select(2, pcall(dn.drawColoredTriangle, dn, nil, red))",
     "invalid arguments in function 'lua_ax_base_DrawNode_drawColoredTriangle'"},
    {"return select(2, pcall(dn.drawColoredTriangle, dn, nil))",
     "ax.DrawNode:drawColoredTriangle has wrong number of arguments: 1, was expecting 2 \n"},
    // The vertex-array forms are never called: the count text of the last form.
    {"return select(2, pcall(dn.drawTriangle, dn, nil, red))",
     "ax.DrawNode:drawTriangle has wrong number of arguments: 2, was expecting 2 \n"},
    {"return select(2, pcall(dn.drawSolidTriangle, dn, nil, red, red))",
     "ax.DrawNode:drawSolidTriangle has wrong number of arguments: 3, was expecting 3 \n"},
    {"return select(2, pcall(dn.drawSolidTriangle, dn, nil, red, red, 2))",
     "ax.DrawNode:drawSolidTriangle has wrong number of arguments: 4, was expecting 3 \n"},
    {"return select(2, pcall(dn.drawLine, dn, p, q))",
     "ax.DrawNode:drawLine has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(dn.drawLine, dn, p, q, 'red'))",
     "invalid arguments in function 'lua_ax_base_DrawNode_drawLine'"},
    {"return select(2, pcall(dn.drawRect, dn, p, q, t, s, red, 1, 1))",
     "ax.DrawNode:drawRect has wrong number of arguments: 7, was expecting 3 \n"},
    {"return select(2, pcall(dn.drawCircle, dn, p, 1, 0, 8, false))",
     "ax.DrawNode:drawCircle has wrong number of arguments: 5, was expecting 8 \n"},
    {"return select(2, pcall(dn.drawSolidCircle, dn, p, 1, 0, 8, 1, 1))",
     "ax.DrawNode:drawSolidCircle has wrong number of arguments: 6, was expecting 5 \n"},
    {"return select(2, pcall(dn.drawPie, dn, p, 1, 0, 0, 90, 1, 1, red, 'x'))",
     "ax.DrawNode:drawPie has wrong number of arguments: 9, was expecting 9 \n"},
    {"return select(2, pcall(ax.ParallaxNode.addChild, ax.ParallaxNode:create(), dn, 1, p))",
     "ax.ParallaxNode:addChild has wrong number of arguments: 3, was expecting 4 \n"},
    {"return select(2, pcall(ax.ParallaxNode.addChild, ax.ParallaxNode:create(), dn))",
     "ax.ParallaxNode:addChild has wrong number of arguments: 1, was expecting 4 \n"},
    {"return select(2, pcall(ax.CameraBackgroundSkyBoxBrush.create, ax.CameraBackgroundSkyBoxBrush, 'a', "
     "'b', "
     "'c', 'd', 'e'))",
     "ax.CameraBackgroundSkyBoxBrush:create has wrong number of arguments: 5, was expecting 6"},
    // A conversion that fails in the overloaded static gives the same text.
    {"return select(2, pcall(ax.CameraBackgroundSkyBoxBrush.create, ax.CameraBackgroundSkyBoxBrush, 'a', "
     "'b', "
     "'c', 'd', 'e', {}))",
     "ax.CameraBackgroundSkyBoxBrush:create has wrong number of arguments: 6, was expecting 6"},
    {"return select(2, pcall(ax.CameraBackgroundBrush.createSkyboxBrush, ax.CameraBackgroundBrush, 'a'))",
     "ax.CameraBackgroundBrush:createSkyboxBrush has wrong number of arguments: 1, was expecting 6\n "},
    {"return select(2, pcall(ax.CameraBackgroundBrush.createDepthBrush, ax.CameraBackgroundBrush, 1, 2))",
     "ax.CameraBackgroundBrush:createDepthBrush has wrong number of arguments: 2, was expecting 0\n "},
    {"return select(2, pcall(ax.PointLight.create, ax.PointLight, {x = 0, y = 0, z = 0}, white))",
     "ax.PointLight:create has wrong number of arguments: 2, was expecting 3\n "},
    {"return select(2, pcall(ax.PointLight.create, ax.PointLight, {x = 0, y = 0, z = 0}, white, 'far'))",
     "invalid arguments in function 'lua_ax_base_PointLight_create'"},
    {"return select(2, pcall(ax.ProgressTimer.create, ax.ProgressTimer))",
     "ax.ProgressTimer:create has wrong number of arguments: 0, was expecting 1\n "},
    {"return select(2, pcall(ax.ProgressTimer.create, ax.ProgressTimer, dn))",
     "invalid arguments in function 'lua_ax_base_ProgressTimer_create'"},
    {"return select(2, pcall(ax.Camera.setDefaultViewport, ax.Camera, {}))",
     "invalid arguments in function 'lua_ax_base_Camera_setDefaultViewport'"},
    {"return select(2, pcall(ax.Camera.setDefaultViewport, ax.Camera))",
     "ax.Camera:setDefaultViewport has wrong number of arguments: 0, was expecting 1\n "},
    {"return select(2, pcall(ax.Camera.create))",
     "ax.Camera:create has wrong number of arguments: -1, was expecting 0\n "},
    {"return select(2, pcall(ax.Camera.lookAt, ax.Camera:create()))",
     "ax.Camera:lookAt has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(ax.AtlasNode.setTextureAtlas, ax.AtlasNode:new(), dn))",
     "invalid arguments in function 'lua_ax_base_AtlasNode_setTextureAtlas'"},
    {"return select(2, pcall(ax.LayerColor.create, ax.LayerColor, red, 1))",
     "ax.LayerColor:create has wrong number of arguments: 2, was expecting 1"},
    {"return select(2, pcall(ax.LayerGradient.create, ax.LayerGradient, red, red, 5))",
     "ax.LayerGradient:create has wrong number of arguments: 3, was expecting 3"},
    {"return select(2, pcall(ax.ClippingNode.create, ax.ClippingNode, 1))",
     "ax.ClippingNode:create has wrong number of arguments: 1, was expecting 0"},
    {"return select(2, pcall(ax.ClippingRectangleNode.create, ax.ClippingRectangleNode, 'x'))",
     "ax.ClippingRectangleNode:create has wrong number of arguments: 1, was expecting 1"},
    {"return select(2, pcall(ax.MotionStreak.create, ax.MotionStreak, 1, 1, 1, white, {}))",
     "ax.MotionStreak:create has wrong number of arguments: 5, was expecting 5"},
    {"return select(2, pcall(ax.LayerMultiplex.switchTo, ax.LayerMultiplex:new(), 0, 5))",
     "ax.LayerMultiplex:switchTo has wrong number of arguments: 2, was expecting 1 \n"},
    {"return select(2, pcall(ax.LayerMultiplex.initWithArray, ax.LayerMultiplex:new(), 5))",
     "invalid arguments in function 'lua_ax_base_LayerMultiplex_initWithArray'"},
    {"return select(2, pcall(ax.ClippingNode.setStencil, ax.ClippingNode:create(), dn, 1))",
     "invalid arguments in function 'lua_ax_base_ClippingNode_setStencil'"},
    {"return select(2, pcall(ax.SpotLight.create, ax.SpotLight, p, p, white, 0, 0))",
     "ax.SpotLight:create has wrong number of arguments: 5, was expecting 6\n "},
};

TEST_F(DrawingCameraBindingsTest, RowsRaiseTheirTexts)
{
    // A recording node, so that the check at the end can tell whether a refused call left any
    // vertices behind before it raised its error.
    ProbeDrawNode* node = ProbeDrawNode::make();
    setGlobal("dn", node, "ax.DrawNode");
    for (const TextCase& row : kDrawingCameraTexts)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
    // None of them drew.
    EXPECT_EQ(node->total(), 0u);
}

// The results under Lua types that no registration creates, and what only nil passes.
TEST_F(DrawingCameraBindingsTest, AtlasAndArraysOfNoLuaClassGiveNil)
{
    // The sprite serves only as the source of a texture that has a Lua class, so the script can
    // compare it with what the atlas node returns.
    greenSprite(32, 32);
    // The tiles are 8 by 8 and the last argument asks for 4 quads, which is the count read back.
    // Setting the atlas to nil takes the texture with it, so the second getTexture gives nil.
    EXPECT_EQ(
        eval("local a = ax.AtlasNode:new() local made = a:initWithTexture(sprite:getTexture(), 8, 8, 4) "
             "local texture, atlas = a:getTexture(), a:getTextureAtlas() "
             "return made, texture == sprite:getTexture(), tostring(atlas), a:getQuadsToDraw(), "
             "a:setTextureAtlas(nil) == a, tostring(a:getTexture())"),
        "true|true|nil|4.0|true|nil");
}

TEST_F(DrawingCameraBindingsTest, MultiplexWithoutNodesShowsNothing)
{
    vorn::test::LogCapture log;
    // None of the three entries is a node. They are skipped, and the call still returns true with
    // an empty list.
    ASSERT_EQ(eval("mux = ax.LayerMultiplex:new() return mux:initWithArray({1, 'x', {}})"), "true");
    auto* mux = static_cast<ax::LayerMultiplex*>(global("mux", "ax.LayerMultiplex"));
    EXPECT_EQ(mux->getLayerCount(), 0u);
    // With no layers even index 0 is out of range. The call changes nothing, returns the object as
    // usual and leaves a line in the log.
    EXPECT_EQ(eval("return mux:switchTo(0) == mux, mux:getChildrenCount()"), "true|0.0");
    EXPECT_TRUE(log.contains("LayerMultiplex::switchTo: refused index 0")) << log.text();

    // Outside its layers a switch changes nothing.
    ax::Node* first = ax::Node::create();
    ax::Node* second = ax::Node::create();
    setGlobal("first", first, "ax.Node");
    setGlobal("second", second, "ax.Node");
    // Two layers have the indices 0 and 1, so 5, -1 and 2 are all refused, the last being the
    // first index past the end. The one child is the first layer, which initWithArray put on show.
    ASSERT_EQ(eval("full = ax.LayerMultiplex:new() full:initWithArray({first, second}) "
                   "full:switchTo(5) full:switchTo(-1, true) full:switchToAndReleaseMe(2) "
                   "return full:getChildrenCount()"),
              "1.0");
    auto* full = static_cast<ax::LayerMultiplex*>(global("full", "ax.LayerMultiplex"));
    // The refused calls must leave the index as well as the children alone: an index moved without
    // its layer would make the next switch remove the wrong one.
    EXPECT_EQ(full->getEnabledLayer(), 0u);
    EXPECT_EQ(first->getParent(), full);
    // Only the layer on show has a parent. The others are held without being attached.
    EXPECT_EQ(second->getParent(), nullptr);
    // A valid index swaps the layers, so the number of children stays at 1 while the parent moves
    // to the second node.
    EXPECT_EQ(eval("full:switchTo(1, true) return full:getChildrenCount()"), "1.0");
    EXPECT_EQ(second->getParent(), full);
}

// Zero and negative radii and zero segment counts draw nothing; the engine's refusals log.
TEST_F(DrawingCameraBindingsTest, ZeroRadiiAndSegmentCountsDrawNothing)
{
    vorn::test::LogCapture log;
    ProbeDrawNode* node = ProbeDrawNode::make();
    setGlobal("dn", node, "ax.DrawNode");
    // Each kind of emptiness comes up here: no radius, a negative radius, no segments, and a pie
    // whose start and end angles are both 30.
    EXPECT_EQ(eval("dn:drawCircle(p, 0, 0, 16, false, red) dn:drawCircle(p, 10, 0, 0, true, red) "
                   "dn:drawDot(p, -1, red) dn:drawDot(p, 0, red) dn:drawSolidCircle(p, 10, 0, 0, red) "
                   "dn:drawStar(p, 5, 10, 0, red) dn:drawSolidStar(p, 5, 10, 0, red, blue) "
                   "dn:drawPie(p, 10, 0, 30, 30, 1, 1, red) return 'ok'"),
              "ok");
    EXPECT_EQ(node->total(), 0u);
    EXPECT_TRUE(log.contains("ax::DrawNode::drawCircle: radius == 0")) << log.text();
    // Two lines, one for the radius of -1 and one for 0: the dot refuses both.
    EXPECT_EQ(log.count("ax::DrawNode::drawDot: radius <= 0"), 2u) << log.text();
    // Run after the vertex total has been checked, because this call is not refused: it goes on
    // with a radius of 0 and may add vertices.
    EXPECT_EQ(eval("dn:drawSolidCircle(p, -5, 0, 8, red) return 'ok'"), "ok");
    EXPECT_TRUE(log.contains("ax::DrawNode::drawSolidCircle: radius < 0, changed to 0")) << log.text();
}

// A segment count of -1 arrives as 4294967295: the node cannot hold that many points, the
// binding raises the memory text and the node keeps what it had. In a child whose address
// space is capped, so that the attempt fails at once.
TEST_F(DrawingCameraBindingsTest, HugeSegmentCountsFailCleanlyUnderACappedAddressSpace)
{
    // The test plays both parts. Started normally it skips this block and runs itself again with
    // the variable set. That second process takes this branch and leaves through _Exit.
    if (std::getenv("VORN_DRAWING_CAP_CHILD") != nullptr)
    {
        ProbeDrawNode* node = ProbeDrawNode::make();
        setGlobal("dn", node, "ax.DrawNode");
        // Gives the node something to lose, so that "unchanged" means more than staying empty.
        eval("dn:drawLine(p, q, red)");
        const auto before = std::make_pair(node->lines(), node->triangles());
        // 256 << 20 is 268435456 bytes. The limit is set only after the node and the script state
        // exist, so only the calls under test meet it. If it cannot be set, status 2 makes the
        // parent's check fail.
        if (!vorn::test::capAddressSpace(size_t{256} << 20))
            std::_Exit(2);
        std::string results;
        // Six calls, each in its own pcall, so that one failure does not keep the next from
        // running. Their messages are joined with bars into one line.
        for (const char* call :
             {"dn:drawCircle(p, 10, 0, -1, false, red)", "dn:drawSolidCircle(p, 10, 0, -1, red)",
              "dn:drawStar(p, 5, 10, -1, red)", "dn:drawSolidStar(p, 5, 10, -1, red, blue)",
              "dn:drawQuadBezier(p, q, t, -1, red)", "dn:drawCubicBezier(p, q, t, s, -1, red)"})
            results += eval(std::string("return select(2, pcall(function() ") + call + " end))") + "|";
        // An attempt that fails half way must not leave part of its vertices in the node.
        const bool unchanged = std::make_pair(node->lines(), node->triangles()) == before;
        std::printf("%s%s\n", results.c_str(), unchanged ? "unchanged" : "changed");
        // _Exit does not flush the standard streams, so without this the parent could receive no
        // output.
        std::fflush(stdout);
        // Leaves without destructors or TearDown, which would otherwise have to run with the
        // memory limit still in force.
        std::_Exit(0);
    }
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    // The filter names this very test, so it has to follow if the test or its fixture is renamed.
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_DRAWING_CAP_CHILD=1",
                            "DrawingCameraBindingsTest.HugeSegmentCountsFailCleanlyUnderACappedAddressSpace");
    ASSERT_EQ(child.status, 0) << child.output;
    // Searched for as part of the output, because the test runner in the child prints lines of its
    // own before it. Six messages for the six calls, then the verdict on the node.
    EXPECT_NE(child.output.find("not enough memory|not enough memory|not enough memory|not enough memory|"
                                "not enough memory|not enough memory|unchanged"),
              std::string::npos)
        << child.output;
#endif
}

// Objects that new made and nothing initialised: in the running scene for a few frames,
// cameras with uninitialised brushes among them, then taken out and destroyed.
TEST_F(DrawingCameraBindingsTest, UninitialisedObjectsAreVisitedDrawnAndDestroyed)
{
    vorn::test::LogCapture log;
    // The count adds up as 13 nodes from the first list, 4 cameras with brushes, and the streak,
    // timer and atlas that had methods called on them first. That makes 20, and the scene had one
    // child already.
    EXPECT_EQ(
        eval("local scene = ax.Director:getInstance():getRunningScene() "
             "for _, cls in ipairs({'ProgressTimer', 'MotionStreak', 'AtlasNode', 'DrawNode', 'LayerColor', "
             "'LayerGradient', 'LayerRadialGradient', 'LayerMultiplex', 'ParallaxNode', 'DirectionLight', "
             "'PointLight', 'SpotLight', 'AmbientLight'}) do local n = ax[cls]:new() n:setPosition({x = 20, "
             "y = 20}) "
             "scene:addChild(n) end "
             "for _, cls in ipairs({'CameraBackgroundBrush', 'CameraBackgroundDepthBrush', "
             "'CameraBackgroundColorBrush', 'CameraBackgroundSkyBoxBrush'}) do "
             "local c = ax.Camera:new() c:setBackgroundBrush(ax[cls]:new()) scene:addChild(c) end "
             "local streak = ax.MotionStreak:new() streak:setPosition({x = 5, y = 5}) streak:reset() "
             "scene:addChild(streak) "
             "local timer = ax.ProgressTimer:new() timer:setPercentage(50) timer:setType(1) "
             "scene:addChild(timer) "
             "local atlas = ax.AtlasNode:new() atlas:updateAtlasValues() atlas:setQuadsToDraw(5) "
             "scene:addChild(atlas) return scene:getChildrenCount()"),
        "21.0");
    // Several frames, so that the objects are not only entered and drawn once but also updated
    // from one frame to the next.
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(eval("ax.Director:getInstance():getRunningScene():removeAllChildren() return 'ok'"), "ok");
    // A last frame after the removal, which also drains the pool and so lets the removed objects
    // go while the loop is working.
    frame();
}

// A brush that new made has no program: asked to draw a camera's background it queues
// nothing, where an initialised one queues its one draw.
TEST_F(DrawingCameraBindingsTest, UninitialisedBrushesQueueNoDraw)
{
    // The statistics are cleared before each brush and read after the render, so every number
    // belongs to one brush alone. The properly created depth brush gives 1.0 and shows that the
    // measurement works, which the zeros could not show by themselves.
    EXPECT_EQ(
        eval("local r = ax.Director:getInstance():getRenderer() local camera = ax.Camera:create() "
             "local function batches(brush) r:clearDrawStats() brush:drawBackground(camera) r:render() "
             "return r:getDrawnBatches() end "
             "return batches(ax.CameraBackgroundBrush:createDepthBrush()), "
             "batches(ax.CameraBackgroundDepthBrush:new()), batches(ax.CameraBackgroundColorBrush:new()), "
             "batches(ax.CameraBackgroundSkyBoxBrush:new())"),
        "1.0|0.0|0.0|0.0");
}

// Not-a-number, infinite and huge values where numbers go, on nodes in the running scene for
// a few frames: each call comes back, and the frames draw.
TEST_F(DrawingCameraBindingsTest, HostileNumbersAreHarmless)
{
    vorn::test::LogCapture log;
    // One small sprite is shared: both timers show it, and its texture serves the clipped sprites,
    // the streaks and the atlas nodes.
    greenSprite(16, 16);
    // The three results are the calls with a definite answer. An atlas of 2147483647 quads is
    // refused with false, a camera depth of 1e10 does not fit and reads 0.0, and an atlas whose
    // image does not exist gives nil. For the rest it is enough that the script reaches its end,
    // since an error would replace the expected text.
    EXPECT_EQ(
        eval(
            "local scene = ax.Director:getInstance():getRunningScene() local nan, inf = 0 / 0, 1 / 0 "
            "local bad = {x = nan, y = inf} local function add(n) scene:addChild(n) return n end "
            "local dn = add(ax.DrawNode:create()) dn:drawLine(bad, q, red, nan) dn:drawCircle(bad, inf, nan, "
            "8, "
            "true, red, inf) dn:drawSolidRect(bad, q, red, inf, blue) dn:drawPie(p, nan, inf, -2147483647, "
            "2147483647, nan, 1, red, 99) dn:drawDot(bad, inf, red) dn:drawSegment(p, q, nan, red, 99, -5) "
            "local timer = add(ax.ProgressTimer:create(sprite)) timer:setType(7) timer:setPercentage(1e9) "
            "timer:setMidpoint(bad) timer:setBarChangeRate(bad) "
            "local radial = add(ax.ProgressTimer:create(sprite)) radial:setMidpoint(bad) "
            "radial:setPercentage(nan) "
            "local layer = add(ax.LayerColor:create(red, 1e30, -1e30)) layer:changeWidth(nan) "
            "local gradient = add(ax.LayerRadialGradient:create(red, blue, nan, bad, inf)) "
            "local linear = add(ax.LayerGradient:create(red, blue, bad)) "
            "local clip = add(ax.ClippingNode:create(ax.DrawNode:create())) clip:setAlphaThreshold(nan) "
            "clip:addChild(ax.Sprite:createWithTexture(sprite:getTexture())) "
            "local rect = add(ax.ClippingRectangleNode:create({x = nan, y = inf, width = -1e30, height = "
            "1e30})) "
            "rect:addChild(ax.Sprite:createWithTexture(sprite:getTexture())) "
            "local parallax = add(ax.ParallaxNode:create()) parallax:addChild(ax.Node:create(), 1, bad, bad) "
            "parallax:setPosition(bad) "
            "local streak = add(ax.MotionStreak:create(nan, inf, 1e30, white, sprite:getTexture())) "
            "if streak then streak:setPosition(bad) end "
            "local big = ax.MotionStreak:create(1e9, 0, 1, white, sprite:getTexture()) "
            "local atlas = ax.AtlasNode:new() atlas:initWithTexture(sprite:getTexture(), 4, 4, 2) "
            "atlas:setQuadsToDraw(2147483647) add(atlas) "
            "local huge = ax.AtlasNode:new():initWithTexture(sprite:getTexture(), 1, 1, 2147483647) "
            "local camera = add(ax.Camera:createPerspective(nan, 0, 0, 0)) camera:setZoom(0) "
            "camera:setFOV(inf) "
            "camera:setDepth(1e10) camera:lookAt(bad, bad) camera:setCameraFlag(-1) "
            "local ortho = add(ax.Camera:createOrthographic(0, 0, inf, -inf)) "
            "local spot = add(ax.SpotLight:create(bad, bad, white, nan, inf, -1)) spot:setDirection({x = 0, "
            "y = 0, "
            "z = 0}) "
            "return tostring(huge), camera:getDepth(), ax.AtlasNode:create('missing.png', 0, 0, -1)"),
        "false|0.0|nil");
    // Many of the values only matter once the nodes are visited and drawn, so the frames are as
    // much a part of the test as the calls.
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(eval("ax.Director:getInstance():getRunningScene():removeAllChildren() return 'ok'"), "ok");
    // Runs the loop once more after the nodes have left the scene, so their release is covered
    // too.
    frame();
}

TEST_F(DrawingCameraBindingsTest, MissingSkyboxImagesGiveNil)
{
    vorn::test::LogCapture log;
    // Both ways of making the brush are tried with the same six names, none of which exists. A
    // failed load has to come back as nil and not as a brush without its texture.
    EXPECT_EQ(eval("return tostring(ax.CameraBackgroundBrush:createSkyboxBrush('a.png', 'b.png', 'c.png', "
                   "'d.png', 'e.png', 'f.png')), tostring(ax.CameraBackgroundSkyBoxBrush:create('a.png', "
                   "'b.png', 'c.png', 'd.png', 'e.png', 'f.png'))"),
              "nil|nil");
}

} // namespace
