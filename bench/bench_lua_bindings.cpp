// Generated bindings called from Lua loops, against an empty lua_CFunction stored in the same
// class table (same lookup and call): setters, points, object pushes, creation, and the
// registration of the whole base module against opening a bare Lua state; a sprite's frame
// set by name from Lua against the same calls from C++, and the Director's window size against
// the empty function.
#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"

#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/axlua_register.h"

#include "lualib.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace
{

// Each Lua-driven benchmark builds a LoopState, which opens a fresh Lua state and publishes an
// engine object as a global, then hands a snippet of Lua to loop(). That method compiles the
// snippet once into a counted loop and times a million calls per benchmark iteration, so the cost
// of entering Lua is spread thin. The sprite pair also needs a FrameSet, which stays empty without
// a GL context. Objects are destroyed at the end of each benchmark, leaving nothing on one Lua
// stack for the next.
constexpr int kCalls = 1000000;

int noop(lua_State*)
{
    return 0;
}

// A state with the base module, a node n under a parent, and ax.Node:noop.
class LoopState
{
public:
    LoopState() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        axluafix_open(L);
        // This map is global rather than per lua_State, so entries left by an earlier benchmark's
        // state are dropped before this state registers its classes.
        g_luaType.clear();
        register_all_ax_base(L);
        // The class metatable exists only after registration. Storing noop in it makes n:noop
        // resolve through the same table as the generated methods.
        luaL_getmetatable(L, "ax.Node");
        lua_pushcfunction(L, noop);
        lua_setfield(L, -2, "noop");
        lua_pop(L, 1);
        parent = ax::Node::create();
        // create() returns an autoreleased object, so this retain keeps the parent alive when
        // loop() clears the pool; the node in turn lives through addChild.
        parent->retain();
        node = ax::Node::create();
        parent->addChild(node);
        axbind::pushObject(L, node, "ax.Node");
        lua_setglobal(L, "n");
    }
    ~LoopState()
    {
        // Closing Lua first lets its userdata be finalized while the nodes still exist.
        lua_close(L);
        parent->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Compiles "<prelude> return function(n, count) for i = 1, count do <body> end end" once;
    // n is the global of that name.
    void loop(benchmark::State& state, const std::string& body, bool drainPool = false,
              const char* receiver = "n", const std::string& prelude = "")
    {
        // The receiver is a parameter, so the loop reads a local instead of looking up a global on
        // every pass. Locals declared in the prelude become upvalues, built once.
        const std::string code =
            prelude + " return function(n, count) for i = 1, count do " + body + " end end";
        luaL_loadstring(L, code.c_str());
        lua_call(L, 0, 1);
        // An absolute index stays valid while arguments are pushed above the function.
        const int fn = lua_gettop(L);
        // With draining, an iteration is 1,000 chunks of 1,000 calls; otherwise it is one chunk of
        // 1,000,000. Both divide kCalls exactly, so the item count below holds.
        const int chunk = drainPool ? 1000 : kCalls;
        for (auto _ : state)
        {
            for (int done = 0; done < kCalls; done += chunk)
            {
                lua_pushvalue(L, fn);
                lua_getglobal(L, receiver);
                lua_pushinteger(L, chunk);
                if (lua_pcall(L, 2, 0, 0) != LUA_OK)
                {
                    state.SkipWithError(lua_tostring(L, -1));
                    return;
                }
                if (drainPool)
                {
                    state.PauseTiming();
                    // Collection runs before the pool is cleared, so unreachable userdata go while
                    // the pool still holds their nodes. Both steps are kept out of the timing.
                    lua_gc(L, LUA_GCCOLLECT, 0);
                    ax::PoolManager::getInstance()->getCurrentPool()->clear();
                    state.ResumeTiming();
                }
            }
        }
        state.SetItemsProcessed(state.iterations() * kCalls);
        // The inverted rate is time divided by calls, in seconds: an iteration of 50 ms gives
        // 5e-8, which the console prints as 50n.
        state.counters["ns_per_call"] =
            benchmark::Counter(static_cast<double>(kCalls),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        lua_settop(L, fn - 1);
    }

    lua_State* L;
    ax::Node* parent;
    // Borrowed: the parent's child list holds the reference.
    ax::Node* node;
};

void BM_Baseline(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "n:noop(i)");
}

void BM_SetPositionX(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "n:setPositionX(i)");
}

// The table constructor sits inside the loop, so the result includes allocating a new table for
// each call.
void BM_SetPositionPoint(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "n:setPosition({x = 1, y = 2})");
}

void BM_GetAnchorPoint(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "n:getAnchorPoint()");
}

void BM_GetParent(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "n:getParent()");
}

// Draining keeps at most 1,000 autoreleased nodes waiting instead of a million.
void BM_Create(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "ax.Node:create()", true);
}

void BM_RegisterBaseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lua_close(L);
    }
}

// State creation and closing are timed here as in the baseline, so the difference between the two
// is the binding setup.
void BM_Register(benchmark::State& state)
{
    for (auto _ : state)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        lua_close(L);
    }
}

void BM_DirectorWinSize(benchmark::State& state)
{
    LoopState s;
    axbind::pushPlainObject(s.L, ax::Director::getInstance(), typeid(ax::Director), "ax.Director");
    lua_setglobal(s.L, "d");
    // The body still says n because that is the parameter's name; here it is bound to the global
    // d, the Director.
    s.loop(state, "n:getWinSize()", false, "d");
    ax::Director::destroyInstance();
}

// Eight frames of one texture in the frame cache, named f0.png to f7.png, and a sprite of it.
class FrameSet
{
public:
    // Without a GL context the pointers stay null, and callers must test sprite before using it.
    FrameSet()
    {
        if (!vorn::bench::glContext())
            return;
        std::vector<uint8_t> pixels(64 * 64 * 4, 255);
        texture = new ax::Texture2D();
        texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                              ax::backend::PixelFormat::RGBA8, 64, 64, false);
        // The frames are 8 by 8 tiles along the top edge; the last, i = 7, covers x from 56 to 64,
        // the texture's full width.
        for (int i = 0; i < 8; ++i)
        {
            names.push_back("f" + std::to_string(i) + ".png");
            ax::SpriteFrameCache::getInstance()->addSpriteFrame(
                ax::SpriteFrame::createWithTexture(texture, ax::Rect(i * 8.0f, 0.0f, 8.0f, 8.0f)),
                names.back());
        }
        sprite = ax::Sprite::createWithTexture(texture);
        sprite->retain();
    }
    ~FrameSet()
    {
        if (sprite)
            sprite->release();
        ax::SpriteFrameCache::destroyInstance();
        // Balances the reference from new; sprite and cache are let go first.
        if (texture)
            texture->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    ax::Texture2D* texture = nullptr;
    ax::Sprite* sprite = nullptr;
    std::vector<std::string> names;
};

void BM_SpriteFrameBaseline(benchmark::State& state)
{
    FrameSet frames;
    if (!frames.sprite)
    {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    // The views point into frames.names, which must not change while they are in use. Building
    // them here keeps string construction out of the timed loop.
    std::vector<std::string_view> names(frames.names.begin(), frames.names.end());
    for (auto _ : state)
        for (int i = 1; i <= kCalls; ++i)
            frames.sprite->setSpriteFrame(names[static_cast<size_t>(i & 7)]);
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_SpriteFrameLua(benchmark::State& state)
{
    FrameSet frames;
    if (!frames.sprite)
    {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    // Declared after frames, so it is destroyed first and the Lua state closes while the sprite is
    // still alive.
    LoopState s;
    axbind::pushObject(s.L, frames.sprite, "ax.Sprite");
    lua_setglobal(s.L, "sprite");
    // Lua tables start at 1, hence the + 1: i = 1 picks entry 2, f1.png, the same frame the C++
    // loop picks with names[1].
    s.loop(state, "n:setSpriteFrame(names[(i & 7) + 1])", false, "sprite",
           "local names = {'f0.png', 'f1.png', 'f2.png', 'f3.png', 'f4.png', 'f5.png', 'f6.png', 'f7.png'}");
}

} // namespace

BENCHMARK(BM_Baseline)->Name("lua_call/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPositionX)->Name("lua_call/setPositionX")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPositionPoint)->Name("lua_call/setPosition_point")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAnchorPoint)->Name("lua_call/getAnchorPoint")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetParent)->Name("lua_call/getParent")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Create)->Name("lua_call/create")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectorWinSize)->Name("lua_call/director_getWinSize")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpriteFrameBaseline)->Name("set_sprite_frame/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpriteFrameLua)->Name("set_sprite_frame/lua")->Unit(benchmark::kMillisecond);
// Reported in microseconds because an iteration here opens a single state rather than making a
// million calls.
BENCHMARK(BM_RegisterBaseline)->Name("lua_state/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Register)->Name("lua_state/register_all_ax_base")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
