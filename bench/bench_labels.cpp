// The game's batched labels and run-time atlas builder.
//
// frame_1000/batch: one frame of a LabelBatchNode holding 1,000 outlined labels of 8 glyphs
// (DejaVuSans 20, outline 1): every label refilled into the batch's arrays and uploaded in one
// command. The baseline draws 1,000 engine Labels with the same texts and outline in the same
// frame loop. Goal: at most 0.5 of the baseline.
//
// atlas_500/builder: genAtlasSprite of 500 Adwaita 48x48 icons into fresh pages (clearAtlas
// first). The baseline loads the same files with Image::initWithImageFile and uploads each
// with Texture2D::updateWithSubData into one page, shelf by shelf. Goal: at most 1.2 times.
// Needs an X display (run under xvfb-run).

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "game/world/AtlasBuilder.h"
#include "game/world/CustomLabel.h"
#include "game/world/LabelBatchNode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

const char* const kBenchLabelsFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kBenchLabelsCount = 1000;

// Builds the text of label i from i alone, so the batch and the baseline draw the same strings.
// Letter k is (i * 7 + k * 3) % 26 places after 'A': i = 0 gives "ADGJMPSV", i = 1 gives
// "HKNQTWZC". The modulo keeps every letter within A to Z, and the texts repeat after 26 labels.
std::string benchLabelsText(int i)
{
    std::string text(8, 'A');
    for (int k = 0; k < 8; ++k)
        text[static_cast<size_t>(k)] = static_cast<char>('A' + (i * 7 + k * 3) % 26);
    return text;
}

// Hands the scene to the director, starting it if no scene runs yet and replacing the running one
// otherwise. The mainLoop call with a zero delta then lets the director take up the scene before
// frames are drawn by hand.
void benchLabelsRun(ax::Scene* scene)
{
    auto* director = ax::Director::getInstance();
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->mainLoop(0.0f);
}

// The measured loop shared by both label benchmarks. It drives the renderer directly instead of
// going through mainLoop, so the timed part is one clear, one scene render and the frame's begin
// and end.
void benchLabelsFrames(benchmark::State& state, ax::Scene* scene)
{
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    benchLabelsRun(scene);
    const ax::Mat4 eye;
    auto frame = [&]
    {
        // Resetting here makes the count that is read after the loop belong to the last frame
        // alone, not to a sum over all iterations.
        renderer->clearDrawStats();
        renderer->beginFrame();
        renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0,
                        ax::Renderer::DEFAULT_CLEAR_GLOBAL_Z);
        scene->render(renderer, eye, nullptr);
        renderer->endFrame();
    };
    // Two untimed frames keep first-use work, such as filling glyphs and creating buffers, out of
    // the measurement.
    for (int i = 0; i < 2; ++i)
        frame();
    for (auto _ : state)
        frame();
    state.counters["draw_calls"] = renderer->getDrawnBatches();
    // An empty scene takes the place of the measured one, and the pool is then cleared, so that
    // this benchmark's autoreleased objects don't weigh on the next one.
    benchLabelsRun(ax::Scene::create());
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_BatchFrame(benchmark::State& state)
{
    // The view is needed before any scene, font or texture is made, so this check stays first.
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::Scene* scene = ax::Scene::create();
    ax::LabelBatchNode* batch = ax::LabelBatchNode::create(kBenchLabelsFont, 20, 1);
    if (!batch)
    {
        state.SkipWithError("the font could not be made");
        return;
    }
    scene->addChild(batch);
    for (int i = 0; i < kBenchLabelsCount; ++i)
    {
        // Font, size and outline were given to the batch; a label only brings its text and
        // position, and it joins the batch before either is set.
        ax::CustomLabel* label = ax::CustomLabel::create();
        batch->addLabel(label);
        label->refreshContent();
        label->setString(benchLabelsText(i));
        // Integer arithmetic lays the labels on a 10 by 10 grid with a step of 6. Label 237 goes
        // to x = 7 * 6 = 42 and y = 3 * 6 = 18, and so do nine others. The baseline uses the same
        // formula, so both cover the same pixels.
        label->setPosition(static_cast<float>(i % 10 * 6), static_cast<float>(i / 10 % 10 * 6));
    }
    benchLabelsFrames(state, scene);
}

void BM_LabelFrameBaseline(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::Scene* scene = ax::Scene::create();
    for (int i = 0; i < kBenchLabelsCount; ++i)
    {
        ax::Label* label = ax::Label::createWithTTF(benchLabelsText(i), kBenchLabelsFont, 20);
        if (!label)
        {
            state.SkipWithError("the font could not be made");
            return;
        }
        // Matches the outline of 1 that the batch gets in its create call; here each label has to
        // ask for it.
        label->enableOutline(ax::Color4B(0, 0, 0, 255), 1);
        label->setPosition(static_cast<float>(i % 10 * 6), static_cast<float>(i / 10 % 10 * 6));
        scene->addChild(label);
    }
    benchLabelsFrames(state, scene);
}

// Lists the icons once, on the first call. Directory order is unspecified, so the paths are sorted
// before the cut to 500, which gives both atlas benchmarks the same files in the same order. If
// the directory is missing, the list is empty and the callers' size check skips the run.
const std::vector<std::string>& benchLabelsIcons()
{
    static const std::vector<std::string> icons = []
    {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator("/usr/share/icons/Adwaita/48x48", error))
            if (entry.path().extension() == ".png")
                found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        if (found.size() > 500)
            found.resize(500);
        return found;
    }();
    return icons;
}

void BM_AtlasBuilder(benchmark::State& state)
{
    if (!vorn::bench::directorView() || benchLabelsIcons().size() < 500)
    {
        state.SkipWithError("needs an X display (run under xvfb-run) and 500 Adwaita icons");
        return;
    }
    ax::AtlasBuilder* builder = ax::AtlasBuilder::GetInstance();
    for (auto _ : state)
    {
        // Clearing is part of the timed work. Without it, icons packed in an earlier iteration
        // would still be in the atlas.
        builder->clearAtlas();
        for (const std::string& icon : benchLabelsIcons())
            benchmark::DoNotOptimize(builder->genAtlasSprite(icon));
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // Must be read before DestroyInstance; it is the page count left by the last iteration.
    state.counters["pages"] = static_cast<double>(builder->getPageTextures().size());
    ax::AtlasBuilder::DestroyInstance();
}

void BM_AtlasBaseline(benchmark::State& state)
{
    if (!vorn::bench::directorView() || benchLabelsIcons().size() < 500)
    {
        state.SkipWithError("needs an X display (run under xvfb-run) and 500 Adwaita icons");
        return;
    }
    // Four bytes per RGBA8 pixel make 16,777,216 bytes. The page is created before the loop, so
    // its allocation is not timed.
    std::vector<uint8_t> zeros(size_t{2048} * 2048 * 4, 0);
    auto* page = new ax::Texture2D();
    page->initWithData(zeros.data(), zeros.size(), ax::backend::PixelFormat::RGBA8,
                       ax::backend::PixelFormat::RGBA8, 2048, 2048, false);
    for (auto _ : state)
    {
        int x = 0;
        int y = 0;
        int row = 0;
        for (const std::string& icon : benchLabelsIcons())
        {
            ax::Image image;
            if (!image.initWithImageFile(icon))
                continue;
            // Starts a new shelf below the tallest image of the current one. With icons 48 wide,
            // 42 fit (2016 pixels); the 43rd would end at 2064, so it goes to x = 0, y = 48.
            if (x + image.getWidth() > 2048)
            {
                y += row;
                x = 0;
                row = 0;
            }
            // A full page starts again at the top and overwrites older icons. The page is never
            // drawn, so only the upload cost counts.
            if (y + image.getHeight() > 2048)
                y = 0;
            page->updateWithSubData(image.pixelData(), x, y, image.getWidth(), image.getHeight());
            x += image.getWidth();
            row = std::max(row, image.getHeight());
        }
    }
    page->release();
}

} // namespace

BENCHMARK(BM_BatchFrame)->Name("frame_1000/batch")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelFrameBaseline)->Name("frame_1000/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtlasBuilder)->Name("atlas_500/builder")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtlasBaseline)->Name("atlas_500/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
