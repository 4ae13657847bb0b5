// List views.
//
// - list_do_layout: ListView::doLayout of a vertical list of 1,000 and of 10,000 items (each
//   run marked dirty, so every run places every item and sizes the container). The baseline is
//   a bare loop setting the same positions on the same number of widgets with setPosition.
// - list_visit: the per-frame visit of a clean list of 1,000 items against the same kind of
//   1,000 widgets under a plain node (no renderer, so clipping is off and the traversal and
//   the per-visit checks are what is timed). Expected about 1.
// - closest_item: ListView::getClosestItemToPosition over 10,000 items against a linear scan
//   of all of them for the nearest anchor point.

#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Widget.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

ax::ui::Widget* benchScrollItem()
{
    ax::ui::Widget* widget = ax::ui::Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(ax::Size(100, 20));
    return widget;
}

ax::ui::ListView* benchScrollList(int count)
{
    ax::ui::ListView* list = ax::ui::ListView::create();
    list->retain();
    list->setClippingEnabled(false);
    list->setContentSize(ax::Size(100, 300));
    for (int i = 0; i < count; ++i)
        list->pushBackCustomItem(benchScrollItem());
    list->forceDoLayout();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return list;
}

void BM_ListDoLayout(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::ui::ListView* list = benchScrollList(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        list->requestDoLayout();
        list->doLayout();
    }
    list->release();
}

void BM_ListDoLayoutBareLoop(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<ax::ui::Widget*> widgets;
    for (int i = 0; i < count; ++i)
    {
        widgets.push_back(benchScrollItem());
        widgets.back()->retain();
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    for (auto _ : state)
    {
        float y = 20.0f * static_cast<float>(count);
        for (ax::ui::Widget* widget : widgets)
        {
            y -= 20.0f;
            widget->setPosition(ax::Vec2(50.0f, y + 10.0f));
        }
    }
    for (ax::ui::Widget* widget : widgets)
        widget->release();
}

BENCHMARK(BM_ListDoLayout)->Name("list_do_layout/list")->Arg(1000)->Arg(10000);
BENCHMARK(BM_ListDoLayoutBareLoop)->Name("list_do_layout/baseline")->Arg(1000)->Arg(10000);

void BM_ListVisit(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::ui::ListView* list = benchScrollList(1000);
    const ax::Mat4 identity;
    list->visit(nullptr, identity, 0);
    for (auto _ : state)
        list->visit(nullptr, identity, 0);
    list->release();
}

void BM_ListVisitPlainNode(benchmark::State& state)
{
    ax::Node* parent = ax::Node::create();
    parent->retain();
    for (int i = 0; i < 1000; ++i)
        parent->addChild(benchScrollItem());
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    const ax::Mat4 identity;
    parent->visit(nullptr, identity, 0);
    for (auto _ : state)
        parent->visit(nullptr, identity, 0);
    parent->release();
}

BENCHMARK(BM_ListVisit)->Name("list_visit/list");
BENCHMARK(BM_ListVisitPlainNode)->Name("list_visit/baseline");

void BM_ClosestItem(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::ui::ListView* list = benchScrollList(10000);
    float y = 0.0f;
    for (auto _ : state)
    {
        y = y > 200000.0f ? 0.0f : y + 137.0f;
        benchmark::DoNotOptimize(list->getClosestItemToPosition(ax::Vec2(50.0f, y), ax::Vec2(0.5f, 0.5f)));
    }
    list->release();
}

void BM_ClosestItemLinearScan(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::ui::ListView* list = benchScrollList(10000);
    float y = 0.0f;
    for (auto _ : state)
    {
        y = y > 200000.0f ? 0.0f : y + 137.0f;
        ax::ui::Widget* best = nullptr;
        float bestDistance = 0.0f;
        for (ax::ui::Widget* item : list->getItems())
        {
            const float d = (ax::Vec2(50.0f, y) -
                             ax::ui::ScrollView::calculateItemPositionWithAnchor(item, ax::Vec2(0.5f, 0.5f)))
                                .length();
            if (!best || d < bestDistance)
            {
                best = item;
                bestDistance = d;
            }
        }
        benchmark::DoNotOptimize(best);
    }
    list->release();
}

BENCHMARK(BM_ClosestItem)->Name("closest_item/bisection");
BENCHMARK(BM_ClosestItemLinearScan)->Name("closest_item/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
