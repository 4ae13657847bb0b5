// Node::visit of trees of 1k, 10k and 50k nodes with no renderer: the transform and
// traversal work of a frame. "static" visits a clean tree, where no node multiplies a
// matrix; "moving" visits after every node moved, so every node recomputes its local
// transform and multiplies it into its parent's. The baseline is a bare loop over flat
// arrays multiplying the same local matrices into the same parents' matrices.
// Counters give the time per node.

#include "engine/2d/Node.h"
#include "engine/base/AffineTransform.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Mat4.h"

#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// Children per node; the tree fills breadth first, so a parent always precedes its children.
constexpr int kVisitFanOut = 16;

bool sameMatrix(const ax::Mat4& a, const ax::Mat4& b)
{
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

// A tree of `count` nodes in breadth-first order, with the parent index of each.
class VisitTree
{
public:
    explicit VisitTree(int count)
    {
        _nodes.reserve(count);
        _parents.reserve(count);
        for (int i = 0; i < count; ++i)
        {
            ax::Node* node = ax::Node::create();
            node->setPosition(static_cast<float>(i % 37), static_cast<float>(i % 41));
            const int parent = i == 0 ? -1 : (i - 1) / kVisitFanOut;
            if (parent < 0)
                node->retain();
            else
                _nodes[parent]->addChild(node);
            _nodes.push_back(node);
            _parents.push_back(parent);
        }
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // The first visit computes every transform; later ones start from a clean tree.
        visit(ax::Mat4());
    }
    ~VisitTree()
    {
        _nodes.front()->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    VisitTree(const VisitTree&) = delete;
    VisitTree& operator=(const VisitTree&) = delete;

    void visit(const ax::Mat4& parentTransform) { _nodes.front()->visit(nullptr, parentTransform, 0); }

    // Moves every node by one point and back on alternate calls.
    void moveAll()
    {
        _moved = !_moved;
        const float offset = _moved ? 1.0f : 0.0f;
        for (size_t i = 0; i < _nodes.size(); ++i)
            _nodes[i]->setPosition(static_cast<float>(i % 37) + offset, static_cast<float>(i % 41));
    }

    const std::vector<ax::Node*>& nodes() const { return _nodes; }
    const std::vector<int32_t>& parents() const { return _parents; }

private:
    std::vector<ax::Node*> _nodes;
    std::vector<int32_t> _parents;
    bool _moved = false;
};

// The same products as a visit of a moving tree, over flat arrays.
class VisitBareLoop
{
public:
    explicit VisitBareLoop(const VisitTree& tree) : _parents(tree.parents())
    {
        for (ax::Node* node : tree.nodes())
            _local.push_back(node->getNodeToParentTransform());
        _world.resize(_local.size());
    }

    void run(const ax::Mat4& rootParent)
    {
        _world[0] = rootParent * _local[0];
        for (size_t i = 1; i < _local.size(); ++i)
            _world[i] = _world[static_cast<size_t>(_parents[i])] * _local[i];
    }

    const std::vector<ax::Mat4>& world() const { return _world; }

private:
    std::vector<int32_t> _parents;
    std::vector<ax::Mat4> _local;
    std::vector<ax::Mat4> _world;
};

void setPerNodeCounters(benchmark::State& state, int count)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    state.counters["s_per_node"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

// The baseline must compute what the visit computes, or the comparison means nothing.
bool visitMatchesBareLoop(const VisitTree& tree)
{
    VisitBareLoop loop(tree);
    loop.run(ax::Mat4());
    for (size_t i = 0; i < tree.nodes().size(); ++i)
        if (!sameMatrix(tree.nodes()[i]->getModelViewTransform(), loop.world()[i]))
            return false;
    return true;
}

template <int Count>
void BM_VisitStatic(benchmark::State& state)
{
    VisitTree tree(Count);
    // A clean visit under a different parent matrix must leave every matrix as it was:
    // it proves that the static case multiplies nothing.
    ax::Mat4 shifted;
    ax::Mat4::createTranslation(5.0f, 7.0f, 0.0f, &shifted);
    tree.visit(shifted);
    if (!visitMatchesBareLoop(tree))
    {
        state.SkipWithError("a clean visit recomputed model-view matrices");
        return;
    }
    const ax::Mat4 identity;
    for (auto _ : state)
    {
        tree.visit(identity);
        benchmark::ClobberMemory();
    }
    setPerNodeCounters(state, Count);
}

template <int Count>
void BM_VisitMoving(benchmark::State& state)
{
    VisitTree tree(Count);
    tree.moveAll();
    tree.visit(ax::Mat4());
    if (!visitMatchesBareLoop(tree))
    {
        state.SkipWithError("the visit and the bare loop disagree on the model-view matrices");
        return;
    }
    const ax::Mat4 identity;
    for (auto _ : state)
    {
        state.PauseTiming();
        tree.moveAll();
        state.ResumeTiming();
        tree.visit(identity);
        benchmark::ClobberMemory();
    }
    setPerNodeCounters(state, Count);
}

template <int Count>
void BM_VisitBareLoop(benchmark::State& state)
{
    VisitTree tree(Count);
    VisitBareLoop loop(tree);
    const ax::Mat4 identity;
    for (auto _ : state)
    {
        loop.run(identity);
        benchmark::DoNotOptimize(loop.world().back().m[12]);
        benchmark::ClobberMemory();
    }
    setPerNodeCounters(state, Count);
}

BENCHMARK_TEMPLATE(BM_VisitStatic, 1000)->Name("visit_1k_nodes/static");
BENCHMARK_TEMPLATE(BM_VisitMoving, 1000)->Name("visit_1k_nodes/moving");
BENCHMARK_TEMPLATE(BM_VisitBareLoop, 1000)->Name("visit_1k_nodes/baseline");
BENCHMARK_TEMPLATE(BM_VisitStatic, 10000)->Name("visit_10k_nodes/static");
BENCHMARK_TEMPLATE(BM_VisitMoving, 10000)->Name("visit_10k_nodes/moving");
BENCHMARK_TEMPLATE(BM_VisitBareLoop, 10000)->Name("visit_10k_nodes/baseline");
BENCHMARK_TEMPLATE(BM_VisitStatic, 50000)->Name("visit_50k_nodes/static");
BENCHMARK_TEMPLATE(BM_VisitMoving, 50000)->Name("visit_50k_nodes/moving");
BENCHMARK_TEMPLATE(BM_VisitBareLoop, 50000)->Name("visit_50k_nodes/baseline");

} // namespace

int main(int argc, char** argv)
{
    const int result = vorn::bench::runWithBaselines(argc, argv);
    ax::Director::destroyInstance();
    return result;
}
