/*
 * Checks the binary loader against RapidJSON and against files damaged on purpose. A Python writer
 * turns JSON into the binary form; the loader attaches to it and the tree is flattened into a list
 * of entries, while the same JSON read by RapidJSON is flattened by the writer's rules. Equal
 * lists mean equal trees. Other tests look at single nodes, or overwrite header fields and records
 * and expect a rejection with one log line. Tests that limit memory run again in a child process,
 * so that the limit stays out of the main one.
 */
#include "engine/studio/AxonLoader.h"
#include "engine/base/JsonReader.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{

using axstudio::AxonLoader;
using axstudio::stExpAxonNode;
using vorn::test::TempDir;

// The binary form of `json` as the standard-library writer makes it.
std::string axonOf(const TempDir& dir, const std::string& json, const std::string& flags = "")
{
    // The file names are fixed, so a later call in the same folder overwrites these files. Callers
    // are not affected, because they get the bytes and not a path.
    const std::string in = dir.write("doc.json", json);
    const std::string out = dir.file("doc.csb");
    // The flags are left unquoted so that the shell splits them: "--zlib 9" reaches the writer as
    // two arguments and an empty string as none.
    const auto result = vorn::test::runCommand(
        "python3 " + vorn::test::shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio/axon_writer.py") + " " +
        in + " " + out + " " + flags + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    return TempDir::read(out);
}

// One node of a flattened tree. The depth is what keeps the shape: in a depth-first list it tells
// a child from a sibling, so comparing two lists compares two trees.
struct AxonEntry
{
    int depth;
    std::string name;
    int kind;
    std::string value;

    bool operator==(const AxonEntry&) const = default;
};

// Lets GoogleTest print entries in readable form when two lists differ.
std::ostream& operator<<(std::ostream& out, const AxonEntry& e)
{
    return out << e.depth << " " << e.name << " kind " << e.kind << " \"" << e.value << "\"";
}

// Depth-first, as consumers walk, to the loader's depth bound.
void axonWalk(AxonLoader& loader, stExpAxonNode* node, int depth, std::vector<AxonEntry>& out)
{
    // The parent is recorded before its children, the same order as jsonWalk uses. A node at the
    // depth bound is still recorded, but its children are not visited.
    out.push_back({depth, node->getName(&loader), node->getType(&loader), node->getValue(&loader)});
    if (depth >= AxonLoader::kMaxNodeDepth)
        return;
    // Children lie next to each other, so the first one's address and the count are enough. With a
    // count of 0 the pointer is never used.
    stExpAxonNode* children = node->getChildArray(&loader);
    for (int i = 0; i < node->getChildCount(); ++i)
        axonWalk(loader, children + i, depth + 1, out);
}

std::vector<AxonEntry> axonEntries(const std::string& file)
{
    AxonLoader loader;
    std::vector<AxonEntry> out;
    // A rejected file gives an empty list, which cannot equal an expected list because that holds
    // at least the root. Names and values are copied into strings, so the entries outlive the
    // loader.
    if (!loader.attachBuffer(file.data(), file.size()))
        return out;
    axonWalk(loader, loader.getRootNode(), 0, out);
    // Numbers are compared by value: the writer keeps the JSON text, RapidJSON a double.
    for (AxonEntry& e : out)
    {
        // Both sides go through a double and std::to_string, so 120.5 becomes "120.500000" whether
        // the file says 120.5 or 120.50.
        if (e.kind == rapidjson::kNumberType)
            e.value = std::to_string(std::strtod(e.value.c_str(), nullptr));
    }
    return out;
}

// What the writer's rules make of a RapidJSON tree: members named by their key, scalar
// elements by their array's key, nested objects and arrays of arrays unnamed ("" when
// `namedElements` is false, else "KEY[INDEX]"); unnamed objects take their class's name.
void jsonWalk(const ax::JsonValue& value, const std::string& name, const std::string& className, int depth,
              std::vector<AxonEntry>& out)
{
    // Stays empty for objects and arrays, which have no text of their own.
    std::string text;
    switch (value.GetType())
    {
    case rapidjson::kNullType:
        text = "null";
        break;
    case rapidjson::kFalseType:
        text = "0";
        break;
    case rapidjson::kTrueType:
        text = "1";
        break;
    case rapidjson::kStringType:
        // The loader reads a string holding the word null as empty, so the expectation has to do
        // the same. A real null keeps its text and is told apart by its kind.
        text = std::strcmp(value.GetString(), "null") == 0 ? "" : value.GetString();
        break;
    case rapidjson::kNumberType:
        text = std::to_string(value.GetDouble());
        break;
    default:
        break;
    }
    out.push_back({depth, name, int(value.GetType()), text});
    if (value.IsObject())
    {
        // A member's key becomes both its name and the class name handed down, so the objects in
        // "children" are expected under the name "children".
        for (const auto& member : value.GetObject())
            jsonWalk(member.value, member.name.GetString(), member.name.GetString(), depth + 1, out);
    }
    else if (value.IsArray())
    {
        // An array inside an array is unnamed itself but still passes the class name on: in
        // "nested", the inner arrays have an empty name while the 1 and 2 are named "nested".
        for (const auto& element : value.GetArray())
            jsonWalk(element, element.IsObject() ? className : (element.IsArray() ? "" : className),
                     className, depth + 1, out);
    }
}

std::vector<AxonEntry> jsonEntries(const std::string& json)
{
    ax::JsonDocument document;
    document.Parse(json.c_str());
    EXPECT_FALSE(document.HasParseError());
    std::vector<AxonEntry> out;
    // The root has no key, so it is given the name "root" for both purposes.
    jsonWalk(document, "root", "root", 0, out);
    return out;
}

// Mixes the cases that are easily confused: a number past 32 bits, a null beside an empty string
// and the string "null", an array of different kinds, arrays in arrays including an empty one, and
// objects several levels deep.
const char* kDocument = R"({"name": "panel", "width": 120.5, "tag": -3, "big": 4294967296,
    "visible": true, "touchAble": false, "nothing": null, "empty": "", "word": "null",
    "layoutParameter": {"type": 1, "marginLeft": 2.25},
    "children": [{"name": "a", "x": 1}, {"name": "b", "x": 2}, {"other": "c"}],
    "frames": [1, 2.5, "three", true, false, null, "null"],
    "nested": [[1, 2], []],
    "deep": {"deeper": {"deepest": {"leaf": "yes"}}}})";

TEST(AxonLoaderTest, WalksAsRapidJsonReadsTheSameDocumentRawAndCompressed)
{
    TempDir dir;
    // Computed once, as storage must not change the content. The loop covers a raw body, zlib
    // level 0, which stores the data without compressing it, and level 9, the strongest level.
    const std::vector<AxonEntry> expected = jsonEntries(kDocument);
    // Unnamed element objects take their class's name: the writer names a class by the key of
    // the first array or member that holds one, and the nested empty array keeps an empty name.
    for (const char* flags : {"", "--zlib 0", "--zlib 9"})
    {
        const std::string file = axonOf(dir, kDocument, flags);
        const std::vector<AxonEntry> actual = axonEntries(file);
        EXPECT_EQ(actual, expected) << flags;
    }
}

TEST(AxonLoaderTest, NodeShapesByTheirIndices)
{
    TempDir dir;
    const std::string json = R"({"items": [{"k": 1}, 7, "s", [true]], "o": {"k": 2}})";
    // With this flag, objects and arrays inside an array carry a text such as "items[0]", which
    // the loader then returns as their name.
    const std::string file = axonOf(dir, json, "--name-elements");
    AxonLoader loader;
    ASSERT_TRUE(loader.attachBuffer(file.data(), file.size()));
    stExpAxonNode* root = loader.getRootNode();
    ASSERT_EQ(root->getType(&loader), rapidjson::kObjectType);
    EXPECT_STREQ(root->getName(&loader), "root"); // empty value text: the class's name
    ASSERT_EQ(root->getChildCount(), 2);
    stExpAxonNode* items = root->getChildArray(&loader);
    EXPECT_STREQ(items[0].getName(&loader), "items");
    EXPECT_EQ(items[0].getType(&loader), rapidjson::kArrayType);
    ASSERT_EQ(items[0].getChildCount(), 4);
    stExpAxonNode* elements = items[0].getChildArray(&loader);

    struct Row
    {
        const char* name;
        int kind;
        const char* value;
        int children;
    };
    const Row rows[] = {
        {"items[0]", rapidjson::kObjectType, "items[0]", 1}, // named by its value text
        {"items", rapidjson::kNumberType, "7", 0},           // plain element: kind in the count byte
        {"items", rapidjson::kStringType, "s", 0},
        {"items[3]", rapidjson::kArrayType, "items[3]", 1}, // an array in an array: its value text
    };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(elements[i].getName(&loader), rows[i].name);
        EXPECT_EQ(elements[i].getType(&loader), rows[i].kind);
        EXPECT_STREQ(elements[i].getValue(&loader), rows[i].value);
        EXPECT_EQ(elements[i].getChildCount(), rows[i].children);
    }
    // The plain element inside the unnamed inner array takes its name from the outer array, since
    // the class name is handed down through both levels.
    stExpAxonNode* flag = elements[3].getChildArray(&loader);
    EXPECT_EQ(flag->getType(&loader), rapidjson::kTrueType);
    EXPECT_STREQ(flag->getName(&loader), "items");
}

TEST(AxonLoaderTest, BooleanKindsFollowTheValueTextAndOnlyAStringNullReadsEmpty)
{
    TempDir dir;
    // The member names tell the stored kind and the forced text: f1 is stored as false with the
    // text "1", t0 as true with the text "0". Both must come out as the text says, so the stored
    // kind does not decide between true and false.
    const std::string json = R"({"f0": false, "f1": true, "fy": true, "t0": true, "s": "null", "n": 5})";
    // The kind letters stay the JSON ones; the texts are forced, as another writer may store them.
    const std::string file = axonOf(dir, json,
                                    "--member f0=1:0 --member f1=1:1 --member fy=1:yes --member t0=2:0 "
                                    "--member n=6:null");
    AxonLoader loader;
    ASSERT_TRUE(loader.attachBuffer(file.data(), file.size()));
    stExpAxonNode* members = loader.getRootNode()->getChildArray(&loader);
    // "yes" counts as true, so the test is not for the text "1". The last row is a number whose
    // text is null; it keeps that text, unlike the string before it.
    const std::pair<int, const char*> expected[] = {
        {rapidjson::kFalseType, "0"}, {rapidjson::kTrueType, "1"},  {rapidjson::kTrueType, "yes"},
        {rapidjson::kFalseType, "0"}, {rapidjson::kStringType, ""}, {rapidjson::kNumberType, "null"},
    };
    ASSERT_EQ(loader.getRootNode()->getChildCount(), 6);
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(members[i].getName(&loader));
        EXPECT_EQ(members[i].getType(&loader), expected[i].first);
        EXPECT_STREQ(members[i].getValue(&loader), expected[i].second);
    }
    // Reading again gives the same: nothing was written into the body.
    EXPECT_STREQ(members[4].getValue(&loader), "");
}

TEST(AxonLoaderTest, ACountByteHolds255ChildrenAndASecondAttachKeepsTheFirstBody)
{
    TempDir dir;
    std::string json = "{";
    // Builds "m0" to "m254", with a comma before each member but the first. 255 is the largest
    // count one byte can hold.
    for (int i = 0; i < 255; ++i)
        json += (i ? ",\"m" : "\"m") + std::to_string(i) + "\": " + std::to_string(i);
    json += "}";
    const std::string wide = axonOf(dir, json, "--zlib 6");
    const std::string other = axonOf(dir, R"({"only": 1})");

    AxonLoader loader;
    ASSERT_TRUE(loader.attachBuffer(wide.data(), wide.size()));
    // The count has to be read as unsigned; as a signed byte, 255 would be -1 and the node would
    // seem to have no children.
    ASSERT_EQ(loader.getRootNode()->getChildCount(), 255);
    stExpAxonNode* last = loader.getRootNode()->getChildArray(&loader) + 254;
    EXPECT_STREQ(last->getName(&loader), "m254");
    EXPECT_STREQ(last->getValue(&loader), "254");

    stExpAxonNode* root = loader.getRootNode();
    // The second attach reports success without reading the new file: the root pointer and its 255
    // children stay those of the first, so pointers already handed out remain valid.
    EXPECT_TRUE(loader.attachBuffer(other.data(), other.size()));
    EXPECT_EQ(loader.getRootNode(), root);
    EXPECT_EQ(loader.getRootNode()->getChildCount(), 255);
}

// Header fields and record positions of a raw file, for damaging it on purpose.
uint32_t axonField(const std::string& file, size_t at)
{
    // Copied byte by byte because the position need not be aligned for a 32-bit read. The caller
    // must see to it that four bytes are there.
    uint32_t value;
    std::memcpy(&value, file.data() + at, 4);
    return value;
}

void axonSetField(std::string& file, size_t at, uint32_t value)
{
    std::memcpy(file.data() + at, &value, 4);
}

// Shared helpers for files that must be refused. A test that caps its memory starts its own
// program again with an environment variable set; the copy sees the variable and does the real
// work, while the first process merely checks the result.
class AxonLoaderBadInputTest : public ::testing::Test
{
protected:
    static bool inChild() { return std::getenv("VORN_AXON_CHILD") != nullptr; }
    static void runInChild(const char* test)
    {
        const auto child =
            vorn::test::runSelf("VORN_AXON_CHILD=1", std::string("AxonLoaderBadInputTest.") + test);
        EXPECT_EQ(child.status, 0) << child.output;
        // The exit status alone is not enough: a filter that matches no test can also end with
        // status 0. The text proves that one test ran, so the name passed in must match the test's
        // own.
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    }

    // Rejected, one line naming the operation and the file's size, no root.
    static void expectRejected(const std::string& file, const std::string& what, const std::string& trace)
    {
        // A new capture for each call, made before the loader, so the count of one line belongs to
        // this attach alone.
        vorn::test::LogCapture capture;
        AxonLoader loader;
        EXPECT_FALSE(loader.attachBuffer(file.data(), file.size())) << trace;
        EXPECT_EQ(loader.getRootNode(), nullptr) << trace;
        EXPECT_EQ(capture.lines().size(), 1u) << trace << ": " << capture.text();
        EXPECT_TRUE(
            capture.contains("AxonLoader::attachBuffer: a file of " + std::to_string(file.size()) + " bytes"))
            << trace << ": " << capture.text();
        EXPECT_TRUE(capture.contains(what)) << trace << ": " << capture.text();
    }
};

TEST_F(AxonLoaderBadInputTest, CutFilesAndForgedSizesAreRejectedWithOneLine)
{
    if (!inChild())
        return runInChild("CutFilesAndForgedSizesAreRejectedWithOneLine");
    TempDir dir;
    const std::string raw = axonOf(dir, kDocument);
    const std::string packed = axonOf(dir, kDocument, "--zlib 9");
    // Set after the writer has run, so that just the loader works under the limit. With 128 MiB of
    // address space, reserving what the forged headers below claim would fail instead of passing
    // unnoticed.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(128) << 20));

    // Every shorter length is tried, from the empty file up to one byte missing. Below 88 bytes
    // the header itself is incomplete; from 88 on it can be read but describes more data than is
    // left.
    for (const std::string* good : {&raw, &packed})
    {
        for (size_t length = 0; length < good->size(); ++length)
        {
            const std::string cut = good->substr(0, length);
            expectRejected(cut, length < 88 ? "shorter than its 88-byte header" : "past its end",
                           std::to_string(length));
        }
    }

    std::string huge = raw;
    axonSetField(huge, 64, 0xFFFFFFF0u);
    // This field is set to the number of bytes that really follow the header, so the claimed body
    // size is the one thing wrong with the file.
    axonSetField(huge, 68, uint32_t(raw.size() - 88));
    expectRejected(huge, "claims a body of 4294967280 bytes", "huge body");
    std::string bomb = packed;
    // 200 shifted by 20 is 209715200 bytes, a size far beyond what this short stream could inflate
    // to. It has to be refused by the claim, before any memory of that size is requested.
    axonSetField(bomb, 64, uint32_t(200) << 20);
    expectRejected(bomb, "claims a body of 209715200 bytes", "ratio");

    std::string corrupt = packed;
    // The compressed stream starts at 88, so this changes a byte inside its data and leaves the
    // file's header fields intact.
    corrupt[88 + 10] ^= 0x55;
    expectRejected(corrupt, "does not inflate", "corrupt stream");
    std::string shortBody = packed;
    // The inflated length has to match the header exactly; one byte less and one byte more are
    // both refused.
    axonSetField(shortBody, 64, axonField(packed, 64) - 1);
    expectRejected(shortBody, "does not inflate", "body size one short");
    std::string longBody = packed;
    axonSetField(longBody, 64, axonField(packed, 64) + 1);
    expectRejected(longBody, "does not inflate", "body size one long");
}

TEST_F(AxonLoaderBadInputTest, OffsetsAndIndicesOutsideTheirAreasAreRejected)
{
    TempDir dir;
    // The raw form is used because its areas can be edited in place, which a compressed body would
    // not allow.
    const std::string good = axonOf(dir, kDocument);
    const uint32_t bodySize = axonField(good, 64);
    const uint32_t attributeArea = axonField(good, 76);
    const uint32_t nodeArea = axonField(good, 80);
    const uint32_t stringArea = axonField(good, 84);
    // The string area is the last one and runs to the end of the body, so this length is also the
    // first offset that lies outside it.
    const size_t strings = bodySize - stringArea;
    // Area starts are counted from the body, which follows the 88-byte header. Node records are 16
    // bytes long, so the root's first child begins 16 bytes later.
    const size_t nodes = 88 + nodeArea;
    const size_t secondNode = nodes + 16; // the root's first member: "name"

    struct Case
    {
        const char* trace;
        std::function<void(std::string&)> damage;
        const char* what;
    };
    // Each row breaks one rule and names the message it must cause. Several sit right at the
    // limit: the "no node" row leaves 8 bytes for a 16-byte record, the value offset is the first
    // byte past the strings, and 17 is not a multiple of the record size.
    const Case cases[] = {
        {"areas out of order", [&](std::string& f) { axonSetField(f, 80, stringArea + 1); }, "in order"},
        {"string area past the body", [&](std::string& f) { axonSetField(f, 84, bodySize + 1); }, "in order"},
        {"no node", [&](std::string& f) { axonSetField(f, 84, nodeArea + 8); }, "holds no root"},
        {"no final zero", [&](std::string& f) { f.back() = 'x'; }, "does not end with a zero"},
        {"value offset", [&](std::string& f) { axonSetField(f, secondNode + 8, uint32_t(strings)); },
         "a value lies outside"},
        {"class index", [&](std::string& f) { f[secondNode] = 0x70; }, "class index"},
        {"attribute index", [&](std::string& f) { f[secondNode + 2] = 0x70; }, "attribute index"},
        {"children past the area", [&](std::string& f) { f[nodes + 4] = char(200); }, "children reach"},
        {"children misaligned", [&](std::string& f) { axonSetField(f, nodes + 12, 17); }, "children reach"},
        {"element name",
         [&](std::string& f)
         {
             // A node turned into a plain element whose name offset is past the strings.
             f[secondNode] = char(0xFF);
             // Both bytes at 0xFF make the class index 0xFFFF, the mark of a plain element. For
             // such a node the field at 12 holds a name offset, whereas for other nodes it holds
             // the position of the children.
             f[secondNode + 1] = char(0xFF);
             axonSetField(f, secondNode + 12, uint32_t(strings) + 5);
         },
         "an element's name"},
        {"class name", [&](std::string& f) { axonSetField(f, 88 + 4, uint32_t(strings)); }, "a class name"},
        {"attribute list", [&](std::string& f) { axonSetField(f, 88 + 8, 3); }, "attribute list"},
        {"attribute name", [&](std::string& f) { axonSetField(f, 88 + attributeArea + 4, 1u << 30); },
         "an attribute name"},
    };
    for (const Case& c : cases)
    {
        // Damage is done to a fresh copy, so a row never inherits the fault of the one before it.
        std::string file = good;
        c.damage(file);
        expectRejected(file, c.what, c.trace);
    }
}

TEST_F(AxonLoaderBadInputTest, BitFlipsAndCyclesNeverReadOutsideTheBody)
{
    if (!inChild())
        return runInChild("BitFlipsAndCyclesNeverReadOutsideTheBody");
    TempDir dir;
    const std::string good = axonOf(dir, kDocument);
    const std::string packed = axonOf(dir, kDocument, "--zlib 1");
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(128) << 20));
    // The fixed seed gives the same sequence on each run, so a round number in a failure message
    // is enough to repeat it.
    std::mt19937 random(76);
    vorn::test::LogCapture capture;
    for (int round = 0; round < 4000; ++round)
    {
        // Odd rounds damage the raw file, where a flip hits records directly; even rounds damage
        // the compressed one, where it hits the stream or the header. Between one and four bits
        // are flipped.
        std::string file = round % 2 ? good : packed;
        for (int flips = 1 + round % 4; flips > 0; --flips)
            file[random() % file.size()] ^= char(1u << (random() % 8));
        capture.clear();
        AxonLoader loader;
        if (loader.attachBuffer(file.data(), file.size()))
        {
            std::vector<AxonEntry> entries;
            // A flip may leave a file that is still acceptable. Its tree must then be walkable to
            // the end, with names and values read on the way and nothing logged; a refused file
            // must leave no root and exactly one line.
            axonWalk(loader, loader.getRootNode(), 0, entries);
            EXPECT_TRUE(capture.lines().empty()) << round;
        }
        else
        {
            EXPECT_EQ(loader.getRootNode(), nullptr) << round;
            EXPECT_EQ(capture.lines().size(), 1u) << round;
        }
    }
}

TEST_F(AxonLoaderBadInputTest, ChildRangesThatShareOrLoopAreRejected)
{
    TempDir dir;
    // Two arrays of 200 elements each, so that shared ranges would multiply a walk's length.
    std::string json = R"({"a": [)";
    // Gives "a" the elements [0] to [199], so there are 200 inner arrays, each with one child of
    // its own.
    for (int i = 0; i < 200; ++i)
        json += (i ? ",[" : "[") + std::to_string(i) + "]";
    json += R"(], "b": [0]})";
    const std::string good = axonOf(dir, json);
    const size_t root = 88 + axonField(good, 80);
    // The root's two members are the records right after it. The check below confirms this layout
    // by finding a's child count of 200 in its fifth byte.
    const size_t a = root + 16, b = root + 32;
    ASSERT_EQ(good[a + 4], char(200));

    std::string loop = good;
    // One child at offset 0 of the node area is the root itself, so a walk would never leave it.
    loop[root + 4] = 1;
    axonSetField(loop, root + 12, 0);
    expectRejected(loop, "a node is the child of more than one node", "the root its own child");

    // b's element range laid over a's: each of a's elements would be reached twice.
    std::string shared = good;
    // Count and position are both taken over from a, so the range is valid in itself and the
    // double parentage is the one reason to refuse it.
    shared[b + 4] = char(200);
    axonSetField(shared, b + 12, axonField(good, a + 12));
    expectRejected(shared, "a node is the child of more than one node", "shared range");

    // Every array of a's pointing at the same inner range: 200 parents of one record.
    std::string fan = good;
    const uint32_t firstElement = axonField(good, a + 12);
    const size_t elements = 88 + axonField(good, 80) + firstElement;
    const uint32_t inner = axonField(good, elements + 12);
    // Starts at 1 because element 0 keeps its own child. The others keep their count of 1 and get
    // the same position, so one record ends up with 200 parents.
    for (int i = 1; i < 200; ++i)
        axonSetField(fan, elements + size_t(i) * 16 + 12, inner);
    expectRejected(fan, "a node is the child of more than one node", "fan-in");
}

} // namespace
