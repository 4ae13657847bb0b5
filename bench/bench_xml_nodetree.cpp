// An editor XML layout of 5,000 nodes, plain nodes and sprites by turns, through the
// serialiser's node-tree conversion, against pugixml's parse alone of the same text.
//
// "convert" turns the parsed document into tables (the readers' work and the builder's);
// "parse_and_convert" is what the simulator pays for a file; the baseline parses only.
#include "bench/BaselineReporter.h"

#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/studio/schema/LayoutFile_generated.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>

namespace
{

// The text is built on the first call and kept, so later calls get the same string whatever count
// they pass; the callers here all pass kBenchXmlNodes.
const std::string& benchXmlLayout(int nodes)
{
    static const std::string text = [nodes]
    {
        std::string xml =
            R"(<ObjectData Name="Scene" ctype="GameNodeObjectData"><Size X="960" Y="640"/><Children>)";
        // Counting starts at 1 because the root element is itself a node: 5,000 nodes are the root
        // and 4,999 children, of which 2,499 (the even numbers 2 to 4,998) are sprites.
        for (int i = 1; i < nodes; ++i)
        {
            const std::string n = std::to_string(i);
            if (i % 2 == 0)
            {
                xml +=
                    R"(<AbstractNodeData Name="sprite)" + n + R"(" ActionTag=")" + n +
                    R"(" Tag="5" IntelliShadingEnabled="False" ctype="SpriteObjectData">)"
                    R"(<Size X="32" Y="32"/><AnchorPoint ScaleX="0.5" ScaleY="0.5"/><Position X="10" Y="20"/>)"
                    R"(<Scale ScaleX="1" ScaleY="2"/><CColor A="255" R="255" G="128" B="0"/>)"
                    R"(<FileData Type="PlistSubImage" Path="icon)" +
                    n + R"(.png" Plist="icons.plist"/><BlendFunc Src="770" Dst="771"/></AbstractNodeData>)";
            }
            else
            {
                xml +=
                    R"(<AbstractNodeData Name="node)" + n + R"(" ActionTag=")" + n +
                    R"(" Tag="3" ctype="SingleNodeObjectData"><Size X="0" Y="0"/><Position X="1" Y="2"/>)"
                    R"(<Scale ScaleX="1" ScaleY="1"/><CColor A="255" R="255" G="255" B="255"/></AbstractNodeData>)";
            }
        }
        return xml + "</Children></ObjectData>";
    }();
    return text;
}

constexpr int kBenchXmlNodes = 5000;

void setXmlNodeCounter(benchmark::State& state)
{
    // The rate is nodes per second and the invert flag turns it into seconds per node: 10
    // iterations in one second are 50,000 nodes, shown as 20 microseconds.
    state.counters["s_per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBenchXmlNodes),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void convertOnce(const pugi::xml_document& document, benchmark::State& state)
{
    auto* serializer = axstudio::XmlLayoutSerializer::getInstance();
    serializer->_isSimulator = true;
    flatbuffers::FlatBufferBuilder* builder = serializer->createBuilderForTest();
    // The sheet count expected below is (5000 - 1) / 2 = 2499, one entry per sprite although all
    // name the same icons.plist. The test is for equality, so entries left from an earlier
    // conversion would fail it too.
    const auto tree = serializer->buildNodeTreeForSimulator(document.first_child(), "NodeObjectData");
    // Every sprite (the even children) lists its sheet.
    if (tree.IsNull() || serializer->_plistFiles.size() != (kBenchXmlNodes - 1) / 2)
        state.SkipWithError("the layout did not convert");
    // The buffer can be read only after Finish, and it belongs to the builder, so releaseBuilder
    // comes last.
    builder->Finish(tree);
    benchmark::DoNotOptimize(builder->GetBufferPointer());
    serializer->releaseBuilder();
}

void BM_Convert(benchmark::State& state)
{
    pugi::xml_document document;
    document.load_string(benchXmlLayout(kBenchXmlNodes).c_str());
    // Parsing stays outside the timed loop; convertOnce takes the document const, so one tree
    // serves each iteration.
    for (auto _ : state)
        convertOnce(document, state);
    setXmlNodeCounter(state);
}
BENCHMARK(BM_Convert)->Name("xml_5000_nodes/convert");

void BM_ParseAndConvert(benchmark::State& state)
{
    const std::string& text = benchXmlLayout(kBenchXmlNodes);
    for (auto _ : state)
    {
        // The document lives inside the loop, so freeing its tree is timed too. load_buffer parses
        // a copy, which leaves the shared text intact for the next iteration.
        pugi::xml_document document;
        document.load_buffer(text.data(), text.size());
        convertOnce(document, state);
    }
    setXmlNodeCounter(state);
}
BENCHMARK(BM_ParseAndConvert)->Name("xml_5000_nodes/parse_and_convert");

void BM_ParseOnly(benchmark::State& state)
{
    const std::string& text = benchXmlLayout(kBenchXmlNodes);
    for (auto _ : state)
    {
        // Created and destroyed per iteration as in BM_ParseAndConvert, so the two figures differ
        // by the conversion.
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()));
    }
    setXmlNodeCounter(state);
}
BENCHMARK(BM_ParseOnly)->Name("xml_5000_nodes/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
