/*
 * Loads language files compiled from JSON into the one shared localization manager and checks what
 * lookups and the log then give. The manager keeps its table between loads, so each step starts
 * from what the step before it left. A good load replaces that table, and a failed one leaves it
 * empty, which shows as a lookup giving back its own key.
 */
#include "engine/studio/BinLocalizationManager.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Flatc.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{

using axstudio::BinLocalizationManager;

class LocalizationTest : public vorn::test::StudioTest
{
protected:
    // A language file made by flatc from JSON with the project schema.
    std::string languageFile(const std::string& file, const std::string& json)
    {
        return layout(file, json, "", "--root-type axstudio.fbs.LanguageSet");
    }
};

TEST_F(LocalizationTest, LoadsReplaceTheTableAndUnknownKeysComeBack)
{
    axstudio::ILocalizationManager* manager = axstudio::currentLocalizationManager();
    ASSERT_EQ(manager, BinLocalizationManager::getInstance());
    EXPECT_EQ(axstudio::currentLocalizationManager(), manager);
    EXPECT_EQ(manager->getLocalizedString("hello"), "hello");

    // One file holds the awkward items. Of two "bye" items the later wins, an item with a key but
    // no value maps to an empty string, and the value "x" under the empty key can't be looked up.
    languageFile("first.bin", R"({"languageItems": [{"key": "hello", "value": "bonjour"},
        {"key": "bye", "value": "salut"}, {"key": "bye", "value": "au revoir"}, {"key": "", "value": "x"},
        {"key": "novalue"}, {"value": "nokey"}]})");
    languageFile("second.bin", R"({"languageItems": [{"key": "yes", "value": "oui"}]})");
    languageFile("emptykeys.bin", R"({"languageItems": [{"key": "", "value": "a"}, {"value": "b"}]})");
    languageFile("nolist.bin", R"({})");
    languageFile("emptylist.bin", R"({"languageItems": []})");

    struct Row
    {
        const char* file;
        bool loaded;
        std::vector<std::pair<const char*, const char*>> lookups;
        // Null means the load must log nothing at all; otherwise the load must log exactly one
        // line, holding this text.
        const char* logLine;
    };
    // The order of the rows matters. "first.bin" is loaded again before each row that fails, so
    // that "hello" giving back "hello" proves the failed load dropped "bonjour", not that it was
    // gone already.
    const Row rows[] = {
        {"first.bin",
         true,
         {{"hello", "bonjour"}, {"bye", "au revoir"}, {"novalue", ""}, {"", ""}, {"x", "x"}},
         nullptr},
        // The second file replaces the whole table.
        {"second.bin", true, {{"yes", "oui"}, {"hello", "hello"}}, nullptr},
        {"emptykeys.bin", true, {{"", ""}, {"yes", "yes"}}, nullptr},
        {"first.bin", true, {{"hello", "bonjour"}}, nullptr},
        {"nolist.bin", false, {{"hello", "hello"}}, "holds no items"},
        {"first.bin", true, {{"hello", "bonjour"}}, nullptr},
        {"emptylist.bin", false, {{"hello", "hello"}}, "holds no items"},
        {"first.bin", true, {{"hello", "bonjour"}}, nullptr},
        {"missing.bin", false, {{"hello", "hello"}}, "can't read \"missing.bin\""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.file);
        // A new capture for each row, so the line count covers this row's load and lookups alone.
        vorn::test::LogCapture capture;
        EXPECT_EQ(manager->loadLanguageFile(row.file), row.loaded);
        for (const auto& [key, value] : row.lookups)
            EXPECT_EQ(manager->getLocalizedString(key), value) << key;
        if (row.logLine == nullptr)
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        else
        {
            EXPECT_EQ(capture.lines().size(), 1u) << capture.text();
            EXPECT_TRUE(capture.contains(std::string("BinLocalizationManager::loadLanguageFile: ")))
                << capture.text();
            EXPECT_TRUE(capture.contains(row.logLine)) << capture.text();
        }
    }
}

TEST_F(LocalizationTest, DamagedFilesLoadNothing)
{
    BinLocalizationManager* manager = BinLocalizationManager::getInstance();
    const std::string good = vorn::test::TempDir::read(languageFile(
        "good.bin",
        R"({"languageItems": [{"key": "hello", "value": "bonjour"}, {"key": "k", "value": "v"}]})"));
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(208);
    std::string noise(good.size(), '\0');
    for (char& c : noise)
        c = char(random());
    std::vector<std::pair<std::string, std::string>> files = {{"noise", noise}};
    // Each proper prefix is tried, from one byte up to all but the last.
    for (size_t length = 1; length < good.size(); ++length)
        files.emplace_back("cut " + std::to_string(length), good.substr(0, length));
    for (const auto& [trace, bytes] : files)
    {
        // The good table goes in before each damaged file; without it the "hello" check below
        // would pass on a table that was empty anyway.
        ASSERT_TRUE(manager->loadLanguageFile("good.bin"));
        dir.write("bad.bin", bytes);
        vorn::test::LogCapture capture;
        // A cut file may still load if at most three bytes are gone: of 100 bytes, 97 to 99 may
        // pass but 96 may not. The noise has the full length, so for it the lookups decide.
        if (manager->loadLanguageFile("bad.bin"))
        {
            // Only the buffer's final padding was cut: the same table.
            EXPECT_GT(bytes.size(), good.size() - 4) << trace;
            EXPECT_EQ(manager->getLocalizedString("hello"), "bonjour") << trace;
            EXPECT_EQ(manager->getLocalizedString("k"), "v") << trace;
            EXPECT_TRUE(capture.lines().empty()) << trace << ": " << capture.text();
            continue;
        }
        EXPECT_EQ(manager->getLocalizedString("hello"), "hello") << trace;
        EXPECT_EQ(capture.lines().size(), 1u) << trace << ": " << capture.text();
        EXPECT_TRUE(capture.contains("is not a language file")) << trace << ": " << capture.text();
    }
}

} // namespace
