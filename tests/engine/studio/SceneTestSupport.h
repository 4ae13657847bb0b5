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

// A game object with its members at the binary form's positions: class name at 1, children
// at 12, components at 13. `tag` empty leaves the tag out (a filler keeps the positions).
inline std::string sceneObject(const std::string& name, const std::string& tag, const std::string& components,
                               const std::string& children, const std::string& more = "",
                               const std::string& className = "AXNode")
{
    const std::string tagMember = tag.empty() ? R"("notag": 0)" : R"("objecttag": )" + tag;
    return R"({"__type": "GameObject", "classname": ")" + className + R"(", "name": ")" + name +
           R"(", "x": 10.5, "y": -4, "visible": 1, )" + tagMember +
           R"(, "zorder": 2, "scalex": 1.5, "scaley": 0.5, "rotation": 30, "layerid": 0, "gameobjects": [)" +
           children + R"(], "components": [)" + components + "]" + more + "}";
}

// A root with its members at the binary form's positions: children at 11, triggers at 13,
// components at 15.
inline std::string sceneRoot(const std::string& components, const std::string& children,
                             const std::string& triggers = "", const std::string& className = "AXNode")
{
    return R"({"__type": "Scene", "classname": ")" + className +
           R"(", "name": "scene", "x": 0, "y": 0, "visible": 1, "objecttag": 1, "zorder": 0, "scalex": 1,
           "scaley": 1, "rotation": 0, "gameobjects": [)" +
           children + R"(], "CanvasSize": {"_width": 960, "_height": 640}, "Triggers": [)" + triggers +
           R"(], "version": "1.0", "components": [)" + components + "]}";
}

// Scene files and their pieces made by outside tools: JSON text through Python's json (which
// keeps the members in the order written, so the binary twin has them at the positions the
// readers expect), and the binary twin through the standard-library writer of the binary form.
class SceneFileTest : public StudioTest
{
protected:
    // Writes `json` (JSON text) as `stem`.json and `stem`.csb; returns the JSON file's path.
    std::string writeSceneFile(const std::string& stem, const std::string& json,
                               const std::string& flags = "")
    {
        const std::string source = dir.write(stem + ".source", json);
        const std::string jsonPath = dir.file(stem + ".json");
        const auto dumped = runCommand(
            "python3 -c " +
            shellQuote("import json, sys; json.dump(json.load(open(sys.argv[1])), open(sys.argv[2], 'w'))") +
            " " + shellQuote(source) + " " + shellQuote(jsonPath) + " 2>&1");
        EXPECT_EQ(dumped.status, 0) << dumped.output;
        const auto written = runCommand(
            "python3 " + shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio/axon_writer.py") + " " +
            shellQuote(source) + " " + shellQuote(dir.file(stem + ".csb")) + " " + flags + " 2>&1");
        EXPECT_EQ(written.status, 0) << written.output;
        return jsonPath;
    }

    static std::string csbOf(const std::string& jsonPath)
    {
        return jsonPath.substr(0, jsonPath.size() - 5) + ".csb";
    }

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
