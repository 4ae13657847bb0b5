/*
 * Checks stencil and scissor clipping, both as renderer state and as pixels read back from a 64 x
 * 64 window. The fixture attaches a headless view to the Director. Its render() clears, visits a
 * node tree, executes the queued commands and returns the window, which tests compare with a
 * predicate saying where pixels should be lit. Content is white on black, so one channel is enough
 * to tell lit from unlit. StencilState snapshots let tests prove that clipping puts the renderer
 * back as it found it.
 */
#include "engine/2d/ClippingNode.h"

#include "engine/2d/ClippingRectangleNode.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/StencilStateManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/ProgramState.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <epoxy/gl.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{

using ax::ClippingNode;
using ax::Color4B;
using ax::Vec2;
using CF = ax::backend::CompareFunction;
using SO = ax::backend::StencilOperation;
using Pixel = std::array<uint8_t, 4>;

// Draws through the Director's renderer with a pixel-exact 2D projection over a 64 x 64 view
// with an 8-bit stencil (GLFW's default window asks for depth 24 and stencil 8, as the game's
// start-up does) and reads the window back; (x, y) count from the bottom left.
class ClippingTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        GLint stencilBits = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                              GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
        // Each nesting level takes one stencil bit, so the depth of nesting that can work is
        // bounded by this number.
        ASSERT_GE(stencilBits, 8) << "the test window needs an 8-bit stencil";
        director = ax::Director::getInstance();
        // The view comes before the projection, which is set up for the view's size: one unit is
        // then one pixel.
        vorn::test::HeadlessGLView::attachTo(director, 64, 64);
        director->setProjection(ax::Director::kProjection2D);
        director->getRenderer()->setViewPort(0, 0, 64, 64);
    }

    void TearDown() override
    {
        // Tests leave their nodes in the autorelease pool. They are freed here while the Director
        // and the GL context still exist, then both go in the reverse order of SetUp().
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        BackendGLFixture::TearDown();
    }

    std::vector<Pixel> render(ax::Node* node)
    {
        ax::Renderer* renderer = director->getRenderer();
        renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
        // visit() only queues commands; nothing is drawn until render() runs them. The identity
        // matrix makes node coordinates window coordinates.
        node->visit(renderer, ax::Mat4(), 0);
        renderer->render();
        renderer->beginRenderPass();
        renderer->endRenderPass();
        std::vector<Pixel> window(64 * 64);
        // The callback writes into the local vector by reference, so the readback has to complete
        // before this function returns.
        renderer->readPixels(renderer->getDefaultRenderTarget(),
                             [&](const ax::backend::PixelBufferDescriptor& pixels)
                             {
                                 // A failure here leaves only the lambda. The window then stays
                                 // all zero, which later checks see as unlit.
                                 ASSERT_GE(pixels.data.getSize(), 64u * 64u * 4u);
                                 // The source rows run from the top and the result's from the
                                 // bottom, so row 0 is copied from source row 63.
                                 for (int row = 0; row < 64; ++row)
                                     for (int x = 0; x < 64; ++x)
                                         std::copy_n(pixels.data.getBytes() + ((63 - row) * 64 + x) * 4, 4,
                                                     window[static_cast<std::size_t>(row * 64 + x)].begin());
                             });
        renderer->endFrame();
        return window;
    }

    static bool lit(const std::vector<Pixel>& window, int x, int y)
    {
        // Looks at red alone, which suffices for white content on black.
        return window[static_cast<std::size_t>(y * 64 + x)][0] > 127;
    }

    // A draw node filling the box from (x0, y0) to (x1, y1).
    static ax::DrawNode* box(float x0, float y0, float x1, float y1)
    {
        ax::DrawNode* node = ax::DrawNode::create();
        // A pixel is covered when its centre is inside, so a box from 16 to 40 lights columns 16
        // to 39. This is why the predicates use >= for the low edge and < for the high one.
        node->drawSolidRect(Vec2(x0, y0), Vec2(x1, y1), Color4B(255, 255, 255, 255));
        return node;
    }

    // Counts the pixels whose lit state differs from the expectation.
    static int mismatches(const std::vector<Pixel>& window, const std::function<bool(int, int)>& expectLit)
    {
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (lit(window, x, y) != expectLit(x, y))
                    ++wrong;
        // A count out of 4096 pixels, so that callers can demand an exact match or allow a small
        // tolerance.
        return wrong;
    }

    ax::Director* director = nullptr;
};

// The renderer settings that stencil clipping touches, captured as one value so that a whole state
// can be compared in a single check.
struct StencilState
{
    bool test;
    unsigned writeMask;
    CF func;
    unsigned ref;
    unsigned readMask;
    SO fail, depthFail, pass;
    bool depthWrite;

    static StencilState of(ax::Renderer* r)
    {
        // Filled by position: the order must follow the declarations above. Two swapped getters of
        // the same type would compile without complaint.
        return {r->getStencilTest(),
                r->getStencilWriteMask(),
                r->getStencilCompareFunction(),
                r->getStencilReferenceValue(),
                r->getStencilReadMask(),
                r->getStencilFailureOperation(),
                r->getStencilPassDepthFailureOperation(),
                r->getStencilDepthPassOperation(),
                r->getDepthWrite()};
    }
    // Compares member by member, so a field added to the struct is included without a change here.
    bool operator==(const StencilState&) const = default;
};

TEST_F(ClippingTest, EachLevelTakesTheNextBitAndPutsTheStateBack)
{
    ax::Renderer* renderer = director->getRenderer();
    // Starting values opposite to what pushing a layer sets, so that a missing restore shows up in
    // the final comparison.
    renderer->setStencilTest(false);
    renderer->setDepthWrite(true);
    const StencilState before = StencilState::of(renderer);

    ax::StencilStateManager outer;
    // Two separate managers, yet the second gets the next bit: the current layer is static and
    // shared between them.
    ax::StencilStateManager inner;
    inner.setInverted(true);

    outer.pushStencilLayer();
    EXPECT_EQ(ax::StencilStateManager::getCurrentStencilLayer(), 0);
    EXPECT_TRUE(renderer->getStencilTest());
    EXPECT_EQ(renderer->getStencilWriteMask(), 1u);
    EXPECT_FALSE(renderer->getDepthWrite());
    // With NEVER each fragment fails the test, so no colour is written and the failure operation
    // alone edits the stencil. ZERO first clears this level's bit everywhere.
    EXPECT_EQ(renderer->getStencilCompareFunction(), CF::NEVER);
    EXPECT_EQ(renderer->getStencilFailureOperation(), SO::ZERO);
    outer.setupStencilDraw();
    // The stencil's shapes now set the bit, since REPLACE stores the reference value through the
    // write mask.
    EXPECT_EQ(renderer->getStencilFailureOperation(), SO::REPLACE);
    outer.setupContentDraw();
    // Content passes only where the level's bit is 1. Depth writing, off while the stencil was
    // prepared, is back for the content.
    EXPECT_EQ(renderer->getStencilCompareFunction(), CF::EQUAL);
    EXPECT_EQ(renderer->getStencilReferenceValue(), 1u);
    EXPECT_EQ(renderer->getStencilReadMask(), 1u);
    EXPECT_TRUE(renderer->getDepthWrite());
    const StencilState outerContent = StencilState::of(renderer);

    // The nested, inverted level: bit 2, compared against both bits; operations swapped.
    inner.pushStencilLayer();
    EXPECT_EQ(renderer->getStencilWriteMask(), 2u);
    // Inverted, the bit starts as 1 everywhere and the stencil's shapes clear it, so content will
    // pass where they did not draw.
    EXPECT_EQ(renderer->getStencilFailureOperation(), SO::REPLACE);
    inner.setupStencilDraw();
    EXPECT_EQ(renderer->getStencilFailureOperation(), SO::ZERO);
    inner.setupContentDraw();
    // 1 | 2 = 3, so both bits must be set. A pixel in the outer shape but outside the inner one
    // holds 3 and passes; one inside both holds 1 and is cut.
    EXPECT_EQ(renderer->getStencilReferenceValue(), 3u);
    EXPECT_EQ(renderer->getStencilReadMask(), 3u);
    inner.popStencilLayer();
    // Leaving the inner level must bring back the outer content state, or siblings drawn
    // afterwards would be clipped by the wrong bits.
    EXPECT_EQ(StencilState::of(renderer), outerContent);

    outer.popStencilLayer();
    EXPECT_EQ(StencilState::of(renderer), before) << "including the stencil test that was off";
    EXPECT_EQ(ax::StencilStateManager::getCurrentStencilLayer(), -1);
}

TEST_F(ClippingTest, ContentDrawsOnlyWhereTheStencilsDrew)
{
    struct Case
    {
        const char* name;
        bool inverted;
        bool nested;
        std::function<bool(int, int)> expected;
    };
    // The nested case expects the overlap of both boxes: x from max(16, 24) = 24 to min(40, 64) =
    // 40, y from max(16, 0) = 16 to min(40, 64) = 40.
    const Case cases[] = {
        {"one level", false, false, [](int x, int y) { return x >= 16 && x < 40 && y >= 16 && y < 40; }},
        {"inverted", true, false, [](int x, int y) { return !(x >= 16 && x < 40 && y >= 16 && y < 40); }},
        {"nested", false, true, [](int x, int y) { return x >= 24 && x < 40 && y >= 16 && y < 40; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClippingNode* clip = ClippingNode::create(box(16, 16, 40, 40));
        clip->setInverted(c.inverted);
        // Fills the whole view, so any dark pixel is the work of the clipping.
        ax::Node* content = box(0, 0, 64, 64);
        if (c.nested)
        {
            ClippingNode* inner = ClippingNode::create(box(24, 0, 64, 64));
            inner->addChild(content);
            clip->addChild(inner);
        }
        else
        {
            clip->addChild(content);
        }
        const auto window = render(clip);
        EXPECT_EQ(mismatches(window, c.expected), 0);
        // The layer count is static. A level left open would shift the bits of the next case.
        EXPECT_EQ(ax::StencilStateManager::getCurrentStencilLayer(), -1);
    }
}

TEST_F(ClippingTest, AnAlphaThresholdCutsTheStencilByTextureAlpha)
{
    // An Adwaita icon as the stencil; ImageMagick says where its alpha is above 50 %.
    const std::string icon = "/usr/share/icons/Adwaita/64x64/emotes/face-smile-symbolic.symbolic.png";
    vorn::test::TempDir dir;
    const std::string mask = dir.file("mask.txt");
    // The gray: format is raw, one byte per pixel with no header, so the file can be indexed
    // directly as a bitmap.
    const auto result = vorn::test::runCommand(
        "convert " + vorn::test::shellQuote(icon) +
        " -alpha extract -threshold 50% -depth 8 gray:" + vorn::test::shellQuote(mask) + " 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string alpha = vorn::test::TempDir::read(mask);
    // Also confirms that the icon is 64 x 64, which the indexing below relies on.
    ASSERT_EQ(alpha.size(), 64u * 64u);

    ax::Sprite* stencil = ax::Sprite::create(icon);
    ASSERT_NE(stencil, nullptr);
    // Anchored at its corner, the sprite covers the view with one texel to a pixel.
    stencil->setAnchorPoint(Vec2(0, 0));
    // Kept for comparison: the threshold swaps the program state and has to give this very object
    // back.
    ax::backend::ProgramState* own = stencil->getProgramState();
    ClippingNode* clip = ClippingNode::create(stencil);
    clip->setAlphaThreshold(0.5f);
    clip->addChild(box(0, 0, 64, 64));
    const auto window = render(clip);
    // Rows of the mask run from the top; the tolerance allows the rasteriser's rounding at a
    // few texels sitting right at the threshold.
    const int wrong = mismatches(window, [&](int x, int y)
                                 { return alpha[static_cast<std::size_t>((63 - y) * 64 + x)] != 0; });
    EXPECT_LE(wrong, 8);
    EXPECT_NE(stencil->getProgramState(), own) << "the stencil draws with the alpha test";

    clip->setAlphaThreshold(1.0f);
    // The original returns as soon as the threshold is set to 1, with no further render.
    EXPECT_EQ(stencil->getProgramState(), own) << "and gets its own program state back";
}

TEST_F(ClippingTest, RecordedStencilNodesOutliveTheirRemoval)
{
    // The recorded nodes were plain keys: a child removed from the stencil was freed, and
    // setting the threshold back to 1 wrote into it. The record now holds each node.
    struct Watched : ax::Sprite
    {
        bool* destroyed = nullptr;
        // Writes through the pointer, so it must be set before the node can die and its target
        // must outlive the node.
        ~Watched() override { *destroyed = true; }
    };
    bool destroyed = false;
    auto* child = new Watched();
    child->destroyed = &destroyed;
    ASSERT_TRUE(
        child->initWithFile("/usr/share/icons/Adwaita/64x64/emotes/face-smile-symbolic.symbolic.png"));
    ax::Node* stencil = ax::Node::create();
    stencil->addChild(child);
    // Gives up the reference from new, leaving the parent as the only owner until the clipping
    // node records the child.
    child->release();

    ClippingNode* clip = ClippingNode::create(stencil);
    clip->setAlphaThreshold(0.5f);
    clip->addChild(box(0, 0, 64, 64));
    // The recording happens while rendering with a threshold below 1, so this frame has to come
    // before the removal.
    render(clip);
    child->removeFromParent();
    // The parent has let go, so only the clipping node's record can be keeping the child alive.
    EXPECT_FALSE(destroyed);
    clip->setAlphaThreshold(1.0f);
    clip->setStencil(nullptr);
    // Tested after both calls, so it does not matter which of them drops the record.
    EXPECT_TRUE(destroyed) << "released with the record";
}

TEST_F(ClippingTest, ItselfOrAnAncestorIsRefusedAsTheStencil)
{
    // The stencil is visited inside the clipping node's visit: either would never end.
    ax::Node* root = ax::Node::create();
    // The tags tell the three refused nodes apart in the log message and in the trace.
    root->setTag(1);
    ax::Node* middle = ax::Node::create();
    middle->setTag(2);
    root->addChild(middle);
    ax::Node* stencil = box(16, 16, 40, 40);
    ClippingNode* clip = ClippingNode::create(stencil);
    clip->setTag(3);
    middle->addChild(clip);
    clip->addChild(box(0, 0, 64, 64));
    vorn::test::LogCapture log;
    // The cast gives the list one element type; a ClippingNode* beside Node* would not deduce.
    for (ax::Node* refused : {static_cast<ax::Node*>(clip), middle, root})
    {
        SCOPED_TRACE(refused->getTag());
        log.clear();
        clip->setStencil(refused);
        // A refusal keeps the previous stencil, which the final render then uses.
        EXPECT_EQ(clip->getStencil(), stencil);
        EXPECT_EQ(
            log.count(fmt::format("ClippingNode::setStencil: refused node tag {} named \"\": it is node "
                                  "tag 3 or one of its ancestors\n",
                                  refused->getTag())),
            1u)
            << log.text();
    }
    // Rendered from the root, so the visit passes through all the nodes that were refused. It must
    // end and still clip to the box.
    const auto window = render(root);
    EXPECT_EQ(mismatches(window, [](int x, int y) { return x >= 16 && x < 40 && y >= 16 && y < 40; }), 0);
}

TEST_F(ClippingTest, AClippingNodeWithoutChildrenDrawsNothing)
{
    struct CountingStencil : ax::Node
    {
        int draws = 0;
        void draw(ax::Renderer*, const ax::Mat4&, uint32_t) override { ++draws; }
    };
    auto* stencil = new CountingStencil();
    // Built with new, so it has to be handed to the pool by hand, as create() does for other
    // nodes.
    stencil->autorelease();
    ClippingNode* clip = ClippingNode::create(stencil);
    ax::Renderer* renderer = director->getRenderer();
    renderer->setStencilTest(false);
    const StencilState before = StencilState::of(renderer);
    render(clip);
    // Without children there is nothing to clip, so the stencil isn't even drawn and no renderer
    // state changes.
    EXPECT_EQ(stencil->draws, 0);
    EXPECT_EQ(StencilState::of(renderer), before);
}

TEST_F(ClippingTest, ARectangleNodesScissorFollowsTheAncestorsScales)
{
    ax::Renderer* renderer = director->getRenderer();
    ax::Node* parent = ax::Node::create();
    parent->setScale(2.0f);
    auto* rectangle = ax::ClippingRectangleNode::create(ax::Rect(2, 3, 10, 8));
    parent->addChild(rectangle);
    rectangle->addChild(box(0, 0, 64, 64));

    renderer->setScissorTest(false);
    const auto window = render(parent);
    EXPECT_FALSE(renderer->getScissorTest()) << "the scissor test is put back";
    const auto& scissor = renderer->getScissorRect();
    // The scale of 2 applies to origin and size alike: (2, 3, 10, 8) becomes (4, 6, 20, 16),
    // covering x 4 to 24 and y 6 to 22.
    EXPECT_EQ(scissor.x, 4.0f);
    EXPECT_EQ(scissor.y, 6.0f);
    EXPECT_EQ(scissor.width, 20.0f);
    EXPECT_EQ(scissor.height, 16.0f);
    EXPECT_TRUE(lit(window, 10, 10));
    // The scaled box would reach this point, so only the scissor can have kept it dark.
    EXPECT_FALSE(lit(window, 30, 30));

    // Disabled, it leaves the scissor alone.
    rectangle->setClippingEnabled(false);
    renderer->setScissorRect(1, 1, 5, 5);
    renderer->setScissorTest(true);
    render(parent);
    EXPECT_TRUE(renderer->getScissorTest());
    // Still the caller's 5, not the 20 that the node would have set.
    EXPECT_EQ(renderer->getScissorRect().width, 5.0f);
    renderer->setScissorTest(false);
}

} // namespace
