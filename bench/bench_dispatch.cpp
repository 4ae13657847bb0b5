// One touch began dispatched to 1,000 scene-graph one-by-one listeners, one per child of
// the running scene, none of them claiming it so that the walk reaches all. "clean"
// dispatches with the listener order already sorted; "after_z_order_change" dispatches
// right after one node's local z order changed, so the dispatch first re-sorts. The
// z order change itself is not timed. The baseline is a bare loop calling the same
// 1,000 callbacks with the same touch and event.
//
// listeners_100000_of_one_id: 100,000 custom listeners of one id registered at one fixed
// priority and removed again, in creation order and in reverse, as a scene of labels does
// when it is built and torn down. The listeners are made once; the baseline pushes the same
// 100,000 pointers into a bare vector and pops them.

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"

#include "bench/BaselineReporter.h"
#include "tests/support/HeadlessGLView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace
{

constexpr int kDispatchListeners = 1000;

uint64_t dispatchCallbacks = 0;

bool dispatchTouchBegan(ax::Touch* touch, ax::Event* event)
{
    dispatchCallbacks += touch != nullptr && event != nullptr ? 1 : 0;
    return false;
}

// The running scene with one listening node per listener, and a touch at the centre.
class DispatchScene
{
public:
    DispatchScene()
    {
        _director = ax::Director::getInstance();
        if (!_director->getGLView())
        {
            vorn::test::HeadlessGLView::attachTo(_director, 960.0f, 640.0f);
        }
        _dispatcher = _director->getEventDispatcher();
        _scene = ax::Scene::create();
        if (_director->getRunningScene())
            _director->replaceScene(_scene);
        else
            _director->runWithScene(_scene);
        _director->mainLoop(0.0f);

        for (int i = 0; i < kDispatchListeners; ++i)
        {
            ax::Node* node = ax::Node::create();
            node->setContentSize(ax::Size(10.0f, 10.0f));
            node->setPosition(static_cast<float>(i % 96) * 10.0f, static_cast<float>(i / 96) * 10.0f);
            _scene->addChild(node);
            auto* listener = ax::EventListenerTouchOneByOne::create();
            listener->onTouchBegan = dispatchTouchBegan;
            _dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
            _nodes.push_back(node);
            _listeners.push_back(listener);
        }
        ax::PoolManager::getInstance()->getCurrentPool()->clear();

        _touch.setTouchInfo(0, 480.0f, 320.0f);
        _event.setEventCode(ax::EventTouch::EventCode::BEGAN);
        _event.addTouch(&_touch);
    }
    ~DispatchScene()
    {
        for (ax::EventListener* listener : _listeners)
            _dispatcher->removeEventListener(listener);
        _scene->removeAllChildrenWithCleanup(true);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    DispatchScene(const DispatchScene&) = delete;
    DispatchScene& operator=(const DispatchScene&) = delete;

    void dispatch() { _dispatcher->dispatchEvent(&_event); }

    // Moves the middle node in front of its siblings and back on alternate calls.
    void changeZOrder()
    {
        _raised = !_raised;
        _nodes[kDispatchListeners / 2]->setLocalZOrder(_raised ? 1 : 0);
    }

    // True when one dispatch reached every listener.
    bool reachesAll()
    {
        const uint64_t before = dispatchCallbacks;
        dispatch();
        return dispatchCallbacks - before == kDispatchListeners;
    }

    ax::Touch& touch() { return _touch; }
    ax::EventTouch& event() { return _event; }

private:
    ax::Director* _director = nullptr;
    ax::EventDispatcher* _dispatcher = nullptr;
    ax::Scene* _scene = nullptr;
    std::vector<ax::Node*> _nodes;
    std::vector<ax::EventListener*> _listeners;
    ax::Touch _touch;
    ax::EventTouch _event;
    bool _raised = false;
};

void setPerListenerCounters(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDispatchListeners);
    state.counters["s_per_listener"] = benchmark::Counter(
        kDispatchListeners, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DispatchClean(benchmark::State& state)
{
    DispatchScene scene;
    if (!scene.reachesAll())
    {
        state.SkipWithError("the touch did not reach all 1,000 listeners");
        return;
    }
    for (auto _ : state)
    {
        scene.dispatch();
        benchmark::DoNotOptimize(dispatchCallbacks);
    }
    setPerListenerCounters(state);
}
BENCHMARK(BM_DispatchClean)->Name("touch_to_1000_listeners/clean");

void BM_DispatchAfterZOrderChange(benchmark::State& state)
{
    DispatchScene scene;
    scene.changeZOrder();
    if (!scene.reachesAll())
    {
        state.SkipWithError("the touch did not reach all 1,000 listeners after a z order change");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.changeZOrder();
        state.ResumeTiming();
        scene.dispatch();
        benchmark::DoNotOptimize(dispatchCallbacks);
    }
    setPerListenerCounters(state);
}
BENCHMARK(BM_DispatchAfterZOrderChange)->Name("touch_to_1000_listeners/after_z_order_change");

void BM_DispatchBareLoop(benchmark::State& state)
{
    DispatchScene scene;
    std::vector<std::function<bool(ax::Touch*, ax::Event*)>> callbacks(kDispatchListeners,
                                                                       dispatchTouchBegan);
    ax::Touch* touch = &scene.touch();
    ax::Event* event = &scene.event();
    for (auto _ : state)
    {
        for (const auto& callback : callbacks)
            if (callback(touch, event))
                break;
        benchmark::DoNotOptimize(dispatchCallbacks);
    }
    setPerListenerCounters(state);
}
BENCHMARK(BM_DispatchBareLoop)->Name("touch_to_1000_listeners/baseline");

constexpr int kOneIdListeners = 100000;

std::vector<ax::EventListener*> makeOneIdListeners()
{
    std::vector<ax::EventListener*> listeners;
    listeners.reserve(kOneIdListeners);
    for (int i = 0; i < kOneIdListeners; ++i)
    {
        auto* listener = ax::EventListenerCustom::create("bench_one_id", [](ax::EventCustom*) {});
        listener->retain();
        listeners.push_back(listener);
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return listeners;
}

void releaseAll(std::vector<ax::EventListener*>& listeners)
{
    for (ax::EventListener* listener : listeners)
        listener->release();
}

void BM_OneIdAddRemove(benchmark::State& state, bool reverse)
{
    auto* dispatcher = new ax::EventDispatcher();
    std::vector<ax::EventListener*> listeners = makeOneIdListeners();
    for (auto _ : state)
    {
        for (ax::EventListener* listener : listeners)
            dispatcher->addEventListenerWithFixedPriority(listener, 1);
        if (reverse)
            for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
                dispatcher->removeEventListener(*it);
        else
            for (ax::EventListener* listener : listeners)
                dispatcher->removeEventListener(listener);
    }
    if (dispatcher->hasEventListener("bench_one_id"))
        state.SkipWithError("listeners were left registered");
    dispatcher->release();
    releaseAll(listeners);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOneIdListeners);
}
BENCHMARK_CAPTURE(BM_OneIdAddRemove, in_order, false)
    ->Name("listeners_100000_of_one_id/in_order")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneIdAddRemove, in_reverse, true)
    ->Name("listeners_100000_of_one_id/in_reverse")
    ->Unit(benchmark::kMillisecond);

void BM_OneIdBareVector(benchmark::State& state)
{
    std::vector<ax::EventListener*> listeners = makeOneIdListeners();
    std::vector<ax::EventListener*> bare;
    for (auto _ : state)
    {
        for (ax::EventListener* listener : listeners)
            bare.push_back(listener);
        while (!bare.empty())
            bare.pop_back();
        benchmark::DoNotOptimize(bare.data());
        benchmark::ClobberMemory();
    }
    releaseAll(listeners);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOneIdListeners);
}
BENCHMARK(BM_OneIdBareVector)->Name("listeners_100000_of_one_id/baseline")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = vorn::bench::runWithBaselines(argc, argv);
    ax::Director::destroyInstance();
    return result;
}
