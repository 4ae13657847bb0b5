/*
 * Pins down how the JSON getters treat absent, null, mistyped and out-of-range members. Each test
 * parses a small document and asks the shared helper for members by key or by index, with defaults
 * that no stored value equals where the two must be told apart. The rule throughout is that a
 * lookup that cannot be answered gives the caller's default, or a shared null value for
 * sub-dictionaries, so lookups can be chained without checks in between. The last test covers the
 * static nesting check, which needs no instance.
 */
#include "engine/studio/DictionaryHelper.h"
#include "engine/base/JsonReader.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <string>

namespace
{

using axstudio::DictionaryHelper;

// Every getter over one document, with the defaults telling "absent" from a read value.
TEST(DictionaryHelperTest, GettersGiveTheMemberOrTheCallersDefault)
{
    ax::JsonDocument doc;
    doc.Parse(R"({"i": 7, "neg": -7, "frac": 2.75, "negfrac": -2.75, "big": 1e12, "u64": 18446744073709551615,
        "i64": -9007199254740993, "three": 3, "half": 2.5, "t": true, "f": false, "one": 1, "s": "text",
        "strue": "true", "nul": null, "arr": [1.5, "x", null, {"k": 1}], "emptyArr": [], "obj": {"k": "v"}})");
    ASSERT_FALSE(doc.HasParseError());
    DictionaryHelper* h = DictionaryHelper::getInstance();
    ASSERT_EQ(h, DictionaryHelper::getInstance());

    struct IntRow
    {
        const char* key;
        int expected;
    };
    // Fractions are cut toward zero, so 2.75 gives 2 and -2.75 gives -2. Numbers past the int
    // range stop at its ends: 1e12 gives INT32_MAX and -9007199254740993 gives INT32_MIN. Null,
    // text, bool, array and object give the default, just as a missing key does.
    const IntRow ints[] = {{"i", 7},           {"neg", -7},        {"frac", 2},        {"negfrac", -2},
                           {"big", INT32_MAX}, {"u64", INT32_MAX}, {"i64", INT32_MIN}, {"missing", -99},
                           {"nul", -99},       {"s", -99},         {"t", -99},         {"arr", -99},
                           {"obj", -99}};
    for (const IntRow& row : ints)
        EXPECT_EQ(h->getIntValue(doc, row.key, -99), row.expected) << row.key;

    struct FloatRow
    {
        const char* key;
        float expected;
    };
    // Integers of any width convert to the nearest float, including the largest unsigned 64-bit
    // value, which a signed conversion would turn negative. EXPECT_FLOAT_EQ leaves room for the
    // rounding.
    const FloatRow floats[] = {{"three", 3.0f},
                               {"half", 2.5f},
                               {"i64", -9007199254740993.0f},
                               {"u64", 18446744073709551615.0f},
                               {"nul", -1.0f},
                               {"missing", -1.0f},
                               {"s", -1.0f},
                               {"t", -1.0f},
                               {"obj", -1.0f}};
    for (const FloatRow& row : floats)
        EXPECT_FLOAT_EQ(h->getFloatValue(doc, row.key, -1.0f), row.expected) << row.key;

    // Only the literal true is true; a present member of any other kind is false.
    struct BoolRow
    {
        const char* key;
        bool def;
        bool expected;
    };
    // A null counts as absent and gives the default, while the number 1 and the text "true" count
    // as present and give false even when the default is true.
    const BoolRow bools[] = {{"t", false, true},       {"f", true, false},      {"one", true, false},
                             {"strue", true, false},   {"missing", true, true}, {"nul", true, true},
                             {"missing", false, false}};
    for (const BoolRow& row : bools)
        EXPECT_EQ(h->getBoolValue(doc, row.key, row.def), row.expected) << row.key;

    EXPECT_STREQ(h->getStringValue(doc, "s", "d"), "text");
    // EXPECT_EQ on two char pointers compares addresses, not characters. The text therefore
    // belongs to the document and must not be used after it is gone.
    EXPECT_EQ(h->getStringValue(doc, "s"), doc["s"].GetString()); // not copied
    EXPECT_STREQ(h->getStringValue(doc, "nul", "d"), "d");
    EXPECT_STREQ(h->getStringValue(doc, "i", "d"), "d");
    EXPECT_STREQ(h->getStringValue(doc, "missing", "d"), "d");
    EXPECT_EQ(h->getStringValue(doc, "missing"), nullptr);

    // The null inside the array counts as an element, so the result is 4. An empty array gives 0,
    // which stays distinct from the default for something that is no array.
    EXPECT_EQ(h->getArrayCount(doc, "arr", -1), 4);
    EXPECT_EQ(h->getArrayCount(doc, "emptyArr", -1), 0);
    EXPECT_EQ(h->getArrayCount(doc, "nul", -1), -1);
    EXPECT_EQ(h->getArrayCount(doc, "obj", -1), -1);
    EXPECT_EQ(h->getArrayCount(doc, "missing", -1), -1);

    EXPECT_FLOAT_EQ(h->getFloatValueFromArray(doc, "arr", 0, -1.0f), 1.5f);
    EXPECT_STREQ(h->getStringValueFromArray(doc, "arr", 1, "d"), "x");
    // Before the start, the null element, one past the end (the size is 4) and far past it.
    for (int index : {-1, 2, 4, 1000})
    {
        EXPECT_FLOAT_EQ(h->getFloatValueFromArray(doc, "arr", index, -1.0f), -1.0f) << index;
        EXPECT_STREQ(h->getStringValueFromArray(doc, "arr", index, "d"), "d") << index;
    }
    EXPECT_FLOAT_EQ(h->getFloatValueFromArray(doc, "arr", 1, -1.0f), -1.0f); // a text asked as float
    EXPECT_STREQ(h->getStringValueFromArray(doc, "arr", 0, "d"), "d");
    EXPECT_FLOAT_EQ(h->getFloatValueFromArray(doc, "obj", 0, -1.0f), -1.0f);
    EXPECT_STREQ(h->getStringValueFromArray(doc, "s", 0, "d"), "d");
    EXPECT_STREQ(h->getStringValueFromArray(doc, "missing", 0, "d"), "d");

    EXPECT_STREQ(h->getSubDictionary(doc, "obj")["k"].GetString(), "v");
    // Index 3 is the array's last element, {"k": 1}; index 4 below is the first one outside.
    EXPECT_EQ(h->getSubDictionary(doc, "arr", 3)["k"].GetInt(), 1);
    EXPECT_TRUE(h->getSubDictionary(doc, "missing").IsNull());
    EXPECT_TRUE(h->getSubDictionary(doc, "arr", 4).IsNull());
    EXPECT_TRUE(h->getSubDictionary(doc, "arr", -1).IsNull());
    EXPECT_TRUE(h->getSubDictionary(doc["arr"], 9).IsNull());
    EXPECT_DOUBLE_EQ(h->getSubDictionary(doc["arr"], 0).GetDouble(), 1.5);

    EXPECT_TRUE(h->checkObjectExist(doc));
    EXPECT_FALSE(h->checkObjectExist(doc["nul"]));
    EXPECT_TRUE(h->checkObjectExist(doc, "nul")); // present, although null
    EXPECT_FALSE(h->checkObjectExist(doc, "missing"));
    EXPECT_TRUE(h->checkObjectExist(doc["arr"], 3));
    EXPECT_FALSE(h->checkObjectExist(doc["arr"], 4));
    EXPECT_FALSE(h->checkObjectExist(doc["arr"], -1));
    EXPECT_FALSE(h->checkObjectExist(doc, 0)); // an object has no members by index

    // The instance is shared by the process, so each test that fetched it destroys it at the end
    // and the next starts with a new one.
    DictionaryHelper::destroyInstance();
}

// Roots of the wrong kind come from the file: "fileNameData" holding a number, say. They read
// as absent, never as an assertion.
TEST(DictionaryHelperTest, RootsOfEveryWrongKindReadAsAbsent)
{
    ax::JsonDocument doc;
    doc.Parse(R"({"n": 5, "s": "x", "t": true, "a": [1, 2], "z": null})");
    ASSERT_FALSE(doc.HasParseError());
    DictionaryHelper* h = DictionaryHelper::getInstance();
    for (const char* key : {"n", "s", "t", "a", "z"})
    {
        SCOPED_TRACE(key);
        const ax::JsonValue& root = doc[key];
        EXPECT_EQ(h->getIntValue(root, "k", -5), -5);
        EXPECT_FLOAT_EQ(h->getFloatValue(root, "k", -5.0f), -5.0f);
        EXPECT_TRUE(h->getBoolValue(root, "k", true));
        EXPECT_STREQ(h->getStringValue(root, "k", "d"), "d");
        EXPECT_EQ(h->getArrayCount(root, "k", -5), -5);
        EXPECT_FLOAT_EQ(h->getFloatValueFromArray(root, "k", 0, -5.0f), -5.0f);
        EXPECT_STREQ(h->getStringValueFromArray(root, "k", 0, "d"), "d");
        EXPECT_TRUE(h->getSubDictionary(root, "k").IsNull());
        EXPECT_TRUE(h->getSubDictionary(root, "k", 0).IsNull());
        EXPECT_FALSE(h->checkObjectExist(root, "k"));
        // An array is a valid root for access by index: for "a" index 0 would find the element 1,
        // so only the other kinds are expected to read as absent.
        if (!root.IsArray())
        {
            EXPECT_TRUE(h->getSubDictionary(root, 0).IsNull());
            EXPECT_FALSE(h->checkObjectExist(root, 0));
        }
    }
    // The shared null value answers every getter too.
    const ax::JsonValue& null = h->getSubDictionary(doc, "missing");
    // Asking the null value for "a" gives null again, and asking that for "b" gives the default 3,
    // so a chain of lookups may break at any link.
    EXPECT_EQ(h->getIntValue(h->getSubDictionary(null, "a"), "b", 3), 3);
    DictionaryHelper::destroyInstance();
}

// Nesting is counted from the value itself as level 1, through arrays and object members
// alike, without recursion however deep the document.
TEST(DictionaryHelperTest, NestsWithinCountsLevelsOfArraysAndMembers)
{
    struct Case
    {
        std::string json;
        int limit;
        bool within;
    };
    // One hundred thousand arrays inside each other: the innermost is at level 100000, so that
    // limit just holds and 256 does not.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // A scalar takes a level of its own: in "[1]" the array is level 1 and the number level 2, so
    // limit 1 fails and limit 2 holds. In "[{}, [[1]]]" the number is at level 4, one past the
    // limit of 3, while the same shape with an empty inner array ends at level 3.
    const Case cases[] = {
        {"1", 1, true},           {"[]", 1, true},          {"[1]", 1, false},
        {"[1]", 2, true},         {"{\"a\": {}}", 2, true}, {"{\"a\": {\"b\": 1}}", 2, false},
        {"[{}, [[]]]", 3, true},  {"[{}, [[1]]]", 3, false}, {deep, 256, false},
        {deep, 100000, true},
    };
    for (const Case& c : cases)
    {
        ax::JsonDocument document;
        // The iterative parser keeps its state on the heap; the default recursive one could
        // exhaust the call stack on the deep case before nestsWithin is reached.
        document.Parse<rapidjson::kParseIterativeFlag>(c.json.c_str());
        // Only the first 40 characters are printed, since the deep case has 200000.
        ASSERT_FALSE(document.HasParseError()) << c.json.substr(0, 40);
        EXPECT_EQ(DictionaryHelper::nestsWithin(document, c.limit), c.within)
            << c.json.substr(0, 40) << " within " << c.limit;
    }
}

} // namespace
