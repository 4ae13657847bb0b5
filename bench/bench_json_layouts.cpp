// Older UI files of 500 widgets (panels, image views, labels and buttons in two groups) read by
// the UI reader: the JSON text through `widgetFromJsonFile` against RapidJSON's parse alone of
// the same text, and its binary twin through `widgetFromBinaryFile` against AxonLoader's attach
// and walk alone. The binary twin comes from the tests' writer, run once at start.
// The layout loader's JSON road: a layout of 500 nodes through `loadNodeWithContent` against
// RapidJSON's parse alone; and a 5,000-node editor XML layout through the serialiser's
// `buildLayoutFromXmlFile` against pugixml's parse alone of the same text.
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/ui/Widget.h"

#include <benchmark/benchmark.h>
#include <flatbuffers/flatbuffers.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace
{

// Two groups of one panel and 249 children make 2 x 250 = 500 widgets under the root panel.
constexpr int kBenchJsonGroups = 2;
constexpr int kBenchJsonPerGroup = 249;

// Keeps each document twice: as a path for the readers, which open files, and as bytes for the
// baselines, which work from memory. An empty csb means the fixtures were not made.
struct BenchJsonFiles
{
    std::string dir;
    std::string jsonPath;
    std::string csbPath;
    std::string json;
    std::string csb;
};

// A file that cannot be opened reads as an empty string, the same value that marks a failed
// fixture.
std::string benchJsonRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lambda runs once, on the first call, and later calls return the same object. Failures are
// not thrown: they show as empty fields, which benchJsonReady checks.
const BenchJsonFiles& benchJsonFiles()
{
    static const BenchJsonFiles files = []
    {
        static const char* const kClasses[] = {"Panel", "ImageView", "Label", "Button"};
        std::ostringstream json;
        json << R"({"version": "1.6.0.0", "designWidth": 960, "designHeight": 640, "textures": [],)"
             << R"( "widgetTree": {"classname": "Panel", "options": {"name": "root", "width": 960,)"
             << R"( "height": 640}, "children": [)";
        for (int g = 0; g < kBenchJsonGroups; ++g)
        {
            // The comma goes before every element but the first, so the array never ends in one,
            // which JSON would not allow.
            json << (g ? "," : "") << R"({"classname": "Panel", "options": {"name": "group)" << g
                 << R"(", "width": 480, "height": 640, "x": )" << g * 480 << R"(}, "children": [)";
            for (int w = 0; w < kBenchJsonPerGroup; ++w)
            {
                // The classes take turns by w % 4: 0 is a panel, 1 an image view, 2 a label and 3
                // a button.
                const char* className = kClasses[w % 4];
                // Widgets sit in rows of 20, 24 apart across and 40 apart down: w = 45 gives x = 5
                // * 24 = 120 and y = 2 * 40 = 80. The action tag adds 1000 per group, so widget 45
                // of group 1 has 1045; as w stays below 249, no two widgets share one.
                json << (w ? "," : "") << R"({"classname": ")" << className << R"(", "options": {"name": "w)"
                     << w << R"(", "x": )" << (w % 20) * 24 << R"(, "y": )" << (w / 20) * 40 << R"(, "tag": )"
                     << w << R"(, "actiontag": )" << g * 1000 + w
                     << R"(, "width": 20, "height": 20, "colorR": 200)";
                // Only labels and buttons, the classes at 2 and 3, get a text and a font size.
                if (w % 4 >= 2)
                    json << R"(, "text": "item )" << w << R"(", "fontSize": 14)";
                json << R"(}, "children": []})";
            }
            json << "]}";
        }
        // One action with two frames that fades from opacity 0 to 255. Its ActionTag 1 is the tag
        // of widget 1 in group 0 (0 * 1000 + 1).
        json << R"(]}, "animation": {"actionlist": [{"name": "show", "unittime": 0.1, "actionnodelist": [)"
             << R"({"ActionTag": 1, "actionframelist": [{"frameid": 0, "opacity": 0}, {"frameid": 10,)"
             << R"( "opacity": 255}]}]}]}})";
        BenchJsonFiles made;
        char folder[] = "/tmp/bench_json_layoutsXXXXXX";
        // Without a folder the fields stay empty, so the benchmarks that need these files skip
        // themselves.
        if (mkdtemp(folder) == nullptr)
            return made;
        made.dir = std::string(folder) + "/";
        made.jsonPath = made.dir + "layout.json";
        made.csbPath = made.dir + "layout.csb";
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the Python writer opens it.
        std::ofstream(made.jsonPath) << json.str();
        // VORN_FIXTURES_DIR has to be a string literal, as it is joined to its neighbours at
        // compile time.
        const std::string writer =
            "python3 " VORN_FIXTURES_DIR "/studio/axon_writer.py " + made.jsonPath + " " + made.csbPath;
        if (std::system(writer.c_str()) != 0)
            return BenchJsonFiles{};
        made.json = json.str();
        made.csb = benchJsonRead(made.csbPath);
        return made;
    }();
    return files;
}

// Each benchmark on the widget files calls this before its loop, which also keeps the making of
// the fixtures out of the timing. On false the state already carries the error, and the caller
// must return without entering its loop.
bool benchJsonReady(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return false;
    }
    if (benchJsonFiles().csb.empty())
    {
        state.SkipWithError("the fixtures' writer did not run");
        return false;
    }
    return true;
}

// Counts the node itself and everything below it, so a leaf gives 1. The node must not be null.
int benchJsonCount(ax::Node* node)
{
    int count = 1;
    for (ax::Node* child : node->getChildren())
        count += benchJsonCount(child);
    return count;
}

void BM_JsonReader(benchmark::State& state)
{
    if (!benchJsonReady(state))
        return;
    int widgets = 0;
    for (auto _ : state)
    {
        ax::ui::Widget* root =
            axstudio::GUIReader::getInstance()->widgetFromJsonFile(benchJsonFiles().jsonPath);
        // SkipWithError returns void, so it can stand in the return statement. Leaving the loop is
        // required after it.
        if (root == nullptr)
            return state.SkipWithError("the file was not read");
        // Count before the pool is cleared: nothing here retains the tree, so root must not be
        // used after the clear. The count is part of the timed work.
        widgets = benchJsonCount(root);
        // Drops each iteration's autoreleased objects, so trees do not pile up while the loop
        // runs.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.counters["nodes"] = widgets;
}

void BM_JsonParse(benchmark::State& state)
{
    // The parse itself needs no display, but the shared check makes this baseline skip whenever
    // the reader it is compared with would skip.
    if (!benchJsonReady(state))
        return;
    for (auto _ : state)
    {
        // A new document per iteration, so its allocations and their release are timed with the
        // parse.
        rapidjson::Document document;
        // The iterative flag makes RapidJSON parse without recursion, so nesting depth does not
        // use up the call stack.
        document.Parse<rapidjson::kParseIterativeFlag>(benchJsonFiles().json.c_str(),
                                                       benchJsonFiles().json.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
}

void BM_BinaryReader(benchmark::State& state)
{
    if (!benchJsonReady(state))
        return;
    for (auto _ : state)
    {
        ax::ui::Widget* root =
            axstudio::GUIReader::getInstance()->widgetFromBinaryFile(benchJsonFiles().csbPath);
        if (root == nullptr)
            return state.SkipWithError("the file was not read");
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// Visits the tree depth first, reading the name and value of each node so that their decoding is
// timed, and returns the number of nodes visited.
size_t benchJsonWalk(axstudio::AxonLoader& loader, axstudio::stExpAxonNode* node, int depth)
{
    size_t visited = 1;
    benchmark::DoNotOptimize(node->getName(&loader));
    benchmark::DoNotOptimize(node->getValue(&loader));
    // A node at the depth limit is still counted, but its children are not read. The root starts
    // at depth 0.
    if (depth >= axstudio::AxonLoader::kMaxNodeDepth)
        return visited;
    axstudio::stExpAxonNode* children = node->getChildArray(&loader);
    // The children lie in one contiguous array, so child i is found by pointer arithmetic.
    for (int i = 0; i < node->getChildCount(); ++i)
        visited += benchJsonWalk(loader, children + i, depth + 1);
    return visited;
}

void BM_BinaryWalk(benchmark::State& state)
{
    if (!benchJsonReady(state))
        return;
    const std::string& file = benchJsonFiles().csb;
    for (auto _ : state)
    {
        axstudio::AxonLoader loader;
        // The loader works on the fixture's own bytes, which stay alive for the whole run.
        // Attaching is timed together with the walk.
        if (!loader.attachBuffer(file.data(), file.size()))
            return state.SkipWithError("the document was rejected");
        benchmark::DoNotOptimize(benchJsonWalk(loader, loader.getRootNode(), 0));
    }
}

// 500 nodes: plain nodes and image views in 10 groups under one root.
const std::string& benchJsonLayout()
{
    static const std::string text = []
    {
        std::ostringstream json;
        json << R"({"engineVersion": "3.x", "textures": [], "nodeTree": {"classname": "Node", "options": )"
             << R"({"visible": true}, "children": [)";
        for (int g = 0; g < 10; ++g)
        {
            json << (g ? "," : "") << R"({"classname": "Node", "options": {"x": )" << g * 50
                 << R"(, "visible": true, "tag": )" << g << R"(}, "children": [)";
            // 10 groups of one node and 49 children make 10 x 50 = 500 nodes under the root. Odd n
            // gives 24 image views and even n gives 25 plain nodes per group.
            for (int n = 0; n < 49; ++n)
            {
                json << (n ? "," : "");
                if (n % 2)
                    json << R"({"classname": "ImageView", "options": {"classname": "ImageView", "x": )" << n
                         << R"(, "y": )" << n * 2 << R"(, "width": 20, "height": 20, "visible": true}})";
                else
                    json << R"({"classname": "Node", "options": {"x": )" << n << R"(, "y": )" << n * 2
                         << R"(, "scaleX": 2, "visible": true, "actionTag": )" << g * 100 + n << "}}";
            }
            json << "]}";
        }
        json << "]}}";
        return json.str();
    }();
    return text;
}

void BM_LayoutJsonParse(benchmark::State& state)
{
    // Fetched before the loop, so generating the text is not timed. The loading benchmark takes
    // the same string, so neither side reads a file.
    const std::string& text = benchJsonLayout();
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
}

// Only the display is checked here, since this layout is generated in memory and needs no writer.
void BM_LayoutJsonLoad(benchmark::State& state)
{
    if (!vorn::bench::directorView())
        return state.SkipWithError("no X display: run under xvfb-run");
    const std::string& text = benchJsonLayout();
    int nodes = 0;
    for (auto _ : state)
    {
        ax::Node* root = ax::CSLoader::getInstance()->loadNodeWithContent(text);
        if (root == nullptr)
            return state.SkipWithError("the layout was not built");
        // As in BM_JsonReader, the count must come before the pool is cleared.
        nodes = benchJsonCount(root);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.counters["nodes"] = nodes;
}

// 5,000 nodes: sprites and plain nodes in 50 groups of 99 under one root, with an animation.
const std::string& benchXmlLayoutPath()
{
    // Returns the file's path and not its text. The file is written on the first call, and an
    // empty path means that no folder could be made.
    static const std::string path = []
    {
        std::ostringstream xml;
        xml << R"(<GameFile><PropertyGroup Name="bench" Type="Layer" Version="3.10.0.0"/>)"
            << R"(<Content ctype="GameProjectContent"><Content><Animation Duration="60" Speed="1">)"
            << R"(<Timeline ActionTag="1" Property="Position"><PointFrame FrameIndex="0" X="0" Y="0"/>)"
            << R"(<PointFrame FrameIndex="60" X="10" Y="10"><EasingData Type="1"/></PointFrame></Timeline>)"
            << R"(</Animation><ObjectData Name="root" ctype="GameLayerObjectData"><Size X="960" Y="640"/>)"
            << "<Children>";
        for (int g = 0; g < 50; ++g)
        {
            xml << R"(<AbstractNodeData Name="g)" << g << R"(" Tag=")" << g
                << R"(" ctype="SingleNodeObjectData">)"
                << R"(<Position X=")" << g * 10 << R"(" Y="0"/><Scale ScaleX="1" ScaleY="1"/><Children>)";
            // 50 groups of one node and 99 children make 50 x 100 = 5,000 nodes. Each group holds
            // 49 sprites (odd n) and 50 plain nodes (even n). The sprites' ActionTag is n alone,
            // so the same tags come back in every group.
            for (int n = 0; n < 99; ++n)
            {
                if (n % 2)
                    xml << R"(<AbstractNodeData Name="s)" << n << R"(" ActionTag=")" << n
                        << R"(" ctype="SpriteObjectData"><Position X=")" << n << R"(" Y=")" << n
                        << R"("/><FileData Type="PlistSubImage" Path="a.png" Plist="icons.plist"/><BlendFunc Src="1" Dst="771"/></AbstractNodeData>)";
                else
                    xml << R"(<AbstractNodeData Name="n)" << n
                        << R"(" ctype="SingleNodeObjectData"><Position X=")" << n
                        << R"(" Y="1"/><CColor A="255" R="10" G="20" B="30"/></AbstractNodeData>)";
            }
            xml << "</Children></AbstractNodeData>";
        }
        xml << "</Children></ObjectData></Content></Content></GameFile>";
        char folder[] = "/tmp/bench_xml_layoutXXXXXX";
        if (mkdtemp(folder) == nullptr)
            return std::string();
        const std::string file = std::string(folder) + "/layout.csd";
        // The stream is a temporary and closes here, so the file is complete before its path is
        // handed out.
        std::ofstream(file) << xml.str();
        return file;
    }();
    return path;
}

void BM_XmlLayoutParse(benchmark::State& state)
{
    // Read once before the loop: the baseline parses from memory, while the serialiser is given
    // the path.
    const std::string text = benchJsonRead(benchXmlLayoutPath());
    for (auto _ : state)
    {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()));
    }
}

void BM_XmlLayoutBuild(benchmark::State& state)
{
    // This call also writes the file if no benchmark has asked for it yet, which keeps that work
    // out of the loop.
    if (benchXmlLayoutPath().empty())
        return state.SkipWithError("no temp folder");
    axstudio::XmlLayoutSerializer* serializer = axstudio::XmlLayoutSerializer::getInstance();
    for (auto _ : state)
    {
        flatbuffers::FlatBufferBuilder* builder = serializer->buildLayoutFromXmlFile(benchXmlLayoutPath());
        if (builder == nullptr)
            return state.SkipWithError("the layout did not convert");
        // The size is read before releaseBuilder; the builder must not be used after that call.
        benchmark::DoNotOptimize(builder->GetSize());
        serializer->releaseBuilder();
    }
}

// Names have the form operation/variant. A baseline and the variant measured against it share the
// part before the slash.
BENCHMARK(BM_JsonParse)->Name("json_500_widgets/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonReader)->Name("json_500_widgets/widgetFromJsonFile")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryWalk)->Name("binary_500_widgets/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryReader)->Name("binary_500_widgets/widgetFromBinaryFile")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJsonParse)->Name("layout_json_500_nodes/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJsonLoad)
    ->Name("layout_json_500_nodes/loadNodeWithContent")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlLayoutParse)->Name("xml_layout_5000_nodes/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlLayoutBuild)
    ->Name("xml_layout_5000_nodes/buildLayoutFromXmlFile")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The result is kept so that the cleanup below cannot change the exit code. The folders can go
    // only now, because the readers open their files by path in every iteration.
    const int result = vorn::bench::runWithBaselines(argc, argv);
    if (!benchJsonFiles().dir.empty())
        std::system(("rm -r " + benchJsonFiles().dir).c_str());
    // Cutting the path at its last slash leaves the temporary folder, which is removed with the
    // layout in it.
    if (!benchXmlLayoutPath().empty())
        std::system(("rm -r " + benchXmlLayoutPath().substr(0, benchXmlLayoutPath().rfind('/'))).c_str());
    return result;
}
