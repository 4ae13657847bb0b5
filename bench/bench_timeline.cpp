// Timeline animations of layout files.
//
// step_1000: one frame of an action whose 1,000 position tracks of 60 keyframes each move
// 1,000 nodes, against a bare loop that finds the same segment, interpolates and calls
// setPosition on the same nodes ("baseline"). One frame should stay well under 1 ms.
// goto: gotoFrame at random frames on one track of 10 ("baseline"), 100 and 1,000 keyframes:
// the search is binary, so the time should grow as log n. Needs an X display (run under
// xvfb-run) for the Director; without one these benchmarks are skipped with a message.

#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/Frame.h"
#include "engine/studio/timeline/Timeline.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{

using namespace axstudio::timeline;

constexpr int kBenchTimelineNodes = 1000;
constexpr int kBenchTimelineKeys = 60;
// Keyframes two frames apart, so that most frames tween between two of them.
constexpr int kBenchTimelineGap = 2;
constexpr int kBenchTimelineEnd = (kBenchTimelineKeys - 1) * kBenchTimelineGap;

ax::Vec2 benchTimelineKey(int node, int key)
{
    return ax::Vec2(static_cast<float>(node % 37 + key), static_cast<float>(node % 11 * key));
}

PositionFrame* benchTimelineFrame(uint32_t frameIndex, const ax::Vec2& position)
{
    PositionFrame* frame = PositionFrame::create();
    frame->setFrameIndex(frameIndex);
    frame->setPosition(position);
    return frame;
}

void BM_TimelineStep(benchmark::State& state, bool action)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::Node* root = ax::Node::create();
    root->retain();
    std::vector<ax::Node*> nodes;
    ActionTimeline* timeline = ActionTimeline::create();
    timeline->retain();
    timeline->setDuration(kBenchTimelineEnd);
    for (int n = 0; n < kBenchTimelineNodes; ++n)
    {
        ax::Node* node = ax::Node::create();
        auto* extension = axstudio::ComExtensionData::create();
        extension->setActionTag(n + 1);
        node->addComponent(extension);
        root->addChild(node);
        nodes.push_back(node);
        Timeline* track = Timeline::create();
        track->setActionTag(n + 1);
        for (int k = 0; k < kBenchTimelineKeys; ++k)
            track->addFrame(
                benchTimelineFrame(static_cast<uint32_t>(k * kBenchTimelineGap), benchTimelineKey(n, k)));
        timeline->addTimeline(track);
    }
    timeline->startWithTarget(root);
    timeline->gotoFrameAndPlay(0, kBenchTimelineEnd, true);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();

    // A little over a frame each step: no step lands on a frame's boundary.
    const float dt = 1.01f / 60.0f;
    int frame = 0;
    for (auto _ : state)
    {
        if (action)
            timeline->step(dt);
        else
        {
            frame = frame == kBenchTimelineEnd ? 0 : frame + 1;
            const int key = frame / kBenchTimelineGap;
            const int next = key + 1 < kBenchTimelineKeys ? key + 1 : key;
            const float percent =
                next == key ? 0.0f : static_cast<float>(frame - key * kBenchTimelineGap) / kBenchTimelineGap;
            for (int n = 0; n < kBenchTimelineNodes; ++n)
            {
                const ax::Vec2 from = benchTimelineKey(n, key);
                const ax::Vec2 to = benchTimelineKey(n, next);
                nodes[static_cast<size_t>(n)]->setPosition(
                    ax::Vec2(from.x + (to.x - from.x) * percent, from.y + (to.y - from.y) * percent));
            }
        }
        benchmark::DoNotOptimize(nodes.back()->getPositionX());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchTimelineNodes);
    timeline->release();
    root->release();
}

void BM_TimelineGoto(benchmark::State& state, int keys)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::Node* node = ax::Node::create();
    Timeline* track = Timeline::create();
    track->retain();
    for (int k = 0; k < keys; ++k)
        track->addFrame(
            benchTimelineFrame(static_cast<uint32_t>(k * kBenchTimelineGap), benchTimelineKey(1, k)));
    track->setNode(node);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();

    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, keys * kBenchTimelineGap);
    std::vector<int> frames(4096);
    for (int& f : frames)
        f = pick(random);
    size_t i = 0;
    for (auto _ : state)
    {
        track->gotoFrame(frames[i]);
        i = (i + 1) & (frames.size() - 1);
    }
    benchmark::DoNotOptimize(node->getPositionX());
    track->release();
}

BENCHMARK_CAPTURE(BM_TimelineStep, action, true)->Name("step_1000/action")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TimelineStep, loop, false)->Name("step_1000/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TimelineGoto, keys_10, 10)->Name("goto/baseline");
BENCHMARK_CAPTURE(BM_TimelineGoto, keys_100, 100)->Name("goto/keys_100");
BENCHMARK_CAPTURE(BM_TimelineGoto, keys_1000, 1000)->Name("goto/keys_1000");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
