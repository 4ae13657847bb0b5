#pragma once

#include "engine/fonts/Label.h"
#include "tests/engine/fonts/FontTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::test
{

// One glyph of the block font: every cell 10 wide and 20 high, advance 10, in one colour.
struct BlockGlyph
{
    char32_t id;
    ax::Color4B color;
};

// The block font's glyphs: A to L, one colour each, in one row of a 128 x 64 page.
inline const std::vector<BlockGlyph>& blockGlyphs()
{
    static const std::vector<BlockGlyph> glyphs = {
        {U'A', {255, 0, 0, 255}},   {U'B', {0, 255, 0, 255}},   {U'C', {0, 0, 255, 255}},
        {U'D', {255, 255, 0, 255}}, {U'E', {255, 0, 255, 255}}, {U'F', {0, 255, 255, 255}},
        {U'G', {128, 0, 0, 255}},   {U'H', {0, 128, 0, 255}},   {U'I', {0, 0, 128, 255}},
        {U'J', {128, 128, 0, 255}}, {U'K', {128, 0, 128, 255}}, {U'L', {0, 128, 128, 255}},
    };
    return glyphs;
}

// A text .fnt of the block glyphs plus a space (advance 10, no cell), size 20, line height
// 20, over a page that ImageMagick paints one solid block per glyph. Kerning lines are
// appended as given ("kerning first=65 second=66 amount=-3").
inline std::string writeBlockFont(const TempDir& dir, const std::string& name,
                                  const std::vector<std::string>& kernings = {})
{
    const std::string page = name + ".png";
    std::string draw;
    std::string fnt =
        "info face=\"Blocks\" size=20 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=0 "
        "aa=1 padding=0,0,0,0 spacing=0,0 outline=0\n"
        "common lineHeight=20 base=16 scaleW=128 scaleH=64 pages=1 packed=0\n"
        "page id=0 file=\"" +
        page + "\"\n";
    fnt += "chars count=" + std::to_string(blockGlyphs().size() + 1) + "\n";
    fnt += "char id=32 x=0 y=40 width=0 height=0 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n";
    int x = 0;
    for (const BlockGlyph& glyph : blockGlyphs())
    {
        fnt += "char id=" + std::to_string(static_cast<int>(glyph.id)) + " x=" + std::to_string(x) +
               " y=0 width=10 height=20 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n";
        char colour[32];
        std::snprintf(colour, sizeof(colour), "#%02x%02x%02x", glyph.color.r, glyph.color.g, glyph.color.b);
        draw += " -fill '" + std::string(colour) + "' -draw 'rectangle " + std::to_string(x) + ",0 " +
                std::to_string(x + 9) + ",19'";
        x += 10;
    }
    if (!kernings.empty())
    {
        fnt += "kernings count=" + std::to_string(kernings.size()) + "\n";
        for (const std::string& line : kernings)
            fnt += line + "\n";
    }
    const CommandResult made =
        runCommand("convert -size 128x64 xc:none" + draw + " " + shellQuote(dir.file(page)) + " 2>&1");
    EXPECT_EQ(made.status, 0) << made.output;
    return dir.write(name + ".fnt", fnt);
}

// The Director with a context and the block font written.
class LabelGLFixture : public FontGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FontGLFixture::SetUp());
        _fnt = writeBlockFont(_dir, "blocks");
    }

    ax::Label* blockLabel(const std::string& text)
    {
        ax::Label* label = ax::Label::createWithBMFont(_fnt, text);
        EXPECT_NE(label, nullptr);
        return label;
    }

    std::string _fnt;
};

} // namespace vorn::test
