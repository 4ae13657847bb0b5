/*
 * Drives a batch of text labels through layout, vertex writing and drawing. Calling setString on a
 * label that belongs to a batch lays the text out at once, so lines and widths can be read
 * straight away, while vertices, followed positions and pixels are read after frame(). The vertex
 * checks rest on one layout: labels come in the batch's z order, and a label stores its outline
 * quads and then its glyph quads, four vertices to a quad. The window is 64 by 64, so one point is
 * 1/32 in device coordinates.
 */
#include "game/world/LabelBatchNode.h"

#include "engine/2d/Node.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Texture.h"
#include "game/world/CustomLabel.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace
{

using ax::Color4B;
using ax::CustomLabel;
using ax::LabelBatchNode;

// Also handed to the Python script that computes the expected advances, so both sides measure the
// same font file.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Counts the letter lookups of the quads' layout, which a plain move does not make.
class CountingBatch : public LabelBatchNode
{
public:
    // Forwards to the base after counting, so the layout is that of a plain batch. A test sets
    // lookups back to zero before the step it wants to watch.
    bool getLetterDefinitionForChar(char32_t character, ax::FontLetterDefinition& definition) override
    {
        ++lookups;
        return LabelBatchNode::getLetterDefinitionForChar(character, definition);
    }
    int lookups = 0;
};

class LabelBatchNodeTest : public vorn::test::DirectorGLFixture
{
protected:
    void TearDown() override
    {
        // The order matters: the batches leave the scene, the pool drops the references it still
        // holds, and then the cached atlases are purged, all before the base fixture's teardown.
        _scene->removeAllChildren();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::FontAtlasCache::purgeCachedData();
        DirectorGLFixture::TearDown();
    }

    LabelBatchNode* batch(int size = 24, int outline = 2)
    {
        LabelBatchNode* node = LabelBatchNode::create(kFont, size, outline);
        // An ASSERT cannot be used in a function that returns a value, so a failed create is
        // reported here and the null is handed on to the caller.
        EXPECT_NE(node, nullptr);
        if (node)
            _scene->addChild(node);
        return node;
    }

    static CustomLabel* label(LabelBatchNode* node, const std::string& text, float x = 32, float y = 32)
    {
        CustomLabel* made = CustomLabel::create();
        // The label joins the batch before it gets its text, since a label without a batch keeps
        // the text but does not lay it out.
        EXPECT_TRUE(node->addLabel(made));
        made->refreshContent();
        made->setString(text);
        made->setPosition(x, y);
        return made;
    }
};

TEST_F(LabelBatchNodeTest, LinesBreakOnlyAtLineFeeds)
{
    LabelBatchNode* node = batch();
    struct Case
    {
        std::string text;
        std::vector<std::u32string> lines;
        unsigned int glyphs;
    };
    // An empty line is stored as a lone line feed, which keeps its place but counts no glyph. A
    // line feed at the end closes its line without opening another: "a\n\nb\n" gives a, the empty
    // line and b, with 2 glyphs. Spaces do count, and the two bytes of an accented e are one
    // glyph, hence 4 for the fifth case.
    const std::vector<Case> cases = {{"a\nb", {U"a", U"b"}, 2},
                                     {"\n", {U"\n"}, 0},
                                     {"ab", {U"ab"}, 2},
                                     {"a\n\nb\n", {U"a", U"\n", U"b"}, 2},
                                     {"h\xC3\xA9 w", {U"h\u00E9 w"}, 4},
                                     {"", {}, 0}};
    for (const Case& c : cases)
    {
        // Starts from a laid-out "x", so the empty case also shows that setString clears earlier
        // lines.
        CustomLabel* made = label(node, "x");
        made->setString(c.text);
        std::vector<std::u32string> lines;
        for (const auto& line : made->getLines())
            lines.push_back(line.characters);
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(made->getStringLength(), c.glyphs) << c.text;
        made->setVisible(false);
        EXPECT_EQ(made->getStringLength(), 0u);
    }
    // Invalid UTF-8 lays out its valid text with U+FFFD for each bad sequence, with the line.
    vorn::test::LogCapture capture;
    CustomLabel* bad = label(node, "ok");
    bad->setString("a\xFF\xFE");
    ASSERT_EQ(bad->getLines().size(), 1u);
    EXPECT_EQ(bad->getLines()[0].characters, U"a\uFFFD\uFFFD");
    // The two bad bytes are replaced one by one, so the length is 3: the letter and two
    // replacement characters.
    EXPECT_EQ(bad->getStringLength(), 3u);
    EXPECT_TRUE(capture.contains("CustomLabel: setString: text of 3 bytes is not valid UTF-8"))
        << capture.text();
    frame();

    // Without a batch the text is kept but not laid out until refreshContent.
    CustomLabel* loose = CustomLabel::create();
    loose->setString("a\nb");
    EXPECT_TRUE(loose->getLines().empty());
    // Without a batch there is no spacing to report, and -1 stands for that.
    EXPECT_EQ(loose->getLineHeight(), -1.0f);
    ASSERT_TRUE(node->addLabel(loose));
    EXPECT_FALSE(node->addLabel(loose));
    EXPECT_TRUE(loose->getLines().empty());
    loose->refreshContent();
    EXPECT_EQ(loose->getLines().size(), 2u);
    // The label reads the spacing from its batch, so the new value shows without another
    // refreshContent.
    node->setLienSpacing(7);
    EXPECT_EQ(loose->getLineHeight(), 7.0f);
}

TEST_F(LabelBatchNodeTest, LineWidthIsTheSumOfTheFontsAdvances)
{
    LabelBatchNode* node = batch(30, 2);
    const std::string text = "Hello, World";
    CustomLabel* made = label(node, text);
    // The script gives a reference that does not depend on the code under test. Its status is
    // checked before its lines are parsed, because error text is merged into the output and
    // std::stod throws on a line that is no number.
    const auto python = vorn::test::runCommand(
        "/usr/bin/python3 " + vorn::test::shellQuote(std::string(VORN_WORLD_TEST_DIR) + "/font_advances.py") +
        " " + kFont + " 30 " + vorn::test::shellQuote(text) + " 2>&1");
    ASSERT_EQ(python.status, 0) << python.output;
    double expected = 0;
    for (const auto& line : vorn::test::splitLines(python.output))
        expected += std::stod(line);
    ASSERT_EQ(made->getLines().size(), 1u);
    // The tolerance is one unit a character, 12 for this text, which leaves room for advances
    // rounded one by one.
    EXPECT_NEAR(made->getLines()[0].width, expected, static_cast<double>(text.size())) << python.output;
    // The content size: the widest line by the lines' heights and the spacing between them.
    node->setLienSpacing(4);
    made->setString(text + "\nab");
    const float height = made->getLines()[0].height;
    EXPECT_GT(height, 0.0f);
    // Two lines have one gap between them, so the spacing of 4 is added once. The second line "ab"
    // is the shorter one, so the width is that of the first.
    EXPECT_EQ(made->getContentSize(), ax::Size(made->getLines()[0].width, 2 * height + 4));
    EXPECT_EQ(node->getVisualLineHeight(), height);
    // A character missing from the font takes no width.
    made->setString("a\xF4\x8F\xBF\xBD"
                    "b");
    // The literal is split in two because b is a hex digit and would otherwise be read as part of
    // the last escape. The four bytes before it are valid UTF-8, so this is a missing glyph and
    // not the bad-sequence case.
    const float withMissing = made->getLines()[0].width;
    made->setString("ab");
    EXPECT_EQ(withMissing, made->getLines()[0].width);
}

// The first glyph's quad, computed from the documented formula: centred by trunc(-width / 2).
TEST_F(LabelBatchNodeTest, QuadsAreWrittenInDeviceCoordinatesWithTheDocumentedLayout)
{
    LabelBatchNode* node = batch(20, 1);
    CustomLabel* made = nullptr;
    // A text whose width is odd shows the truncation towards zero.
    for (const char* text : {"Hi", "Ho", "Hm", "Hx", "Hd", "Hk"})
    {
        // The candidates share the first letter, so the single lookup of H below fits whichever
        // one is kept. A label of even width is removed again, so the chosen one starts at vertex
        // 0.
        made = label(node, text);
        if (static_cast<int>(made->getLines()[0].width) % 2 == 1)
            break;
        node->removeLabel(made);
        made = nullptr;
    }
    ASSERT_NE(made, nullptr);
    frame();
    const auto& v = node->getVertices();
    const auto& line = made->getLines()[0];
    ax::FontLetterDefinition h;
    ASSERT_TRUE(node->getLetterDefinitionForChar(U'H', h));
    // The default camera maps the window's points onto -1..1.
    const float lx = 32.0f / 32.0f - 1.0f;
    const float ly = 32.0f / 32.0f - 1.0f;
    // Dividing by 32, half the window, turns points into device units. The label stands at (32,
    // 32), so lx and ly are 0 and the offsets alone decide the result.
    const float left = lx + h.offsetX / 32.0f + std::trunc(-line.width * 0.5f) / 32.0f;
    const float top = ly - h.offsetY / 32.0f + std::trunc(line.height * 0.5f) / 32.0f;
    const float shift = std::trunc(-line.width * 0.5f);
    // A width of 19 gives -9.5, which truncates to -9. Rounding down instead would give -10 and
    // put the text one point further left.
    EXPECT_EQ(shift, -std::floor(line.width * 0.5f));
    EXPECT_NEAR(v[0].x, left, 1e-4);
    // Vertex 0 is the lower left corner and vertex 3 the upper right one. The glyph's offsetY
    // counts down from the top of the line, which is why it is subtracted.
    EXPECT_NEAR(v[0].y, top - h.height / 32.0f, 1e-4);
    EXPECT_NEAR(v[3].x, left + h.width / 32.0f, 1e-4);
    EXPECT_NEAR(v[3].y, top, 1e-4);
    // Outline pass first with swap -1, then the glyph pass with +1; slot 0 is 0.5.
    const size_t n = 2;
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(v[k].swap, -1.0f);
        // Two glyphs make 8 outline vertices, so the glyph pass begins at 4 * n = 8, with the same
        // positions as the outline pass.
        EXPECT_EQ(v[4 * n + k].swap, 1.0f);
        EXPECT_EQ(v[4 * n + k].x, v[k].x);
        EXPECT_EQ(v[k].texIndex, 0.5f);
    }
    // Two passes of two quads with 6 indices each make 24. A quad is two triangles sharing the
    // edge between its second and third vertices.
    const std::vector<uint32_t> first(node->getIndices().begin(), node->getIndices().begin() + 24);
    EXPECT_EQ(first, (std::vector<uint32_t>{0, 1, 2,  2,  1, 3,  4,  5,  6,  6,  5,  7,
                                            8, 9, 10, 10, 9, 11, 12, 13, 14, 14, 13, 15}));
}

TEST_F(LabelBatchNodeTest, OutlineRingSurroundsTheGlyphColour)
{
    LabelBatchNode* node = batch(40, 3);
    CustomLabel* made = label(node, "I");
    // Pure red and pure blue share no channel, so the tests on r and b below can tell glyph from
    // outline.
    made->setColor(Color4B(255, 0, 0, 255));
    made->setOutlineColor(Color4B(0, 0, 255, 255));
    frame();
    const auto pixels = windowPixels();
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    // Along the middle row: background, outline, glyph, outline, background.
    std::string runs;
    for (int column = 0; column < 64; ++column)
    {
        const Color4B p = vorn::test::pixelAt(pixels.data(), 64, column, 32);
        // Blended pixels at the edges match none of the three kinds and are marked with a tilde.
        // They are skipped and repeats are folded, so the string holds the order of the colours
        // whatever their widths.
        const char kind = p.r > 128 && p.b < 64   ? 'r'
                          : p.b > 128 && p.r < 64 ? 'b'
                          : p.r + p.g + p.b < 48  ? '.'
                                                  : '~';
        if (kind != '~' && (runs.empty() || runs.back() != kind))
            runs.push_back(kind);
    }
    EXPECT_EQ(runs, ".brb.");
}

TEST_F(LabelBatchNodeTest, LabelsDrawHighestZOrderFirstInOneCommand)
{
    LabelBatchNode* node = batch();
    CustomLabel* one = label(node, "a", 10, 10);
    CustomLabel* five = label(node, "b", 20, 20);
    CustomLabel* three = label(node, "c", 30, 30);
    one->setZOrder(1);
    five->setZOrder(5);
    three->setZOrder(3);
    // The list is sorted as soon as the z orders are set, before a frame is drawn.
    EXPECT_EQ(node->getLabels(), (std::vector<CustomLabel*>{five, three, one}));
    LabelBatchNode* other = batch();
    label(other, "d");
    frame();
    // One command for each batch.
    EXPECT_EQ(_director->getRenderer()->getDrawnBatches(), 2u);
    // Quad 0 is the z 5 label at x 20, quad 1 the z 3 label at x 30, quad 2 the z 1 label at x 10.
    const auto& v = node->getVertices();
    // A one-letter label owns eight vertices, an outline quad and a glyph quad, so the labels
    // start at 0, 8 and 16. The two comparisons together read x 10 < 20 < 30.
    EXPECT_LT(v[16].x, v[0].x);
    EXPECT_LT(v[0].x, v[8].x);
    EXPECT_EQ(node->getCustomCommand().getIndexDrawCount(), 3u * 2 * 6);
    // Removing a label another batch holds changes nothing.
    EXPECT_FALSE(other->removeLabel(one));
    EXPECT_FALSE(other->removeLabel(nullptr));
    EXPECT_TRUE(node->hasLabel(one));
    EXPECT_TRUE(node->removeLabel(one));
    EXPECT_FALSE(node->hasLabel(one));
}

TEST_F(LabelBatchNodeTest, CapacityGrowsAndAMoveShiftsTheStoredQuads)
{
    // Made by new and init because create would return a plain LabelBatchNode without the counter.
    auto* node = new CountingBatch();
    ASSERT_TRUE(node->init(kFont, 12, 1));
    node->autorelease();
    _scene->addChild(node);
    // The batch has room for 50 characters straight after init, before it holds a label.
    EXPECT_EQ(node->getCapacity(), 50);
    CustomLabel* made = label(node, std::string(51, 'x'));
    frame();
    EXPECT_EQ(node->getCapacity(), 70);
    // Sized by capacity and not by use: 70 characters times 2 passes times 4 corners is 560
    // vertices, of which 51 characters fill 408.
    EXPECT_EQ(node->getVertices().size(), 70u * 2 * 4);
    // Each step multiplies by 1.4 and drops the fraction, as in 14 * 1.4 = 19.6, which gives 19. A
    // capacity of 50 is one short of 51, so one more step is taken.
    EXPECT_EQ(made->getQuadCapacity(), 70); // 10, 14, 19, 26, 36, 50, 70
    const std::vector<ax::CustomLabelVertex> before(node->getVertices().begin(),
                                                    node->getVertices().begin() + 51 * 8);
    node->lookups = 0;
    made->setPosition(33, 32);
    frame();
    // No lookups means the quads were not laid out again; the stored ones were shifted.
    EXPECT_EQ(node->lookups, 0);
    for (size_t i = 0; i < before.size(); ++i)
    {
        // One point to the right is 1/32 in device units. The x values allow for float rounding,
        // while y has no shift and must stay identical.
        EXPECT_NEAR(node->getVertices()[i].x, before[i].x + 1.0f / 32.0f, 1e-5) << i;
        EXPECT_EQ(node->getVertices()[i].y, before[i].y) << i;
    }
    // A colour change rewrites colours only.
    made->setColor(Color4B(0, 255, 0, 255));
    frame();
    EXPECT_EQ(node->lookups, 0);
    // Vertex 204 is the first of the glyph pass, after the 51 outline quads.
    EXPECT_EQ(node->getVertices()[51 * 4].g, 1.0f);
    EXPECT_EQ(node->getVertices()[51 * 4].r, 0.0f);
    // The arrays never shrink.
    made->setString("x");
    frame();
    EXPECT_EQ(node->getCapacity(), 70);
    // Very long texts grow the arrays in step, up to the label's bound.
    made->setString(std::string(CustomLabel::kMaxCharacters, 'y'));
    frame();
    EXPECT_GT(node->getCapacity(), static_cast<int>(CustomLabel::kMaxCharacters));
    // Twelve indices a character, for two quads. This text needs 524288 vertices, more than 16-bit
    // indices could reach; the batch stores 32-bit ones.
    EXPECT_EQ(node->getCustomCommand().getIndexDrawCount(), CustomLabel::kMaxCharacters * 12);
    vorn::test::LogCapture capture;
    made->setString(std::string(CustomLabel::kMaxCharacters + 1, 'z'));
    // A text one character over the bound is not cut short, and the text before it is not kept:
    // the label ends up empty.
    EXPECT_EQ(made->getStringLength(), 0u);
    EXPECT_TRUE(made->getLines().empty());
    EXPECT_TRUE(capture.contains("CustomLabel: setString: text of 65537 characters is above 65536"))
        << capture.text();
}

TEST_F(LabelBatchNodeTest, BoundLabelsFollowTheirNodeWhichTheyHold)
{
    LabelBatchNode* node = batch();
    CustomLabel* made = label(node, "a");
    ax::Node* target = ax::Node::create();
    target->setPosition(10, 12);
    _scene->addChild(target);
    // Taken as a base because the pool and the scene hold references too; only the difference is
    // checked.
    const auto count = target->getReferenceCount();
    EXPECT_FALSE(made->bindAction(nullptr));
    ASSERT_TRUE(made->bindAction(target, 2, 3));
    EXPECT_EQ(target->getReferenceCount(), count + 1);
    EXPECT_TRUE(made->isBindAction());
    frame();
    // The offsets are added to the node's position: 10 + 2 and 12 + 3.
    EXPECT_EQ(made->getPosition(), ax::Vec2(12, 15));
    target->setPosition(20, 22);
    frame();
    EXPECT_EQ(made->getPosition(), ax::Vec2(22, 25));
    // The scene drops the node: the label holds it alone, stops following, and lets it go.
    target->removeFromParent();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(target->getReferenceCount(), 1u);
    // The label holds the last reference, so the node may be gone once it lets go. The test does
    // not use target after this point.
    frame();
    frame();
    EXPECT_EQ(made->getPosition(), ax::Vec2(22, 25));
    EXPECT_TRUE(made->unbindAction());
    EXPECT_FALSE(made->isBindAction());
    // A second bind lets the first node go; unbinding and the label's end let go of theirs.
    ax::Node* first = ax::Node::create();
    ax::Node* second = ax::Node::create();
    // With these references held and the pool emptied, both counts are exactly 1, so the checks
    // below can compare exact numbers.
    first->retain();
    second->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    made->bindAction(first);
    made->bindAction(second);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 2u);
    made->unbindAction();
    EXPECT_EQ(second->getReferenceCount(), 1u);
    made->bindAction(second);
    // The result is false although the label does leave the batch. The count of second falling
    // back to 1 shows that the label released its node on the way out.
    EXPECT_FALSE(made->removeFromParent());
    EXPECT_FALSE(node->hasLabel(made));
    EXPECT_EQ(second->getReferenceCount(), 1u);
    first->release();
    second->release();
}

TEST_F(LabelBatchNodeTest, OutlineSettersRefuseOutlinesOutsideTheFontSize)
{
    LabelBatchNode* node = batch(24, 2);
    ax::FontAtlas* atlas = node->getFontAtlas();
    // One below the range, one far above it and one just past the font size of 24. The capture is
    // made anew for each value, so a count of 1 means one line per refused call.
    for (const int outline : {-1, 10000, 25})
    {
        vorn::test::LogCapture capture;
        node->setFontOutlineSize(outline);
        // The same atlas pointer shows that the value was refused before a new atlas was put in
        // place.
        EXPECT_EQ(node->getFontAtlas(), atlas) << outline;
        EXPECT_EQ(node->getOutlineSize(), 2);
        EXPECT_EQ(capture.count("LabelBatchNode: setFontOutlineSize: outline " + std::to_string(outline) +
                                " is outside 0 to the font size 24"),
                  1u)
            << capture.text();
    }
    CustomLabel* made = label(node, "ab");
    node->setFontOutlineSize(0);
    // The setter raises 0 to 1, unlike create, which accepts 0 and gives a batch with a single
    // pass.
    EXPECT_EQ(node->getOutlineSize(), 1);
    EXPECT_NE(node->getFontAtlas(), atlas);
    EXPECT_EQ(made->getLines().size(), 1u);
    node->setFontSize(30);
    EXPECT_EQ(node->getFontSize(), 30);
    frame();
}

TEST_F(LabelBatchNodeTest, ABatchWithoutOutlineOrInitDrawsNothing)
{
    LabelBatchNode* plain = batch(40, 0);
    EXPECT_EQ(plain->getPasses(), 1);
    CustomLabel* made = label(plain, "I");
    made->setColor(Color4B(255, 255, 255, 255));
    // Not initialised: no buffers, nothing drawn.
    auto* bare = new LabelBatchNode();
    bare->autorelease();
    _scene->addChild(bare);
    ASSERT_TRUE(bare->addLabel(CustomLabel::create()));
    // Setting a text must also work on a batch that has no font to lay it out with.
    bare->getLabels()[0]->setString("I");
    frame();
    // The bare batch made no buffers and queued nothing.
    EXPECT_EQ(bare->getCapacity(), 0);
    // The one command is that of the plain batch: it is queued, yet its single pass leaves the
    // pixels dark, as the count below shows.
    EXPECT_EQ(_director->getRenderer()->getDrawnBatches(), 1u);
    const auto pixels = windowPixels();
    int lit = 0;
    // Counts pixels whose three channels add up to more than 24 of 765, so a trace of rounding is
    // not taken for text.
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 24;
    EXPECT_EQ(lit, 0);
    // With an outline of 1 it draws.
    plain->setFontOutlineSize(0);
    EXPECT_EQ(plain->getPasses(), 2);
    frame();
    const auto after = windowPixels();
    lit = 0;
    for (size_t i = 0; i < after.size(); i += 4)
        lit += after[i] + after[i + 1] + after[i + 2] > 24;
    EXPECT_GT(lit, 0);
}

TEST_F(LabelBatchNodeTest, CreateWithoutAFontGivesNull)
{
    vorn::test::LogCapture capture;
    EXPECT_EQ(LabelBatchNode::create(_dir.file("missing.ttf"), 20, 1), nullptr);
    EXPECT_TRUE(
        capture.contains("LabelBatchNode: init: no font atlas for \"" + _dir.file("missing.ttf") + "\""))
        << capture.text();
}

// Large glyphs spread over many pages: only eight reach the samplers, and each label's quads
// name the slot its pages have in this frame's list.
TEST_F(LabelBatchNodeTest, PagesBeyondEightDrawNothingAndSlotsFollowTheFramesOrder)
{
    // At this size few glyphs fit on a page, so the printable characters spread over more than
    // nine.
    LabelBatchNode* node = batch(900, 1);
    std::string all;
    // The 94 printable ASCII characters without the space, which has no picture and could be
    // mistaken for an undrawn glyph below.
    for (char c = '!'; c <= '~'; ++c)
        all.push_back(c);
    CustomLabel* everything = label(node, all);
    std::map<int, std::string> byPage;
    for (const char c : all)
    {
        ax::FontLetterDefinition definition;
        ASSERT_TRUE(node->getLetterDefinitionForChar(static_cast<char32_t>(c), definition));
        byPage[definition.pageIndex].push_back(c);
    }
    ASSERT_GT(byPage.size(), 9u);
    vorn::test::LogCapture capture;
    frame();
    frame();
    // Two frames but one message: the warning is not repeated while the state lasts.
    EXPECT_EQ(capture.count("LabelBatchNode: glyphs on atlas pages beyond the first 8"), 1u)
        << capture.text();
    std::set<float> slots;
    size_t empty = 0;
    const size_t n = all.size();
    for (size_t g = 0; g < n; ++g)
    {
        // The glyph pass starts after 94 outline quads, at vertex 376. A glyph on a page without a
        // slot keeps its place in the array as a quad of zero width, so the positions of the
        // others do not move.
        const auto& corner = node->getVertices()[4 * n + 4 * g];
        const auto& opposite = node->getVertices()[4 * n + 4 * g + 3];
        if (corner.x == opposite.x)
            ++empty;
        else
            slots.insert(corner.texIndex);
    }
    // A slot is stored as its number plus a half, so these are slots 0 to 7, each in use and none
    // beyond them.
    EXPECT_EQ(slots, (std::set<float>{0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f}));
    EXPECT_GT(empty, 0u);

    // Two labels on two pages, the second drawn first after a z change.
    node->removeLabel(everything);
    CustomLabel* pageOne = label(node, byPage[1].substr(0, 1));
    CustomLabel* pageZero = label(node, byPage[0].substr(0, 1));
    frame();
    // The label on page 1 was added first and gets slot 0: slots are given in the order the pages
    // are met in the frame, not by page number.
    EXPECT_EQ(node->getVertices()[0].texIndex, 0.5f);
    EXPECT_EQ(node->getVertices()[8].texIndex, 1.5f);
    pageZero->setZOrder(2);
    pageOne->setZOrder(1);
    frame();
    ASSERT_EQ(node->getLabels().front(), pageZero);
    EXPECT_EQ(node->getVertices()[0].texIndex, 0.5f);
    // The label on page 1 now comes second, so its stored slot must change from 0.5 to 1.5
    // although its text and position did not.
    EXPECT_EQ(node->getVertices()[8].texIndex, 1.5f);
}

} // namespace
