/*
 * Exercises the process-wide table of named settings: the values it holds from creation, lookups
 * with and without a default, overwriting, the text dump and recreation. getValue returns a
 * reference, either to the stored value or to the default the caller passed in, so the default has
 * to live as long as the result is used. Every test leaves through the fixture's TearDown, which
 * destroys the instance.
 */
#include "engine/base/Configuration.h"

#include "engine/base/Application.h"
#include "engine/base/Value.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class ConfigurationTest : public ::testing::Test
{
protected:
    // Without this, a value written by one test, such as the "DEBUG" build type, would still be
    // there when another test expects the original.
    void TearDown() override { ax::Configuration::destroyInstance(); }
};

TEST_F(ConfigurationTest, CreationWritesTheBuildFacts)
{
    ax::Configuration* configuration = ax::Configuration::getInstance();
    // A named object and not a temporary: the reference returned below may refer to it and is used
    // over several statements.
    const ax::Value missing;

    struct Case
    {
        const char* key;
        ax::Value expected;
    };
    const Case cases[] = {
        {"axon.version", ax::Value("axon-2.5.0-")},
        {"axon.compiled_with_profiler", ax::Value(false)},
        {"axon.compiled_with_gl_state_cache", ax::Value(true)},
        {"axon.build_type", ax::Value("RELEASE")},
        {"axon.simd", ax::Value("SSE41")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const ax::Value& value = configuration->getValue(c.key, missing);
        ASSERT_FALSE(value.isNull());
        // The type is compared as well as the text, so a string cannot pass for a boolean that
        // prints the same.
        EXPECT_EQ(value.getType(), c.expected.getType());
        EXPECT_EQ(value.asString(), c.expected.asString());
    }
    EXPECT_STREQ(ax::axonVersion(), "axon-2.5.0-");
}

TEST_F(ConfigurationTest, MissingAndMiscasedKeysGiveTheDefault)
{
    ax::Configuration* configuration = ax::Configuration::getInstance();
    const ax::Value sixty(60);
    const ax::Value& fps = configuration->getValue("axon.fps", sixty);
    // Comparing addresses shows that the caller's own object comes back, not a copy with an equal
    // value.
    EXPECT_EQ(&fps, &sixty);
    EXPECT_EQ(fps.asInt(), 60);

    const ax::Value fallback("none");
    EXPECT_EQ(&configuration->getValue("vendor", fallback), &fallback);
    EXPECT_EQ(&configuration->getValue("Vendor", fallback), &fallback);
    // This key exists in lower case, so getting the fallback proves that lookup respects case.
    EXPECT_EQ(&configuration->getValue("AXON.VERSION", fallback), &fallback);
    EXPECT_TRUE(configuration->getValue("logdir").isNull());
}

TEST_F(ConfigurationTest, CapabilitiesAreOffBeforeTheGpuIsKnown)
{
    ax::Configuration* configuration = ax::Configuration::getInstance();
    EXPECT_FALSE(configuration->supportsPVRTC());
    EXPECT_FALSE(configuration->supportsETC1());
    EXPECT_FALSE(configuration->supportsS3TC());
    EXPECT_FALSE(configuration->supportsASTC());
    EXPECT_FALSE(configuration->supportsNPOT());
    EXPECT_FALSE(configuration->supportsBGRA8888());
}

TEST_F(ConfigurationTest, SetValueInsertsAndOverwrites)
{
    ax::Configuration* configuration = ax::Configuration::getInstance();
    configuration->setValue("axon.fps", ax::Value(30));
    // The temporary default lives until the end of the full expression, which is long enough for
    // asInt.
    EXPECT_EQ(configuration->getValue("axon.fps", ax::Value(60)).asInt(), 30);
    // A key is not tied to the type it first held: text replaces the integer, and asInt then
    // parses "24" into 24.
    configuration->setValue("axon.fps", ax::Value("24"));
    EXPECT_EQ(configuration->getValue("axon.fps", ax::Value(60)).asInt(), 24);
    configuration->setValue("axon.build_type", ax::Value("DEBUG"));
    EXPECT_EQ(configuration->getValue("axon.build_type").asString(), "DEBUG");
}

TEST_F(ConfigurationTest, InfoDescribesEverySetting)
{
    ax::Configuration* configuration = ax::Configuration::getInstance();
    configuration->setValue("logdir", ax::Value("/tmp/logs/"));
    std::string info = configuration->getInfo();
    EXPECT_EQ(info.front(), '\n');
    for (const char* text : {"axon.version", "axon-2.5.0-", "axon.simd", "SSE41", "axon.build_type",
                             "RELEASE", "axon.compiled_with_profiler", "logdir", "/tmp/logs/"})
        EXPECT_NE(info.find(text), std::string::npos) << text;
}

TEST_F(ConfigurationTest, DestroyingStartsAfresh)
{
    // The instance is fetched anew in each statement, because a pointer taken before
    // destroyInstance must not be used after it.
    ax::Configuration::getInstance()->setValue("logsize", ax::Value(4));
    ax::Configuration::destroyInstance();
    EXPECT_TRUE(ax::Configuration::getInstance()->getValue("logsize").isNull());
    EXPECT_EQ(ax::Configuration::getInstance()->getValue("axon.build_type").asString(), "RELEASE");
}

} // namespace
