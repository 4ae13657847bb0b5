// Label drawing under Xvfb (Mesa): programs by type and effect, passes and their uniforms,
// commands per frame, culling, underline geometry and read-back of the drawn blocks.

#include "engine/2d/Camera.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "tests/engine/fonts/LabelTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace vorn::test;
using ax::Label;
using ax::backend::ProgramType;

// Reads the draw node's triangle buffer through a member pointer named in a derived class.
struct LabelDrawNodePeek : ax::DrawNode
{
    // Naming the member through the derived class satisfies protected access, yet the resulting
    // pointer belongs to the base. It can therefore be applied to any DrawNode, with no cast to a
    // type the node does not have.
    static const VertexBuffer& triangles(const ax::DrawNode* node)
    {
        static constexpr auto member = &LabelDrawNodePeek::_triangles;
        return node->*member;
    }
};

// Reads an integer uniform back from the program state's CPU-side vertex uniform buffer, where the
// value sits at location plus offset. An absent uniform gives -1, which differs from the effect
// types 0, 1 and 2 compared in the tests.
int uniformInt(ax::backend::ProgramState* state, ax::backend::Uniform uniform)
{
    const ax::backend::UniformLocation location = state->getUniformLocation(uniform);
    std::size_t size = 0;
    const char* bytes = state->getVertexUniformBuffer(size);
    int value = -1;
    if (location.location >= 0 && location.offset >= 0)
        std::memcpy(&value, bytes + location.location + location.offset, sizeof(value));
    // The bytes are copied with memcpy because the position in the buffer need not be aligned for
    // an int.
    return value;
}

uint32_t programOf(const Label* label)
{
    // A label without a program state yields a value that matches none of the expected programs,
    // so the test fails on the comparison and does not crash.
    return label->getProgramState() ? label->getProgramState()->getProgram()->getProgramType() : 0xFFFFFFFFu;
}

class LabelDrawTest : public LabelGLFixture
{
protected:
    // Renders a frame of its own on every call, so the count includes all changes made since the
    // previous one. Two calls in a row compare two successive frames.
    unsigned int drawnBatches()
    {
        frame();
        return _director->getRenderer()->getDrawnBatches();
    }

    // With the anchor at the lower left corner, x and y are the label's own left and bottom edges,
    // and the tests can derive pixel positions by plain addition. Returning the label lets
    // creation and placement stand in one expression.
    Label* inScene(Label* label, float x = 10, float y = 10)
    {
        label->setAnchorPoint(ax::Vec2(0, 0));
        label->setPosition(x, y);
        _scene->addChild(label);
        return label;
    }
};

TEST_F(LabelDrawTest, ProgramsFollowTypeAndEffect)
{
    Label* bitmap = blockLabel("AB");
    EXPECT_EQ(programOf(bitmap), ProgramType::POSITION_TEXTURE_COLOR);
    // A bitmap label refuses glow: neither its program nor its effect type changes.
    bitmap->enableGlow(ax::Color4B(255, 0, 0, 255));
    EXPECT_EQ(programOf(bitmap), ProgramType::POSITION_TEXTURE_COLOR);
    EXPECT_EQ(bitmap->getLabelEffectType(), ax::LabelEffect::NORMAL);

    Label* normal = Label::createWithTTF("AB", kDejaVuSans, 20);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(programOf(normal), ProgramType::LABEL_NORMAL);
    // The default size does nothing while the effect is not an outline.
    normal->enableOutline(ax::Color4B(255, 0, 0, 255));
    EXPECT_EQ(programOf(normal), ProgramType::LABEL_NORMAL);
    // An explicit size starts the outline effect, whereas the call above without one left the
    // program as it was.
    normal->enableOutline(ax::Color4B(255, 0, 0, 255), 2);
    EXPECT_EQ(programOf(normal), ProgramType::LABEL_OUTLINE);
    EXPECT_EQ(normal->getLabelEffectType(), ax::LabelEffect::OUTLINE);
    normal->disableEffect(ax::LabelEffect::OUTLINE);
    EXPECT_EQ(programOf(normal), ProgramType::LABEL_NORMAL);

    // Glow asks for a distance-field atlas without outline.
    normal->enableGlow(ax::Color4B(0, 255, 0, 255));
    EXPECT_EQ(programOf(normal), ProgramType::LABEL_DISTANCE_GLOW);
    EXPECT_TRUE(normal->getTTFConfig().distanceFieldEnabled);
    EXPECT_EQ(normal->getTTFConfig().outlineSize, 0);
    // Disabling glow does not bring back the plain atlas. The label stays on distance-field
    // glyphs, so it ends on LABEL_DISTANCE_NORMAL and not on LABEL_NORMAL.
    normal->disableEffect(ax::LabelEffect::GLOW);
    EXPECT_EQ(programOf(normal), ProgramType::LABEL_DISTANCE_NORMAL);
    // The same call gave LABEL_OUTLINE earlier. The program depends on the atlas as well as on the
    // effect, which makes the order of these steps part of the test.
    normal->enableOutline(ax::Color4B(0, 0, 255, 255), 3);
    EXPECT_EQ(programOf(normal), ProgramType::LABEL_DISTANCE_OUTLINE);
}

TEST_F(LabelDrawTest, PassesPerPageFollowTheEffects)
{
    Label* bitmap = inScene(blockLabel("AB"));
    EXPECT_EQ(drawnBatches(), 1u);
    // A bitmap label draws through its batch nodes, so it has a batch on screen but no commands of
    // its own.
    EXPECT_TRUE(bitmap->getBatchCommands().empty());
    // Taken out so that the counts below belong to the TrueType label alone.
    bitmap->removeFromParent();

    Label* label = inScene(Label::createWithTTF("AB", kDejaVuSans, 20));
    EXPECT_EQ(drawnBatches(), 1u);
    label->enableOutline(ax::Color4B(255, 0, 0, 255), 2);
    EXPECT_EQ(drawnBatches(), 2u);
    ASSERT_EQ(label->getBatchCommands().size(), 1u);
    // The reference is used again after enableShadow() and another frame, so it relies on the
    // command list staying in place across both.
    Label::BatchCommand& batch = label->getBatchCommands()[0];
    // EFFECT_TYPE tells the passes apart: 1 for the outline, 0 for the text and 2 for the shadow.
    // Outline and text hold different values at the same time, so they cannot share one uniform
    // buffer.
    EXPECT_EQ(uniformInt(batch.outlineCommand.getPipelineDescriptor().programState,
                         ax::backend::Uniform::EFFECT_TYPE),
              1);
    EXPECT_EQ(
        uniformInt(batch.textCommand.getPipelineDescriptor().programState, ax::backend::Uniform::EFFECT_TYPE),
        0);
    label->enableShadow();
    EXPECT_EQ(drawnBatches(), 3u);
    EXPECT_EQ(uniformInt(batch.shadowCommand.getPipelineDescriptor().programState,
                         ax::backend::Uniform::EFFECT_TYPE),
              2);
}

// In a child with a capped address space: an outline that reached the stroker would ask for
// glyph bitmaps of gigabytes.
TEST(LabelOutline, AnOutlineTooLargeKeepsTheFontAndDrawsWithoutOutline)
{
    // The second argument is a gtest filter that selects the suite below, and the first must equal
    // the name that suite passes to inCappedChild(). If either goes out of step, the child runs
    // nothing or skips.
    runCappedChild("VORN_LABEL_OUTLINE_CHILD", "LabelOutlineChild.*");
}

// A suite of its own gives the filter above a name that matches no ordinary drawing test.
class LabelOutlineChild : public LabelDrawTest
{
};

TEST_F(LabelOutlineChild, HugeOutlines)
{
    // In a normal run the test skips, because the cap would otherwise stay on the process and hit
    // every test after it.
    if (!inCappedChild("VORN_LABEL_OUTLINE_CHILD"))
        GTEST_SKIP() << "runs in the child process of AnOutlineTooLargeKeepsTheFontAndDrawsWithoutOutline";
    // The cap is set here, after SetUp() has finished, so creating the window and the GL context
    // is not subject to it.
    ASSERT_TRUE(capAddressSpace(64u << 20));
    const ax::Color4B red(255, 0, 0, 255);
    // The limit is 64 pixels, counted after the content scale: 65 at scale 1 is just over it, and
    // 40 at scale 2 is refused as 80. Cases with an outline before the refused one check that the
    // old outline goes too.
    const struct
    {
        int before; // 0: no outline before the refused one
        int refused;
        float scale;
    } cases[] = {{0, 100000, 1.0f}, {2, 100000, 1.0f}, {0, 65, 1.0f}, {3, 40, 2.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "outline " << c.before << " then " << c.refused << " at scale " << c.scale);
        _director->setContentScaleFactor(c.scale);
        Label* label = inScene(Label::createWithTTF("AB", kDejaVuSans, 20));
        ASSERT_NE(label, nullptr);
        if (c.before > 0)
            label->enableOutline(red, c.before);
        // Draws once so that the earlier outline, if there is one, has been laid out and rendered
        // before the refusal has to undo it.
        frame();
        // Created only now, so the single line expected below can come from nothing but the
        // refused call.
        LogCapture log;
        label->enableOutline(red, c.refused);
        EXPECT_EQ(log.lines().size(), 1u) << log.text();
        EXPECT_TRUE(log.contains("Label::enableOutline: refused outline size " + std::to_string(c.refused) +
                                     " of '" + kDejaVuSans + "': at most 64 pixels are expected",
                                 static_cast<int>(ax::LogLevel::Warn)))
            << log.text();
        ASSERT_EQ(label->getLabelType(), ax::LabelType::TTF);
        EXPECT_EQ(label->getTTFConfig().fontFilePath, kDejaVuSans);
        EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 20.0f);
        // The refusal does not fall back to the previous size: a label that had outline 2 or 3
        // ends with 0 and the plain program.
        EXPECT_EQ(label->getTTFConfig().outlineSize, 0);
        EXPECT_EQ(label->getLabelEffectType(), ax::LabelEffect::NORMAL);
        EXPECT_EQ(programOf(label), ProgramType::LABEL_NORMAL);
        EXPECT_EQ(drawnBatches(), 1u); // the text pass alone
        EXPECT_EQ(label->getStringLength(), 2);
        // Without this the next case would count this label's batch as well.
        label->removeFromParent();
    }

    // The largest outline kept, in pixels under the content scale.
    Label* largest = Label::createWithTTF("AB", kDejaVuSans, 20);
    // The content scale is still 2 from the last case, so 32 becomes exactly 64 pixels, the
    // largest size accepted.
    largest->enableOutline(red, 32);
    EXPECT_EQ(largest->getLabelEffectType(), ax::LabelEffect::OUTLINE);
    EXPECT_EQ(largest->getTTFConfig().outlineSize, 32);
    largest->updateContent();
    _director->setContentScaleFactor(1.0f);

    // A configuration that carries such an outline fails as an unusable font size does.
    LogCapture log;
    // Here no label exists yet that could keep its font, so the whole creation fails, unlike
    // enableOutline(), which leaves a usable label.
    EXPECT_EQ(Label::createWithTTF(
                  ax::TTFConfig(kDejaVuSans, 20.0f, ax::GlyphSet::ON_DEMAND, nullptr, false, 100000), "AB"),
              nullptr);
    EXPECT_TRUE(log.contains("FontAtlasCache: refused outline size 100000")) << log.text();
}

TEST_F(LabelDrawTest, TrueTypeTextDrawsOneCommandPerPage)
{
    // 1200 different ideographs, one glyph each, are too many for a single atlas page at this
    // size; repeated characters would share a glyph and add no page.
    std::u32string text;
    for (int i = 0; i < 1200; ++i)
        text.push_back(static_cast<char32_t>(0x4E00 + i));
    std::string utf8;
    ax::StringUtils::UTF32ToUTF8(text, utf8);
    Label* label = inScene(Label::createWithTTF(utf8, kWqyMicroHei, 30), 0, 0);
    label->setMaxLineWidth(60);
    label->updateContent();
    // Read only after updateContent(), since layout is what fetches the glyphs and so adds the
    // pages.
    const size_t pages = label->getBatchNodes().size();
    ASSERT_GE(pages, 2u);
    // Culling would drop a label this large only when it lies outside: the first line is in view.
    EXPECT_EQ(drawnBatches(), pages);
    EXPECT_EQ(label->getBatchCommands().size(), pages);
}

// Plain TrueType labels on one page share batches: only neighbours in draw order with equal
// text colours may merge, and whatever is drawn between them keeps its place.
TEST_F(LabelDrawTest, TrueTypeLabelsBatchOnlyWithNeighboursThatDrawAlike)
{
    // U+2588 is the full block. It fills its cell, so the pixel at a label's centre shows the text
    // colour and not a gap in a letter.
    const std::string block = "\u2588";
    auto textLabel = [&](float x, float y, const ax::Color4B& color)
    {
        Label* label = inScene(Label::createWithTTF(block, kDejaVuSans, 16), x, y);
        label->setTextColor(color);
        return label;
    };
    auto* texture = new ax::Texture2D();
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    ASSERT_TRUE(texture->initWithData(white.data(), white.size(), ax::backend::PixelFormat::RGBA8,
                                      ax::backend::PixelFormat::RGBA8, 4, 4, false));
    const ax::Color4B red(255, 0, 0, 255), green(0, 255, 0, 255);

    // Red, a blue sprite over it, red again; then red, green, red in a row.
    Label* under = textLabel(4, 4, red);
    ax::Sprite* cover = ax::Sprite::createWithTexture(texture);
    // The sprite holds its own reference by now, so the one from new can be given up.
    texture->release();
    cover->setAnchorPoint(ax::Vec2(0, 0));
    // 4 x 7 = 28, so the sprite covers the square from 0 to 28 and with it the centre of the first
    // label at (4, 4).
    cover->setScale(7.0f);
    cover->setColor(ax::Color3B(0, 0, 255));
    _scene->addChild(cover);
    Label* after = textLabel(36, 4, red);
    Label* row[3] = {textLabel(4, 40, red), textLabel(24, 40, green), textLabel(44, 40, red)};

    // Six nodes give five batches: red, the sprite, then the reds of after and row[0] merged, then
    // green, then red. Four would mean a merge across something drawn in between, and six that no
    // neighbours merged.
    EXPECT_EQ(drawnBatches(), 5u);
    frame();
    const std::vector<uint8_t> pixels = windowPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWindowSize * kWindowSize * 4));
    auto centre = [&](const Label* label)
    {
        // The labels are anchored at their lower left corner, so the centre is the position plus
        // half the size. The row is then flipped, because the pixels start at the top of the
        // window.
        const ax::Vec2 at = label->getPosition() +
                            ax::Vec2(label->getContentSize().width / 2, label->getContentSize().height / 2);
        const size_t offset = (static_cast<size_t>(kWindowSize - 1 - static_cast<int>(at.y)) * kWindowSize +
                               static_cast<size_t>(at.x)) *
                              4;
        return ax::Color3B(pixels[offset], pixels[offset + 1], pixels[offset + 2]);
    };
    // The first label must show the sprite's blue. Had it been merged with the later red label, it
    // would be drawn after the sprite and show red.
    struct Case
    {
        const Label* label;
        ax::Color3B seen;
    };
    // Mesa may round a channel by a step: tolerance 2.
    const Case cases[] = {{under, ax::Color3B(0, 0, 255)},
                          {after, ax::Color3B(255, 0, 0)},
                          {row[0], ax::Color3B(255, 0, 0)},
                          {row[1], ax::Color3B(0, 255, 0)},
                          {row[2], ax::Color3B(255, 0, 0)}};
    for (const Case& c : cases)
    {
        const ax::Color3B got = centre(c.label);
        EXPECT_NEAR(got.r, c.seen.r, 2) << c.label->getPosition().x << "," << c.label->getPosition().y;
        EXPECT_NEAR(got.g, c.seen.g, 2) << c.label->getPosition().x << "," << c.label->getPosition().y;
        EXPECT_NEAR(got.b, c.seen.b, 2) << c.label->getPosition().x << "," << c.label->getPosition().y;
    }
}

TEST_F(LabelDrawTest, EffectsOnTheWrongTypesAndTwiceAreHarmless)
{
    Label* label = blockLabel("AB");
    label->enableBold();
    label->enableBold();
    // Bold adds one point of kerning and a shadow. The second call must not add again, or the
    // kerning would be 2 here and disabling would leave 1 behind.
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 1.0f);
    EXPECT_TRUE(label->isShadowEnabled());
    label->disableEffect(ax::LabelEffect::BOLD);
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 0.0f);
    EXPECT_FALSE(label->isShadowEnabled());

    label->enableUnderline();
    label->enableStrikethrough();
    ASSERT_NE(label->getUnderlineNode(), nullptr);
    label->disableEffect(ax::LabelEffect::UNDERLINE);
    // Underline and strikethrough share one draw node, which is removed only when the second of
    // the two is switched off.
    EXPECT_NE(label->getUnderlineNode(), nullptr);
    label->disableEffect(ax::LabelEffect::STRIKETHROUGH);
    EXPECT_EQ(label->getUnderlineNode(), nullptr);

    label->enableShadow(ax::Color4B(1, 2, 3, 4), ax::Size(1, -1), 5);
    EXPECT_FLOAT_EQ(label->getShadowBlurRadius(), 5.0f);
    // Without an argument every effect is cleared, the shadow included.
    label->disableEffect();
    EXPECT_FALSE(label->isShadowEnabled());
}

TEST_F(LabelDrawTest, RemovingAllChildrenForgetsTheUnderlineNode)
{
    Label* label = inScene(blockLabel("AB"));
    label->enableUnderline();
    // The underline node is a child of the label and is released here, so the label must drop its
    // own pointer too. The new text and the frame that follow would otherwise touch a destroyed
    // node.
    label->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(label->getUnderlineNode(), nullptr);
    label->setString("ABC");
    frame();
    label->enableUnderline();
    EXPECT_NE(label->getUnderlineNode(), nullptr);
    frame();
}

TEST_F(LabelDrawTest, FailedFontSourceDropsTheUnderlineNode)
{
    Label* label = blockLabel("AB");
    label->enableUnderline();
    ASSERT_NE(label->getUnderlineNode(), nullptr);
    // A failed load returns false and also empties the label: the underline node and all other
    // children are gone. Enabling the underline afterwards builds a new node even though no font
    // is set.
    EXPECT_FALSE(label->setBMFontFilePath(_dir.file("missing.fnt")));
    EXPECT_EQ(label->getUnderlineNode(), nullptr);
    EXPECT_EQ(label->getChildrenCount(), 0u);
    label->enableUnderline();
    EXPECT_NE(label->getUnderlineNode(), nullptr);
}

TEST_F(LabelDrawTest, UnderlineThicknessAndLines)
{
    Label* label = blockLabel("AB\nC\nD");
    label->enableUnderline();
    label->updateContent();
    // max(2, ceil(2 x 0.12 x 20) x 0.5) = 2.5, halved for a segment and divided by the doubled
    // divisor: each line reaches 0.625 above and below its y.
    const auto& tris = LabelDrawNodePeek::triangles(label->getUnderlineNode());
    ASSERT_GT(tris.count, 0u);
    // Lines lie at top - 20, top - 40 and top - 60, one line height apart, each along the bottom
    // of its text line.
    const float top = label->getLetterOffsetY();
    float farthest = 0.0f;
    std::vector<bool> seen(3, false);
    for (uint32_t i = 0; i < tris.count; ++i)
    {
        const float y = tris.data[i].position.y;
        // Recovers the line from a vertex. For the second line the upper edge is at top - 39.375:
        // 39.375 / 20 = 1.97 rounds to 2, and minus 1 gives index 1, so the thickness cannot shift
        // the result.
        const int line = static_cast<int>(std::lround((top - y) / 20.0f)) - 1;
        ASSERT_GE(line, 0);
        ASSERT_LT(line, 3);
        seen[static_cast<size_t>(line)] = true;
        farthest = std::max(farthest, std::fabs(y - (top - 20.0f * static_cast<float>(line + 1))));
    }
    EXPECT_NEAR(farthest, 0.625f, 1e-4f);
    EXPECT_EQ(seen, std::vector<bool>(3, true));
    // The high order keeps the lines drawn after the label's other children.
    EXPECT_EQ(label->getUnderlineNode()->getLocalZOrder(), 100000);
}

TEST_F(LabelDrawTest, LabelOutsideTheViewSubmitsNothingUntilItMoves)
{
    Label* label = inScene(blockLabel("AB"), 1000, 1000);
    EXPECT_EQ(drawnBatches(), 0u);
    // Nothing changes between these two frames, so the second one checks that a label found
    // outside stays culled without having moved.
    EXPECT_EQ(drawnBatches(), 0u);
    EXPECT_FALSE(label->isInsideBounds());
    label->setPosition(10, 10);
    EXPECT_EQ(drawnBatches(), 1u);
}

TEST_F(LabelDrawTest, CullingFollowsTheDefaultCameraWhenItMoves)
{
    inScene(blockLabel("AB"), 10, 10);
    EXPECT_EQ(drawnBatches(), 1u);
    ax::Camera* camera = _scene->getDefaultCamera();
    ASSERT_NE(camera, nullptr);
    const ax::Vec2 home = camera->getPosition();
    // The label stands still: only the camera's own change can move it out of view and back.
    camera->setPosition(home + ax::Vec2(1000, 0));
    EXPECT_EQ(drawnBatches(), 0u);
    // A second frame with the camera at rest must keep the result of the first and not fall back
    // to drawing.
    EXPECT_EQ(drawnBatches(), 0u);
    camera->setPosition(home);
    EXPECT_EQ(drawnBatches(), 1u);
}

TEST_F(LabelDrawTest, BlocksLandWhereTheLayoutPutThem)
{
    inScene(blockLabel("AB\nC"), 10, 10);
    frame();
    const std::vector<uint8_t> pixels = windowPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWindowSize * kWindowSize * 4));
    // The label is 40 high from y 10: A and B on the line from y 30 to 50, C from 10 to 30.
    // Rows are counted from the top. Mesa may round a channel by a step: tolerance 2.
    struct Probe
    {
        int x, y;
        ax::Color4B color;
    };
    const ax::Color4B none(0, 0, 0, 255);
    // The first three probes hit the middles of A, B and C, each block being 10 wide. The others
    // check for stray pixels: beside C on the shorter line, right of B, and left of A.
    const Probe probes[] = {
        {15, 40, {255, 0, 0, 255}},
        {25, 40, {0, 255, 0, 255}},
        {15, 20, {0, 0, 255, 255}},
        {25, 20, none},
        {35, 40, none},
        {5, 40, none},
    };
    for (const Probe& p : probes)
    {
        const ax::Color4B got = pixelAt(pixels.data(), kWindowSize, p.x, kWindowSize - 1 - p.y);
        EXPECT_TRUE(near(got, p.color, 2)) << p.x << "," << p.y << " " << describe(got);
    }
}

TEST_F(LabelDrawTest, BitmapShadowDrawsInTheShadowColour)
{
    Label* label = inScene(blockLabel("D"), 20, 20);
    // A bitmap label draws its shadow as an extra pass with the same glyphs, which makes two
    // batches for one letter.
    label->enableShadow(ax::Color4B(255, 0, 255, 255), ax::Size(10, -10));
    EXPECT_EQ(drawnBatches(), 2u);
    const std::vector<uint8_t> pixels = windowPixels();
    // D is yellow at 20..30 x 20..40; its shadow, yellow times magenta, at 30..40 x 10..30.
    const auto at = [&](int x, int y) { return pixelAt(pixels.data(), kWindowSize, x, kWindowSize - 1 - y); };
    // The shadow colour multiplies the glyph's own: (255, 255, 0) times (255, 0, 255) leaves only
    // red. The three probes lie in the shadow alone, in the letter alone, and to the right of
    // both.
    EXPECT_TRUE(near(at(35, 15), ax::Color4B(255, 0, 0, 255), 2)) << describe(at(35, 15));
    EXPECT_TRUE(near(at(25, 35), ax::Color4B(255, 255, 0, 255), 2)) << describe(at(25, 35));
    EXPECT_TRUE(near(at(45, 15), ax::Color4B(0, 0, 0, 255), 2)) << describe(at(45, 15));
}

} // namespace
