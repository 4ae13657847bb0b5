// Armature bindings called from Lua loops: the bone map of a 100-bone armature against one
// lua_CFunction that pushes the same bones into a table keyed by name (the floor of the
// push), and a bone's display node against an empty lua_CFunction in the bone's class table
// (same lookup and call).
#include "bench/BaselineReporter.h"
#include "bench/LuaLoop.h"

#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/Bone.h"
#include "engine/studio/StudioSingletons.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/axlua_register.h"

#include "lualib.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int kBones = 100;

int armatureNoop(lua_State*)
{
    return 0;
}

// The armature's bones straight into a new table, as the map push does at best.
int pushBonesBare(lua_State* L)
{
    auto* armature = static_cast<axstudio::Armature*>(axlua_tousertype(L, 1, nullptr));
    const auto& bones = armature->getBoneDic();
    lua_createtable(L, 0, static_cast<int>(bones.size()));
    for (const auto& entry : bones)
    {
        axbind::pushObject(L, entry.second, "axs.Bone");
        lua_setfield(L, -2, entry.first.c_str());
    }
    return 1;
}

// A state with the base and studio modules, an armature a of 100 bones built from records
// and a bone b showing a node; the bare push in the armature's class table and a noop in the
// bone's.
class ArmatureLoop
{
public:
    ArmatureLoop() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        register_all_ax_studio(L);
        luaL_getmetatable(L, "axs.Armature");
        lua_pushcfunction(L, pushBonesBare);
        lua_setfield(L, -2, "pushBonesBare");
        lua_pop(L, 1);
        luaL_getmetatable(L, "axs.Bone");
        lua_pushcfunction(L, armatureNoop);
        lua_setfield(L, -2, "noop");
        lua_pop(L, 1);

        auto* data = axstudio::ArmatureData::create();
        data->name = "bench";
        for (int i = 0; i < kBones; ++i)
        {
            auto* bone = axstudio::BoneData::create();
            bone->name = "bone" + std::to_string(i);
            if (i > 0)
                bone->parentName = "bone" + std::to_string((i - 1) / 2);
            data->addBoneData(bone);
        }
        auto* animation = axstudio::AnimationData::create();
        animation->name = "bench";
        auto* manager = axstudio::ArmatureDataManager::getInstance();
        manager->addArmatureData("bench", data, "");
        manager->addAnimationData("bench", animation, "");
        armature = axstudio::Armature::create("bench");
        armature->retain();
        bone = armature->getBone("bone0");
        bone->addDisplay(ax::Node::create(), 0);
        bone->changeDisplayWithIndex(0, true);
        axbind::pushObject(L, armature, "axs.Armature");
        lua_setglobal(L, "a");
        axbind::pushObject(L, bone, "axs.Bone");
        lua_setglobal(L, "b");
    }
    ~ArmatureLoop()
    {
        lua_close(L);
        armature->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        axstudio::destroyStudioSingletons();
    }

    // "for i = 1, count do <body> end" with o the global receiver, count calls an iteration.
    void loop(benchmark::State& state, const std::string& body, const char* receiver, int count)
    {
        runLuaLoop(state, L, body, receiver, count);
    }

    lua_State* L;
    axstudio::Armature* armature = nullptr;
    axstudio::Bone* bone = nullptr;
};

void BM_BoneMapBaseline(benchmark::State& state)
{
    ArmatureLoop s;
    s.loop(state, "o:pushBonesBare()", "a", 10000);
}

void BM_GetBoneDic(benchmark::State& state)
{
    ArmatureLoop s;
    s.loop(state, "o:getBoneDic()", "a", 10000);
}

void BM_DisplayNodeBaseline(benchmark::State& state)
{
    ArmatureLoop s;
    s.loop(state, "o:noop()", "b", 1000000);
}

void BM_GetDisplayRenderNode(benchmark::State& state)
{
    ArmatureLoop s;
    s.loop(state, "o:getDisplayRenderNode()", "b", 1000000);
}

} // namespace

BENCHMARK(BM_BoneMapBaseline)->Name("bone_map/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetBoneDic)->Name("bone_map/getBoneDic")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayNodeBaseline)->Name("display_node/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetDisplayRenderNode)->Name("display_node/getDisplayRenderNode")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
