/*
 * Checks property list reading and writing against independent tools: Python's plistlib writes the
 * files that the reader parses and reads the files that the writer made, and xmllint checks their
 * syntax. Small inline documents cover number conversion, key pairing, stray content and broken
 * input. readMap goes through FileUtils, while readVector connects SAXParser to DictMaker itself.
 * The test for texts too large for memory runs in a child process, so that its memory cap does not
 * touch the other tests. python3 and xmllint must be on the path.
 */
#include "engine/base/DictMaker.h"
#include "engine/base/FileUtils.h"
#include "engine/base/SAXParser.h"
#include "engine/base/Value.h"

#include "tests/support/CommaLocale.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{

using ax::Value;
using ax::ValueMap;
using ax::ValueVector;

using vorn::test::CommandResult;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// Runs a Python script from the folder with the given arguments; the output holds its
// error output too.
CommandResult runPython(const vorn::test::TempDir& dir, const std::string& script, const std::string& args)
{
    // Every call writes the same script.py, so a second script in one folder replaces the first.
    const std::string path = dir.write("script.py", script);
    // The arguments go to the shell as they are, so callers quote their paths themselves. As error
    // output is merged in, a test that compares the whole output would also fail on a mere
    // warning.
    return runCommand("python3 " + shellQuote(path) + " " + args + " 2>&1");
}

// The parser reports elements to the maker as it reads, so the maker must live through parse, and
// the list is taken out afterwards. The maker is told in advance that the root is a list; another
// root gives an empty result.
ValueVector readVector(const std::string& xml)
{
    ax::DictMaker maker(ax::DictMaker::SAXResult::ARRAY);
    ax::SAXParser parser;
    parser.setDelegator(&maker);
    parser.parse(xml.data(), xml.size(), ax::SAXParser::TextMode::KEEP);
    return maker.takeRootArray();
}

ValueMap readMap(const std::string& xml)
{
    return ax::FileUtils::getInstance()->getValueMapFromData(xml.data(), xml.size());
}

// Wraps a body in the declaration and plist element, so cases need to spell out just the part they
// test.
std::string plistDocument(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Python's dump of a value read by the standard plist reader, for comparison.
const char* const plistToJsonScript = R"(import json, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    value = plistlib.load(f)
print(json.dumps(value, sort_keys=True, ensure_ascii=True))
)";

TEST(Plist, ReadsADictionaryWrittenByPythonsPlistlib)
{
    vorn::test::TempDir dir;
    const auto made = runPython(dir, R"(import datetime, plistlib, sys
value = {
    'name': '  padded & <marked>  ',
    'empty': '',
    'unicode': 'caf\u00e9 \u20ac',
    'count': 42,
    'negative': -7,
    'ratio': 0.25,
    'big': 1e3,
    'yes': True,
    'no': False,
    'blob': b'\x00\x01',
    'when': datetime.datetime(2020, 1, 2, 3, 4, 5),
    'frames': {'a.png': {'rotated': False, 'size': '{1,2}'}},
    'list': [1, 'two', 3.5, [True], {'k': 'v'}],
}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(value, f, fmt=plistlib.FMT_XML)
)",
                                shellQuote(dir.file("in.plist")));
    // Stops here with the script's own output if Python is missing or the script failed, since the
    // reads below need its file.
    ASSERT_EQ(made.status, 0) << made.output;

    const ValueMap map = ax::FileUtils::getInstance()->getValueMapFromFile(dir.file("in.plist"));
    // Built by the same steps, so the dumps match in bucket order too.
    EXPECT_EQ(Value(readMap(vorn::test::TempDir::read(dir.file("in.plist")))).getDescription(),
              Value(map).getDescription());

    // The padding survives and the escaped characters are decoded.
    EXPECT_EQ(map.at("name").asString(), "  padded & <marked>  ");
    // An empty string is still stored as a string entry, not treated as missing.
    EXPECT_EQ(map.at("empty").getType(), Value::Type::STRING);
    EXPECT_EQ(map.at("empty").asString(), "");
    // Text is held as UTF-8: two bytes for the accented e and three for the euro sign.
    EXPECT_EQ(map.at("unicode").asString(), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(map.at("count").getType(), Value::Type::INTEGER);
    EXPECT_EQ(map.at("count").asInt(), 42);
    EXPECT_EQ(map.at("negative").asInt(), -7);
    EXPECT_EQ(map.at("ratio").getType(), Value::Type::DOUBLE);
    EXPECT_DOUBLE_EQ(map.at("ratio").asDouble(), 0.25);
    EXPECT_DOUBLE_EQ(map.at("big").asDouble(), 1000.0);
    EXPECT_EQ(map.at("yes").getType(), Value::Type::BOOLEAN);
    EXPECT_TRUE(map.at("yes").asBool());
    // The argument true is the opposite of the expected answer, so a result that merely echoed it
    // would fail.
    EXPECT_FALSE(map.at("no").asBool(true));
    // Binary data and dates are not part of the vocabulary.
    EXPECT_EQ(map.count("blob"), 0u);
    EXPECT_EQ(map.count("when"), 0u);
    // Thirteen entries were written; the blob and the date are left out.
    EXPECT_EQ(map.size(), 11u);

    const ValueMap& frame = map.at("frames").asValueMap().at("a.png").asValueMap();
    EXPECT_FALSE(frame.at("rotated").asBool(true));
    EXPECT_EQ(frame.at("size").asString(), "{1,2}");

    const ValueVector& list = map.at("list").asValueVector();
    // The length is asserted before indexing, so a short list stops the test rather than being
    // read past its end.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].asInt(), 1);
    EXPECT_EQ(list[1].asString(), "two");
    EXPECT_DOUBLE_EQ(list[2].asDouble(), 3.5);
    ASSERT_EQ(list[3].getType(), Value::Type::VECTOR);
    EXPECT_TRUE(list[3].asValueVector().at(0).asBool());
    ASSERT_EQ(list[4].getType(), Value::Type::MAP);
    EXPECT_EQ(list[4].asValueMap().at("k").asString(), "v");
}

TEST(Plist, ReadsAListWrittenByPythonsPlistlib)
{
    vorn::test::TempDir dir;
    const auto made = runPython(dir, R"(import plistlib, sys
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(['a', 2, {'b': [3]}, [], {}], f, fmt=plistlib.FMT_XML)
)",
                                shellQuote(dir.file("in.plist")));
    ASSERT_EQ(made.status, 0) << made.output;

    const ValueVector list = ax::FileUtils::getInstance()->getValueVectorFromFile(dir.file("in.plist"));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].asString(), "a");
    EXPECT_EQ(list[1].asInt(), 2);
    EXPECT_EQ(list[2].asValueMap().at("b").asValueVector().at(0).asInt(), 3);
    // Empty containers keep their kind: an empty list stays a list and an empty dictionary a map,
    // not a value without type.
    EXPECT_EQ(list[3].getType(), Value::Type::VECTOR);
    EXPECT_TRUE(list[3].asValueVector().empty());
    EXPECT_EQ(list[4].getType(), Value::Type::MAP);
    EXPECT_TRUE(list[4].asValueMap().empty());
}

TEST(Plist, ConvertsScalarTextsAsTheCLibraryDoes)
{
    struct Case
    {
        std::string element;
        Value::Type type;
        std::string text;
        // True where the out-of-range log line is expected; cases that leave it out expect none.
        bool clamped = false;
    };
    // Parsing stops at the first character that does not fit, so "12abc" gives 12 and no digits
    // give 0. 4294967297 is 2^32 + 1 and would wrap to 1, but is clamped to 2147483647.
    // -2147483648 just fits and is not reported. A string of nothing but white space becomes
    // empty, while padding around text is kept. Text on both sides of a comment is joined.
    const Case cases[] = {
        {"<integer>12abc</integer>", Value::Type::INTEGER, "12"},
        {"<integer></integer>", Value::Type::INTEGER, "0"},
        {"<integer> -5</integer>", Value::Type::INTEGER, "-5"},
        {"<integer>+9</integer>", Value::Type::INTEGER, "9"},
        {"<integer>4294967297</integer>", Value::Type::INTEGER, "2147483647", true},
        {"<integer>3000000000</integer>", Value::Type::INTEGER, "2147483647", true},
        {"<integer>-3000000000</integer>", Value::Type::INTEGER, "-2147483648", true},
        {"<integer>-2147483648</integer>", Value::Type::INTEGER, "-2147483648"},
        {"<real>1e3</real>", Value::Type::DOUBLE, "1000"},
        {"<real>-0.5x</real>", Value::Type::DOUBLE, "-0.5"},
        {"<real/>", Value::Type::DOUBLE, "0"},
        {"<string>  both sides  </string>", Value::Type::STRING, "  both sides  "},
        {"<string>  \n\t </string>", Value::Type::STRING, ""},
        {"<string>a &amp; &lt;b&gt; &#x41;&#66;</string>", Value::Type::STRING, "a & <b> AB"},
        {"<string>one<!-- split -->two</string>", Value::Type::STRING, "onetwo"},
        {"<true/>", Value::Type::BOOLEAN, "true"},
        {"<false></false>", Value::Type::BOOLEAN, "false"},
    };
    for (const auto& c : cases)
    {
        vorn::test::LogCapture cap;
        const ValueMap map = readMap(plistDocument("<dict><key>k</key>" + c.element + "</dict>"));
        ASSERT_EQ(map.count("k"), 1u) << c.element;
        EXPECT_EQ(map.at("k").getType(), c.type) << c.element;
        // Comparing the string form lets one table cover integers, reals, booleans and strings.
        EXPECT_EQ(map.at("k").asString(), c.text) << c.element;
        // An integer beyond 32 bits is clamped, never wrapped, and says so.
        EXPECT_EQ(cap.contains("contains out of range integers", 3), c.clamped)
            << c.element << ": " << cap.text();
    }
}

// An integer element is one number: a text of many out-of-range numbers gives the first,
// clamped, and one short log line.
TEST(Plist, AnIntegerOfManyNumbersReadsTheFirst)
{
    // Builds about 24,000 characters of numbers, each too large for 32 bits.
    std::string numbers;
    for (int i = 0; i < 2000; ++i)
        numbers += "99999999999 ";
    vorn::test::LogCapture cap;
    const ValueMap map =
        readMap(plistDocument("<dict><key>k</key><integer>" + numbers + "</integer><key>n</key><integer>7 " +
                              numbers + "</integer></dict>"));
    ASSERT_EQ(map.count("k"), 1u);
    EXPECT_EQ(map.at("k").asInt(), INT32_MAX);
    // Reading ends after the 7, so the large numbers behind it neither change the value nor cause
    // a report.
    EXPECT_EQ(map.at("n").asInt(), 7);
    // Two elements yield one line in total, from the first; the line holds one number and not the
    // whole text.
    ASSERT_EQ(cap.lines().size(), 1u) << cap.text().substr(0, 1000);
    EXPECT_EQ(cap.lines()[0].text, "99999999999 contains out of range integers\n");
}

// A process whose locale writes decimal commas reads a plist's reals as any other does.
TEST(Plist, ReadsRealsWhateverTheLocale)
{
    vorn::test::CommaLocale comma;
    // Without such a locale the test would prove nothing, so it is skipped instead of passing.
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma could be set up";
    const ValueMap map = readMap(plistDocument("<dict><key>a</key><real>1.5</real>"
                                               "<key>b</key><real>0.123456789</real></dict>"));
    ASSERT_EQ(map.count("a"), 1u);
    // A conversion that followed the locale would stop at the point and give 1.
    EXPECT_DOUBLE_EQ(map.at("a").asDouble(), 1.5);
    EXPECT_DOUBLE_EQ(map.at("b").asDouble(), 0.123456789);
}

TEST(Plist, PairsKeysWithTheNextValueOnly)
{
    const ValueMap map = readMap(plistDocument("<dict>"
                                               "<key>a &amp; b</key><integer>1</integer>"
                                               "<key>dropped</key><data>AAE=</data>"
                                               "<key>also dropped</key><date>2020-01-01T00:00:00Z</date>"
                                               "<key>first</key><key>second</key><string>s</string>"
                                               "<key>dup</key><integer>1</integer>"
                                               "<key>dup</key><integer>2</integer>"
                                               "<key>kept</key><integer>3</integer>"
                                               "<key></key><integer>4</integer>"
                                               "</dict>"));
    EXPECT_EQ(map.at("a & b").asInt(), 1);
    // data and date elements yield no value, so their key stays pending until the next key
    // replaces it.
    EXPECT_EQ(map.count("dropped"), 0u);
    EXPECT_EQ(map.count("also dropped"), 0u);
    // Of two keys in a row the later one takes the value, and the earlier leaves no entry.
    EXPECT_EQ(map.count("first"), 0u);
    EXPECT_EQ(map.at("second").asString(), "s");
    // A repeated key overwrites its earlier value.
    EXPECT_EQ(map.at("dup").asInt(), 2);
    // A key element without text leaves the previous key in force.
    EXPECT_EQ(map.at("kept").asInt(), 4);
    // The entries left are "a & b", "second", "dup" and "kept".
    EXPECT_EQ(map.size(), 4u);
}

TEST(Plist, GivesMismatchedOrStrayContentNoContainer)
{
    // A list read as a map, a map read as a list, values outside any container.
    EXPECT_TRUE(
        readMap(plistDocument("<array><string>a</string><dict><key>k</key><true/></dict></array>")).empty());
    EXPECT_TRUE(
        readVector(plistDocument("<dict><key>k</key><array><string>a</string></array></dict>")).empty());
    // With no open container the loose values have nowhere to go and are dropped.
    EXPECT_TRUE(readMap("<string>loose</string><integer>1</integer>").empty());
    EXPECT_TRUE(readVector("<string>loose</string>").empty());

    // A list whose parent entry was replaced must not be written to afterwards.
    const ValueMap replaced = readMap("<dict><key>a</key><array></array><key>a</key><string>x</string></dict>"
                                      "<array><string>y</string></array>");
    // The second key a replaces the list with "x". The array that follows must neither bring the
    // old list back nor write into it.
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced.at("a").asString(), "x");

    // The same for a map inside the root list.
    const ValueVector list = readVector("<array><dict><key>k</key><true/></dict></array>"
                                        "<key>k</key><string>stray</string>");
    // The key and string after the closing tag must reach neither the list nor the map inside it,
    // so both keep their single entry.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].asValueMap().size(), 1u);
    EXPECT_TRUE(list[0].asValueMap().at("k").asBool());
}

TEST(Plist, KeepsWhatWasBuiltBeforeAMalformedPart)
{
    vorn::test::LogCapture cap;
    // The attribute x has no value, which is a syntax error. By then a = 1 has been stored,
    // because elements are handled as they are read; b was still waiting for its value and gets no
    // entry.
    const ValueMap map = readMap("<plist><dict><key>a</key><integer>1</integer><key>b</key><string x>");
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("a").asInt(), 1);
    EXPECT_TRUE(cap.contains("SAXParser: Error parsing xml: expected ="));

    // A null pointer with length zero counts as empty input.
    EXPECT_TRUE(ax::FileUtils::getInstance()->getValueMapFromData(nullptr, 0).empty());
}

// Gives one entry for each kind of value the format can hold, with a nested list and a nested map,
// so that a round trip covers them together.
ValueMap sampleMap()
{
    ValueVector nestedList;
    nestedList.emplace_back(1);
    nestedList.emplace_back(std::string_view("two"));
    nestedList.emplace_back(false);
    ValueMap inner;
    inner["deep"] = Value(2.25);

    ValueMap map;
    map["int"] = Value(-12);
    // 0.5 and 2.25 are exact in binary, so widening the float to a double leaves its text alone.
    // 0.1 is not exact and tests that enough digits are written without extra ones.
    map["float"] = Value(0.5f);
    map["double"] = Value(0.1);
    map["flag"] = Value(true);
    map["text"] = Value(std::string_view("  <a & b>  "));
    map["empty"] = Value(std::string_view(""));
    // The nested containers are moved in, so the locals must not be used after these two lines.
    map["list"] = Value(std::move(nestedList));
    map["inner"] = Value(std::move(inner));
    return map;
}

TEST(Plist, WritesMapsThatPythonAndXmllintAccept)
{
    vorn::test::TempDir dir;
    const std::string path = dir.file("out.plist");
    ASSERT_TRUE(ax::FileUtils::getInstance()->writeValueMapToFile(sampleMap(), path));

    // --noout keeps xmllint quiet unless there is an error, and --nonet stops it from fetching the
    // document type over the network. No validation is requested, so this checks that the file is
    // well formed.
    const auto lint = runCommand("xmllint --noout --nonet " + shellQuote(path) + " 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.output;

    const auto dumped = runPython(dir, plistToJsonScript, shellQuote(path));
    ASSERT_EQ(dumped.status, 0) << dumped.output;
    // The script sorts the keys, so the expected text does not depend on the order in which the
    // map stores its entries.
    EXPECT_EQ(dumped.output, "{\"double\": 0.1, \"empty\": \"\", \"flag\": true, \"float\": 0.5, "
                             "\"inner\": {\"deep\": 2.25}, \"int\": -12, \"list\": [1, \"two\", false], "
                             "\"text\": \"  <a & b>  \"}\n");

    // Our own reader gives the same keys back, the float as a double.
    const ValueMap back = ax::FileUtils::getInstance()->getValueMapFromFile(path);
    EXPECT_EQ(back.size(), 8u);
    // The format has one element for real numbers, so the difference between float and double is
    // lost on writing.
    EXPECT_EQ(back.at("float").getType(), Value::Type::DOUBLE);
    EXPECT_DOUBLE_EQ(back.at("float").asDouble(), 0.5);
    EXPECT_EQ(back.at("int").asInt(), -12);
    EXPECT_TRUE(back.at("flag").asBool());
    EXPECT_EQ(back.at("text").asString(), "  <a & b>  ");
    EXPECT_EQ(back.at("list").asValueVector().size(), 3u);
    EXPECT_DOUBLE_EQ(back.at("inner").asValueMap().at("deep").asDouble(), 2.25);
}

TEST(Plist, WritesTheDeclarationDoctypeAndTwoSpaceIndent)
{
    vorn::test::TempDir dir;
    ValueVector inner;
    inner.emplace_back(7);
    ValueMap map;
    // One key keeps the expected text below independent of the map's order, so the file can be
    // compared whole.
    map["a"] = Value(std::move(inner));
    const std::string path = dir.file("small.plist");
    ASSERT_TRUE(ax::FileUtils::getInstance()->writeToFile(map, path));
    EXPECT_EQ(vorn::test::TempDir::read(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                               "<plist>\n"
                                               "  <dict>\n"
                                               "    <key>a</key>\n"
                                               "    <array>\n"
                                               "      <integer>7</integer>\n"
                                               "    </array>\n"
                                               "  </dict>\n"
                                               "</plist>\n");
}

TEST(Plist, WritesListsThatPythonReads)
{
    vorn::test::TempDir dir;
    ValueVector list;
    // A full map as the first element checks that nested dictionaries are written within a list
    // just as they are at the root.
    list.emplace_back(sampleMap());
    list.emplace_back(ValueVector());
    list.emplace_back(std::string_view("caf\xC3\xA9"));
    const std::string path = dir.file("list.plist");
    ASSERT_TRUE(ax::FileUtils::getInstance()->writeValueVectorToFile(list, path));

    const auto lint = runCommand("xmllint --noout --nonet " + shellQuote(path) + " 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.output;
    const auto dumped = runPython(dir, plistToJsonScript, shellQuote(path));
    ASSERT_EQ(dumped.status, 0) << dumped.output;
    // The script asks for ASCII output, so the accented letter appears as an escape, and the
    // comparison does not depend on Python's output encoding.
    EXPECT_EQ(dumped.output, "[{\"double\": 0.1, \"empty\": \"\", \"flag\": true, \"float\": 0.5, "
                             "\"inner\": {\"deep\": 2.25}, \"int\": -12, \"list\": [1, \"two\", false], "
                             "\"text\": \"  <a & b>  \"}, [], \"caf\\u00e9\"]\n");

    const ValueVector back = ax::FileUtils::getInstance()->getValueVectorFromFile(path);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].asValueMap().size(), 8u);
    // The two UTF-8 bytes come back unchanged through our own reader.
    EXPECT_EQ(back[2].asString(), "caf\xC3\xA9");
}

TEST(Plist, WritesValuelessEntriesAsBareKeysThatReadBackAsMissing)
{
    vorn::test::TempDir dir;
    ValueMap map;
    map["none"] = Value();
    ax::ValueMapIntKey intKeys;
    intKeys[1] = Value(1);
    Value intKeyMap;
    // reset gives the value its integer-key map, and the next line fills that map through the
    // returned reference.
    intKeyMap.reset(Value::Type::INT_KEY_MAP);
    intKeyMap.asIntKeyMap() = intKeys;
    map["intkeys"] = intKeyMap;
    map["kept"] = Value(5);
    const std::string path = dir.file("bare.plist");
    ASSERT_TRUE(ax::FileUtils::getInstance()->writeValueMapToFile(map, path));

    const std::string text = vorn::test::TempDir::read(path);
    EXPECT_NE(text.find("<key>none</key>"), std::string::npos);
    EXPECT_NE(text.find("<key>intkeys</key>"), std::string::npos);

    const ValueMap back = readMap(text);
    // A key without a value is replaced by the next key or cut off by the end of the dictionary.
    // So whatever order the map is written in, kept is the one entry that comes back.
    EXPECT_EQ(back.size(), 1u);
    EXPECT_EQ(back.at("kept").asInt(), 5);
}

TEST(Plist, MissingOrEmptyFilesGiveEmptyResults)
{
    vorn::test::TempDir dir;
    // An existing file of zero length must give the same empty result as an absent one.
    const std::string empty = dir.write("empty.plist", "");
    EXPECT_TRUE(ax::FileUtils::getInstance()->getValueMapFromFile(dir.file("absent.plist")).empty());
    EXPECT_TRUE(ax::FileUtils::getInstance()->getValueVectorFromFile(dir.file("absent.plist")).empty());
    EXPECT_TRUE(ax::FileUtils::getInstance()->getValueMapFromFile(empty).empty());
    EXPECT_TRUE(ax::FileUtils::getInstance()->getValueVectorFromFile(empty).empty());
    EXPECT_TRUE(ax::FileUtils::getInstance()->getValueMapFromFile("").empty());
}

TEST(Plist, WriteFailsWhenTheFileCannotBeCreated)
{
    vorn::test::TempDir dir;
    vorn::test::LogCapture cap;
    // The parent folders do not exist, and the writer is expected to fail rather than create them.
    const std::string path = dir.file("missing/folder/out.plist");
    EXPECT_FALSE(ax::FileUtils::getInstance()->writeValueMapToFile(sampleMap(), path));
    EXPECT_FALSE(ax::FileUtils::getInstance()->writeValueVectorToFile(ValueVector(), path));
}

// The parent sets this variable and the child looks for it, so both use this one constant.
constexpr const char* kPlistWriteChildEnv = "VORN_PLIST_WRITE_CHILD";

// Guards the memory test in an ordinary run: skipping in SetUp keeps the body, and with it the
// memory cap, from running in the main process.
class PlistChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv(kPlistWriteChildEnv) == nullptr)
            GTEST_SKIP() << "runs in the child process of ATextThatDoesNotFitIsNotWritten";
    }
};

TEST_F(PlistChild, ATextThatDoesNotFitLeavesTheFile)
{
    vorn::test::TempDir dir;
    const std::string old = plistDocument("<dict><key>kept</key><integer>1</integer></dict>");
    // 6 MB of '&' is 30 MB of "&amp;" in the text; 400,000 numbers take two nodes each in the
    // document and a line each in the text.
    ValueMap escaped;
    // 6 << 20 is 6,291,456 characters. At five bytes each once escaped they need 31,457,280, more
    // than the 24 << 20 = 25,165,824 bytes given to the cap below.
    escaped["text"] = Value(std::string(size_t{6} << 20, '&'));
    // The list repeats the same text through the other writing function. The numbers reach the
    // limit differently: by their quantity, with nothing to escape.
    const ValueVector escapedList{escaped["text"]};
    const ValueVector numbers(400000, Value(7));
    struct Case
    {
        const char* name;
        // One signature for all three writes lets the loop treat maps and lists alike. The lambdas
        // hold references to the locals above, which outlive the cases.
        std::function<bool(const std::string&)> write;
    };
    const Case cases[] = {
        {"escaped-map.plist", [&](const std::string& path)
         { return ax::FileUtils::getInstance()->writeValueMapToFile(escaped, path); }},
        {"escaped-list.plist", [&](const std::string& path)
         { return ax::FileUtils::getInstance()->writeValueVectorToFile(escapedList, path); }},
        {"numbers.plist", [&](const std::string& path)
         { return ax::FileUtils::getInstance()->writeValueVectorToFile(numbers, path); }},
    };
    for (const Case& c : cases)
        dir.write(c.name, old);
    // The cap comes after the inputs are built and the old files written, so what runs short is
    // the memory the writer itself needs.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{24} << 20));
    for (const Case& c : cases)
    {
        const std::string path = dir.file(c.name);
        vorn::test::LogCapture log;
        EXPECT_FALSE(c.write(path)) << c.name;
        // The old content must survive whole, so the target may not be opened for writing before
        // the complete text exists.
        EXPECT_EQ(vorn::test::TempDir::read(path), old) << c.name;
        EXPECT_EQ(log.count("plist: \"" + path + "\" is not written: its text does not fit in memory"), 1u)
            << log.text();
        // Together with the count above this means the refusal is the sole line logged.
        EXPECT_EQ(log.lines().size(), 1u) << log.text();
    }

    // The next write that fits is whole.
    ValueMap small;
    small["a"] = Value(2);
    // The cap is still in force, so this also shows that the failed writes gave their memory back.
    // The old content must be fully replaced.
    ASSERT_TRUE(ax::FileUtils::getInstance()->writeValueMapToFile(small, dir.file("numbers.plist")));
    EXPECT_EQ(readMap(vorn::test::TempDir::read(dir.file("numbers.plist"))).at("a").asInt(), 2);
}

TEST(Plist, ATextThatDoesNotFitIsNotWritten)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // The filter picks the guarded fixture, and the variable lets its SetUp pass.
    const CommandResult child = vorn::test::runSelf(std::string(kPlistWriteChildEnv) + "=1", "PlistChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    // A skipped test also exits with 0, so the status alone would not show that the body ran. The
    // summary counts one passed test just when it did.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

} // namespace
