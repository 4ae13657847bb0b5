// Layout files through the studio loader against a bare walk of the same buffer, and the
// object factory's name lookup against a std::unordered_map keyed by std::string.
//
// The layouts are made by flatc from JSON: a root with 199 or 999 children, every node with a
// name, the common structs and a layout table, as plain nodes ("Node", the options table a
// NodeOptions), single nodes ("SingleNode", a SingleNodeOptions around it) or sprites
// ("Sprite", a SpriteOptions with an image file whose texture is loaded before the run). The
// bare walk reads every field the node reader reads through the generated accessors. "verify"
// is the verifier alone, the share of the loader's time that checking the buffer takes.
#include "bench/AllocationCounter.h"
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/Object.h"
#include "engine/renderer/TextureCache.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/schema/LayoutFile_generated.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{

// Two separate comparisons share this program. For the layouts, layoutData builds a buffer per
// node count and kind and caches it, and the loader, the verifier and the bare walk then read that
// same buffer, each reporting seconds per node. For the factory, the names below are registered
// with one common creator, looked up in a loop, and then looked up again in a string-keyed map,
// with allocations counted around both loops. The kind given to a benchmark decides both how the
// buffer is written and how its options are cast when read, so the two uses have to agree.
const char* const kReaderNames[] = {"NodeReader",         "SingleNodeReader",       "SpriteReader",
                                    "ParticleReader",     "GameMapReader",          "ButtonReader",
                                    "CheckBoxReader",     "ImageViewReader",        "TextBMFontReader",
                                    "TextReader",         "TextFieldReader",        "TextAtlasReader",
                                    "LoadingBarReader",   "SliderReader",           "LayoutReader",
                                    "ScrollViewReader",   "PageViewReader",         "ListViewReader",
                                    "ArmatureNodeReader", "Node3DReader",           "UserCameraReader",
                                    "GameNode3DReader",   "Light3DReader",          "TabControlReader",
                                    "BoneNodeReader",     "SkeletonNodeReader",     "RichTextReader",
                                    "RadioButtonReader",  "RadioButtonGroupReader", "TextFieldExReader"};

// Part of the cache key in layoutData and the selector for the casts in benchCommonOptions and
// BM_Verify. A new kind needs a branch in each of them, because an unhandled value falls through
// to the plain NodeOptions case.
enum class BenchLayoutKind
{
    plain,
    single,
    sprite
};

// The sprites' image: 16x16, made by ImageMagick, kept for the whole run (the reader checks
// that the file exists) and removed at exit.
const std::string& benchSpriteImage()
{
    // Ties the folder's life to a static object: the constructor makes the image and the
    // destructor deletes the folder when statics are destroyed at exit.
    struct Image
    {
        Image()
        {
            char folder[] = "/tmp/bench-csloader-image-XXXXXX";
            if (mkdtemp(folder) == nullptr)
                std::abort();
            dir = folder;
            file = dir + "/sprite.png";
            if (std::system(("convert -size 16x16 xc:red " + file).c_str()) != 0)
                std::abort();
        }
        ~Image() { std::system(("rm -rf " + dir).c_str()); }
        std::string dir;
        std::string file;
    };
    // Created on the first call, which comes from building a sprite layout, so runs limited to the
    // other kinds do not start ImageMagick.
    static const Image image;
    return image.file;
}

// One flatc-made layout of `nodes` nodes; single nodes and sprites wrap the common options
// once more.
const ax::Data& layoutData(int nodes, BenchLayoutKind kind)
{
    const bool single = kind == BenchLayoutKind::single;
    const bool sprite = kind == BenchLayoutKind::sprite;
    // A std::map keeps its elements in place when others are added, so references returned earlier
    // stay valid. A container that moves its elements would leave callers with dangling ones.
    static std::map<std::pair<int, BenchLayoutKind>, ax::Data> made;
    auto found = made.find({nodes, kind});
    if (found != made.end())
        return found->second;

    char folder[] = "/tmp/bench-csloader-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::abort();
    const std::string dir = std::string(folder) + "/";
    // The concrete type of the data field. It is written into the schema below so that flatc knows
    // which table to build from the JSON.
    const std::string table = single   ? "axstudio.fbs.SingleNodeOptions"
                              : sprite ? "axstudio.fbs.SpriteOptions"
                                       : "axstudio.fbs.NodeOptions";
    // The explicit ids fix each field's slot. The buffer is later read through the accessors
    // generated from the real layout schema, which find fields by slot, so the numbers have to
    // match that schema even though the table names here differ.
    std::ofstream(dir + "tree.fbs") << "include \"LayoutFile.fbs\";\nnamespace fixture;\n"
                                       "table Options { data: "
                                    << table
                                    << " (id: 0); }\n"
                                       "table Tree { classname: string (id: 0); children: [Tree] (id: 1); "
                                       "options: Options (id: 2); customClassName: string (id: 3); }\n"
                                       "table Root { version: string (id: 0); textures: [string] (id: 1); "
                                       "texturePngs: [string] (id: 2); nodeTree: Tree (id: 3); }\n"
                                       "root_type Root;\n";
    // Returns a tree object with its last brace left open, so that the caller can either close it
    // or append a children array first.
    auto node = [&](int i)
    {
        // benchTouch dereferences the name, the structs, the layout component and its
        // horizontalEdge without null checks, so those entries must stay in this text.
        // customProperty and verticalEdge are left out, and the walk tests for both.
        const std::string common =
            "{\"name\": \"node" + std::to_string(i) + "\", \"actionTag\": " + std::to_string(i) +
            ", \"position\": {\"x\": 10, \"y\": 20}, \"scale\": {\"x\": 1, \"y\": 2}, \"rotationSkew\": "
            "{\"x\": 0, \"y\": 5}, \"anchorPoint\": {\"x\": 0.5, \"y\": 0.5}, \"color\": {\"a\": 255, \"r\": "
            "1, "
            "\"g\": 2, \"b\": 3}, \"size\": {\"x\": 30, \"y\": 40}, \"alpha\": 200, \"layoutComponent\": "
            "{\"horizontalEdge\": \"LeftEdge\", \"leftMargin\": 3}}";
        // The three closing braces end blendFunc, data and options; the tree object itself stays
        // open.
        if (sprite)
            return "{\"classname\": \"Sprite\", \"options\": {\"data\": {\"nodeOptions\": " + common +
                   ", \"fileNameData\": {\"path\": \"" + benchSpriteImage() +
                   "\"}, \"blendFunc\": {\"src\": 770, \"dst\": 771}}}";
        // Starting from a std::string makes the whole chain string concatenation, as two literals
        // cannot be added to each other.
        return std::string("{\"classname\": \"") + (single ? "SingleNode" : "Node") +
               "\", \"options\": {\"data\": " + (single ? "{\"nodeOptions\": " + common + "}" : common) + "}";
    };
    // The root is node 0 and takes its children inside the brace that the lambda left open.
    std::string json = "{\"version\": \"10.0.3000.0\", \"nodeTree\": " + node(0) + ", \"children\": [";
    // Starts at 1 because the root already counts as a node: 200 nodes give children 1 to 199. The
    // comma is left out before the first child, and the added brace closes each one.
    for (int i = 1; i < nodes; ++i)
        json += (i > 1 ? ", " : "") + node(i) + "}";
    // Closes the children array, then the root node, then the document.
    json += "]}}";
    std::ofstream(dir + "layout.json") << json;
    // flatc names its output after the JSON file, so layout.json becomes the layout.bin read
    // below. The include path lets tree.fbs find the real schema.
    const std::string command = "flatc -b --no-warnings -I " VORN_STUDIO_SCHEMA_DIR " -o " + dir + " " + dir +
                                "tree.fbs " + dir + "layout.json";
    // Without a layout there is nothing to measure, so a failed flatc run ends the program instead
    // of caching an empty buffer.
    if (std::system(command.c_str()) != 0)
        std::abort();
    std::ifstream in(dir + "layout.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::system(("rm -rf " + dir).c_str());
    ax::Data data;
    // The Data needs its own copy, since the string holding the bytes is gone when the function
    // returns.
    data.copy(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
    // Returns a reference to the entry inside the map, not to the local that was moved from.
    return made.emplace(std::make_pair(nodes, kind), std::move(data)).first->second;
}

void setNodeCounter(benchmark::State& state)
{
    // A rate would be nodes per second; kInvert turns it into seconds per node. With 1000 nodes
    // and 2 ms an iteration the counter shows 2 microseconds. state.range(0) includes the root, as
    // the count in layoutData does.
    state.counters["s_per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Loader(benchmark::State& state, BenchLayoutKind kind)
{
    const ax::Data& data = layoutData(static_cast<int>(state.range(0)), kind);
    // Creates the director ahead of the loop, so its construction is not charged to the first
    // layout.
    ax::Director::getInstance();
    // Sprites need a texture, and a texture needs a graphics context, so this kind alone depends
    // on a display.
    if (kind == BenchLayoutKind::sprite)
    {
        if (!vorn::bench::directorView())
        {
            state.SkipWithError("no X display: run under xvfb-run");
            return;
        }
        // With the texture already in the cache, the timed loads find it there instead of decoding
        // the PNG.
        ax::Director::getInstance()->getTextureCache()->addImage(benchSpriteImage());
    }
    for (auto _ : state)
    {
        // The created nodes are autoreleased, so ending the pool with the iteration frees the
        // tree. Tearing it down is therefore part of the time, and trees do not pile up over the
        // run.
        ax::AutoreleasePool pool("bench_csloader");
        ax::Node* root = ax::CSLoader::createNode(data);
        if (root == nullptr)
        {
            state.SkipWithError("the layout did not load");
            // SkipWithError does not leave a range-based loop by itself, hence the break.
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    setNodeCounter(state);
}

// Finds the common options whatever the kind. The cast is unchecked, so the kind must be the one
// the buffer was built with; the single and sprite tables hold the common options one level
// further down.
const axstudio::fbs::NodeOptions* benchCommonOptions(const axstudio::fbs::NodeTree* tree,
                                                     BenchLayoutKind kind)
{
    const auto* data = reinterpret_cast<const flatbuffers::Table*>(tree->options()->data());
    if (kind == BenchLayoutKind::single)
        return reinterpret_cast<const axstudio::fbs::SingleNodeOptions*>(data)->nodeOptions();
    if (kind == BenchLayoutKind::sprite)
        return reinterpret_cast<const axstudio::fbs::SpriteOptions*>(data)->nodeOptions();
    return reinterpret_cast<const axstudio::fbs::NodeOptions*>(data);
}

// Adds up the fields so that the reads have a result the compiler must keep. The sum means nothing
// in itself.
float benchTouch(const axstudio::fbs::NodeOptions* o)
{
    float sum =
        static_cast<float>(o->name()->size() + o->actionTag() + o->zOrder() + o->visible() + o->alpha() +
                           o->tag() + o->cascadeColorEnabled() + o->cascadeOpacityEnabled());
    sum += o->position()->x() + o->position()->y() + o->scale()->x() + o->scale()->y() +
           o->rotationSkew()->x() + o->rotationSkew()->y() + o->anchorPoint()->x() + o->anchorPoint()->y() +
           o->size()->x() + o->size()->y();
    sum += o->color()->r() + o->color()->g() + o->color()->b();
    // The layouts carry no customProperty, so this adds 0; an absent string comes back from the
    // accessor as a null pointer.
    sum += static_cast<float>(o->customProperty() ? o->customProperty()->size() : 0);
    // Scalars missing from the JSON, such as the percentages and three of the margins, still go
    // through their accessors, which return the schema's defaults.
    const auto* l = o->layoutComponent();
    sum += l->positionXPercentEnabled() + l->positionYPercentEnabled() + l->positionXPercent() +
           l->positionYPercent() + l->sizeXPercentEnabled() + l->sizeYPercentEnabled() + l->sizeXPercent() +
           l->sizeYPercent() + l->stretchHorizontalEnabled() + l->stretchVerticalEnabled() + l->leftMargin() +
           l->rightMargin() + l->topMargin() + l->bottomMargin() +
           static_cast<float>(l->horizontalEdge()->size()) +
           static_cast<float>(l->verticalEdge() ? l->verticalEdge()->size() : 0);
    return sum;
}

void BM_BareWalk(benchmark::State& state, BenchLayoutKind kind)
{
    const ax::Data& data = layoutData(static_cast<int>(state.range(0)), kind);
    for (auto _ : state)
    {
        // Taken again on each pass, so the walk starts from the raw bytes as the loader does.
        const auto* root = axstudio::fbs::GetLayoutFileRoot(data.getBytes());
        const axstudio::fbs::NodeTree* tree = root->nodeTree();
        float sum =
            benchTouch(benchCommonOptions(tree, kind)) + static_cast<float>(tree->classname()->size());
        // One level is enough because layoutData puts every other node directly under the root.
        // The children have no children array of their own, so a recursive walk would have to test
        // for null.
        for (const axstudio::fbs::NodeTree* child : *tree->children())
            sum +=
                benchTouch(benchCommonOptions(child, kind)) + static_cast<float>(child->classname()->size());
        benchmark::DoNotOptimize(sum);
    }
    setNodeCounter(state);
}

// The loader's check: the buffer's verifier, then each node's options table.
void BM_Verify(benchmark::State& state, BenchLayoutKind kind)
{
    const ax::Data& data = layoutData(static_cast<int>(state.range(0)), kind);
    for (auto _ : state)
    {
        // The last two arguments limit the nesting depth to 160 and the number of tables to
        // 100,000. The table count keeps growing over the verifier's life, so a fresh one per
        // iteration is needed; reusing it would sooner or later hit the limit and reject a good
        // layout.
        flatbuffers::Verifier verifier(data.getBytes(), data.getSize(), 160, 100000);
        bool sound = axstudio::fbs::VerifyLayoutFileRootBuffer(verifier);
        const auto* tree = axstudio::fbs::GetLayoutFileRoot(data.getBytes())->nodeTree();
        // The concrete type of the options is known from the kind and not from the tree, so the
        // matching Verify has to be chosen here. Sharing the verifier makes these tables count
        // towards the same limit.
        auto check = [&](const axstudio::fbs::NodeTree* t)
        {
            const auto* options = reinterpret_cast<const flatbuffers::Table*>(t->options()->data());
            if (kind == BenchLayoutKind::single)
                return reinterpret_cast<const axstudio::fbs::SingleNodeOptions*>(options)->Verify(verifier);
            if (kind == BenchLayoutKind::sprite)
                return reinterpret_cast<const axstudio::fbs::SpriteOptions*>(options)->Verify(verifier);
            return reinterpret_cast<const axstudio::fbs::NodeOptions*>(options)->Verify(verifier);
        };
        // The short circuit skips the remaining nodes once one check has failed.
        sound = sound && check(tree);
        for (const axstudio::fbs::NodeTree* child : *tree->children())
            sound = sound && check(child);
        if (!sound)
        {
            state.SkipWithError("the layout failed verification");
            break;
        }
    }
    setNodeCounter(state);
}

// The argument is the total node count, root included. The three variants of a kind use the same
// counts and so share the cached buffers.
BENCHMARK_CAPTURE(BM_Loader, plain, BenchLayoutKind::plain)
    ->Name("createNode_plain/loader")
    ->Arg(200)
    ->Arg(1000);
BENCHMARK_CAPTURE(BM_Verify, plain, BenchLayoutKind::plain)
    ->Name("createNode_plain/verify")
    ->Arg(200)
    ->Arg(1000);
BENCHMARK_CAPTURE(BM_BareWalk, plain, BenchLayoutKind::plain)
    ->Name("createNode_plain/baseline")
    ->Arg(200)
    ->Arg(1000);
BENCHMARK_CAPTURE(BM_Loader, single, BenchLayoutKind::single)
    ->Name("createNode_single/loader")
    ->Arg(200)
    ->Arg(1000);
BENCHMARK_CAPTURE(BM_Verify, single, BenchLayoutKind::single)
    ->Name("createNode_single/verify")
    ->Arg(200)
    ->Arg(1000);
BENCHMARK_CAPTURE(BM_BareWalk, single, BenchLayoutKind::single)
    ->Name("createNode_single/baseline")
    ->Arg(200)
    ->Arg(1000);
// Sprites run at the larger size alone.
BENCHMARK_CAPTURE(BM_Loader, sprite, BenchLayoutKind::sprite)->Name("createNode_sprite/loader")->Arg(1000);
BENCHMARK_CAPTURE(BM_Verify, sprite, BenchLayoutKind::sprite)->Name("createNode_sprite/verify")->Arg(1000);
BENCHMARK_CAPTURE(BM_BareWalk, sprite, BenchLayoutKind::sprite)
    ->Name("createNode_sprite/baseline")
    ->Arg(1000);

// Hands out one static object, so a lookup's time holds no construction and nothing has to be
// freed. Both the factory and the map use it as their creator.
ax::Object* benchReaderStandIn()
{
    static ax::Object standIn;
    return &standIn;
}

void BM_FactoryLookup(benchmark::State& state)
{
    ax::ObjectFactory* factory = ax::ObjectFactory::getInstance();
    // Every name answers, as once all readers are built: a name the registry already holds
    // keeps its reader, which the first pass builds before the count starts.
    for (const char* name : kReaderNames)
        ax::ObjectFactory::CreatorInfo(name, &benchReaderStandIn);
    for (const char* name : kReaderNames)
        benchmark::DoNotOptimize(factory->createByName(name));
    // Sampled after registration and the warm-up pass, so the count covers the timed lookups
    // alone.
    const uint64_t before = vorn::bench::allocations();
    for (auto _ : state)
    {
        for (const char* name : kReaderNames)
            benchmark::DoNotOptimize(factory->createByName(name));
    }
    // Read before the counter is stored, because adding an entry to state.counters can itself
    // allocate.
    const uint64_t allocations = vorn::bench::allocations() - before;
    // One iteration looks up all 30 names, so 10 iterations are divided as 300 lookups.
    state.counters["allocs_per_lookup"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * std::size(kReaderNames));
    // Makes the benchmark a check as well: a single allocation in the loop turns the result into
    // an error.
    if (allocations != 0)
        state.SkipWithError("a lookup allocated");
}
BENCHMARK(BM_FactoryLookup)->Name("createByName_30_readers/factory");

void BM_StringMapLookup(benchmark::State& state)
{
    // Keyed by std::string without a transparent hash, so find has to build a temporary string
    // from each name. Names too long for the small-string buffer cost a heap allocation, which the
    // counter below shows.
    std::unordered_map<std::string, ax::Object* (*)()> map;
    for (const char* name : kReaderNames)
        map.emplace(name, &benchReaderStandIn);
    const uint64_t before = vorn::bench::allocations();
    for (auto _ : state)
    {
        for (const char* name : kReaderNames)
        {
            const auto found = map.find(name);
            // A hit also calls the creator through its pointer, so that indirect call is part of
            // the baseline's time.
            benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second());
        }
    }
    state.counters["allocs_per_lookup"] = static_cast<double>(vorn::bench::allocations() - before) /
                                          static_cast<double>(state.iterations() * std::size(kReaderNames));
}
BENCHMARK(BM_StringMapLookup)->Name("createByName_30_readers/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
