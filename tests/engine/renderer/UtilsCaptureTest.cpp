/*
 * Checks that node and screen captures and sprites made from base64 text give the right pixels,
 * and that refused or failed requests are reported. A capture is only queued by its call; the
 * callback answers while a later frame runs, so the tests register a callback, step frames and
 * then look at what it stored. Expected pixels come from small solid squares placed in the
 * fixture's scene, compared with the window's own pixels or with outside image tools. The last two
 * tests work as a pair: the first starts this program again, and the second does the work there
 * against a real window.
 */
#include "engine/base/Utils.h"

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/GLViewImpl.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateDisplay.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using ax::Color4B;
using ax::RefPtr;
using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;
using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::solidSprite;

// Both scene builders attach their sprites to the fixture's _scene, which owns them from then on;
// the returned node pointer is borrowed. Call a builder before the frame that should show its
// content.
class UtilsCaptureTest : public vorn::test::DirectorGLFixture
{
protected:
    // A 16x8 node anchored at its centre: a blue top half over a red bottom half.
    ax::Node* makeSubject()
    {
        ax::Node* subject = ax::Node::create();
        subject->setContentSize(ax::Size(16.0f, 8.0f));
        subject->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
        subject->setPosition(40.0f, 40.0f);
        ax::Sprite* bottom = solidSprite(16, 4, Color4B(255, 0, 0, 255));
        ax::Sprite* top = solidSprite(16, 4, Color4B(0, 0, 255, 255));
        // Sprites here are placed by their lower left corner, so the red half covers y 0 to 3
        // inside the node and the blue half y 4 to 7. Unequal halves make an upside-down capture
        // visible.
        top->setPosition(0.0f, 4.0f);
        subject->addChild(bottom);
        subject->addChild(top);
        _scene->addChild(subject);
        return subject;
    }

    // A red 8x8 square at (10, 10) and a green 4x12 bar at (40, 30) on the black window.
    void makeScene()
    {
        ax::Sprite* red = solidSprite(8, 8, Color4B(255, 0, 0, 255));
        red->setPosition(10.0f, 10.0f);
        _scene->addChild(red);
        ax::Sprite* green = solidSprite(4, 12, Color4B(0, 255, 0, 255));
        green->setPosition(40.0f, 30.0f);
        _scene->addChild(green);
    }

    static std::string base64OfFile(const std::string& path)
    {
        // With -w0 the tool writes one unbroken line, so the text can go to the decoder without
        // stripping line breaks.
        return runCommand("base64 -w0 " + shellQuote(path)).output;
    }
};

TEST_F(UtilsCaptureTest, CaptureNodeDrawsTheNodeAloneAtEachScale)
{
    // Expected size is the 16x8 node times the scale: 0.75 gives 12x6. The scale just above 1
    // gives about 16.00001, which must still be 16 pixels and not be rounded up to 17.
    struct Case
    {
        float scale;
        int width;
        int height;
    } cases[] = {{1.0f, 16, 8}, {1.0000005f, 16, 8}, {0.5f, 8, 4}, {0.75f, 12, 6}};
    ax::Node* subject = makeSubject();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        // The optional tells a callback that never ran from one that ran with a null image; the
        // two assertions after the frame check these in turn.
        std::optional<RefPtr<ax::Image>> captured;
        ax::utils::captureNode(
            subject, [&](RefPtr<ax::Image> image) { captured = std::move(image); }, c.scale);
        EXPECT_FALSE(captured) << "captured before the frame";
        frame();
        ASSERT_TRUE(captured);
        ASSERT_TRUE(*captured);
        const ax::Image& image = **captured;
        ASSERT_EQ(image.getWidth(), c.width);
        ASSERT_EQ(image.getHeight(), c.height);
        // Rows top first: blue above red. The row next to the seam may blend when scaled.
        const int blueRows = c.height / 2 - (c.scale < 1.0f ? 1 : 0);
        // Only rows clear of the seam are compared. At scale 0.75 the height is 6 and blueRows is
        // 2, so rows 2 and 3 are skipped and 0, 1, 4 and 5 are checked; at scale 1 no row is
        // skipped.
        for (int row = 0; row < c.height; ++row)
        {
            const bool blue = row < c.height / 2;
            if (blue && row >= blueRows)
                continue;
            if (!blue && row < c.height / 2 + (c.scale < 1.0f ? 1 : 0))
                continue;
            for (int x = 0; x < c.width; ++x)
            {
                const Color4B actual = pixelAt(image.pixelData(), c.width, x, row);
                const Color4B expected = blue ? Color4B(0, 0, 255, 255) : Color4B(255, 0, 0, 255);
                // Linear sampling of whole texels of one colour: a step of rounding at most.
                ASSERT_TRUE(near(actual, expected, 1))
                    << x << "," << row << ": " << describe(actual) << " expected " << describe(expected);
            }
        }
        // The node is back where it was, and the capture's frame costs no time.
        EXPECT_EQ(subject->getPosition(), ax::Vec2(40.0f, 40.0f));
        EXPECT_TRUE(_director->isNextDeltaTimeZero());
    }
}

TEST_F(UtilsCaptureTest, NodeRemovedBeforeItsCaptureRanIsStillCaptured)
{
    ax::Node* subject = makeSubject();
    frame(); // the scene is now the subject's only owner
    ASSERT_EQ(subject->getReferenceCount(), 1u);
    std::optional<RefPtr<ax::Image>> captured;
    ax::utils::captureNode(subject, [&](RefPtr<ax::Image> image) { captured = std::move(image); });
    EXPECT_EQ(subject->getReferenceCount(), 2u) << "a pending capture holds its node";
    // This drops the scene's reference, so the pending capture is now the only owner. The next
    // frame may free the node, and nothing after it may use subject.
    subject->removeFromParent();
    frame();

    ASSERT_TRUE(captured);
    ASSERT_TRUE(*captured);
    EXPECT_EQ((*captured)->getWidth(), 16);
    // Column 2, row 1 from the top lies in the blue half, rows 0 to 3, so the detached node was
    // really drawn and not just given an empty image of the right size.
    EXPECT_EQ(describe(pixelAt((*captured)->pixelData(), 16, 2, 1)), describe(Color4B(0, 0, 255, 255)));
}

TEST_F(UtilsCaptureTest, SecondCaptureOfANodeInOneFrameIsDropped)
{
    ax::Node* subject = makeSubject();
    vorn::test::LogCapture log;
    int first = 0;
    int second = 0;
    // A good image adds 1 and a null one adds 100, so a final value of 1 proves both that the
    // callback ran once and that it got an image.
    ax::utils::captureNode(subject, [&](RefPtr<ax::Image> image) { first += image ? 1 : 100; });
    ax::utils::captureNode(subject, [&](RefPtr<ax::Image>) { ++second; });
    EXPECT_EQ(log.count("Warning: current node has been captured already"), 1u) << log.text();
    EXPECT_TRUE(log.contains("current node has been captured already", 3));
    frame();
    // The second frame would expose a refused capture that had merely been put off to the next
    // one.
    frame();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    // Once run, the node may be captured again.
    ax::utils::captureNode(subject, [&](RefPtr<ax::Image>) { ++second; });
    frame();
    // The total is 1, not 2: the dropped request does not come back when the node is captured
    // again.
    EXPECT_EQ(second, 1);
}

TEST_F(UtilsCaptureTest, CaptureScreenGivesTheDrawnFrameOncePerFrame)
{
    makeScene();
    vorn::test::LogCapture log;
    std::vector<RefPtr<ax::Image>> firsts;
    int seconds = 0;
    ax::utils::captureScreen([&](RefPtr<ax::Image> image) { firsts.push_back(std::move(image)); });
    ax::utils::captureScreen([&](RefPtr<ax::Image>) { ++seconds; });
    EXPECT_EQ(
        log.count("Warning: CaptureScreen has been called already, don't call more than once in one frame."),
        1u)
        << log.text();
    // Two frames are run so that a repeated answer to the first request, or a late one to the
    // second, would change the counts below.
    frame();
    frame();
    ASSERT_EQ(firsts.size(), 1u);
    EXPECT_EQ(seconds, 0);
    ASSERT_TRUE(firsts[0]);
    const ax::Image& image = *firsts[0];
    ASSERT_EQ(image.getWidth(), 64);
    ASSERT_EQ(image.getHeight(), 64);
    EXPECT_FALSE(image.hasPremultipliedAlpha());

    // Rows top first, as the window shows them.
    const std::vector<uint8_t> window = windowPixels();
    // The lengths must agree before std::equal, which walks the image for as many bytes as the
    // window has: 64 * 64 * 4 = 16,384.
    ASSERT_EQ(static_cast<size_t>(image.pixelDataLength()), window.size());
    EXPECT_TRUE(std::equal(window.begin(), window.end(), image.pixelData()));
    // Scene y counts from the bottom and image rows from the top, so y 12 is row 63 - 12 = 51. The
    // red square covers 10 to 17 both ways, the green bar x 40 to 43 and y 30 to 41, and (30, 12)
    // lies outside both.
    EXPECT_EQ(describe(pixelAt(image.pixelData(), 64, 12, 63 - 12)), describe(Color4B(255, 0, 0, 255)));
    EXPECT_EQ(describe(pixelAt(image.pixelData(), 64, 41, 63 - 40)), describe(Color4B(0, 255, 0, 255)));
    EXPECT_EQ(describe(pixelAt(image.pixelData(), 64, 30, 63 - 12)), describe(Color4B(0, 0, 0, 255)));
}

TEST_F(UtilsCaptureTest, CaptureScreenReadsTheWholeWindowAfterARenderTextureDrewLast)
{
    // The render texture's pass is the frame's last one: its 16x16 viewport must not become
    // the rectangle read from the window.
    makeScene();
    ax::RenderTexture* rt = ax::RenderTexture::create(16, 16);
    ASSERT_NE(rt, nullptr);
    // Auto draw makes the texture render its children whenever the scene is visited, so no
    // explicit begin and end calls are needed for its pass to be part of the frame.
    rt->setAutoDraw(true);
    rt->addChild(solidSprite(4, 4, Color4B(0, 0, 255, 255)));
    // Hiding its sprite keeps the blue square out of the window, while the pass into the texture
    // still takes place.
    rt->getSprite()->setVisible(false);
    _scene->addChild(rt);
    RefPtr<ax::Image> captured;
    ax::utils::captureScreen([&](RefPtr<ax::Image> image) { captured = std::move(image); });
    frame();

    ASSERT_TRUE(captured);
    ASSERT_EQ(captured->getWidth(), 64);
    ASSERT_EQ(captured->getHeight(), 64);
    const std::vector<uint8_t> window = windowPixels();
    ASSERT_EQ(static_cast<size_t>(captured->pixelDataLength()), window.size());
    EXPECT_TRUE(std::equal(window.begin(), window.end(), captured->pixelData()));
}

TEST_F(UtilsCaptureTest, CaptureScreenToFileSavesOnAJobAndAnswersWithTheFullPath)
{
    makeScene();
    // A bare name must be answered with its place in the fixture's directory, an absolute one
    // unchanged. The extension picks the format, and "srgb" without an alpha letter means that the
    // file holds three channels.
    struct Case
    {
        std::string name;
        std::string fullPath;
        const char* identified;
    } cases[] = {
        {"screen.png", _dir.file("screen.png"), "PNG 64 64 srgb"},
        {_dir.file("absolute.jpg"), _dir.file("absolute.jpg"), "JPEG 64 64 srgb"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<bool, std::string>> answers;
        ax::utils::captureScreen(
            [&](bool saved, std::string_view path) { answers.emplace_back(saved, path); }, c.name);
        // The file is written on a job, so the number of frames until the answer is not fixed. The
        // file may be read only after the answer has come.
        ASSERT_TRUE(framesUntil([&] { return !answers.empty(); }));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].first);
        EXPECT_EQ(answers[0].second, c.fullPath);
        auto identified = runCommand("identify -format '%m %w %h %[channels]' " + shellQuote(c.fullPath));
        EXPECT_EQ(identified.output, c.identified);
    }
    // Only the PNG is checked for exact colour, since JPEG is lossy and may shift values slightly.
    auto raw = runCommand("convert " + shellQuote(_dir.file("screen.png")) + " -depth 8 rgb:-");
    ASSERT_EQ(raw.output.size(), 64u * 64 * 3);
    // Three bytes per pixel, top row first: (51 * 64 + 12) * 3 = byte 9,828 is the start of the
    // pixel at x 12, y 12 from the bottom, inside the red square.
    const auto* red = reinterpret_cast<const uint8_t*>(raw.output.data()) + ((63 - 12) * 64 + 12) * 3;
    EXPECT_EQ(std::vector<uint8_t>(red, red + 3), (std::vector<uint8_t>{255, 0, 0}));
}

TEST_F(UtilsCaptureTest, CaptureScreenWithoutAnImageReportsFailureAndSavesNothing)
{
    makeScene();
    // Runs before the capture's own listener: the last pass leaves an empty viewport, so the
    // read-back of the window has nothing to read.
    ax::EventDispatcher* dispatcher = _director->getEventDispatcher();
    ax::EventListenerCustom* emptyViewport =
        dispatcher->addCustomEventListener(ax::Director::EVENT_AFTER_DRAW,
                                           [this](ax::EventCustom*)
                                           {
                                               ax::Renderer* renderer = _director->getRenderer();
                                               // Setting the viewport alone draws nothing; the
                                               // empty pass that follows makes it the last one
                                               // used.
                                               renderer->setViewPort(0, 0, 0, 0);
                                               renderer->beginRenderPass();
                                               renderer->endRenderPass();
                                           });
    vorn::test::LogCapture log;
    std::vector<std::pair<bool, std::string>> answers;
    ax::utils::captureScreen([&](bool saved, std::string_view path) { answers.emplace_back(saved, path); },
                             "nothing.png");
    ASSERT_TRUE(framesUntil([&] { return !answers.empty(); }));
    // The listener would otherwise go on emptying the viewport after every later frame, and it
    // captures this test object.
    dispatcher->removeEventListener(emptyViewport);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].first);
    // A failed capture still names the full path it would have written, so the caller can tell
    // which request failed.
    EXPECT_EQ(answers[0].second, _dir.file("nothing.png"));
    EXPECT_TRUE(
        log.contains("captureScreen read no image, \"" + _dir.file("nothing.png") + "\" is not saved", 4))
        << log.text();
    EXPECT_NE(access(_dir.file("nothing.png").c_str(), F_OK), 0);
}

TEST_F(UtilsCaptureTest, SpritesFromBase64ImageData)
{
    // Unequal sides, 3 by 2, would reveal a swapped width and height.
    ASSERT_EQ(runCommand("convert -size 3x2 xc:red " + shellQuote(_dir.file("red.png"))).status, 0);
    const std::string text = base64OfFile(_dir.file("red.png"));
    ASSERT_FALSE(text.empty());

    ax::Sprite* sprite = ax::utils::spriteFromBase64(text.c_str());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), ax::Size(3.0f, 2.0f));
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 3);

    ax::TextureCache* cache = _director->getTextureCache();
    ax::Sprite* cached = ax::utils::cachedSpriteFromBase64(text.c_str(), "red-key");
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cache->getTextureForKey("red-key"), cached->getTexture());
    // The text is deliberately undecodable: a sprite can come back only if the key is looked up
    // before the text is read.
    ax::Sprite* again = ax::utils::cachedSpriteFromBase64("not even base64", "red-key");
    ASSERT_NE(again, nullptr) << "a cached key does not decode again";
    EXPECT_EQ(again->getTexture(), cached->getTexture());

    vorn::test::LogCapture log;
    EXPECT_EQ(ax::utils::spriteFromBase64("!!!!"), nullptr);
    EXPECT_TRUE(log.contains("no base64 image data", 3)) << log.text();
    // This text is valid base64, so it passes the decoding step that "!!!!" fails and is refused
    // only when its bytes are read as an image.
    const std::string notAnImage = ax::utils::base64Encode("plain text, no picture");
    EXPECT_EQ(ax::utils::spriteFromBase64(notAnImage.c_str()), nullptr);
    EXPECT_EQ(ax::utils::cachedSpriteFromBase64(notAnImage.c_str(), "bad-key"), nullptr);
    // A failed decode must leave no entry, or later calls with that key would find it instead of
    // decoding their own text.
    EXPECT_EQ(cache->getTextureForKey("bad-key"), nullptr);
    EXPECT_EQ(ax::utils::spriteFromBase64(nullptr), nullptr);
}

// A real window on a display of the test's own, so that no other test's window covers it. Its
// GLFW must start on that display and ends with the view: that takes a process of its own.
TEST(UtilsCaptureWindowTest, CaptureScreenMatchesAnImportScreenshot)
{
    const vorn::test::CommandResult child = vorn::test::runSelf(
        "VORN_CAPTURE_WINDOW_CHILD=1", "UtilsCaptureWindowChild.CaptureScreenMatchesAnImportScreenshot");
    EXPECT_EQ(child.status, 0) << child.output;
    // The exit status is not enough: a child that skipped its test, or whose filter matched none,
    // also ends with 0. Only the count of one passed test shows that the comparison ran.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test."), std::string::npos) << child.output;
}

TEST(UtilsCaptureWindowChild, CaptureScreenMatchesAnImportScreenshot)
{
    if (!std::getenv("VORN_CAPTURE_WINDOW_CHILD"))
        GTEST_SKIP()
            << "runs in the child process of UtilsCaptureWindowTest.CaptureScreenMatchesAnImportScreenshot";
    const char* previous = std::getenv("DISPLAY");
    // The value is copied because setenv below may invalidate the pointer that getenv returned.
    const std::optional<std::string> previousDisplay =
        previous ? std::optional<std::string>(previous) : std::nullopt;
    vorn::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    // Both variables must be set before the view is created, since GLFW and the GL library read
    // them when they start.
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ax::GLContextAttrs attrs = ax::GLView::getGLContextAttrs();
    const ax::GLContextAttrs previousAttrs = attrs;
    attrs.vsync = false;
    ax::GLView::setGLContextAttrs(attrs);
    // A driver left from an earlier context must not serve the new window; it is dropped before
    // that window exists.
    ax::backend::DriverBase::destroyInstance();

    // The process id makes the title unique, since the window is later looked up by title alone.
    const std::string title = fmt::format("vorn-capture-{}", getpid());
    auto* view = new ax::GLViewImpl();
    ASSERT_TRUE(view->initWithRect(title, ax::Rect(0, 0, 160, 120), 1.0f, false));
    ax::Director* director = ax::Director::getInstance();
    director->setGLView(view);
    // The director holds its own reference, so view stays usable for polling events until the
    // director is destroyed.
    view->release();

    ax::Scene* scene = ax::Scene::create();
    scene->retain();
    // The squares are placed without symmetry, so a flipped or shifted picture cannot match. The
    // last one has three different channel values, which would show swapped colour channels.
    const struct
    {
        int width, height;
        float x, y;
        Color4B color;
    } squares[] = {{20, 10, 10.0f, 10.0f, Color4B(255, 0, 0, 255)},
                   {30, 40, 100.0f, 60.0f, Color4B(0, 255, 0, 255)},
                   {8, 8, 150.0f, 110.0f, Color4B(40, 80, 160, 255)}};
    for (const auto& s : squares)
    {
        ax::Sprite* sprite = solidSprite(s.width, s.height, s.color);
        sprite->setPosition(s.x, s.y);
        scene->addChild(sprite);
    }
    director->runWithScene(scene);
    director->mainLoop(1.0f / 60.0f);

    RefPtr<ax::Image> captured;
    ax::utils::captureScreen([&](RefPtr<ax::Image> image) { captured = std::move(image); });
    // The screen is drawn once before the request, so this second pass captures a settled scene.
    // No further frame is drawn before the screenshot, which keeps both pictures the same.
    director->mainLoop(1.0f / 60.0f);
    ASSERT_TRUE(captured);
    ASSERT_EQ(captured->getWidth(), 160);
    ASSERT_EQ(captured->getHeight(), 120);

    // The window's id by its title, once the server has mapped it.
    std::string window;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The lookup is retried for up to ten seconds, handling window events between tries; the short
    // timed wait keeps the loop from spinning.
    while (window.empty() && std::chrono::steady_clock::now() < deadline)
    {
        view->pollEvents();
        window = vorn::test::findWindowByTitle(title);
        if (window.empty())
            glfwWaitEventsTimeout(0.02);
    }
    ASSERT_FALSE(window.empty());
    auto shot = runCommand("import -window " + window + " -depth 8 rgb:-");
    ASSERT_EQ(shot.status, 0);
    // The loop below reads this many bytes without further checks: 160 * 120 * 3 = 57,600.
    ASSERT_EQ(shot.output.size(), 160u * 120 * 3);

    int differing = 0;
    const uint8_t* pixels = captured->pixelData();
    const auto* screenshot = reinterpret_cast<const uint8_t*>(shot.output.data());
    for (int i = 0; i < 160 * 120; ++i)
    {
        // The same frame read two ways: no difference allowed.
        const bool same = pixels[i * 4] == screenshot[i * 3] && pixels[i * 4 + 1] == screenshot[i * 3 + 1] &&
                          pixels[i * 4 + 2] == screenshot[i * 3 + 2];
        // The count grows for each differing pixel, but only the first five are named, so a wholly
        // wrong picture does not flood the log with 19,200 failures.
        if (!same && differing++ < 5)
            ADD_FAILURE() << "pixel " << i % 160 << "," << i / 160;
    }
    EXPECT_EQ(differing, 0);
    // And the frame is the scene: the red square at (10, 10) from the bottom.
    EXPECT_EQ(describe(pixelAt(pixels, 160, 12, 119 - 12)), describe(Color4B(255, 0, 0, 255)));

    // Teardown order matters: the scene and the pooled objects go first, because their textures
    // need the driver, then the driver, and the director last because it ends the view and its
    // context.
    scene->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // The driver takes its programs with it: it goes while the window's context is current.
    ax::backend::DriverBase::destroyInstance();
    ax::Director::destroyInstance();
    ax::GLView::setGLContextAttrs(previousAttrs);
    if (previousDisplay)
        setenv("DISPLAY", previousDisplay->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
