#include "engine/renderer/RenderTexture.h"

#include "engine/2d/Sprite.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/RenderTarget.h"
#include "engine/renderer/backend/Texture.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using ax::Color4B;
using ax::RefPtr;
using ax::RenderTexture;
using ax::backend::PixelFormat;
using ax::backend::TargetBufferFlags;
using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;
using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::solidSprite;

class RenderTextureTest : public vorn::test::DirectorGLFixture
{
protected:
    // The texture's pixels through newImage; empty when the callback got no image.
    static std::vector<uint8_t> readBack(RenderTexture* rt, bool eager, int* width = nullptr,
                                         int* height = nullptr)
    {
        std::vector<uint8_t> pixels;
        int calls = 0;
        rt->newImage(
            [&](RefPtr<ax::Image> image)
            {
                ++calls;
                if (!image)
                    return;
                pixels.assign(image->pixelData(), image->pixelData() + image->pixelDataLength());
                if (width)
                    *width = image->getWidth();
                if (height)
                    *height = image->getHeight();
            },
            eager);
        EXPECT_EQ(calls, 1);
        return pixels;
    }

    // A 32x32 render texture at the window's origin drawing a red 8x8 square at (4, 4) and a
    // green 8x16 one at (20, 10) over blue, each frame.
    RenderTexture* makeAutoDrawn()
    {
        RenderTexture* rt = RenderTexture::create(32, 32);
        rt->setAutoDraw(true);
        rt->setClearFlags(TargetBufferFlags::COLOR0);
        rt->setClearColor(ax::Color4F(0.0f, 0.0f, 1.0f, 1.0f));
        ax::Sprite* red = solidSprite(8, 8, Color4B(255, 0, 0, 255));
        red->setPosition(4.0f, 4.0f);
        rt->addChild(red);
        ax::Sprite* green = solidSprite(8, 16, Color4B(0, 255, 0, 255));
        green->setPosition(20.0f, 10.0f);
        rt->addChild(green);
        _scene->addChild(rt);
        return rt;
    }

    // What makeAutoDrawn draws at texture pixel (x, y), y counted from the bottom.
    static Color4B expectedAutoDrawn(int x, int y)
    {
        if (x >= 4 && x < 12 && y >= 4 && y < 12)
            return Color4B(255, 0, 0, 255);
        if (x >= 20 && x < 28 && y >= 10 && y < 26)
            return Color4B(0, 255, 0, 255);
        return Color4B(0, 0, 255, 255);
    }
};

TEST_F(RenderTextureTest, SharedCreateSetsSizeSpriteAndDepthStencil)
{
    RenderTexture* rt = RenderTexture::create(100, 50, true);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getContentSize(), ax::Size(100.0f, 50.0f));
    ax::Sprite* sprite = rt->getSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getPosition(), ax::Vec2(50.0f, 25.0f));
    EXPECT_EQ(sprite->getAnchorPoint(), ax::Vec2(0.5f, 0.5f));
    EXPECT_TRUE(sprite->isFlippedY());
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 100);
    EXPECT_EQ(sprite->getTexture()->getPixelsHigh(), 50);
    // The colour texture is premultiplied: the sprite blends and fades accordingly.
    EXPECT_TRUE(sprite->getTexture()->hasPremultipliedAlpha());
    EXPECT_EQ(sprite->getBlendFunc().src, ax::backend::BlendFactor::ONE);
    EXPECT_EQ(sprite->getBlendFunc().dst, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(sprite->isOpacityModifyRGB());

    EXPECT_TRUE(rt->isSharedRenderTarget());
    EXPECT_EQ(rt->getRenderTarget(), _director->getRenderer()->getOffscreenRenderTarget());
    const auto& depth = rt->getRenderTarget()->getDepthAttachment();
    ASSERT_NE(depth.texture, nullptr);
    EXPECT_EQ(depth.texture->getTextureFormat(), PixelFormat::D24S8);
    EXPECT_EQ(rt->getRenderTarget()->getStencilAttachment().texture, depth.texture);
    EXPECT_EQ(rt->getRenderTarget()->getColorAttachment(0).texture,
              sprite->getTexture()->getBackendTexture());

    RenderTexture* own = RenderTexture::create(16, 8, PixelFormat::RGBA8);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->isSharedRenderTarget());
    EXPECT_EQ(own->getRenderTarget()->getDepthAttachment().texture, nullptr);
    RenderTexture* withDepth = RenderTexture::create(16, 8, PixelFormat::RGBA8, PixelFormat::D24S8);
    ASSERT_NE(withDepth, nullptr);
    EXPECT_FALSE(withDepth->isSharedRenderTarget());
    EXPECT_NE(withDepth->getRenderTarget()->getDepthAttachment().texture, nullptr);

    vorn::test::LogCapture log;
    EXPECT_EQ(RenderTexture::create(-1, 8), nullptr);
    EXPECT_TRUE(log.contains("refused the size -1x8", 4)) << log.text();
    // The renderer's pooled commands go back to their pool only once rendered.
    frame();
}

TEST_F(RenderTextureTest, ClearFlagsFollowTheDepthStencilTexture)
{
    RenderTexture* colourOnly = RenderTexture::create(8, 8);
    RenderTexture* withDepth = RenderTexture::create(8, 8, PixelFormat::RGBA8, PixelFormat::D24S8);
    struct Case
    {
        RenderTexture* rt;
        TargetBufferFlags set;
        TargetBufferFlags stored;
    } cases[] = {
        {colourOnly, TargetBufferFlags::DEPTH, TargetBufferFlags::COLOR0},
        {colourOnly, TargetBufferFlags{}, TargetBufferFlags{}},
        {withDepth, TargetBufferFlags::DEPTH, TargetBufferFlags::DEPTH},
        {withDepth, TargetBufferFlags::ALL, TargetBufferFlags::ALL},
    };
    for (const Case& c : cases)
    {
        c.rt->setClearFlags(c.set);
        EXPECT_EQ(c.rt->getClearFlags(), c.stored) << static_cast<int>(c.set);
    }

    // clearDepth and clearStencil only record; beginWithClear replaces them with its own.
    colourOnly->clearDepth(0.5f);
    colourOnly->clearStencil(7);
    EXPECT_EQ(colourOnly->getClearDepth(), 0.5f);
    EXPECT_EQ(colourOnly->getClearStencil(), 7);

    ax::Renderer* renderer = _director->getRenderer();
    colourOnly->beginWithClear(1.0f, 0.0f, 0.0f, 1.0f, 0.25f, 3);
    colourOnly->end();
    EXPECT_EQ(colourOnly->getClearDepth(), 0.25f);
    EXPECT_EQ(colourOnly->getClearStencil(), 3);
    // Without a depth-stencil texture only the colour is cleared.
    EXPECT_EQ(colourOnly->getClearFlags(), TargetBufferFlags::COLOR0);
    EXPECT_EQ(renderer->getClearFlag(), TargetBufferFlags::COLOR0);

    struct Short
    {
        int arguments;
        TargetBufferFlags flags;
    } forms[] = {{4, TargetBufferFlags::COLOR0},
                 {5, TargetBufferFlags::COLOR0 | TargetBufferFlags::DEPTH},
                 {6, TargetBufferFlags::ALL}};
    for (const Short& form : forms)
    {
        if (form.arguments == 4)
            withDepth->beginWithClear(0.0f, 1.0f, 0.0f, 1.0f);
        else if (form.arguments == 5)
            withDepth->beginWithClear(0.0f, 1.0f, 0.0f, 1.0f, 0.75f);
        else
            withDepth->beginWithClear(0.0f, 1.0f, 0.0f, 1.0f, 0.75f, 9);
        withDepth->end();
        EXPECT_EQ(renderer->getClearFlag(), form.flags) << form.arguments;
        EXPECT_EQ(withDepth->getClearStencil(), form.arguments == 6 ? 9 : 0) << form.arguments;
    }
    // Begins and ends paired up: the matrix stacks are back to one entry.
    EXPECT_EQ(_director->getMatrixStackDepth(ax::MatrixStackType::MATRIX_STACK_PROJECTION), 1u);
    EXPECT_EQ(_director->getMatrixStackDepth(ax::MatrixStackType::MATRIX_STACK_MODELVIEW), 1u);
    // The renderer's pooled commands go back to their pool only once rendered.
    frame();
}

TEST_F(RenderTextureTest, ClearsTakeEffectWhenRendered)
{
    RenderTexture* rt = RenderTexture::create(4, 4);
    _scene->addChild(rt);
    frame();
    // The first clear leaves the texture transparent.
    EXPECT_EQ(readBack(rt, true), std::vector<uint8_t>(4 * 4 * 4, 0));

    rt->clear(1.0f, 0.0f, 0.0f, 1.0f);
    rt->clearDepth(0.5f);
    EXPECT_EQ(readBack(rt, true), std::vector<uint8_t>(4 * 4 * 4, 0)) << "queued, not done";
    frame();
    const std::vector<uint8_t> pixels = readBack(rt, true);
    ASSERT_EQ(pixels.size(), 4u * 4 * 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pixelAt(pixels.data(), 4, i % 4, i / 4), Color4B(255, 0, 0, 255)) << i;
}

TEST_F(RenderTextureTest, AutoDrawnChildrenMatchTheReferenceAndOnlyTheSpriteShowsThem)
{
    RenderTexture* rt = makeAutoDrawn();
    rt->getSprite()->setVisible(false);
    frame();

    // Nothing reaches the window while the sprite is hidden: the children went to the texture.
    const std::vector<uint8_t> window = windowPixels();
    ASSERT_EQ(window.size(), 64u * 64 * 4);
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(pixelAt(window.data(), 64, i % 64, i / 64), Color4B(0, 0, 0, 255)) << i;

    int width = 0;
    int height = 0;
    const std::vector<uint8_t> pixels = readBack(rt, false, &width, &height);
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 32);
    int wrong = 0;
    for (int row = 0; row < 32; ++row)
        for (int x = 0; x < 32; ++x)
        {
            const Color4B expected = expectedAutoDrawn(x, 31 - row);
            const Color4B actual = pixelAt(pixels.data(), 32, x, row);
            // Whole-pixel edges: a step of rounding at most.
            if (!near(actual, expected, 1) && wrong++ < 5)
                ADD_FAILURE() << "at " << x << "," << row << ": " << describe(actual) << " expected "
                              << describe(expected);
        }
    EXPECT_EQ(wrong, 0);

    // Shown, the sprite puts the texture upright at the render texture's place.
    rt->getSprite()->setVisible(true);
    frame();
    const std::vector<uint8_t> shown = windowPixels();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const Color4B expected = x < 32 && y < 32 ? expectedAutoDrawn(x, y) : Color4B(0, 0, 0, 255);
            const Color4B actual = pixelAt(shown.data(), 64, x, 63 - y);
            if (!near(actual, expected, 1) && wrong++ < 5)
                ADD_FAILURE() << "window " << x << "," << y << ": " << describe(actual) << " expected "
                              << describe(expected);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RenderTextureTest, EagerReadIsBottomRowFirstDeferredTopRowFirst)
{
    RenderTexture* rt = makeAutoDrawn();
    frame();
    const std::vector<uint8_t> eager = readBack(rt, true);
    const std::vector<uint8_t> deferred = readBack(rt, false);
    ASSERT_EQ(eager.size(), 32u * 32 * 4);
    ASSERT_EQ(deferred.size(), eager.size());
    // Row 4 from the bottom crosses the red square.
    EXPECT_EQ(pixelAt(eager.data(), 32, 5, 4), Color4B(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(deferred.data(), 32, 5, 31 - 4), Color4B(255, 0, 0, 255));
    for (int row = 0; row < 32; ++row)
        ASSERT_TRUE(std::equal(eager.begin() + row * 128, eager.begin() + row * 128 + 128,
                               deferred.begin() + (31 - row) * 128))
            << "row " << row;

    // A render texture that was never initialised has nothing to read: no call at all.
    auto* blank = new RenderTexture();
    int calls = 0;
    blank->newImage([&](RefPtr<ax::Image>) { ++calls; }, true);
    blank->newImage([&](RefPtr<ax::Image>) { ++calls; }, false);
    EXPECT_EQ(calls, 0);
    blank->release();
}

TEST_F(RenderTextureTest, SharedRenderTexturesDrawIntoTheirOwnTextures)
{
    // Both use the one off-screen target; the second one's attachments are on it last.
    RenderTexture* left = RenderTexture::create(16, 16, true);
    RenderTexture* right = RenderTexture::create(16, 16, true);
    left->setPosition(0.0f, 0.0f);
    right->setPosition(32.0f, 0.0f);
    _scene->addChild(left);
    _scene->addChild(right);
    left->clear(1.0f, 0.0f, 0.0f, 1.0f);
    right->clear(0.0f, 1.0f, 0.0f, 1.0f);
    frame();

    const std::vector<uint8_t> window = windowPixels();
    EXPECT_EQ(describe(pixelAt(window.data(), 64, 8, 63 - 8)), describe(Color4B(255, 0, 0, 255)));
    EXPECT_EQ(describe(pixelAt(window.data(), 64, 40, 63 - 8)), describe(Color4B(0, 255, 0, 255)));
}

TEST_F(RenderTextureTest, SaveToFileChoosesTheFormatByName)
{
    RenderTexture* rt = makeAutoDrawn();
    frame();
    struct Case
    {
        const char* name;
        bool rgba;
        const char* identified; // empty: nothing written
    } cases[] = {
        {"shot.PNG", true, "PNG 32 32 srgba"},
        {"opaque.png", false, "PNG 32 32 srgb"},
        {"shot.jpg", true, "JPEG 32 32 srgb"},
        {"shot.bmp", true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vorn::test::LogCapture log;
        std::vector<std::string> answers;
        EXPECT_TRUE(rt->saveToFile(c.name, c.rgba,
                                   [&](RenderTexture* self, std::string_view path)
                                   {
                                       EXPECT_EQ(self, rt);
                                       answers.emplace_back(path);
                                   }));
        EXPECT_TRUE(answers.empty()) << "saved before the renderer reached it";
        frame();
        ASSERT_EQ(answers, std::vector<std::string>{_dir.file(c.name)});
        auto identified = runCommand("identify -format '%m %w %h %[channels]' " +
                                     shellQuote(_dir.file(c.name)) + " 2>/dev/null");
        EXPECT_EQ(identified.output, c.identified);
        if (*c.identified == '\0')
        {
            EXPECT_TRUE(log.contains("saveToFile no support file extension")) << log.text();
        }
    }
    // The picture itself, read by ImageMagick: red square, top row first.
    auto raw = runCommand("convert " + shellQuote(_dir.file("shot.PNG")) + " -depth 8 rgba:-");
    ASSERT_EQ(raw.output.size(), 32u * 32 * 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(raw.output.data());
    EXPECT_EQ(pixelAt(bytes, 32, 5, 31 - 5), Color4B(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(bytes, 32, 21, 31 - 20), Color4B(0, 255, 0, 255));
    EXPECT_EQ(pixelAt(bytes, 32, 0, 0), Color4B(0, 0, 255, 255));
}

// A name the file system would refuse is refused at the call, with one line that does not
// carry a 16 MiB name whole; a name within the limits is queued.
TEST_F(RenderTextureTest, SaveNamesPastTheFileSystemsLimitAreRefused)
{
    RenderTexture* rt = makeAutoDrawn();
    frame();
    std::string deep;
    while (deep.size() < PATH_MAX)
        deep += "d/";
    const struct
    {
        std::string name;
        bool queued;
    } cases[] = {
        {std::string(NAME_MAX - 4, 'a') + ".png", true},
        {std::string(NAME_MAX - 3, 'a') + ".png", false},
        {"sub/" + std::string(NAME_MAX + 1, 'b') + "/x.png", false},
        {deep + "x.png", false},
        {std::string(16 << 20, 'c') + ".png", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name.size());
        vorn::test::LogCapture log;
        EXPECT_EQ(rt->saveToFile(c.name, true), c.queued);
        EXPECT_EQ(rt->saveToFileAsNonPMA(c.name, true), c.queued);
        EXPECT_EQ(
            log.contains("RenderTexture::saveToFile: a name of " + std::to_string(c.name.size()) + " bytes"),
            !c.queued)
            << log.text();
        EXPECT_LT(log.text().size(), 2000u);
        frame();
    }
}

// What the queued work of a save throws fails that save with one line; the frame goes on.
TEST_F(RenderTextureTest, AThrowInAQueuedSaveFailsThatSaveOnly)
{
    RenderTexture* rt = makeAutoDrawn();
    frame();
    vorn::test::LogCapture log;
    EXPECT_TRUE(rt->saveToFile(
        "thrown.png", true, [](RenderTexture*, std::string_view) { throw std::runtime_error("no room"); }));
    frame();
    EXPECT_TRUE(log.contains("RenderTexture::saveToFile: the save to \"" + _dir.file("thrown.png") +
                             "\" failed: no room"))
        << log.text();
    std::vector<std::string> answers;
    EXPECT_TRUE(rt->saveToFile("after.png", true,
                               [&](RenderTexture*, std::string_view path) { answers.emplace_back(path); }));
    frame();
    EXPECT_EQ(answers, std::vector<std::string>{_dir.file("after.png")});
}

TEST_F(RenderTextureTest, QueuedStepsHoldTheRenderTextureUntilTheRendererRanThem)
{
    // A script saves (or draws into) a render texture and drops it in the same update; the
    // frame's render still reaches the steps it queued.
    RenderTexture* rt = makeAutoDrawn();
    frame();
    ASSERT_EQ(rt->getReferenceCount(), 1u) << "the scene is the only owner";
    std::vector<std::string> answers;
    rt->saveToFile("late.png", true,
                   [&](RenderTexture*, std::string_view path) { answers.emplace_back(path); });
    rt->begin();
    rt->end();
    EXPECT_EQ(rt->getReferenceCount(), 4u) << "the save, begin and end steps each hold it";
    rt->removeFromParent();
    frame();

    ASSERT_EQ(answers, std::vector<std::string>{_dir.file("late.png")});
    auto identified = runCommand("identify -format '%m %w %h' " + shellQuote(_dir.file("late.png")));
    EXPECT_EQ(identified.output, "PNG 32 32");
}

TEST_F(RenderTextureTest, SaveAsNonPMAReversesThePremultipliedAlphaOnAJob)
{
    RenderTexture* rt = RenderTexture::create(4, 4);
    rt->setAutoDraw(true);
    rt->setClearFlags(TargetBufferFlags::COLOR0);
    // Cleared colours land unchanged: read as premultiplied, (102, 51, 26, 128) stands for
    // (204, 102, 52) at half alpha (c x 255 / a, rounded up).
    rt->setClearColor(ax::Color4F(0.4f, 0.2f, 0.1f, 0.5f));
    _scene->addChild(rt);
    frame();

    struct Case
    {
        const char* name;
        bool nonPMA;
        Color4B expected;
    } cases[] = {
        {"plain.png", false, Color4B(102, 51, 26, 128)},
        {"straight.png", true, Color4B(204, 102, 52, 128)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int answers = 0;
        auto count = [&](RenderTexture*, std::string_view) { ++answers; };
        if (c.nonPMA)
            rt->saveToFileAsNonPMA(c.name, true, count);
        else
            rt->saveToFile(c.name, true, count);
        ASSERT_TRUE(framesUntil([&] { return answers > 0; }));
        EXPECT_EQ(answers, 1);
        auto raw = runCommand("convert " + shellQuote(_dir.file(c.name)) + " -depth 8 rgba:-");
        ASSERT_EQ(raw.output.size(), 4u * 4 * 4);
        const Color4B actual = pixelAt(reinterpret_cast<const uint8_t*>(raw.output.data()), 4, 1, 1);
        // Clear values round to the nearest byte on the GPU: one step either way.
        EXPECT_TRUE(near(actual, c.expected, 1)) << describe(actual) << " expected " << describe(c.expected);
    }
}

} // namespace

// Each save in flight holds a copy of its texture until the file is written; a script that
// queues saves faster than the frames write them is refused past the bound, one line a save,
// instead of filling the memory. Run in a child whose address space could not hold 10,000
// copies of a 256x256 texture (one malloc arena, so that the cap measures what is allocated,
// not the arenas each job worker reserves).
TEST(RenderTextureSaveBoundTest, TenThousandQueuedSavesStayWithinTheBound)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address-space cap leaves no room for the sanitizer's shadow memory";
#endif
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_RT_SAVE_BOUND_CHILD=1 MALLOC_ARENA_MAX=1",
                            "RenderTextureTest.TenThousandQueuedSavesStayWithinTheBoundChild");
    EXPECT_EQ(child.status, 0) << child.output.substr(0, 20000);
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test."), std::string::npos) << child.output.substr(0, 20000);
}

TEST_F(RenderTextureTest, TenThousandQueuedSavesStayWithinTheBoundChild)
{
    if (!std::getenv("VORN_RT_SAVE_BOUND_CHILD"))
        GTEST_SKIP() << "runs in the child process of RenderTextureSaveBoundTest";
    constexpr int kSide = 256;
    constexpr uint64_t kBytes = uint64_t{kSide} * kSide * 4;
    constexpr int kSaves = 10000;
    constexpr int kTaken = static_cast<int>(RenderTexture::kSaveBytesInFlightLimit / kBytes);
    static_assert(kTaken < kSaves);
    RenderTexture* rt = RenderTexture::create(kSide, kSide);
    ASSERT_NE(rt, nullptr);
    rt->setAutoDraw(true);
    rt->setClearFlags(TargetBufferFlags::COLOR0);
    rt->setClearColor(ax::Color4F(0.4f, 0.2f, 0.1f, 0.5f));
    _scene->addChild(rt);
    frame();
    // Twice the bound: 10,000 copies would take 2.5 GiB.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{1} << 29));

    int answers = 0;
    auto count = [&](RenderTexture*, std::string_view) { ++answers; };
    int taken = 0;
    vorn::test::LogCapture log;
    for (int i = 0; i < kSaves; ++i)
        taken += rt->saveToFileAsNonPMA("s" + std::to_string(i) + ".jpg", true, count) ? 1 : 0;
    EXPECT_EQ(taken, kTaken);
    EXPECT_EQ(log.count("RenderTexture::saveToFile: the save to \"s"), static_cast<size_t>(kSaves - kTaken));
    EXPECT_TRUE(log.contains("\"s" + std::to_string(kTaken) +
                             ".jpg...\" is refused: the saves in flight hold " +
                             std::to_string(kTaken * kBytes) + " bytes"))
        << log.text().substr(0, 2000);
    ASSERT_TRUE(framesUntil([&] { return answers == taken; }, 60.0))
        << answers << " of " << taken << "\n"
        << log.text().substr(log.text().size() > 2000 ? log.text().size() - 2000 : 0);
    frame();
    EXPECT_FALSE(log.contains("failed")) << log.text().substr(0, 2000);
    // Every save taken is on disk, whole; the bound is free again once they are written.
    auto files = runCommand("ls " + shellQuote(_dir.path()) + " | grep -c '^s[0-9]*\\.jpg$'");
    EXPECT_EQ(files.output, std::to_string(kTaken) + "\n");
    auto identified = runCommand("identify -format '%m %w %h' " + shellQuote(_dir.file("s0.jpg")));
    EXPECT_EQ(identified.output, "JPEG 256 256");
    EXPECT_TRUE(rt->saveToFileAsNonPMA("again.jpg", true, count));
    ASSERT_TRUE(framesUntil([&] { return answers == taken + 1; }));
}
