// A draw node cleared and refilled every frame with 1,000 lines of thickness 3, 100 circles
// and 10 non-convex polygons, then drawn (its changed buffers uploaded), against the baseline
// of a bare loop writing the same number of 20-byte vertices into a reused array. Reports the
// bytes uploaded, the GPU buffers made and the allocations per frame; the node's own arrays
// must not grow after warm-up. Needs an X display (run under xvfb-run).

#include "engine/2d/DrawNode.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"

#include "bench/AllocationCounter.h"
#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{

class BenchDrawNode : public ax::DrawNode
{
public:
    using DrawNode::_lines;
    using DrawNode::_points;
    using DrawNode::_triangles;
};

const ax::Color4B kColor(200, 120, 40, 255);
// A ten-point star: not convex, so it is triangulated.
const std::vector<ax::Vec2> kStar = []
{
    std::vector<ax::Vec2> star;
    for (int i = 0; i < 10; ++i)
    {
        const float radius = i % 2 ? 8.0f : 20.0f;
        const float angle = 3.14159265f * static_cast<float>(i) / 5.0f;
        star.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
    }
    return star;
}();

void fill(ax::DrawNode& node)
{
    for (int i = 0; i < 1000; ++i)
    {
        const float x = static_cast<float>(i % 40) * 10.0f;
        const float y = static_cast<float>(i / 40) * 10.0f;
        node.drawLine(ax::Vec2(x, y), ax::Vec2(x + 8.0f, y + 5.0f), kColor, 3.0f);
    }
    for (int i = 0; i < 100; ++i)
        node.drawCircle(ax::Vec2(static_cast<float>(i) * 5.0f, 100.0f), 12.0f, 0.0f, 32, false, kColor);
    for (int i = 0; i < 10; ++i)
    {
        // On the stack: the count is the node's allocations alone.
        std::array<ax::Vec2, 10> star;
        std::copy(kStar.begin(), kStar.end(), star.begin());
        for (ax::Vec2& p : star)
            p += ax::Vec2(static_cast<float>(i) * 40.0f, 300.0f);
        node.drawSolidPoly(star.data(), static_cast<unsigned int>(star.size()), kColor);
    }
}

void BM_DrawNodeFrame(benchmark::State& state)
{
    if (!vorn::bench::glContext())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    auto renderer = std::make_unique<ax::Renderer>();
    renderer->init();
    auto* node = new BenchDrawNode();
    node->init();

    // Warm-up: the buffers reach their peak.
    node->clear();
    fill(*node);
    node->draw(renderer.get(), ax::Mat4(), 0);
    renderer->clean();
    const uint32_t capacities[3] = {node->_triangles.capacity, node->_points.capacity, node->_lines.capacity};
    const uint64_t vertices = uint64_t(node->_triangles.count) + node->_points.count + node->_lines.count;
    const int kinds = (node->_triangles.count > 0) + (node->_points.count > 0) + (node->_lines.count > 0);

    const uint64_t allocationsBefore = vorn::bench::allocations();
    for (auto _ : state)
    {
        node->clear();
        fill(*node);
        node->draw(renderer.get(), ax::Mat4(), 0);
        renderer->clean();
    }
    const uint64_t allocations = vorn::bench::allocations() - allocationsBefore;
    const double frames = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["bytes_uploaded"] = static_cast<double>(vertices * sizeof(ax::DrawNode::Vertex));
    state.counters["gpu_buffers_per_frame"] = kinds;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    if (node->_triangles.capacity != capacities[0] || node->_points.capacity != capacities[1] ||
        node->_lines.capacity != capacities[2])
        state.SkipWithError("the node's arrays grew after warm-up");
    node->release();
    renderer.reset();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_DrawNodeFrame)->Name("refill_1000_lines_100_circles_10_polygons/draw_node");

// The same number of vertices written one by one into a reused array.
void BM_BareLoop(benchmark::State& state)
{
    BenchDrawNode* probe = new BenchDrawNode();
    fill(*probe);
    const std::size_t count =
        std::size_t(probe->_triangles.count) + probe->_points.count + probe->_lines.count;
    probe->release();
    std::vector<ax::DrawNode::Vertex> out(count);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            const float f = static_cast<float>(i);
            out[i] = ax::DrawNode::Vertex{ax::Vec2(f, f * 0.5f), kColor, ax::Tex2F{0.0f, 0.0f}};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = static_cast<double>(count);
}
BENCHMARK(BM_BareLoop)->Name("refill_1000_lines_100_circles_10_polygons/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
