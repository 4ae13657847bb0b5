/*
 * Checks render commands at three levels: plain command objects without a GL context, buffer
 * ownership against a live driver, and whole frames that must allocate nothing once warm. For the
 * last, the global operator new forms are replaced in the whole program and count into one atomic
 * while a flag is set. Each steady-frame test runs uncounted warm-up frames, resets the count,
 * sets the flag, draws, clears the flag and only then checks for zero. The draw statistics are
 * checked too, so a frame that drew nothing cannot pass as one that allocated nothing.
 */
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RendererGLFixture.h"

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/GroupCommandManager.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/ProgramState.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Counts heap allocations while enabled, for the steady-frame test of this file. Not inlined,
// so the compiler sees no malloc/delete pairing to warn about.
namespace
{
// Counting is process-wide: an allocation on another thread while this is set lands in the same
// total. Both variables are constant-initialised, so operator new can read them even when it runs
// during static initialisation.
std::atomic<bool> renderCommandTestCounting{false};
std::atomic<long> renderCommandTestAllocations{0};
} // namespace

// A request for zero bytes becomes one byte, because malloc(0) may return null, which would be
// thrown here as bad_alloc.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (renderCommandTestCounting.load(std::memory_order_relaxed))
        renderCommandTestAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Forwards to the scalar form, which does the counting, so an array allocation is counted once and
// not twice.
[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}

// The nothrow forms too, so that everything freed here was allocated here (Mesa's compiler
// allocates with them).
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (renderCommandTestCounting.load(std::memory_order_relaxed))
        renderCommandTestAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

// Frees memory from both malloc and aligned_alloc, as free accepts either. All delete forms must
// stay paired with the new forms above; one left to the library could hand a block to a different
// allocator.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

// Over-aligned types (nodes are aligned to a cache line) come through the aligned forms.
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (renderCommandTestCounting.load(std::memory_order_relaxed))
        renderCommandTestAllocations.fetch_add(1, std::memory_order_relaxed);
    // The size is rounded up to whole alignment units: 100 bytes at alignment 64 give 163 / 64 = 2
    // units, so 128 bytes. Zero bytes give 64 / 64 = 1 unit, so the request is not empty.
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size ? size + align - 1 : align) / align * align;
    if (void* p = std::aligned_alloc(align, rounded))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}

[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace
{

using ax::BlendFunc;
using ax::backend::BlendFactor;

// Seven indices hold two whole triangles and one index left over, so 7 / 3 * 3 = 6 are kept. The
// capture is created before init, since the log line is written during that call.
TEST(TrianglesCommand, IndexCountIsCutToWholeTrianglesWithALogLine)
{
    std::vector<ax::PosColorTexVertex> verts(4);
    std::vector<uint16_t> indices(7, 0);
    ax::TrianglesCommand command;
    vorn::test::LogCapture cap;
    command.init(0.0f, nullptr, BlendFunc{}, ax::Triangles{verts.data(), indices.data(), 4, 7}, ax::Mat4(),
                 0);
    EXPECT_EQ(command.getIndexCount(), 6u);
    EXPECT_TRUE(cap.contains("Resize indexCount from 7 to 6, size must be multiple times of 3"));
}

TEST(TrianglesCommand, MaterialIdIsXXH32OfTextureBatchIdAndBlend)
{
    // A made-up address that points at no object. It works only because the id is computed from
    // the pointer's value; reading through the texture would crash here.
    auto* texture = reinterpret_cast<ax::backend::TextureBackend*>(uintptr_t{0x123456789ABCull});
    const BlendFunc blend{BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA};
    // The expected hash input is built by hand: bytes 0 to 7 hold the texture address, 8 to 15 the
    // batch id, 16 to 19 the source factor and 20 to 23 the destination factor. A change of field
    // order, width or padding in the hashed record changes the id and fails this test.
    unsigned char record[24] = {};
    const uint64_t address = 0x123456789ABCull;
    const uint64_t batchId = 0x1122334455667788ull;
    for (int i = 0; i < 8; ++i)
    {
        // Lowest byte first: the address puts 0xBC in byte 0 and 0x12 in byte 5, with bytes 6 and
        // 7 zero, and the batch id puts 0x88 in byte 8.
        record[i] = static_cast<unsigned char>(address >> (8 * i));
        record[8 + i] = static_cast<unsigned char>(batchId >> (8 * i));
    }
    // Only the low byte of each factor is written; the other three stay zero from the initialiser,
    // which makes each a 32-bit little-endian value.
    record[16] = 4; // SRC_ALPHA
    record[20] = 5; // ONE_MINUS_SRC_ALPHA
    EXPECT_EQ(ax::TrianglesCommand::computeMaterialID(texture, batchId, blend),
              XXH32(record, sizeof(record), 0));

    // Repeating the call gives the same id, and changing one input at a time gives a different
    // one. A null texture is a valid input with an id of its own.
    const uint32_t base = ax::TrianglesCommand::computeMaterialID(texture, batchId, blend);
    EXPECT_EQ(base, ax::TrianglesCommand::computeMaterialID(texture, batchId, blend));
    EXPECT_NE(base, ax::TrianglesCommand::computeMaterialID(
                        texture, batchId, BlendFunc{BlendFactor::SRC_ALPHA, BlendFactor::ONE}));
    EXPECT_NE(base, ax::TrianglesCommand::computeMaterialID(nullptr, batchId, blend));
    EXPECT_NE(base, ax::TrianglesCommand::computeMaterialID(texture, batchId + 1, blend));
}

// Two separate commands with the same inputs must agree on the material id, so it may not depend
// on the command object itself. The one blend function is expected in both the RGB and the alpha
// factors.
TEST(TrianglesCommand, InitSetsBlendingAndKeepsTheMaterialWhileNothingChanges)
{
    std::vector<ax::PosColorTexVertex> verts(3);
    std::vector<uint16_t> indices{0, 1, 2};
    const ax::Triangles triangles{verts.data(), indices.data(), 3, 3};
    auto* texture = reinterpret_cast<ax::backend::TextureBackend*>(uintptr_t{0x1000});
    ax::TrianglesCommand a, b;
    const BlendFunc blend{BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA};
    a.init(0.0f, texture, blend, triangles, ax::Mat4(), 0);
    b.init(0.0f, texture, blend, triangles, ax::Mat4(), 0);
    EXPECT_EQ(a.getMaterialID(), b.getMaterialID());
    const auto& descriptor = a.getPipelineDescriptor().blendDescriptor;
    EXPECT_TRUE(descriptor.blendEnabled);
    EXPECT_EQ(descriptor.sourceRGBBlendFactor, BlendFactor::SRC_ALPHA);
    EXPECT_EQ(descriptor.sourceAlphaBlendFactor, BlendFactor::SRC_ALPHA);
    EXPECT_EQ(descriptor.destinationRGBBlendFactor, BlendFactor::ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(descriptor.destinationAlphaBlendFactor, BlendFactor::ONE_MINUS_SRC_ALPHA);

    // Initialising b again with only the destination factor changed must replace its id; a still
    // has the id from the first blend.
    b.init(0.0f, texture, BlendFunc{BlendFactor::SRC_ALPHA, BlendFactor::ONE}, triangles, ax::Mat4(), 0);
    EXPECT_NE(a.getMaterialID(), b.getMaterialID());
}

TEST(RenderCommand, RenderAs3DWithoutAVisitingCameraKeepsItsDepth)
{
    ax::CallbackCommand command;
    // Set before init on purpose: with flags 8 and no visiting camera, init has no camera to
    // measure a depth from and must leave this 4 in place.
    command.setDepth(4.0f);
    ax::Mat4 mv;
    command.init(2.0f, mv, 8);
    EXPECT_TRUE(command.is3D());
    EXPECT_EQ(command.getDepth(), 4.0f);
    EXPECT_EQ(command.getGlobalOrder(), 2.0f);
    // The same command is reused with flags 0, so init has to clear both the 3D state and the
    // depth left by the previous call.
    command.init(0.0f, mv, 0);
    EXPECT_FALSE(command.is3D());
    EXPECT_EQ(command.getDepth(), 0.0f);
}

// The growth checks of the shared quad indices from a process-wide start: empty on success,
// else what went wrong.
std::string quadCommandGrowthFromScratch()
{
    // A count of -1 means that no quad command has built the array yet. Failures are returned as
    // text instead of using EXPECT, because the caller runs this in a child process and reports
    // through its exit code.
    if (ax::QuadCommand::getSharedIndexCount() != -1)
        return "the shared array exists before the first quad command";
    std::vector<ax::PosColorTexQuad> quads(600);
    auto first = std::make_unique<ax::QuadCommand>();
    // Ten quads need only 60 indices, yet the first array is expected to hold 2560.
    first->init(0.0f, nullptr, BlendFunc{}, quads.data(), 10, ax::Mat4(), 0);
    if (ax::QuadCommand::getSharedIndexCount() != 2560)
        return "first count " + std::to_string(ax::QuadCommand::getSharedIndexCount()) + ", expected 2560";
    const uint16_t* initial = ax::QuadCommand::getSharedIndices();
    // Each quad takes six indices over its four vertices, in the pattern 0 1 2 and 3 2 1, with 4
    // added per quad: the second one starts at 4.
    const uint16_t expected[12] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
    if (std::memcmp(initial, expected, sizeof(expected)) != 0)
        return "the first twelve indices are not 0 1 2 3 2 1 4 5 6 7 6 5";
    if (first->getIndices() != initial)
        return "the first command does not draw from the shared array";

    // 500 quads need 3000 indices, more than the 2560 present. The new array gets a quarter on top
    // of the need: 3000 + 750 = 3750.
    ax::QuadCommand second;
    second.init(0.0f, nullptr, BlendFunc{}, quads.data(), 500, ax::Mat4(), 0); // 3000 indices
    if (ax::QuadCommand::getSharedIndexCount() != 3750)
        return "grown count " + std::to_string(ax::QuadCommand::getSharedIndexCount()) + ", expected 3750";
    if (ax::QuadCommand::getSharedIndices() == initial)
        return "the grown array is the first one";
    // The first command, queued earlier in a frame, still reads its indices.
    if (std::memcmp(first->getIndices(), expected, sizeof(expected)) != 0)
        return "the first command's indices changed when the array grew";
    return {};
}

TEST(QuadCommand, SharedIndicesGrowByAQuarterAndOldArraysStayAlive)
{
    // The shared array is process-wide: the checks run in a fresh run of this program (the
    // threadsafe death-test style re-executes it for this test alone), whatever ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's stderr must match the success text and its exit code must be 0. On failure the
    // printed reason shows up in the test's output. _Exit ends the child at once, without running
    // static destructors.
    EXPECT_EXIT(
        {
            const std::string why = quadCommandGrowthFromScratch();
            std::fprintf(stderr, "%s\n", why.empty() ? "quad growth ok" : why.c_str());
            std::_Exit(why.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "quad growth ok");
}

TEST(QuadCommand, SharedIndicesNeverExceed65536AndLongRunsKeepTheirCount)
{
    std::vector<ax::PosColorTexQuad> quads(20000);
    ax::QuadCommand command;
    // 20,000 quads want 120,000 indices and 80,000 vertices, beyond what a 16-bit index can
    // address. The shared array stops at 65,536 entries, while the command still reports its full
    // counts.
    command.init(0.0f, nullptr, BlendFunc{}, quads.data(), quads.size(), ax::Mat4(), 0);
    EXPECT_EQ(ax::QuadCommand::getSharedIndexCount(), 65536);
    EXPECT_EQ(command.getQuadCount(), 20000u);
    EXPECT_EQ(command.getVertexCount(), 80000u);
    EXPECT_EQ(command.getIndexCount(), 120000u);
    const uint16_t* shared = ax::QuadCommand::getSharedIndices();
    // The last complete group of six addresses quad 10,921.
    EXPECT_EQ(shared[6 * 10921], 4 * 10921);
    EXPECT_EQ(shared[6 * 10921 + 5], 4 * 10921 + 1);
}

TEST(GroupCommand, ReinitialisedEveryFrameItKeepsItsQueueAndGivesItBackOnDestruction)
{
    // Declared before the groups so that it is destroyed after them; they hand their queue ids
    // back to the manager it provides.
    auto renderer = std::make_unique<ax::Renderer>();
    auto* manager = renderer->getGroupCommandManager();
    int queueOfFirst = -1;
    {
        // The scope ends both groups in reverse order of declaration: second gives back id 2, then
        // first gives back id 1. The third group must therefore receive 1.
        ax::GroupCommand first(manager);
        queueOfFirst = first.getRenderQueueID();
        EXPECT_EQ(queueOfFirst, 1);
        for (int frame = 0; frame < 3; ++frame)
        {
            first.init(0.0f);
            EXPECT_EQ(first.getRenderQueueID(), queueOfFirst);
        }
        ax::GroupCommand second(manager);
        EXPECT_EQ(second.getRenderQueueID(), 2);
    }
    // Both ids are free again: the last one given back comes out first.
    ax::GroupCommand third(manager);
    EXPECT_EQ(third.getRenderQueueID(), queueOfFirst);
}

TEST(GroupCommand, OutlivingItsRendererIsSafe)
{
    auto renderer = std::make_unique<ax::Renderer>();
    auto group = std::make_unique<ax::GroupCommand>(renderer->getGroupCommandManager());
    // Takes the group manager's owner away while the group still holds a queue id. There is no
    // EXPECT below: init and the destructor must simply get through without touching a destroyed
    // manager.
    renderer.reset();
    group->init(0.0f);
    group.reset();
}

TEST(CustomCommand, SetBuffersRetainAndMovingHandsThemOver)
{
    vorn::test::HiddenGLContext context;
    ASSERT_TRUE(context.ok());
    // Drops a driver left by an earlier test, so that getInstance below builds one for the context
    // just created.
    ax::backend::DriverBase::destroyInstance();
    {
        auto* buffer = ax::backend::DriverBase::getInstance()->newBuffer(64, ax::backend::BufferType::VERTEX,
                                                                         ax::backend::BufferUsage::STATIC);
        auto* indices = ax::backend::DriverBase::getInstance()->newBuffer(64, ax::backend::BufferType::INDEX,
                                                                          ax::backend::BufferUsage::STATIC);
        ax::CustomCommand command;
        command.setVertexBuffer(buffer);
        // Setting the same buffer again must not add a second reference: one from newBuffer and
        // one from the command make 2.
        command.setVertexBuffer(buffer);
        command.setIndexBuffer(indices, ax::backend::IndexFormat::U_INT);
        EXPECT_EQ(buffer->getReferenceCount(), 2u);
        EXPECT_EQ(indices->getReferenceCount(), 2u);
        EXPECT_EQ(command.getIndexSize(), 4u);

        // The move hands over the command's reference, so the count stays at 2 and the source is
        // left with a null buffer.
        ax::CustomCommand moved(std::move(command));
        EXPECT_EQ(command.getVertexBuffer(), nullptr);
        EXPECT_EQ(moved.getVertexBuffer(), buffer);
        EXPECT_EQ(buffer->getReferenceCount(), 2u);

        // The new index buffer replaces the one that was set, whose count falls from 2 to 1, the
        // test's own. Thirty 16-bit indices take 60 bytes.
        moved.createIndexBuffer(ax::backend::IndexFormat::U_SHORT, 30, ax::backend::BufferUsage::DYNAMIC);
        EXPECT_EQ(indices->getReferenceCount(), 1u);
        EXPECT_EQ(moved.getIndexSize(), 2u);
        EXPECT_EQ(moved.getIndexDrawCount(), 30u);
        ASSERT_NE(moved.getIndexBuffer(), nullptr);
        EXPECT_EQ(moved.getIndexBuffer()->getSize(), 60u);
        // Gives up the test's references. The moved command still holds the vertex buffer until
        // the scope closes, which has to happen before the driver is destroyed.
        buffer->release();
        indices->release();
    }
    ax::backend::DriverBase::destroyInstance();
}

using RenderCommandFrames = vorn::test::RendererGLFixture;

TEST_F(RenderCommandFrames, SteadyFramesAllocateNothing)
{
    // No texture bound: the command buffer's texture binding builds a unit list per draw,
    // which is the backend's cost, not the renderer's.
    auto* program = _programState->getProgram();
    auto* bare = new ax::backend::ProgramState(program);
    const ax::Mat4 identity;
    bare->setUniform(bare->getUniformLocation(ax::backend::Uniform::MVP_MATRIX), identity.m,
                     sizeof(identity.m));
    bare->updateBatchId();
    auto quads = makeQuads(40, ax::Color4B(255, 255, 255, 255));
    const BlendFunc blend{BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA};
    // Created once, outside the frame, because addCommand is given their addresses. The vector
    // must not be resized while a frame is being built.
    std::vector<ax::QuadCommand> commands(40);
    ax::CustomCommand custom;
    custom.createVertexBuffer(sizeof(ax::PosColorTexVertex), 4, ax::backend::BufferUsage::STATIC);
    custom.updateVertexBuffer(quads[0].vertices, sizeof(quads[0].vertices));
    custom.setDrawType(ax::CustomCommand::DrawType::ARRAY);
    custom.setPrimitiveType(ax::backend::PrimitiveType::TRIANGLE_STRIP);
    custom.getPipelineDescriptor().programState = bare;
    int callbacks = 0;

    auto frame = [&]
    {
        _renderer->beginFrame();
        _renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
        for (std::size_t i = 0; i < commands.size(); ++i)
        {
            commands[i].getPipelineDescriptor().programState = bare;
            // The global order cycles through -1, 0 and 1, so the quads are spread over negative,
            // zero and positive orders: 14, 13 and 13 of the 40.
            commands[i].init(static_cast<float>(i % 3) - 1.0f, _texture, blend, &quads[i], 1, ax::Mat4(), 0);
            _renderer->addCommand(&commands[i]);
        }
        ax::GroupCommand* group = _renderer->getNextGroupCommand();
        group->init(0.0f);
        _renderer->addCommand(group);
        // Commands added from here until popGroup go into the group's queue. The pop has to come
        // before render, so that pushes and pops are balanced when the next frame starts.
        _renderer->pushGroup(group->getRenderQueueID());
        custom.init(0.0f);
        _renderer->addCommand(&custom);
        _renderer->addCallbackCommand([&callbacks] { ++callbacks; }, 1.0f);
        _renderer->popGroup();
        _renderer->render();
        _renderer->endFrame();
    };
    // Two uncounted frames let storage that is built or grown on first use reach its working size;
    // the third repeats the same work.
    frame();
    frame();
    renderCommandTestAllocations = 0;
    renderCommandTestCounting = true;
    frame();
    // Switched off before the checks, because the test framework may allocate while it evaluates
    // or reports them.
    renderCommandTestCounting = false;
    EXPECT_EQ(renderCommandTestAllocations.load(), 0);
    // One callback for each of the three frames shows that the group's contents were really run.
    EXPECT_EQ(callbacks, 3);
    EXPECT_GT(_renderer->getDrawnBatches(), 0u);
    bare->release();
}

TEST_F(RenderCommandFrames, SteadyFramesOfTexturedSpritesAllocateNothing)
{
    // Sprites as a scene draws them: each textured, plain or in a batch node, standing still or
    // moving every frame. Frames after the first two allocate nothing.
    vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 64, 64);
    std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    auto* texture = new ax::Texture2D();
    ASSERT_TRUE(texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                                      ax::backend::PixelFormat::RGBA8, 4, 4, false));
    struct Case
    {
        const char* what;
        bool batched;
        bool moving;
    };
    for (const Case& c : {Case{"plain, still", false, false}, Case{"plain, moving", false, true},
                          Case{"batched, still", true, false}, Case{"batched, moving", true, true}})
    {
        auto* root = new ax::Node();
        ax::Node* parent = root;
        if (c.batched)
        {
            // Room for 16 quads covers the 12 sprites, so the batch need not grow.
            parent = ax::SpriteBatchNode::createWithTexture(texture, 16);
            root->addChild(parent);
        }
        std::vector<ax::Sprite*> sprites;
        for (int i = 0; i < 12; ++i)
        {
            auto* sprite = new ax::Sprite();
            ASSERT_TRUE(sprite->initWithTexture(texture, ax::Rect(0, 0, 4, 4))) << c.what;
            sprite->setPosition(ax::Vec2(4.0f * static_cast<float>(i), 8.0f));
            parent->addChild(sprite);
            sprites.push_back(sprite);
            // Leaves the parent as the sprite's owner. The pointers kept in the vector are valid
            // only until the root is released.
            sprite->release();
        }
        int step = 0;
        auto frame = [&]
        {
            ++step;
            if (c.moving)
            {
                for (std::size_t i = 0; i < sprites.size(); ++i)
                    sprites[i]->setPosition(
                        ax::Vec2(static_cast<float>(step % 7) + 4.0f * static_cast<float>(i), 8.0f));
            }
            _renderer->beginFrame();
            _renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0,
                             -10000.0f);
            root->visit(_renderer.get(), ax::Mat4(), 0);
            _renderer->render();
            _renderer->endFrame();
        };
        frame();
        frame();
        // Clears what the warm-up frames drew, so that the vertex check speaks for the two counted
        // frames: 2 frames * 12 sprites * 4 vertices = 96.
        _renderer->clearDrawStats();
        renderCommandTestAllocations = 0;
        renderCommandTestCounting = true;
        frame();
        frame();
        renderCommandTestCounting = false;
        EXPECT_EQ(renderCommandTestAllocations.load(), 0) << c.what;
        EXPECT_GT(_renderer->getDrawnBatches(), 0u) << c.what;
        EXPECT_GE(_renderer->getDrawnVertices(), 2u * 12u * 4u) << c.what;
        // The tree goes first, then the pool gives up its reference to the autoreleased batch
        // node, so that one case leaves no nodes behind for the next.
        root->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    texture->release();
    ax::Director::destroyInstance();
}

using RenderCommandDirectorFrames = vorn::test::DirectorGLFixture;

TEST_F(RenderCommandDirectorFrames, SteadyDirectorFramesOfASpriteFieldAllocateNothing)
{
    // The whole frame the Director runs: its events, the scheduler, the scene's camera pass,
    // culling, batching and drawing, with textured sprites moving every frame, plain and in a
    // batch node.
    std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    auto* texture = new ax::Texture2D();
    ASSERT_TRUE(texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                                      ax::backend::PixelFormat::RGBA8, 4, 4, false));
    // Every fourth of the 200 sprites goes into the batch, 50 in all, which fits the capacity of
    // 64.
    auto* batch = ax::SpriteBatchNode::createWithTexture(texture, 64);
    _scene->addChild(batch);
    std::vector<ax::Sprite*> sprites;
    for (int i = 0; i < 200; ++i)
    {
        ax::Sprite* sprite = ax::Sprite::createWithTexture(texture);
        if (i % 4 == 0)
            batch->addChild(sprite);
        else
            _scene->addChild(sprite);
        sprites.push_back(sprite);
    }
    texture->release();
    int step = 0;
    auto moveAndDraw = [&]
    {
        ++step;
        // Both coordinates wrap within -3 to 66. Sprite 10 at step 1 gets x = (70 + 1) % 70 - 3 =
        // -2 and y = (30 + 2) % 70 - 3 = 29, so every sprite changes place in each frame.
        for (std::size_t i = 0; i < sprites.size(); ++i)
            sprites[i]->setPosition(
                ax::Vec2(static_cast<float>((i * 7 + static_cast<std::size_t>(step)) % 70) - 3.0f,
                         static_cast<float>((i * 3 + 2 * static_cast<std::size_t>(step)) % 70) - 3.0f));
        frame();
    };
    for (int i = 0; i < 3; ++i)
        moveAndDraw();
    // Drops the pool's references to the batch node and sprites made during setup, before counting
    // starts. Their parents keep them alive, so the pointers in the vector stay usable.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    renderCommandTestAllocations = 0;
    renderCommandTestCounting = true;
    moveAndDraw();
    moveAndDraw();
    renderCommandTestCounting = false;
    EXPECT_EQ(renderCommandTestAllocations.load(), 0);
    EXPECT_GT(_director->getRenderer()->getDrawnBatches(), 0u);
    EXPECT_GT(_director->getRenderer()->getDrawnVertices(), 0u);
}

} // namespace
