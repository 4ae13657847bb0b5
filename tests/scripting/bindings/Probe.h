#pragma once

#include "engine/2d/Node.h"
#include "engine/base/Vector.h"

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vorn::test
{

// A node whose operations only record what reached them, one shape of binding each, so the
// frame's paths can be driven from Lua and checked against the journal.
class Probe : public ax::Node
{
public:
    static Probe* create();
    static int twice(int value) { return value * 2; }
    static void touch(int value);
    static int pick(int value) { return value; }
    static int pick(std::string_view value) { return static_cast<int>(value.size()) + 100; }

    Probe() = default;
    explicit Probe(int seed) : _seed(seed) {}

    int seed() const { return _seed; }
    // Defaults: the shorter forms pass them.
    void withDefaults(int a, float b = 1.5f, bool c = true);
    // Overloads of one count.
    void sameCount(int value);
    void sameCount(std::string_view value);
    // Overloads of several counts.
    void counts(int a);
    void counts(int a, int b);
    void takeCallback(const std::function<void()>& callback, int value);
    void takeHandle(void* handle);
    void takeData(const char* data);
    void takeMany(const ax::Vector<ax::Node*>& nodes, const std::string& text, int value);
    void takeManyPoint(const ax::Vector<ax::Node*>& nodes, const std::string& text, const ax::Vec2& point);
    void takeNodes(const ax::Vector<ax::Node*>& nodes);
    std::vector<ax::Node*> someNodes() const { return _nodes; }
    ax::Node* unregisteredResult() { return this; }
    void* opaque() { return this; }
    std::string bytes() const { return std::string("a\0b", 3); }
    void takeString(const std::string& text);
    unsigned int takeUnsigned(unsigned int value) { return value; }
    int32_t takeLong(int32_t value) { return value; }
    uint8_t takeByte(uint8_t value) { return value; }
    void takeNonNull(ax::Node* node);
    // Stands for an engine operation that runs out of memory.
    void explode() { throw std::bad_alloc(); }
    // Stands for an engine operation that fails to start a thread.
    void refuseThread()
    {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
    }
    void takeColors(const ax::Color3B& c3, const ax::Color4B& c4, const ax::Color4F& c4f);

    // What reached the probe, one entry per call.
    std::vector<std::string> journal;
    static std::vector<std::string> staticJournal;
    std::vector<ax::Node*> _nodes;

private:
    int _seed = 0;
};

// A value class outside reference counting that Lua owns when new makes it.
class ProbeValue
{
public:
    ProbeValue() { ++live; }
    ~ProbeValue() { --live; }
    ProbeValue(const ProbeValue&) = delete;
    ProbeValue& operator=(const ProbeValue&) = delete;
    int answer() const { return 42; }
    static int live;
};

// A class outside the generated registration: its objects push under no Lua class.
class Unbound : public ax::Node
{
};

} // namespace vorn::test
