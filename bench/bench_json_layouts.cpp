// Older UI files of 500 widgets (panels, image views, labels and buttons in two groups) read by
// the UI reader: the JSON text through `widgetFromJsonFile` against RapidJSON's parse alone of
// the same text, and its binary twin through `widgetFromBinaryFile` against AxonLoader's attach
// and walk alone. The binary twin comes from the tests' writer, run once at start.
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/GUIReader.h"
#include "engine/ui/Widget.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace
{

constexpr int kBenchJsonGroups = 2;
constexpr int kBenchJsonPerGroup = 249;

struct BenchJsonFiles
{
    std::string dir;
    std::string jsonPath;
    std::string csbPath;
    std::string json;
    std::string csb;
};

std::string benchJsonRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
            json << (g ? "," : "") << R"({"classname": "Panel", "options": {"name": "group)" << g
                 << R"(", "width": 480, "height": 640, "x": )" << g * 480 << R"(}, "children": [)";
            for (int w = 0; w < kBenchJsonPerGroup; ++w)
            {
                const char* className = kClasses[w % 4];
                json << (w ? "," : "") << R"({"classname": ")" << className << R"(", "options": {"name": "w)"
                     << w << R"(", "x": )" << (w % 20) * 24 << R"(, "y": )" << (w / 20) * 40 << R"(, "tag": )"
                     << w << R"(, "actiontag": )" << g * 1000 + w
                     << R"(, "width": 20, "height": 20, "colorR": 200)";
                if (w % 4 >= 2)
                    json << R"(, "text": "item )" << w << R"(", "fontSize": 14)";
                json << R"(}, "children": []})";
            }
            json << "]}";
        }
        json << R"(]}, "animation": {"actionlist": [{"name": "show", "unittime": 0.1, "actionnodelist": [)"
             << R"({"ActionTag": 1, "actionframelist": [{"frameid": 0, "opacity": 0}, {"frameid": 10,)"
             << R"( "opacity": 255}]}]}]}})";
        BenchJsonFiles made;
        char folder[] = "/tmp/bench_json_layoutsXXXXXX";
        if (mkdtemp(folder) == nullptr)
            return made;
        made.dir = std::string(folder) + "/";
        made.jsonPath = made.dir + "layout.json";
        made.csbPath = made.dir + "layout.csb";
        std::ofstream(made.jsonPath) << json.str();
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
        if (root == nullptr)
            return state.SkipWithError("the file was not read");
        widgets = benchJsonCount(root);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.counters["nodes"] = widgets;
}

void BM_JsonParse(benchmark::State& state)
{
    if (!benchJsonReady(state))
        return;
    for (auto _ : state)
    {
        rapidjson::Document document;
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

size_t benchJsonWalk(axstudio::AxonLoader& loader, axstudio::stExpAxonNode* node, int depth)
{
    size_t visited = 1;
    benchmark::DoNotOptimize(node->getName(&loader));
    benchmark::DoNotOptimize(node->getValue(&loader));
    if (depth >= axstudio::AxonLoader::kMaxNodeDepth)
        return visited;
    axstudio::stExpAxonNode* children = node->getChildArray(&loader);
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
        if (!loader.attachBuffer(file.data(), file.size()))
            return state.SkipWithError("the document was rejected");
        benchmark::DoNotOptimize(benchJsonWalk(loader, loader.getRootNode(), 0));
    }
}

BENCHMARK(BM_JsonParse)->Name("json_500_widgets/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonReader)->Name("json_500_widgets/widgetFromJsonFile")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryWalk)->Name("binary_500_widgets/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryReader)->Name("binary_500_widgets/widgetFromBinaryFile")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = vorn::bench::runWithBaselines(argc, argv);
    if (!benchJsonFiles().dir.empty())
        std::system(("rm -r " + benchJsonFiles().dir).c_str());
    return result;
}
