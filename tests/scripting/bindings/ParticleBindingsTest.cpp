// The particle rows as scripts meet them: emitters from a property list that Python's plistlib
// wrote, the plain accessors, the arguments the rows fill in, the stock effects, the batch node,
// the raw particle record and the emission mask cache.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/2d/ParticleBatchNode.h"
#include "engine/2d/ParticleEmissionMaskCache.h"
#include "engine/2d/ParticleSystemQuad.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using vorn::test::ManualFixture;

// Writes burst.plist with the keys of a gravity emitter and prints, one a line, a getter and
// the value it should read back (%g), then the same dictionary as a Lua table literal.
constexpr const char* kBurst = R"(
import plistlib, sys
d = {'maxParticles': 50, 'angle': 90.0, 'angleVariance': 10.0, 'duration': -1.0,
     'blendFuncSource': 770, 'blendFuncDestination': 1,
     'startColorRed': 1.0, 'startColorGreen': 0.5, 'startColorBlue': 0.25, 'startColorAlpha': 1.0,
     'startColorVarianceRed': 0.0, 'startColorVarianceGreen': 0.0, 'startColorVarianceBlue': 0.0,
     'startColorVarianceAlpha': 0.0, 'finishColorRed': 0.0, 'finishColorGreen': 0.125, 'finishColorBlue': 1.0,
     'finishColorAlpha': 0.0, 'finishColorVarianceRed': 0.0, 'finishColorVarianceGreen': 0.0,
     'finishColorVarianceBlue': 0.0, 'finishColorVarianceAlpha': 0.0,
     'startParticleSize': 32.0, 'startParticleSizeVariance': 4.0, 'finishParticleSize': 8.0,
     'finishParticleSizeVariance': 2.0, 'sourcePositionx': 100.0, 'sourcePositiony': 200.0,
     'sourcePositionVariancex': 5.0, 'sourcePositionVariancey': 6.0, 'rotationStart': 15.0,
     'rotationStartVariance': 1.0, 'rotationEnd': 45.0, 'rotationEndVariance': 3.0, 'emitterType': 0,
     'gravityx': 0.0, 'gravityy': -50.0, 'speed': 120.0, 'speedVariance': 20.0, 'radialAcceleration': 3.0,
     'radialAccelVariance': 1.0, 'tangentialAcceleration': 7.0, 'tangentialAccelVariance': 2.0,
     'particleLifespan': 2.5, 'particleLifespanVariance': 0.5, 'textureFileName': 'spark.png'}
plistlib.dump(d, open(sys.argv[1], 'wb'))
expect = [('getTotalParticles', d['maxParticles']), ('getAngle', d['angle']), ('getAngleVar', d['angleVariance']),
          ('getDuration', d['duration']), ('getStartSize', d['startParticleSize']),
          ('getStartSizeVar', d['startParticleSizeVariance']), ('getEndSize', d['finishParticleSize']),
          ('getEndSizeVar', d['finishParticleSizeVariance']), ('getStartSpin', d['rotationStart']),
          ('getStartSpinVar', d['rotationStartVariance']), ('getEndSpin', d['rotationEnd']),
          ('getEndSpinVar', d['rotationEndVariance']), ('getEmitterMode', d['emitterType']),
          ('getSpeed', d['speed']), ('getSpeedVar', d['speedVariance']), ('getRadialAccel', d['radialAcceleration']),
          ('getRadialAccelVar', d['radialAccelVariance']), ('getTangentialAccel', d['tangentialAcceleration']),
          ('getTangentialAccelVar', d['tangentialAccelVariance']), ('getLife', d['particleLifespan']),
          ('getLifeVar', d['particleLifespanVariance']),
          ('getEmissionRate', d['maxParticles'] / d['particleLifespan']),
          ('getGravity().y', d['gravityy']), ('getPosVar().x', d['sourcePositionVariancex']),
          ('getPosVar().y', d['sourcePositionVariancey']), ('getPositionX', d['sourcePositionx']),
          ('getPositionY', d['sourcePositiony']), ('getStartColor().g', d['startColorGreen']),
          ('getStartColor().b', d['startColorBlue']), ('getEndColor().g', d['finishColorGreen']),
          ('getEndColor().a', d['finishColorAlpha'])]
for getter, value in expect:
    print(getter, '%g' % value)
print('{' + ', '.join('%s = %s' % (k, repr(v) if isinstance(v, str) else v) for k, v in sorted(d.items())) + '}')
)";

// One row of a table run by a single loop. A row that expects an error wraps the call in pcall and
// keeps the second result, so the message itself is compared, including the trailing newline, or
// newline and space, that some messages end with.
struct ScriptCase
{
    // A whole Lua chunk that must return its results. It can use the global ps. Names declared
    // local end with the row, while changes made to ps do not.
    const char* code;
    // The returned values as text, joined with '|', in Lua's own number kinds. In the row for
    // createCircleShape the 5 is the integer that was passed in, while a count read from the
    // engine, such as getTotalParticles, comes back as a float and needs its ".0".
    const char* expected;
};

// Globals: ps, a quad emitter of 50 particles with a 64 x 32 texture, not in the scene.
const ScriptCase kParticleCases[] = {
    {"return select(2, pcall(ax.ParticleSystemQuad.create, ax.ParticleSystemQuad, 'a', 'b'))",
     "ax.ParticleSystemQuad:create has wrong number of arguments: 2, was expecting 1"},
    // A missing file reads as an empty dictionary: an emitter of the engine's defaults.
    {"local e = ax.ParticleSystemQuad:create('missing.plist') "
     "return axlua.type(ax.ParticleSystemQuad:create()), axlua.type(e), e:getTotalParticles(), "
     "e:getTexture()",
     "ax.ParticleSystemQuad|ax.ParticleSystemQuad|0.0|nil"},
    {"return select(2, pcall(ps.setHSV, ps, {}))",
     "invalid arguments in function 'lua_ax_base_ParticleSystem_setHSV'"},
    {"return select(2, pcall(ps.setHSVVar, ps, nil))",
     "invalid arguments in function 'lua_ax_base_ParticleSystem_setHSVVar'"},
    {"return select(2, pcall(ps.addEmissionShape, ps, 1))",
     "invalid arguments in function 'lua_ax_base_ParticleSystem_addEmissionShape'"},
    {"return select(2, pcall(ps.setEmissionShape, ps, 1, {}))",
     "invalid arguments in function 'lua_ax_base_ParticleSystem_setEmissionShape'"},
    {"return rawequal(ps:getHSV(), ps), rawequal(ps:getHSVVar(), ps)", "true|true"},
    {"return ax.ParticleSystem:createCircleShape({x = 0, y = 0}, 5), "
     "ax.ParticleSystem:createMaskShape('m', {x = 1, y = 1}, {x = 2, y = 2}, {x = 1, y = 1}, 30), "
     "ax.ParticleSystem:createMaskShape('m'), rawequal(ax.ParticleSystem:createPointShape({}), "
     "ax.ParticleSystem)",
     "5|30|m|false"},
    {"return select(2, pcall(ax.ParticleSystem.createConeShape, ax.ParticleSystem, {x = 0, y = 0}))",
     "ax.ParticleSystem:createConeShape has wrong number of arguments: 1, was expecting 4\n "},
    {"return select(2, pcall(ps.setAnimationDescriptor, ps, 'x'))",
     "ax.ParticleSystem:setAnimationDescriptor has wrong number of arguments: 1, was expecting 4 \n"},
    {"return select(2, pcall(ps.setAnimationDescriptor, ps, 1, 2, 3))",
     "ax.ParticleSystem:setAnimationDescriptor has wrong number of arguments: 3, was expecting 4 \n"},
    {"return select(2, pcall(ps.setAnimationDescriptor, nil, {}))",
     "invalid 'cobj' in function 'lua_ax_base_ParticleSystem_setAnimationDescriptor'"},
    {"return select(2, pcall(ps.addAnimationIndex, ps, 1, 2, 3, 4))",
     "ax.ParticleSystem:addAnimationIndex has wrong number of arguments: 4, was expecting 2 \n"},
    {"return select(2, pcall(ps.setAnimationIndicesAtlas, ps, 'x'))",
     "ax.ParticleSystem:setAnimationIndicesAtlas has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(ps.initWithDictionary, ps, 1))",
     "ax.ParticleSystem:initWithDictionary has wrong number of arguments: 1, was expecting 1 \n"},
    {"return select(2, pcall(ax.ParticleSun.new, ax.ParticleSun, 1))",
     "ax.ParticleSun:ParticleSun has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(ax.ParticleExplosion.createWithTotalParticles, ax.ParticleExplosion))",
     "ax.ParticleExplosion:createWithTotalParticles has wrong number of arguments: 0, was expecting 1\n "},
    // A fire effect's init and initWithTotalParticles are those of its Lua bases.
    {"return rawequal(ax.ParticleFire.init, ax.Node.init), "
     "rawequal(ax.ParticleFire.initWithTotalParticles, ax.ParticleSystem.initWithTotalParticles)",
     "true|true"},
    {"return select(2, pcall(ax.ParticleFire.initWithTotalParticles, ax.ParticleFire:new()))",
     "ax.ParticleSystem:initWithTotalParticles has wrong number of arguments: 0, was expecting 1 \n"},
    // Filled-in arguments.
    {"ps:addParticles(10) local a = ps:getParticleCount() ps:addParticles(5, 2) ps:addParticles(1, 0, 0) "
     "return a, ps:getParticleCount(), ps:isFull(), math.type(ps:getParticleCount())",
     "10.0|16.0|false|float"},
    {"ps:setTimeScale(3) ps:setFixedFPS(30) local a, b = ps:getTimeScale(), ps:getFixedFPS() "
     "ps:setTimeScale() "
     "ps:setFixedFPS() return a, b, ps:getTimeScale(), ps:getFixedFPS()",
     "3.0|30.0|1.0|0.0"},
    {"ps:setLife(0.5) ps:setLifeVar(0) ps:setEmissionRate(40) ps:setDuration(-1) ps:resetSystem() "
     "ps:simulate() "
     "local a = ps:getParticleCount() ps:resimulate(0.25) return a > 0, ps:getParticleCount() > 0",
     "true|true"},
    {"ps:setAnimationIndicesAtlas(32) local columns = ps:getTotalAnimationIndices() "
     "ps:setAnimationIndicesAtlas(32, 0) local rows = ps:getTotalAnimationIndices() "
     "ps:resetAnimationIndices() local none = ps:getTotalAnimationIndices() ps:setAnimationIndicesAtlas() "
     "return columns, rows, none, ps:getTotalAnimationIndices()",
     "2.0|1.0|0.0|2.0"},
    {"local r = {x = 0, y = 0, width = 8, height = 8} "
     "return ps:addAnimationIndex(3, r), ps:addAnimationIndex(4, r, true), ps:getTotalAnimationIndices(), "
     "ps:addAnimationIndex('no such frame'), ps:addAnimationIndex(nil)",
     "true|true|2.0|false|false"},
    {"return ps:getParticleCount() >= 0, ps:start() == ps, ps:stop() == ps, ps:isActive()",
     "true|true|true|false"},
    {"ps:setEmitterMode(7) ps:setPositionType(-3) return ps:getEmitterMode(), ps:getPositionType()",
     "7.0|-3.0"},
    {"return ps:listenRendererRecreated(nil) == ps, ps:listenRendererRecreated(ax.EventCustom:new('x')) == "
     "ps",
     "true|true"},
    {"local e = ax.ParticleMeteor:createWithTotalParticles(30) return e:getTotalParticles(), axlua.type(e)",
     "30.0|ax.ParticleMeteor"},
    {"return ax.ParticleSystem:createWithTotalParticles(-1), "
     "ax.ParticleSystem:createWithTotalParticles(2000000), "
     "ax.ParticleSystemQuad:createWithTotalParticles(1e10), axlua.type(ax.ParticleSystem:create('missing'))",
     "nil|nil|nil|ax.ParticleSystem"},
    // The record.
    {"local d = ax.ParticleData:new() local a = d:getMaxCount() local ok = d:init(10) "
     "return a, ok, d:getMaxCount(), d:init(-1), axlua.type(d)",
     "0.0|true|10.0|false|ax.ParticleData"},
    {"local d = ax.ParticleData:new() d:init(10) return d:copyParticle(0, 99) == d, d:copyParticle(-1, 0) == "
     "d, "
     "d:release() == d, d:getMaxCount(), d:release() == d",
     "true|true|true|0.0|true"},
    {"return rawequal(ax.ParticleEmissionMaskCache:getInstance(), "
     "ax.ParticleEmissionMaskCache:getInstance()), "
     "axlua.type(ax.ParticleEmissionMaskCache:getInstance())",
     "true|ax.ParticleEmissionMaskCache"},
    {"local c = ax.ParticleEmissionMaskCache:getInstance() return select(2, pcall(c.bakeEmissionMask, c, "
     "'m'))",
     "ax.ParticleEmissionMaskCache:bakeEmissionMask has wrong number of arguments: 1, was expecting 2 \n"},
    {"local c = ax.ParticleEmissionMaskCache:getInstance() return rawequal(c:getEmissionMask('none'), c), "
     "c:getEmissionMask(7)",
     "false|7"},
    // A batch node whose texture cannot be loaded has none (and says so).
    {"local b = ax.ParticleBatchNode:new() return b:getTexture(), b:getTextureAtlas(), "
     "b:initWithFile('none.png', 5), "
     "axlua.type(ax.ParticleBatchNode:create('none.png')), b:getTexture(), b:getBlendFunc().src",
     "nil|nil|true|ax.ParticleBatchNode|nil|1.0"},
};

// Gives each test a texture file on disk and a native emitter that scripts know as ps. A test can
// change the emitter from Lua and read the outcome through the C++ pointer, or the other way
// round.
class ParticleBindingsTest : public ManualFixture
{
protected:
    void SetUp() override
    {
        // Runs first because dir, director and setGlobal, used below, belong to the base fixture.
        ManualFixture::SetUp();
        // The size is part of the expected values. With cells of 32 the width holds 64 / 32 = 2
        // and the height 32 / 32 = 1, which is how the setAnimationIndicesAtlas rows tell the two
        // directions apart. The pixels are opaque white, and the mask test counts 64 x 32 of them.
        // Error output is folded into the text so that a missing convert tool explains itself in
        // the failure.
        const auto made = vorn::test::runCommand("convert -size 64x32 xc:white -alpha on PNG32:" +
                                                 vorn::test::shellQuote(dir.file("spark.png")) + " 2>&1");
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its texture.
        ASSERT_EQ(made.status, 0) << made.output;
        // The 50 is relied on elsewhere: the filled-in arguments row needs room for 16 particles
        // without being full, and the capped test expects 50 to survive a refused resize.
        ps = ax::ParticleSystemQuad::createWithTotalParticles(50);
        ASSERT_NE(ps, nullptr);
        // Tests and rows use this texture through ps: the atlas rows divide it into cells, and the
        // batch node test builds a node from ps:getTexture().
        ps->setTexture(director->getTextureCache()->addImage(dir.file("spark.png")));
        setGlobal("ps", ps, "ax.ParticleSystemQuad");
    }

    // The same object as the Lua global ps. The pointer is only borrowed: nothing in this class
    // releases it.
    ax::ParticleSystemQuad* ps = nullptr;
};

TEST_F(ParticleBindingsTest, RowsAnswerAsTheTablesSay)
{
    // One capture spans the whole table, because the two lines checked after the loop are logged
    // while rows run.
    vorn::test::LogCapture log;
    for (const ScriptCase& c : kParticleCases)
    {
        // Clears the animation indices and the particles left by the row before, since rows count
        // both. The addParticles row needs a start at 0: 10, then 10 + 5 + 1 = 16. Nothing here
        // puts back other properties a row sets, such as the life, the emission rate or an emitter
        // mode of 7, so a new row should set what it depends on.
        ps->resetAnimationIndices();
        ps->stopSystem();
        ps->resetSystem();
        // The chunk is added to the failure message because the rows share this one line.
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    }
    EXPECT_TRUE(log.contains("ParticleSystemQuad system without a texture")) << log.text();
    // The rows around 'none.png' still expect a usable batch node without a texture, so this line
    // is the evidence that the failed load was reported.
    EXPECT_TRUE(log.contains("ParticleBatchNode: can't load the texture \"none.png\"")) << log.text();
}

TEST_F(ParticleBindingsTest, EmittersFromAPropertyListReadBackItsValues)
{
    // With -c, Python puts the first argument after the script in sys.argv[1], here the path of
    // the list to write. Both the script and the path are quoted for the shell, as the script is
    // full of quotes and newlines.
    const auto written =
        vorn::test::runCommand("/usr/bin/python3 -c " + vorn::test::shellQuote(kBurst) + " " +
                               vorn::test::shellQuote(dir.file("burst.plist")) + " 2>&1");
    ASSERT_EQ(written.status, 0) << written.output;
    std::vector<std::string> lines = vorn::test::splitLines(written.output);
    // Fatal, because back and pop_back below need a vector that is not empty, and the loop would
    // check nothing without getter lines.
    ASSERT_GT(lines.size(), 2u);
    // The last line is the same dictionary as a Lua table. Python's repr puts strings in single
    // quotes, which Lua reads too, and its numbers are valid Lua as printed.
    const std::string table = lines.back();
    // Leaves just the lines of the form "getter value" for the loop below.
    lines.pop_back();
    // The file and the table hold the same values, so the same expectations apply to both ways of
    // making the emitter.
    for (const char* maker :
         {"ax.ParticleSystemQuad:create('burst.plist')", "ax.ParticleSystemQuad:create(burst)"})
    {
        SCOPED_TRACE(maker);
        // burst is assigned before the maker expression runs, so the second maker finds it. Both
        // burst and e stay global: the getter checks read e, and the chunks after the loop copy
        // burst.
        ASSERT_EQ(eval("burst = " + table + " e = " + maker + " return axlua.type(e), e:getTexture() ~= nil"),
                  "ax.ParticleSystemQuad|true");
        for (const std::string& line : lines)
        {
            // Splits at the first space. "getSpeed 120" gives the getter getSpeed and the value
            // 120.
            const std::string getter = line.substr(0, line.find(' '));
            // A getter that already holds a parenthesis is used as it stands, as getGravity().y
            // is. A bare name such as getSpeed gets its "()" here.
            const std::string call = getter.find('(') == std::string::npos ? getter + "()" : getter;
            // Both sides are printed with %g, so 20.0 and 20 compare equal as text. The emission
            // rate is the one value that is not in the list itself: 50 particles / 2.5 seconds of
            // life = 20.
            EXPECT_EQ(eval("return string.format('%g', e:" + call + ")"), line.substr(line.find(' ') + 1))
                << getter;
        }
    }
    // The emitter was made from a relative name, and the resource file reads back as the full
    // path.
    EXPECT_EQ(eval("return ax.ParticleSystemQuad:create('burst.plist'):getResourceFile()"),
              dir.file("burst.plist"));
    // initWithDictionary with a folder: the texture is looked up there.
    EXPECT_EQ(eval("local e = ax.ParticleSystemQuad:new() return e:initWithDictionary(burst, '" + dir.path() +
                   "/'), e:getTotalParticles(), ax.ParticleSystemQuad:new():initWithFile('burst.plist')"),
              "true|50.0|true");
    // Mistyped and missing keys: the engine's defaults, or its refusal with its line.
    vorn::test::LogCapture log;
    // Works on a copy so that the global burst stays complete for the next chunk. A string where a
    // number belongs and a key that is absent both end as 0, and the emitter is still made.
    EXPECT_EQ(eval("local t = {} for k, v in pairs(burst) do t[k] = v end t.angle = 'wide' t.speed = nil "
                   "local e = ax.ParticleSystemQuad:create(t) return e:getAngle(), e:getSpeed()"),
              "0.0|0.0");
    // The two results mark the border between a default and a refusal: an unknown emitterType
    // gives nil, while an empty table still gives an emitter, with 0 particles.
    EXPECT_EQ(
        eval("local t = {} for k, v in pairs(burst) do t[k] = v end t.emitterType = 4 "
             "return ax.ParticleSystemQuad:create(t), ax.ParticleSystemQuad:create({}):getTotalParticles()"),
        "nil|0.0");
    EXPECT_TRUE(log.contains("invalid emitterType 4")) << log.text();
}

TEST_F(ParticleBindingsTest, PlainAccessorsRoundTripWithFloatsNarrowed)
{
    struct Accessor
    {
        std::string setter;
        std::string getter;
        // Lua source that is pasted into the setter call, so true stays a boolean and 7 a number.
        // The expected text beside it is written after the formatting rule of the getter check.
        std::string value;
        std::string expected;
    };
    char narrowed[32];
    // 0.1 has no exact float, so a value stored as float comes back as 0.10000000149011612. A
    // getter that somehow kept the double would print 0.10000000000000001 and fail. 17 digits are
    // enough to read the same double back, which the colour check below uses by pasting this text
    // into Lua.
    std::snprintf(narrowed, sizeof narrowed, "%.17g", static_cast<double>(0.1f));
    std::vector<Accessor> accessors;
    // These names work with a plain set and get prefix and hold floats, so one value serves the
    // whole list.
    for (const char* name : {"Angle",
                             "AngleVar",
                             "Duration",
                             "EmissionRate",
                             "EndRadius",
                             "EndRadiusVar",
                             "EndSize",
                             "EndSizeVar",
                             "EndSpin",
                             "EndSpinVar",
                             "Hue",
                             "HueVar",
                             "Life",
                             "LifeVar",
                             "RadialAccel",
                             "RadialAccelVar",
                             "RotatePerSecond",
                             "RotatePerSecondVar",
                             "SpawnAngle",
                             "SpawnAngleVar",
                             "SpawnFadeIn",
                             "SpawnFadeInVar",
                             "SpawnScaleIn",
                             "SpawnScaleInVar",
                             "Speed",
                             "SpeedVar",
                             "StartRadius",
                             "StartRadiusVar",
                             "StartSize",
                             "StartSizeVar",
                             "StartSpin",
                             "StartSpinVar",
                             "TangentialAccel",
                             "TangentialAccelVar"})
        accessors.push_back({std::string("set") + name, std::string("get") + name, "0.1", narrowed});
    // Pairs with a whole number or a boolean as value. Their names are written out because many do
    // not follow from one another, as with setAnimationReverse and isAnimationReversed, or useHSV
    // and isHSV.
    const Accessor others[] = {
        {"setAtlasIndex", "getAtlasIndex", "7", "7"},
        {"setTotalParticles", "getTotalParticles", "40", "40"},
        {"setAutoRemoveOnFinish", "isAutoRemoveOnFinish", "true", "true"},
        {"setRotationIsDir", "getRotationIsDir", "true", "true"},
        {"setBlendAdditive", "isBlendAdditive", "true", "true"},
        {"setAnimationReverse", "isAnimationReversed", "true", "true"},
        {"setAnimationSpeedTimescaleIndependent", "isAnimationSpeedTimescaleIndependent", "true", "true"},
        {"setEmissionShapes", "isEmissionShapes", "true", "true"},
        {"setSourcePositionCompatible", "isSourcePositionCompatible", "false", "false"},
        {"setLifeAnimation", "isLifeAnimated", "true", "true"},
        {"setEmitterAnimation", "isEmitterAnimated", "true", "true"},
        {"setLoopAnimation", "isLoopAnimated", "true", "true"},
        {"useHSV", "isHSV", "true", "true"},
    };
    for (const Accessor& a : others)
        accessors.push_back(a);
    // The accessors run in order on the same emitter, so each value stays set while the later ones
    // are checked.
    for (const Accessor& a : accessors)
    {
        // The setter must return the emitter itself, which is what lets scripts chain calls.
        EXPECT_EQ(eval("return ps:" + a.setter + "(" + a.value + ") == ps"), "true") << a.setter;
        // Whole numbers print through %d, so a count that comes back as 7.0 matches "7". Other
        // numbers print with 17 digits, and booleans go through tostring. The and/or chain works
        // because string.format gives a string, which is never false in Lua.
        EXPECT_EQ(
            eval("local v = ps:" + a.getter +
                 "() return type(v) == 'number' and string.format(v % 1 == 0 and '%d' or '%.17g', v) or "
                 "tostring(v)"),
            a.expected)
            << a.getter;
    }
    // Points, colours, blend functions, the rectangle and the random list.
    EXPECT_EQ(eval("ps:setGravity({x = 1, y = -10}) ps:setPosVar({x = 2, y = 3}) ps:setSourcePosition({x = "
                   "4, y = 5}) "
                   "return ps:getGravity().y, ps:getPosVar().x, ps:getSourcePosition().y"),
              "-10.0|2.0|5.0");
    // Only r is a value that changes when narrowed; 0.5, 1 and 0.25 are exact as floats and can be
    // compared as plain text. Each of the four colours is read through a different channel or pair
    // of channels.
    EXPECT_EQ(eval("local c = {r = 0.1, g = 0.5, b = 1, a = 0.25} ps:setStartColor(c) ps:setStartColorVar(c) "
                   "ps:setEndColor(c) ps:setEndColorVar(c) local s = ps:getStartColor() "
                   "return s.r == " +
                   std::string(narrowed) +
                   ", s.a, ps:getStartColorVar().g, ps:getEndColor().b, ps:getEndColorVar().a"),
              "true|0.25|0.5|1.0|0.25");
    EXPECT_EQ(eval("ps:setBlendFunc({src = 4, dst = 5}) local f = ps:getBlendFunc() return f.src, f.dst"),
              "4.0|5.0");
    // The entry 'x' is skipped without failing the call or leaving a gap: {3, 1, 'x', 2} arrives
    // as 3, 1, 2 in the same order.
    ASSERT_EQ(eval("ps:setRectForUndefinedIndices({x = 1, y = 2, width = 3, height = 4}) "
                   "return ps:setMultiAnimationRandomSpecific({3, 1, 'x', 2}) == ps"),
              "true");
    // Read from the native emitter, so these two checks do not depend on how a rectangle or a list
    // is handed back to Lua.
    EXPECT_EQ(ps->getRectForUndefinedIndices().size.height, 4.0f);
    EXPECT_EQ(ps->getMultiAnimationRandom(), (std::vector<uint16_t>{3, 1, 2}));
}

TEST_F(ParticleBindingsTest, AnimationDescriptorFormsReachTheOneOperation)
{
    // Four call forms: cells; cells and reverse; index, two intervals and cells; and the same with
    // reverse. The second call replaces what the first wrote to descriptor 0, so the three indices
    // 0, 3 and 6 remain.
    ASSERT_EQ(
        eval("ps:setAnimationDescriptor({1, 2}) ps:setAnimationDescriptor({5}, true) "
             "ps:setAnimationDescriptor(3, 0.5, 0.25, {4}) ps:setAnimationDescriptor(6, 1, 2, {7, 8}, true) "
             "return 'ok'"),
        "ok");
    const auto& descriptors = ps->getAnimationDescriptors();
    ASSERT_EQ(descriptors.size(), 3u);
    // The two forms without the index both write descriptor 0 with no intervals.
    EXPECT_EQ(descriptors.at(0).cells, (std::vector<uint16_t>{5}));
    EXPECT_EQ(descriptors.at(0).interval, 0.0f);
    EXPECT_EQ(descriptors.at(0).intervalVar, 0.0f);
    EXPECT_TRUE(descriptors.at(0).reverse);
    // Descriptor 3 came from the four-argument form, so its reverse flag must be false by default,
    // while 6 was given true.
    EXPECT_EQ(descriptors.at(3).interval, 0.5f);
    EXPECT_EQ(descriptors.at(3).intervalVar, 0.25f);
    EXPECT_FALSE(descriptors.at(3).reverse);
    EXPECT_TRUE(descriptors.at(6).reverse);
    // The form with cells alone was overwritten above and could not be checked there. After the
    // reset it runs by itself, and its default for reverse becomes visible.
    ps->resetAnimationDescriptors();
    ASSERT_EQ(eval("ps:setAnimationDescriptor({1, 2}) return 'ok'"), "ok");
    EXPECT_FALSE(ps->getAnimationDescriptors().at(0).reverse);
    EXPECT_EQ(ps->getAnimationDescriptors().at(0).cells, (std::vector<uint16_t>{1, 2}));
}

TEST_F(ParticleBindingsTest, StockEffectsCarryTheirParticleCounts)
{
    // Each count is what create and init must give without any argument from the script.
    const struct
    {
        const char* luaClass;
        int count;
    } effects[] = {{"ParticleExplosion", 700}, {"ParticleFire", 250},   {"ParticleFireworks", 1500},
                   {"ParticleFlower", 250},    {"ParticleGalaxy", 200}, {"ParticleMeteor", 150},
                   {"ParticleRain", 1000},     {"ParticleSmoke", 200},  {"ParticleSnow", 700},
                   {"ParticleSpiral", 500},    {"ParticleSun", 350}};
    // Three ways to make each effect: create, new followed by init, and new followed by a count of
    // the caller's choice.
    for (const auto& effect : effects)
    {
        const std::string cls = std::string("ax.") + effect.luaClass;
        // Counts reach Lua as floats, so 700 is expected as "700.0".
        const std::string count = std::to_string(effect.count) + ".0";
        EXPECT_EQ(eval("local e = " + cls + ":create() return axlua.type(e), e:getTotalParticles()"),
                  cls + "|" + count);
        // new alone leaves the emitter with 0 particles. The stock count appears with init, and
        // the Lua type is the effect's own class.
        EXPECT_EQ(eval("local e = " + cls +
                       ":new() local before = e:getTotalParticles() "
                       "return before, e:init(), e:getTotalParticles(), axlua.type(e)"),
                  "0.0|true|" + count + "|" + cls);
        // An explicit count wins over the stock one, here 12 for each effect.
        EXPECT_EQ(
            eval("local e = " + cls + ":new() return e:initWithTotalParticles(12), e:getTotalParticles()"),
            "true|12.0");
    }
}

TEST_F(ParticleBindingsTest, EmittersAreListedWhileTheirSceneRunsThem)
{
    // ps already exists at this point but is in no scene, so being created is not enough to be
    // listed.
    EXPECT_EQ(eval("return #ax.ParticleSystem:getAllParticleSystems()"), "0");
    ASSERT_EQ(
        eval("fire = ax.ParticleFire:create() ax.Director:getInstance():getRunningScene():addChild(fire) "
             "return 1"),
        "1");
    director->mainLoop(1.0f / 60.0f);
    // rawequal asks for the very same Lua object, so the list must hand back the script's fire and
    // not a second wrapper of the same emitter.
    EXPECT_EQ(
        eval("local all = ax.ParticleSystem:getAllParticleSystems() return #all, rawequal(all[1], fire)"),
        "1|true");
    // Leaving the scene takes the emitter off the list again. A frame is run before this count as
    // before the last one.
    ASSERT_EQ(eval("fire:removeFromParent() return 1"), "1");
    director->mainLoop(1.0f / 60.0f);
    EXPECT_EQ(eval("return #ax.ParticleSystem:getAllParticleSystems()"), "0");
}

TEST_F(ParticleBindingsTest, BatchNodesMasksAndNeverInitialisedEmittersStayHarmless)
{
    // Neither call names a capacity, so both nodes must come out with the default of 500 checked
    // below. Both are globals because their native pointers are fetched next.
    ASSERT_EQ(eval("batch = ax.ParticleBatchNode:create('spark.png') other = "
                   "ax.ParticleBatchNode:createWithTexture(ps:getTexture()) return axlua.type(batch)"),
              "ax.ParticleBatchNode");
    lua_getglobal(L, "batch");
    auto* batch = static_cast<ax::ParticleBatchNode*>(axlua_tousertype(L, -1, nullptr));
    lua_getglobal(L, "other");
    auto* other = static_cast<ax::ParticleBatchNode*>(axlua_tousertype(L, -1, nullptr));
    // Two globals were pushed, so two values are popped. This comes before the fatal checks, which
    // could otherwise leave the stack uneven.
    lua_pop(L, 2);
    ASSERT_NE(batch, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 500);
    EXPECT_EQ(other->getTextureAtlas()->getCapacity(), 500);
    // Room for 7 particles and an emitter of 3, which uses the batch node's own texture. Index 99
    // lies far outside and must do nothing, and removing the children again when the node is
    // already empty must be harmless too.
    EXPECT_EQ(
        eval("local b = ax.ParticleBatchNode:create('spark.png', 7) local e = "
             "ax.ParticleSystemQuad:createWithTotalParticles(3) e:setTexture(b:getTexture()) "
             "b:insertChild(e, 0) b:disableParticle(0) b:disableParticle(99) b:removeChildAtIndex(0, true) "
             "b:removeAllChildrenWithCleanup(true) return b:getChildrenCount(), b:setBlendFunc({src = 1, dst "
             "= "
             "0}):getBlendFunc().dst"),
        "0.0|0.0");

    // Masks: the image form and the file form bake the same points.
    auto* image = new ax::Image();
    ASSERT_TRUE(image->initWithImageFile(dir.file("spark.png")));
    setGlobal("image", image, "ax.Image");
    // Gives up the reference that came with new. This has to follow setGlobal: from here on the
    // image is reached through the Lua global, which the chunk below uses twice.
    image->release();
    // The first two calls leave the optional arguments out, one with a loaded image and one with a
    // file name. The third passes 0.5, true and 2, and with those the opaque image yields no
    // points.
    ASSERT_EQ(
        eval("local c = ax.ParticleEmissionMaskCache:getInstance() c:bakeEmissionMask('#fromImage', image) "
             "c:bakeEmissionMask('#fromFile', 'spark.png') c:bakeEmissionMask('#half', image, 0.5, true, 2) "
             "return 'ok'"),
        "ok");
    auto* cache = ax::ParticleEmissionMaskCache::getInstance();
    // One point for each opaque pixel: 64 x 32 = 2048 from either source.
    EXPECT_EQ(cache->getEmissionMask("#fromImage").points.size(), 64u * 32u);
    EXPECT_EQ(cache->getEmissionMask("#fromFile").points.size(), 64u * 32u);
    EXPECT_EQ(cache->getEmissionMask("#half").points.size(), 0u);
    EXPECT_EQ(eval("local c = ax.ParticleEmissionMaskCache:getInstance() c:removeMask('#fromImage') "
                   "c:removeAllMasks() return 'ok'"),
              "ok");
    // Asking for a mask that was removed behaves like asking for one that was never baked: an
    // empty answer and no error.
    EXPECT_EQ(cache->getEmissionMask("#fromFile").points, cache->getEmissionMask("#none").points);

    // Emitters from new, never initialised, in the running scene for a few frames.
    EXPECT_EQ(
        eval("local scene = ax.Director:getInstance():getRunningScene() "
             "for _, cls in ipairs({'ParticleSystem', 'ParticleSystemQuad', 'ParticleSun', 'ParticleFire', "
             "'ParticleBatchNode'}) do local e = ax[cls]:new() scene:addChild(e) end "
             "local e = ax.ParticleSystemQuad:new() e:addParticles(5) e:simulate() e:updateParticleQuads() "
             "e:postStep() e:updateWithNoTime() scene:addChild(e) return e:getParticleCount()"),
        "0.0");
    // Two frames take the bare emitters through whatever the main loop does with nodes of a
    // running scene. There is nothing to compare; the test passes by getting through them.
    director->mainLoop(1.0f / 60.0f);
    director->mainLoop(1.0f / 60.0f);
    EXPECT_EQ(eval("ax.Director:getInstance():getRunningScene():removeAllChildren() return 'ok'"), "ok");
    // A last frame after the removal, so that anything still pointing to the removed emitters
    // would be met inside this test.
    director->mainLoop(1.0f / 60.0f);
}

// Counts that scripts choose, under a capped address space: refusals and failed allocations come
// back as false or nil, and the child lives on to print them.
TEST_F(ParticleBindingsTest, HugeCountsFailCleanlyUnderACappedAddressSpace)
{
    // The test body runs in two processes. The parent finds the variable unset and starts this
    // same test again with it set; the child takes this branch and leaves through _Exit, so it
    // never reaches runSelf and cannot start another child.
    if (std::getenv("VORN_PARTICLE_CAP_CHILD") != nullptr)
    {
        // 96 << 20 is 100,663,296 bytes. If the limit cannot be set, the child ends with status 2
        // and the parent's status check fails, so the test cannot pass without the cap.
        if (!vorn::test::capAddressSpace(size_t{96} << 20))
            std::_Exit(2);
        // The parts line up with the text the parent searches for: false, 0.0 and false from the
        // record, nil and nil from the two creators, 50.0 because the refused resize keeps the old
        // count, and true because adding 2147483647 particles stays within those 50.
        const std::string results =
            eval("local d = ax.ParticleData:new() return d:init(2147483647), d:getMaxCount(), "
                 "d:init(4000000)") +
            "|" +
            eval("return ax.ParticleSystemQuad:createWithTotalParticles(1000000), "
                 "ax.ParticleSystem:createWithTotalParticles(999999)") +
            "|" + eval("ps:setTotalParticles(1000000) return ps:getTotalParticles()") + "|" +
            eval("ps:addParticles(2147483647) ps:simulate(1e9, 1e9) return ps:getParticleCount() <= 50");
        std::printf("%s\n", results.c_str());
        // _Exit need not flush stdio buffers, so without this the result line could be lost when
        // the output goes to a pipe.
        std::fflush(stdout);
        std::_Exit(0);
    }
    // The particle buffers come from calloc: under the address sanitizer the child has it fail
    // as the C library does instead of ending the process (it means nothing elsewhere).
    const auto result = vorn::test::runSelf(
        "ASAN_OPTIONS=\"${ASAN_OPTIONS}:allocator_may_return_null=1\" VORN_PARTICLE_CAP_CHILD=1",
        "ParticleBindingsTest.HugeCountsFailCleanlyUnderACappedAddressSpace");
    // Status 0 means the child got as far as its own _Exit(0) and did not crash or end early under
    // the limit.
    ASSERT_EQ(result.status, 0) << result.output;
    // Searched for and not compared as a whole, since the child's output also carries log lines
    // and what the test runner prints.
    EXPECT_NE(result.output.find("false|0.0|false|nil|nil|50.0|true"), std::string::npos) << result.output;
    // Shows that at least one count got as far as a failed allocation, which the false and nil
    // results alone would not tell from an early refusal.
    EXPECT_NE(result.output.find("Particle system: not enough memory"), std::string::npos) << result.output;
}

} // namespace
