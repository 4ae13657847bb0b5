// The audio profile's fields and the one-shot finish callback from scripts, on the Lua
// engine's state over OpenAL Soft (the null backend for the case table, the wave backend
// for a real playback). OpenAL Soft reads its settings once per process, so each test runs its
// body in a process of its own.
#include "engine/base/ScriptEngineManager.h"
#include "scripting/bindings/audio/AudioModule.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "tests/engine/services/OpenALFixture.h"
#include "tests/scripting/bindings/ManualFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct AudioManualCase
{
    const char* code;
    const char* expected;
};

// Globals: A the engine's class table, p a profile made by new, f a function.
const AudioManualCase kAudioManualCases[] = {
    {"p.maxInstances = -1 return p.maxInstances == 4294967295 and math.type(p.maxInstances)", "float"},
    {"p.maxInstances = 2^32 + 3 local a = p.maxInstances p.maxInstances = 7.9 return a .. ' ' .. "
     "p.maxInstances",
     "3.0 7.0"},
    {"p.maxInstances = 0/0 local a = p.maxInstances p.maxInstances = 1e300 return a .. ' ' .. p.maxInstances",
     "0.0 0.0"},
    {"p.maxInstances = 9 p.maxInstances = 'x' p.maxInstances = nil return p.maxInstances", "9.0"},
    {"p.minDelay = 0.25 local a = p.minDelay p.minDelay = 'abc' p.minDelay = {} return a .. ' ' .. "
     "p.minDelay",
     "0.25 0.25"},
    {"p.name = 'music' local a = p.name p.name = 5 local b = p.name p.name = nil p.name = {} "
     "return a .. ' ' .. b .. ' ' .. p.name .. ' ' .. type(p.name)",
     "music 5 5 string"},
    // Setters called directly with anything but the object and one value change nothing.
    {"p.name = 'kept' local set = getmetatable(p)['.set'] set.name(p, 'a', 'b') set.name(p) "
     "set.maxInstances(p, 1, 2) return p.name .. ' ' .. p.maxInstances",
     "kept 0.0"},
    {"return select(2, pcall(getmetatable(p)['.get'].name, nil))",
     "invalid 'cobj' in function 'axlua_AudioProfile_get_name'"},
    {"return select(2, pcall(getmetatable(p)['.set'].minDelay, {}, 1))",
     "invalid 'cobj' in function 'axlua_AudioProfile_set_minDelay'"},
    {"local d = A:getDefaultProfile() d.name = 'default' return d.name == A:getDefaultProfile().name",
     "true"},
    {"return select(2, pcall(A.setFinishCallback, A, 1))",
     "ax.AudioEngine:setFinishCallback has wrong number of arguments: 1, was expecting 2\n "},
    {"return select(2, pcall(A.setFinishCallback, A, 1, f, 2))",
     "ax.AudioEngine:setFinishCallback has wrong number of arguments: 3, was expecting 2\n "},
    // An id that names no playback keeps no callback; a bad id reads as 0.
    {"return select('#', A:setFinishCallback(12345, f)) .. ' ' .. select('#', A:setFinishCallback('x', f))",
     "0 0"},
};

class AudioManualBindingsTest : public vorn::test::OpenALFixture
{
protected:
    void SetUp() override
    {
        OpenALFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        register_audioengine_module(L);
        run("A = ax.AudioEngine f = function() error('called') end");
    }

    void TearDown() override
    {
        OpenALFixture::TearDown();
        ax::ScriptEngineManager::destroyInstance();
        ax::Director::destroyInstance();
    }

    std::string run(const std::string& code) const { return vorn::test::evalJoined(L, code); }

    // The functions the Lua registry holds for handler ids.
    int storedFunctions() const
    {
        return std::stoi(
            run("local n = 0 for _ in pairs(debug.getregistry()['axluafix_refid_function_mapping'] or "
                "{}) do n = n + 1 end return n"));
    }

    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

class AudioManualBindingsTestChild : public AudioManualBindingsTest
{
};

VORN_OPENAL_TEST(AudioManualBindingsTest, ProfileFieldsAndCountTexts)
{
    for (const AudioManualCase& c : kAudioManualCases)
    {
        run("p = ax.AudioProfile:new()");
        EXPECT_EQ(run(c.code), c.expected) << c.code;
    }
}

class AudioManualCaptureTest : public AudioManualBindingsTest
{
protected:
    std::string backend() const override { return "wave"; }
};

class AudioManualCaptureTestChild : public AudioManualCaptureTest
{
};

// A 0.2 s tone: the finish function runs once with the id and the path, and its handler id
// is released then.
VORN_OPENAL_TEST(AudioManualCaptureTest, FinishFunctionRunsOnceAndIsReleased)
{
    const std::string path = dir.file("short.wav");
    vorn::test::runTool("python3 -c " +
                        vorn::test::shellQuote("import math, struct, sys, wave\n"
                                               "w = wave.open(sys.argv[1], 'wb')\n"
                                               "w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)\n"
                                               "w.writeframes(b''.join(struct.pack('<h', int(8000 * "
                                               "math.sin(i / 8.0))) for i in range(1600)))\n"
                                               "w.close()\n") +
                        " " + vorn::test::shellQuote(path));
    ASSERT_EQ(run("path = '" + path + "' log = {} id = A:play2d(path) return id > 0"), "true");
    const int before = storedFunctions();
    ASSERT_EQ(run("A:setFinishCallback(id, function(i, p) log[#log + 1] = math.type(i) .. ' ' .. "
                  "tostring(i == id) .. ' ' .. tostring(p == path) end) return #log"),
              "0");
    EXPECT_EQ(storedFunctions(), before + 1);
    ASSERT_TRUE(pumpUntil([&] { return run("return #log") == "1"; }));
    for (int i = 0; i < 30; ++i)
        scheduler->update(1.0f / 60);
    EXPECT_EQ(run("return table.concat(log, ',')"), "integer true true");
    EXPECT_EQ(storedFunctions(), before);
}

} // namespace
