// Scene files: a scene of 1,000 game objects with two components each, in eight groups (an attribute file and
// a sound), loaded by the scene reader from its JSON and from its binary form, against the library floor of
// each form: RapidJSON's parse alone of the same text, and the binary loader's attach and full walk alone of
// the same bytes. The fixtures' writer makes the binary twin once at start.
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/SceneReader.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace
{

// The generated scene in both forms. The strings json and csb stay empty when making the files
// failed, and benchSceneReady tests csb for that.
struct BenchSceneFiles
{
    std::string folder;
    std::string json;
    std::string csb;
};

// Opened as binary so that the bytes arrive unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string benchSceneRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Members at the binary form's positions: a root's children at 11, a game object's class
// name at 1, its components at 13; a component's class name at 1 and its file at 3 or 4.
const BenchSceneFiles& benchSceneFiles()
{
    // Built on the first call and kept until the process ends, so the references that BM_JsonParse
    // and BM_AxonWalk hold into it stay valid.
    static const BenchSceneFiles files = []
    {
        BenchSceneFiles made;
        char folder[] = "/tmp/bench_sceneXXXXXX";
        if (mkdtemp(folder) == nullptr)
            return made;
        made.folder = folder;
        std::ostringstream json;
        json << R"({"__type": "Scene", "classname": "AXNode", "name": "scene", "x": 0, "y": 0, "visible": 1,
            "objecttag": 1, "zorder": 0, "scalex": 1, "scaley": 1, "rotation": 0, "gameobjects": [)";
        // The binary form counts an array's elements in one byte: eight groups of 125.
        for (int g = 0; g < 8; ++g)
        {
            // The comma goes before every element but the first, as JSON allows none after the
            // last.
            json << (g ? "," : "")
                 << R"({"__type": "GameObject", "classname": "AXNode", "name": "group", "x": 0,
                "y": 0, "visible": 1, "objecttag": 0, "zorder": 0, "scalex": 1, "scaley": 1, "rotation": 0,
                "layerid": 0, "gameobjects": [)";
            for (int k = 0; k < 125; ++k)
            {
                // Numbers the objects 0 to 999 across the groups. Group 3, object 10 is number
                // 385: name "o385", x 94.25 (385 % 97 is 94), y 3 (385 / 97) and tag 387. Tags
                // start at 2, as the scene itself has tag 1 and the groups 0.
                const int i = g * 125 + k;
                json << (k ? "," : "") << R"({"__type": "GameObject", "classname": "AXNode", "name": "o)" << i
                     << R"(", "x": )" << i % 97 << ".25, \"y\": " << i / 97
                     << R"(, "visible": 1, "objecttag": )" << i + 2
                     << R"(, "zorder": 0, "scalex": 1.5, "scaley": 0.75, "rotation": 12, "layerid": 0,
                     "gameobjects": [], "components": [{"__type": "ComAttribute", "classname": "AXComAttribute",
                     "name": "stats", "fileData": {"path": "attr.json", "plistFile": "", "resourceType": 0},
                     "enabled": true}, {"__type": "ComAudio", "classname": "AXBackgroundAudio", "name": "music",
                     "enabled": true, "fileData": {"path": "music.ogg", "plistFile": "", "resourceType": 0},
                     "loop": 1}]})";
            }
            json << R"(], "components": []})";
        }
        json << R"(], "CanvasSize": {"_width": 960, "_height": 640}, "Triggers": [], "version": "1.0",
            "components": []})";
        // The scene text must be on disk before the writer runs, as it is the writer's input. The
        // temporary stream is destroyed at the end of the statement, which flushes and closes the
        // file.
        std::ofstream(made.folder + "/scene.json") << json.str();
        // The file that all 1,000 attribute components name, so loading them has something to
        // read; the sound file beside it is a one-byte placeholder.
        std::ofstream(made.folder + "/attr.json") << R"({"speed": 2.5, "hp": 40})";
        std::ofstream(made.folder + "/music.ogg") << "x";
        // VORN_FIXTURES_DIR has to be a string literal, as it is joined with its neighbours at
        // compile time.
        const std::string writer = "python3 " VORN_FIXTURES_DIR "/studio/axon_writer.py " + made.folder +
                                   "/scene.json " + made.folder + "/scene.csb";
        if (std::system(writer.c_str()) != 0)
            return made;
        // Read back after the writer has succeeded, so a non-empty csb means that both forms are
        // there.
        made.json = benchSceneRead(made.folder + "/scene.json");
        made.csb = benchSceneRead(made.folder + "/scene.csb");
        return made;
    }();
    return files;
}

// Called first by each benchmark here; on false the error is already set and the benchmark returns
// without entering its loop. The first call also makes the scene files, outside the timed loops.
bool benchSceneReady(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no display: run under xvfb-run");
        return false;
    }
    if (benchSceneFiles().csb.empty())
    {
        state.SkipWithError("the fixtures' writer did not run");
        return false;
    }
    // The components name attr.json and music.ogg without a folder, and this entry lets them be
    // resolved in the generated one.
    ax::FileUtils::getInstance()->addSearchPath(benchSceneFiles().folder, true);
    return true;
}

// Visits a node before its children and returns the number of nodes seen. Reading name and value
// makes the walk decode each node and not merely step over it.
size_t benchSceneWalk(axstudio::AxonLoader& loader, axstudio::stExpAxonNode* node, int depth)
{
    size_t visited = 1;
    benchmark::DoNotOptimize(node->getName(&loader));
    benchmark::DoNotOptimize(node->getValue(&loader));
    // Bounds the recursion: a node at the limit is still read and counted, but its children are
    // not followed. The root starts at depth 0.
    if (depth >= axstudio::AxonLoader::kMaxNodeDepth)
        return visited;
    // The children lie in one array, so child i is reached by pointer arithmetic; with a count of
    // 0 the pointer is never used.
    axstudio::stExpAxonNode* children = node->getChildArray(&loader);
    for (int i = 0; i < node->getChildCount(); ++i)
        visited += benchSceneWalk(loader, children + i, depth + 1);
    return visited;
}

// Measures the full way from a path to a node tree, including the file access, while the two
// baselines work on bytes already in memory.
void BM_SceneLoad(benchmark::State& state, bool binary)
{
    if (!benchSceneReady(state))
        return;
    const std::string file = benchSceneFiles().folder + (binary ? "/scene.csb" : "/scene.json");
    axstudio::SceneReader* reader = axstudio::SceneReader::getInstance();
    for (auto _ : state)
    {
        ax::Node* root = reader->createNodeWithSceneFile(file);
        // A cheap check on the shape, with eight groups and 125 objects in the last, so that a
        // failed or partial load is reported as an error and not as a fast time. The null test
        // must stand first, as the others use root.
        if (root == nullptr || root->getChildrenCount() != 8 ||
            root->getChildren()[7]->getChildrenCount() != 125)
            return state.SkipWithError("the scene did not load");
        // Releases what the load left in the autorelease pool, so trees do not add up over the
        // iterations. It lies inside the timed part, as does the destruction of the document in
        // BM_JsonParse.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

void BM_JsonParse(benchmark::State& state)
{
    if (!benchSceneReady(state))
        return;
    const std::string& text = benchSceneFiles().json;
    for (auto _ : state)
    {
        rapidjson::Document doc;
        // The iterative flag makes RapidJSON parse without recursion, so nesting does not use up
        // the call stack.
        doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
        // Using the result keeps the compiler from dropping a parse whose document is otherwise
        // unread.
        benchmark::DoNotOptimize(doc.HasParseError());
    }
}

void BM_AxonWalk(benchmark::State& state)
{
    if (!benchSceneReady(state))
        return;
    const std::string& bytes = benchSceneFiles().csb;
    for (auto _ : state)
    {
        // A new loader in each iteration makes the attach part of the measured time. The buffer
        // belongs to the static scene files and so outlives the loader.
        axstudio::AxonLoader loader;
        // Attaching must succeed before getRootNode is asked for the tree; a refusal ends the
        // benchmark with an error.
        if (!loader.attachBuffer(bytes.data(), bytes.size()))
            return state.SkipWithError("the binary form was rejected");
        benchmark::DoNotOptimize(benchSceneWalk(loader, loader.getRootNode(), 0));
    }
}

BENCHMARK(BM_JsonParse)->Name("scene_json/baseline")->Unit(benchmark::kMillisecond);
// The last argument selects the file: false loads scene.json and true, used for scene_csb, loads
// scene.csb. The shared prefix in the names puts each load beside the floor for the same form.
BENCHMARK_CAPTURE(BM_SceneLoad, json, false)->Name("scene_json/load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AxonWalk)->Name("scene_csb/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneLoad, csb, true)->Name("scene_csb/load")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
