// The launcher's members of the settings file.

#include "launcher/LauncherSettings.h"

#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(LauncherSettings, MembersDefaultsAndFaults)
{
    vorn::test::TempDir dir;
    struct Case
    {
        const char* name;
        const char* content; // null: no file
        bool loaded;
        const char* programFiles;
        const char* fallback;
        const char* line; // the one log line, or null
    };
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    const Case cases[] = {
        {"no file", nullptr, true, "/opt", "/", nullptr},
        {"the client's file", "{\"package_info_host\": \"127.0.0.1\"}", true, "/opt", "/", nullptr},
        {"both members", "{\"program_files_dir\": \"/srv/g\", \"launcher_log_fallback_dir\": \"/mnt/d\"}",
         true, "/srv/g", "/mnt/d", nullptr},
        {"a number", "{\"program_files_dir\": 5, \"launcher_log_fallback_dir\": \"/mnt/d\"}", true, "/opt",
         "/mnt/d", "\"program_files_dir\" in \"PATH\" is no text; keeping \"/opt\""},
        {"not JSON", "{\"program_files_dir\": ", false, "keep", "keep", "\"PATH\" is not a JSON object"},
        {"an array", "[1]", false, "keep", "keep", "\"PATH\" is not a JSON object"},
        {"too deep", deep.c_str(), false, "keep", "keep", "\"PATH\" is not a JSON object"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".json");
        if (c.content)
            dir.write(std::string(c.name) + ".json", c.content);
        launcher::LauncherSettings out;
        out.programFilesDir = "keep";
        out.logFallbackDir = "keep";
        std::vector<std::string> lines;
        {
            vorn::test::PlatformSinkCapture capture;
            EXPECT_EQ(launcher::LauncherSettings::load(path, out), c.loaded);
            lines = capture.lines();
        }
        EXPECT_EQ(out.programFilesDir, c.programFiles);
        EXPECT_EQ(out.logFallbackDir, c.fallback);
        if (!c.line)
        {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        std::string expected = "LauncherSettings: " + std::string(c.line);
        expected.replace(expected.find("PATH"), 4, path);
        EXPECT_EQ(lines[0].substr(0, expected.size()), expected);
    }
}

TEST(LauncherSettings, ShippedFileGivesTheDefaults)
{
    launcher::LauncherSettings out;
    out.programFilesDir = "keep";
    ASSERT_TRUE(
        launcher::LauncherSettings::load(VORN_FIXTURES_DIR "/../../game/shell/vorn-settings.json", out));
    EXPECT_EQ(out.programFilesDir, "/opt");
    EXPECT_EQ(out.logFallbackDir, "/");
}

} // namespace
