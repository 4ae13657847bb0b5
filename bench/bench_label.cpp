// Label relayout and label frames.
//
// relayout_<font>_<wrap>/label/<n>: setString and updateContent of a label of n characters
// (100, 1,000, 10,000; words of five letters) in a TrueType font (DejaVuSans 20) or a bitmap
// font (26 letters, 10 x 20 cells), wrapped by words or by characters at 300 points. The
// baseline walks the same UTF-32 text, sums the atlas's advances and writes one quad per
// letter into a TextureAtlas. Read 10,000 against 1,000 characters off the table (goal: at
// most 12 times).
//
// frame_200_<font>/label: one frame of 200 labels (12 characters each) through the scene's
// render; the baseline queues the same quads by hand as one quad command per label. Reports
// the draw calls of a frame and the vertex bytes it sent (a steady frame sends none). Each
// frame ends when the GPU has drawn it. Needs an X display (run under xvfb-run).

#include "bench/BenchDirectorView.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"

#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

const char* const kBenchLabelTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The wrap width. At the bitmap font's advance of 10 a line holds 30 characters, so the longer
// texts wrap into many lines.
constexpr float kBenchLabelWidth = 300.0f;

// A bitmap font of A..Z in 10 x 20 cells (13 a row on a 256 x 64 page), size 20, and a
// space; the page is painted by ImageMagick. Empty when it cannot be written.
const std::string& benchLabelBitmapFont()
{
    // Runs once per process. The folder name is fixed, so a later run writes over the same two
    // files.
    static const std::string path = []() -> std::string
    {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vorn-bench-label";
        std::filesystem::create_directories(dir);
        const std::string page = (dir / "letters.png").string();
        // The page is plain white, so each letter is a filled cell. The command's output is
        // discarded and only its exit status counts.
        const std::string convert = "convert -size 256x64 xc:white " + page + " >/dev/null 2>&1";
        if (std::system(convert.c_str()) != 0)
            return {};
        // The count of 27 is the 26 letters and the space. The space has no area but still
        // advances by 10.
        std::string fnt = "info face=\"Letters\" size=20\ncommon lineHeight=20 base=16 scaleW=256 scaleH=64 "
                          "pages=1\npage id=0 file=\"letters.png\"\nchars count=27\n"
                          "char id=32 x=0 y=40 width=0 height=0 xoffset=0 yoffset=0 xadvance=10 page=0\n";
        // Thirteen letters fill a row, so P (i = 15) sits at x = 15 % 13 * 10 = 20 and y = 15 / 13
        // * 20 = 20.
        for (int i = 0; i < 26; ++i)
            fnt += "char id=" + std::to_string('A' + i) + " x=" + std::to_string(i % 13 * 10) +
                   " y=" + std::to_string(i / 13 * 20) +
                   " width=10 height=20 xoffset=0 yoffset=0 xadvance=10 page=0\n";
        const std::string file = (dir / "letters.fnt").string();
        // The stream closes at the end of this statement, so the file is complete before a label
        // loads it.
        std::ofstream(file) << fnt;
        return file;
    }();
    return path;
}

// Words of five letters and a space; the variant changes the last letter.
std::string benchLabelText(int length, int variant)
{
    std::string text;
    text.reserve(static_cast<size_t>(length));
    // Every sixth character is a space. The i / 6 term shifts the letters from word to word: the
    // first word is AHOVC and the second starts with R, from (6 * 7 + 1) % 26 = 17.
    for (int i = 0; i < length; ++i)
        text.push_back(i % 6 == 5 ? ' ' : static_cast<char>('A' + (i * 7 + i / 6) % 26));
    // The last position gets a letter even where the pattern puts a space, as at i = 11 of a
    // 12-character text. The variant must be 0 to 25 to stay within A to Z.
    if (!text.empty())
        text.back() = static_cast<char>('A' + variant);
    return text;
}

// Returns null when the font cannot be made, so callers test the result. They must also retain the
// label or add it to a scene if it is to outlive the next clearing of the pool.
ax::Label* benchLabelMake(bool trueType)
{
    if (trueType)
        return ax::Label::createWithTTF("A", kBenchLabelTtf, 20);
    const std::string& fnt = benchLabelBitmapFont();
    return fnt.empty() ? nullptr : ax::Label::createWithBMFont(fnt, "A");
}

void BM_Relayout(benchmark::State& state, bool trueType, bool byWord)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    // The text length, from the Arg values given at registration.
    const int length = static_cast<int>(state.range(0));
    ax::Label* label = benchLabelMake(trueType);
    if (!label)
    {
        state.SkipWithError("the font could not be made");
        return;
    }
    label->retain();
    label->setMaxLineWidth(kBenchLabelWidth);
    // The flag has the opposite sense of byWord: breaking without a space means wrapping by
    // characters.
    label->setLineBreakWithoutSpace(!byWord);
    // Two texts of equal length that differ only in the last letter. Switching between them makes
    // every setString a real change, while the amount of layout work stays nearly the same.
    const std::string texts[2] = {benchLabelText(length, 0), benchLabelText(length, 1)};
    // Lays out the second text before timing starts. The first iteration then sets a different
    // one, and the first-time work of this length is already done.
    label->setString(texts[1]);
    label->updateContent();
    int i = 0;
    for (auto _ : state)
    {
        label->setString(texts[i & 1]);
        label->updateContent();
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * length);
    // Counts the quads of the first batch node only, and gives 0 when the label has none.
    state.counters["quads"] =
        label->getBatchNodes().empty() ? 0 : label->getBatchNodes()[0]->getTextureAtlas()->getTotalQuads();
    // Balances the retain above. Clearing the pool then drops the reference left from the label's
    // creation.
    label->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_RelayoutBaseline(benchmark::State& state, bool trueType)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    const int length = static_cast<int>(state.range(0));
    // The label serves only to get at its font atlas; it is never laid out here.
    ax::Label* label = benchLabelMake(trueType);
    if (!label)
    {
        state.SkipWithError("the font could not be made");
        return;
    }
    label->retain();
    std::u32string text;
    ax::StringUtils::UTF8ToUTF32(benchLabelText(length, 0), text);
    ax::FontAtlas* fontAtlas = label->getFontAtlas();
    // Defines all the letters before the loop, so the loop times lookups and not the making of
    // glyphs.
    fontAtlas->prepareLetterDefinitions(text);
    auto* quads = new ax::TextureAtlas();
    // One quad per character is the most the loop can insert, so a capacity of length is enough.
    quads->initWithTexture(fontAtlas->getTexture(0), length);
    for (auto _ : state)
    {
        quads->removeAllQuads();
        float x = 0.0f;
        int index = 0;
        for (char32_t c : text)
        {
            ax::FontLetterDefinition def;
            // A character without a definition adds neither a quad nor an advance.
            if (!fontAtlas->getLetterDefinitionForChar(c, def))
                continue;
            // The corners go in the order top left, bottom left, top right, bottom right, with y
            // pointing up from 0.
            ax::PosColorTexQuad quad{};
            quad.vertices[0].position = ax::Vec3(x, def.height, 0);
            quad.vertices[1].position = ax::Vec3(x, 0, 0);
            quad.vertices[2].position = ax::Vec3(x + def.width, def.height, 0);
            quad.vertices[3].position = ax::Vec3(x + def.width, 0, 0);
            // index counts inserted quads and not characters, so a skipped character leaves no
            // gap.
            quads->insertQuad(&quad, index++);
            x += static_cast<float>(def.xAdvance);
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * length);
    // Made with new and never put in the pool, so it needs its own release.
    quads->release();
    label->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Makes the scene the running one. runWithScene is for the first scene only, so later calls
// replace it; the one pass of the main loop lets the director carry out the change before the
// caller goes on.
void benchLabelRunScene(ax::Scene* scene)
{
    auto* director = ax::Director::getInstance();
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->mainLoop(0.0f);
}

struct LabelFrameStats
{
    double drawCalls = 0;
    double vertexBytes = 0;
};

// Runs one whole frame around content, which must issue its drawing between beginFrame and
// endFrame. Both variants go through here, so clearing, statistics and the wait for the GPU cost
// them the same.
template <typename Content>
LabelFrameStats benchLabelFrame(ax::Renderer* renderer, Content&& content)
{
    // Reset first, so the numbers returned belong to this frame alone.
    renderer->clearDrawStats();
    renderer->beginFrame();
    renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0,
                    ax::Renderer::DEFAULT_CLEAR_GLOBAL_Z);
    content();
    renderer->endFrame();
    // A window's buffer swap waits for the frame's drawing: so does each frame here.
    glFinish();
    return {static_cast<double>(renderer->getDrawnBatches()),
            static_cast<double>(renderer->getUploadedVertexBytes())};
}

constexpr int kBenchLabelCount = 200;

// 200 labels spread over the view, all inside it.
ax::Scene* benchLabelScene(bool trueType, std::vector<ax::Label*>& labels)
{
    ax::Scene* scene = ax::Scene::create();
    for (int i = 0; i < kBenchLabelCount; ++i)
    {
        ax::Label* label = benchLabelMake(trueType);
        // The callers take a null scene to mean that the font could not be made.
        if (!label)
            return nullptr;
        // The last letter changes with i, so neighbouring labels do not show the same text.
        label->setString(benchLabelText(12, i % 26));
        label->setAnchorPoint(ax::Vec2(0, 0));
        label->setScale(0.25f);
        // Ten labels a row, 5 apart across and 3 apart up: label 57 sits at x = 35, y = 15, and
        // the last one at x = 45, y = 57.
        label->setPosition(static_cast<float>(i % 10 * 5), static_cast<float>(i / 10 * 3));
        scene->addChild(label);
        // A plain pointer without a retain: the scene owns the label, so the list is valid only
        // while the scene lives.
        labels.push_back(label);
    }
    return scene;
}

void BM_LabelFrame(benchmark::State& state, bool trueType)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    std::vector<ax::Label*> labels;
    ax::Scene* scene = benchLabelScene(trueType, labels);
    if (!scene)
    {
        state.SkipWithError("the font could not be made");
        return;
    }
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    // The scene has to be running before the frames below are rendered by hand.
    benchLabelRunScene(scene);
    const ax::Mat4 eye;
    LabelFrameStats stats;
    // Two untimed frames do the first layout and uploads, so the loop measures steady frames.
    for (int i = 0; i < 2; ++i)
        benchLabelFrame(renderer, [&] { scene->render(renderer, eye, nullptr); });
    for (auto _ : state)
        stats = benchLabelFrame(renderer, [&] { scene->render(renderer, eye, nullptr); });
    // The counters show the last timed frame and not a sum over the iterations.
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["vertex_bytes"] = stats.vertexBytes;
    // An empty scene takes over, so the director lets go of the 200 labels and later benchmarks do
    // not run with them.
    benchLabelRunScene(ax::Scene::create());
}

void BM_LabelFrameBaseline(benchmark::State& state, bool trueType)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    std::vector<ax::Label*> labels;
    ax::Scene* scene = benchLabelScene(trueType, labels);
    if (!scene)
    {
        state.SkipWithError("the font could not be made");
        return;
    }
    // This scene is never given to the director, so it needs a reference of its own until the end
    // of the function.
    scene->retain();
    auto* director = ax::Director::getInstance();
    ax::Renderer* renderer = director->getRenderer();
    // The quads the labels laid out, copied once, each label's behind its own transform.
    std::vector<std::vector<ax::PosColorTexQuad>> quads;
    std::vector<ax::Mat4> transforms;
    ax::Texture2D* texture = nullptr;
    for (ax::Label* label : labels)
    {
        // No frame renders these labels, so the layout has to be asked for before their quads are
        // read.
        label->updateContent();
        ax::TextureAtlas* atlas = label->getBatchNodes()[0]->getTextureAtlas();
        // The labels share one font, so the texture kept from the last of them serves for all the
        // commands.
        texture = atlas->getTexture();
        // Copies the range from the first quad to one past the last, which makes the data
        // independent of later changes to the atlas.
        quads.emplace_back(atlas->getQuads(), atlas->getQuads() + atlas->getTotalQuads());
        transforms.push_back(label->getNodeToParentTransform());
    }
    auto* program = ax::backend::ProgramManager::getInstance()->getBuiltinProgram(
        ax::backend::ProgramType::POSITION_TEXTURE_COLOR);
    auto* programState = new ax::backend::ProgramState(program);
    // The matrix uniform holds the projection alone, because each command carries its label's
    // transform.
    const ax::Mat4& projection = director->getMatrix(ax::MatrixStackType::MATRIX_STACK_PROJECTION);
    programState->setUniform(programState->getUniformLocation(ax::backend::Uniform::MVP_MATRIX), projection.m,
                             sizeof(projection.m));
    programState->setTexture(texture->getBackendTexture());
    // Called after the uniform and the texture are set, so the batch id is worked out from the
    // finished state.
    programState->updateBatchId();
    // Sized once and never resized: the renderer is given pointers to these elements, and a
    // reallocation would leave them dangling.
    std::vector<ax::QuadCommand> commands(labels.size());
    // Blend factors for colours already multiplied by their alpha.
    const ax::BlendFunc blend{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    // The viewport the scene's camera sets for its frame.
    const ax::Viewport& viewport = ax::Camera::getDefaultViewport();
    const auto queueQuads = [&]
    {
        renderer->setViewPort(viewport.x, viewport.y, static_cast<int>(viewport.width),
                              static_cast<int>(viewport.height));
        for (size_t i = 0; i < commands.size(); ++i)
        {
            // All 200 commands share one program state, texture and blend function, which lets the
            // renderer join them into fewer draw calls.
            commands[i].getPipelineDescriptor().programState = programState;
            commands[i].init(0.0f, texture->getBackendTexture(), blend, quads[i].data(), quads[i].size(),
                             transforms[i], 0);
            renderer->addCommand(&commands[i]);
        }
        // Draws the queued commands inside the frame, so they are done before benchLabelFrame ends
        // it and reads the statistics.
        renderer->render();
    };
    // The same two untimed frames as in BM_LabelFrame, so both variants start from a steady state.
    for (int i = 0; i < 2; ++i)
        benchLabelFrame(renderer, queueQuads);
    LabelFrameStats stats;
    for (auto _ : state)
        stats = benchLabelFrame(renderer, queueQuads);
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["vertex_bytes"] = stats.vertexBytes;
    // Made with new, so it is released by hand, after the last frame that used it.
    programState->release();
    scene->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// BENCHMARK registers a function that takes only the state, so this wrapper and those below fix
// the font and wrap flags.
void BM_TtfWord(benchmark::State& state)
{
    BM_Relayout(state, true, true);
}
void BM_TtfChar(benchmark::State& state)
{
    BM_Relayout(state, true, false);
}
void BM_TtfBaseline(benchmark::State& state)
{
    BM_RelayoutBaseline(state, true);
}
void BM_FntWord(benchmark::State& state)
{
    BM_Relayout(state, false, true);
}
void BM_FntChar(benchmark::State& state)
{
    BM_Relayout(state, false, false);
}
void BM_FntBaseline(benchmark::State& state)
{
    BM_RelayoutBaseline(state, false);
}
void BM_FrameTtf(benchmark::State& state)
{
    BM_LabelFrame(state, true);
}
void BM_FrameTtfBaseline(benchmark::State& state)
{
    BM_LabelFrameBaseline(state, true);
}
void BM_FrameFnt(benchmark::State& state)
{
    BM_LabelFrame(state, false);
}
void BM_FrameFntBaseline(benchmark::State& state)
{
    BM_LabelFrameBaseline(state, false);
}

// The relayout operations share one baseline per font: each is registered under both wraps.
#define VORN_BENCH_LABEL_SIZES ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)

} // namespace

// The macro adds the three text lengths and the time unit, so each of these lines registers three
// benchmarks, such as relayout_ttf_word/baseline/100.
BENCHMARK(BM_TtfBaseline)->Name("relayout_ttf_word/baseline") VORN_BENCH_LABEL_SIZES;
BENCHMARK(BM_TtfWord)->Name("relayout_ttf_word/label") VORN_BENCH_LABEL_SIZES;
BENCHMARK(BM_TtfBaseline)->Name("relayout_ttf_char/baseline") VORN_BENCH_LABEL_SIZES;
BENCHMARK(BM_TtfChar)->Name("relayout_ttf_char/label") VORN_BENCH_LABEL_SIZES;
BENCHMARK(BM_FntBaseline)->Name("relayout_fnt_word/baseline") VORN_BENCH_LABEL_SIZES;
BENCHMARK(BM_FntWord)->Name("relayout_fnt_word/label") VORN_BENCH_LABEL_SIZES;
BENCHMARK(BM_FntBaseline)->Name("relayout_fnt_char/baseline") VORN_BENCH_LABEL_SIZES;
BENCHMARK(BM_FntChar)->Name("relayout_fnt_char/label") VORN_BENCH_LABEL_SIZES;
// The frame benchmarks take no length: their 200 labels of 12 characters are fixed in
// benchLabelScene.
BENCHMARK(BM_FrameTtfBaseline)->Name("frame_200_ttf/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameTtf)->Name("frame_200_ttf/label")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameFntBaseline)->Name("frame_200_fnt/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameFnt)->Name("frame_200_fnt/label")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
