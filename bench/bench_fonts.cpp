// prepareLetterDefinitions of 3,000 new CJK characters (wqy-microhei, 24 px) into a fresh
// atlas, plain, with a 2-pixel outline and as distance fields, each against a bare FreeType
// loop in the same run (the "baseline" variant) that does the same loads and renders
// (stroker and FT_Render_Glyph included) without packing or upload.

#include "BaselineReporter.h"
#include "bench/BenchDirectorView.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontFreeType.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Times glyph preparation two ways over the same 3,000 characters: through the engine's font atlas
// and through direct FreeType calls. One mode value picks the work in both paths, so each atlas
// run has a baseline with the same kind of rendering. Font setup and the text are built before the
// timed loops, and items processed is set to iterations times 3,000 in both. The registrations at
// the end pair the variants by the name before the slash.
const char* const kBenchFontsFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr int kBenchFontsSize = 24;
constexpr int kBenchFontsCount = 3000;

enum class BenchFontsMode
{
    Plain,
    Outline,
    DistanceField,
};

// Consecutive code points from U+4E00 to U+59B7 (0x4E00 + 2999), with no duplicates, so no request
// within one pass can be met by an earlier one.
std::u32string benchFontsText()
{
    std::u32string text;
    for (int i = 0; i < kBenchFontsCount; ++i)
        text.push_back(static_cast<char32_t>(0x4E00 + i));
    return text;
}

void benchFontsAtlas(benchmark::State& state, BenchFontsMode mode)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no GL context");
        return;
    }
    ax::FontFreeType* font = ax::FontFreeType::create(
        kBenchFontsFile, kBenchFontsSize, ax::GlyphSet::ON_DEMAND, "", mode == BenchFontsMode::DistanceField,
        mode == BenchFontsMode::Outline ? 2.0f : 0.0f);
    if (!font)
    {
        state.SkipWithError("wqy-microhei missing: run scripts/install-deps");
        return;
    }
    // Holds a reference of its own for the whole loop, paired with the release after it; clearing
    // the pool then drops autoreleased references before the next benchmark.
    font->retain();
    const std::u32string text = benchFontsText();
    for (auto _ : state)
    {
        // A new atlas each iteration keeps every character new to it. Creating it is timed;
        // releasing it is not.
        ax::FontAtlas* atlas = font->createFontAtlas();
        benchmark::DoNotOptimize(atlas->prepareLetterDefinitions(text));
        state.PauseTiming();
        atlas->release();
        state.ResumeTiming();
    }
    font->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchFontsCount);
}

void benchFontsBare(benchmark::State& state, BenchFontsMode mode)
{
    std::ifstream in(kBenchFontsFile, std::ios::binary);
    // The face reads from this buffer without copying it, so the vector must outlive FT_Done_Face.
    // A file that cannot be opened leaves it empty.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (bytes.empty() || FT_Init_FreeType(&library) != 0 ||
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0,
                           &face) != 0)
    {
        state.SkipWithError("wqy-microhei missing: run scripts/install-deps");
        return;
    }
    FT_Int spread = 6;
    FT_Property_Set(library, "sdf", "spread", &spread);
    // Both renderers need the spread: "sdf" works from outlines, "bsdf" from glyphs already
    // rendered to bitmaps, as they are in the loop below.
    FT_Property_Set(library, "bsdf", "spread", &spread);
    // Both calls give 24 pixels per em: the character size is in 1/64 points, and at 72 dpi a
    // point is one pixel.
    if (mode == BenchFontsMode::DistanceField)
        FT_Set_Pixel_Sizes(face, 0, kBenchFontsSize);
    else
        FT_Set_Char_Size(face, 0, kBenchFontsSize * 64, 72, 72);
    FT_Stroker stroker = nullptr;
    FT_Stroker_New(library, &stroker);
    // The radius is in 1/64 pixel: 2 * 64 = 128 is the 2 pixels the atlas path asks for.
    FT_Stroker_Set(stroker, 2 * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);

    const std::u32string text = benchFontsText();
    std::vector<uint8_t> border;
    for (auto _ : state)
    {
        for (char32_t c : text)
        {
            const FT_UInt index = FT_Get_Char_Index(face, c);
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT) != 0)
                continue;
            if (mode == BenchFontsMode::DistanceField)
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
            if (mode != BenchFontsMode::Outline)
                continue;
            // The first load left a bitmap in the slot; stroking needs the outline, so the glyph
            // is loaded again.
            if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0)
                continue;
            FT_Glyph glyph = nullptr;
            FT_Get_Glyph(face->glyph, &glyph);
            // Inside 0 selects the outer border; destroy 1 frees the unstroked copy and puts the
            // stroked glyph in its place.
            FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1);
            FT_BBox box;
            // Grid fitting rounds the box outward to whole pixels, so the shifts lose nothing:
            // xMin -128 and xMax 1472 give 1600 >> 6 = 25 columns.
            FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &box);
            const int width = int((box.xMax - box.xMin) >> 6);
            const int rows = int((box.yMax - box.yMin) >> 6);
            // Zeroed for each glyph because the rasterizer writes only covered spans; the vector's
            // capacity is reused.
            border.assign(size_t(width) * rows, 0);
            FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
            // Moves the box's lower left corner to the origin, where the target bitmap starts;
            // otherwise parts at negative coordinates would be clipped.
            FT_Outline_Translate(outline, -box.xMin, -box.yMin);
            FT_Bitmap target;
            FT_Bitmap_Init(&target);
            target.width = unsigned(width);
            target.rows = unsigned(rows);
            target.pitch = width;
            target.buffer = border.data();
            target.num_grays = 256;
            target.pixel_mode = FT_PIXEL_MODE_GRAY;
            FT_Raster_Params params;
            std::memset(&params, 0, sizeof(params));
            params.target = &target;
            params.flags = FT_RASTER_FLAG_AA;
            FT_Outline_Render(library, outline, &params);
            FT_Done_Glyph(glyph);
            benchmark::DoNotOptimize(border.data());
        }
    }
    FT_Stroker_Done(stroker);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchFontsCount);
}

void BM_PlainBaseline(benchmark::State& state)
{
    benchFontsBare(state, BenchFontsMode::Plain);
}
void BM_PlainAtlas(benchmark::State& state)
{
    benchFontsAtlas(state, BenchFontsMode::Plain);
}
void BM_OutlineBaseline(benchmark::State& state)
{
    benchFontsBare(state, BenchFontsMode::Outline);
}
void BM_OutlineAtlas(benchmark::State& state)
{
    benchFontsAtlas(state, BenchFontsMode::Outline);
}
void BM_DistanceFieldBaseline(benchmark::State& state)
{
    benchFontsBare(state, BenchFontsMode::DistanceField);
}
void BM_DistanceFieldAtlas(benchmark::State& state)
{
    benchFontsAtlas(state, BenchFontsMode::DistanceField);
}

} // namespace

BENCHMARK(BM_PlainBaseline)->Name("prepare_cjk_plain/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAtlas)->Name("prepare_cjk_plain/atlas")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineBaseline)->Name("prepare_cjk_outline2/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineAtlas)->Name("prepare_cjk_outline2/atlas")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistanceFieldBaseline)
    ->Name("prepare_cjk_distance_field/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistanceFieldAtlas)->Name("prepare_cjk_distance_field/atlas")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
