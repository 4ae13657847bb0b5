// Widget layouts and touches.
//
// - layout_1000_children: Layout::doLayout of a vertical, a horizontal and a relative layout
//   of 1,000 widgets (forced, so every run places every child). The baseline is a bare loop
//   setting the same 1,000 positions with Node::setPosition.
// - visit_1000_children: the per-frame visit of a clean layout holding 1,000 widgets against
//   the same kind of 1,000 widgets under a plain node (no renderer, so the traversal and the
//   layout's per-visit checks are what is timed). Expected about 1.
// - touch_20_deep: one touch (began and ended) on the innermost of 20 nested widgets, with
//   every phase offered up the chain of parent widgets, against the same touch dispatched to
//   one bare one-by-one listener that claims it.

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Widget.h"

#include "bench/BaselineReporter.h"
#include "tests/support/HeadlessGLView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{

constexpr int kWidgetChildren = 1000;

// With the adaptation switched off the widget keeps the size given here. The result is
// autoreleased, so the caller must add it to a parent before the pool is cleared.
ax::ui::Widget* benchWidget(float w, float h)
{
    ax::ui::Widget* widget = ax::ui::Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(ax::Size(w, h));
    return widget;
}

// A layout of the type with 1,000 small widgets; relative children cycle through the nine
// placements against the layout's edges.
class BenchLayout
{
public:
    explicit BenchLayout(ax::ui::Layout::Type type)
    {
        _layout = ax::ui::Layout::create();
        // create returns an autoreleased object, so without this reference the pool clear below
        // would free the layout.
        _layout->retain();
        _layout->setContentSize(ax::Size(960, 640));
        // Set before the children are added, so that the layout parameter read after addChild is
        // of the kind this type uses.
        _layout->setLayoutType(type);
        for (int i = 0; i < kWidgetChildren; ++i)
        {
            ax::ui::Widget* child = benchWidget(4, 3);
            _layout->addChild(child);
            if (auto* relative = dynamic_cast<ax::ui::RelativeLayoutParameter*>(child->getLayoutParameter()))
            {
                // Runs from 1 to 9 and never uses 0: child 0 gets 1, child 8 gets 9, child 9 gets
                // 1 again.
                relative->setAlign(static_cast<ax::ui::RelativeLayoutParameter::RelativeAlign>(1 + i % 9));
                // The left margin cycles through 0 to 6 and the bottom one through 0 to 4, so
                // together with the nine placements a combination repeats only after 315 children.
                relative->setMargin(
                    ax::ui::Margin(static_cast<float>(i % 7), 1, 2, static_cast<float>(i % 5)));
            }
            else if (auto* linear = dynamic_cast<ax::ui::LinearLayoutParameter*>(child->getLayoutParameter()))
            {
                linear->setMargin(ax::ui::Margin(1, 0, 1, 0));
            }
        }
        // Drops the pool's references to the new objects now, so that they are not released during
        // a timed loop. The children live on through the layout.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // Gives every child its real position, which the bare loop reads as its input.
        _layout->forceDoLayout();
    }
    ~BenchLayout()
    {
        _layout->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // A copy would release the same layout a second time.
    BenchLayout(const BenchLayout&) = delete;
    BenchLayout& operator=(const BenchLayout&) = delete;

    ax::ui::Layout* layout() const { return _layout; }

    // Moves every child off its place, so that the next run really sets every position.
    void scramble()
    {
        // The qualified call goes straight to Node and bypasses any override in the widget, as the
        // bare loop does too.
        for (ax::Node* child : _layout->getChildren())
            child->ax::Node::setPosition(-1.0f, -1.0f);
    }

private:
    ax::ui::Layout* _layout = nullptr;
};

void BM_LayoutRun(benchmark::State& state, ax::ui::Layout::Type type)
{
    BenchLayout bench(type);
    for (auto _ : state)
    {
        // Moving the children away is kept out of the time; only the forced layout run counts.
        state.PauseTiming();
        bench.scramble();
        state.ResumeTiming();
        bench.layout()->forceDoLayout();
        benchmark::ClobberMemory();
    }
    // Each run counts as 1,000 items, so the rate reads as children placed per second and compares
    // directly with the bare loop.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidgetChildren);
}

void BM_LayoutBareLoop(benchmark::State& state)
{
    BenchLayout bench(ax::ui::Layout::Type::VERTICAL);
    // These are plain pointers; the layout owned by bench keeps the nodes alive for the whole run.
    std::vector<ax::Node*> nodes = bench.layout()->getChildren();
    std::vector<ax::Vec2> positions;
    // The positions must be read before the first scramble, which puts every child at -1, -1.
    for (ax::Node* node : nodes)
        positions.push_back(node->getPosition());
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.scramble();
        state.ResumeTiming();
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->ax::Node::setPosition(positions[i].x, positions[i].y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidgetChildren);
}

BENCHMARK_CAPTURE(BM_LayoutRun, vertical, ax::ui::Layout::Type::VERTICAL)
    ->Name("layout_1000_children/vertical");
BENCHMARK_CAPTURE(BM_LayoutRun, horizontal, ax::ui::Layout::Type::HORIZONTAL)
    ->Name("layout_1000_children/horizontal");
BENCHMARK_CAPTURE(BM_LayoutRun, relative, ax::ui::Layout::Type::RELATIVE)
    ->Name("layout_1000_children/relative");
BENCHMARK(BM_LayoutBareLoop)->Name("layout_1000_children/baseline");

void BM_VisitLayout(benchmark::State& state)
{
    BenchLayout bench(ax::ui::Layout::Type::VERTICAL);
    ax::ui::Layout* layout = bench.layout();
    const ax::Mat4 identity;
    // An untimed first visit takes care of whatever is still pending after the set-up, so the
    // timed visits find the layout clean.
    layout->visit(nullptr, identity, 0);
    for (auto _ : state)
    {
        layout->visit(nullptr, identity, 0);
        benchmark::ClobberMemory();
    }
}

void BM_VisitPlainNode(benchmark::State& state)
{
    ax::Node* parent = ax::Node::create();
    parent->retain();
    parent->setContentSize(ax::Size(960, 640));
    for (int i = 0; i < kWidgetChildren; ++i)
    {
        ax::ui::Widget* child = benchWidget(4, 3);
        // Spreads the widgets over 100 columns and 10 rows: child 257 goes to 57, 2.
        child->setPosition(ax::Vec2(static_cast<float>(i % 100), static_cast<float>(i / 100)));
        parent->addChild(child);
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    const ax::Mat4 identity;
    // The same untimed first visit as for the layout, so both loops start from a settled tree.
    parent->visit(nullptr, identity, 0);
    for (auto _ : state)
    {
        parent->visit(nullptr, identity, 0);
        benchmark::ClobberMemory();
    }
    parent->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

BENCHMARK(BM_VisitLayout)->Name("visit_1000_children/layout");
BENCHMARK(BM_VisitPlainNode)->Name("visit_1000_children/baseline");

// ---- Touches --------------------------------------------------------------------------------

class TouchScene
{
public:
    // The director outlives this object, so a later instance finds a view and a running scene
    // already there and replaces the scene instead of starting one.
    TouchScene()
    {
        _director = ax::Director::getInstance();
        if (!_director->getGLView())
            vorn::test::HeadlessGLView::attachTo(_director, 960.0f, 640.0f);
        _director->getEventDispatcher()->setEnabled(true);
        _scene = ax::Scene::create();
        if (_director->getRunningScene())
            _director->replaceScene(_scene);
        else
            _director->runWithScene(_scene);
        // Steps one frame so that the new scene is the running one before any touch is dispatched.
        _director->mainLoop(0.0f);
        // The centre of the 960 by 640 view is the same point whichever way the y axis runs, and
        // it lies inside every node the touch benchmarks create.
        _touch.setTouchInfo(0, 480.0f, 320.0f);
    }
    // The scene itself stays with the director as the running scene; only its children are taken
    // out, so no widgets or nodes remain for the next benchmark's touches.
    ~TouchScene()
    {
        _scene->removeAllChildrenWithCleanup(true);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    TouchScene(const TouchScene&) = delete;
    TouchScene& operator=(const TouchScene&) = delete;

    // Began then ended of one touch.
    void tap()
    {
        // Both events carry the same touch object, so the dispatcher can hand the end to whoever
        // claimed the beginning. They can live on the stack because dispatching is finished when
        // the call returns.
        ax::EventTouch began;
        began.setEventCode(ax::EventTouch::EventCode::BEGAN);
        began.addTouch(&_touch);
        _director->getEventDispatcher()->dispatchEvent(&began);
        ax::EventTouch ended;
        ended.setEventCode(ax::EventTouch::EventCode::ENDED);
        ended.addTouch(&_touch);
        _director->getEventDispatcher()->dispatchEvent(&ended);
    }

    ax::Scene* scene() const { return _scene; }

private:
    ax::Director* _director = nullptr;
    ax::Scene* _scene = nullptr;
    ax::Touch _touch;
};

// Shared by both touch benchmarks and never reset, so a check has to compare it with an earlier
// reading.
uint64_t widgetTaps = 0;

void BM_TouchWidgetChain(benchmark::State& state)
{
    TouchScene touches;
    ax::Node* parent = touches.scene();
    ax::ui::Widget* innermost = nullptr;
    for (int depth = 0; depth < 20; ++depth)
    {
        ax::ui::Widget* widget = benchWidget(960, 640);
        // With the corner as anchor all 20 widgets cover the same area. With a centre anchor each
        // level would shift by half its size, and the inner ones would slip out from under the
        // touch.
        widget->setAnchorPoint(ax::Vec2(0, 0));
        parent->addChild(widget);
        parent = widget;
        innermost = widget;
    }
    // Only the innermost widget takes touches; the 19 around it are there to be offered each
    // phase.
    innermost->setTouchEnabled(true);
    innermost->addClickEventListener([](ax::Object*) { ++widgetTaps; });
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    const uint64_t before = widgetTaps;
    // A trial tap before the timing proves that exactly one click gets through. Without it, a
    // broken chain would be measured as a very fast one.
    touches.tap();
    if (widgetTaps != before + 1)
    {
        state.SkipWithError("the tap did not click the innermost widget");
        return;
    }
    for (auto _ : state)
        touches.tap();
    benchmark::DoNotOptimize(widgetTaps);
}

void BM_TouchBareListener(benchmark::State& state)
{
    TouchScene touches;
    ax::Node* node = ax::Node::create();
    node->setContentSize(ax::Size(960, 640));
    touches.scene()->addChild(node);
    auto* listener = ax::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // Returning true claims the touch; a listener that declines the beginning is not told of the
    // end, and the counter would stand still.
    listener->onTouchBegan = [](ax::Touch*, ax::Event*) { return true; };
    listener->onTouchEnded = [](ax::Touch*, ax::Event*) { ++widgetTaps; };
    ax::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
    // The node is held by the scene and the listener by the dispatcher, so both survive the
    // clearing of the pool.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    for (auto _ : state)
        touches.tap();
    benchmark::DoNotOptimize(widgetTaps);
    // Removed while its node is still in the scene, before the TouchScene destructor takes the
    // node out.
    ax::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

BENCHMARK(BM_TouchWidgetChain)->Name("touch_20_deep/widgets");
BENCHMARK(BM_TouchBareListener)->Name("touch_20_deep/baseline");

} // namespace

int main(int argc, char** argv)
{
    const int result = vorn::bench::runWithBaselines(argc, argv);
    // Both touch benchmarks share this one director, so it is destroyed after all runs, and the
    // result is kept to be returned afterwards.
    ax::Director::destroyInstance();
    return result;
}
