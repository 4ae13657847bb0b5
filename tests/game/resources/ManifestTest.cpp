#include "game/resources/Manifest.h"
#include "game/resources/ManifestJson.h"
#include "game/resources/VKManifest.h"
#include "tests/game/resources/ResourcesTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

using ax::extension::Manifest;
using vorn::test::LogCapture;

class ManifestTest : public vorn::test::ResourcesTest
{
protected:
    // A manifest read from the Python value, with local root R (the temp folder).
    Manifest* read(const std::string& value, const std::string& name = "project.manifest")
    {
        const std::string path = writeJson(name, value);
        auto* manifest = new Manifest("mod", "http://base", "");
        manifest->parseManifestFile(path);
        owned.emplace_back(manifest);
        return manifest;
    }
    // Version manifests from pairs of Python values, written in one Python run.
    std::vector<std::pair<std::unique_ptr<Manifest>, std::unique_ptr<Manifest>>>
    readVersionPairs(const std::vector<std::pair<std::string, std::string>>& values)
    {
        std::vector<std::pair<std::string, std::string>> fixtures;
        for (size_t i = 0; i < values.size(); ++i)
        {
            fixtures.emplace_back("mine" + std::to_string(i), values[i].first);
            fixtures.emplace_back("theirs" + std::to_string(i), values[i].second);
        }
        writeJsonFiles(fixtures);
        std::vector<std::pair<std::unique_ptr<Manifest>, std::unique_ptr<Manifest>>> manifests;
        for (size_t i = 0; i < values.size(); ++i)
        {
            auto mine = std::make_unique<Manifest>("mod", "", "");
            mine->parseVersionFile(dir.file("mine" + std::to_string(i)));
            auto theirs = std::make_unique<Manifest>("mod", "", "");
            theirs->parseVersionFile(dir.file("theirs" + std::to_string(i)));
            manifests.emplace_back(std::move(mine), std::move(theirs));
        }
        return manifests;
    }
    void TearDown() override
    {
        for (Manifest* manifest : owned)
            manifest->release();
        ResourcesTest::TearDown();
    }
    std::vector<Manifest*> owned;
};

TEST_F(ManifestTest, TypedKeysAndAssetDefaults)
{
    const Manifest& m = *read(R"({
        "packageUrl": "http://cdn/pkg", "remoteManifestUrl": "rm", "remoteVersionUrl": "rv",
        "version": "1.2.3.4", "engineVersion": "e1", "groupVersions": {"g1": "7", "g2": 2},
        "searchPaths": ["a", 3, "b/"],
        "assets": {
            "half": {"md5": "m1", "size": 12.5},
            "big": {"size": 3000000000},
            "numberCompressed": {"compressed": 1},
            "textState": {"downloadState": "2"},
            "full": {"md5": "m2", "path": "p/full.png", "compressed": True, "size": 100, "downloadState": 1},
            "notObject": 5,
            "wrongTypes": {"md5": 7, "path": ["x"], "size": "9"}}})");
    EXPECT_TRUE(m.isLoaded());
    EXPECT_TRUE(m.isVersionLoaded());
    EXPECT_EQ(m.getPackageUrl(), "http://cdn/pkg/");
    EXPECT_EQ(m.getManifestFileUrl(), "rm");
    EXPECT_EQ(m.getVersionFileUrl(), "rv");
    EXPECT_EQ(m.getVersion(), "1.2.3.4");
    EXPECT_EQ(m.getSearchPaths(),
              (std::vector<std::string>{dir.path(), dir.path() + "b/", dir.path() + "a/"}));

    struct Expected
    {
        const char* key;
        const char* md5;
        const char* path;
        bool compressed;
        float size;
        int32_t state;
    };
    const Expected table[] = {
        {"half", "m1", "half", false, 0, 3},
        {"big", "", "big", false, 0, 3},
        {"numberCompressed", "", "numberCompressed", false, 0, 3},
        {"textState", "", "textState", false, 0, 3},
        {"full", "m2", "p/full.png", true, 100, 1},
        {"notObject", "", "notObject", false, 0, 3},
        {"wrongTypes", "", "wrongTypes", false, 0, 3},
    };
    ASSERT_EQ(m.assets().size(), std::size(table));
    for (const Expected& e : table)
    {
        const Manifest::AssetEntry& entry = m.assets().at(e.key);
        EXPECT_EQ(entry.md5, e.md5) << e.key;
        EXPECT_EQ(entry.path, e.path) << e.key;
        EXPECT_EQ(entry.compressed, e.compressed) << e.key;
        EXPECT_EQ(entry.size, e.size) << e.key;
        EXPECT_EQ(entry.downloadState, e.state) << e.key;
    }
}

TEST_F(ManifestTest, ModuleUrlsAndTheDevRule)
{
    struct Case
    {
        const char* name;
        const char* base;
        const char* package;
        const char* project;
        const char* version;
    };
    const Case cases[] = {
        {"devtools", "B", "B/assets/", "B/vk_mod_dev_project.manifest", "B/vk_mod_dev_version.manifest"},
        {"de", "B", "B/assets/de/", "B/vk_de_project.manifest", "B/vk_de_version.manifest"},
        {"Devtools", "B", "B/assets/Devtools/", "B/vk_Devtools_project.manifest",
         "B/vk_Devtools_version.manifest"},
        {"main", "", "", "", ""},
        {"", "B", "", "", ""},
    };
    for (const Case& c : cases)
    {
        Manifest m(c.name, c.base, "R/");
        EXPECT_EQ(m.getPackageUrl(), c.package) << c.name;
        EXPECT_EQ(m.getManifestFileUrl(), c.project) << c.name;
        EXPECT_EQ(m.getVersionFileUrl(), c.version) << c.name;
        EXPECT_FALSE(m.isLoaded());
        EXPECT_FALSE(m.isVersionLoaded());
    }
    // A file's own URLs replace the derived ones; an empty package URL stays empty.
    const Manifest& fromFile = *read(R"({"packageUrl": "", "remoteManifestUrl": "own"})");
    EXPECT_EQ(fromFile.getPackageUrl(), "");
    EXPECT_EQ(fromFile.getManifestFileUrl(), "own");
}

TEST_F(ManifestTest, VersionComparison)
{
    struct Case
    {
        const char* mine;
        const char* theirs;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.3.4", "1.2.3.4", false},
        {"1.10", "1.9.9.9", true},
        {"1.9.9.9", "1.10", false},
        {"2", "1.9", true},
        {"beta", "beta", false},
        {"beta", "gamma", true},
        {"gamma", "beta", true},
        {"", "0.0.0.0", false},
        {"1.2.3.4.9", "1.2.3.4.1", false},
        {"1.2x", "1.2.0.0", false},
        {"-1", "0", false},
        {"99999999999", "2147483647", false},
    };
    std::vector<std::pair<std::string, std::string>> versions;
    for (const Case& c : cases)
        versions.emplace_back(std::string("{'version': '") + c.mine + "'}",
                              std::string("{'version': '") + c.theirs + "'}");
    const auto manifests = readVersionPairs(versions);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(manifests[i].first->isNewerThan(*manifests[i].second), cases[i].newer)
            << cases[i].mine << " vs " << cases[i].theirs;
    const Manifest& a = *read("{'version': '1'}", "a.manifest");
    const Manifest& b = *read("{'version': '2'}", "b.manifest");
    std::string seen;
    const auto handle = [&](std::string_view first, std::string_view second)
    {
        seen = std::string(first) + "," + std::string(second);
        return 1;
    };
    EXPECT_TRUE(a.isNewerThan(b, handle));
    EXPECT_EQ(seen, "1,2");
    EXPECT_FALSE(b.isNewerThan(a, [](std::string_view, std::string_view) { return 0; }));
}

TEST_F(ManifestTest, SameVersionComparesVersionAndGroups)
{
    struct Case
    {
        const char* mine;
        const char* theirs;
        bool same;
    };
    const Case cases[] = {
        {"{'version': '1'}", "{'version': '1'}", true},
        {"{'version': '1'}", "{'version': '2'}", false},
        {"{'version': '1', 'groupVersions': {'a': '1'}}", "{'version': '1', 'groupVersions': {'a': '1'}}",
         true},
        {"{'version': '1', 'groupVersions': {'a': '1'}}", "{'version': '1', 'groupVersions': {'a': '2'}}",
         false},
        {"{'version': '1', 'groupVersions': {'a': '1'}}", "{'version': '1'}", false},
        {"{'version': '1', 'groupVersions': {'a': '1', 'b': '1'}}",
         "{'version': '1', 'groupVersions': {'b': '1', 'a': '1'}}", false},
        {"{'version': '1', 'groupVersions': {'a': 5}}", "{'version': '1', 'groupVersions': {'a': '0'}}",
         true},
    };
    std::vector<std::pair<std::string, std::string>> versions;
    for (const Case& c : cases)
        versions.emplace_back(c.mine, c.theirs);
    const auto manifests = readVersionPairs(versions);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(manifests[i].first->sameVersionAs(*manifests[i].second), cases[i].same)
            << cases[i].mine << " vs " << cases[i].theirs;
}

TEST_F(ManifestTest, DiffComparesOnlyTheDigest)
{
    const Manifest& mine = *read(R"({"assets": {
        "same": {"md5": "1", "size": 10}, "changed": {"md5": "1"}, "removed": {"md5": "r"}}})",
                                 "mine.manifest");
    const Manifest& theirs = *read(R"({"assets": {
        "same": {"md5": "1", "size": 99, "compressed": True}, "changed": {"md5": "2", "size": 5},
        "added": {"md5": "a"}}})",
                                   "theirs.manifest");
    const auto diff = mine.diffAssets(theirs);
    ASSERT_EQ(diff.size(), 3u);
    EXPECT_EQ(diff.at("changed").kind, Manifest::ChangeKind::Changed);
    EXPECT_EQ(diff.at("changed").entry.md5, "2");
    EXPECT_EQ(diff.at("removed").kind, Manifest::ChangeKind::Removed);
    EXPECT_EQ(diff.at("removed").entry.md5, "r");
    EXPECT_EQ(diff.at("added").kind, Manifest::ChangeKind::Added);
    EXPECT_EQ(diff.at("added").entry.md5, "a");
}

TEST_F(ManifestTest, PendingDownloadsSkipFinishedAndInvalidAssets)
{
    const Manifest& m = *read(R"({"packageUrl": "http://cdn/p", "assets": {
        "s0": {"downloadState": 0, "size": 4}, "s1": {"downloadState": 1, "path": "d/one.png"},
        "s2": {"downloadState": 2}, "s3": {"downloadState": 3}, "s7": {"downloadState": 7}, "none": {},
        "up": {"downloadState": 0, "path": "a/../../x"}, "abs": {"downloadState": 1, "path": "/etc/x"},
        "held": {"downloadState": 0}}})");
    std::unordered_map<std::string, Manifest::DownloadEntry> downloads;
    downloads["held"] = {"kept", "", "held", 0};
    LogCapture log;
    m.collectPendingDownloads(downloads);
    ASSERT_EQ(downloads.size(), 4u);
    EXPECT_EQ(downloads.at("s0").url, "http://cdn/p/s0");
    EXPECT_EQ(downloads.at("s0").storagePath, dir.path() + "s0");
    EXPECT_EQ(downloads.at("s0").size, 4);
    EXPECT_EQ(downloads.at("s1").url, "http://cdn/p/d/one.png");
    EXPECT_EQ(downloads.at("s1").id, "s1");
    EXPECT_TRUE(downloads.count("s7"));
    EXPECT_EQ(downloads.at("held").url, "kept");
    EXPECT_TRUE(log.contains("\"up\" has the path \"a/../../x\""));
    EXPECT_TRUE(log.contains("\"abs\" has the path \"/etc/x\""));
}

TEST_F(ManifestTest, SearchPathOrders)
{
    const Manifest& m = *read(R"({"searchPaths": ["a", "b/"]})");
    const std::string R = dir.path();
    EXPECT_EQ(m.getSearchPaths(), (std::vector<std::string>{R, R + "b/", R + "a/"}));

    files->setSearchPaths({});
    ASSERT_EQ(files->getSearchPaths(), std::vector<std::string>{R});
    m.applySearchPaths();
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{R + "a/", R + "b/", R}));

    // The root goes in front of earlier paths when it is not among them.
    files->setDefaultResourceRootPath("/elsewhere/");
    files->setSearchPaths({});
    m.applySearchPaths();
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{R + "a/", R + "b/", R, "/elsewhere/"}));
    // Once it is, only the manifest's paths go in again, without a duplicate test.
    m.applySearchPaths();
    EXPECT_EQ(files->getSearchPaths(),
              (std::vector<std::string>{R + "a/", R + "b/", R + "a/", R + "b/", R, "/elsewhere/"}));
}

// A downloaded manifest must not put folders outside the module root on the search paths,
// from which scripts are loaded.
TEST_F(ManifestTest, SearchPathsOutsideTheRootAreSkipped)
{
    const Manifest& m =
        *read(R"({"searchPaths": ["../x", "ok", "a/../../y", "/abs", "\\\\server", "a..b"]})");
    const std::string R = dir.path();
    LogCapture log;
    EXPECT_EQ(m.getSearchPaths(), (std::vector<std::string>{R, R + "a..b/", R + "ok/"}));
    EXPECT_TRUE(log.contains("the search path \"../x\" lies outside the module root; skipped"));
    EXPECT_TRUE(log.contains("\"a/../../y\""));
    EXPECT_TRUE(log.contains("\"/abs\""));
    log.clear();
    m.applySearchPaths();
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{R + "ok/", R + "a..b/", R}));
    EXPECT_EQ(log.count("lies outside the module root"), 4u);
}

TEST_F(ManifestTest, StoredFileMatchesPythonsPrettyJson)
{
    const std::string document = R"({
        "version": "1.0.0.3", "engineVersion": "zadodi1.0", "empty": {}, "none": [],
        "text": "caf\u00e9 \u4e2d \"q\" back\\slash tab\t nl\n /",
        "assets": {
            "a.png": {"md5": "aa", "size": 12},
            "b.png": {"md5": "bb", "downloadState": 0, "compressed": False, "extra": [1, -2, {"k": "v"}]},
            "c.png": {"md5": "cc", "downloadState": "1"},
            "d.png": 5},
        "searchPaths": ["x", "y/"], "groupVersions": {"g": "1"}})";
    const std::string path = writeJson("in.manifest", document);
    Manifest m("mod", "", "");
    m.parseManifestFile(path);
    ASSERT_TRUE(m.isLoaded());

    const auto dumped = [&](const std::string& change)
    {
        return python("import json\nd = " + document + "\n" + change +
                      "\nprint(json.dumps(d, indent=4, ensure_ascii=False), end='')");
    };
    m.storeToFile(dir.file("out.manifest"));
    EXPECT_EQ(vorn::test::TempDir::read(dir.file("out.manifest")), dumped(""));
    EXPECT_EQ(m.toJsonText(), dumped(""));

    m.setAssetState("a.png", Manifest::AssetState::Downloading);
    m.setAssetState("b.png", Manifest::AssetState::Done);
    m.setAssetState("d.png", Manifest::AssetState::Done);
    m.setAssetState("missing", Manifest::AssetState::Done);
    // A state of another JSON type is replaced where it stands, as a second member of the
    // name would hide the new state from the next read.
    m.setAssetState("c.png", Manifest::AssetState::Done);
    m.storeToFile(dir.file("out.manifest"));
    EXPECT_EQ(vorn::test::TempDir::read(dir.file("out.manifest")),
              dumped("d['assets']['a.png']['downloadState'] = 1\nd['assets']['b.png']['downloadState'] = 2\n"
                     "d['assets']['c.png']['downloadState'] = 2"));
    EXPECT_EQ(m.assets().at("a.png").downloadState, 1);
    EXPECT_EQ(m.assets().at("d.png").downloadState, 2);
    EXPECT_FALSE(m.assets().count("missing"));

    Manifest again("mod", "", "");
    again.parseManifestFile(dir.file("out.manifest"));
    EXPECT_EQ(again.assets().at("c.png").downloadState, 2);
}

TEST_F(ManifestTest, BadFilesAreSilentAndClearTheFlags)
{
    dir.write("empty.manifest", "");
    dir.write("broken.manifest", "{\"version\": ");
    dir.write("array.manifest", "[1, 2]");
    dir.write("nan.manifest", "{\"version\": \"1\", \"size\": NaN}");
    // Deep enough that writing it back level by level would overflow the stack.
    const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
    dir.write("deep.manifest", "{\"assets\": " + deep + "}");
    const char* names[] = {"missing.manifest", "empty.manifest", "broken.manifest", "array.manifest",
                           "nan.manifest"};
    const std::string good = writeJson("good.manifest", "{'version': '9', 'assets': {'a': {}}}");
    for (const char* name : names)
    {
        Manifest m("mod", "", "R/");
        LogCapture log;
        m.parseManifestFile(good);
        ASSERT_TRUE(m.isLoaded());
        m.parseManifestFile(dir.file(name));
        EXPECT_FALSE(m.isLoaded()) << name;
        EXPECT_FALSE(m.isVersionLoaded()) << name;
        EXPECT_EQ(m.getVersion(), "") << name;
        EXPECT_TRUE(m.assets().empty()) << name;
        m.parseVersionFile(dir.file(name));
        EXPECT_FALSE(m.isVersionLoaded()) << name;
        EXPECT_TRUE(log.lines().empty()) << name << ": " << log.text();
    }
    // Nesting that the writer could not walk back is not taken.
    Manifest deepManifest("mod", "", "R/");
    LogCapture log;
    deepManifest.parseManifestFile(dir.file("deep.manifest"));
    EXPECT_FALSE(deepManifest.isLoaded());
    EXPECT_TRUE(log.contains("nests deeper than 512 levels")) << log.text();
    EXPECT_EQ(deepManifest.toJsonText(), "null");
    deepManifest.storeToFile(dir.file("deep.out"));
    EXPECT_EQ(vorn::test::TempDir::read(dir.file("deep.out")), "null");
}

TEST_F(ManifestTest, EachReadReplacesTheLast)
{
    Manifest m("mod", "B", "R/");
    m.parseVersionFile(writeJson("v.manifest",
                                 "{'version': '2', 'remoteVersionUrl': 'rv', 'assets': {'a': {}}, "
                                 "'packageUrl': 'own', 'groupVersions': {'g': '1'}}"));
    EXPECT_TRUE(m.isVersionLoaded());
    EXPECT_FALSE(m.isLoaded());
    EXPECT_EQ(m.getVersion(), "2");
    EXPECT_EQ(m.getVersionFileUrl(), "rv");
    EXPECT_TRUE(m.assets().empty());
    EXPECT_EQ(m.getPackageUrl(), "B/assets/mod/");

    m.parseManifestFile(writeJson("sub/p.manifest", "{'assets': {'a': {}}}"));
    EXPECT_TRUE(m.isLoaded());
    EXPECT_EQ(m.getVersion(), "");
    EXPECT_EQ(m.getVersionFileUrl(), "");
    EXPECT_EQ(m.getSearchPaths(), std::vector<std::string>{dir.path() + "sub/"});

    m.loadDefaultManifest();
    EXPECT_TRUE(m.isLoaded());
    EXPECT_EQ(m.getVersion(), "0.0.0.0");
    EXPECT_TRUE(m.assets().empty());
    EXPECT_EQ(m.getSearchPaths(), std::vector<std::string>{dir.path() + "sub/"});
    EXPECT_EQ(
        m.toJsonText(),
        "{\n    \"version\": \"0.0.0.0\",\n    \"assets\": {},\n    \"engineVersion\": \"zadodi1.0\"\n}");
}

// A manifest of 80 KB whose pretty text is about 64 MB: 40,000 numbers 400 levels down, each
// written on a line of its own behind 1,600 spaces.
std::string manifestTestIndentedNumbers()
{
    std::string text = R"({"version": "2", "assets": {"a.png": {"md5": "aa"}}, "junk": )";
    text += std::string(400, '[');
    for (int i = 0; i < 40000; ++i)
        text += i == 0 ? "0" : ",0";
    text += std::string(400, ']');
    return text + "}";
}

constexpr const char* kManifestStoreChildEnv = "VORN_MANIFEST_STORE_CHILD";

class ManifestTestChild : public ManifestTest
{
protected:
    void SetUp() override
    {
        if (std::getenv(kManifestStoreChildEnv) == nullptr)
            GTEST_SKIP() << "runs in the child process of APrettyTextThatDoesNotFitIsNotStored";
        ManifestTest::SetUp();
    }
};

TEST_F(ManifestTestChild, APrettyTextThatDoesNotFitLeavesTheStoredFile)
{
    const std::string path = dir.write("huge.manifest", manifestTestIndentedNumbers());
    const std::string stored = R"({"version": "1", "assets": {"a.png": {"md5": "aa", "downloadState": 2}}})";
    const std::string temp = dir.write("temp.manifest", stored);
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{32} << 20));
    Manifest m("mod", "", "");
    m.parseManifestFile(path);
    ASSERT_TRUE(m.isLoaded());
    LogCapture log;
    m.setAssetState("a.png", Manifest::AssetState::Done);
    EXPECT_FALSE(m.toJsonText().has_value());
    m.storeToFile(temp);
    EXPECT_EQ(vorn::test::TempDir::read(temp), stored);
    EXPECT_EQ(
        log.count("Manifest::storeToFile: \"" + temp + "\" is not written: its text does not fit in memory"),
        1u)
        << log.text();
    EXPECT_EQ(log.lines().size(), 1u) << log.text();

    // The same manifest stores again once its document fits.
    m.parseManifestFile(dir.write("small.manifest", R"({"version": "3", "assets": {}})"));
    m.storeToFile(temp);
    EXPECT_EQ(vorn::test::TempDir::read(temp), "{\n    \"version\": \"3\",\n    \"assets\": {}\n}");
}

TEST_F(ManifestTest, APrettyTextThatDoesNotFitIsNotStored)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf(std::string(kManifestStoreChildEnv) + "=1", "ManifestTestChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

} // namespace

namespace
{

// The most assets a manifest may list load; one more refuses the manifest with one line.
TEST_F(ManifestTest, ExactlyTheMostAssetsAndOneMore)
{
    for (const size_t count :
         {ax::extension::manifestjson::kMaxAssets, ax::extension::manifestjson::kMaxAssets + 1})
    {
        SCOPED_TRACE(count);
        std::string text = "{\"version\": \"1\", \"assets\": {";
        text.reserve(count * 12 + 64);
        for (size_t i = 0; i < count; ++i)
        {
            if (i)
                text += ',';
            text += "\"a" + std::to_string(i) + "\":{}";
        }
        text += "}}";
        dir.write("many.manifest", text);
        const bool fits = count == ax::extension::manifestjson::kMaxAssets;
        LogCapture log;
        Manifest m("mod", "", "R/");
        m.parseManifestFile(dir.file("many.manifest"));
        EXPECT_EQ(m.isLoaded(), fits);
        EXPECT_EQ(m.assets().size(), fits ? count : 0u);
        VKManifest vk;
        vk.parseProjectFile("", dir.file("many.manifest"));
        EXPECT_EQ(vk.isLoaded(), fits);
        EXPECT_EQ(vk.assets().size(), fits ? count : 0u);
        EXPECT_EQ(log.count("more than the 500000 a manifest may list"), fits ? 0u : 2u) << log.text();
    }
}

} // namespace
