/*
 * Drives the renderer the way a frame does: commands go into its queues, render() sorts and runs
 * them, and the checks look at what came out. The tests that make their own renderer watch
 * callbacks, render state and captured log lines; those on the GL fixture share its renderer,
 * texture and program state, and look at draw statistics, GL state and pixels of a 64 x 64 window.
 * Commands and their vertex arrays are queued by pointer, so what a test owns itself has to stay
 * alive until render() returns. Statistics are cleared just before render() and read after
 * endFrame().
 */
#include "tests/support/RendererGLFixture.h"

#include "tests/support/GLCallCounter.h"
#include "tests/support/LogCapture.h"

#include "engine/base/Geometry.h"
#include "engine/base/Mat4.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/RenderTarget.h"
#include "engine/renderer/backend/Types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using ax::Renderer;
using ax::backend::CompareFunction;
using ax::backend::CullMode;
using ax::backend::TargetBufferFlags;

// Renderers hold their batch arrays inline (about 1.8 MB): they live on the heap.
std::unique_ptr<Renderer> newRenderer()
{
    return std::make_unique<Renderer>();
}

// Adds a pooled callback that appends `name` to `log` when it runs.
ax::CallbackCommand* addNamed(Renderer& renderer, std::vector<std::string>& log, std::string name, float z,
                              bool is3D = false, bool transparent = true, float depth = 0.0f)
{
    // The renderer owns this command. Once rendered it goes back to the pool with its settings
    // reset, so the returned pointer describes this command only until the next render.
    ax::CallbackCommand* command = renderer.nextCallbackCommand();
    command->init(z);
    command->set3D(is3D);
    command->setTransparent(transparent);
    command->setDepth(depth);
    // `log` is captured by reference and has to outlive the render; `name` is copied, because the
    // parameter is gone by the time the command runs.
    command->func = [&log, name] { log.push_back(name); };
    renderer.addCommand(command);
    return command;
}

TEST(Renderer, PooledCommandsOfAFrameNeverRenderedGoWithTheRenderer)
{
    // The use count tells whether a queued callback is still alive, since each lambda below keeps
    // its own copy of the pointer even though its body never uses it.
    auto token = std::make_shared<int>(0);
    {
        auto renderer = newRenderer();
        renderer->addCallbackCommand([token] {}, 0.0f);
        ax::GroupCommand* group = renderer->getNextGroupCommand();
        group->init(0.0f);
        renderer->addCommand(group);
        renderer->pushGroup(group->getRenderQueueID());
        renderer->addCallbackCommand([token] {}, 0.0f);
        renderer->popGroup();
        // One owner is the local variable, one the callback in the main queue and one the callback
        // in the group's queue. Nothing is rendered, so the renderer's destructor alone has to
        // bring the count back to 1.
        EXPECT_EQ(token.use_count(), 3);
    }
    EXPECT_EQ(token.use_count(), 1) << "a queued pooled command outlived its renderer";
}

TEST(Renderer, SortsByGroupAndKeepsInsertionOrderOnTies)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> expected;
        // The lambdas below capture nothing and so convert to a plain function pointer; the
        // renderer and the log reach them as arguments.
        void (*add)(Renderer&, std::vector<std::string>&);
    };
    const Case cases[] = {
        {"z +1, 0, -1 added in that order",
         {"neg", "zero", "pos"},
         [](Renderer& r, std::vector<std::string>& log)
         {
             addNamed(r, log, "pos", 1.0f);
             addNamed(r, log, "zero", 0.0f);
             addNamed(r, log, "neg", -1.0f);
         }},
        {"equal negative z keeps insertion order",
         {"a", "b", "c"},
         [](Renderer& r, std::vector<std::string>& log)
         {
             addNamed(r, log, "a", -2.0f);
             addNamed(r, log, "b", -2.0f);
             addNamed(r, log, "c", -1.0f);
         }},
        {"transparent 3D farthest first, opaque 3D in insertion order before it",
         {"opaque5", "opaque10", "far", "near", "flat"},
         [](Renderer& r, std::vector<std::string>& log)
         {
             // All five have z 0, so only the 3D and transparent flags and the depth reorder them.
             // The opaque pair stays as added (5 before 10), the transparent pair turns round (10
             // before 5), and the flat one runs last although it was added first.
             addNamed(r, log, "flat", 0.0f);
             addNamed(r, log, "near", 0.0f, true, true, 5.0f);
             addNamed(r, log, "opaque5", 0.0f, true, false, 5.0f);
             addNamed(r, log, "far", 0.0f, true, true, 10.0f);
             addNamed(r, log, "opaque10", 0.0f, true, false, 10.0f);
         }},
        {"many positive z values in reverse",
         {"p1", "p2", "p3", "p4", "p5"},
         [](Renderer& r, std::vector<std::string>& log)
         {
             for (int i = 5; i >= 1; --i)
                 addNamed(r, log, "p" + std::to_string(i), static_cast<float>(i));
         }},
    };
    for (const auto& c : cases)
    {
        // A renderer for each case: neither queued commands nor pooled ones carry over from the
        // case before.
        auto renderer = newRenderer();
        std::vector<std::string> log;
        c.add(*renderer, log);
        renderer->render();
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST(Renderer, EachGroupDrawsWithItsFixedDepthAndCullStateAndRenderRestoresIt)
{
    auto renderer = newRenderer();
    // None of the groups uses FRONT, and the last group to run turns depth test and write off. The
    // checks after the render can therefore tell restored values from leftovers of a group.
    renderer->setDepthTest(true);
    renderer->setDepthWrite(true);
    renderer->setCullMode(CullMode::FRONT);

    struct Seen
    {
        bool depthTest;
        bool depthWrite;
        CullMode cull;
    };
    std::vector<std::pair<std::string, Seen>> seen;
    auto probe = [&](const char* name, float z, bool is3D, bool transparent)
    {
        ax::CallbackCommand* command = renderer->nextCallbackCommand();
        command->init(z);
        command->set3D(is3D);
        command->setTransparent(transparent);
        // The callback runs in the middle of render(), when the state of its own group is in
        // force, so the getters report that state and not the one set above. Only the pointer
        // `name` is kept, which is enough for the string literals passed in.
        command->func = [&seen, &renderer, name] {
            seen.push_back(
                {name, {renderer->getDepthTest(), renderer->getDepthWrite(), renderer->getCullMode()}});
        };
        renderer->addCommand(command);
    };
    probe("negative", -1.0f, false, true);
    probe("opaque3d", 0.0f, true, false);
    probe("transparent3d", 0.0f, true, true);
    probe("zero", 0.0f, false, true);
    probe("positive", 1.0f, false, true);
    renderer->render();

    ASSERT_EQ(seen.size(), 5u);
    const std::vector<std::tuple<std::string, bool, bool, CullMode>> expected = {
        {"negative", false, false, CullMode::NONE},     {"opaque3d", true, true, CullMode::BACK},
        {"transparent3d", true, false, CullMode::BACK}, {"zero", false, false, CullMode::NONE},
        {"positive", false, false, CullMode::NONE},
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const auto& [name, depthTest, depthWrite, cull] = expected[i];
        EXPECT_EQ(seen[i].first, name);
        EXPECT_EQ(seen[i].second.depthTest, depthTest) << name;
        EXPECT_EQ(seen[i].second.depthWrite, depthWrite) << name;
        EXPECT_EQ(seen[i].second.cull, cull) << name;
    }
    EXPECT_TRUE(renderer->getDepthTest());
    EXPECT_TRUE(renderer->getDepthWrite());
    EXPECT_EQ(renderer->getCullMode(), CullMode::FRONT);
}

TEST(Renderer, GroupCommandDrawsItsQueueInPlace)
{
    auto renderer = newRenderer();
    std::vector<std::string> log;
    addNamed(*renderer, log, "before", 0.0f);
    ax::GroupCommand* group = renderer->getNextGroupCommand();
    group->init(0.0f);
    renderer->addCommand(group);
    // From here to popGroup() new commands go to the group's queue instead of the main one. With
    // every z at 0, the two inner callbacks must run exactly where the group command stands,
    // between "before" and "after".
    renderer->pushGroup(group->getRenderQueueID());
    addNamed(*renderer, log, "inner1", 0.0f);
    addNamed(*renderer, log, "inner2", 0.0f);
    renderer->popGroup();
    addNamed(*renderer, log, "after", 0.0f);
    renderer->render();
    EXPECT_EQ(log, (std::vector<std::string>{"before", "inner1", "inner2", "after"}));

    // Processed group and callback commands go back to their pools and come out reset.
    ax::GroupCommand* again = renderer->getNextGroupCommand();
    // The same pointer coming out again shows that the render put the group command back in its
    // pool; a renderer that made a new one each time would fail here.
    EXPECT_EQ(again, group);
    again->init(0.0f);
    EXPECT_EQ(again->getRenderQueueID(), group->getRenderQueueID());
    renderer->addCommand(again);
    renderer->render();
}

// An emitter keeps its group and callback commands as members: after they ran they are still
// the emitter's, and the pools must never hand them out (they dangle once the emitter goes).
TEST(Renderer, CommandsOwnedByAnEmitterStayOutOfThePools)
{
    auto renderer = newRenderer();
    auto groupCommandManager = renderer->getGroupCommandManager();
    // Declared after the renderer, the group and the callback are destroyed before it. By then the
    // render has run, so no queue should still need them.
    ax::GroupCommand ownGroup(groupCommandManager);
    ax::CallbackCommand ownCallback;
    int ran = 0;
    ownGroup.init(0.0f);
    renderer->addCommand(&ownGroup);
    renderer->pushGroup(ownGroup.getRenderQueueID());
    ownCallback.init(0.0f);
    ownCallback.func = [&ran] { ++ran; };
    renderer->addCommand(&ownCallback);
    renderer->popGroup();
    renderer->render();
    ASSERT_EQ(ran, 1);

    ax::GroupCommand* pooledGroup = renderer->getNextGroupCommand();
    ax::CallbackCommand* pooledCallback = renderer->nextCallbackCommand();
    // Taken straight after the render: if that had put the two members into the pools, this is
    // where they could come out again.
    EXPECT_NE(pooledGroup, &ownGroup);
    EXPECT_NE(pooledCallback, &ownCallback);
    // The renderer's own still come back.
    pooledGroup->init(0.0f);
    renderer->addCommand(pooledGroup);
    pooledCallback->init(0.0f);
    renderer->addCommand(pooledCallback);
    renderer->render();
    // The counterpart of the two inequality checks: the renderer's own commands do come back after
    // a render, so those checks did not pass merely because nothing is ever reused.
    EXPECT_EQ(renderer->getNextGroupCommand(), pooledGroup);
    EXPECT_EQ(renderer->nextCallbackCommand(), pooledCallback);
}

TEST(Renderer, PooledCallbackCommandsComeBackReset)
{
    auto renderer = newRenderer();
    std::vector<std::string> log;
    // Each property gets a value other than the one checked below: z 3, 3D, opaque, depth 7 and,
    // on the next line, no batching. A property left out of the reset would show its old value.
    ax::CallbackCommand* first = addNamed(*renderer, log, "x", 3.0f, true, false, 7.0f);
    first->setSkipBatching(true);
    renderer->render();
    ax::CallbackCommand* reused = renderer->nextCallbackCommand();
    EXPECT_EQ(reused, first);
    EXPECT_EQ(reused->getGlobalOrder(), 0.0f);
    EXPECT_TRUE(reused->isTransparent());
    EXPECT_FALSE(reused->isSkipBatching());
    EXPECT_FALSE(reused->is3D());
    EXPECT_EQ(reused->getDepth(), 0.0f);
    // Without its old function: what that captured went with the frame.
    EXPECT_FALSE(reused->func);
    // A command without a function must do nothing when executed; the log keeps the single "x"
    // from the render.
    reused->execute();
    EXPECT_EQ(log, (std::vector<std::string>{"x"}));
}

// What a pooled callback captured (a view, its handlers) goes when the frame is rendered or
// cleaned, wherever the command was queued; the pools hand each command out once.
TEST(Renderer, PooledCommandsLetGoOfTheirCallbacksWhenTheFrameEnds)
{
    struct Case
    {
        const char* what;
        // Queues one callback holding the token (through the renderer's pools).
        void (*queue)(Renderer&, const std::shared_ptr<int>&);
        // False ends the frame with clean() instead of render(): the callbacks are dropped without
        // running.
        bool render;
        // Runs expected in one frame, counted in the integer the token points to.
        int runs;
    };
    const Case cases[] = {
        {"main queue, rendered",
         [](Renderer& r, const std::shared_ptr<int>& token)
         { r.addCallbackCommand([token] { ++*token; }, 0.0f); },
         true, 1},
        {"inside a group, rendered",
         [](Renderer& r, const std::shared_ptr<int>& token)
         {
             ax::GroupCommand* group = r.getNextGroupCommand();
             group->init(1.0f);
             r.addCommand(group);
             r.pushGroup(group->getRenderQueueID());
             // The group's z of 1 and the callback's -1 sort within different queues, so the
             // callback lands in a different z range from its group and still has to be released.
             r.addCallbackCommand([token] { ++*token; }, -1.0f);
             r.popGroup();
         },
         true, 1},
        {"a queue that no group reaches",
         [](Renderer& r, const std::shared_ptr<int>& token)
         {
             // The queue exists, but no group command refers to it, so render() never walks it.
             // Its callback runs zero times and still has to give up what it captured.
             const int id = r.createRenderQueue();
             r.pushGroup(id);
             r.addCallbackCommand([token] { ++*token; }, 0.0f);
             r.popGroup();
         },
         true, 0},
        {"a queue that one group reaches twice",
         [](Renderer& r, const std::shared_ptr<int>& token)
         {
             ax::GroupCommand* group = r.getNextGroupCommand();
             group->init(0.0f);
             r.addCommand(group);
             // The same pointer is queued twice on purpose. The group's queue is walked twice, so
             // the callback runs twice, but group and callback may each return to their pool only
             // once; a double return would hand one object to two users.
             r.addCommand(group);
             r.pushGroup(group->getRenderQueueID());
             r.addCallbackCommand([token] { ++*token; }, 0.0f);
             r.popGroup();
         },
         true, 2},
        {"cleaned without a render",
         [](Renderer& r, const std::shared_ptr<int>& token)
         { r.addCallbackCommand([token] { ++*token; }, 0.0f); },
         false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto renderer = newRenderer();
        auto token = std::make_shared<int>(0);
        // The second frame runs on commands recycled from the first, so a reset or a release that
        // works only for new commands fails here.
        for (int frame = 0; frame < 2; ++frame)
        {
            *token = 0;
            c.queue(*renderer, token);
            // The local variable and the one queued callback. After the frame only the local
            // variable may be left.
            EXPECT_EQ(token.use_count(), 2);
            if (c.render)
                renderer->render();
            else
                renderer->clean();
            EXPECT_EQ(*token, c.runs);
            EXPECT_EQ(token.use_count(), 1) << "frame " << frame;
        }
        // Every command the frames made is back in its pool, each once.
        std::set<const void*> handed;
        // A case uses at most one callback and one group command a frame, so four of each go past
        // what the pools can hold. Nothing is queued in between, and an object that had been
        // returned twice would make an insert fail.
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_TRUE(handed.insert(renderer->nextCallbackCommand()).second);
            EXPECT_TRUE(handed.insert(renderer->getNextGroupCommand()).second);
        }
    }
}

TEST(Renderer, AddCommandToAMissingQueueIsRefusedWithALogLine)
{
    auto renderer = newRenderer();
    vorn::test::LogCapture cap;
    std::vector<std::string> log;
    ax::CallbackCommand* command = renderer->nextCallbackCommand();
    command->func = [&log] { log.push_back("ran"); };
    // A new renderer has just its main queue, as the "(1 queues)" in the message shows, so 5 names
    // no queue. The command must be left out and not fall back to the main queue, or "ran" would
    // show up in the log.
    renderer->addCommand(command, 5);
    EXPECT_TRUE(cap.contains("Renderer: addCommand to render queue 5, which does not exist (1 queues)"));
    renderer->render();
    // The refused command stays the renderer's: it goes with the renderer.
    EXPECT_TRUE(log.empty());
}

TEST(Renderer, TrianglesWithoutArraysAreSkippedWithALogLine)
{
    auto renderer = newRenderer();
    vorn::test::LogCapture cap;
    ax::TrianglesCommand command;
    // The counts promise 4 vertices and 6 indices while both array pointers are null. The counts
    // alone would let the command into a batch, where copying the vertices would read through
    // null.
    command.init(0.0f, nullptr, ax::BlendFunc{}, ax::Triangles{nullptr, nullptr, 4, 6}, ax::Mat4(), 0);
    renderer->addCommand(&command);
    renderer->render();
    EXPECT_TRUE(
        cap.contains("Renderer: triangles command with 4 vertices and 6 indices has no arrays; skipped"));
}

TEST(Renderer, RenderStateSettersAndGetters)
{
    auto renderer = newRenderer();
    EXPECT_TRUE(renderer->getDepthTest());
    EXPECT_TRUE(renderer->getDepthWrite());
    EXPECT_TRUE(renderer->getStencilTest());
    // Only the stencil flag may change; the depth test checked below has to stay on.
    renderer->setStencilTest(false);
    EXPECT_FALSE(renderer->getStencilTest());
    EXPECT_TRUE(renderer->getDepthTest());

    // Depth and stencil each have a compare function of their own: EQUAL here must leave the depth
    // one at LESS. The value also has to reach the descriptor's front-face stencil.
    renderer->setStencilCompareFunction(CompareFunction::EQUAL, 1, 0xFF);
    EXPECT_EQ(renderer->getStencilCompareFunction(), CompareFunction::EQUAL);
    EXPECT_EQ(renderer->getDepthCompareFunction(), CompareFunction::LESS);
    EXPECT_EQ(renderer->getStencilReferenceValue(), 1u);
    EXPECT_EQ(renderer->getStencilReadMask(), 0xFFu);
    EXPECT_EQ(renderer->getDepthStencilDesc().frontFaceStencil.stencilCompareFunction,
              CompareFunction::EQUAL);

    using ax::backend::StencilOperation;
    // Three different operations, so that swapped arguments would show. They are, in order, for a
    // failed stencil test, for a passed stencil with failed depth, and for both passed.
    renderer->setStencilOperation(StencilOperation::ZERO, StencilOperation::REPLACE,
                                  StencilOperation::INVERT);
    EXPECT_EQ(renderer->getStencilFailureOperation(), StencilOperation::ZERO);
    EXPECT_EQ(renderer->getStencilPassDepthFailureOperation(), StencilOperation::REPLACE);
    EXPECT_EQ(renderer->getStencilDepthPassOperation(), StencilOperation::INVERT);
    renderer->setStencilWriteMask(0x0F);
    EXPECT_EQ(renderer->getStencilWriteMask(), 0x0Fu);
    EXPECT_EQ(renderer->getDepthStencilDesc().frontFaceStencil.writeMask, 0x0Fu);

    // The fractions tell truncation from rounding: 10.7 gives 10 where rounding would give 11, and
    // 100.9 gives 100. Each value is cut on its own, so the width does not depend on the fraction
    // lost from x.
    renderer->setScissorRect(10.7f, 20.2f, 100.9f, 50.5f);
    const auto& rect = renderer->getScissorRect();
    EXPECT_EQ(rect.x, 10);
    EXPECT_EQ(rect.y, 20);
    EXPECT_EQ(rect.width, 100);
    EXPECT_EQ(rect.height, 50);

    // A viewport may start left of the target, so the negative x has to be kept as it is.
    renderer->setViewPort(-4, 5, 6, 7);
    EXPECT_EQ(renderer->getViewport().x, -4);
    EXPECT_EQ(renderer->getViewport().h, 7);
}

// Scripts and the views hand the scissor any float (a view passes widths of up to 2^32 - 1):
// beyond the rectangle's int32 it saturates, and a NaN leaves the earlier rectangle.
TEST(Renderer, ScissorValuesSaturateAndNaNIsRefused)
{
    auto renderer = newRenderer();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::array<float, 4> in;
        std::array<int32_t, 4> out;
    };
    // The first row goes past int32 on both sides, infinities included. In the second, 2147483520
    // is the largest float below 2^31 and has to come through exactly, -2147483648 is INT32_MIN
    // itself, and 3.9 and -3.9 become 3 and -3, cut towards zero and not rounded down.
    const Case cases[] = {
        {{4294967295.0f, -1.0e30f, inf, -inf}, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}},
        {{2147483520.0f, -2147483648.0f, 3.9f, -3.9f}, {2147483520, INT32_MIN, 3, -3}},
    };
    for (const Case& c : cases)
    {
        renderer->setScissorRect(c.in[0], c.in[1], c.in[2], c.in[3]);
        const auto& rect = renderer->getScissorRect();
        EXPECT_EQ((std::array<int32_t, 4>{rect.x, rect.y, rect.width, rect.height}), c.out) << c.in[0];
    }

    // A known rectangle first, so that the refused call has something to leave in place.
    renderer->setScissorRect(1, 2, 3, 4);
    vorn::test::LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One NaN is enough to refuse the call: the stored width must still be 3 afterwards, with a
    // single log line that names the arguments.
    renderer->setScissorRect(1, 2, nan, 4);
    EXPECT_EQ(log.count("Renderer::setScissorRect: refused (1, 2, nan, 4)"), 1u) << log.text();
    const auto& rect = renderer->getScissorRect();
    EXPECT_EQ((std::array<int32_t, 4>{rect.x, rect.y, rect.width, rect.height}),
              (std::array<int32_t, 4>{1, 2, 3, 4}));
}

TEST(Renderer, CheckVisibilityIsTrueWithoutARunningScene)
{
    auto renderer = newRenderer();
    ax::Mat4 farAway;
    // Element 12 is the x translation, so the 10 x 10 box lies a thousand million units to the
    // side. It still counts as visible, because without a running scene there is no view to test
    // it against.
    farAway.m[12] = 1.0e9f;
    EXPECT_TRUE(renderer->checkVisibility(farAway, ax::Size(10.0f, 10.0f)));
}

using RendererGL = vorn::test::RendererGLFixture;

// Reads the window through the renderer's read-back; (x, y) counts rows from the bottom as
// OpenGL does. A draw pass first hands the viewport to the command buffer.
std::array<uint8_t, 4> readPixelOf(Renderer& renderer, int x, int y)
{
    renderer.beginRenderPass();
    renderer.endRenderPass();
    std::array<uint8_t, 4> rgba{};
    // `rgba` is captured by reference and returned straight after, so this relies on readPixels()
    // calling back before it returns.
    renderer.readPixels(renderer.getDefaultRenderTarget(),
                        [&](const ax::backend::PixelBufferDescriptor& pixels)
                        {
                            // The data starts with the top row, so y is turned round: in a window
                            // 64 high, y = 10 is row 53, and x = 10 there starts at byte (53 x 64
                            // + 10) x 4 = 13,608.
                            const int row = pixels.height - 1 - y;
                            const std::size_t offset = (static_cast<std::size_t>(row) * pixels.width + x) * 4;
                            // A y above the window makes the row negative and its cast to
                            // std::size_t huge, so the row is checked before the offset is used. A
                            // pixel out of range leaves all four bytes zero; with alpha 0 it
                            // cannot pass for one of the opaque colours the tests expect.
                            if (row < 0 || x >= pixels.width || offset + 4 > pixels.data.getSize())
                                return;
                            std::copy_n(pixels.data.getBytes() + offset, 4, rgba.begin());
                        });
    return rgba;
}

TEST_F(RendererGL, ClearWithDepthOnlyKeepsTheColour)
{
    const ax::Color4F red(1, 0, 0, 1);
    _renderer->clear(TargetBufferFlags::ALL, red, 1.0f, 0, -10000.0f);
    _renderer->render();
    EXPECT_EQ(readPixelOf(*_renderer, 10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(_renderer->getClearColor().r, 1.0f);

    // Blue comes with the DEPTH flag alone, so a clear that ignored its flags would paint the
    // pixel blue. The depth and stencil values are recorded by the call itself, the stencil one
    // even though its flag is not set, while the stored clear colour stays red.
    _renderer->clear(TargetBufferFlags::DEPTH, ax::Color4F(0, 0, 1, 1), 0.5f, 3, 0.0f);
    EXPECT_EQ(_renderer->getClearFlag(), TargetBufferFlags::DEPTH);
    EXPECT_EQ(_renderer->getClearDepth(), 0.5f);
    EXPECT_EQ(_renderer->getClearStencil(), 3u);
    _renderer->render();
    EXPECT_EQ(readPixelOf(*_renderer, 10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(_renderer->getClearColor().b, 0.0f);
}

TEST_F(RendererGL, ConsecutiveEqualMaterialsMergeAndSkipBatchingSplits)
{
    auto quads = makeQuads(3, ax::Color4B(255, 255, 255, 255));
    const ax::BlendFunc blend{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ZERO};
    for (bool skipMiddle : {false, true})
    {
        // Declared inside the loop so that each round starts with unflagged commands; they live
        // until the end of the round, after the render that uses them.
        ax::QuadCommand commands[3];
        for (int i = 0; i < 3; ++i)
        {
            commands[i].getPipelineDescriptor().programState = _programState;
            if (skipMiddle && i == 1)
                commands[i].setSkipBatching(true);
            commands[i].init(0.0f, _texture, blend, &quads[static_cast<std::size_t>(i)], 1, ax::Mat4(), 0);
            _renderer->addCommand(&commands[i]);
        }
        // Skipping batching does not change a command's material: the outer two still have equal
        // IDs. It is the flagged command between them that splits the run into three draws.
        EXPECT_EQ(commands[0].getMaterialID(), commands[2].getMaterialID());
        _renderer->clearDrawStats();
        _renderer->render();
        _renderer->endFrame();
        EXPECT_EQ(_renderer->getDrawnBatches(), skipMiddle ? 3u : 1u) << "skip middle " << skipMiddle;
        // The statistic counts indices, not distinct vertices: 3 quads of 6 indices give 18
        // whether they go out in one draw or in three.
        EXPECT_EQ(_renderer->getDrawnVertices(), 18u);
    }
}

TEST_F(RendererGL, QueuedTotalsPastTheBatchArraysStartANewFlush)
{
    // Two triangles commands sharing one material: 32,768 + 32,768 vertices fit one flush,
    // 32,768 + 32,769 do not; likewise 49,152 + 49,152 indices against 49,152 + 49,155.
    struct Case
    {
        uint32_t vertsA, vertsB, indicesA, indicesB, batches;
    };
    // Each pair of rows crosses one limit and keeps the other total tiny. Both limits are
    // inclusive: 65,536 vertices, as many as uint16_t indices can address, and 98,304 indices,
    // which is what 16,384 quads of 4 vertices and 6 indices need. One vertex or one triangle more
    // opens a second flush.
    const Case cases[] = {
        {32768, 32768, 3, 3, 1},
        {32768, 32769, 3, 3, 2},
        {3, 3, 49152, 49152, 1},
        {3, 3, 49152, 49155, 2},
    };
    const ax::BlendFunc blend{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ZERO};
    for (const auto& c : cases)
    {
        std::vector<ax::PosColorTexVertex> verts(std::max(c.vertsA, c.vertsB));
        // Every index is 0, so the triangles have no area. Only the counts matter here, and both
        // commands can share the arrays, which are sized for the larger of the two.
        std::vector<uint16_t> indices(std::max(c.indicesA, c.indicesB), 0);
        ax::TrianglesCommand a, b;
        for (auto* cmd : {&a, &b})
            cmd->getPipelineDescriptor().programState = _programState;
        a.init(0.0f, _texture, blend, ax::Triangles{verts.data(), indices.data(), c.vertsA, c.indicesA},
               ax::Mat4(), 0);
        b.init(0.0f, _texture, blend, ax::Triangles{verts.data(), indices.data(), c.vertsB, c.indicesB},
               ax::Mat4(), 0);
        _renderer->addCommand(&a);
        _renderer->addCommand(&b);
        _renderer->clearDrawStats();
        _renderer->render();
        _renderer->endFrame();
        EXPECT_EQ(_renderer->getDrawnBatches(), c.batches) << c.vertsB << " " << c.indicesB;
        // Splitting must not lose or repeat anything: the total is the same for one flush and for
        // two.
        EXPECT_EQ(_renderer->getDrawnVertices(), c.indicesA + c.indicesB);
    }
}

TEST_F(RendererGL, OversizedCommandsAreDrawnWholeAcrossSeveralFlushes)
{
    const ax::BlendFunc blend{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ZERO};
    // 50,000 quads: more than the 10,922 the shared index array addresses.
    auto quads = makeQuads(50000, ax::Color4B(0, 255, 0, 255));
    ax::QuadCommand quadCommand;
    quadCommand.getPipelineDescriptor().programState = _programState;
    quadCommand.init(0.0f, _texture, blend, quads.data(), quads.size(), ax::Mat4(), 0);
    // 10,922 quads need 65,532 indices; one quad more would need 65,538 and pass this bound.
    EXPECT_LE(ax::QuadCommand::getSharedIndexCount(), 65536);
    _renderer->addCommand(&quadCommand);
    _renderer->clearDrawStats();
    _renderer->render();
    _renderer->endFrame();
    EXPECT_EQ(_renderer->getDrawnBatches(), 5u); // ceil(50,000 / 10,922)
    EXPECT_EQ(_renderer->getDrawnVertices(), 300000u);
    EXPECT_EQ(readPixelOf(*_renderer, 32, 32), (std::array<uint8_t, 4>{0, 255, 0, 255}));

    // A triangles command of 100,002 indices over few vertices: two pieces.
    std::vector<ax::PosColorTexVertex> verts(4);
    // The first multiple of three past 100,000, and more than the 98,304 indices one flush takes.
    // The values repeat 0, 1, 2, so every triangle uses the first three vertices and the pieces
    // may be cut at any triangle.
    std::vector<uint16_t> indices(100002);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint16_t>(i % 3);
    ax::TrianglesCommand big;
    big.getPipelineDescriptor().programState = _programState;
    big.init(0.0f, _texture, blend, ax::Triangles{verts.data(), indices.data(), 4, 100002}, ax::Mat4(), 0);
    _renderer->addCommand(&big);
    _renderer->clearDrawStats();
    _renderer->render();
    _renderer->endFrame();
    EXPECT_EQ(_renderer->getDrawnBatches(), 2u);
    EXPECT_EQ(_renderer->getDrawnVertices(), 100002u);
}

TEST_F(RendererGL, QuadRunsReuseTheirIndicesAndOtherTrianglesReplaceThem)
{
    // Frames alternate between quad runs, whose indices are one fixed pattern the renderer
    // keeps in its index buffer, and triangles with indices of their own. Each frame must
    // draw its own indices: the bottom-left and top-right pixels tell the triangles apart.
    const ax::BlendFunc blend{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ZERO};
    const ax::Color4B green(0, 255, 0, 255);
    auto quads = makeQuads(2, green);
    std::vector<ax::PosColorTexVertex> spelled(quads[0].vertices, quads[0].vertices + 4);
    // Index for index the pattern that quad runs use. Frame 5 relies on this: it is a triangles
    // command, yet it must find its indices already in the buffer.
    uint16_t quadIndices[6] = {0, 1, 2, 3, 2, 1};
    // Only the top-right triangle of the full-window quad.
    uint16_t topRight[3] = {3, 2, 1};
    const std::array<uint8_t, 4> black{0, 0, 0, 255};
    const std::array<uint8_t, 4> greenPixel{0, 255, 0, 255};

    enum class Frame
    {
        QUADS,
        SPELLED_QUAD,
        TOP_RIGHT,
    };
    // By frame, the index buffer gets: 1 the pattern, 2 nothing, 3 the single triangle, 4 the
    // pattern again, 5 nothing, since the spelled quad has equal indices, 6 the triangle, 7 the
    // pattern once more, this time sent by a triangles command. The order matters, as each frame's
    // upload depends on what the one before it left there.
    const Frame frames[] = {Frame::QUADS,        Frame::QUADS,     Frame::TOP_RIGHT,   Frame::QUADS,
                            Frame::SPELLED_QUAD, Frame::TOP_RIGHT, Frame::SPELLED_QUAD};
    int frameNumber = 0;
    for (Frame frame : frames)
    {
        ++frameNumber;
        // The last argument is the clear's place in the global z order: at -10000 it sorts ahead
        // of the draws at 0, whatever was queued first.
        _renderer->clear(TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
        ax::QuadCommand quadCommand;
        ax::TrianglesCommand triangles;
        quadCommand.getPipelineDescriptor().programState = _programState;
        triangles.getPipelineDescriptor().programState = _programState;
        if (frame == Frame::QUADS)
        {
            quadCommand.init(0.0f, _texture, blend, quads.data(), quads.size(), ax::Mat4(), 0);
            _renderer->addCommand(&quadCommand);
        }
        else if (frame == Frame::SPELLED_QUAD)
        {
            triangles.init(0.0f, _texture, blend, ax::Triangles{spelled.data(), quadIndices, 4, 6},
                           ax::Mat4(), 0);
            _renderer->addCommand(&triangles);
        }
        else
        {
            triangles.init(0.0f, _texture, blend, ax::Triangles{spelled.data(), topRight, 4, 3}, ax::Mat4(),
                           0);
            _renderer->addCommand(&triangles);
        }
        vorn::test::GLCallCounter counter;
        _renderer->render();
        _renderer->endFrame();
        // Taken before the pixels are read, so that only the calls of this render and endFrame()
        // are counted.
        const int indexUploads = counter.count("glBufferSubData(GL_ELEMENT_ARRAY_BUFFER)");
        const auto bottomLeft = readPixelOf(*_renderer, 2, 2);
        const auto topRightPixel = readPixelOf(*_renderer, 61, 61);
        EXPECT_EQ(topRightPixel, greenPixel) << "frame " << frameNumber;
        EXPECT_EQ(bottomLeft, frame == Frame::TOP_RIGHT ? black : greenPixel) << "frame " << frameNumber;
        // The pattern goes up again only after other indices replaced it (frames 2 and 5
        // find it there).
        const int expectedUploads = frameNumber == 2 || frameNumber == 5 ? 0 : 1;
        EXPECT_EQ(indexUploads, expectedUploads) << "frame " << frameNumber;
    }
}

TEST_F(RendererGL, QuadsThroughThePositionTextureColourProgramMatchTheirFormula)
{
    // Output = vertex colour x texture sample; the texture is white, so the colour itself.
    // Blending ONE/ZERO replaces the cleared black. Tolerance 1 per channel: llvmpipe rounds
    // the 8-bit to float to 8-bit round trip.
    const ax::Color4B colour(200, 100, 50, 255);
    auto quads = makeQuads(1, colour);
    // Shrink the quad to the left half of the window.
    for (auto& v : quads[0].vertices)
        v.position.x = v.position.x < 0 ? -1.0f : 0.0f;
    _renderer->clear(TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
    ax::QuadCommand command;
    command.getPipelineDescriptor().programState = _programState;
    command.init(0.0f, _texture, ax::BlendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ZERO},
                 quads.data(), 1, ax::Mat4(), 0);
    _renderer->addCommand(&command);
    _renderer->render();
    // The quad now spans clip x from -1 to 0, which is pixel columns 0 to 31 of 64. Column 10 is
    // covered, and column 50 has to keep the cleared black.
    const auto inside = readPixelOf(*_renderer, 10, 40);
    const auto outside = readPixelOf(*_renderer, 50, 40);
    const int expected[4] = {200, 100, 50, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(inside[static_cast<std::size_t>(i)], expected[i], 1) << "channel " << i;
    EXPECT_EQ(outside, (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

TEST_F(RendererGL, DrawPassesDropDepthAndStencilForTargetsWithoutThem)
{
    // An opaque 3D command draws with depth test and write on; on a target with a colour
    // attachment only, the pass must turn depth and stencil testing off.
    ax::backend::TextureDescriptor descriptor;
    descriptor.width = 8;
    descriptor.height = 8;
    descriptor.textureUsage = ax::backend::TextureUsage::RENDER_TARGET;
    auto* colour = ax::backend::DriverBase::getInstance()->newTexture(descriptor);
    auto* target = ax::backend::DriverBase::getInstance()->newRenderTarget(colour, nullptr, nullptr);
    ASSERT_NE(target, nullptr);
    auto quads = makeQuads(1, ax::Color4B(255, 255, 255, 255));
    const ax::BlendFunc blend{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ZERO};
    ax::QuadCommand command;
    command.getPipelineDescriptor().programState = _programState;
    _renderer->setStencilTest(true);
    // The target without depth comes first, so the pass on the default target also has to turn
    // both tests back on after the earlier pass turned them off.
    for (ax::backend::RenderTarget* current : {target, _renderer->getDefaultRenderTarget()})
    {
        _renderer->setRenderTarget(current);
        command.init(0.0f, _texture, blend, quads.data(), 1, ax::Mat4(), 8);
        command.setTransparent(false);
        _renderer->addCommand(&command);
        _renderer->render();
        const bool onDefault = current == _renderer->getDefaultRenderTarget();
        // Asked of OpenGL itself: the renderer's own flags stay on for both targets and would not
        // show the difference.
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), onDefault ? GL_TRUE : GL_FALSE) << "default " << onDefault;
        EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), onDefault ? GL_TRUE : GL_FALSE) << "default " << onDefault;
    }
    // The depth and stencil flags themselves are untouched.
    EXPECT_TRUE(_renderer->getDepthTest());
    EXPECT_TRUE(_renderer->getStencilTest());
    // Two calls must give the same object; a new target made on each call would fail here.
    EXPECT_EQ(_renderer->getOffscreenRenderTarget(), _renderer->getOffscreenRenderTarget());
    // The loop ended by setting the default target, so the renderer is no longer set to draw into
    // the one let go here.
    target->release();
    colour->release();
}

TEST_F(RendererGL, ReadPixelsHandsTheTargetToTheCallback)
{
    _renderer->clear(TargetBufferFlags::ALL, ax::Color4F(0, 0, 1, 1), 1.0f, 0, -10000.0f);
    _renderer->render();
    _renderer->beginRenderPass();
    _renderer->endRenderPass();
    int calls = 0;
    _renderer->readPixels(_renderer->getDefaultRenderTarget(),
                          [&](const ax::backend::PixelBufferDescriptor& pixels)
                          {
                              // Counted before the assertions: a failed ASSERT inside the lambda
                              // leaves only the lambda, and the count below would otherwise blame
                              // a missing call.
                              ++calls;
                              ASSERT_EQ(pixels.width, 64);
                              ASSERT_EQ(pixels.height, 64);
                              ASSERT_GE(pixels.data.getSize(), 4u);
                              // The bytes of a pixel run red, green, blue, alpha, so the cleared
                              // blue is byte 2 and byte 0 stays zero.
                              EXPECT_EQ(pixels.data.getBytes()[2], 255);
                              EXPECT_EQ(pixels.data.getBytes()[0], 0);
                          });
    EXPECT_EQ(calls, 1);
}

} // namespace

namespace
{

// What a frame drew: the draw calls, the indices and three pixels.
struct QuadFrame
{
    unsigned int batches = 0;
    unsigned int vertices = 0;
    std::array<uint8_t, 4> centre{}, corner{}, edge{};

    // Compares every member, so frames with equal pixels but a different number of draw calls
    // still count as different.
    bool operator==(const QuadFrame&) const = default;
};

} // namespace

TEST_F(RendererGL, AddedQuadsDrawAsATrianglesCommandOfEachQuadWould)
{
    // Each case queues a leading triangles command, then groups of quads at a global z order
    // each, with a callback between the groups or not. The quads go once as a triangles
    // command each and once through addQuad; both frames must draw the same, in as many
    // calls. The transform halves the quads about the centre, so the corner stays clear.
    struct Case
    {
        const char* what;
        uint32_t leadingVertices;
        // One group of quads for each entry, queued in this order; an order may come more than
        // once, with other groups in between.
        std::vector<float> groupZ;
        uint32_t quadsPerGroup;
        bool callbackBetween;
    };
    // 16,384 quads of 4 vertices fill the 65,536 places exactly, and 16,385 need a second flush.
    // After 65,533 leading vertices only three places are left, one too few for a quad, so the run
    // has to begin in a new flush. In the last case the groups at 1 are queued apart but end up
    // next to each other once sorted.
    const Case cases[] = {
        {"one quad", 0, {0.0f}, 1, false},
        {"a run that fills the arrays", 0, {0.0f}, 16384, false},
        {"a run one quad past them", 0, {0.0f}, 16385, false},
        {"a run after other triangles", 65533, {0.0f}, 40000, false},
        {"runs split by a callback", 3, {0.0f, 0.0f}, 10000, true},
        {"orders sorted around a zero run", 3, {1.0f, 0.0f, 1.0f, -1.0f}, 6000, false},
    };
    // The colour is premultiplied green at half alpha, so layers add up: one quad gives 128 at the
    // centre, a second would bring it to about 192 (128 + 128 x 127 / 255). In the one-quad case a
    // quad drawn twice would therefore change the pixel.
    const ax::BlendFunc blend{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    ax::Mat4 half;
    half.m[0] = half.m[5] = 0.5f;
    auto quads = makeQuads(1, ax::Color4B(0, 128, 0, 128));
    for (const auto& c : cases)
    {
        // At least three vertices even when the case has no leading ones, so that the fixed
        // indices 0, 1, 2 stay within the array.
        std::vector<ax::PosColorTexVertex> leading(std::max<uint32_t>(c.leadingVertices, 3));
        std::vector<uint16_t> leadingIndices = {0, 1, 2};
        QuadFrame frames[2];
        for (bool added : {false, true})
        {
            _renderer->clear(TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
            ax::TrianglesCommand first;
            first.getPipelineDescriptor().programState = _programState;
            first.init(0.0f, _texture, blend,
                       ax::Triangles{leading.data(), leadingIndices.data(), c.leadingVertices,
                                     c.leadingVertices ? 3u : 0u},
                       ax::Mat4(), 0);
            _renderer->addCommand(&first);
            // The queue keeps the address of each command. Held through unique_ptr, the commands
            // stay where they are when the vector grows, and they live until this round's render
            // is over.
            std::vector<std::unique_ptr<ax::TrianglesCommand>> commands;
            for (std::size_t g = 0; g < c.groupZ.size(); ++g)
            {
                if (c.callbackBetween && g > 0)
                    _renderer->addCallbackCommand([] {}, c.groupZ[g]);
                for (uint32_t q = 0; q < c.quadsPerGroup; ++q)
                {
                    if (added)
                    {
                        // The same order, texture, blend, program state, vertices and transform as
                        // the command built below, so any difference between the two frames comes
                        // from the way the quad was queued.
                        _renderer->addQuad(c.groupZ[g], _texture, blend, _programState, quads[0].vertices,
                                           half);
                        continue;
                    }
                    auto& command = commands.emplace_back(std::make_unique<ax::TrianglesCommand>());
                    command->getPipelineDescriptor().programState = _programState;
                    static uint16_t quadIndices[6] = {0, 1, 2, 3, 2, 1};
                    command->init(c.groupZ[g], _texture, blend,
                                  ax::Triangles{quads[0].vertices, quadIndices, 4, 6}, half, 0);
                    _renderer->addCommand(command.get());
                }
            }
            _renderer->clearDrawStats();
            _renderer->render();
            _renderer->endFrame();
            QuadFrame& frame = frames[added ? 1 : 0];
            frame.batches = _renderer->getDrawnBatches();
            frame.vertices = _renderer->getDrawnVertices();
            frame.centre = readPixelOf(*_renderer, 32, 32);
            frame.corner = readPixelOf(*_renderer, 2, 2);
            // The halved quad covers pixels 16 to 47 in both directions, so (16, 47) is its
            // outermost top-left pixel: a transform that was slightly off, or applied twice, would
            // miss it.
            frame.edge = readPixelOf(*_renderer, 16, 47);
        }
        EXPECT_EQ(frames[1], frames[0])
            << c.what << ": " << frames[1].batches << " calls, " << frames[0].batches << " by commands";
        EXPECT_EQ(frames[1].corner, (std::array<uint8_t, 4>{0, 0, 0, 255})) << c.what;
        // Two frames that both drew nothing would be equal as well; the centre has to differ from
        // the cleared corner.
        EXPECT_NE(frames[1].centre, frames[1].corner) << c.what;
    }
}

TEST_F(RendererGL, AddQuadJoinsOnlyTheRunQueuedRightBeforeIt)
{
    // Green, a red callback-drawn cover, then green again with the same material: the second
    // green must not join the first run, or the cover would hide it.
    const ax::BlendFunc blend{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ZERO};
    auto green = makeQuads(1, ax::Color4B(0, 255, 0, 255));
    auto red = makeQuads(1, ax::Color4B(255, 0, 0, 255));
    // Each half of the window: x scaled by a half and moved a quarter of it aside.
    ax::Mat4 left, right;
    // With 0.5 on the x scale and -0.5 or 0.5 as the shift, clip x from -1 to 1 becomes -1 to 0
    // for the left quad and 0 to 1 for the right one.
    left.m[0] = right.m[0] = 0.5f;
    left.m[12] = -0.5f;
    right.m[12] = 0.5f;
    _renderer->clear(TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
    _renderer->addQuad(0.0f, _texture, blend, _programState, green[0].vertices, left);
    ax::TrianglesCommand cover;
    static uint16_t quadIndices[6] = {0, 1, 2, 3, 2, 1};
    cover.getPipelineDescriptor().programState = _programState;
    // The cover shares texture, blend and program state with the quads around it; without the flag
    // nothing would keep it a draw of its own, and the count of three batches below would not
    // hold.
    cover.setSkipBatching(true);
    cover.init(0.0f, _texture, blend, ax::Triangles{red[0].vertices, quadIndices, 4, 6}, ax::Mat4(), 0);
    _renderer->addCommand(&cover);
    _renderer->addQuad(0.0f, _texture, blend, _programState, green[0].vertices, right);
    _renderer->clearDrawStats();
    _renderer->render();
    _renderer->endFrame();
    // On the left the cover lies over the first green quad, and on the right the second green quad
    // lies over the cover. Had that one joined the earlier run, both pixels would be red.
    EXPECT_EQ(readPixelOf(*_renderer, 16, 32), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(readPixelOf(*_renderer, 48, 32), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(_renderer->getDrawnBatches(), 3u);
}

namespace
{

// The left or right half of the 64 x 64 window in clip space, in one colour.
ax::PosColorTexQuad halfWindowQuad(bool right, ax::Color4B color)
{
    ax::PosColorTexQuad quad;
    const float x0 = right ? 0.0f : -1.0f;
    // Bottom-left, bottom-right, top-left, top-right: the order the quad index pattern 0, 1, 2, 3,
    // 2, 1 expects. x0 + 1 ends the left half at 0 and the right half at 1.
    const float xy[4][2] = {{x0, -1}, {x0 + 1, -1}, {x0, 1}, {x0 + 1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        quad.vertices[i].position = ax::Vec3(xy[i][0], xy[i][1], 0.0f);
        quad.vertices[i].color = color;
        // All four corners sample the middle of the texture, so the vertex colour alone decides
        // what a half looks like.
        quad.vertices[i].texCoord = {0.5f, 0.5f};
    }
    return quad;
}

} // namespace

TEST_F(RendererGL, AFrameSendsOnlyTheVerticesThatDifferFromWhatTheBufferHolds)
{
    // Each frame draws the halves it lists, left to right, as quad commands or through
    // addQuad, with a callback between them or not (a callback ends a flush, and the next
    // flush writes the arrays from the start again). What the frame sends must be exactly
    // the vertices the buffer does not hold yet, and the halves must show their colours.
    const ax::Color4B red(255, 0, 0, 255), blue(0, 0, 255, 255), green(0, 255, 0, 255);
    // The same black the frame is cleared to, so the pixel checks below also hold for a half that
    // was not drawn.
    const ax::Color4B none(0, 0, 0, 255);
    constexpr std::size_t kQuadBytes = sizeof(ax::PosColorTexQuad);
    struct Frame
    {
        const char* what;
        ax::Color4B left, right; // none: that half is not drawn
        bool added, callbackBetween;
        // What the render has to upload, given what the frames before it left in the buffer. The
        // rows depend on each other: one moved or removed changes the numbers after it.
        std::size_t sentBytes;
    };
    // Think of the buffer as two quad slots. Before the first callback row they hold red, green.
    // Its first flush finds red in slot 0 and sends nothing, its second puts blue there: one quad.
    // The next row writes red over blue, then blue over red: two quads. That leaves blue, green,
    // so the single flush after it has to send both red and blue, and the same halves through
    // addQuad then find everything in place.
    const Frame frames[] = {
        {"first frame, the left half only", red, none, false, false, kQuadBytes},
        {"the right half joins past what the buffer holds", red, blue, false, false, kQuadBytes},
        {"the same again", red, blue, false, false, 0},
        {"the right half changes colour", red, green, false, false, kQuadBytes},
        {"the left half goes, the right one moves to the start", none, green, false, false, kQuadBytes},
        // The right half is still in the buffer behind the shorter frame before.
        {"both halves again, the left one back at the start", red, green, false, false, kQuadBytes},
        {"a callback between them: two flushes from the start", red, blue, false, true, kQuadBytes},
        {"the same two flushes: each overwrote the other", red, blue, false, true, 2 * kQuadBytes},
        {"one flush of both again", red, blue, false, false, 2 * kQuadBytes},
        {"the same halves through addQuad", red, blue, true, false, 0},
        {"addQuad again", red, blue, true, false, 0},
        // A run of quads is compared in chunks of many quads: the chunk goes again whole.
        {"addQuad with a new colour on the left", green, blue, true, false, 2 * kQuadBytes},
    };
    const ax::BlendFunc blend{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ZERO};
    for (const Frame& f : frames)
    {
        _renderer->clear(TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
        std::vector<ax::PosColorTexQuad> quads;
        if (f.left != none)
            quads.push_back(halfWindowQuad(false, f.left));
        if (f.right != none)
            quads.push_back(halfWindowQuad(true, f.right));
        // Declared once `quads` is complete: the commands keep pointers into that vector, and a
        // later push_back could move its elements.
        ax::QuadCommand commands[2];
        for (std::size_t i = 0; i < quads.size(); ++i)
        {
            if (f.callbackBetween && i > 0)
                _renderer->addCallbackCommand([] {}, 0.0f);
            if (f.added)
            {
                _renderer->addQuad(0.0f, _texture, blend, _programState, quads[i].vertices, ax::Mat4());
                continue;
            }
            commands[i].getPipelineDescriptor().programState = _programState;
            commands[i].init(0.0f, _texture, blend, &quads[i], 1, ax::Mat4(), 0);
            _renderer->addCommand(&commands[i]);
        }
        _renderer->clearDrawStats();
        _renderer->render();
        _renderer->endFrame();
        // An exact match checks both directions: more bytes would mean needless uploads, fewer
        // would mean a flush drawing stale vertices.
        EXPECT_EQ(_renderer->getUploadedVertexBytes(), f.sentBytes) << f.what;
        const auto left = readPixelOf(*_renderer, 16, 32);
        const auto right = readPixelOf(*_renderer, 48, 32);
        EXPECT_EQ(left, (std::array<uint8_t, 4>{f.left.r, f.left.g, f.left.b, 255})) << f.what;
        EXPECT_EQ(right, (std::array<uint8_t, 4>{f.right.r, f.right.g, f.right.b, 255})) << f.what;
    }

    // A command too large for the arrays is drawn in pieces straight from the start of the
    // buffer; the frame after it finds its own vertices gone and sends them again.
    auto whole = makeQuads(50000, ax::Color4B(255, 255, 255, 255));
    // 50,000 quads have 200,000 vertices, far past the 65,536 that one flush takes.
    ax::QuadCommand oversized;
    oversized.getPipelineDescriptor().programState = _programState;
    oversized.init(0.0f, _texture, blend, whole.data(), whole.size(), ax::Mat4(), 0);
    _renderer->addCommand(&oversized);
    _renderer->render();
    _renderer->endFrame();
    ASSERT_EQ(readPixelOf(*_renderer, 16, 32), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    // The right half is blue as in the last frame of the table. A renderer that still believed its
    // old record of the buffer would send only the red quad and leave white on the right.
    ax::PosColorTexQuad halves[2] = {halfWindowQuad(false, red), halfWindowQuad(true, blue)};
    ax::QuadCommand after;
    after.getPipelineDescriptor().programState = _programState;
    after.init(0.0f, _texture, blend, halves, 2, ax::Mat4(), 0);
    _renderer->addCommand(&after);
    _renderer->clearDrawStats();
    _renderer->render();
    _renderer->endFrame();
    EXPECT_EQ(_renderer->getUploadedVertexBytes(), 2 * kQuadBytes);
    EXPECT_EQ(readPixelOf(*_renderer, 16, 32), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(readPixelOf(*_renderer, 48, 32), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}
