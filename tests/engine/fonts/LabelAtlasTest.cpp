/*
 * Exercises LabelAtlas, which turns each byte of a text into one quad cut from a grid of equal
 * cells, from the quads it builds to the pixels it draws and the input it refuses. Textures come
 * from digitStrip(), a PNG rendered into the fixture's directory, or from plainTexture(), a blank
 * image used where only its size or alpha mode matters. Most tests read the quads straight from
 * the label's texture atlas and need no frame. Those that look at pixels add the label to the
 * scene first, then call frame() and after it windowPixels().
 */
#include "engine/fonts/LabelAtlas.h"

#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using ax::LabelAtlas;
using ax::Vec2;
using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;
using vorn::test::runCommand;
using vorn::test::shellQuote;

namespace
{

class LabelAtlasTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        DirectorGLFixture::SetUp();
        // A fatal assertion inside the base SetUp() returns only from that function, so without
        // this check the next line could use a _director that was never set up.
        if (HasFatalFailure())
            return;
        // The pixel tests take a label's point (x, y) as window column x and row 63 - y, which
        // holds only under this projection.
        _director->setProjection(ax::Director::kProjection2D);
    }

    // Ten digits in cells of 16 x 24, white on opaque black, drawn by ImageMagick.
    std::string digitStrip()
    {
        const std::string path = _dir.file("digits.png");
        const auto made =
            runCommand("convert -background black -fill white -font DejaVu-Sans-Mono -pointsize 22 "
                       "-size 160x24 -gravity west label:0123456789 PNG32:" +
                       shellQuote(path) + " 2>&1");
        // EXPECT and not ASSERT: gtest's fatal assertions need a function returning void. The path
        // is returned even when the command failed, with its error text in the message because of
        // the 2>&1 above.
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }

    // A texture of the given size in one colour, its alpha premultiplied or not.
    static ax::Texture2D* plainTexture(int width, int height, bool premultiplied)
    {
        // The cast comes first so that the whole product is computed in size_t and not in int.
        // Every byte is 255, which is opaque white.
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 255);
        auto* texture = new ax::Texture2D();
        texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                              ax::backend::PixelFormat::RGBA8, width, height, premultiplied);
        // The reference from new goes to the autorelease pool, so callers must not release the
        // texture. It outlives the pool's next drain only if a label has retained it.
        texture->autorelease();
        return texture;
    }
};

TEST_F(LabelAtlasTest, TwelveGivesTwoQuadsFromCellsOneAndTwo)
{
    LabelAtlas* label = LabelAtlas::create("12", digitStrip(), 16, 24, '0');
    ASSERT_NE(label, nullptr);
    // 160 / 16 = 10 cells in a row, so '1' - '0' = 1 and '2' - '0' = 2 both fall in row 0.
    EXPECT_EQ(label->getItemsPerRow(), 10);
    EXPECT_EQ(label->getContentSize().width, 32.0f);
    EXPECT_EQ(label->getContentSize().height, 24.0f);
    EXPECT_EQ(label->getQuadsToDraw(), 2);
    ax::TextureAtlas* atlas = label->getTextureAtlas();
    ASSERT_EQ(atlas->getTotalQuads(), 2);
    const ax::PosColorTexQuad* quads = atlas->getQuads();
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        // Vertex order: top-left, bottom-left, top-right, bottom-right.
        EXPECT_EQ(quads[i].vertices[1].position.x, 16.0f * i);
        // Positions grow upwards while v grows downwards: the bottom vertices have y 0 and v 1,
        // the top ones y 24 and v 0.
        EXPECT_EQ(quads[i].vertices[1].position.y, 0.0f);
        EXPECT_EQ(quads[i].vertices[2].position.x, 16.0f * (i + 1));
        EXPECT_EQ(quads[i].vertices[2].position.y, 24.0f);
        // Cell (column i + 1, row 0) of a strip 160 wide.
        EXPECT_FLOAT_EQ(quads[i].vertices[0].texCoord.u, (i + 1) * 16.0f / 160.0f);
        // The right edge of a cell is the left edge of the next: for '2' (i = 1) u runs from 32 /
        // 160 = 0.2 to 48 / 160 = 0.3.
        EXPECT_FLOAT_EQ(quads[i].vertices[3].texCoord.u, (i + 2) * 16.0f / 160.0f);
        EXPECT_FLOAT_EQ(quads[i].vertices[0].texCoord.v, 0.0f);
        EXPECT_FLOAT_EQ(quads[i].vertices[3].texCoord.v, 1.0f);
    }
}

TEST_F(LabelAtlasTest, DrawnLabelShowsTheStripsCells)
{
    // The path is kept because the label and the reference crop must come from the same image;
    // otherwise a font difference could pass for a drawing error.
    const std::string strip = digitStrip();
    LabelAtlas* label = LabelAtlas::create("12", strip, 16, 24, '0');
    ASSERT_NE(label, nullptr);
    label->setPosition(Vec2(0.0f, 0.0f));
    _scene->addChild(label);
    frame();
    const std::vector<uint8_t> window = windowPixels();
    ASSERT_EQ(window.size(), 64u * 64u * 4u);

    // Cells 1 and 2 of the strip, cut out by ImageMagick.
    const auto crop =
        runCommand("convert " + shellQuote(strip) + " -crop 32x24+16+0 +repage -depth 8 rgba:-");
    // Unlike in digitStrip(), stderr is not merged into the output, which carries raw RGBA bytes
    // whose exact count is checked next.
    ASSERT_EQ(crop.status, 0);
    ASSERT_EQ(crop.output.size(), 32u * 24u * 4u);
    const auto* reference = reinterpret_cast<const uint8_t*>(crop.output.data());
    int lit = 0;
    for (int y = 0; y < 24; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            // y counts from the bottom, but both buffers store the top row first. For y = 0 this
            // reads row 23 of the 24-row crop and row 63 of the 64-row window.
            const ax::Color4B expected = pixelAt(reference, 32, x, 23 - y);
            const ax::Color4B got = pixelAt(window.data(), 64, x, 63 - y);
            lit += expected.r > 128 ? 1 : 0;
            // Tolerance: two steps a channel for the software renderer's sampling.
            ASSERT_TRUE(near(got, expected, 2)) << "pixel (" << x << ", " << y << ") is " << describe(got)
                                                << ", expected " << describe(expected);
        }
    }
    // The comparison saw glyphs, not two empty cells.
    EXPECT_GT(lit, 20);
    // Nothing right of the label.
    EXPECT_TRUE(near(pixelAt(window.data(), 64, 40, 63 - 10), ax::Color4B(0, 0, 0, 255), 0));
}

TEST_F(LabelAtlasTest, BytesBelowTheStartCharacterWrapAndGrowingTextGrowsTheAtlas)
{
    LabelAtlas* label = LabelAtlas::create("1", plainTexture(160, 24, false), 16, 24, '0');
    ASSERT_NE(label, nullptr);
    // One character reserves one quad, so the seven characters set below cannot fit unless the
    // atlas grows.
    ASSERT_EQ(label->getTextureAtlas()->getCapacity(), 1);
    // A space is 16 below '0': cell 240, row 24 of a grid one row high (texture v 24..25).
    label->setString("1 23456");
    ax::TextureAtlas* atlas = label->getTextureAtlas();
    // Only a lower bound, since growth may reserve more than the text needs; the quad counts that
    // follow are exact.
    EXPECT_GE(atlas->getCapacity(), 7);
    EXPECT_EQ(atlas->getTotalQuads(), 7);
    EXPECT_EQ(label->getQuadsToDraw(), 7);
    EXPECT_EQ(label->getContentSize().width, 7 * 16.0f);
    const ax::PosColorTexQuad& space = atlas->getQuads()[1];
    // 240 % 10 = 0, so the space starts at the left edge of the texture, and 240 / 10 = 24 gives
    // its row.
    EXPECT_FLOAT_EQ(space.vertices[0].texCoord.u, 0.0f);
    EXPECT_FLOAT_EQ(space.vertices[0].texCoord.v, 24.0f);
    EXPECT_FLOAT_EQ(space.vertices[3].texCoord.v, 25.0f);
    EXPECT_EQ(label->getString(), "1 23456");
}

TEST_F(LabelAtlasTest, WidthsBeyondIntStopAtItsLimit)
{
    // A float has 24 significant bits, so INT_MAX, 2147483647, becomes 2147483648 here. The
    // comparisons below are exact against that rounded value.
    const float limit = static_cast<float>(INT_MAX);
    // Four cells of 2^30 points; the texture holds no whole cell, so only the width counts.
    LabelAtlas* wide = LabelAtlas::create("1234", plainTexture(16, 16, false), 1 << 30, 16, '0');
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getContentSize().width, limit);
    wide->setCountInPixels(true);
    EXPECT_EQ(wide->getContentSize().width, limit);

    // 140,000 cells of 16384 points: the quads past x = 2^31 - 1 stand at that edge.
    const int n = 140000;
    LabelAtlas* longText =
        LabelAtlas::create(std::string(n, '0'), plainTexture(16384, 1, false), 16384, 1, '0');
    ASSERT_NE(longText, nullptr);
    EXPECT_EQ(longText->getContentSize().width, limit);
    const ax::PosColorTexQuad* quads = longText->getTextureAtlas()->getQuads();
    // Vertex order: top-left, bottom-left, top-right, bottom-right.
    EXPECT_EQ(quads[1000].vertices[1].position.x, 1000 * 16384.0f);
    // 131072 x 16384 is already 2^31, so the quad at index 139999 lies wholly past the edge. Its
    // left and right sides are both held there, which leaves it without width.
    EXPECT_EQ(quads[n - 1].vertices[1].position.x, limit);
    EXPECT_EQ(quads[n - 1].vertices[2].position.x, limit);
}

TEST_F(LabelAtlasTest, DescriptionAndColours)
{
    LabelAtlas* label = LabelAtlas::create("42", plainTexture(160, 24, true), 16, 24, '0');
    ASSERT_NE(label, nullptr);
    label->setTag(3);
    EXPECT_EQ(label->getDescription(), "<LabelAtlas | Tag = 3, Label = '42'>");

    // Premultiplied texture: the colour is multiplied by the opacity, getColor keeps it as set.
    EXPECT_TRUE(label->isOpacityModifyRGB());
    label->setOpacity(128);
    label->setColor(ax::Color3B(200, 100, 50));
    EXPECT_EQ(label->getColor(), ax::Color3B(200, 100, 50));
    // Each channel is scaled by 128 / 255 twice, dropping the fraction each time: 200 becomes 100,
    // then 50; 100 becomes 50, then 25; 50 becomes 25, then 12.
    const ax::PosColorTexQuad* quads = label->getTextureAtlas()->getQuads();
    for (int i = 0; i < 2; ++i)
        for (const auto& vertex : quads[i].vertices)
            EXPECT_EQ(describe(vertex.color), describe(ax::Color4B(50, 25, 12, 128)))
                << "colour x opacity / 255 is applied to the colour as stored, once more by updateColor";
}

TEST_F(LabelAtlasTest, PropertyListGridScalesTheCellsByTheContentScale)
{
    const std::string strip = digitStrip();
    // textureFilename is a bare name, so the list has to lie in the same directory as the strip
    // that digitStrip() has just written.
    const std::string plist = _dir.write(
        "digits.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>textureFilename</key><string>digits.png</string>"
                        "<key>itemWidth</key><integer>32</integer><key>itemHeight</key><integer>48</integer>"
                        "<key>firstChar</key><integer>48</integer></dict></plist>\n");
    // Must be set before create(), which divides the list's pixel sizes by it: 32 x 48 becomes 16
    // x 24 points.
    _director->setContentScaleFactor(2.0f);
    LabelAtlas* label = LabelAtlas::create("7", plist);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getItemWidth(), 16);
    EXPECT_EQ(label->getItemHeight(), 24);
    EXPECT_EQ(label->getMapStartChar(), 48);
    ASSERT_NE(label->getTextureAtlas(), nullptr);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 1);
}

TEST_F(LabelAtlasTest, BadGridsAreRefusedOrDrawNothing)
{
    vorn::test::LogCapture log;
    EXPECT_EQ(LabelAtlas::create("1", _dir.file("missing.png"), 16, 24, '0'), nullptr);
    EXPECT_TRUE(log.contains("missing.png")) << log.text();

    // Emptied between cases so that a message from an earlier refusal cannot satisfy a later
    // check.
    log.clear();
    EXPECT_EQ(LabelAtlas::create("1", plainTexture(160, 24, false), 0, 24, '0'), nullptr);
    EXPECT_TRUE(log.contains("AtlasNode::initWithTexture")) << log.text();
    // The cast selects the overload that takes a texture; a plain nullptr could also convert to
    // the string of the path overload.
    EXPECT_EQ(LabelAtlas::create("1", static_cast<ax::Texture2D*>(nullptr), 16, 24, '0'), nullptr);

    // The property-list form still gives a label: it keeps its text and draws nothing.
    log.clear();
    // The list itself is well formed; only the texture it names does not exist.
    const std::string plist = _dir.write(
        "broken.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>textureFilename</key><string>nothing.png</string>"
                        "<key>itemWidth</key><integer>16</integer><key>itemHeight</key><integer>24</integer>"
                        "<key>firstChar</key><integer>48</integer></dict></plist>\n");
    LabelAtlas* broken = LabelAtlas::create("12", plist);
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(log.contains("broken.plist")) << log.text();
    EXPECT_EQ(broken->getTextureAtlas(), nullptr);
    EXPECT_EQ(broken->getString(), "12");

    // A label without an atlas takes texts, colours and frames.
    LabelAtlas* empty = LabelAtlas::create();
    empty->setString("345");
    empty->setColor(ax::Color3B(1, 2, 3));
    empty->setCountInPixels(true);
    EXPECT_EQ(empty->getString(), "345");
    // Both labels have no atlas, so this frame checks that visiting and drawing them copes with
    // that.
    _scene->addChild(empty);
    _scene->addChild(broken);
    frame();
    const std::vector<uint8_t> window = windowPixels();
    ASSERT_FALSE(window.empty());
    // Row 60 from the top is 3 above the bottom edge, so this pixel lies inside the first 16 x 24
    // cell that a label at the origin would cover.
    EXPECT_TRUE(near(pixelAt(window.data(), 64, 5, 60), ax::Color4B(0, 0, 0, 255), 0));
}

} // namespace
