/*
 * Checks Scale9Sprite first as plain values and then as drawn pixels. The value tests use sprites
 * without a texture and look at insets, render modes and factory failures. The pixel tests build
 * their images with ImageMagick, draw the sprite through a render texture into a PNG and count
 * differing pixels against the source. The drawing helper also leaves the raw bytes in a shared
 * field for tests that compute colours themselves. ImageMagick's convert and compare must be on
 * the path for the pixel tests.
 */
#include "engine/ui/Scale9Sprite.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using ax::Rect;
using ax::Size;
using ax::Vec2;
using ax::ui::Scale9Sprite;
using vorn::test::runCommand;
using vorn::test::shellQuote;

namespace
{

// Rectangles equal within a rounding step of the normalised centre.
::testing::AssertionResult nearRect(const Rect& actual, const Rect& expected)
{
    // The tolerance is absolute, per component and in points. A NaN component fails its
    // comparison, so it is reported as a mismatch too.
    const float e = 1e-4f;
    if (std::abs(actual.origin.x - expected.origin.x) < e &&
        std::abs(actual.origin.y - expected.origin.y) < e &&
        std::abs(actual.size.width - expected.size.width) < e &&
        std::abs(actual.size.height - expected.size.height) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.origin.x << ", " << actual.origin.y << ", "
                                         << actual.size.width << ", " << actual.size.height << ")";
}

// A sprite with no texture whose untrimmed size is w x h.
Scale9Sprite* blank(float w, float h)
{
    auto* sprite = new Scale9Sprite();
    // EXPECT rather than ASSERT: googletest's fatal assertions return without a value, which a
    // function returning a pointer cannot do. A failed init is therefore recorded and the sprite
    // is still handed back.
    EXPECT_TRUE(sprite->init(nullptr, Rect(0, 0, w, h), false, Rect()));
    sprite->autorelease();
    return sprite;
}

// Sprites need the backend's programs even without a texture: every case runs in a context.
class Scale9Test : public vorn::test::DirectorGLFixture
{
};

// Covers how setCapInsets repairs its rectangle and how the four insets and getCapInsets derive
// from each other. Right and bottom are what remains of the size: for (5, 6, 70, 40) in 90 x 60
// they are 90 - 5 - 70 = 15 and 60 - 6 - 40 = 14.
TEST_F(Scale9Test, ZeroAndOversizedInsetsAreMadeSound)
{
    struct Case
    {
        const char* what;
        Rect given;
        float left, top, right, bottom;
    };
    // Each axis is repaired on its own. An origin of 100 in a width of 90 becomes 0, so right is
    // 90 - 0 - 10 = 80. A width of 200 becomes 1, so right is 90 - 10 - 1 = 79, while top and
    // bottom stay as given.
    const Case cases[] = {
        {"zero gives thirds", Rect(), 30, 20, 30, 20},
        {"x beyond the width clamps to 0", Rect(100, 10, 10, 10), 0, 10, 80, 40},
        {"a width beyond the image becomes 1", Rect(10, 10, 200, 10), 10, 10, 79, 40},
        {"a height beyond the image becomes 1", Rect(10, 10, 10, 70), 10, 10, 70, 49},
        {"plain insets", Rect(5, 6, 70, 40), 5, 6, 15, 14},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Scale9Sprite* sprite = blank(90, 60);
        sprite->setCapInsets(c.given);
        EXPECT_FLOAT_EQ(sprite->getInsetLeft(), c.left);
        EXPECT_FLOAT_EQ(sprite->getInsetTop(), c.top);
        EXPECT_FLOAT_EQ(sprite->getInsetRight(), c.right);
        EXPECT_FLOAT_EQ(sprite->getInsetBottom(), c.bottom);
        EXPECT_EQ(sprite->getCapInsets(), Rect(c.left, c.top, 90 - c.left - c.right, 60 - c.top - c.bottom));
    }

    // Insets that derive to the zero rectangle count as zero: thirds again.
    Scale9Sprite* sprite = blank(90, 60);
    // Starts from insets that are not thirds, so the final thirds can only come from the four
    // setters. Left 0 and right 90 leave a width of 0, top 0 and bottom 60 leave a height of 0,
    // and the origin is (0, 0).
    sprite->setCapInsets(Rect(10, 10, 10, 10));
    sprite->setInsetLeft(0);
    sprite->setInsetTop(0);
    sprite->setInsetRight(90);
    sprite->setInsetBottom(60);
    EXPECT_EQ(sprite->getCapInsets(), Rect(30, 20, 30, 20));
}

// The rendering type decides whether insets reach the render mode: a single quad remembers them
// but stays a QUAD, and the switch back to NINE_SLICE puts the remembered values to use.
TEST_F(Scale9Test, SingleQuadStoresInsetsAndNineSliceAppliesThem)
{
    Scale9Sprite* sprite = blank(90, 60);
    EXPECT_EQ(sprite->getRenderingType(), Scale9Sprite::RenderingType::NINE_SLICE);
    EXPECT_EQ(sprite->getRenderMode(), ax::Sprite::RenderMode::SLICE9);
    sprite->setRenderingType(Scale9Sprite::RenderingType::SINGLE_QUAD);
    EXPECT_EQ(sprite->getRenderMode(), ax::Sprite::RenderMode::QUAD);
    sprite->setInsetLeft(5);
    EXPECT_EQ(sprite->getRenderMode(), ax::Sprite::RenderMode::QUAD);
    EXPECT_FLOAT_EQ(sprite->getInsetLeft(), 5);
    sprite->setRenderingType(Scale9Sprite::RenderingType::NINE_SLICE);
    EXPECT_EQ(sprite->getRenderMode(), ax::Sprite::RenderMode::SLICE9);
    // Only the left inset changed from the thirds, so the centre starts at 5 and is 90 - 5 - 30 =
    // 55 wide; the vertical values keep their 20 and 20.
    EXPECT_TRUE(nearRect(sprite->getCenterRect(), Rect(5, 20, 55, 20)));

    sprite->setScale9Enabled(false);
    EXPECT_FALSE(sprite->isStretchEnabled());
    EXPECT_FALSE(sprite->isScale9Enabled());
    sprite->setScale9Enabled(true);
    EXPECT_TRUE(sprite->isStretchEnabled());
    EXPECT_TRUE(sprite->isScale9Enabled());
    EXPECT_EQ(sprite->getSprite(), sprite);
    sprite->resetRender();
    // Stretching changes the preferred size alone. The original size stays at 90 x 60, which is
    // what the insets are measured against.
    sprite->setPreferredSize(Size(300, 200));
    EXPECT_EQ(sprite->getPreferredSize(), Size(300, 200));
    EXPECT_EQ(sprite->getOriginalSize(), Size(90, 60));
}

TEST_F(Scale9Test, PolygonSpritesRefuseBothTypeSetters)
{
    Scale9Sprite* sprite = blank(90, 60);
    // An empty polygon is enough: setting it moves the sprite to the POLYGON render mode, where
    // both setters below must log and leave the state as it was.
    sprite->setPolygonInfo(ax::PolygonInfo());
    vorn::test::LogCapture log;
    sprite->setRenderingType(Scale9Sprite::RenderingType::SINGLE_QUAD);
    EXPECT_TRUE(log.contains(
        "Scale9Sprite::setRenderingType() can't be called when using POLYGON render modes\n", 3));
    EXPECT_EQ(sprite->getRenderingType(), Scale9Sprite::RenderingType::NINE_SLICE);
    sprite->setScale9Enabled(false);
    EXPECT_TRUE(log.contains(
        "Scale9Sprite::setScale9Enabled() can't be called when using POLYGON render modes\n", 3));
    EXPECT_TRUE(sprite->isStretchEnabled());
    // The insets are kept as values; the sprite is left alone.
    sprite->setCapInsets(Rect(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(sprite->getInsetLeft(), 1);
    EXPECT_EQ(sprite->getRenderMode(), ax::Sprite::RenderMode::POLYGON);
}

TEST_F(Scale9Test, MissingFramesAndFilesFailTheFactories)
{
    vorn::test::LogCapture log;
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("nowhere.png"), nullptr);
    EXPECT_TRUE(log.contains("Could not allocate Scale9Sprite()\n", 4));
    // Without the clear, the message of the first call would still be in the capture and the next
    // check would fail. Only the factory without insets is expected to log this text.
    log.clear();
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("nowhere.png", Rect(1, 1, 1, 1)), nullptr);
    EXPECT_FALSE(log.contains("Could not allocate"));
    EXPECT_EQ(Scale9Sprite::create(""), nullptr);
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrame(nullptr), nullptr);
    // A null sprite is reported through the return value rather than a crash, on a sprite that was
    // already initialised.
    EXPECT_FALSE(blank(10, 10)->updateWithSprite(nullptr, Rect(0, 0, 1, 1), false, Rect()));
}

// ---- Pixels ----------------------------------------------------------------------------------

class Scale9PixelTest : public vorn::test::DirectorGLFixture
{
protected:
    // A 90 x 60 image whose four 30 x 20 corners each hold a bilinear blend of four colours of
    // their own, over a grey middle.
    std::string makeSource()
    {
        // Quoted because the path goes into a shell command; each script changes into this
        // directory first, so the file names after it can stay relative.
        const std::string dir = shellQuote(_dir.path());
        // The corners are gradients, so scaling, flipping or swapping one changes its pixels,
        // which a flat colour could hide. They are 30 x 20 to match the default thirds of a 90 x
        // 60 image, so the default insets cut exactly along their edges. The final 2>&1 puts
        // ImageMagick's errors into the output shown when the status check fails.
        const std::string script = "cd " + dir +
                                   " && convert -size 30x20 xc: -sparse-color Bilinear "
                                   "'0,0 red 29,0 blue 0,19 lime 29,19 yellow' tl.png"
                                   " && convert -size 30x20 xc: -sparse-color Bilinear "
                                   "'0,0 cyan 29,0 magenta 0,19 white 29,19 black' tr.png"
                                   " && convert -size 30x20 xc: -sparse-color Bilinear "
                                   "'0,0 orange 29,0 purple 0,19 navy 29,19 pink' bl.png"
                                   " && convert -size 30x20 xc: -sparse-color Bilinear "
                                   "'0,0 brown 29,0 gold 0,19 teal 29,19 olive' br.png"
                                   " && convert -size 90x60 xc:gray50 tl.png -geometry +0+0 -composite "
                                   "tr.png -geometry +60+0 -composite bl.png -geometry +0+40 -composite "
                                   "br.png -geometry +60+40 -composite PNG32:source.png 2>&1";
        const auto made = runCommand(script);
        EXPECT_EQ(made.status, 0) << made.output;
        return _dir.file("source.png");
    }

    // Draws the sprite stretched to 300 x 200 into a render texture and writes the pixels,
    // top row first, as a PNG that ImageMagick reads.
    std::string drawStretched(Scale9Sprite* sprite, const std::string& name)
    {
        // Nearest sampling keeps texels from blending with their neighbours, so unscaled corners
        // can be compared one to one with the source.
        sprite->getTexture()->setAliasTexParameters();
        // With the anchor and position at the origin, a 300 x 200 sprite covers the 300 x 200
        // target exactly, and crop offsets in the PNG are offsets in the sprite.
        sprite->setAnchorPoint(Vec2(0, 0));
        sprite->setPosition(Vec2(0, 0));
        sprite->setPreferredSize(Size(300, 200));
        ax::RenderTexture* rt = ax::RenderTexture::create(300, 200);
        EXPECT_NE(rt, nullptr);
        rt->setAutoDraw(true);
        rt->setClearFlags(ax::backend::TargetBufferFlags::COLOR0);
        rt->setClearColor(ax::Color4F(0, 0, 0, 1));
        rt->addChild(sprite);
        _scene->addChild(rt);
        frame();
        frame();
        std::vector<uint8_t> pixels;
        // The callback captures the local vector by reference and the size is checked right after
        // the call, so the read has to finish before newImage returns. A null image leaves the
        // vector empty and fails that check.
        rt->newImage(
            [&](ax::RefPtr<ax::Image> image)
            {
                if (image)
                    pixels.assign(image->pixelData(), image->pixelData() + image->pixelDataLength());
            },
            true);
        EXPECT_EQ(pixels.size(), 300u * 200u * 4u);
        // The eager read keeps OpenGL's order, bottom row first.
        std::ofstream raw(_dir.file(name + ".rgba"), std::ios::binary);
        // Rows are written from 199 down to 0, which turns the picture top row first; row 199
        // starts at byte 199 * 300 * 4 = 238800. The size test in the condition keeps a short or
        // empty read from being indexed past its end.
        for (int row = 199; row >= 0 && pixels.size() == 300u * 200u * 4u; --row)
            raw.write(reinterpret_cast<const char*>(pixels.data() + static_cast<size_t>(row) * 300 * 4),
                      300 * 4);
        // Closing flushes the stream, so that convert, a separate process, finds the whole file.
        raw.close();
        // Kept in the order it was read, bottom row first, unlike the PNG. Code that indexes this
        // buffer has to count y from the bottom.
        _last = pixels;
        // Raw RGBA has no header, so size and depth are passed by hand and must match the render
        // texture.
        const auto converted =
            runCommand("cd " + shellQuote(_dir.path()) + " && convert -size 300x200 -depth 8 rgba:" + name +
                       ".rgba PNG32:" + name + ".png 2>&1");
        EXPECT_EQ(converted.status, 0) << converted.output;
        return _dir.file(name + ".png");
    }

    // Differing pixels between two crops, with a per-channel fuzz for the rasteriser.
    long differingPixels(const std::string& a, const std::string& aCrop, const std::string& b,
                         const std::string& bCrop)
    {
        // compare prints its count on stderr, hence the 2>&1, and null: drops the difference
        // image. +repage clears each crop's offset, so that crops from different places line up.
        // The exit status is not checked, because compare also reports a plain difference through
        // it.
        const auto result =
            runCommand("compare -metric AE -fuzz 2% \\( " + shellQuote(a) + " -crop " + aCrop +
                       " +repage \\) \\( " + shellQuote(b) + " -crop " + bCrop + " +repage \\) null: 2>&1");
        try
        {
            // stol throws when the output does not begin with a number, as with an error message.
            // The caller then gets -1, which can never be a real count.
            return std::stol(result.output);
        }
        catch (...)
        {
            ADD_FAILURE() << "compare said: " << result.output;
            return -1;
        }
    }

    // Pixels of the latest drawStretched call, four bytes each; a later call replaces them.
    std::vector<uint8_t> _last;
};

TEST_F(Scale9PixelTest, NineSliceKeepsEachCornerAsInTheSource)
{
    const std::string source = makeSource();
    Scale9Sprite* sprite = Scale9Sprite::create(source);
    ASSERT_NE(sprite, nullptr);
    // No insets were given, so they are thirds of 90 x 60, and these coincide with the corner
    // tiles of the source.
    EXPECT_EQ(sprite->getCapInsets(), Rect(30, 20, 30, 20));
    const std::string drawn = drawStretched(sprite, "nine");
    struct Corner
    {
        const char* what;
        const char* sourceCrop;
        const char* drawnCrop;
    };
    // Crops count from the top left. The right corners start at 300 - 30 = 270 and the bottom ones
    // at 200 - 20 = 180, because corners keep their size while the rest stretches.
    const Corner corners[] = {
        {"top left", "30x20+0+0", "30x20+0+0"},
        {"top right", "30x20+60+0", "30x20+270+0"},
        {"bottom left", "30x20+0+40", "30x20+0+180"},
        {"bottom right", "30x20+60+40", "30x20+270+180"},
    };
    for (const Corner& c : corners)
    {
        SCOPED_TRACE(c.what);
        // Tolerance: none beyond the 2% channel fuzz; nearest sampling puts texels 1:1.
        EXPECT_EQ(differingPixels(source, c.sourceCrop, drawn, c.drawnCrop), 0);
    }
    // The middle is the grey centre stretched.
    EXPECT_EQ(differingPixels(source, "1x1+45+30", drawn, "1x1+150+100"), 0);
}

// The counterpart of the nine-slice test: the same source and size, but now the corners must scale
// with everything else.
TEST_F(Scale9PixelTest, SingleQuadStretchesTheWholeImage)
{
    const std::string source = makeSource();
    Scale9Sprite* sprite = Scale9Sprite::create(source);
    ASSERT_NE(sprite, nullptr);
    sprite->setRenderingType(Scale9Sprite::RenderingType::SINGLE_QUAD);
    const std::string drawn = drawStretched(sprite, "quad");
    // The reference is made without the engine. -sample picks existing pixels without blending,
    // like nearest sampling, and the ! forces the exact size.
    const auto made = runCommand("cd " + shellQuote(_dir.path()) +
                                 " && convert source.png -sample 300x200! PNG32:expected.png 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    // Tolerance: texel boundaries that fall on a pixel centre may round either way in the
    // rasteriser; at most 2% of the 60000 pixels.
    const long differing = differingPixels(_dir.file("expected.png"), "300x200+0+0", drawn, "300x200+0+0");
    // The lower bound catches the -1 of a failed comparison, which would otherwise pass the upper
    // one.
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, 1200);
    // A corner kept 1:1 would differ from the stretched picture.
    EXPECT_GT(differingPixels(source, "30x20+0+0", drawn, "30x20+0+0"), 100);
}

TEST_F(Scale9PixelTest, GrayedDrawsTheLuminanceOfTheTexel)
{
    // Two flat colours, a green top-left corner on a red ground, make the result independent of
    // which texel a pixel samples.
    const auto made = runCommand("cd " + shellQuote(_dir.path()) +
                                 " && convert -size 90x60 xc:'rgb(200,40,90)' -fill 'rgb(10,220,60)' -draw "
                                 "'rectangle 0,0 29,19' PNG32:flat.png 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    Scale9Sprite* sprite = Scale9Sprite::create(_dir.file("flat.png"));
    ASSERT_NE(sprite, nullptr);
    sprite->setState(Scale9Sprite::State::GRAYED);
    EXPECT_EQ(sprite->getState(), Scale9Sprite::State::GRAYED);
    drawStretched(sprite, "gray");
    ASSERT_EQ(_last.size(), 300u * 200u * 4u);
    // Reads red, green and blue from the bottom-up buffer and skips alpha. For (10, 190) the row
    // is the tenth from the top, inside the 30 x 20 corner; (150, 100) is in the stretched middle.
    auto at = [&](int x, int yFromBottom)
    {
        const uint8_t* p = _last.data() + (static_cast<size_t>(yFromBottom) * 300 + x) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Rec. 709 weights, with 0.5 added to round to nearest. (10, 220, 60) gives 164 and (200, 40,
    // 90) gives 78, and all three channels must match.
    auto luma = [](int r, int g, int b)
    { return static_cast<int>(0.2126 * r + 0.7152 * g + 0.0722 * b + 0.5); };
    // Tolerance: 2 per channel for the rasteriser's rounding.
    for (int c : at(10, 190))
        EXPECT_NEAR(c, luma(10, 220, 60), 2);
    for (int c : at(150, 100))
        EXPECT_NEAR(c, luma(200, 40, 90), 2);

    // Two more frames are drawn with the state set back. The sprite's parent is the render
    // texture, so the last line takes both out of the scene.
    sprite->setState(Scale9Sprite::State::COLOR);
    frame();
    frame();
    sprite->getParent()->removeFromParent();
}

TEST_F(Scale9PixelTest, NinePatchImagesShrinkTheRectangleAndKeepTheirInsets)
{
    // 90 x 60 content in a one-pixel border; black marks over content columns 30..59 and
    // rows 20..39.
    const auto made =
        runCommand("cd " + shellQuote(_dir.path()) +
                   " && convert -size 92x62 xc:none -fill 'rgb(0,128,255)' -draw 'rectangle 1,1 90,60' "
                   "-fill black -draw 'rectangle 31,0 60,0' -draw 'rectangle 0,21 0,40' "
                   "PNG32:button.9.png && convert -size 40x40 xc:red PNG32:plain.png 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string file = _dir.file("button.9.png");
    ax::Texture2D* texture = _director->getTextureCache()->addImage(file);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->isContain9PatchInfo());
    const Rect textureInsets = texture->getSpriteFrameCapInset(nullptr);

    // The insets passed here must lose to those in the image, so they are chosen to differ from
    // them.
    Scale9Sprite* sprite = Scale9Sprite::create(Rect(2, 2, 2, 2), file);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isNinePatchFromTexture());
    const Rect r = sprite->getTextureRect();
    EXPECT_NEAR(r.origin.x, 1.3f, 1e-5f);
    EXPECT_NEAR(r.origin.y, 1.3f, 1e-5f);
    // The border is not part of the picture: 92 - 2 = 90 wide and 62 - 2 = 60 high.
    EXPECT_EQ(r.size, Size(90, 60));
    EXPECT_EQ(sprite->getCapInsets(), textureInsets);
    // Rules out that the comparison above passed only because both rectangles were empty.
    EXPECT_FALSE(textureInsets.equals(Rect()));

    // Later initialisers keep the texture's insets, even on a plain image.
    EXPECT_TRUE(sprite->initWithFile(Rect(5, 5, 5, 5), _dir.file("plain.png")));
    EXPECT_NE(sprite->getCapInsets(), Rect(5, 5, 5, 5));
    EXPECT_TRUE(sprite->isNinePatchFromTexture());

    // copyTo carries the flag, the state and the geometry.
    Scale9Sprite* copy = Scale9Sprite::create();
    sprite->setPosition(Vec2(3, 4));
    sprite->setPreferredSize(Size(50, 50));
    sprite->copyTo(copy);
    EXPECT_TRUE(copy->isNinePatchFromTexture());
    EXPECT_EQ(copy->getPosition(), Vec2(3, 4));
    EXPECT_EQ(copy->getContentSize(), Size(50, 50));
    EXPECT_EQ(copy->getOriginalSize(), sprite->getOriginalSize());
}

TEST_F(Scale9PixelTest, ResizableCopyAndTrimmedFrames)
{
    const std::string source = makeSource();
    Scale9Sprite* sprite = Scale9Sprite::create(source);
    ASSERT_NE(sprite, nullptr);
    // The resized sprite is a new object with its own insets, but it shares the texture of the one
    // it came from.
    Scale9Sprite* resized = sprite->resizableSpriteWithCapInsets(Rect(10, 10, 70, 40));
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->getCapInsets(), Rect(10, 10, 70, 40));
    EXPECT_EQ(resized->getTexture(), sprite->getTexture());

    // A frame trimmed to (10, 5, 60, 50) of a 90 x 60 original, centred (offset 0): the
    // insets move by half the trimmed margin and are clipped to the trimmed rectangle.
    ax::SpriteFrame* frame = ax::SpriteFrame::createWithTexture(sprite->getTexture(), Rect(10, 5, 60, 50),
                                                                false, Vec2(0, 0), Size(80, 60));
    Scale9Sprite* trimmed = Scale9Sprite::createWithSpriteFrame(frame, Rect(20, 10, 40, 40));
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(trimmed->getOriginalSize(), Size(80, 60));
    EXPECT_TRUE(nearRect(trimmed->getCenterRect(), Rect(10, 5, 40, 40)));
}

TEST_F(Scale9PixelTest, FramesByNameAndFramesWithInsets)
{
    const std::string source = makeSource();
    ax::Texture2D* texture = _director->getTextureCache()->addImage(source);
    ASSERT_NE(texture, nullptr);
    ax::SpriteFrame* frame = ax::SpriteFrame::createWithTexture(texture, Rect(0, 0, 90, 60));
    // Registering the frame under a name is what lets the two factories below find it; no file
    // called panel.png exists.
    ax::SpriteFrameCache::getInstance()->addSpriteFrame(frame, "panel.png");

    Scale9Sprite* byName = Scale9Sprite::createWithSpriteFrameName("panel.png");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->getCapInsets(), Rect(30, 20, 30, 20));
    Scale9Sprite* withInsets = Scale9Sprite::createWithSpriteFrameName("panel.png", Rect(5, 5, 80, 50));
    ASSERT_NE(withInsets, nullptr);
    EXPECT_EQ(withInsets->getCapInsets(), Rect(5, 5, 80, 50));

    // setSpriteFrame applies the insets it is given.
    ax::SpriteFrame* half = ax::SpriteFrame::createWithTexture(texture, Rect(0, 0, 60, 30));
    withInsets->setSpriteFrame(half, Rect(10, 10, 40, 10));
    EXPECT_EQ(withInsets->getOriginalSize(), Size(60, 30));
    EXPECT_EQ(withInsets->getCapInsets(), Rect(10, 10, 40, 10));

    // updateWithSprite takes points: with a content scale of 1 the rectangle is kept.
    ax::Sprite* plain = ax::Sprite::createWithTexture(texture);
    ASSERT_TRUE(byName->updateWithSprite(plain, Rect(30, 20, 30, 20), false, Rect()));
    EXPECT_EQ(byName->getTextureRect(), Rect(30, 20, 30, 20));
    // The zero insets passed in become thirds of the new 30 x 20 rectangle, not of the whole
    // texture: 10 across and 20 / 3 down.
    EXPECT_EQ(byName->getCapInsets(), Rect(10, 20.0f / 3.0f, 10, 20.0f / 3.0f));
    // The cache is a singleton, so the frame named here would otherwise stay visible to tests that
    // run later in the process.
    ax::SpriteFrameCache::destroyInstance();
}

} // namespace
