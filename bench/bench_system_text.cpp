// Device::getTextureDataForText for 1, 20 and 200 characters (DejaVu Sans Mono, 20 px, one
// line) against a bare FreeType loop in the same run (the "baseline" variant) that loads and
// renders the same glyphs and copies them into one buffer of the same size. Face, size and
// weight repeat, so font creation stays off the measured path.

#include "BaselineReporter.h"
#include "engine/fonts/Device.h"
#include "engine/fonts/FontDefinition.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

const char* const kBenchSystemTextFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int kBenchSystemTextSize = 20;

// Cycles through the 42 letters by index, so 200 characters are four full passes (168) and the
// first 32 letters again. The trailing space keeps "dog" and the next "The" apart. The text is
// plain ASCII, so bytes and characters count the same.
std::string benchSystemText(int64_t count)
{
    const std::string letters = "The quick brown fox jumps over a lazy dog ";
    std::string text;
    for (int64_t i = 0; i < count; ++i)
        text += letters[static_cast<size_t>(i) % letters.size()];
    return text;
}

void BM_SystemText(benchmark::State& state)
{
    const std::string text = benchSystemText(state.range(0));
    ax::FontDefinition def;
    def.fontName = "DejaVu Sans Mono";
    def.fontSize = kBenchSystemTextSize;
    // Keeps the text on one line, like the single pen run of the baseline.
    def.enableWrap = false;
    for (auto _ : state)
    {
        int width = 0;
        int height = 0;
        bool premultiplied = false;
        ax::Data data = ax::Device::getTextureDataForText(text, def, 0x11, width, height, premultiplied);
        benchmark::DoNotOptimize(data.getBytes());
    }
}

void BM_SystemTextBaseline(benchmark::State& state)
{
    const std::string text = benchSystemText(state.range(0));
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kBenchSystemTextFile, 0, &face) != 0)
    {
        state.SkipWithError("FreeType could not open DejaVu Sans Mono");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, kBenchSystemTextSize);
    // FreeType metrics are 26.6 fixed point, 64 units to a pixel. Adding 63 rounds up: 1184 units
    // (18.5 px) give 19. The descender is negative, so its plain shift rounds away from zero: -272
    // (-4.25 px) gives -5, and the height is 19 + 5 = 24.
    const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int height = ascender - static_cast<int>(face->size->metrics.descender >> 6);
    const int width =
        static_cast<int>(text.size()) * static_cast<int>((face->size->metrics.max_advance + 63) >> 6);
    for (auto _ : state)
    {
        // Allocated and zeroed inside the loop, so the buffer's cost is part of each measured
        // iteration.
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        int pen = 0;
        for (unsigned char c : text)
        {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT) != 0)
                continue;
            const FT_GlyphSlot slot = face->glyph;
            const int x0 = pen + slot->bitmap_left;
            // bitmap_top counts upwards from the text's baseline while rows count downwards: with
            // an ascender of 19 and a top of 15, the glyph starts at row 4.
            const int y0 = ascender - slot->bitmap_top;
            // The bounds clip the glyph to the buffer, as a negative bitmap_left can put x0 before
            // column 0.
            for (int y = std::max(0, y0); y < std::min(height, y0 + static_cast<int>(slot->bitmap.rows)); ++y)
                for (int x = std::max(0, x0); x < std::min(width, x0 + static_cast<int>(slot->bitmap.width));
                     ++x)
                    pixels[static_cast<size_t>(y) * width + x] =
                        0xFF0000FFu |
                        (static_cast<uint32_t>(slot->bitmap.buffer[(y - y0) * slot->bitmap.pitch + (x - x0)])
                         << 24);
            pen += static_cast<int>(slot->advance.x >> 6);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    // The face goes first: FT_Done_FreeType also destroys the faces its library still holds.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

} // namespace

// Both variants need the same Arg values, which reach them as state.range(0), to compare equal
// texts.
BENCHMARK(BM_SystemTextBaseline)->Name("system_text/baseline")->Arg(1)->Arg(20)->Arg(200);
BENCHMARK(BM_SystemText)->Name("system_text/device")->Arg(1)->Arg(20)->Arg(200);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
