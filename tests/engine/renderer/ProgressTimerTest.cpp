/*
 * Checks the vertices, indices, colours and draw commands that a ProgressTimer builds for radial
 * and bar progress, and how the progress actions drive it. Most tests set a percentage and read
 * the protected vertex data through a probe subclass, with positions turned into fractions of the
 * sprite; a few render a frame and read the window's pixels. A changed percentage builds geometry,
 * an unchanged one does not, and changing the type or direction throws it away, so the order of
 * the setter calls matters throughout. Nodes and textures are autoreleased and stay usable until
 * the fixture clears the pool.
 */
#include "engine/2d/ProgressTimer.h"

#include "engine/2d/ProgressFromTo.h"
#include "engine/2d/ProgressTo.h"
#include "engine/2d/Sprite.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using ax::ProgressTimer;
using ax::Vec2;

// Makes the protected geometry and commands readable by the tests without changing how the timer
// behaves.
class TimerProbe : public ProgressTimer
{
public:
    using ProgressTimer::_customCommand;
    using ProgressTimer::_customCommand2;
    using ProgressTimer::_indexData;
    using ProgressTimer::_programState2;
    using ProgressTimer::_vertexData;

    // The autorelease pool owns the result, so tests keep the raw pointer and do not release it.
    static TimerProbe* make(ax::Sprite* sprite)
    {
        auto* timer = new TimerProbe();
        timer->initWithSprite(sprite);
        timer->autorelease();
        return timer;
    }

    // The vertex positions as fractions of the sprite (its quad spans 0..w x 0..h).
    std::vector<Vec2> alphaPoints() const
    {
        const auto size = getSprite()->getContentSize();
        std::vector<Vec2> points;
        // For the 40 x 20 sprite a vertex at (40, 10) becomes (1, 0.5), so one table of expected
        // points serves any sprite size. Both sides of the sprite must be non-zero.
        for (const auto& v : _vertexData)
            points.emplace_back(v.position.x / size.width, v.position.y / size.height);
        return points;
    }
};

// Gives an opaque white RGBA texture, four bytes of 255 per pixel, owned by the autorelease pool.
ax::Texture2D* makeTexture(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 255);
    auto* texture = new ax::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, width, height, false);
    texture->autorelease();
    return texture;
}

// Adds a Director with a 64 x 64 view and a default sprite to the GL fixture. The sprite is 40 x
// 20 so that mixing up width and height would change the results.
class ProgressTimerTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        // A failed ASSERT inside the base only returns from the base's SetUp. The wrapper stops
        // this one as well, before it touches a Director without a context.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 64, 64);
        sprite = ax::Sprite::createWithTexture(makeTexture(40, 20));
    }

    void TearDown() override
    {
        // Teardown runs in reverse: the pooled nodes and textures go while the Director and the GL
        // context still exist, then the Director, then the context.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        BackendGLFixture::TearDown();
    }

    ax::Sprite* sprite = nullptr;
};

// Compares within 1e-5, since the points come from float arithmetic. The size check returns from
// this helper alone, so a caller that indexes by the expected size has to check it for itself.
void expectPoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-5f) << what << " vertex " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-5f) << what << " vertex " << i;
    }
}

// The radial shape is a fan. Vertex 0 is the midpoint, vertex 1 the start at the top edge, then
// come the corners already passed and last the point where the sweep meets the border. It runs
// clockwise unless reversed.
TEST_F(ProgressTimerTest, RadialSweepsFromTheTopMiddle)
{
    struct Case
    {
        float percentage;
        bool reversed;
        std::vector<Vec2> points;
    };
    // A quarter passes one corner and ends halfway down the side: 4 points. A full turn passes all
    // four corners and ends where it began: 7 points. At 0 the start and end points coincide, so
    // the 3 points form a triangle without area.
    const Case cases[] = {
        {25.0f, false, {{0.5f, 0.5f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.5f}}},
        {25.0f, true, {{0.5f, 0.5f}, {0.5f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.5f}}},
        {100.0f,
         false,
         {{0.5f, 0.5f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}, {0.5f, 1.0f}}},
        {0.0f, false, {{0.5f, 0.5f}, {0.5f, 1.0f}, {0.5f, 1.0f}}},
    };
    for (const auto& c : cases)
    {
        auto* timer = TimerProbe::make(sprite);
        timer->setReverseDirection(c.reversed);
        timer->setPercentage(50.0f); // 0 would be the held value and build nothing
        timer->setPercentage(c.percentage);
        const std::string what = std::to_string(c.percentage) + (c.reversed ? " reversed" : "");
        expectPoints(timer->alphaPoints(), c.points, what);
        // A fan of n points has n - 2 triangles: 4 points give 2 triangles and 6 indices, 7 points
        // give 5 and 15.
        const size_t triangles = c.points.size() - 2;
        ASSERT_EQ(timer->_indexData.size(), 3 * triangles) << what;
        // Each triangle joins the midpoint to two neighbouring border points, the later one first.
        // A quarter sweep gives 0, 2, 1 and then 0, 3, 2.
        for (size_t k = 0; k < triangles; ++k)
        {
            EXPECT_EQ(timer->_indexData[3 * k], 0) << what;
            EXPECT_EQ(timer->_indexData[3 * k + 1], k + 2) << what;
            EXPECT_EQ(timer->_indexData[3 * k + 2], k + 1) << what;
        }
        EXPECT_EQ(timer->_customCommand.getVertexCapacity(), c.points.size()) << what;
    }
}

// The sweep starts on the top edge straight above the midpoint, so that edge is met twice: on its
// right part at the beginning and on its left part at the end. The number of points tells the two
// apart.
TEST_F(ProgressTimerTest, MidpointSplitsTheTopEdge)
{
    auto* timer = TimerProbe::make(sprite);
    timer->setMidpoint(Vec2(0.2f, 0.5f));
    // A small sweep leaves through the top edge right of the midpoint: no corner passed.
    timer->setPercentage(5.0f);
    auto points = timer->alphaPoints();
    // Midpoint, start and end point, with no corner between them.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(points[2].y, 1.0f, 1e-5f);
    EXPECT_GT(points[2].x, 0.2f);
    // Nearly all of it leaves through the top edge left of the midpoint: four corners passed.
    timer->setPercentage(97.0f);
    points = timer->alphaPoints();
    // Midpoint, start, four corners and the end point, which lies between the left corner at 0 and
    // the start at 0.2.
    ASSERT_EQ(points.size(), 7u);
    EXPECT_NEAR(points[6].y, 1.0f, 1e-5f);
    EXPECT_LT(points[6].x, 0.2f);
    EXPECT_GE(points[6].x, 0.0f);
    // Out-of-range midpoints are clamped.
    timer->setMidpoint(Vec2(-3.0f, 7.0f));
    EXPECT_EQ(timer->getMidpoint(), Vec2(0.0f, 1.0f));
}

// A bar shows a rectangle around the midpoint, moved inwards when it would stick out. Its vertices
// run top left, bottom left, top right, bottom right, the order a triangle strip needs.
TEST_F(ProgressTimerTest, BarIsShiftedIntoTheSpriteNotCut)
{
    struct Case
    {
        Vec2 rate, midpoint;
        float percentage;
        std::vector<Vec2> points;
    };
    // In the first row half the width centred on x = 0 would span -0.25 to 0.25; moved inside, it
    // spans 0 to 0.5 and keeps its full width, where cutting would leave 0.25. The third row does
    // the same downwards from y = 1. An axis with rate 0 stays at full length, and at 0 percent
    // with both rates at 1 the bar shrinks to the midpoint.
    const Case cases[] = {
        {{1.0f, 0.0f}, {0.0f, 0.0f}, 50.0f, {{0.0f, 1.0f}, {0.0f, 0.0f}, {0.5f, 1.0f}, {0.5f, 0.0f}}},
        {{1.0f, 1.0f}, {0.5f, 0.5f}, 0.0f, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}},
        {{0.0f, 1.0f}, {0.5f, 1.0f}, 50.0f, {{0.0f, 1.0f}, {0.0f, 0.5f}, {1.0f, 1.0f}, {1.0f, 0.5f}}},
    };
    for (const auto& c : cases)
    {
        auto* timer = TimerProbe::make(sprite);
        timer->setType(ProgressTimer::Type::BAR);
        timer->setBarChangeRate(c.rate);
        timer->setMidpoint(c.midpoint);
        // Setting 10 first makes the row's value a change even when it is 0, since a timer starts
        // at 0.
        timer->setPercentage(10.0f);
        timer->setPercentage(c.percentage);
        expectPoints(timer->alphaPoints(), c.points, "bar " + std::to_string(c.percentage));
        EXPECT_EQ(timer->_customCommand.getDrawType(), ax::CustomCommand::DrawType::ARRAY);
        EXPECT_EQ(timer->_customCommand.getPrimitiveType(), ax::CustomCommand::PrimitiveType::TRIANGLE_STRIP);
    }
}

// Reversed, the bar splits into two outer parts with the gap in the middle. At 50 percent they
// cover 0 to 0.25 and 0.75 to 1 of the width, together half of it.
TEST_F(ProgressTimerTest, ReversedBarDrawsTwoStrips)
{
    auto* timer = TimerProbe::make(sprite);
    timer->setType(ProgressTimer::Type::BAR);
    timer->setReverseDirection(true);
    timer->setBarChangeRate(Vec2(1.0f, 0.0f));
    timer->setPercentage(50.0f);
    expectPoints(timer->alphaPoints(),
                 {{0.0f, 1.0f},
                  {0.0f, 0.0f},
                  {0.25f, 1.0f},
                  {0.25f, 0.0f},
                  {0.75f, 1.0f},
                  {0.75f, 0.0f},
                  {1.0f, 1.0f},
                  {1.0f, 0.0f}},
                 "reversed bar");
    // The eight vertices are shared out between two commands, because one strip across all of them
    // would also fill the gap.
    EXPECT_EQ(timer->_customCommand.getVertexCapacity(), 4u);
    EXPECT_EQ(timer->_customCommand2.getVertexCapacity(), 4u);

    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    // Clearing the counters first limits them to this one visit and render.
    renderer->clearDrawStats();
    timer->visit(renderer, ax::Mat4(), 0);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 2u);
    EXPECT_EQ(renderer->getDrawnVertices(), 8u);

    timer->setReverseDirection(false);
    // Changing the direction has dropped the geometry, and 50 is still the held value, so a
    // different percentage is needed to build the single strip.
    timer->setPercentage(60.0f);
    renderer->clearDrawStats();
    timer->visit(renderer, ax::Mat4(), 0);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1u);
    EXPECT_EQ(renderer->getDrawnVertices(), 4u);
}

// Setters that change the shape only drop the old vertices; the next percentage that differs from
// the held one builds the new ones. Setting the same value again leaves the timer empty.
TEST_F(ProgressTimerTest, GeometryWaitsForAChangedPercentage)
{
    auto* timer = TimerProbe::make(sprite);
    EXPECT_TRUE(timer->_vertexData.empty());
    timer->setPercentage(0.0f);
    EXPECT_TRUE(timer->_vertexData.empty()) << "the held value builds nothing";
    timer->setPercentage(40.0f);
    // 40 percent is 144 degrees, past the two right-hand corners of the sprite: midpoint, start,
    // two corners and the end point.
    EXPECT_EQ(timer->_vertexData.size(), 5u);
    timer->setType(ProgressTimer::Type::BAR);
    EXPECT_TRUE(timer->_vertexData.empty());
    timer->setPercentage(40.0f);
    EXPECT_TRUE(timer->_vertexData.empty());
    // The value is clamped before it is held: -5 becomes 0, which differs from 40, so the bar's
    // four vertices are built.
    timer->setPercentage(-5.0f);
    EXPECT_EQ(timer->getPercentage(), 0.0f);
    EXPECT_EQ(timer->_vertexData.size(), 4u);
    timer->setPercentage(250.0f);
    EXPECT_EQ(timer->getPercentage(), 100.0f);
    timer->setReverseDirection(true);
    EXPECT_TRUE(timer->_vertexData.empty());
}

// Two other paths lead to geometry besides the percentage: an opacity update from the parent
// builds it at once, and a new sprite rebuilds it if some already exists.
TEST_F(ProgressTimerTest, ParentOpacityAndANewSpriteRebuildTheGeometry)
{
    auto* timer = TimerProbe::make(sprite);
    // A replaced sprite rebuilds nothing before geometry existed.
    auto* wide = ax::Sprite::createWithTexture(makeTexture(60, 30));
    timer->setSprite(wide);
    EXPECT_TRUE(timer->_vertexData.empty());
    EXPECT_EQ(timer->getContentSize().width, 60.0f);
    // An opacity update from the parent builds it even at 0 percent.
    timer->updateDisplayedOpacity(255);
    EXPECT_EQ(timer->_vertexData.size(), 3u);
    // Once it exists, a new sprite rebuilds it over the new quad.
    timer->setPercentage(25.0f);
    // Swapping back from the 60 x 30 sprite at an unchanged 25 percent must move the corner at
    // index 2 to (40, 20).
    timer->setSprite(sprite);
    ASSERT_EQ(timer->_vertexData.size(), 4u);
    EXPECT_NEAR(timer->_vertexData[2].position.x, 40.0f, 1e-4f);
    EXPECT_NEAR(timer->_vertexData[2].position.y, 20.0f, 1e-4f);
}

// The same quarter sweep over an upright and a rotated atlas frame must place its vertices alike.
// Only the lookup into the texture has its axes exchanged.
TEST_F(ProgressTimerTest, RotatedFrameSwapsTextureCoordinatesOnly)
{
    auto* plain =
        TimerProbe::make(ax::Sprite::createWithTexture(makeTexture(64, 64), ax::Rect(0, 0, 32, 16), false));
    auto* turned =
        TimerProbe::make(ax::Sprite::createWithTexture(makeTexture(64, 64), ax::Rect(0, 0, 32, 16), true));
    for (auto* timer : {plain, turned})
        timer->setPercentage(25.0f);
    ASSERT_EQ(turned->_vertexData.size(), 4u);
    const auto& quad = turned->getSprite()->getQuad();
    // Quad vertices 1 and 2 are opposite corners, bottom left and top right, so a texture
    // coordinate can be worked out by interpolating between them.
    const ax::Tex2F bl = quad.vertices[1].texCoord, tr = quad.vertices[2].texCoord;
    // The hit point (1, 0.5): a rotated frame reads it as (0.5, 1).
    const auto& hit = turned->_vertexData[3];
    EXPECT_NEAR(hit.texCoord.u, 0.5f * bl.u + 0.5f * tr.u, 1e-6f);
    EXPECT_NEAR(hit.texCoord.v, tr.v, 1e-6f);
    const auto& plainHit = plain->_vertexData[3];
    const auto& plainQuad = plain->getSprite()->getQuad();
    // The upright frame reads the same point directly: x = 1 gives the right edge's u.
    EXPECT_NEAR(plainHit.texCoord.u, plainQuad.vertices[2].texCoord.u, 1e-6f);
    EXPECT_EQ(hit.position, plainHit.position);
    const auto size = turned->getSprite()->getContentSize();
    EXPECT_NEAR(hit.position.x, size.width, 1e-4f);
    EXPECT_NEAR(hit.position.y, size.height / 2, 1e-4f);
}

// A vertex takes the colour of the quad's corner, scaled by the sprite's opacity and truncated to
// a byte. Setting the timer's opacity or colour must refresh vertices that already exist.
TEST_F(ProgressTimerTest, ColourIsTheCornerTimesTheSpriteOpacity)
{
    auto* timer = TimerProbe::make(sprite);
    timer->setPercentage(30.0f);
    // Each component of the sprite quad's top-left colour scaled by the sprite's opacity.
    auto expected = [&]
    {
        const ax::Color4B corner = sprite->getQuad().vertices[0].color;
        const float opacity = sprite->getOpacity();
        return ax::Color4B(static_cast<uint8_t>(opacity * corner.r / 255.0f),
                           static_cast<uint8_t>(opacity * corner.g / 255.0f),
                           static_cast<uint8_t>(opacity * corner.b / 255.0f),
                           static_cast<uint8_t>(opacity * corner.a / 255.0f));
    };
    EXPECT_EQ(timer->_vertexData[0].color, ax::Color4B(255, 255, 255, 255));
    timer->setOpacity(128);
    EXPECT_EQ(timer->getOpacity(), 128);
    // Only an upper bound: a corner alpha of 255 gives 128, while one already lowered to 128 gives
    // 128 x 128 / 255, truncated to 64.
    EXPECT_LE(timer->_vertexData[0].color.a, 128);
    for (const auto& v : timer->_vertexData)
        EXPECT_EQ(v.color, expected());
    timer->setColor(ax::Color3B(255, 0, 0));
    EXPECT_EQ(timer->getColor(), ax::Color3B(255, 0, 0));
    EXPECT_EQ(timer->_vertexData[0].color, expected());
    EXPECT_EQ(timer->_vertexData[0].color.g, 0);
}

// A null sprite is refused with one log line: create returns null, and setSprite keeps the sprite
// it had.
TEST_F(ProgressTimerTest, NullSpritesAreRefused)
{
    vorn::test::LogCapture log;
    EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);
    EXPECT_EQ(log.count("ProgressTimer::initWithSprite: the sprite is null"), 1u);
    auto* timer = TimerProbe::make(sprite);
    timer->setSprite(nullptr);
    EXPECT_EQ(timer->getSprite(), sprite);
    EXPECT_EQ(log.count("ProgressTimer::setSprite: the sprite is null"), 1u);
    // A timer made without initWithSprite has nothing to draw.
    ProgressTimer bare;
    bare.setPercentage(50.0f);
    // There is nothing to compare here; the test passes if neither the calls nor the destructor of
    // a timer without sprite or program state crash.
    bare.draw(ax::Director::getInstance()->getRenderer(), ax::Mat4(), 0);
}

// A second initWithSprite replaces both program states and must give up each old one exactly once.
TEST_F(ProgressTimerTest, RepeatedInitReleasesEachEarlierStateOnce)
{
    auto* timer = TimerProbe::make(sprite);
    ax::backend::ProgramState* first = timer->getProgramState();
    ax::backend::ProgramState* second = timer->_programState2;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The extra references keep the old states readable after the timer lets go. A count of 1 is
    // then the test's own: 2 would mean a leak. They also keep the new states from landing at the
    // old addresses, which would make the inequality checks meaningless.
    first->retain();
    second->retain();
    ASSERT_TRUE(timer->initWithSprite(sprite));
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 1u);
    EXPECT_NE(timer->getProgramState(), first);
    EXPECT_NE(timer->_programState2, second);
    first->release();
    second->release();
}

// ProgressTo runs from the percentage it finds at the start to its goal, and ProgressFromTo
// between two given values. Both go through the timer's percentage, so clamping and the rule about
// unchanged values apply to them too.
TEST_F(ProgressTimerTest, ProgressActionsDriveThePercentage)
{
    auto* timer = TimerProbe::make(sprite);
    timer->setPercentage(30.0f);
    auto* to = ax::ProgressTo::create(2.0f, 100.0f);
    to->startWithTarget(timer);
    to->step(0.0f);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 30.0f);
    // Halfway through 2 seconds: 30 + (100 - 30) x 0.5 = 65.
    to->step(1.0f);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 65.0f);
    to->step(1.0f);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 100.0f);
    // ProgressTo offers no reverse and returns null, unlike ProgressFromTo below.
    EXPECT_EQ(to->reverse(), nullptr);

    // Started again on a timer at 100 it runs from 100 to 100.
    timer->setType(ProgressTimer::Type::BAR);
    ASSERT_TRUE(timer->_vertexData.empty());
    auto* again = ax::ProgressTo::create(2.0f, 100.0f);
    again->startWithTarget(timer);
    again->step(0.0f);
    again->step(1.0f);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 100.0f);
    EXPECT_TRUE(timer->_vertexData.empty()) << "an unchanged value rebuilds nothing";

    auto* fromTo = ax::ProgressFromTo::create(1.0f, -50.0f, 150.0f);
    fromTo->startWithTarget(timer);
    // The action interpolates over the full -50 to 150 and the timer clamps the result. After 0.1
    // s the raw value is -30, shown as 0; after 0.5 s it is 50; after 0.9 s it is 130, shown as
    // 100.
    const std::pair<float, float> steps[] = {{0.1f, 0.0f}, {0.4f, 50.0f}, {0.4f, 100.0f}};
    fromTo->step(0.0f);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 0.0f);
    for (const auto& [dt, expected] : steps)
    {
        fromTo->step(dt);
        EXPECT_NEAR(timer->getPercentage(), expected, 1e-3f) << "after " << dt;
    }
    // The reversed action starts from 150, which the timer holds as 100.
    auto* back = fromTo->reverse();
    ASSERT_NE(back, nullptr);
    back->startWithTarget(timer);
    back->step(0.0f);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 100.0f);
}

// On a node of another kind each action logs once when it starts. Its steps then do nothing and
// log nothing more.
TEST_F(ProgressTimerTest, ProgressActionsOnOtherNodesChangeNothing)
{
    vorn::test::LogCapture log;
    auto* to = ax::ProgressTo::create(1.0f, 50.0f);
    auto* fromTo = ax::ProgressFromTo::create(1.0f, 0.0f, 50.0f);
    to->startWithTarget(sprite);
    fromTo->startWithTarget(sprite);
    to->step(0.0f);
    to->step(0.5f);
    fromTo->step(0.0f);
    fromTo->step(0.5f);
    EXPECT_EQ(log.count("ProgressTo::startWithTarget: the target is not a ProgressTimer"), 1u);
    EXPECT_EQ(log.count("ProgressFromTo::startWithTarget: the target is not a ProgressTimer"), 1u);
    EXPECT_EQ(sprite->getOpacity(), 255);
}

// The window's pixels after one frame of the node, (x, y) counted from the bottom left.
std::vector<std::array<uint8_t, 4>> renderWindow(ax::Node* node)
{
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    // Clearing to opaque black gives the pixel tests a known background to blend over.
    renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
    node->visit(renderer, ax::Mat4(), 0);
    renderer->render();
    renderer->beginRenderPass();
    renderer->endRenderPass();
    std::vector<std::array<uint8_t, 4>> window(64 * 64);
    // The callback fills the local window by reference, so it has to run before this function
    // returns.
    renderer->readPixels(renderer->getDefaultRenderTarget(),
                         [&](const ax::backend::PixelBufferDescriptor& pixels)
                         {
                             ASSERT_GE(pixels.data.getSize(), 64u * 64u * 4u);
                             // The pixels arrive top row first while window counts from the
                             // bottom, so row 0 is copied from source row 63.
                             for (int row = 0; row < 64; ++row)
                                 for (int x = 0; x < 64; ++x)
                                     std::copy_n(pixels.data.getBytes() + ((63 - row) * 64 + x) * 4, 4,
                                                 window[static_cast<std::size_t>(row * 64 + x)].begin());
                         });
    renderer->endFrame();
    return window;
}

// Compares a rendered quarter sweep pixel by pixel with an independent decoding of the same image
// file. Everything outside the top right quarter must stay black.
TEST_F(ProgressTimerTest, QuarterSweepShowsTheIconsTopRightQuarter)
{
    const std::string icon = "/usr/share/icons/Adwaita/48x48/legacy/edit-copy.png";
    // ImageMagick's decoding of the icon: 48 x 48 RGBA, top row first.
    const auto decoded = vorn::test::runCommand("convert " + icon + " -depth 8 rgba:-");
    ASSERT_EQ(decoded.status, 0);
    // The size check also guards the pointer arithmetic below, which assumes exactly 48 x 48
    // pixels of four bytes.
    ASSERT_EQ(decoded.output.size(), 48u * 48u * 4u);

    ax::Director::getInstance()->setProjection(ax::Director::kProjection2D);
    ax::Director::getInstance()->getRenderer()->setViewPort(0, 0, 64, 64);
    auto* picture = ax::Sprite::create(icon);
    ASSERT_NE(picture, nullptr);
    auto* timer = ProgressTimer::create(picture);
    timer->setPosition(24.0f, 24.0f); // the sprite's quad covers (0, 0) to (48, 48)
    timer->setPercentage(25.0f);
    const auto window = renderWindow(timer);

    // Counts every channel that is off by more than 2, but the loop prints just the first five, so
    // a wholly wrong picture does not flood the log.
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            std::array<int, 3> expected{0, 0, 0};
            // The midpoint lies at (24, 24), so a quarter turn uncovers x and y from 24 to 47.
            if (x >= 24 && x < 48 && y >= 24 && y < 48)
            {
                // The decoded image starts at the top, so window row 47 is its row 0.
                const auto* p =
                    reinterpret_cast<const uint8_t*>(decoded.output.data()) + ((47 - y) * 48 + x) * 4;
                for (int c = 0; c < 3; ++c)
                    expected[c] = p[c] * p[3] / 255; // blended over black
            }
            const auto& got = window[static_cast<std::size_t>(y * 64 + x)];
            for (int c = 0; c < 3; ++c)
                // Mesa's software renderer rounds the blend a step or two apart.
                if (std::abs(got[c] - expected[c]) > 2 && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << int(got[c])
                                  << ", expected " << expected[c];
        }
    EXPECT_EQ(wrong, 0);
}

// The draw command keeps its own pointer to the program state, so replacing the node's state must
// update the command as well. A grey program on a red texture makes the switch visible in the
// pixels.
TEST_F(ProgressTimerTest, AProgramStateSetLaterIsTheOneItsCommandDraws)
{
    ax::Director::getInstance()->setProjection(ax::Director::kProjection2D);
    ax::Director::getInstance()->getRenderer()->setViewPort(0, 0, 64, 64);
    std::vector<uint8_t> red(40u * 20u * 4u, 0);
    for (size_t i = 0; i < red.size(); i += 4)
        red[i] = red[i + 3] = 255;
    auto* texture = new ax::Texture2D();
    texture->initWithData(red.data(), red.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, 40, 20, false);
    texture->autorelease();
    auto* timer = TimerProbe::make(ax::Sprite::createWithTexture(texture));
    timer->setPosition(20.0f, 10.0f); // the sprite's quad covers (0, 0) to (40, 20)
    // A full sweep covers the whole sprite, so any pixel inside it can be sampled.
    timer->setPercentage(100.0f);

    // The node owns the new state and lets the first one go; the command must follow.
    auto* program =
        ax::backend::ProgramManager::getInstance()->getBuiltinProgram(ax::backend::ProgramType::GRAY_LUMA);
    ASSERT_NE(program, nullptr);
    auto* gray = new ax::backend::ProgramState(program);
    // Passing true hands over the reference from new, which is why the test does not release gray.
    ASSERT_TRUE(timer->setProgramState(gray, true));
    EXPECT_EQ(timer->getProgramState(), gray);
    EXPECT_EQ(timer->_customCommand.getPipelineDescriptor().programState, gray);

    // Red in luma is 0.2126 x 255; Mesa's software renderer rounds a step or two apart.
    const auto window = renderWindow(timer);
    // The first two points lie inside the 40 x 20 sprite and the third outside it, on the black
    // background. Grey means all three channels carry the same level, 54.
    for (const auto& [x, y, level] : {std::array<int, 3>{10, 10, 54}, {35, 5, 54}, {50, 40, 0}})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(window[static_cast<size_t>(y * 64 + x)][c], level, 2)
                << "pixel (" << x << ", " << y << ") channel " << c;

    // Taking the state away leaves the command with none rather than a released one.
    EXPECT_FALSE(timer->setProgramState(nullptr));
    EXPECT_EQ(timer->_customCommand.getPipelineDescriptor().programState, nullptr);
}

} // namespace
