// The particle rows from Lua loops: ps:setGravity({x = 0, y = -10}) and ps:getParticleCount()
// on a quad emitter, each against an empty lua_CFunction stored in the class table and called
// the same way (the noop baseline); and ParticleSystemQuad:create(plist) from Lua against the
// C++ call on the same file. Creation needs an X display for the emitter's texture (run under
// xvfb-run); without one it is skipped with a message.
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include "engine/2d/ParticleSystemQuad.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/Image.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/axlua_register.h"

#include "lualib.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr int kCalls = 1000000;
// Emitters made per timed chunk before the pool is drained.
constexpr int kCreates = 200;

int particlesNoop(lua_State*)
{
    return 0;
}

// A folder with a small texture and a gravity emitter's property list that names it.
class ParticleFiles
{
public:
    ParticleFiles()
    {
        char pattern[] = "/tmp/vorn-bench-particles-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        folder = pattern;
        std::vector<uint8_t> pixels(16 * 16 * 4, 255);
        auto* image = new ax::Image();
        const bool saved =
            image->initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), 16, 16, 8) &&
            image->saveToFile(folder + "/spark.png", false);
        image->release();
        if (!saved)
            return;
        plist = folder + "/burst.plist";
        std::ofstream out(plist);
        out << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>maxParticles</key><integer>200</integer>
<key>angle</key><real>90</real><key>angleVariance</key><real>20</real>
<key>duration</key><real>-1</real>
<key>blendFuncSource</key><integer>770</integer><key>blendFuncDestination</key><integer>1</integer>
<key>startColorRed</key><real>1</real><key>startColorGreen</key><real>0.5</real>
<key>startColorBlue</key><real>0.25</real><key>startColorAlpha</key><real>1</real>
<key>finishColorAlpha</key><real>0</real>
<key>startParticleSize</key><real>16</real><key>finishParticleSize</key><real>4</real>
<key>sourcePositionx</key><real>100</real><key>sourcePositiony</key><real>100</real>
<key>emitterType</key><integer>0</integer>
<key>gravityx</key><real>0</real><key>gravityy</key><real>-50</real>
<key>speed</key><real>120</real><key>speedVariance</key><real>20</real>
<key>particleLifespan</key><real>2</real><key>particleLifespanVariance</key><real>0.5</real>
<key>textureFileName</key><string>spark.png</string>
</dict></plist>
)";
        ok = static_cast<bool>(out);
    }
    ~ParticleFiles()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    bool ok = false;
    std::string folder;
    std::string plist;
};

// A state with the base module, a quad emitter ps and ax.ParticleSystemQuad:noop.
class ParticleLoopState
{
public:
    ParticleLoopState() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        luaL_getmetatable(L, "ax.ParticleSystemQuad");
        lua_pushcfunction(L, particlesNoop);
        lua_setfield(L, -2, "noop");
        lua_pop(L, 1);
        emitter = ax::ParticleSystemQuad::createWithTotalParticles(100);
        emitter->retain();
        axbind::pushObject(L, emitter, "ax.ParticleSystemQuad");
        lua_setglobal(L, "ps");
    }
    ~ParticleLoopState()
    {
        lua_close(L);
        emitter->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Runs "for i = 1, count do <body> end" over kCalls calls, `chunk` a call, draining the
    // autorelease pool (untimed) between chunks when drain is set.
    void loop(benchmark::State& state, const std::string& body, int calls, int chunk, bool drain,
              const std::string& prelude = "")
    {
        const std::string code =
            prelude + " return function(ps, count) for i = 1, count do " + body + " end end";
        luaL_loadstring(L, code.c_str());
        lua_call(L, 0, 1);
        const int fn = lua_gettop(L);
        for (auto _ : state)
        {
            for (int done = 0; done < calls; done += chunk)
            {
                lua_pushvalue(L, fn);
                lua_getglobal(L, "ps");
                lua_pushinteger(L, chunk);
                if (lua_pcall(L, 2, 0, 0) != LUA_OK)
                {
                    state.SkipWithError(lua_tostring(L, -1));
                    return;
                }
                if (drain)
                {
                    state.PauseTiming();
                    lua_gc(L, LUA_GCCOLLECT, 0);
                    ax::PoolManager::getInstance()->getCurrentPool()->clear();
                    state.ResumeTiming();
                }
            }
        }
        state.SetItemsProcessed(state.iterations() * calls);
        lua_settop(L, fn - 1);
    }

    lua_State* L;
    ax::ParticleSystemQuad* emitter;
};

void BM_CallBaseline(benchmark::State& state)
{
    ParticleLoopState s;
    s.loop(state, "ps:noop({x = 0, y = -10})", kCalls, kCalls, false);
}

void BM_SetGravity(benchmark::State& state)
{
    ParticleLoopState s;
    s.loop(state, "ps:setGravity({x = 0, y = -10})", kCalls, kCalls, false);
}

void BM_CountBaseline(benchmark::State& state)
{
    ParticleLoopState s;
    s.loop(state, "ps:noop()", kCalls, kCalls, false);
}

void BM_GetParticleCount(benchmark::State& state)
{
    ParticleLoopState s;
    s.loop(state, "ps:getParticleCount()", kCalls, kCalls, false);
}

bool readyForCreation(benchmark::State& state, const ParticleFiles& files)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return false;
    }
    if (!files.ok)
    {
        state.SkipWithError("could not write the particle files");
        return false;
    }
    return true;
}

void BM_CreateBaseline(benchmark::State& state)
{
    ParticleFiles files;
    if (!readyForCreation(state, files))
        return;
    for (auto _ : state)
    {
        for (int i = 0; i < kCreates; ++i)
            benchmark::DoNotOptimize(ax::ParticleSystemQuad::create(files.plist));
        state.PauseTiming();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCreates);
}

void BM_CreateLua(benchmark::State& state)
{
    ParticleFiles files;
    if (!readyForCreation(state, files))
        return;
    ParticleLoopState s;
    // A nil result fails the run, so that the figure is never that of a refusal.
    s.loop(state, "if not ax.ParticleSystemQuad:create(plist) then error(plist) end", kCreates, kCreates,
           true, "local plist = '" + files.plist + "'");
}

} // namespace

BENCHMARK(BM_CallBaseline)->Name("set_gravity/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetGravity)->Name("set_gravity/lua")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountBaseline)->Name("get_particle_count/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetParticleCount)->Name("get_particle_count/lua")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateBaseline)->Name("create_plist/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateLua)->Name("create_plist/lua")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
