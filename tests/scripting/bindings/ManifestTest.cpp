// The binding tables against the base module's published class list (an independent
// transcription under tests/fixtures/bindings), and the registered state against the tables.
#include "scripting/bindings/BindingManifest.h"
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Component.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/FastTMXLayer.h"
#include "engine/2d/FastTMXTiledMap.h"
#include "engine/2d/GridAction.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Node.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/ProtectedNode.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Application.h"
#include "engine/base/Director.h"
#include "engine/base/GLViewImpl.h"
#include "engine/base/Object.h"
#include "engine/renderer/CameraBackgroundColorBrush.h"
#include "engine/renderer/SpotLight.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

// Parses a text list of classes and holds the compiled binding tables against it, entry by entry
// and in order. Further tests pin the method counts and the hand-written methods of groups of
// classes. The last two open a Lua state and check that the registered metatables and type maps
// agree with the same tables. A change to the bindings therefore usually has to be made in the
// list and in the literal counts here as well.
struct PublishedClass
{
    // Counted from 1 in the list, while the tables are indexed from 0.
    int position = 0;
    std::string luaType;
    // Empty for a class without a base, matching the empty string in the tables.
    std::string base;
    std::string native;
    // The list's own wording, which the comparison translates into that of the tables.
    std::string newKind;
    // Lua names in order, and the native name where it differs.
    std::vector<std::string> names;
    // Holds renamed functions only; a name that is absent here has the same native name.
    std::map<std::string, std::string> nativeNames;
    // Looked up by name, so order does not matter, unlike in names.
    std::set<std::string> statics;
    // Functions written by hand, which must not turn up among the generated methods.
    std::vector<std::string> adds;
    std::vector<std::string> replaces;
    // Stays -1 when the list gives no number, and the count check is then skipped.
    int bindings = -1;
};

// Reads line by line: a class line opens a new entry, and the lines after it fill that entry until
// the next class line.
std::vector<PublishedClass> readPublished()
{
    // If the file cannot be opened the result is an empty list, which the caller's size check
    // turns into a failure.
    std::ifstream in(std::string(VORN_FIXTURES_DIR) + "/bindings/ax_base_manifest.txt");
    std::vector<PublishedClass> classes;
    std::string line;
    while (std::getline(in, line))
    {
        // Blank lines and lines starting with # carry no data.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "class")
        {
            PublishedClass c;
            std::string base, native, kind;
            // The last three words carry a label in front of the value, which the lines below cut
            // off by its fixed length: five characters for the base, seven for the native name and
            // four for the kind.
            words >> c.position >> c.luaType >> base >> native >> kind;
            // The word none becomes an empty string here, so later code needs no special case.
            c.base = base.substr(5) == "none" ? "" : base.substr(5);
            c.native = native.substr(7);
            c.newKind = kind.substr(4);
            classes.push_back(c);
            continue;
        }
        // Any other line belongs to the class read last, so the list must have a class line before
        // the first of these.
        PublishedClass& c = classes.back();
        std::string word;
        while (words >> word)
        {
            if (head == "names")
            {
                // A renamed function is written as its Lua name with the native one in
                // parentheses. For foo(bar) the parenthesis is at 3 and the length is 8, so 8 - 3
                // - 2 = 3 characters, bar, are taken and the closing parenthesis is left off.
                const size_t open = word.find('(');
                if (open != std::string::npos)
                {
                    c.nativeNames[word.substr(0, open)] = word.substr(open + 1, word.size() - open - 2);
                    // Shortened only after the native name has been cut out of the same word.
                    word = word.substr(0, open);
                }
                c.names.push_back(word);
            }
            else if (head == "static")
                c.statics.insert(word);
            else if (head == "adds")
                c.adds.push_back(word);
            else if (head == "replaces")
                c.replaces.push_back(word);
            else if (head == "bindings")
                c.bindings = std::stoi(word);
        }
    }
    return classes;
}

// Recovers the native operation from the message name, as the table entry is compared by it.
std::string nativeOf(const axbind::MethodInfo& m)
{
    // The message name is "<Lua type>:<native operation>".
    const std::string message = m.message;
    // For ax.Sprite:create the colon is at 9 and create is returned. Without a colon, npos + 1
    // wraps to 0 and the whole text comes back.
    return message.substr(message.find(':') + 1);
}

// Walks both lists with one index, so a class or method out of order is a failure just like a
// missing one.
TEST(BindingManifest, TablesFollowThePublishedClassList)
{
    const std::vector<PublishedClass> published = readPublished();
    const axbind::ModuleInfo& tables = axbind_manifest_ax_base();
    // A literal number, so that a truncated list cannot pass by agreeing with equally short
    // tables.
    ASSERT_EQ(published.size(), 269u);
    // Fatal, because the loop indexes the tables by the list's size.
    ASSERT_EQ(tables.classCount, published.size());
    size_t functions = 0;
    size_t filled = 0;
    for (size_t i = 0; i < published.size(); ++i)
    {
        const PublishedClass& want = published[i];
        const axbind::ClassInfo& got = tables.classes[i];
        SCOPED_TRACE(want.luaType);
        EXPECT_EQ(want.position, static_cast<int>(i) + 1);
        EXPECT_EQ(got.luaType, want.luaType);
        EXPECT_EQ(got.luaBase, want.base);
        // A table entry may leave its native name empty; it is compared only where one is given.
        if (*got.native != '\0')
        {
            EXPECT_EQ(got.native, want.native);
        }
        // The list says autoreleased where the tables say autorelease; lua is the same in both,
        // and other kinds are expected as an empty string.
        const std::string wantNew = want.newKind == "autoreleased" ? "autorelease"
                                    : want.newKind == "lua"        ? "lua"
                                                                   : "";
        // For the kind nothing, whatever the table holds is accepted.
        if (want.newKind != "nothing")
        {
            EXPECT_EQ(got.newKind, wantNew);
        }
        // For names under axb. the short name is what follows the prefix: axb.ShaderCache gives
        // ShaderCache.
        if (want.luaType.rfind("axb.", 0) == 0)
        {
            EXPECT_STREQ(got.shortName, want.luaType.substr(4).c_str());
        }
        // A class without methods is checked only down to here and does not count as filled.
        if (got.methodCount == 0)
            continue;
        // A class with rows has all of them: the names, their order, kinds and native names.
        ++filled;
        functions += got.methodCount;
        // Must stop the test on a mismatch, since names is indexed below by the table's count.
        ASSERT_EQ(got.methodCount, want.names.size());
        // A second check against the number stated in the list, which also catches a names line
        // that was changed without it.
        if (want.bindings >= 0)
        {
            EXPECT_EQ(static_cast<int>(got.methodCount), want.bindings);
        }
        for (size_t k = 0; k < got.methodCount; ++k)
        {
            const axbind::MethodInfo& m = got.methods[k];
            const std::string& name = want.names[k];
            SCOPED_TRACE(name);
            EXPECT_EQ(m.luaName, name);
            // The name new decides first; only then is the list of statics consulted, and all
            // remaining names are members.
            const axbind::Kind kind = name == "new"              ? axbind::Kind::Constructor
                                      : want.statics.count(name) ? axbind::Kind::Static
                                                                 : axbind::Kind::Member;
            // Compared as integers so that a failure prints readable values.
            EXPECT_EQ(static_cast<int>(m.kind), static_cast<int>(kind));
            auto renamed = want.nativeNames.find(name);
            if (m.kind != axbind::Kind::Constructor)
            {
                // Uses the name from the parentheses if there was one and the Lua name otherwise.
                EXPECT_EQ(nativeOf(m), renamed != want.nativeNames.end() ? renamed->second : name);
            }
            else
            {
                // A constructor's message ends in the class's short name instead of new.
                EXPECT_EQ(nativeOf(m), std::string(got.shortName));
            }
        }
        // Hand-written additions are not generated.
        for (const std::string& added : want.adds)
            for (size_t k = 0; k < got.methodCount; ++k)
                EXPECT_NE(got.methods[k].luaName, added);
    }
    // Every group is in: the tables hold the published function count.
    EXPECT_EQ(functions, 2144u);
    // Guards against tables in which nearly all classes are empty and the method checks are
    // skipped.
    EXPECT_GE(filled, 5u);
    // The method array has one entry beyond its count, with a null name as its end mark.
    EXPECT_EQ(tables.classes[0].methods[tables.classes[0].methodCount].luaName, nullptr);
}

// The director, window and sprite groups: their classes' binding counts, the hand-written
// bodies, and the rows with process-wide effects kept out of the sweep.
TEST(BindingManifest, DirectorAndSpriteGroups)
{
    const axbind::ModuleInfo& tables = axbind_manifest_ax_base();
    // Counts written out by hand; they add up to the 255 checked after the loop.
    const struct
    {
        const char* luaType;
        size_t bindings;
    } groups[] = {
        {"ax.Director", 71},    {"ax.Application", 7},       {"ax.GLView", 42},
        {"ax.GLViewImpl", 3},   {"ax.Sprite", 47},           {"ax.SpriteBatchNode", 24},
        {"ax.SpriteFrame", 29}, {"ax.SpriteFrameCache", 21}, {"ax.PolygonInfo", 11},
    };
    // Gathered over all the groups, so the comparison below finds a hand-written method that is
    // missing as well as one too many.
    std::set<std::string> custom;
    size_t total = 0;
    for (const auto& group : groups)
    {
        SCOPED_TRACE(group.luaType);
        // Searched by name, so this test does not depend on the order of the classes.
        const axbind::ClassInfo* found = nullptr;
        for (size_t i = 0; i < tables.classCount; ++i)
            if (std::string(tables.classes[i].luaType) == group.luaType)
                found = &tables.classes[i];
        // Fatal, because found is dereferenced right after it.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->methodCount, group.bindings);
        total += found->methodCount;
        for (size_t k = 0; k < found->methodCount; ++k)
            if (found->methods[k].custom)
                custom.insert(std::string(group.luaType) + ":" + found->methods[k].luaName);
    }
    EXPECT_EQ(total, 255u);
    // Compared as whole sets; the order in which the groups are visited has no influence.
    EXPECT_EQ(custom, (std::set<std::string>{"ax.Director:destroyInstance", "ax.Sprite:setGray",
                                             "ax.SpriteFrameCache:destroyInstance"}));
    std::set<std::string> out;
    // The array has no count and ends with a null pointer.
    for (const char* const* p = tables.outOfSweep; *p != nullptr; ++p)
        out.insert(*p);
    // Only membership is required: further rows may be listed without breaking this check.
    for (const char* row :
         {"ax.Director:mainLoop", "ax.Director:endToLua", "ax.Director:runWithScene", "ax.Director:pushScene",
          "ax.Director:popScene", "ax.Director:replaceScene", "ax.Director:restart",
          "ax.Director:destroyInstance", "ax.GLView:endToLua", "ax.SpriteFrameCache:destroyInstance"})
        EXPECT_EQ(out.count(row), 1u) << row;
}

// The file, texture, rendering, material and properties groups: their binding counts and
// the hand-written bodies.
TEST(BindingManifest, FileTextureAndRenderingGroups)
{
    const axbind::ModuleInfo& tables = axbind_manifest_ax_base();
    // These counts add up to 293.
    const struct
    {
        const char* luaType;
        size_t bindings;
    } groups[] = {
        {"ax.FileUtils", 45},    {"ax.Image", 19},         {"ax.AutoPolygon", 1},  {"ax.Texture2D", 33},
        {"ax.TextureCache", 19}, {"ax.RenderTexture", 26}, {"ax.Pass", 27},        {"ax.Technique", 9},
        {"ax.RenderState", 2},   {"ax.Renderer", 59},      {"axb.ShaderCache", 6}, {"ax.Material", 21},
        {"ax.Properties", 26},
    };
    // Holds class and method together, since names such as destroyInstance occur in more than one
    // class.
    std::set<std::string> custom;
    size_t total = 0;
    for (const auto& group : groups)
    {
        SCOPED_TRACE(group.luaType);
        const axbind::ClassInfo* found = nullptr;
        for (size_t i = 0; i < tables.classCount; ++i)
            if (std::string(tables.classes[i].luaType) == group.luaType)
                found = &tables.classes[i];
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->methodCount, group.bindings);
        total += found->methodCount;
        for (size_t k = 0; k < found->methodCount; ++k)
            if (found->methods[k].custom)
                custom.insert(std::string(group.luaType) + ":" + found->methods[k].luaName);
    }
    EXPECT_EQ(total, 293u);
    // A method moved between generated and hand-written must be added to or removed from this set.
    EXPECT_EQ(custom,
              (std::set<std::string>{"ax.FileUtils:getValueMapFromData", "ax.FileUtils:listFilesRecursively",
                                     "ax.FileUtils:destroyInstance", "ax.Renderer:readPixels",
                                     "axb.ShaderCache:destroyInstance", "ax.Material:draw",
                                     "ax.Material:getRenderState", "ax.Properties:getMat4",
                                     "ax.Material:getTechniqueByIndex", "ax.Technique:getPassByIndex"}));
}

// The drawing, layer, clipping, progress timer, camera, brush and light groups: their
// classes' binding counts, all generated.
TEST(BindingManifest, DrawingCameraAndLightGroups)
{
    const axbind::ModuleInfo& tables = axbind_manifest_ax_base();
    // These counts add up to 227. Layer has a single entry here because its other functions are
    // not in the generated table.
    const struct
    {
        const char* luaType;
        size_t bindings;
    } groups[] = {
        {"ax.AtlasNode", 13},
        {"ax.ClippingNode", 9},
        {"ax.ClippingRectangleNode", 5},
        {"ax.DrawNode", 24},
        {"ax.Layer", 1},
        {"ax.LayerColor", 6},
        {"ax.LayerGradient", 15},
        {"ax.LayerMultiplex", 5},
        {"ax.LayerRadialGradient", 21},
        {"ax.MotionStreak", 15},
        {"ax.ParallaxNode", 4},
        {"ax.ProgressTimer", 15},
        {"ax.Camera", 41},
        {"ax.CameraBackgroundBrush", 9},
        {"ax.CameraBackgroundDepthBrush", 3},
        {"ax.CameraBackgroundColorBrush", 3},
        {"ax.CameraBackgroundSkyBoxBrush", 7},
        {"ax.BaseLight", 7},
        {"ax.AmbientLight", 2},
        {"ax.DirectionLight", 5},
        {"ax.PointLight", 4},
        {"ax.SpotLight", 13},
    };
    size_t total = 0;
    for (const auto& group : groups)
    {
        SCOPED_TRACE(group.luaType);
        const axbind::ClassInfo* found = nullptr;
        for (size_t i = 0; i < tables.classCount; ++i)
            if (std::string(tables.classes[i].luaType) == group.luaType)
                found = &tables.classes[i];
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->methodCount, group.bindings);
        total += found->methodCount;
        // No set is collected in this group: a single custom method is already a failure, reported
        // by its name.
        for (size_t k = 0; k < found->methodCount; ++k)
            EXPECT_FALSE(found->methods[k].custom) << found->methods[k].luaName;
    }
    EXPECT_EQ(total, 227u);
}

// Checks what a script would find: each class table, its metatable, the link to the base and every
// method, all looked up in a freshly prepared state.
TEST(BindingManifest, RegisteredStateFollowsTheTables)
{
    vorn::test::BindingState state;
    lua_State* L = state.L();
    const axbind::ModuleInfo& tables = axbind_manifest_ax_base();
    lua_getglobal(L, "ax");
    ASSERT_TRUE(lua_istable(L, -1));
    // An absolute index, which stays right while the loop pushes more values.
    const int ax = lua_gettop(L);
    for (size_t i = 0; i < tables.classCount; ++i)
    {
        const axbind::ClassInfo& c = tables.classes[i];
        SCOPED_TRACE(c.luaType);
        // Classes are looked up by their short name in the one global table, including those whose
        // type name starts with axb.
        lua_getfield(L, ax, c.shortName);
        ASSERT_TRUE(lua_istable(L, -1));
        const int cls = lua_gettop(L);
        ASSERT_TRUE(lua_getmetatable(L, cls));
        luaL_getmetatable(L, c.luaType);
        // Raw comparison tests for the same table and cannot be answered by an __eq metamethod.
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "class table's metatable is the registry's";
        // The registry's metatable is on top now and serves as the place where the methods are
        // looked up.
        const int meta = lua_gettop(L);
        // The metatable chain: the Lua base's, or the common class for none.
        ASSERT_TRUE(lua_getmetatable(L, meta));
        // An empty base name means that the class hangs directly under the common class.
        if (*c.luaBase != '\0')
            luaL_getmetatable(L, c.luaBase);
        else
            lua_getfield(L, LUA_REGISTRYINDEX, "axlua_commonclass");
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "base of " << c.luaType;
        // Removes the two base tables and leaves meta on top.
        lua_pop(L, 2);
        for (size_t k = 0; k < c.methodCount; ++k)
        {
            // An ordinary lookup, which would also find a method inherited from a base.
            lua_getfield(L, meta, c.methods[k].luaName);
            EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION) << c.methods[k].luaName;
            lua_pop(L, 1);
            lua_pushstring(L, c.methods[k].luaName);
            // The raw lookup bypasses the chain, so a method found only in the base does not
            // count.
            lua_rawget(L, meta);
            EXPECT_TRUE(lua_iscfunction(L, -1)) << c.methods[k].luaName << " is stored raw";
            lua_pop(L, 1);
        }
        // Drops everything pushed for this class, so the stack does not grow over the many rounds.
        lua_settop(L, ax);
    }
}

// A C++ type must lead to its Lua class name by both routes, the lookup by type_info and the map
// keyed by the type's name.
TEST(BindingManifest, TypeMapsNameTheLuaClasses)
{
    // Creating the state is what runs the registration; the object itself is not used further.
    vorn::test::BindingState state;
    const struct
    {
        // Held by reference because type_info cannot be copied; the objects live until the program
        // ends.
        const std::type_info& type;
        const char* luaType;
    } kinds[] = {
        {typeid(ax::Object), "ax.Object"},
        {typeid(ax::Node), "ax.Node"},
        {typeid(ax::Component), "ax.Component"},
        {typeid(ax::Scene), "ax.Scene"},
        {typeid(ax::ProtectedNode), "ax.ProtectedNode"},
        {typeid(ax::Director), "ax.Director"},
        {typeid(ax::Application), "ax.Application"},
        {typeid(ax::GLView), "ax.GLView"},
        {typeid(ax::GLViewImpl), "ax.GLViewImpl"},
        {typeid(ax::Sprite), "ax.Sprite"},
        {typeid(ax::SpriteBatchNode), "ax.SpriteBatchNode"},
        {typeid(ax::SpriteFrame), "ax.SpriteFrame"},
        {typeid(ax::SpriteFrameCache), "ax.SpriteFrameCache"},
        {typeid(ax::PolygonInfo), "ax.PolygonInfo"},
        {typeid(ax::GridAction), "ax.GridAction"},
        {typeid(ax::FastTMXLayer), "ax.FastTMXLayer"},
        {typeid(ax::FastTMXTiledMap), "ax.FastTMXTiledMap"},
        {typeid(ax::DrawNode), "ax.DrawNode"},
        {typeid(ax::LayerColor), "ax.LayerColor"},
        {typeid(ax::ProgressTimer), "ax.ProgressTimer"},
        {typeid(ax::Camera), "ax.Camera"},
        {typeid(ax::CameraBackgroundColorBrush), "ax.CameraBackgroundColorBrush"},
        {typeid(ax::SpotLight), "ax.SpotLight"},
    };
    for (const auto& kind : kinds)
    {
        EXPECT_STREQ(axbind::registeredType(kind.type), kind.luaType);
        // The key is the implementation's own spelling of the type name, so it is taken from
        // typeid and never written out.
        EXPECT_STREQ(g_typeCast[kind.type.name()], kind.luaType);
    }
    // Registering again (a second state) keeps one entry per key.
    const size_t before = g_typeCast.size();
    // Opened while the first state is still alive: the map is shared by the process, and the
    // second registration must reuse its keys.
    vorn::test::BindingState second;
    EXPECT_EQ(g_typeCast.size(), before);
}

} // namespace
