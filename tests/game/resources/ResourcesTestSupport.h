#pragma once

#include "engine/base/FileUtils.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vorn::test
{

// A fresh FileUtils rooted in a temp folder, and Python to write the fixtures.
class ResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ax::FileUtils::destroyInstance();
        files = ax::FileUtils::getInstance();
        files->setDefaultResourceRootPath(dir.path());
        files->setWritablePath(dir.path());
        files->setSearchPaths({});
    }
    void TearDown() override { ax::FileUtils::destroyInstance(); }

    // Runs Python with the folder as its working directory; its output without the last
    // line break.
    std::string python(const std::string& code) const
    {
        const auto result =
            runCommand("cd " + shellQuote(dir.path()) + " && python3 -c " + shellQuote(code) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        std::string out = result.output;
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // Writes the Python value as JSON (json.dumps with the given arguments) to the file.
    std::string writeJson(const std::string& name, const std::string& value,
                          const std::string& dumpArguments = "") const
    {
        writeJsonFiles({{name, value}}, dumpArguments);
        return dir.file(name);
    }

    // Several files in one Python run: name, Python value.
    void writeJsonFiles(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& dumpArguments = "") const
    {
        std::string code = "import json, os\n";
        for (const auto& [name, value] : files)
            code += "os.makedirs(os.path.dirname(" + pyText(dir.file(name)) + "), exist_ok=True)\nopen(" +
                    pyText(dir.file(name)) + ", 'w', encoding='utf-8').write(json.dumps(" + value +
                    (dumpArguments.empty() ? "" : ", " + dumpArguments) + "))\n";
        python(code);
    }

    static std::string pyText(const std::string& text) { return "'''" + text + "'''"; }

    TempDir dir;
    ax::FileUtils* files = nullptr;
};

} // namespace vorn::test
