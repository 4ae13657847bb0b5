/*
 * Checks how a JSON document is read into plain fields through a schema that binds member names to
 * addresses. A reader fixture owns both the target fields and the schemas, so a test passes in
 * text and then looks at the fields or the error. The tests cover integer conversion, absent,
 * unknown and mistyped members, malformed documents and very deep nesting.
 */
#include "platform/typedjson/TypedJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using ax::typedjson::Schema;

struct Sample
{
    // Text and number start at values a read would not produce by accident, so a member absent
    // from the document can be told from one read as empty or 0.
    std::string text = "default";
    int number = -1;
    bool flag = false;
    std::vector<std::string> texts;
    std::string nestedText;
    std::vector<std::pair<std::string, int>> items;
};

// The schemas are given addresses inside this object and a lambda that captures this, so a reader
// has to stay where it was built: a copy's schemas would still refer to the first object.
struct SampleReader
{
    Sample sample;
    Schema nested;
    Schema schema;
    SampleReader()
    {
        nested.text("inner", &sample.nestedText);
        schema.text("text", &sample.text)
            .integer("number", &sample.number)
            .boolean("flag", &sample.flag)
            .textArray("texts", &sample.texts)
            .object("nested", &nested)
            .objectArray("items",
                         [this](Schema& element)
                         {
                             // Growing the vector may move earlier items, so the pointers bound
                             // here hold only until the next element is appended.
                             auto& item = sample.items.emplace_back();
                             element.text("name", &item.first).integer("count", &item.second);
                         });
    }
    bool read(const std::string& json, std::string* error = nullptr)
    {
        return ax::typedjson::read(json, schema, error);
    }
};

TEST(TypedJsonTest, IntegerMembersTakeIntegersAndDecimalStrings)
{
    struct Case
    {
        std::string value;
        bool valid;
        int number;
    };
    // Quoted text is read leniently: leading blanks and trailing letters are dropped, text without
    // digits gives 0, and "99999999999" is clamped to 2147483647. The same digits as a bare number
    // fail, as does 4.0 despite its whole value.
    const Case cases[] = {
        {"42", true, 42},
        {"-7", true, -7},
        {"\"42\"", true, 42},
        {"\"  +15xyz\"", true, 15},
        {"\"-3\"", true, -3},
        {"\"abc\"", true, 0},
        {"\"\"", true, 0},
        {"\"TRUE\"", true, 1},
        {"\"tRuE\"", true, 1},
        {"\"false\"", true, 0},
        {"\"99999999999\"", true, 2147483647},
        {"\"-99999999999\"", true, -2147483647 - 1},
        {"4.5", false, 0},
        {"4.0", false, 0},
        {"true", false, 0},
        {"null", false, 0},
        {"[1]", false, 0},
        {"99999999999", false, 0},
    };
    for (const auto& c : cases)
    {
        // A new reader starts at -1, so the 0 expected for "abc" proves that the member was
        // written.
        SampleReader reader;
        std::string error;
        EXPECT_EQ(reader.read("{\"number\":" + c.value + "}", &error), c.valid) << c.value;
        if (c.valid)
        {
            EXPECT_EQ(reader.sample.number, c.number) << c.value;
        }
        else
        {
            EXPECT_NE(error.find("\"number\""), std::string::npos) << error;
        }
    }
}

TEST(TypedJsonTest, MemberRulesAndWholeDocumentFailures)
{
    SampleReader reader;
    ASSERT_TRUE(reader.read("{\"unknown\":{\"deep\":[1,2,{}]},\"flag\":true,\"texts\":[\"a\",\"b\"],"
                            "\"nested\":{\"inner\":\"in\",\"other\":5},"
                            "\"items\":[{\"name\":\"x\",\"count\":\"3\"},{\"count\":4}]}"));
    EXPECT_EQ(reader.sample.text, "default");
    EXPECT_EQ(reader.sample.number, -1);
    EXPECT_TRUE(reader.sample.flag);
    EXPECT_EQ(reader.sample.texts, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reader.sample.nestedText, "in");
    ASSERT_EQ(reader.sample.items.size(), 2u);
    EXPECT_EQ(reader.sample.items[0], (std::pair<std::string, int>{"x", 3}));
    EXPECT_EQ(reader.sample.items[1], (std::pair<std::string, int>{"", 4}));

    // Only integers accept quoted forms, so "true" in quotes fails for flag. Errors inside nested
    // objects and array elements fail the whole read.
    const char* invalid[] = {
        "[]",
        "\"text\"",
        "42",
        "",
        "{\"text\":",
        "{\"text\":\"a\"} trailing",
        "{\"text\":5}",
        "{\"text\":null}",
        "{\"flag\":\"true\"}",
        "{\"texts\":[\"a\",1]}",
        "{\"texts\":\"a\"}",
        "{\"nested\":[]}",
        "{\"nested\":{\"inner\":1}}",
        "{\"items\":[5]}",
        "{\"items\":[{\"count\":1.5}]}",
    };
    for (const char* document : invalid)
    {
        SampleReader bad;
        std::string error;
        EXPECT_FALSE(bad.read(document, &error)) << document;
        EXPECT_FALSE(error.empty()) << document;
    }
}

TEST(TypedJsonTest, DeepNestingIsAResultNotACrash)
{
    // Deep enough to overflow a recursive parser's stack.
    const std::string deep = "{\"unknown\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    SampleReader reader;
    EXPECT_TRUE(reader.read(deep));
    // An unknown member's value is skipped but must still be well formed: here the brace arrives
    // with 200000 arrays open.
    const std::string unbalanced = "{\"unknown\":" + std::string(200000, '[') + "}";
    EXPECT_FALSE(reader.read(unbalanced));
}

} // namespace
