#include "tests/scripting/bindings/Probe.h"

#include <fmt/format.h>

namespace vorn::test
{

std::vector<std::string> Probe::staticJournal;
int ProbeValue::live = 0;

Probe* Probe::create()
{
    auto* probe = new Probe();
    probe->autorelease();
    return probe;
}

void Probe::touch(int value)
{
    staticJournal.push_back(fmt::format("touch {}", value));
}

void Probe::withDefaults(int a, float b, bool c)
{
    journal.push_back(fmt::format("withDefaults {} {} {}", a, b, c));
}

void Probe::sameCount(int value)
{
    journal.push_back(fmt::format("sameCount int {}", value));
}

void Probe::sameCount(std::string_view value)
{
    journal.push_back(fmt::format("sameCount string {}", value));
}

void Probe::counts(int a)
{
    journal.push_back(fmt::format("counts {}", a));
}

void Probe::counts(int a, int b)
{
    journal.push_back(fmt::format("counts {} {}", a, b));
}

void Probe::takeCallback(const std::function<void()>& callback, int value)
{
    journal.push_back(fmt::format("takeCallback {} {}", static_cast<bool>(callback), value));
}

void Probe::takeHandle(void* /*handle*/)
{
    journal.push_back("takeHandle");
}

void Probe::takeData(const char* /*data*/)
{
    journal.push_back("takeData");
}

void Probe::takeMany(const ax::Vector<ax::Node*>& nodes, const std::string& text, int value)
{
    journal.push_back(fmt::format("takeMany {} {} {}", nodes.size(), text, value));
}

void Probe::takeManyPoint(const ax::Vector<ax::Node*>& nodes, const std::string& text, const ax::Vec2& point)
{
    journal.push_back(fmt::format("takeManyPoint {} {} {}", nodes.size(), text, point.x));
}

void Probe::takeNodes(const ax::Vector<ax::Node*>& nodes)
{
    std::string names;
    for (ax::Node* node : nodes)
        names += " " + node->getName();
    journal.push_back("takeNodes" + names);
}

void Probe::takeString(const std::string& text)
{
    journal.push_back(fmt::format("takeString {}", text.size()));
}

void Probe::takeNonNull(ax::Node* node)
{
    journal.push_back(fmt::format("takeNonNull {}", node->getName()));
}

void Probe::takeColors(const ax::Color3B& c3, const ax::Color4B& c4, const ax::Color4F& c4f)
{
    journal.push_back(fmt::format("takeColors {} {} {} | {} {} {} {} | {} {} {} {}", c3.r, c3.g, c3.b, c4.r,
                                  c4.g, c4.b, c4.a, c4f.r, c4f.g, c4f.b, c4f.a));
}

} // namespace vorn::test
