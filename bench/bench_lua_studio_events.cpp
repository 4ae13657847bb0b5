// Studio callbacks into Lua against the same callbacks in C++, measured in one run:
// - armature_events: 100 armatures stepped one frame each, every armature firing one frame
//   event a frame, into a Lua function (setFrameEventCallFunc) against a C++ listener;
// - create_node: a flatc-built layout of 1,000 nodes loaded with a Lua per-node function
//   (ax.CSLoader:createNode(file, f)) against the loader called with a C++ one.
#include "bench/BaselineReporter.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/CSLoader.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"

#include "lauxlib.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// The benchmarks report this many items per iteration, one for each armature stepped.
constexpr int kEventArmatures = 100;
// This is the movement's duration in frames. registerTicker writes key frames 0 to 60 inclusive,
// 61 in all, so the closing frame carries an event too.
constexpr int kEventFrames = 60;
constexpr int kLayoutNodes = 1000;

// Sets up the engine and its Lua state on the first call and returns the same state afterwards.
// The C++ benchmarks call it as well, so the script engine is installed on both sides of a
// comparison. Globals set by one benchmark stay visible to the next.
lua_State* studioEventsState()
{
    static lua_State* state = []
    {
        ax::Director::getInstance();
        ax::LuaEngine* engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        lua_State* L = engine->getLuaStack()->getLuaState();
        lua_module_register(L);
        return L;
    }();
    return state;
}

// A temporary folder of this run.
const std::string& benchFolder()
{
    static const std::string dir = []
    {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/bench-lua-studio-events-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        // The trailing slash lets callers append a bare file name.
        return std::string(folder) + "/";
    }();
    return dir;
}

// Armature "ticker" in the editor's JSON form: one bone whose looping track has a key frame
// with an event on every frame, so each step fires one event.
void registerTicker()
{
    // The benchmark functions can run several times in one process, and the flag keeps the file
    // from being written and registered again.
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string frames;
    // The separator goes before every entry but the first: i = 0 adds {"fi": 0, "evt": "e"} and i
    // = 1 adds the same form with fi 1 after a comma.
    for (int i = 0; i <= kEventFrames; ++i)
        frames += std::string(i ? ", " : "") + "{\"fi\": " + std::to_string(i) + ", \"evt\": \"e\"}";
    const std::string file = benchFolder() + "ticker.json";
    // The stream is a temporary, destroyed at the end of this statement, so the JSON is flushed
    // and closed before addArmatureFileInfo reads it.
    std::ofstream(file)
        << "{\"content_scale\": 1, \"armature_data\": [{\"name\": \"ticker\", \"version\": 1.0, "
           "\"bone_data\": [{\"name\": \"b1\"}]}], \"animation_data\": [{\"name\": \"ticker\", "
           "\"mov_data\": [{\"name\": \"tick\", \"dr\": "
        << kEventFrames
        << ", \"lp\": true, \"to\": 0, \"drTW\": 0, \"mov_bone_data\": [{\"name\": \"b1\", "
           "\"dl\": 0, \"frame_data\": ["
        << frames << "]}]}]}], \"texture_data\": []}";
    axstudio::ArmatureDataManager::getInstance()->addArmatureFileInfo(file);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Returns playing armatures that each carry one reference owned by the caller, to be given back
// through releaseArmatures on every path.
std::vector<axstudio::Armature*> makeArmatures()
{
    registerTicker();
    std::vector<axstudio::Armature*> armatures;
    for (int i = 0; i < kEventArmatures; ++i)
    {
        axstudio::Armature* armature = axstudio::Armature::create("ticker");
        // This reference keeps the armature alive when stepArmatures clears the pool after each
        // step.
        armature->retain();
        armature->getAnimation()->play("tick");
        armatures.push_back(armature);
    }
    return armatures;
}

// Gives back the references taken in makeArmatures and empties the vector so no stale pointer
// remains. The pool is cleared last, so references still waiting there do not carry over into the
// next benchmark.
void releaseArmatures(std::vector<axstudio::Armature*>& armatures)
{
    for (axstudio::Armature* armature : armatures)
        armature->release();
    armatures.clear();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Each step fires one event per armature; the first two steps (the movement's start, and
// the first event waiting for the next update) run before the clock. Firing armatures keep
// themselves in the pool for the frame: it is drained as a frame would.
void stepArmatures(benchmark::State& state, const std::vector<axstudio::Armature*>& armatures)
{
    for (int warm = 0; warm < 2; ++warm)
        for (axstudio::Armature* armature : armatures)
            armature->update(1.0f / 60.0f);
    for (auto _ : state)
    {
        for (axstudio::Armature* armature : armatures)
            armature->update(1.0f / 60.0f);
        // The clear is inside the timed loop, so both variants pay for it in their figures.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // With one event per armature and step, the item rate reads as events per second: 10
    // iterations count 1,000 items.
    state.SetItemsProcessed(state.iterations() * kEventArmatures);
}

void BM_ArmatureEventsCpp(benchmark::State& state)
{
    studioEventsState();
    std::vector<axstudio::Armature*> armatures = makeArmatures();
    int64_t heard = 0;
    // Each listener holds a reference to the local heard, so the armatures must be released before
    // this function returns.
    for (axstudio::Armature* armature : armatures)
        armature->getAnimation()->setFrameEventCallFunc([&heard](axstudio::Bone*, std::string_view, int, int)
                                                        { ++heard; });
    stepArmatures(state, armatures);
    // Without this check, a set-up that fires nothing would be reported as a very fast result.
    if (heard == 0)
        state.SkipWithError("the C++ listener heard no event");
    releaseArmatures(armatures);
}

void BM_ArmatureEventsLua(benchmark::State& state)
{
    lua_State* L = studioEventsState();
    std::vector<axstudio::Armature*> armatures = makeArmatures();
    // The Lua state outlives a single run, so heard is set back to 0 here. All armatures share the
    // one listen function.
    luaL_dostring(L, "heard = 0 listen = function(bone, name, origin, current) heard = heard + 1 end");
    for (axstudio::Armature* armature : armatures)
    {
        // The chunk has no parameters, so the animation reaches it through the global anim, which
        // the chunk clears once the listener is set.
        axbind::pushObject(L, armature->getAnimation(), "axs.ArmatureAnimation");
        lua_setglobal(L, "anim");
        if (luaL_dostring(L, "anim:setFrameEventCallFunc(listen) anim = nil") != LUA_OK)
        {
            // The message is read before the stack is cleared, because Lua may collect a string
            // that nothing refers to any more.
            state.SkipWithError(lua_tostring(L, -1));
            lua_settop(L, 0);
            releaseArmatures(armatures);
            return;
        }
    }
    stepArmatures(state, armatures);
    // The chunk leaves the counter on top of the stack, where the next line reads it.
    luaL_dostring(L, "return heard");
    if (lua_tointeger(L, -1) == 0)
        state.SkipWithError("the Lua function heard no event");
    lua_settop(L, 0);
    releaseArmatures(armatures);
}

// The flatc-built layout of kLayoutNodes plain nodes under one root, written once.
const std::string& layoutFile()
{
    // The initializer runs once: it writes schema and JSON, has flatc turn them into a binary and
    // keeps the path. Any failure in flatc or the rename aborts the program.
    static const std::string file = []
    {
        const std::string& dir = benchFolder();
        // The explicit ids fix each field's slot in the binary whatever the declaration order, and
        // root_type tells flatc which table the JSON describes. The include is found through the
        // -I folder given below.
        std::ofstream(dir + "tree.fbs") << "include \"LayoutFile.fbs\";\nnamespace fixture;\n"
                                           "table Options { data: axstudio.fbs.NodeOptions (id: 0); }\n"
                                           "table Tree { classname: string (id: 0); children: [Tree] (id: "
                                           "1); options: Options (id: 2); }\n"
                                           "table Root { version: string (id: 0); textures: [string] (id: "
                                           "1); texturePngs: [string] (id: 2); "
                                           "nodeTree: Tree (id: 3); }\nroot_type Root;\n";
        std::string json = "{\"nodeTree\": {\"classname\": \"Node\", \"options\": {\"data\": {\"name\": "
                           "\"root\"}}, \"children\": [";
        // The root counts as one node, so the loop adds 999 children, n1 to n999, all directly
        // under it.
        for (int i = 1; i < kLayoutNodes; ++i)
            json += std::string(i > 1 ? ", " : "") +
                    "{\"classname\": \"Node\", \"options\": {\"data\": "
                    "{\"name\": \"n" +
                    std::to_string(i) + "\"}}}";
        json += "]}}";
        std::ofstream(dir + "layout.json") << json;
        // The schema folder macro has to expand to a string literal, since it is joined to its
        // neighbours at compile time. flatc must be on the PATH.
        const std::string command = "flatc -b --no-warnings -I " VORN_STUDIO_SCHEMA_DIR " -o " + dir + " " +
                                    dir + "tree.fbs " + dir + "layout.json";
        if (std::system(command.c_str()) != 0)
            std::abort();
        const std::string csb = dir + "layout.csb";
        // flatc names its output after the JSON file with the extension .bin, so the result is
        // renamed before its path is handed out.
        if (std::rename((dir + "layout.bin").c_str(), csb.c_str()) != 0)
            std::abort();
        return csb;
    }();
    return file;
}

void BM_CreateNodeCpp(benchmark::State& state)
{
    studioEventsState();
    const std::string& file = layoutFile();
    int64_t heard = 0;
    for (auto _ : state)
    {
        // The callback does the same work as the Lua one, a single increment, so the two runs
        // differ in how it is reached.
        benchmark::DoNotOptimize(ax::CSLoader::createNode(file, [&heard](ax::Node*) { ++heard; }));
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    if (heard == 0)
        state.SkipWithError("the layout did not load");
    state.SetItemsProcessed(state.iterations() * kLayoutNodes);
}

void BM_CreateNodeLua(benchmark::State& state)
{
    lua_State* L = studioEventsState();
    const std::string& file = layoutFile();
    // The path is spliced into a single-quoted Lua string, which works because it holds no quote
    // or backslash. Each call of load makes a new closure for the node callback, and that cost is
    // part of the measurement.
    luaL_dostring(L, ("heard = 0 file = '" + file +
                      "' load = function() return ax.CSLoader:createNode(file, "
                      "function(node) heard = heard + 1 end) end")
                         .c_str());
    lua_getglobal(L, "load");
    const int load = lua_gettop(L);
    for (auto _ : state)
    {
        // lua_pcall removes the function it calls, so a copy is pushed and the original stays at
        // its index for the next iteration.
        lua_pushvalue(L, load);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK || lua_isnil(L, -1))
        {
            state.SkipWithError("the layout did not load");
            break;
        }
        // Dropping the returned node keeps the stack at the same height in each iteration.
        lua_pop(L, 1);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // Removes the load function and, after a break, the nil or error message above it.
    lua_settop(L, 0);
    state.SetItemsProcessed(state.iterations() * kLayoutNodes);
}

BENCHMARK(BM_ArmatureEventsCpp)->Name("armature_events/baseline");
BENCHMARK(BM_ArmatureEventsLua)->Name("armature_events/lua");
BENCHMARK(BM_CreateNodeCpp)->Name("create_node/baseline");
BENCHMARK(BM_CreateNodeLua)->Name("create_node/lua");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
