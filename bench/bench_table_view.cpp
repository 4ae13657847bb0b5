// Table views.
//
// - table_scroll_step: one scroll step of one cell height (one cell leaves, one comes in) on a
//   200 x 200 view over 100,000 cells, against the same step over 100 cells as the baseline.
//   Only the cells in sight are touched, so the ratio is expected near 1.
// - table_reload: reloadData on 100,000 cells (it asks every cell's size for the positions)
//   against a bare loop summing the same 100,000 sizes from the same data source, asked
//   through its interface as the table asks.

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/ui/extension/TableView.h"
#include "engine/ui/extension/TableViewCell.h"
#include "engine/ui/extension/TableViewDataSource.h"

#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>

namespace
{

class BenchTableSource : public ax::extension::TableViewDataSource
{
public:
    explicit BenchTableSource(ssize_t count) : _count(count) {}

    ax::Size tableCellSizeForIndex(ax::extension::TableView*, ssize_t idx) override
    {
        return ax::Size(200.0f, 40.0f + static_cast<float>(idx % 3) * 5.0f);
    }
    ax::extension::TableViewCell* tableCellAtIndex(ax::extension::TableView* table, ssize_t) override
    {
        if (ax::extension::TableViewCell* cell = table->dequeueCell())
            return cell;
        return ax::extension::TableViewCell::create();
    }
    ssize_t numberOfCellsInTableView(ax::extension::TableView*) override { return _count; }

private:
    ssize_t _count;
};

ax::extension::TableView* benchTable(BenchTableSource* source)
{
    ax::extension::TableView* table = ax::extension::TableView::create(source, ax::Size(200, 200));
    table->retain();
    table->setVerticalFillOrder(ax::extension::TableView::TOP_DOWN);
    table->reloadData();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return table;
}

void benchScrollStep(benchmark::State& state, ssize_t count)
{
    BenchTableSource source(count);
    ax::extension::TableView* table = benchTable(&source);
    // Halfway down, so both directions have cells to show.
    const float middle = table->getContentOffset().y / 2.0f;
    table->setContentOffset(ax::Vec2(0, middle));
    bool down = false;
    for (auto _ : state)
    {
        down = !down;
        table->setContentOffset(ax::Vec2(0, down ? middle + 45.0f : middle));
    }
    table->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_ScrollStepLarge(benchmark::State& state)
{
    benchScrollStep(state, 100000);
}

void BM_ScrollStepSmall(benchmark::State& state)
{
    benchScrollStep(state, 100);
}

void BM_Reload(benchmark::State& state)
{
    BenchTableSource source(100000);
    ax::extension::TableView* table = benchTable(&source);
    for (auto _ : state)
        table->reloadData();
    table->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_ReloadBaseline(benchmark::State& state)
{
    BenchTableSource source(100000);
    ax::extension::TableView* table = benchTable(&source);
    // Through the interface, as the table asks.
    ax::extension::TableViewDataSource* asked = &source;
    benchmark::DoNotOptimize(asked);
    for (auto _ : state)
    {
        float total = 0.0f;
        for (ssize_t i = 0; i < 100000; ++i)
            total += asked->tableCellSizeForIndex(table, i).height;
        benchmark::DoNotOptimize(total);
    }
    table->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

BENCHMARK(BM_ScrollStepLarge)->Name("table_scroll_step/cells_100000");
BENCHMARK(BM_ScrollStepSmall)->Name("table_scroll_step/baseline");
BENCHMARK(BM_Reload)->Name("table_reload/reload_100000");
BENCHMARK(BM_ReloadBaseline)->Name("table_reload/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
