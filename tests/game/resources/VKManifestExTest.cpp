/*
 * Writes index files, loads them, looks paths up and saves the result. A Python script, run as a
 * separate process, builds most inputs from a JSON spec and reads saved files back, so the class
 * is not checked against its own reader. A group's list is normally read when a path of that group
 * is first looked up, and save writes the groups held in memory, so the lookups and additions
 * before a save decide what it contains. Later tests feed cut, damaged and overlapping files;
 * those that cap the address space do so in a child process.
 */
#include "game/resources/VKManifestEx.h"
#include "tests/game/resources/ResourcesTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using vorn::test::LogCapture;
using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// offset is where the group's path list starts, counted from the beginning of the file. paths stay
// in file order, which several tests compare.
struct SavedGroup
{
    std::string name;
    uint64_t offset;
    std::vector<std::string> paths;
};

class VKManifestExTest : public vorn::test::ResourcesTest
{
protected:
    static std::string script() { return std::string(VORN_RESOURCES_TEST_DIR) + "/webres_index.py"; }

    // Writes an index from the JSON spec of webres_index.py.
    std::string writeIndex(const std::string& name, const std::string& spec) const
    {
        const std::string path = dir.file(name);
        // The script's error output is merged in, so a failure shows its reason. The path is
        // returned even then; the check below has marked the test as failed.
        const auto result = runCommand("python3 " + shellQuote(script()) + " write " + shellQuote(path) +
                                       " " + shellQuote(spec) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return path;
    }

    // The groups of a saved index as the independent reader sees them.
    std::vector<SavedGroup> readIndex(const std::string& path) const
    {
        const auto result =
            runCommand("python3 " + shellQuote(script()) + " read " + shellQuote(path) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        std::vector<SavedGroup> groups;
        rapidjson::Document json;
        json.Parse(result.output.c_str());
        // After a script error the output is error text rather than JSON. The check above has
        // reported that, and returning early avoids asking for members of something that is not an
        // object.
        if (!json.IsObject())
            return groups;
        EXPECT_EQ(json["tag"].GetUint(), VKManifestEx::kFormatTag);
        // The kind is 16 bytes in hex, the last two of them zero. With one count byte and four tag
        // bytes it makes up the 21-byte header.
        EXPECT_STREQ(json["kind"].GetString(), "7765627265735f76657273696f6e0000");
        for (const auto& group : json["groups"].GetArray())
        {
            SavedGroup saved{group["name"].GetString(), group["offset"].GetUint64(), {}};
            for (const auto& path : group["paths"].GetArray())
                saved.paths.emplace_back(path.GetString());
            groups.push_back(std::move(saved));
        }
        return groups;
    }

    static std::vector<std::string> namesOf(const std::vector<SavedGroup>& groups)
    {
        std::vector<std::string> names;
        for (const SavedGroup& group : groups)
            names.push_back(group.name);
        return names;
    }

    // The groups stand in the opposite of the saved order, so a test that expects map first also
    // checks the sorting.
    static constexpr const char* kTwoGroups =
        R"({"groups": [{"name": "scene/uiminimap", "paths": ["scene/uiminimap/5.png", "scene/uiminimap/6.png"]},)"
        R"( {"name": "map", "paths": ["map/1.map"]}]})";
};

TEST_F(VKManifestExTest, HeaderVariants)
{
    struct Case
    {
        const char* what;
        std::string spec;
        bool loads;
    };
    const std::string group = R"("groups": [{"name": "a", "paths": ["a/1"]}])";
    // The kind counts up to its first NUL: an ending of 0078 loads, an ending of 7878 does not. A
    // cut to 20 bytes is one short of the 21-byte header.
    const Case cases[] = {
        {"no groups", R"({"groups": []})", true},
        {"kind with two further bytes", "{" + group + R"(, "kind": "7765627265735f76657273696f6e0078"})",
         true},
        {"kind without padding NUL", "{" + group + R"(, "kind": "7765627265735f76657273696f6e7878"})", false},
        {"kind differing in its first bytes",
         "{" + group + R"(, "kind": "5765627265735f76657273696f6e0000"})", false},
        {"tag 00 00 35 02", "{" + group + R"(, "tag": 36044800})", false},
        {"20 bytes", R"({"groups": [], "truncate": 20})", false},
        {"empty", R"({"groups": [], "truncate": 0})", false},
    };
    for (const Case& c : cases)
    {
        const std::string path = writeIndex("index.bin", c.spec);
        VKManifestEx index;
        LogCapture log;
        index.load("", path);
        EXPECT_EQ(index.isLoaded(), c.loads) << c.what;
        // The path is expected where the header is accepted and the spec names it; the case
        // without groups loads and still finds nothing.
        EXPECT_EQ(index.find("a/1"), c.loads && c.spec.find("a/1") != std::string::npos ? "a/1" : "")
            << c.what;
        EXPECT_EQ(index.find("b/1"), "") << c.what;
        // A refused header is silent, so isLoaded() is what a caller has to ask.
        EXPECT_TRUE(log.lines().empty()) << c.what << ": " << log.text();
    }
    // A missing file: nothing read, the URLs still derived; an empty base keeps them.
    VKManifestEx missing;
    missing.load("B", dir.file("none.bin"));
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.getAssetsUrl(), "B/assets/");
    missing.load("", dir.file("none.bin"));
    EXPECT_EQ(missing.getAssetsUrl(), "B/assets/");
}

TEST_F(VKManifestExTest, FindReadsAGroupOnItsFirstLookup)
{
    const std::string path = writeIndex(
        "webres_project.bin",
        R"({"groups": [{"name": "scene/uiminimap", "paths": ["scene/uiminimap/5.png", "scene/uiminimap/6.png"]},)"
        R"( {"name": "map", "paths": ["map/1.map"]}, {"name": "scene/x", "paths": ["scene/x\\1.png"]}]})");
    VKManifestEx index;
    EXPECT_EQ(index.find("map/1.map"), "");
    index.load("B", path);
    ASSERT_TRUE(index.isLoaded());
    EXPECT_EQ(index.getAssetsUrl(), "B/assets/");

    // A project index saved without lookups has no groups.
    index.save(dir.file("none.bin"));
    EXPECT_TRUE(readIndex(dir.file("none.bin")).empty());

    EXPECT_EQ(index.find("scene/uiminimap/5.png"), "scene/uiminimap/5.png");
    EXPECT_EQ(index.find("scene/uiminimap/7.png"), "");
    // Without a separator there is no group to look in, and the file names inside the groups are
    // not searched.
    EXPECT_EQ(index.find("1.map"), "");
    // The last backslash splits: this looks in the group map, which lists "map/1.map" only.
    EXPECT_EQ(index.find("map\\1.map"), "");
    // The JSON escape puts a single backslash into the index. Both kinds of slash separate, and
    // the last one splits the path, which gives the group scene/x.
    EXPECT_EQ(index.find("scene/x\\1.png"), "scene/x\\1.png");
    index.save(dir.file("saved.bin"));
    const auto groups = readIndex(dir.file("saved.bin"));
    // Saved groups are sorted by name, not kept in file order. map is among them although its
    // lookup above found nothing: a miss reads the group as well.
    ASSERT_EQ(namesOf(groups), (std::vector<std::string>{"map", "scene/uiminimap", "scene/x"}));
    EXPECT_EQ(groups[1].paths, (std::vector<std::string>{"scene/uiminimap/5.png", "scene/uiminimap/6.png"}));

    // A path without a separator is found only once it was added, and never saved.
    EXPECT_EQ(index.find("a.png"), "");
    index.addEntry("a.png");
    EXPECT_EQ(index.find("a.png"), "a.png");
    index.save(dir.file("saved.bin"));
    EXPECT_EQ(readIndex(dir.file("saved.bin")).size(), 3u);
}

TEST_F(VKManifestExTest, AddedEntriesAndTheSavedOrder)
{
    VKManifestEx index;
    index.addEntry("map/1.map");
    index.addEntry("map/1.map");
    // An addition is enough for the index to count as loaded, without a load. The path added twice
    // is kept once, as the saved list shows.
    EXPECT_TRUE(index.isLoaded());
    index.save(dir.file("one.bin"));
    auto groups = readIndex(dir.file("one.bin"));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "map");
    EXPECT_EQ(groups[0].paths, std::vector<std::string>{"map/1.map"});
    // The list starts behind the 21-byte header and one 62-byte record, at 83.
    EXPECT_EQ(groups[0].offset, 21u + 62u);

    for (const char* path : {"scene/uiminimap/1.png", "minimap/2.png", "map/0.map", "a\\b/c\\d.png"})
        index.addEntry(path);
    index.save(dir.file("order.bin"));
    groups = readIndex(dir.file("order.bin"));
    // Groups are sorted by name, while the paths inside one keep the order of their addition:
    // 1.map before 0.map. The last path splits at its final backslash, which leaves a\b/c as the
    // group.
    EXPECT_EQ(namesOf(groups), (std::vector<std::string>{"a\\b/c", "map", "minimap", "scene/uiminimap"}));
    EXPECT_EQ(groups[1].paths, (std::vector<std::string>{"map/1.map", "map/0.map"}));
}

TEST_F(VKManifestExTest, CacheIndexReadsTheMiniMapGroupAtOnce)
{
    writeIndex("cache/webres_cache.bin", kTwoGroups);
    writeIndex("webres_cache.bin", kTwoGroups);
    writeIndex("cache/other.bin", kTwoGroups);

    VKManifestEx cache;
    cache.load("", dir.file("cache/webres_cache.bin"));
    cache.addEntry("map/new.map");
    cache.save(dir.file("saved.bin"));
    auto groups = readIndex(dir.file("saved.bin"));
    // No lookup has happened yet, so the minimap group can only come from load itself. map is here
    // because of the addition.
    ASSERT_EQ(namesOf(groups), (std::vector<std::string>{"map", "scene/uiminimap"}));
    // The group map was created by the addition: the list read later is not merged in.
    EXPECT_EQ(cache.find("map/1.map"), "map/1.map");
    cache.save(dir.file("saved.bin"));
    groups = readIndex(dir.file("saved.bin"));
    // map/1.map is found above and still not saved: what find can answer and what save writes are
    // not the same set once a group was created by an addition.
    EXPECT_EQ(groups[0].paths, std::vector<std::string>{"map/new.map"});
    EXPECT_EQ(groups[1].paths, (std::vector<std::string>{"scene/uiminimap/5.png", "scene/uiminimap/6.png"}));

    // Neither the same file name given without a folder nor another file in the cache folder gets
    // the early read, so these saves hold no groups.
    for (const std::string& path : {std::string("webres_cache.bin"), dir.file("cache/other.bin")})
    {
        VKManifestEx notCache;
        notCache.load("", path);
        ASSERT_TRUE(notCache.isLoaded()) << path;
        notCache.save(dir.file("saved.bin"));
        EXPECT_TRUE(readIndex(dir.file("saved.bin")).empty()) << path;
    }
}

TEST_F(VKManifestExTest, ASecondLoadStartsFromAnEmptyIndex)
{
    const std::string first = writeIndex("first/webres_cache.bin", kTwoGroups);
    const std::string second =
        writeIndex("second.bin", R"({"groups": [{"name": "map", "paths": ["map/9.map", "map/8.map"]}]})");
    VKManifestEx index;
    index.load("B", first);
    index.addEntry("added/x.png");
    // This lookup reads the group map, so the second load has an old list to drop.
    ASSERT_EQ(index.find("map/1.map"), "map/1.map");

    // A missing file changes nothing.
    index.load("", dir.file("missing.bin"));
    EXPECT_EQ(index.find("added/x.png"), "added/x.png");
    EXPECT_EQ(index.find("map/1.map"), "map/1.map");

    index.load("", second);
    EXPECT_TRUE(index.isLoaded());
    // One path of each origin must be gone: from a group already looked up, from an addition, and
    // from a group that the second file lacks.
    EXPECT_EQ(index.find("map/1.map"), "");
    EXPECT_EQ(index.find("added/x.png"), "");
    EXPECT_EQ(index.find("scene/uiminimap/5.png"), "");
    EXPECT_EQ(index.find("map/8.map"), "map/8.map");
    EXPECT_EQ(index.getAssetsUrl(), "B/assets/");
    index.save(dir.file("saved.bin"));
    const auto groups = readIndex(dir.file("saved.bin"));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].paths, (std::vector<std::string>{"map/9.map", "map/8.map"}));

    // Writes the bytes of the last loaded file unchanged, whatever was looked up since. A target
    // in a folder that does not exist gives false.
    EXPECT_TRUE(index.saveRawData(dir.file("raw.bin")));
    EXPECT_EQ(TempDir::read(dir.file("raw.bin")), TempDir::read(second));
    EXPECT_FALSE(index.saveRawData(dir.file("no/folder/raw.bin")));
}

// Every prefix of a small file: the header, the records and the entries that are complete
// are read, and nothing past the bytes.
TEST_F(VKManifestExTest, TruncationAtEveryByte)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> layout{{"a", {"a/1", "a/22"}},
                                                                               {"bb", {"bb/333"}}};
    const std::string full = TempDir::read(writeIndex(
        "full.bin",
        R"({"groups": [{"name": "a", "paths": ["a/1", "a/22"]}, {"name": "bb", "paths": ["bb/333"]}]})"));
    // End offsets of each entry, from the layout: lists follow the two records.
    std::vector<std::pair<std::string, size_t>> ends;
    // Header and two records end at 145. An entry is a 4-byte length, the path and a NUL, so it
    // takes the path's size plus 5: the ends are 153, 162 and 173, and 173 is the file size.
    size_t at = 21 + 62 * 2;
    for (const auto& [name, paths] : layout)
        for (const std::string& path : paths)
            ends.emplace_back(path, at += path.size() + 5);
    ASSERT_EQ(at, full.size());

    for (size_t size = 0; size <= full.size(); ++size)
    {
        const std::string path = dir.write("cut.bin", full.substr(0, size));
        VKManifestEx index;
        index.load("", path);
        // 20 bytes cannot hold the header. From 21 on the index counts as loaded, even while its
        // records are still cut.
        EXPECT_EQ(index.isLoaded(), size > 20) << size;
        for (const auto& [entry, end] : ends)
        {
            // The record of group a ends at 83, that of bb at 145; a group whose record is cut
            // cannot be found.
            const size_t record = entry[0] == 'a' ? 21 + 62 : 21 + 62 * 2;
            // Cut at 160 bytes, a/1 is found, as it ends at 153, while a/22 and bb/333 are not, as
            // they end at 162 and 173.
            const bool complete = size >= record && size >= end;
            EXPECT_EQ(index.find(entry), complete ? entry : "") << size << " " << entry;
        }
    }
}

// Damage of these kinds does not refuse the index: it stays loaded, and the entries before the
// damage are still found.
TEST_F(VKManifestExTest, DamagedListsStopAtTheLastCompleteEntry)
{
    struct Case
    {
        const char* what;
        std::string spec;
        std::vector<std::string> found;
        std::vector<std::string> missing;
    };
    // "raw" lists in hex: 03000000 "a/1" 00 is one entry.
    const Case cases[] = {
        {"length field beyond the data",
         R"({"groups": [{"name": "a", "entries": 3, "raw": "03000000612f3100ffffffff612f32"}]})",
         {"a/1"},
         {"a/2"}},
        {"path without its NUL",
         R"({"groups": [{"name": "a", "entries": 2, "raw": "03000000612f310003000000612f3278"}]})",
         {"a/1"},
         {"a/2", "a/2x"}},
        {"count beyond the entries",
         R"({"groups": [{"name": "a", "entries": 4294967295, "raw": "03000000612f3100"}]})",
         {"a/1"},
         {}},
        {"offset past the file",
         R"({"groups": [{"name": "a", "paths": ["a/1"]}], "offsets": [4294967296000]})",
         {},
         {"a/1"}},
        {"offset's high bits ignored",
         R"({"groups": [{"name": "a", "paths": ["a/1"]}], "offsets": [25769803859]})",
         {"a/1"},
         {}},
        {"more groups than records",
         R"({"groups": [{"name": "a", "paths": ["a/1"]}], "count": 255})",
         {"a/1"},
         {"a/2"}},
        {"a repeated group keeps its first record",
         R"({"groups": [{"name": "a", "paths": ["a/1"]}, {"name": "a", "paths": ["a/2"]}]})",
         {"a/1"},
         {"a/2"}},
    };
    // Two of the numbers traced: 25769803859 is 6 * 4294967296 + 83, so its low 32 bits point to
    // 83, where the list does start. A count of 255 would need 21 + 255 * 62 = 15831 bytes for
    // header and records, while that file has 91.
    for (const Case& c : cases)
    {
        VKManifestEx index;
        index.load("", writeIndex("damaged.bin", c.spec));
        EXPECT_TRUE(index.isLoaded()) << c.what;
        for (const std::string& path : c.found)
            EXPECT_EQ(index.find(path), path) << c.what;
        for (const std::string& path : c.missing)
            EXPECT_EQ(index.find(path), "") << c.what;
    }
}

TEST_F(VKManifestExTest, WriterLimits)
{
    VKManifestEx index;
    // The name limit concerns the directory, here "deep", and not the path: all 305 characters of
    // this one are saved.
    const std::string longPath = "deep/" + std::string(300, 'p');
    index.addEntry(longPath);
    // 49 characters and a NUL fill the 50 bytes of a record's name field. The next directory, one
    // character longer, is left out of the file and logged.
    index.addEntry(std::string(49, 'n') + "/ok");
    index.addEntry(std::string(50, 'x') + "/lost");
    // Padded with zeros, so that the order by name is also the order by number.
    for (int i = 0; i < 260; ++i)
        index.addEntry("d" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + "/f");
    LogCapture log;
    index.save(dir.file("limits.bin"));
    EXPECT_TRUE(log.contains("the directory \"" + std::string(50, 'x') + "\" is longer than an index holds"))
        << log.text();
    // The 260 numbered directories, "deep" and the 49 letters make 262; the 50-character one is
    // not counted. "deep" and the letters sort behind d259, so the first 255 are d000 to d254.
    EXPECT_TRUE(log.contains("262 directories, of which an index holds 255")) << log.text();
    const auto groups = readIndex(dir.file("limits.bin"));
    ASSERT_EQ(groups.size(), 255u);
    EXPECT_EQ(groups.front().name, "d000");
    EXPECT_EQ(groups.back().name, "d254");

    // The cut to 255 dropped both border cases above, so a small index checks that they are saved
    // and read back.
    VKManifestEx few;
    few.addEntry(longPath);
    few.addEntry(std::string(49, 'n') + "/ok");
    few.save(dir.file("few.bin"));
    const auto kept = readIndex(dir.file("few.bin"));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].paths, std::vector<std::string>{longPath});
    EXPECT_EQ(kept[1].name, std::string(49, 'n'));
    VKManifestEx reread;
    reread.load("", dir.file("few.bin"));
    EXPECT_EQ(reread.find(longPath), longPath);
}

TEST_F(VKManifestExTest, LargeProjectIndex)
{
    const std::string path = dir.file("webres_project.bin");
    const auto made =
        runCommand("python3 " + shellQuote(script()) + " big " + shellQuote(path) + " 200 500 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    VKManifestEx index;
    index.load("", path);
    ASSERT_TRUE(index.isLoaded());
    // g runs 0, 7, up to 196, which is 29 groups; this is why the save below holds 29 of the 200.
    // A lookup asks for one path but brings in the group's whole list of 500.
    for (int g = 0; g < 200; g += 7)
    {
        char name[64];
        std::snprintf(name, sizeof name, "res/g%03d/file%05d.png", g, (g * 37) % 500);
        EXPECT_EQ(index.find(name), name);
    }
    // The files end at 00499. g000 was read by the loop already, so this miss adds no group to the
    // save.
    EXPECT_EQ(index.find("res/g000/file00500.png"), "");
    index.save(dir.file("saved.bin"));
    const auto groups = readIndex(dir.file("saved.bin"));
    ASSERT_EQ(groups.size(), 29u);
    EXPECT_EQ(groups[1].name, "res/g007");
    EXPECT_EQ(groups[1].paths.size(), 500u);
    EXPECT_EQ(groups[1].paths[499], "res/g007/file00499.png");
}

// A hostile index claims 255 groups of 4 Gi entries of 4 GiB paths: under an address-space
// cap nothing is allocated for what it claims.
TEST_F(VKManifestExTest, HostileCountsUnderTheCap)
{
    // The cap applies to the process, so the test starts itself again with this variable set. The
    // child takes this branch and returns before it could start another child.
    if (std::getenv("VORN_WEBRES_HOSTILE_CHILD"))
    {
        std::string raw;
        for (int i = 0; i < 1000; ++i)
            raw += "ffffffff";
        // Written before the cap is set. The group claims 4294967295 entries, but its list is 4000
        // bytes of ff, so the very first length runs past the data.
        const std::string path = writeIndex(
            "hostile.bin",
            R"({"count": 255, "groups": [{"name": "a", "entries": 4294967295, "raw": ")" + raw + R"("}]})");
        ASSERT_TRUE(vorn::test::capAddressSpace(32u << 20));
        VKManifestEx index;
        index.load("", path);
        EXPECT_TRUE(index.isLoaded());
        EXPECT_EQ(index.find("a/1"), "");
        index.save(dir.file("saved.bin"));
        return;
    }
    const auto child =
        vorn::test::runSelf("VORN_WEBRES_HOSTILE_CHILD=1", "VKManifestExTest.HostileCountsUnderTheCap");
    EXPECT_EQ(child.status, 0) << child.output;
    // A run whose filter matches no test also ends with status 0, so the output must show that one
    // test passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

// Group lists that share their bytes: each lookup would build the shared list again, and save
// would write it once per group. Under a 256 MiB cap the index is refused with one line, at
// load when two groups start at one offset, at the first lookup when a list runs into the next.
class VKManifestExOverlapChild : public VKManifestExTest
{
protected:
    // 255 groups "g000".."g254"; group i lists `counts[i]` entries at `offsets[i]`, and the
    // lists area is `entries` empty paths (5 bytes each) after the table.
    std::string writeShared(const std::string& name, const std::vector<uint32_t>& counts,
                            const std::vector<uint64_t>& offsets, size_t entries) const
    {
        // The count is a single byte, so at most 255 groups fit, and offsets needs a value for
        // each count. The zero fill supplies the NULs behind the kind and the group names.
        std::string out(VKManifestEx::kHeaderSize + VKManifestEx::kGroupRecordSize * counts.size(), '\0');
        // Stores the value low byte first, whatever the byte order of the machine.
        const auto put = [&out](size_t at, uint64_t value, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                out[at + i] = static_cast<char>(value >> (8 * i));
        };
        out[0] = static_cast<char>(counts.size());
        put(1, VKManifestEx::kFormatTag, 4);
        out.replace(5, 14, "webres_version");
        for (size_t i = 0; i < counts.size(); ++i)
        {
            const size_t record = VKManifestEx::kHeaderSize + VKManifestEx::kGroupRecordSize * i;
            put(record, counts[i], 4);
            char group[32];
            std::snprintf(group, sizeof group, "g%03zu", i);
            // The name has four characters as long as i is below 1000; the bytes behind it stay
            // zero and end it.
            out.replace(record + 4, 4, group, 4);
            put(record + 4 + VKManifestEx::kGroupNameSize, offsets[i], 8);
        }
        // An empty path is a 4-byte length of zero and a NUL, so five zero bytes make one entry.
        out.append(entries * 5, '\0');
        return dir.write(name, out);
    }
};

TEST_F(VKManifestExOverlapChild, SharedListsRefuseTheIndex)
{
    if (!std::getenv("VORN_WEBRES_OVERLAP_CHILD"))
        GTEST_SKIP() << "runs in the child process of VKManifestExTest.OverlappingListsRefuseTheIndex";
    constexpr size_t kGroups = 255;
    // 130000 entries take 650000 bytes in the file, but building that list for 255 groups would
    // make 33150000 entries.
    constexpr size_t kEntries = 130000;
    const uint64_t lists = VKManifestEx::kHeaderSize + VKManifestEx::kGroupRecordSize * kGroups;
    struct Case
    {
        const char* what;
        std::vector<uint32_t> counts;
        std::vector<uint64_t> offsets;
        std::string line;
    };
    std::vector<Case> cases;
    // Every group lists the whole list area.
    cases.push_back({"one list for every group", std::vector<uint32_t>(kGroups, kEntries),
                     std::vector<uint64_t>(kGroups, lists),
                     "two groups list their entries at offset " + std::to_string(lists)});
    // Group i starts at entry i and claims everything after it.
    Case staggered{
        "each list runs over the rest", {}, {}, "the list of group \"g000\" runs into the next group's"};
    for (size_t i = 0; i < kGroups; ++i)
    {
        // Group 1 starts 5 bytes after group 0 and claims 129999 entries. All lists end at the
        // same byte but no two start together, so the overlap comes out at the first lookup and
        // not at load.
        staggered.counts.push_back(static_cast<uint32_t>(kEntries - i));
        staggered.offsets.push_back(lists + 5 * i);
    }
    cases.push_back(staggered);
    // Back to back but the first claims one entry of the second's.
    Case oneMore{
        "a count one past its list", {}, {}, "the list of group \"g000\" runs into the next group's"};
    for (size_t i = 0; i < kGroups; ++i)
    {
        // The lists start 10 bytes apart, room for two entries. Group 0 claims three, 15 bytes,
        // and so reaches 5 bytes into the list of g001.
        oneMore.counts.push_back(i == 0 ? 3 : 2);
        oneMore.offsets.push_back(lists + 10 * i);
    }
    cases.push_back(oneMore);
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{256} << 20));
    for (const Case& c : cases)
    {
        const std::string path = writeShared("shared.bin", c.counts, c.offsets, kEntries);
        LogCapture log;
        VKManifestEx index;
        index.load("", path);
        // g000 is looked up first, so the log line about a list that runs on names that group. The
        // other 254 lookups must find nothing and add no second line.
        for (size_t i = 0; i < kGroups; ++i)
        {
            char lookup[32];
            std::snprintf(lookup, sizeof lookup, "g%03zu/x", i);
            EXPECT_EQ(index.find(lookup), "") << c.what;
        }
        EXPECT_FALSE(index.isLoaded()) << c.what;
        EXPECT_EQ(log.count("; the index is refused"), 1u) << c.what << ": " << log.text();
        EXPECT_TRUE(log.contains(c.line + " in \"" + path + "\"; the index is refused"))
            << c.what << ": " << log.text();
        // Nothing of the refused index is kept, so save writes a header alone.
        index.save(dir.file("saved.bin"));
        EXPECT_EQ(TempDir::read(dir.file("saved.bin")).size(), VKManifestEx::kHeaderSize) << c.what;
        // The same object reads a sound index afterwards.
        index.load("", writeIndex("sound.bin", kTwoGroups));
        EXPECT_EQ(index.find("map/1.map"), "map/1.map") << c.what;
    }
}

TEST_F(VKManifestExTest, OverlappingListsRefuseTheIndex)
{
    const auto child = vorn::test::runSelf("VORN_WEBRES_OVERLAP_CHILD=1",
                                           "VKManifestExOverlapChild.SharedListsRefuseTheIndex");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    // A skipped test ends with status 0 as well, so the output is searched for the skip that would
    // follow if the variable did not reach the child.
    EXPECT_EQ(child.output.find("SKIPPED"), std::string::npos) << child.output;
}

} // namespace
