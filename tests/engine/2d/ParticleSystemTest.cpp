/*
 * Checks a particle system from four sides: the random draws behind a birth, the reading of effect
 * files, the particle arrays, and the stepping of live particles. A system is built through
 * newSystem, through plainSystem, or by hand when the file initializer is the subject, and it is
 * then driven by addParticles, update or simulate. Outcomes are read back from getters, from the
 * particle arrays and from captured log lines. Seeds, captures and settings go in ahead of the
 * call that uses them, so the order of lines inside a test matters. The case with a huge particle
 * count runs in a child process, started by a second test that reads its output.
 */
#include "engine/2d/ParticleSystem.h"

#include "engine/base/Value.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{

using vorn::test::Owned;
using Factor = ax::backend::BlendFactor;
using Mode = ax::ParticleSystem::EmitterMode;

// Uses EXPECT rather than ASSERT because a fatal gtest assertion can only stand in a function
// returning void. A failed init is therefore reported, but the test goes on with the returned
// system.
Owned<ax::ParticleSystem> newSystem(int total)
{
    Owned<ax::ParticleSystem> system(new ax::ParticleSystem());
    EXPECT_TRUE(system->initWithTotalParticles(total));
    return system;
}

// A gravity-mode system with no randomness left: every variance 0.
Owned<ax::ParticleSystem> plainSystem(int total, float life)
{
    auto system = newSystem(total);
    system->setLife(life);
    // A negative duration keeps the emitter running without an end, so a test that wants it to
    // stop sets its own, as DurationStopsTheEmitter does with 0.
    system->setDuration(-1.0f);
    system->setPositionType(ax::ParticleSystem::PositionType::Grouped);
    return system;
}

// Reference values from tests/fixtures/particles/particle_reference.py (glibc rand through
// ctypes, SplitMix64 and xoshiro128** in Python).
TEST(ParticleSystemRandom, FirstDrawsMatchTheReferenceGenerator)
{
    struct Case
    {
        // The seed goes to std::srand, and the words are the first five that a system constructed
        // after that call must return, in order. They hold for glibc's rand, so another C library
        // would need other words.
        unsigned seed;
        std::array<uint32_t, 5> words;
    };
    const Case cases[] = {
        {1, {0xC5E43320u, 0x4D120082u, 0xAE2421D5u, 0x036CC3A7u, 0x212D59F8u}},
        {42, {0x9AB837B9u, 0xE7C126C8u, 0xB2E4F7C4u, 0x64E8AE08u, 0x70393835u}},
    };
    for (const Case& c : cases)
    {
        // Seeding comes before construction, and a new system is made for each seed, so that no
        // draw from the previous case shifts the sequence.
        std::srand(c.seed);
        Owned<ax::ParticleSystem> system(new ax::ParticleSystem());
        for (uint32_t expected : c.words)
            EXPECT_EQ(system->nextRandomWord(), expected) << "seed " << c.seed;
    }
}

// Pins the order in which random numbers are spent when several particles are born in one call:
// three lives, then three x values, then three y values. Drawing particle by particle would hand
// the same numbers to other fields and fail here, even though the spread of values would look the
// same.
TEST(ParticleSystemRandom, BirthDrawsLifeThenEveryXThenEveryY)
{
    std::srand(7);
    Owned<ax::ParticleSystem> system(new ax::ParticleSystem());
    ASSERT_TRUE(system->initWithTotalParticles(3));
    system->setLife(2.0f);
    system->setLifeVar(1.0f);
    system->setSourcePosition(ax::Vec2(3.0f, 4.0f));
    system->setPosVar(ax::Vec2(10.0f, 5.0f));
    system->addParticles(3);
    ASSERT_EQ(system->getParticleCount(), 3);
    // A value is the base plus the variance times a draw between -1 and 1. The first life,
    // 1.46997, is 2 + 1 * -0.53003; the first x, 6.13802, is 3 + 10 * 0.3138; the first y,
    // 7.14296, is 4 + 5 * 0.62859.
    const double life[] = {1.4699695110321045, 1.4231384992599487, 2.4095802307128906};
    const double px[] = {6.13801646232605, 7.295245409011841, 1.3132195472717285};
    const double py[] = {7.142956495285034, 7.197624683380127, 2.5853904485702515};
    const auto& d = system->getParticleData();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(d.lifetime[i], life[i], 1e-5);
        // At birth the remaining life equals the full lifetime; only later steps bring it down.
        EXPECT_NEAR(d.remainingLife[i], life[i], 1e-5);
        EXPECT_NEAR(d.posX[i], px[i], 1e-5);
        EXPECT_NEAR(d.posY[i], py[i], 1e-5);
    }
}

// Builds a gravity-mode dictionary with distinct values for most keys, so that a key read into the
// wrong property shows up. It names no texture, which leads to the warning checked by the first
// test that uses it.
ax::ValueMap fullGravityFile()
{
    ax::ValueMap m;
    // Takes the value by copy and moves it into the map; a key set twice would keep the later
    // value.
    auto set = [&](const char* key, ax::Value v) { m[key] = std::move(v); };
    set("maxParticles", ax::Value(40));
    set("angle", ax::Value(90.0f));
    set("angleVariance", ax::Value(10.0f));
    set("duration", ax::Value(-1.0f));
    set("blendFuncSource", ax::Value(770));
    set("blendFuncDestination", ax::Value(1));
    set("startColorRed", ax::Value(0.1f));
    set("startColorGreen", ax::Value(0.2f));
    set("startColorBlue", ax::Value(0.3f));
    set("startColorAlpha", ax::Value(0.4f));
    set("finishColorVarianceAlpha", ax::Value(0.5f));
    set("startParticleSize", ax::Value(32.0f));
    set("finishParticleSize", ax::Value(-1.0f));
    set("sourcePositionx", ax::Value(160.0f));
    set("sourcePositiony", ax::Value(240.0f));
    set("sourcePositionVariancex", ax::Value(7.0f));
    set("sourcePositionVariancey", ax::Value(8.0f));
    set("rotationStart", ax::Value(15.0f));
    set("rotationEndVariance", ax::Value(25.0f));
    set("emitterType", ax::Value(0));
    set("gravityx", ax::Value(1.0f));
    set("gravityy", ax::Value(-2.0f));
    set("speed", ax::Value(60.0f));
    set("speedVariance", ax::Value(6.0f));
    set("radialAcceleration", ax::Value(3.0f));
    set("radialAccelVariance", ax::Value(0.5f));
    set("tangentialAcceleration", ax::Value(4.0f));
    set("tangentialAccelVariance", ax::Value(0.25f));
    set("rotationIsDir", ax::Value(true));
    set("particleLifespan", ax::Value(2.0f));
    set("particleLifespanVariance", ax::Value(0.5f));
    set("yCoordFlipped", ax::Value(-1));
    return m;
}

TEST(ParticleSystemFile, GravityKeysAreReadAndTheSourceMovesTheNode)
{
    // The capture has to exist before the dictionary is read, since the warning is logged during
    // that call.
    vorn::test::LogCapture log;
    Owned<ax::ParticleSystem> system(new ax::ParticleSystem());
    ASSERT_TRUE(system->initWithDictionary(fullGravityFile()));
    EXPECT_EQ(system->getTotalParticles(), 40);
    EXPECT_FLOAT_EQ(system->getAngle(), 90.0f);
    EXPECT_FLOAT_EQ(system->getAngleVar(), 10.0f);
    EXPECT_FLOAT_EQ(system->getDuration(), -1.0f);
    // Source 770 and destination 1 are read as SRC_ALPHA and ONE, the pair that counts as
    // additive.
    EXPECT_TRUE(system->isBlendAdditive());
    EXPECT_FLOAT_EQ(system->getStartColor().b, 0.3f);
    EXPECT_FLOAT_EQ(system->getEndColorVar().a, 0.5f);
    EXPECT_FLOAT_EQ(system->getStartSize(), 32.0f);
    EXPECT_FLOAT_EQ(system->getEndSize(), -1.0f);
    // By default the file's source position moves the node itself and the emitter offset stays at
    // zero. The variance still belongs to the emitter, so it is found in getPosVar.
    EXPECT_EQ(system->getPosition(), ax::Vec2(160.0f, 240.0f));
    EXPECT_EQ(system->getSourcePosition(), ax::Vec2(0.0f, 0.0f));
    EXPECT_EQ(system->getPosVar(), ax::Vec2(7.0f, 8.0f));
    EXPECT_FLOAT_EQ(system->getStartSpin(), 15.0f);
    EXPECT_FLOAT_EQ(system->getEndSpinVar(), 25.0f);
    EXPECT_EQ(system->getEmitterMode(), Mode::Gravity);
    EXPECT_EQ(system->getGravity(), ax::Vec2(1.0f, -2.0f));
    EXPECT_FLOAT_EQ(system->getSpeedVar(), 6.0f);
    EXPECT_FLOAT_EQ(system->getRadialAccelVar(), 0.5f);
    EXPECT_FLOAT_EQ(system->getTangentialAccel(), 4.0f);
    EXPECT_TRUE(system->getRotationIsDir());
    EXPECT_FLOAT_EQ(system->getLifeVar(), 0.5f);
    // The file has no rate of its own: it follows from the particle count divided by the lifespan,
    // here 40 / 2 = 20 per second. The life variance of 0.5 plays no part in it.
    EXPECT_FLOAT_EQ(system->getEmissionRate(), 20.0f);
    EXPECT_EQ(system->getYCoordFlipped(), -1);
    // A file without a texture is still accepted: init returned true above, and the gap is only
    // reported in the log.
    EXPECT_TRUE(log.contains("axon: Warning: ParticleSystemQuad system without a texture"));
}

TEST(ParticleSystemFile, SourcePositionGoesToTheEmitterWhenNotCompatible)
{
    Owned<ax::ParticleSystem> system(new ax::ParticleSystem());
    // The flag is consulted while the dictionary is read, so it must be set before init. With it
    // off, the same file leaves the node at the origin and puts (160, 240) into the emitter
    // offset.
    system->setSourcePositionCompatible(false);
    ASSERT_TRUE(system->initWithDictionary(fullGravityFile()));
    EXPECT_EQ(system->getPosition(), ax::Vec2(0.0f, 0.0f));
    EXPECT_EQ(system->getSourcePosition(), ax::Vec2(160.0f, 240.0f));
}

// Under the name "fire" the radius 80.75 becomes 80 and the rotation 45.5 becomes 45, while the
// first row keeps both fractions. The variances 2.5 and 1.5 keep theirs in both rows, so the
// whole-number reading covers the main values and not the variances.
TEST(ParticleSystemFile, RadiusKeysReadAsIntegersUnderAConfigName)
{
    struct Case
    {
        const char* configName;
        float startRadius, endRadius, rotate;
    };
    const Case cases[] = {{"", 80.75f, -1.0f, 45.5f}, {"fire", 80.0f, -1.0f, 45.0f}};
    for (const Case& c : cases)
    {
        ax::ValueMap m;
        m["maxParticles"] = ax::Value(5);
        m["configName"] = ax::Value(c.configName);
        m["emitterType"] = ax::Value(1);
        m["maxRadius"] = ax::Value(80.75f);
        m["maxRadiusVariance"] = ax::Value(2.5f);
        // An end radius of -1 must come through as -1 in both rows, neither clamped to zero nor
        // replaced by the start radius.
        m["minRadius"] = ax::Value(-1.0f);
        m["rotatePerSecond"] = ax::Value(45.5f);
        m["rotatePerSecondVariance"] = ax::Value(1.5f);
        m["particleLifespan"] = ax::Value(1.0f);
        Owned<ax::ParticleSystem> system(new ax::ParticleSystem());
        ASSERT_TRUE(system->initWithDictionary(m)) << c.configName;
        EXPECT_EQ(system->getEmitterMode(), Mode::Radius);
        EXPECT_FLOAT_EQ(system->getStartRadius(), c.startRadius) << c.configName;
        EXPECT_FLOAT_EQ(system->getStartRadiusVar(), 2.5f);
        EXPECT_FLOAT_EQ(system->getEndRadius(), c.endRadius);
        EXPECT_FLOAT_EQ(system->getRotatePerSecond(), c.rotate) << c.configName;
        EXPECT_FLOAT_EQ(system->getRotatePerSecondVar(), 1.5f);
    }
}

// Covers how the two blend numbers of a file become factors, and which pair counts as additive.
// Under the name "x" a float source loses its fraction first, so 770.9 is read as 770 and gives
// SRC_ALPHA. Additive means exactly SRC_ALPHA with ONE: the row with ONE and ONE adds colours too,
// yet isBlendAdditive is false for it.
TEST(ParticleSystemFile, BlendPairsFollowTheFileAndTheTexture)
{
    struct Case
    {
        const char* configName;
        // Kept as a Value and not as an int, so that a row can hand over an integer, a fraction,
        // an infinity or NaN just as a file could.
        ax::Value source;
        int destination;
        Factor src, dst;
        bool additive;
    };
    const Case cases[] = {
        {"", ax::Value(1), 771, Factor::ONE, Factor::ONE_MINUS_SRC_ALPHA, false},
        {"x", ax::Value(1.0f), 771, Factor::ONE, Factor::ONE_MINUS_SRC_ALPHA, false},
        {"x", ax::Value(770.9f), 1, Factor::SRC_ALPHA, Factor::ONE, true},
        {"", ax::Value(1), 1, Factor::ONE, Factor::ONE, false},
        // Floats beyond int's range, or NaN, are held to it rather than converted as they are.
        {"x", ax::Value(std::numeric_limits<float>::infinity()), 1, Factor::ONE, Factor::ONE, false},
        {"x", ax::Value(-1e30f), 1, Factor::ONE, Factor::ONE, false},
        {"x", ax::Value(std::numeric_limits<float>::quiet_NaN()), 1, Factor::ZERO, Factor::ONE, false},
    };
    for (const Case& c : cases)
    {
        ax::ValueMap m;
        m["maxParticles"] = ax::Value(1);
        m["configName"] = ax::Value(c.configName);
        m["blendFuncSource"] = c.source;
        m["blendFuncDestination"] = ax::Value(c.destination);
        Owned<ax::ParticleSystem> system(new ax::ParticleSystem());
        ASSERT_TRUE(system->initWithDictionary(m));
        EXPECT_EQ(system->getBlendFunc().src, c.src) << c.destination;
        EXPECT_EQ(system->getBlendFunc().dst, c.dst) << c.destination;
        EXPECT_EQ(system->isBlendAdditive(), c.additive);
    }
    // Switching additive blending off does not bring back an earlier pair; it sets ONE with
    // ONE_MINUS_SRC_ALPHA.
    auto system = newSystem(1);
    system->setBlendAdditive(true);
    EXPECT_TRUE(system->isBlendAdditive());
    system->setBlendAdditive(false);
    EXPECT_EQ(system->getBlendFunc(), (ax::BlendFunc{Factor::ONE, Factor::ONE_MINUS_SRC_ALPHA}));
}

// Separates two kinds of bad input. An unknown emitter type or a negative count makes init return
// false and writes a log line. Values of the wrong type and a file that isn't there still return
// true, but leave a system with room for 0 particles, so a caller can't tell these from a good
// file by the return value alone.
TEST(ParticleSystemFile, BadFilesFailOrGiveAnEmptySystem)
{
    vorn::test::LogCapture log;
    ax::ValueMap unknownType;
    unknownType["maxParticles"] = ax::Value(3);
    unknownType["emitterType"] = ax::Value(2);
    Owned<ax::ParticleSystem> a(new ax::ParticleSystem());
    EXPECT_FALSE(a->initWithDictionary(unknownType));
    EXPECT_TRUE(log.contains("emitterType 2"));

    ax::ValueMap negative;
    negative["maxParticles"] = ax::Value(-5);
    Owned<ax::ParticleSystem> b(new ax::ParticleSystem());
    EXPECT_FALSE(b->initWithDictionary(negative));
    EXPECT_TRUE(log.contains("Particle system: not enough memory"));
    // The factory turns the failed init into a null pointer, so its callers test for null and not
    // for false.
    EXPECT_EQ(ax::ParticleSystem::createWithTotalParticles(-1), nullptr);

    ax::ValueMap wrongTypes;
    // Text that is no number counts as 0 particles, and a map given for the angle must not make
    // the read fail.
    wrongTypes["maxParticles"] = ax::Value("many");
    wrongTypes["angle"] = ax::Value(ax::ValueMap{});
    Owned<ax::ParticleSystem> c(new ax::ParticleSystem());
    EXPECT_TRUE(c->initWithDictionary(wrongTypes));
    EXPECT_EQ(c->getTotalParticles(), 0);

    vorn::test::TempDir dir;
    Owned<ax::ParticleSystem> missing(new ax::ParticleSystem());
    EXPECT_TRUE(missing->initWithFile(dir.file("none.plist")));
    EXPECT_EQ(missing->getTotalParticles(), 0);
    EXPECT_EQ(missing->getTexture(), nullptr);
}

// A small file may ask for any number of particles: past a million the factory gives null
// with one line and allocates nothing. In a child under an address-space cap, so that a
// count let through fails there instead of taking gigabytes.
TEST(ParticleSystemFile, CountsPastTheLimitAreRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    // Runs this same test program again for the single child test. The environment variable is
    // what lets that test do its work instead of skipping.
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_PARTICLE_COUNT_CHILD=1", "ParticleSystemFileChild.CountsPastTheLimit");
    EXPECT_EQ(child.status, 0) << child.output;
    // The exit status alone proves too little: gtest also exits with 0 when the test was skipped
    // or when no test matched the name. The text for one passed test shows that the child really
    // ran.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(ParticleSystemFileChild, CountsPastTheLimit)
{
    // In an ordinary run of the whole program the variable is unset, so the cap is never put on
    // the process that also runs the other tests.
    if (std::getenv("VORN_PARTICLE_COUNT_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of CountsPastTheLimitAreRefused";
    vorn::test::TempDir dir;
    const std::string path = dir.file("many.plist");
    // The script uses double quotes inside because the shell wraps it in single quotes. The path
    // travels as an argument, not as part of the Python code.
    const std::string command = "python3 -c 'import plistlib,sys\n"
                                "plistlib.dump({\"maxParticles\":50000000,\"particleLifespan\":1.0},"
                                "open(sys.argv[1],\"wb\"))' '" +
                                path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // 64u << 20 is 64 MiB. A single four-byte field for 50,000,000 particles takes 200,000,000
    // bytes, so an allocation of that size can't fit. The plist is written first, so that python3
    // starts without the cap.
    ASSERT_TRUE(vorn::test::capAddressSpace(64u << 20));

    vorn::test::LogCapture log;
    EXPECT_EQ(ax::ParticleSystem::create(path), nullptr);
    // One past the limit is the smallest count that must be refused; the logged "at most 1000000"
    // shows that the limit itself is still allowed. This covers the factory that takes a count,
    // the line above the one that takes a file.
    EXPECT_EQ(ax::ParticleSystem::createWithTotalParticles(ax::ParticleSystem::kMaxParticles + 1), nullptr);
    EXPECT_EQ(log.count("Particle system: 50000000 particles refused (at most 1000000)"), 1u) << log.text();
    EXPECT_EQ(log.count("Particle system: 1000001 particles refused (at most 1000000)"), 1u) << log.text();
}

// Reads a file made by another plist writer, so the parser is not merely checked against the
// engine's own idea of the format. The folder is created first because the plist goes into a
// subfolder.
TEST(ParticleSystemFile, PlistWrittenByPythonIsRead)
{
    vorn::test::TempDir dir;
    const std::string path = dir.file("effects/smoke.plist");
    const std::string command = "mkdir -p '" + dir.file("effects") +
                                "' && python3 -c 'import plistlib,sys\n"
                                "d={\"maxParticles\":12,\"configName\":\"\",\"angle\":45.0,\"duration\":-1.0,"
                                "\"emitterType\":0,\"speed\":30.0,\"particleLifespan\":3.0,"
                                "\"finishParticleSize\":-1.0,\"rotationIsDir\":True}\n"
                                "plistlib.dump(d,open(sys.argv[1],\"wb\"))' '" +
                                path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Owned<ax::ParticleSystem> system(new ax::ParticleSystem());
    ASSERT_TRUE(system->initWithFile(path));
    EXPECT_EQ(system->getResourceFile(), path);
    EXPECT_EQ(system->getTotalParticles(), 12);
    EXPECT_FLOAT_EQ(system->getAngle(), 45.0f);
    EXPECT_FLOAT_EQ(system->getSpeed(), 30.0f);
    // 12 particles over a life of 3 seconds give 4 per second.
    EXPECT_FLOAT_EQ(system->getEmissionRate(), 4.0f);
    EXPECT_TRUE(system->getRotationIsDir());
}

TEST(ParticleSystemStorage, OptionalGroupsAndBadSlots)
{
    auto system = newSystem(4);
    // A reference, not a copy, so the checks below see the arrays change as the setters are
    // called.
    const auto& d = system->getParticleData();
    system->setSpawnFadeIn(0.0f);
    EXPECT_FALSE(d.fadeAllocated);
    system->setSpawnFadeIn(0.5f);
    ASSERT_TRUE(d.fadeAllocated);
    // Remembers the address of the fade array. The variance setter must find the group already
    // allocated and leave it in place; a second allocation would lose the fade state of live
    // particles.
    const float* fade = d.fadeDuration;
    system->setSpawnFadeInVar(0.2f);
    EXPECT_EQ(d.fadeDuration, fade);
    EXPECT_FLOAT_EQ(system->getSpawnFadeInVar(), 0.2f);
    system->useHSV(true);
    EXPECT_TRUE(system->isHSV());
    system->useHSV(false);
    EXPECT_FALSE(system->isHSV());
    // Switching HSV off also gives up its arrays, so code reading hueShift must check for null
    // first.
    EXPECT_EQ(d.hueShift, nullptr);

    ax::ParticleData data;
    EXPECT_FALSE(data.init(-1));
    ASSERT_TRUE(data.init(2));
    data.posX[0] = 5.0f;
    // The destination comes first: slot 0 is copied into slot 1. With room for 2 the valid slots
    // are 0 and 1, and a call with either index outside that range does nothing.
    data.copyParticle(1, 0);
    EXPECT_FLOAT_EQ(data.posX[1], 5.0f);
    data.copyParticle(2, 0);
    data.copyParticle(0, -1);
    data.copyParticle(-3, 7);
    EXPECT_FLOAT_EQ(data.posX[0], 5.0f);
    EXPECT_EQ(data.getMaxCount(), 2);
}

// At 10 per second one particle is due every 0.1 s. A step of 0.25 emits 2 and carries 0.05 over.
// The next step makes 0.05 + 0.8 = 0.85, which emits 8 and fills the pool of 10. The long life of
// 100 s keeps deaths out of the counts.
TEST(ParticleSystemStep, EmissionCountsAndCaps)
{
    auto system = plainSystem(10, 100.0f);
    system->setEmissionRate(10.0f);
    system->update(0.25f);
    EXPECT_EQ(system->getParticleCount(), 2);
    EXPECT_NEAR(system->getEmitCounter(), 0.05f, 1e-6f);

    system->update(0.8f);
    EXPECT_EQ(system->getParticleCount(), 10);
    // Time must not pile up while the pool is full, or a burst would follow as soon as places came
    // free.
    const float owed = system->getEmitCounter();
    system->update(0.01f);
    EXPECT_EQ(system->getParticleCount(), 10);
    EXPECT_FLOAT_EQ(system->getEmitCounter(), owed) << "a full pool stops the counter";

    // Shrinking the pool below the live count cuts the live particles down to the new total, from
    // 10 to 6.
    system->setTotalParticles(6);
    system->update(0.01f);
    EXPECT_EQ(system->getParticleCount(), 6);

    // With no emission rate set, update emits nothing however long the step is, but addParticles
    // still works. Other tests rely on this to follow exactly the particles they added.
    auto silent = plainSystem(5, 1.0f);
    silent->update(1.0f);
    EXPECT_EQ(silent->getParticleCount(), 0);
    silent->addParticles(3);
    EXPECT_EQ(silent->getParticleCount(), 3);
}

TEST(ParticleSystemStep, NegativeCountsAddNothing)
{
    auto system = plainSystem(5, 1.0f);
    system->addParticles(2);
    system->addParticles(-3);
    EXPECT_EQ(system->getParticleCount(), 2);
    system->addParticles(0);
    EXPECT_EQ(system->getParticleCount(), 2);
    // A request beyond the free room is cut to fit: 2 live plus 10 asked for gives 5, the size of
    // the pool.
    system->addParticles(10);
    EXPECT_EQ(system->getParticleCount(), 5);
}

TEST(ParticleSystemStep, ResetKillsEveryLiveParticleAtTheNextStep)
{
    auto system = plainSystem(5, 10.0f);
    system->addParticles(4);
    system->resetSystem();
    // A step of zero seconds proves that the reset ends the particles and not the passing of time,
    // since they have 10 seconds to live. The emitter is left active for a new run.
    system->update(0.0f);
    EXPECT_EQ(system->getParticleCount(), 0);
    EXPECT_TRUE(system->isActive());
}

// A step emits before it checks the duration. At 100 per second a step of 0.025 still gives 2
// particles although the duration is 0; then the emitter stops and its elapsed time goes back to
// 0.
TEST(ParticleSystemStep, DurationStopsTheEmitter)
{
    auto system = plainSystem(5, 10.0f);
    system->setDuration(0.0f);
    system->setEmissionRate(100.0f);
    system->update(0.025f);
    EXPECT_FALSE(system->isActive());
    EXPECT_FLOAT_EQ(system->getElapsed(), 0.0f);
    EXPECT_EQ(system->getParticleCount(), 2);
}

// Both halves run ten steps of 0.1, one second in total, with lives long enough that the particle
// survives. The radius case can be done by hand: the radius shrinks from 50 to 10 over 4 s and is
// 40 after one; the angle goes from 30 to 120 degrees; x is -cos(120) * 40 = 20 and y is -sin(120)
// * 40 = -34.641.
TEST(ParticleSystemStep, GravityAndRadiusMotionMatchTheReference)
{
    auto gravity = plainSystem(1, 5.0f);
    gravity->setSourcePosition(ax::Vec2(10.0f, 0.0f));
    gravity->setAngle(90.0f);
    gravity->setSpeed(20.0f);
    gravity->setGravity(ax::Vec2(0.0f, -10.0f));
    gravity->setRadialAccel(5.0f);
    gravity->setTangentialAccel(3.0f);
    gravity->addParticles(1);
    for (int i = 0; i < 10; ++i)
        gravity->update(0.1f);
    ASSERT_EQ(gravity->getParticleCount(), 1);
    EXPECT_NEAR(gravity->getParticleData().posX[0], 11.732194194435186, 1e-4);
    EXPECT_NEAR(gravity->getParticleData().posY[0], 17.035539880218302, 1e-4);

    auto radius = plainSystem(1, 4.0f);
    radius->setEmitterMode(Mode::Radius);
    radius->setStartRadius(50.0f);
    radius->setEndRadius(10.0f);
    radius->setAngle(30.0f);
    radius->setRotatePerSecond(90.0f);
    radius->addParticles(1);
    for (int i = 0; i < 10; ++i)
        radius->update(0.1f);
    EXPECT_NEAR(radius->getParticleData().posX[0], 19.999999999999993, 1e-4);
    EXPECT_NEAR(radius->getParticleData().posY[0], -34.64101615137755, 1e-4);
}

TEST(ParticleSystemStep, UnitDistanceAndFlippedMotion)
{
    auto system = plainSystem(1, 5.0f);
    // The point (0.6, 0.8) lies exactly 1 from the origin, so it is its own outward direction. A
    // radial acceleration of 10 over one second must give the velocity (6, 8); leaving the
    // acceleration out at this distance would give (0, 0).
    system->setSourcePosition(ax::Vec2(0.6f, 0.8f));
    system->setRadialAccel(10.0f);
    system->addParticles(1);
    system->update(1.0f);
    const auto& d = system->getParticleData();
    EXPECT_NEAR(d.velocityX[0], 6.0f, 1e-5f);
    EXPECT_NEAR(d.velocityY[0], 8.0f, 1e-5f);

    ax::ValueMap m;
    m["maxParticles"] = ax::Value(1);
    m["yCoordFlipped"] = ax::Value(-1);
    m["speed"] = ax::Value(10.0f);
    m["angle"] = ax::Value(0.0f);
    m["particleLifespan"] = ax::Value(5.0f);
    Owned<ax::ParticleSystem> flipped(new ax::ParticleSystem());
    ASSERT_TRUE(flipped->initWithDictionary(m));
    // Reading the file set a rate of 1 / 5 per second. Clearing it leaves the particle added by
    // hand as the only one.
    flipped->setEmissionRate(0.0f);
    flipped->setPositionType(ax::ParticleSystem::PositionType::Grouped);
    flipped->addParticles(1);
    flipped->update(0.5f);
    // A flip of -1 reverses x as well as y: speed 10 at angle 0 for 0.5 s ends at -5 instead of 5.
    EXPECT_NEAR(flipped->getParticleData().posX[0], -5.0f, 1e-5f);
}

// At 30 frames per second a frame lasts about 0.0333 s. The first 0.02 is too short and only gets
// saved up. The second brings the sum to 0.04, and the step uses that whole sum, not one frame:
// life drops to 4.96 and x becomes 10 * 0.04 = 0.4.
TEST(ParticleSystemStep, FixedRateWaitsForAWholeFrame)
{
    auto system = plainSystem(1, 5.0f);
    system->setSpeed(10.0f);
    system->setFixedFPS(30.0f);
    system->addParticles(1);
    system->update(0.02f);
    EXPECT_FLOAT_EQ(system->getParticleData().remainingLife[0], 5.0f);
    system->update(0.02f);
    EXPECT_NEAR(system->getParticleData().remainingLife[0], 4.96f, 1e-5f);
    EXPECT_NEAR(system->getParticleData().posX[0], 0.4f, 1e-5f);
}

TEST(ParticleSystemStep, RetirementMovesTheLastLiveParticleIn)
{
    auto system = plainSystem(4, 1.0f);
    system->addParticles(4);
    // The getter gives a const view, so the cast is what allows the test to set a different
    // remaining life in each slot.
    auto& d = const_cast<ax::ParticleData&>(system->getParticleData());
    const float lives[] = {0.05f, 3.0f, 0.05f, 2.0f};
    for (int i = 0; i < 4; ++i)
        d.remainingLife[i] = lives[i];
    // After the step the lives are -0.05, 2.9, -0.05 and 1.9. Slot 0 is dead and takes the last
    // live one, 1.9, from slot 3; slot 2 is then last and just drops off. Two remain, as 1.9 and
    // 2.9, so the order of particles is not kept.
    system->update(0.1f);
    ASSERT_EQ(system->getParticleCount(), 2);
    EXPECT_NEAR(d.remainingLife[0], 1.9f, 1e-5f);
    EXPECT_NEAR(d.remainingLife[1], 2.9f, 1e-5f);
}

// The only particle lives 0.5 s and dies in the step of 1 s. An empty system then detaches itself
// from its parent, although its endless duration never stopped the emitter. The test's own handle
// keeps the system alive, so it can still be asked for its parent afterwards.
TEST(ParticleSystemStep, AutoRemoveTakesTheNodeFromItsParent)
{
    auto parent = vorn::test::newNode();
    auto system = plainSystem(1, 0.5f);
    system->setAutoRemoveOnFinish(true);
    system->setSpeed(10.0f);
    parent->addChild(system.get());
    system->addParticles(1);
    system->update(1.0f);
    EXPECT_EQ(system->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

// Times and rates that never count down, or that ask for more than a million updates, are
// refused with one line and change nothing.
TEST(ParticleSystemStep, SimulateRefusesEndlessAndHugeRuns)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float seconds;
        float frameRate;
        const char* line;
    } cases[] = {
        {1.0f, -5.0f, "simulate(1, -5) refused"},   {1e7f, 30.0f, "simulate(10000000, 30) refused"},
        {inf, 30.0f, "simulate(inf, 30) refused"},  {1.0f, 1e9f, "simulate(1, 1000000000) refused"},
        {-5.0f, 30.0f, "simulate(-5, 30) refused"}, {0.0f, 30.0f, "simulate(0, 30) refused"},
        {1.0f, 0.0f, "simulate(1, 0) refused"},     {nan, 30.0f, "simulate(nan, 30) refused"},
        {1.0f, inf, "simulate(1, inf) refused"},    {1000.5f, 1000.0f, "simulate(1000.5, 1000) refused"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        auto system = plainSystem(100, 100.0f);
        system->setEmissionRate(10.0f);
        // Created after the system is set up, so that the count of one line below covers the call
        // to simulate alone.
        vorn::test::LogCapture log;
        system->simulate(c.seconds, c.frameRate);
        EXPECT_EQ(log.count(c.line), 1u) << log.text();
        EXPECT_EQ(log.lines().size(), 1u) << log.text();
        EXPECT_EQ(system->getParticleCount(), 0);
        EXPECT_EQ(system->getElapsed(), 0.0f);
    }

    // Life and variance 0 make the default time 0: refused as well.
    auto system = plainSystem(100, 0.0f);
    vorn::test::LogCapture log;
    // Here -1 asks for the default time, unlike the -5 in the table, which is refused as given.
    // The log line names 0 because it shows the time after the default was put in.
    system->simulate(-1.0f, 30.0f);
    EXPECT_EQ(log.count("simulate(0, 30) refused"), 1u) << log.text();
}

TEST(ParticleSystemStep, SimulateStepsAtTheFrameRate)
{
    auto system = plainSystem(100, 100.0f);
    system->setEmissionRate(10.0f);
    // One second at 10 frames per second is ten steps of 0.1, and a rate of 10 gives one birth in
    // a step.
    system->simulate(1.0f, 10.0f);
    EXPECT_EQ(system->getParticleCount(), 10);
    // The ten old particles die at the first step; the counter's carry may add one more.
    system->resimulate(0.5f, 10.0f);
    EXPECT_GE(system->getParticleCount(), 5);
    EXPECT_LE(system->getParticleCount(), 6);
    // The margin is a little over one step of 0.1, so one step more or less is accepted.
    EXPECT_NEAR(system->getElapsed(), 0.5f, 0.11f);
}

} // namespace
