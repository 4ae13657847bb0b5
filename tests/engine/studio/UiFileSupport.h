#pragma once

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFNT.h"
#include "engine/studio/GUIReader.h"
#include "engine/ui/Widget.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vorn::test
{

// Older UI files made by outside tools: the JSON text through Python's json, and its binary
// twin through the standard-library writer of the binary form.
class UiFileTest : public StudioTest
{
protected:
    void TearDown() override
    {
        releaseKept();
        // Widget fonts go while the Director and its context still stand.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::FontAtlasCache::purgeCachedData();
        ax::FontFNT::purgeCachedData();
        StudioTest::TearDown();
    }

    // Writes `json` as `stem`.json (re-dumped by Python's json) and `stem`.csb; returns the
    // JSON file's path. Both live under `folder` of the test's directory.
    std::string writeUiFile(const std::string& stem, const std::string& json, const std::string& folder = "")
    {
        const std::string source = dir.write(folder + stem + ".source", json);
        const std::string jsonPath = dir.file(folder + stem + ".json");
        const std::string csbPath = dir.file(folder + stem + ".csb");
        const auto dumped = runCommand("python3 -c " +
                                       shellQuote("import json, sys; json.dump(json.load(open(sys.argv[1])), "
                                                  "open(sys.argv[2], 'w'), indent=1)") +
                                       " " + shellQuote(source) + " " + shellQuote(jsonPath) + " 2>&1");
        EXPECT_EQ(dumped.status, 0) << dumped.output;
        const auto written =
            runCommand("python3 " + shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio/axon_writer.py") +
                       " " + shellQuote(source) + " " + shellQuote(csbPath) + " 2>&1");
        EXPECT_EQ(written.status, 0) << written.output;
        return jsonPath;
    }

    static std::string csbOf(const std::string& jsonPath)
    {
        return jsonPath.substr(0, jsonPath.size() - 5) + ".csb";
    }

    // The root read from one form, kept alive (and running, so its actions play) until the test
    // ends.
    ax::ui::Widget* keep(ax::ui::Widget* root)
    {
        if (root != nullptr)
        {
            _kept.push_back(root);
            root->retain();
            root->onEnter();
        }
        return root;
    }

    void releaseKept()
    {
        for (ax::ui::Widget* root : _kept)
        {
            root->onExit();
            root->release();
        }
        _kept.clear();
    }

    // The npm package "eases" (scripts/install-deps), evaluated by node.
    static double easesValue(const std::string& curve, double t)
    {
        const std::string module = (std::filesystem::path(VORN_FIXTURES_DIR) / ".." / ".." / "build" / "npm" /
                                    "node_modules" / "eases")
                                       .lexically_normal()
                                       .string();
        const auto run = runCommand("node -e " +
                                    shellQuote("console.log(require(process.argv[1])." + curve + "(" +
                                               std::to_string(t) + ").toPrecision(17))") +
                                    " " + shellQuote(module) + " 2>&1");
        EXPECT_EQ(run.status, 0) << "node or eases is missing (scripts/install-deps): " << run.output;
        return std::atof(run.output.c_str());
    }

private:
    std::vector<ax::ui::Widget*> _kept;
};

} // namespace vorn::test
