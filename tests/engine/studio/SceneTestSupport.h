#pragma once

#include "engine/studio/AxonLoader.h"
#include "engine/studio/ComponentSource.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vorn::test
{

// Scene files and their pieces made by outside tools: JSON text through Python's json (which
// keeps the members in the order written, so the binary twin has them at the positions the
// readers expect), and the binary twin through the standard-library writer of the binary form.
class SceneFileTest : public StudioTest
{
protected:
    // Writes `json` (JSON text) as `stem`.json and `stem`.csb; returns the JSON file's path.
    std::string writeSceneFile(const std::string& stem, const std::string& json, const std::string& flags = "")
    {
        const std::string source = dir.write(stem + ".source", json);
        const std::string jsonPath = dir.file(stem + ".json");
        const auto dumped =
            runCommand("python3 -c " +
                       shellQuote("import json, sys; json.dump(json.load(open(sys.argv[1])), open(sys.argv[2], 'w'))") +
                       " " + shellQuote(source) + " " + shellQuote(jsonPath) + " 2>&1");
        EXPECT_EQ(dumped.status, 0) << dumped.output;
        const auto written =
            runCommand("python3 " + shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio/axon_writer.py") + " " +
                       shellQuote(source) + " " + shellQuote(dir.file(stem + ".csb")) + " " + flags + " 2>&1");
        EXPECT_EQ(written.status, 0) << written.output;
        return jsonPath;
    }

    static std::string csbOf(const std::string& jsonPath) { return jsonPath.substr(0, jsonPath.size() - 5) + ".csb"; }

    // Copies an outside file into the test's folder under `name`.
    std::string copyIn(const std::string& from, const std::string& name)
    {
        const std::string to = dir.file(name);
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    // A binary entry held open: the root object's members as a component's source.
    struct BinaryEntry
    {
        std::string bytes;
        std::unique_ptr<axstudio::AxonLoader> loader = std::make_unique<axstudio::AxonLoader>();
        axstudio::ComponentSource source;
    };

    BinaryEntry binaryEntry(const std::string& csbPath)
    {
        BinaryEntry entry;
        entry.bytes = TempDir::read(csbPath);
        EXPECT_TRUE(entry.loader->attachBuffer(entry.bytes.data(), entry.bytes.size())) << csbPath;
        axstudio::stExpAxonNode* root = entry.loader->getRootNode();
        if (root != nullptr)
        {
            entry.source.axonNode = root->getChildArray(entry.loader.get());
            entry.source.axonLoader = entry.loader.get();
            entry.source.axonMemberCount = root->getChildCount();
        }
        return entry;
    }
};

} // namespace vorn::test
