// ActionManager::update with 10,000 running actions (half MoveBy, half a Sequence of two
// MoveBy), one per node, against the baseline of a bare loop doing the same interpolation
// on the same nodes. Reports the time per action per frame and the allocations made per
// frame in steady state, which must be zero.

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/ActionTransform.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Vec3.h"

#include "bench/AllocationCounter.h"
#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{

constexpr int kActions = 10000;
constexpr float kFrame = 0.016f;
// Long enough that no action finishes during a run.
constexpr float kDuration = 1.0e6f;
const ax::Vec3 kDelta(100.0f, 50.0f, 0.0f);

void setPerActionCounters(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kActions);
    state.counters["s_per_action"] = benchmark::Counter(
        kActions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::vector<ax::Node*> makeNodes()
{
    std::vector<ax::Node*> nodes;
    nodes.reserve(kActions);
    for (int i = 0; i < kActions; ++i)
        nodes.push_back(new ax::Node());
    return nodes;
}

void releaseNodes(std::vector<ax::Node*>& nodes)
{
    for (ax::Node* node : nodes)
        node->release();
    nodes.clear();
}

void BM_ActionManagerUpdate(benchmark::State& state)
{
    std::vector<ax::Node*> nodes = makeNodes();
    auto* manager = new ax::ActionManager();
    {
        ax::AutoreleasePool pool("bench_actions");
        for (int i = 0; i < kActions; ++i)
        {
            ax::Action* action = nullptr;
            if (i % 2 == 0)
                action = ax::MoveBy::create(kDuration, kDelta);
            else
                action = ax::Sequence::createWithTwoActions(ax::MoveBy::create(kDuration / 2, kDelta),
                                                            ax::MoveBy::create(kDuration / 2, kDelta));
            manager->addAction(action, nodes[static_cast<size_t>(i)], false);
        }
    }
    // The first step of an interval action ignores its time; leave it out.
    manager->update(kFrame);

    const uint64_t allocationsBefore = vorn::bench::allocations();
    for (auto _ : state)
    {
        manager->update(kFrame);
        benchmark::ClobberMemory();
    }
    const uint64_t allocations = vorn::bench::allocations() - allocationsBefore;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() ? state.iterations() : 1);
    if (manager->getNumberOfRunningActions() != static_cast<size_t>(kActions))
        state.SkipWithError("an action finished during the run");
    if (allocations != 0)
        state.SkipWithError("the action manager allocated in steady state");
    setPerActionCounters(state);

    manager->release();
    releaseNodes(nodes);
}
BENCHMARK(BM_ActionManagerUpdate)->Name("update_10k_move_and_sequence/action_manager");

// The same arithmetic by hand: elapsed time, clamped progress, and for the sequences the
// split into two halves, then the node's position from its start plus the delta.
struct BareMove
{
    ax::Node* node;
    ax::Vec3 start;
    float elapsed;
    bool sequence;
};

void BM_BareLoop(benchmark::State& state)
{
    std::vector<ax::Node*> nodes = makeNodes();
    std::vector<BareMove> moves;
    moves.reserve(kActions);
    for (int i = 0; i < kActions; ++i)
    {
        ax::Node* node = nodes[static_cast<size_t>(i)];
        moves.push_back(BareMove{node, node->getPosition3D(), 0.0f, i % 2 != 0});
    }

    for (auto _ : state)
    {
        for (BareMove& move : moves)
        {
            move.elapsed += kFrame;
            float t = move.elapsed / kDuration;
            t = t < 1.0f ? (t > 0.0f ? t : 0.0f) : 1.0f;
            ax::Vec3 offset;
            if (move.sequence)
            {
                // Both halves move by the delta: the first over [0, 0.5), the second after.
                offset = t < 0.5f ? kDelta * (t * 2.0f) : kDelta + kDelta * ((t - 0.5f) * 2.0f);
            }
            else
            {
                offset = kDelta * t;
            }
            move.node->setPosition3D(move.start + offset);
        }
        benchmark::ClobberMemory();
    }
    setPerActionCounters(state);
    releaseNodes(nodes);
}
BENCHMARK(BM_BareLoop)->Name("update_10k_move_and_sequence/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
