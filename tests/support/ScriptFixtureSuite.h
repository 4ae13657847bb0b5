#pragma once

#include "tests/support/BuildTreeCache.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::test
{

// A test suite whose fixtures a Python script writes into a folder before the suite's first
// test. Suite names the script through `static const char* fixtureScript()` and a folder name
// through `static const char* fixtureName()`. The folder is made once per build tree and script
// (see buildTreeCache), not once per test process. Every test fails at once when the script
// failed, with the script's output.
template <class Suite>
class ScriptFixtureSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        generatorOutput.clear();
        const std::string script = Suite::fixtureScript();
        fixtureDir = buildTreeCache(
            Suite::fixtureName(), script,
            [&](const std::string& dir, std::string& error)
            {
                const CommandResult made =
                    runCommand("cd " + shellQuote(dir) + " && python3 -c " + shellQuote(script) + " 2>&1");
                error = made.output;
                return made.status == 0;
            },
            generatorOutput);
    }
    void SetUp() override
    {
        ASSERT_FALSE(fixtureDir.empty()) << "the fixture script failed:\n" << generatorOutput;
    }

    static std::string fixture(const std::string& name) { return TempDir::read(fixtureDir + name); }

    static inline std::string fixtureDir;
    static inline std::string generatorOutput;
};

} // namespace vorn::test
