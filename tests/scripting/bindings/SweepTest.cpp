// Every generated binding of the classes that scripts can make, called from the tables:
// members on a fresh object with neutral arguments, with nil in each object position, and
// every binding with one argument more than its longest form. The ui module's widgets are
// swept as new makes them (never initialised) and as create makes them; the backend module
// on receivers the test makes; the audio module and the game classes only with too many
// arguments. Run under the asan preset
// this is the crash and leak sweep; here it checks the texts. Sprites and frames reach
// textures, so the sweep runs with a GL context and the Director's view.
#include "scripting/bindings/BindingManifest.h"
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/studio/StudioSingletons.h"
#include "engine/studio/timeline/ActionTimelineCache.h"
#include "game/resources/VKResourceMgr.h"
#include "game/world/AtlasBuilder.h"
#include "game/world/MapDataCache.h"
#include "game/world/VKMapNameCache.h"
#include "game/world/VKPlistFramesCache.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/bindings/audio/AudioModule.h"
#include "scripting/bindings/extension/ExtensionModule.h"
#include "scripting/bindings/game/GameModules.h"
#include "scripting/bindings/ui/UiModule.h"
#include "scripting/lua/axlua_register.h"
#include "scripting/shell/AppLuaFunctions.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

struct Form
{
    std::vector<std::string> words;
};

std::vector<Form> parseForms(const char* text)
{
    std::vector<Form> forms;
    std::string cur;
    int depth = 0;
    Form form;
    for (const char* p = text; *p != '\0'; ++p)
    {
        const char ch = *p;
        if (ch == '(' && depth++ == 0)
        {
            form = Form();
            cur.clear();
            continue;
        }
        if (ch == ')' && --depth == 0)
        {
            if (!cur.empty())
                form.words.push_back(cur);
            forms.push_back(form);
            continue;
        }
        if (depth == 0)
            continue;
        if (ch == '<' || ch == '(')
            ++depth;
        if (ch == '>' || ch == ')')
            --depth;
        if (ch == ',' && depth == 1)
        {
            form.words.push_back(cur);
            cur.clear();
            continue;
        }
        if (ch == ' ' && cur.empty())
            continue;
        cur += ch;
    }
    return forms;
}

bool isObjectWord(const std::string& word)
{
    return word.rfind("ax.", 0) == 0 || word.rfind("axb.", 0) == 0 || word.rfind("axui.", 0) == 0 ||
           word.rfind("axs.", 0) == 0;
}

// Where a module's class tables live: "ax.", "axui.", or "" for the game's globals.
std::string tablePrefix(const axbind::ModuleInfo& info)
{
    const std::string ns = info.luaNamespace;
    return ns == "-" ? std::string() : ns + ".";
}

const axbind::ClassInfo* findClass(const axbind::ModuleInfo& info, const std::string& luaType)
{
    for (size_t i = 0; i < info.classCount; ++i)
        if (luaType == info.classes[i].luaType)
            return &info.classes[i];
    return nullptr;
}

// The modules whose classes the sweep can make, for object arguments of another module.
std::vector<const axbind::ModuleInfo*> factoryModules()
{
    return {&axbind_manifest_ax_base(),      &axbind_manifest_ax_ui(),     &axbind_manifest_ax_backend(),
            &axbind_manifest_ax_extension(), &axbind_manifest_ax_studio(), &axbind_manifest_ax_csloader()};
}

// Whether the Lua base chain of luaType, within the module, reaches base.
bool derivesFrom(const axbind::ModuleInfo& info, const std::string& luaType, const std::string& base)
{
    const axbind::ClassInfo* c = findClass(info, luaType);
    for (int depth = 0; c != nullptr && depth < 16; ++depth)
    {
        if (base == c->luaBase)
            return true;
        c = findClass(info, c->luaBase);
    }
    return false;
}

bool hasEmptyForm(const axbind::MethodInfo& m)
{
    return m.forms != nullptr &&
           (m.reportedCount == 0 || std::string(m.forms).find("()") != std::string::npos);
}

// Lua expressions that make fresh objects of the class: new() first, then create(), each
// where the class has it with an empty form. Only the first when firstOnly.
std::vector<std::string> factories(const std::string& luaType, bool firstOnly)
{
    std::vector<std::string> made;
    for (const axbind::ModuleInfo* info : factoryModules())
    {
        const axbind::ClassInfo* c = findClass(*info, luaType);
        if (c == nullptr)
            continue;
        const std::string table = tablePrefix(*info) + c->shortName;
        for (const char* maker : {"new", "create"})
        {
            for (size_t k = 0; k < c->methodCount; ++k)
            {
                const axbind::MethodInfo& m = c->methods[k];
                const axbind::Kind kind =
                    std::string(maker) == "new" ? axbind::Kind::Constructor : axbind::Kind::Static;
                if (m.kind == kind && std::string(m.luaName) == maker && hasEmptyForm(m))
                    made.push_back(table + ":" + maker + "()");
            }
        }
    }
    if (firstOnly && made.size() > 1)
        made.resize(1);
    return made;
}

// A Lua expression that makes a fresh object of the class, or "" when scripts cannot.
std::string factory(const std::string& luaType)
{
    const std::vector<std::string> made = factories(luaType, true);
    return made.empty() ? "" : made.front();
}

std::string neutral(std::string word)
{
    if (!word.empty() && word.back() == '!')
        word.pop_back();
    const size_t brace = word.find('{');
    if (brace != std::string::npos)
        word = word.substr(0, brace);
    const size_t as = word.find(" as ");
    if (as != std::string::npos)
        word = word.substr(0, as);
    const size_t equals = word.find('=');
    if (equals != std::string::npos)
        word = word.substr(0, equals);
    if (word == "bool")
        return "false";
    if (word == "std::string" || word == "std::string_view")
        return "''";
    if (word == "Vec2")
        return "{x = 0, y = 0}";
    if (word == "Vec3")
        return "{x = 0, y = 0, z = 0}";
    if (word == "Size")
        return "{width = 0, height = 0}";
    if (word == "Rect")
        return "{x = 0, y = 0, width = 0, height = 0}";
    if (word == "Color3B")
        return "{r = 0, g = 0, b = 0}";
    if (word == "Color4B" || word == "Color4F")
        return "{r = 0, g = 0, b = 0, a = 0}";
    if (word == "Mat4")
        return "{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}";
    if (word == "BlendFunc")
        return "{src = 1, dst = 0}";
    if (word == "callback")
        return "print";
    if (word == "UniformLocation")
        return "{vertStage = {location = -1, offset = -1}, fragStage = {location = -1, offset = -1}}";
    if (word == "SamplerDescriptor")
        return "{}";
    if (word.rfind("nc(", 0) == 0 || word == "ax::Data")
        return "nil";
    if (word.rfind("Vector<", 0) == 0 || word.rfind("std::vector<", 0) == 0 || word.rfind("Value", 0) == 0 ||
        word == "StringMap")
        return "{}";
    if (isObjectWord(word))
    {
        const std::string made = factory(word);
        return made.empty() ? "nil" : made;
    }
    return "0";
}

bool isFrameText(const std::string& result)
{
    return result.rfind("error: invalid arguments in function '", 0) == 0 ||
           result.find(" has wrong number of arguments: ") != std::string::npos ||
           result == "error: ax::Data unsupported";
}

std::string joined(const std::vector<std::string>& args)
{
    std::string out;
    for (const std::string& a : args)
        out += ", " + a;
    return out;
}

class BindingSweep : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setDefaultResourceRootPath(dir.path());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 32, 32);
    }
    void TearDown() override
    {
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::SpriteFrameCache::destroyInstance();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // The view's configuration dump and the engine's refusals stay out of the test output.
    vorn::test::LogCapture quiet;
    vorn::test::TempDir dir;
};

// How one module is swept: its registration on top of the base module, whether members
// are also called with neutral arguments, and receivers for classes without a factory.
struct SweepPlan
{
    const axbind::ModuleInfo* info;
    void (*registerModule)(lua_State* L);
    bool neutralHalf;
    // Every factory of a class (new and create) rather than the first one, and the
    // objects of the module's subclasses too for the class's members.
    bool everyFactory;
    std::map<std::string, std::string> receivers;
    // Run after each call: drops what a receiver kept beyond the autorelease pool.
    const char* cleanup = nullptr;
    // When not empty, only these classes are swept.
    std::set<std::string> only = {};
};

// Sweeps the plan's module; returns the number of calls made.
size_t sweep(const SweepPlan& plan)
{
    const axbind::ModuleInfo& info = *plan.info;
    const std::string tables = tablePrefix(info);
    std::set<std::string> outOfSweep;
    for (const char* const* p = info.outOfSweep; *p != nullptr; ++p)
        outOfSweep.insert(*p);
    auto fresh = [&plan]()
    {
        auto state = std::make_unique<vorn::test::BindingState>();
        if (plan.registerModule != nullptr)
            plan.registerModule(state->L());
        return state;
    };
    size_t calls = 0;
    for (size_t i = 0; i < info.classCount; ++i)
    {
        const axbind::ClassInfo& c = info.classes[i];
        if (!plan.only.empty() && plan.only.count(c.luaType) == 0)
            continue;
        std::vector<std::string> made = factories(c.luaType, !plan.everyFactory);
        if (plan.everyFactory)
        {
            for (size_t j = 0; j < info.classCount; ++j)
            {
                if (j == i || !derivesFrom(info, info.classes[j].luaType, c.luaType))
                    continue;
                for (const std::string& sub : factories(info.classes[j].luaType, false))
                    made.push_back(sub);
            }
        }
        auto given = plan.receivers.find(c.luaType);
        if (given != plan.receivers.end())
            made = {given->second};
        const std::string table = tables + c.shortName;
        for (size_t k = 0; k < c.methodCount; ++k)
        {
            const axbind::MethodInfo& m = c.methods[k];
            const bool effects = outOfSweep.count(std::string(c.luaType) + ":" + m.luaName) != 0;
            // Rows with process-wide effects are left out, except where nothing is called.
            if (m.custom || (effects && plan.neutralHalf))
                continue;
            SCOPED_TRACE(std::string(c.luaType) + ":" + m.luaName);
            const std::string receiver = m.kind == axbind::Kind::Member ? "o" : table;
            const std::string first = made.empty() ? std::string("nil") : made.front();
            const std::string prefix =
                "local o = " + first + " return select(2, pcall(" + table + "." + m.luaName + ", " + receiver;
            // One argument more than the longest form: the count text its row computes.
            if (m.kind == axbind::Kind::Member && made.empty())
                continue;
            {
                auto state = fresh();
                std::vector<std::string> args(static_cast<size_t>(m.longestForm) + 1, "0");
                const char* format = m.kind != axbind::Kind::Static ? " \n" : m.overloaded ? "" : "\n ";
                const std::string expected = std::string(m.message) + " has wrong number of arguments: " +
                                             std::to_string(args.size()) + ", was expecting " +
                                             std::to_string(m.reportedCount) + format;
                EXPECT_EQ(state->run(prefix + joined(args) + "))"), expected);
                if (plan.cleanup != nullptr)
                    state->run(plan.cleanup);
                ++calls;
            }
            if (m.kind != axbind::Kind::Member || !plan.neutralHalf)
                continue;
            for (const Form& form : parseForms(m.forms))
            {
                std::vector<std::string> args;
                for (const std::string& word : form.words)
                    args.push_back(neutral(word));
                // Neutral arguments, then nil in each object position.
                std::vector<std::vector<std::string>> variants{args};
                for (size_t a = 0; a < form.words.size(); ++a)
                {
                    if (isObjectWord(form.words[a]))
                    {
                        std::vector<std::string> withNil = args;
                        withNil[a] = "nil";
                        variants.push_back(withNil);
                    }
                }
                for (const std::string& object : made)
                {
                    for (const auto& variant : variants)
                    {
                        auto state = fresh();
                        const std::string code =
                            "local o = " + object + " local ok, e = pcall(" + table + "." + m.luaName +
                            ", o" + joined(variant) +
                            ") if ok then return 'ok' end return 'error: ' .. tostring(e)";
                        const std::string result = state->run(code);
                        EXPECT_TRUE(result == "ok" || isFrameText(result)) << code << " gave " << result;
                        if (plan.cleanup != nullptr)
                            state->run(plan.cleanup);
                        ++calls;
                    }
                }
            }
        }
    }
    return calls;
}

TEST_F(BindingSweep, EveryBindingOfCreatableClasses)
{
    vorn::test::LogCapture log;
    EXPECT_GT(sweep({&axbind_manifest_ax_base(),
                     nullptr,
                     true,
                     false,
                     {{"ax.ParticleEmissionMaskCache", "ax.ParticleEmissionMaskCache:getInstance()"}}}),
              300u);
}

// The drawing, layer, clipping, progress timer, camera, brush and light classes from every
// factory, new (never initialised) included, and each class's members also on the objects of
// its subclasses: an uninitialised depth brush meets the base brush's drawBackground.
TEST_F(BindingSweep, DrawingCameraAndLightClassesOnEveryFactory)
{
    vorn::test::LogCapture log;
    const size_t calls = sweep({&axbind_manifest_ax_base(),
                                nullptr,
                                true,
                                true,
                                {{"ax.BaseLight", "ax.SpotLight:new()"}},
                                nullptr,
                                {"ax.AtlasNode",
                                 "ax.ClippingNode",
                                 "ax.ClippingRectangleNode",
                                 "ax.DrawNode",
                                 "ax.Layer",
                                 "ax.LayerColor",
                                 "ax.LayerGradient",
                                 "ax.LayerMultiplex",
                                 "ax.LayerRadialGradient",
                                 "ax.MotionStreak",
                                 "ax.ParallaxNode",
                                 "ax.ProgressTimer",
                                 "ax.Camera",
                                 "ax.CameraBackgroundBrush",
                                 "ax.CameraBackgroundDepthBrush",
                                 "ax.CameraBackgroundColorBrush",
                                 "ax.CameraBackgroundSkyBoxBrush",
                                 "ax.BaseLight",
                                 "ax.AmbientLight",
                                 "ax.DirectionLight",
                                 "ax.PointLight",
                                 "ax.SpotLight"}});
    EXPECT_GT(calls, 600u);
}

// The classes that only a getter or a file gives, from receivers made in the temp tree.
// The tree is the working folder, the resource root and the writable path while the file
// utilities' rows run, so whatever they change lies inside it; each call puts the root and
// the writable path back.
TEST_F(BindingSweep, FileAndRenderingClassesFromTheirGetters)
{
    vorn::test::LogCapture log;
    dir.write("sweep.material", "material m {\n  technique t {\n    pass p {\n    }\n  }\n}\n");
    dir.write("sweep.properties", "scene main\n{\n  a = 1\n  child one\n  {\n  }\n}\n");
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string material = "ax.Material:createWithFilename('sweep.material')";
    const std::string restore = "local fu = ax.FileUtils:getInstance() fu:setDefaultResourceRootPath('" +
                                dir.path() + "') fu:setWritablePath('" + dir.path() +
                                "') fu:setSearchPaths({})";
    const size_t calls =
        sweep({&axbind_manifest_ax_base(),
               // Only the row that makes the tree: the other hand-written rows replace generated ones.
               [](lua_State* L) { axmanual::registerPropertiesManual(L); },
               true,
               false,
               {{"ax.FileUtils", "ax.FileUtils:getInstance()"},
                {"axb.ShaderCache", "ax.ShaderCache:getInstance()"},
                {"ax.Properties", "ax.Properties:createNonRefCounted('sweep.properties')"},
                {"ax.Material", material},
                {"ax.Technique", material + ":getTechnique()"},
                {"ax.Pass", material + ":getTechnique():getPassByIndex(0)"},
                {"ax.RenderState", material + ":getRenderState()"}},
               restore.c_str(),
               {"ax.FileUtils", "axb.ShaderCache", "ax.Properties", "ax.Material", "ax.Technique", "ax.Pass",
                "ax.RenderState"}});
    std::filesystem::current_path(previous);
    EXPECT_GT(calls, 150u);
}

// The widgets from new (never initialised) and from create, in both halves; the members of
// a class also on the objects of its subclasses. The generated rows only: the hand-written
// members that replace some of them are swept by their own tests.
TEST_F(BindingSweep, EveryUiBindingOnNewAndCreatedWidgets)
{
    vorn::test::LogCapture log;
    const size_t calls =
        sweep({&axbind_manifest_ax_ui(), [](lua_State* L) { register_all_ax_ui(L); }, true, true, {}});
    EXPECT_GT(calls, 1500u);
}

// The extension views from new (a table view without a data source) and from create, in
// both halves; the scroll view's members also on table views.
TEST_F(BindingSweep, EveryExtensionViewBinding)
{
    vorn::test::LogCapture log;
    const size_t calls = sweep({&axbind_manifest_ax_extension(),
                                [](lua_State* L) { register_extension_module(L); },
                                true,
                                true,
                                {}});
    EXPECT_GT(calls, 100u);
}

// The backend module on the driver and manager of the test context, a program, a state and
// backend textures that the test makes (scripts get textures only from the base module).
ax::backend::TextureBackend* sweepTexture2D = nullptr;
ax::backend::TextureBackend* sweepTextureCube = nullptr;

TEST_F(BindingSweep, BackendBindingsOnTheTestContext)
{
    vorn::test::LogCapture log;
    ax::backend::TextureDescriptor descriptor;
    descriptor.width = descriptor.height = 4;
    auto texture2D = ax::RefPtr<ax::backend::TextureBackend>::adopt(
        ax::backend::DriverBase::getInstance()->newTexture(descriptor));
    descriptor.textureType = ax::backend::TextureType::TEXTURE_CUBE;
    auto textureCube = ax::RefPtr<ax::backend::TextureBackend>::adopt(
        ax::backend::DriverBase::getInstance()->newTexture(descriptor));
    sweepTexture2D = texture2D.get();
    sweepTextureCube = textureCube.get();
    const std::string program = "axb.ProgramManager:getInstance():getBuiltinProgram(5)";
    const size_t calls = sweep({&axbind_manifest_ax_backend(),
                                [](lua_State* L)
                                {
                                    register_all_ax_backend(L);
                                    axbind::pushObject(L, sweepTexture2D, "axb.Texture2DBackend");
                                    lua_setglobal(L, "sweepTexture2D");
                                    axbind::pushObject(L, sweepTextureCube, "axb.TextureCubemapBackend");
                                    lua_setglobal(L, "sweepTextureCube");
                                },
                                true,
                                false,
                                {{"axb.Program", program},
                                 {"axb.ProgramState", "axb.ProgramState:new(" + program + ")"},
                                 {"axb.TextureBackend", "sweepTexture2D"},
                                 {"axb.Texture2DBackend", "sweepTexture2D"},
                                 {"axb.TextureCubemapBackend", "sweepTextureCube"},
                                 {"axb.DriverBase", "axb.DriverBase:getInstance()"},
                                 {"axb.ProgramManager", "axb.ProgramManager:getInstance()"}}});
    sweepTexture2D = nullptr;
    sweepTextureCube = nullptr;
    ax::backend::ProgramManager::destroyInstance();
    EXPECT_GT(calls, 100u);
}

// Audio plays and the game classes open dialogs, spawn and remove files: only the count
// texts, which call nothing.
TEST_F(BindingSweep, AudioAndGameClassesCountTexts)
{
    vorn::test::LogCapture log;
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    size_t calls = sweep({&axbind_manifest_ax_audioengine(),
                          [](lua_State* L) { register_audioengine_module(L); },
                          false,
                          false,
                          {}});
    calls += sweep(
        {&axbind_manifest_VK_UtilEx(), [](lua_State* L) { register_all_VK_UtilEx(L); }, false, false, {}});
    calls += sweep({&axbind_manifest_VK_PlatformAdapter(),
                    [](lua_State* L) { register_all_VK_PlatformAdapter(L); },
                    false,
                    false,
                    {{"PlatformAdapter", "PlatformAdapter:GetInstance()"}}});
    calls += sweep({&axbind_manifest_VKUserConfig(),
                    [](lua_State* L) { register_all_VKUserConfig(L); },
                    false,
                    false,
                    {{"VKUserConfig", "(function() sweepConfig = VKUserConfig:create('sweep.dat') "
                                      "return sweepConfig end)()"}},
                    // create keeps its reference: the sweep gives it back.
                    "if sweepConfig then sweepConfig:release() sweepConfig = nil end"});
    // Every generated row; the hand-written ones (end, play2d, GetInstance and the two
    // callback setters) have their own tests.
    EXPECT_EQ(calls, 28u + 55u + 8u + 5u);
}

// The studio classes from new and create, in both halves (the file loaders and the
// singletons' teardown only in the count half); the singletons from their getInstance, the
// timeline cache pushed as scripts get it. The loader on the ui module's widgets.
TEST_F(BindingSweep, EveryStudioBinding)
{
    vorn::test::LogCapture log;
    // The generated rows only: the module's hand-written rows replace some of them.
    const auto registerStudio = [](lua_State* L)
    {
        register_ui_module(L);
        register_all_ax_studio(L);
        register_all_ax_csloader(L);
        axlua_pushusertype(L, axstudio::timeline::ActionTimelineCache::getInstance(),
                           "axs.ActionTimelineCache");
        lua_setglobal(L, "sweepCache");
    };
    size_t calls = sweep({&axbind_manifest_ax_studio(),
                          registerStudio,
                          true,
                          true,
                          {{"axs.ActionManagerEx", "axs.ActionManagerEx:getInstance()"},
                           {"axs.GUIReader", "axs.GUIReader:getInstance()"},
                           {"axs.SceneReader", "axs.SceneReader:getInstance()"},
                           {"axs.ActionTimelineCache", "sweepCache"},
                           {"axs.ArmatureDataManager", "axs.ArmatureDataManager:getInstance()"}}});
    calls += sweep({&axbind_manifest_ax_csloader(), registerStudio, true, true, {}});
    axstudio::destroyStudioSingletons();
    EXPECT_GT(calls, 500u);
}

// The game world's classes in both halves, on what scripts make of them; the resource
// manager, the caches, the atlas builder, the fix-ups and the updaters only with too many
// arguments (their neutral calls download or write).
void sweepGameModules(lua_State* L)
{
    register_ui_module(L);
    register_extension_module(L);
    registerAppLuaFunctions(L);
}

TEST_F(BindingSweep, GameWorldClassesInBothHalves)
{
    vorn::test::LogCapture log;
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    const std::string font = "'/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'";
    size_t calls = 0;
    const struct
    {
        const axbind::ModuleInfo& info;
        std::map<std::string, std::string> receivers;
    } plans[] = {
        {axbind_manifest_VK_RenderGroup(), {{"ax.RenderGroup", "RenderGroup:new(1)"}}},
        {axbind_manifest_VK_GameScene(), {{"ax.GameScene", "GameScene:create()"}}},
        {axbind_manifest_VK_GameMap(), {{"ax.GameMap", "GameMap:create(GameScene:create())"}}},
        {axbind_manifest_VKSceneObject(), {{"VKSceneObject", "VKMiniMap:create('m.png')"}}},
        {axbind_manifest_VKMiniMap(), {{"VKMiniMap", "VKMiniMap:create('m.png')"}}},
        {axbind_manifest_VKPlistImageGroup(), {{"VKPlistImageGroup", "VKPlistImageGroup:new()"}}},
        {axbind_manifest_VKAnimationAciton(),
         {{"VKAnimationAciton", "ax.VKAnimationAciton:create(1, 2, 3)"}}},
        {axbind_manifest_CustomLabel(), {{"ax.CustomLabel", "CustomLabel:new()"}}},
        {axbind_manifest_LabelBatchNode(),
         {{"ax.LabelBatchNode", "LabelBatchNode:create(" + font + ", 20)"}}},
        {axbind_manifest_VK_JWCustomView(), {{"JWCustomView", "JWCustomView:create()"}}},
    };
    for (const auto& plan : plans)
    {
        SCOPED_TRACE(plan.info.classes[0].luaType);
        calls += sweep({&plan.info, sweepGameModules, true, true, plan.receivers});
    }
    EXPECT_GT(calls, 250u);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    MapDataCache::DestroyInstance();
    ax::AtlasBuilder::DestroyInstance();
}

TEST_F(BindingSweep, GameServicesAndUpdatersCountTexts)
{
    vorn::test::LogCapture log;
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    const std::string updater =
        "ax.AssetsManagerEx:create('m', 'http://127.0.0.1:9/', '" + dir.path() + "store/')";
    size_t calls = 0;
    calls += sweep({&axbind_manifest_VKResourceMgr(),
                    sweepGameModules,
                    false,
                    false,
                    {{"VKResourceMgr", "VKResourceMgr:GetInstance()"}}});
    calls += sweep({&axbind_manifest_VKMapNameCache(),
                    sweepGameModules,
                    false,
                    false,
                    {{"VKMapNameCache", "VKMapNameCache:GetInstance()"}}});
    calls += sweep({&axbind_manifest_VKPlistFramesCache(),
                    sweepGameModules,
                    false,
                    false,
                    {{"VKPlistFramesCache", "VKPlistFramesCache:GetInstance()"}}});
    calls += sweep({&axbind_manifest_CustomTexture(),
                    sweepGameModules,
                    false,
                    false,
                    {{"AtlasBuilder", "AtlasBuilder:GetInstance()"}}});
    calls += sweep({&axbind_manifest_FixUIUtils(), sweepGameModules, false, false, {}});
    calls += sweep({&axbind_manifest_ax_extension(),
                    [](lua_State* L) { register_extension_module(L); },
                    false,
                    false,
                    {{"ax.AssetsManagerEx", updater},
                     {"ax.Manifest", updater + ":getLocalManifest()"},
                     {"ax.AssetsManager", "ax.AssetsManager:new()"},
                     {"ax.EventAssetsManagerEx", "ax.EventAssetsManagerEx:new('e', nil, 3)"}},
                    nullptr,
                    {"ax.AssetsManager", "ax.EventAssetsManagerEx", "ax.Manifest", "ax.AssetsManagerEx",
                     "ax.EventListenerAssetsManagerEx"}});
    // Every generated row of these tables.
    EXPECT_EQ(calls, 23u + 6u + 4u + 3u + 3u + 45u);
    VKResourceMgr::DestroyInstance();
    VKMapNameCache::DestroyInstance();
    VKPlistFramesCache::DestroyInstance();
    ax::AtlasBuilder::DestroyInstance();
}

} // namespace
