// ax.AudioEngine and ax.AudioProfile from scripts, on OpenAL Soft's null backend. OpenAL Soft
// reads its settings once per process, so each test runs its body in a process of its own.
#include "scripting/bindings/audio/AudioModule.h"
#include "tests/engine/services/OpenALFixture.h"
#include "tests/scripting/bindings/BindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vorn::test::BindingState;

// A row pairs a Lua chunk with the exact text its result must give. CaseTable runs the rows in
// table order on one Lua state, so a row has to put back any engine-wide setting it changes: the
// row that disables the engine enables it again, and the row that tries instance limits of 0 and
// 129 ends by setting 128.
struct ScriptCase
{
    const char* code;
    // Compared character by character, so the kind of number counts: -1.0 is a Lua float, where an
    // integer would read -1. Blanks and line ends at the close of an error text belong to it too.
    const char* expected;
};

// Globals: A the engine's class table, tone a one-second sox tone.
const ScriptCase kAudioCases[] = {
    {"local id = A:play2d(tone) return math.type(id) .. ' ' .. tostring(id >= 0)", "float true"},
    {"local id = A:play2d(tone, true) return A:isLoop(id)", "true"},
    {"local id = A:play2d(tone, false, 0.5) return A:getVolume(id)", "0.5"},
    {"local id = A:play2d(tone, true, '0.25') return A:getVolume(id) .. ' ' .. tostring(A:isLoop(id))",
     "0.25 true"},
    {"local id = A:play2d(tone, true, 0.5, nil) return A:getVolume(id) .. ' ' .. tostring(A:isLoop(id))",
     "0.5 true"},
    {"local id = A:play2d(tone, false, 1, ax.AudioProfile:new()) return id >= 0", "true"},
    {"return select(2, pcall(A.play2d, A))",
     "ax.AudioEngine:play2d has wrong number of arguments: 0, was expecting 1"},
    {"return select(2, pcall(A.play2d, A, tone, {}))",
     "ax.AudioEngine:play2d has wrong number of arguments: 2, was expecting 1"},
    {"return select(2, pcall(A.play2d, A, tone, false, 1, 5))",
     "ax.AudioEngine:play2d has wrong number of arguments: 4, was expecting 1"},
    {"return A:play2d('missing.wav')", "-1.0"},
    {"local id = A:play2d(tone) local st = A:getState(id) return math.type(st) .. ' ' .. tostring(st >= 0)",
     "float true"},
    {"return A:getState(12345)", "-1.0"},
    {"local id = A:play2d(tone) A:setVolume(id, 0.75) return A:getVolume(id)", "0.75"},
    {"return select(2, pcall(A.getVolume, 5))",
     "ax.AudioEngine:getVolume has wrong number of arguments: 0, was expecting 1\n "},
    {"return select(2, pcall(A.setVolume, A, 1))",
     "ax.AudioEngine:setVolume has wrong number of arguments: 1, was expecting 2\n "},
    {"return select(2, pcall(A.setVolume, A, 1, 'x'))",
     "invalid arguments in function 'lua_ax_audioengine_AudioEngine_setVolume'"},
    {"return tostring(A:getProfile(3))", "nil"},
    {"return select(2, pcall(A.getProfile, A, {}))",
     "ax.AudioEngine:getProfile has wrong number of arguments: 1, was expecting 1"},
    {"return A:getDefaultProfile() == A:getDefaultProfile() and getmetatable(A:getDefaultProfile()) == "
     "debug.getregistry()['ax.AudioProfile']",
     "true"},
    {"return A:preload(tone, function() error('called') end) == A and A:preload(tone) == A", "true"},
    {"return tostring(A:setMaxAudioInstance(0)) .. tostring(A:setMaxAudioInstance(129)) .. "
     "A:getMaxAudioInstance() .. tostring(A:setMaxAudioInstance(128))",
     "falsefalse128.0true"},
    {"A:setEnabled(false) local off = A:isEnabled() A:setEnabled(true) return tostring(off) .. ' ' .. "
     "tostring(A:isEnabled())",
     "false true"},
    {"return math.type(A:getPlayingAudioCount())", "float"},
    {"return A:endToLua() == A and A['end'] == nil", "true"},
    {"return select(2, pcall(A.endToLua, A, 1))",
     "ax.AudioEngine:end has wrong number of arguments: 1, was expecting 0\n "},
    {"return select(2, pcall(ax.AudioProfile.new, ax.AudioProfile, 1))",
     "ax.AudioProfile:AudioProfile has wrong number of arguments: 1, was expecting 0 \n"},
    {"return A:uncache(tone) == A and A:uncacheAll() == A and A:stopAll() == A and A:pauseAll() == A and "
     "A:resumeAll() == A",
     "true"},
};

class AudioBindingsTest : public vorn::test::OpenALFixture
{
protected:
    void SetUp() override
    {
        OpenALFixture::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it is
        // tested here before the Lua state is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Has to come before the chunk below, which reads ax.AudioEngine.
        register_audioengine_module(lua.L());
        tone = makeSound("tone.wav", 48000, 1, "-b 16 -e signed-integer", "1 sine 440");
        lua.run("A = ax.AudioEngine tone = '" + tone + "'");
    }

    BindingState lua;
    std::string tone;
};

// Adds nothing, so a test on it has the same SetUp, Lua state and tone as its base.
class AudioBindingsTestChild : public AudioBindingsTest
{
};

VORN_OPENAL_TEST(AudioBindingsTest, CaseTable)
{
    for (const ScriptCase& c : kAudioCases)
    {
        EXPECT_EQ(lua.run(c.code), c.expected) << c.code;
        // Several rows start a looping tone; without this it would still be playing while later
        // rows run.
        ax::AudioEngine::stopAll();
    }
}

VORN_OPENAL_TEST(AudioBindingsTest, ModuleSitsInAxAfterRegistration)
{
    EXPECT_EQ(lua.run("return type(ax.AudioEngine) .. ' ' .. type(ax.AudioProfile) .. ' ' .. "
                      "tostring(ax.AudioEngine.new)"),
              "table table nil");
    // SetUp has registered the module already, so this second registration must leave the Lua
    // stack as high as it found it.
    const int top = lua_gettop(lua.L());
    register_audioengine_module(lua.L());
    EXPECT_EQ(lua_gettop(lua.L()), top);
}

VORN_OPENAL_TEST(AudioBindingsTest, DefaultProfileKeptPastEndActsAsNil)
{
    // p is a global because the box has to outlive this chunk and be tested again after the engine
    // has ended.
    EXPECT_EQ(lua.run("p = ax.AudioEngine:getDefaultProfile() return axlua.isnull(p)"), "false");
    EXPECT_EQ(lua.run("ax.AudioEngine:endToLua() return axlua.isnull(p)"), "true");
    // An id of 0 or more shows both that the null box is accepted as a profile and that the engine
    // plays again after endToLua.
    EXPECT_EQ(lua.run("local id = ax.AudioEngine:play2d(tone, false, 1, p) return id >= 0"), "true");
}

class AudioBindingsCaptureTest : public AudioBindingsTest
{
protected:
    // The wave backend writes what is played to a file, which the test measures through
    // capturePath().
    std::string backend() const override { return "wave"; }
};

class AudioBindingsCaptureTestChild : public AudioBindingsCaptureTest
{
};

VORN_OPENAL_TEST(AudioBindingsCaptureTest, PlayedToneIsHeardAndItsInstanceIsReaped)
{
    ASSERT_EQ(lua.run("id = A:play2d(tone) return id > 0"), "true");
    // The id comes back as float text such as 1.0, hence stod before the cast.
    const int id = static_cast<int>(std::stod(lua.run("return id")));
    // The duration may not be known right after play2d, so the test pumps until it is positive
    // before comparing it with soxi's.
    ASSERT_TRUE(pumpUntil([&] { return ax::AudioEngine::getDuration(id) > 0; }));
    const double expected = std::stod(vorn::test::runTool("soxi -D " + vorn::test::shellQuote(tone)));
    EXPECT_NEAR(std::stod(lua.run("return A:getDuration(id)")), expected, 0.001);
    ASSERT_TRUE(pumpUntilState(id, ax::AudioEngine::InstanceState::NOT_LIVE));
    EXPECT_EQ(lua.run("return A:getState(id)"), "-1.0");
    // The capture is complete once the device is closed.
    lua.run("A:endToLua()");
    const std::string stat =
        vorn::test::runTool("sox " + vorn::test::shellQuote(capturePath()) + " -n stat 2>&1");
    // The label is 18 characters long, so at + 18 is where its number starts. The npos check has
    // to come first, because npos + 18 would wrap round to 17.
    const size_t at = stat.find("RMS     amplitude:");
    ASSERT_NE(at, std::string::npos) << stat;
    // A silent capture would have an RMS amplitude of 0, so the bound tells a heard tone from an
    // empty recording.
    EXPECT_GT(std::stod(stat.substr(at + 18)), 0.1) << stat;
}

} // namespace
