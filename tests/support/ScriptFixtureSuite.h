#pragma once

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::test
{

// A test suite whose fixtures a Python script writes once into a temporary directory before
// the suite's first test. Suite names the script through `static const char* fixtureScript()`;
// each suite keeps its own directory. Every test fails at once when the script failed.
template <class Suite>
class ScriptFixtureSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        fixtures = new TempDir();
        fixtures->write("make.py", Suite::fixtureScript());
        const CommandResult made =
            runCommand("cd " + shellQuote(fixtures->path()) + " && python3 make.py 2>&1");
        generated = made.status == 0;
        generatorOutput = made.output;
    }
    static void TearDownTestSuite()
    {
        delete fixtures;
        fixtures = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(generated) << "the fixture script failed:\n" << generatorOutput; }

    static std::string fixture(const std::string& name) { return TempDir::read(fixtures->file(name)); }

    static inline TempDir* fixtures = nullptr;
    static inline bool generated = false;
    static inline std::string generatorOutput;
};

} // namespace vorn::test
