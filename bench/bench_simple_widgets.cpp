// Titled buttons per frame.
//
// frame_200/buttons: one frame (the widgets' lazy refit, the visit and the render commands,
// through the scene's render) of 200 buttons, each with a 70 x 46 picture and a TrueType
// title. The baseline, frame_200/baseline, is the same frame of what the buttons draw, bare:
// 200 nine-slice sprites of the same picture and 200 labels of the same font and text under a
// plain node, in the buttons' drawing order (picture, title, picture, ...), so both sides
// issue the same draw calls. Expected at most 1.5: the buttons add their widget checks and
// one more node each; draw_calls reports the batches of one frame. Needs an X display (run under xvfb-run)
// and ImageMagick's convert for the picture.

#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Scale9Sprite.h"

#include "bench/BaselineReporter.h"
#include "tests/engine/base/DirectorTestSupport.h"
#include "tests/support/HiddenGLContext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

constexpr int kBenchButtonsViewWidth = 960;
constexpr int kBenchButtonsViewHeight = 640;
constexpr int kBenchButtons = 200;
const char* const kBenchButtonsFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool benchButtonsContext()
{
    static const bool ok = []
    {
        static vorn::test::HiddenGLContext context;
        if (!context.ok())
            return false;
        auto* view = new vorn::test::HeadlessView();
        view->setFrameSize(kBenchButtonsViewWidth, kBenchButtonsViewHeight);
        view->setDesignResolutionSize(kBenchButtonsViewWidth, kBenchButtonsViewHeight,
                                      ax::ResolutionPolicy::EXACT_FIT);
        ax::Director::getInstance()->setGLView(view);
        view->release();
        return true;
    }();
    return ok;
}

// ImageMagick's rose, written once into a fresh folder.
const std::string& benchButtonsPicture()
{
    static const std::string path = []
    {
        char folder[] = "/tmp/vorn-bench-buttons-XXXXXX";
        if (!mkdtemp(folder))
            return std::string();
        std::string file = std::string(folder) + "/rose.png";
        const std::string command = "convert rose: PNG32:" + file;
        return std::system(command.c_str()) == 0 ? file : std::string();
    }();
    return path;
}

ax::Vec2 benchButtonsPosition(int i)
{
    return ax::Vec2(40.0f + static_cast<float>(i % 12) * 75.0f, 30.0f + static_cast<float>(i / 12) * 35.0f);
}

void benchButtonsRunScene(ax::Scene* scene)
{
    auto* director = ax::Director::getInstance();
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->mainLoop(0.0f);
}

template <typename Content>
double benchButtonsFrame(ax::Renderer* renderer, Content&& content)
{
    renderer->clearDrawStats();
    renderer->beginFrame();
    renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0,
                    ax::Renderer::DEFAULT_CLEAR_GLOBAL_Z);
    content();
    renderer->endFrame();
    return renderer->getDrawnBatches();
}

template <typename Build>
void BM_ButtonsFrame(benchmark::State& state, Build&& build)
{
    if (!benchButtonsContext())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    if (benchButtonsPicture().empty())
    {
        state.SkipWithError("ImageMagick's convert could not write the picture");
        return;
    }
    ax::Scene* scene = ax::Scene::create();
    build(scene);
    benchButtonsRunScene(scene);
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    const ax::Mat4 eye;
    // Untimed frames first: programs, buffers and the font atlas are made on the first draws.
    for (int i = 0; i < 3; ++i)
        benchButtonsFrame(renderer, [&] { scene->render(renderer, eye, nullptr); });
    double drawCalls = 0;
    for (auto _ : state)
        drawCalls = benchButtonsFrame(renderer, [&] { scene->render(renderer, eye, nullptr); });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchButtons);
    state.counters["draw_calls"] = drawCalls;
    benchButtonsRunScene(ax::Scene::create());
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_Buttons(benchmark::State& state)
{
    BM_ButtonsFrame(state,
                    [](ax::Scene* scene)
                    {
                        for (int i = 0; i < kBenchButtons; ++i)
                        {
                            ax::ui::Button* button = ax::ui::Button::create(benchButtonsPicture());
                            button->setTitleFontName(kBenchButtonsFont);
                            button->setTitleFontSize(14);
                            button->setTitleText("Button");
                            button->setPosition(benchButtonsPosition(i));
                            scene->addChild(button);
                        }
                    });
}

void BM_ButtonsBaseline(benchmark::State& state)
{
    BM_ButtonsFrame(state,
                    [](ax::Scene* scene)
                    {
                        ax::Node* holder = ax::Node::create();
                        scene->addChild(holder);
                        for (int i = 0; i < kBenchButtons; ++i)
                        {
                            ax::ui::Scale9Sprite* sprite =
                                ax::ui::Scale9Sprite::create(benchButtonsPicture());
                            sprite->setRenderingType(ax::ui::Scale9Sprite::RenderingType::SINGLE_QUAD);
                            sprite->setPosition(benchButtonsPosition(i));
                            holder->addChild(sprite);
                            ax::Label* label = ax::Label::createWithTTF("Button", kBenchButtonsFont, 14);
                            label->setPosition(benchButtonsPosition(i));
                            holder->addChild(label);
                        }
                    });
}

} // namespace

BENCHMARK(BM_Buttons)->Name("frame_200/buttons")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ButtonsBaseline)->Name("frame_200/baseline")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
