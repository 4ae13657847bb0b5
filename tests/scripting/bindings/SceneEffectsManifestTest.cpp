// The transition, particle and TMX map data groups of the base tables: their classes' binding
// counts, the hand-written rows, and the type maps of their native classes.
#include "scripting/bindings/BindingManifest.h"
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/2d/FastTMXLayer.h"
#include "engine/2d/ParticleBatchNode.h"
#include "engine/2d/ParticleData.h"
#include "engine/2d/ParticleEmissionMaskCache.h"
#include "engine/2d/ParticleExamples.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/2d/TMXTileAnimManager.h"
#include "engine/2d/TMXTileAnimTask.h"
#include "engine/2d/TileMapAtlas.h"
#include "engine/2d/TransitionFadeTR.h"
#include "engine/2d/TransitionScene.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

namespace
{

// Sums the method counts of the classes whose Lua type starts with prefix or is listed in also.
// The sum is returned, but custom and classes are added to and never cleared, so the caller
// decides what carries over between calls.
size_t bindingsOf(const axbind::ModuleInfo& tables, const std::string& prefix,
                  const std::set<std::string>& also, std::set<std::string>& custom, size_t& classes)
{
    size_t total = 0;
    for (size_t i = 0; i < tables.classCount; ++i)
    {
        const axbind::ClassInfo& c = tables.classes[i];
        const std::string type = c.luaType;
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        // "ax.TileMapAtlas" does not start with "ax.TMX", so it gets in through also.
        if (type.rfind(prefix, 0) != 0 && also.count(type) == 0)
            continue;
        ++classes;
        total += c.methodCount;
        // Hand-written rows are gathered as "type:name". Being a set, custom holds two rows of the
        // same name once, whereas total counts both.
        for (size_t k = 0; k < c.methodCount; ++k)
            if (c.methods[k].custom)
                custom.insert(type + ":" + c.methods[k].luaName);
    }
    return total;
}

TEST(SceneEffectsManifest, GroupsHoldTheirBindings)
{
    const axbind::ModuleInfo& tables = axbind_manifest_ax_base();
    std::set<std::string> custom;
    // Reset before each further group, since bindingsOf only increments it. The three groups
    // together make 37 + 16 + 7 = 60 classes.
    size_t classes = 0;
    EXPECT_EQ(bindingsOf(tables, "ax.Transition", {}, custom, classes), 92u);
    EXPECT_EQ(classes, 37u);
    classes = 0;
    EXPECT_EQ(bindingsOf(tables, "ax.Particle", {}, custom, classes), 254u);
    EXPECT_EQ(classes, 16u);
    classes = 0;
    EXPECT_EQ(bindingsOf(tables, "ax.TMX", {"ax.TileMapAtlas"}, custom, classes), 74u);
    EXPECT_EQ(classes, 7u);
    // custom is deliberately not reset between the groups, so this one comparison covers all
    // three: a hand-written row that appears or disappears in any of them changes the set.
    EXPECT_EQ(custom, (std::set<std::string>{"ax.TransitionEaseScene:easeActionWithAction",
                                             "ax.ParticleSystem:setAnimationDescriptor",
                                             "ax.TMXTileAnimTask:new", "ax.TMXTileAnimTask:create"}));
}

TEST(SceneEffectsManifest, TypeMapsNameTheLuaClasses)
{
    // Not used again by name, but built before the lookups and alive until they are done.
    vorn::test::BindingState state;
    const struct
    {
        // std::type_info cannot be copied, so the row holds a reference; typeid objects last until
        // the program ends.
        const std::type_info& type;
        const char* luaType;
    } kinds[] = {
        {typeid(ax::TransitionScene), "ax.TransitionScene"},
        {typeid(ax::TransitionEaseScene), "ax.TransitionEaseScene"},
        {typeid(ax::TransitionFadeDown), "ax.TransitionFadeDown"},
        {typeid(ax::ParticleSystem), "ax.ParticleSystem"},
        {typeid(ax::ParticleBatchNode), "ax.ParticleBatchNode"},
        {typeid(ax::ParticleData), "ax.ParticleData"},
        {typeid(ax::ParticleEmissionMaskCache), "ax.ParticleEmissionMaskCache"},
        {typeid(ax::ParticleFire), "ax.ParticleFire"},
        {typeid(ax::TMXMapInfo), "ax.TMXMapInfo"},
        {typeid(ax::TMXLayerInfo), "ax.TMXLayerInfo"},
        {typeid(ax::TMXObjectGroup), "ax.TMXObjectGroup"},
        {typeid(ax::TMXTileAnimTask), "ax.TMXTileAnimTask"},
        {typeid(ax::TMXTileAnimManager), "ax.TMXTileAnimManager"},
        {typeid(ax::TileMapAtlas), "ax.TileMapAtlas"},
    };
    for (const auto& kind : kinds)
    {
        // The two lookups use different keys, the type_info object here and its name() string
        // below, and must agree on the Lua name. EXPECT_STREQ compares the characters, and a null
        // pointer counts as a mismatch with a real name.
        EXPECT_STREQ(axbind::registeredType(kind.type), kind.luaType);
        EXPECT_STREQ(g_typeCast[kind.type.name()], kind.luaType);
    }
}

} // namespace
