#include "engine/base/Value.h"

#include "tests/support/CommaLocale.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace
{

using Type = ax::Value::Type;

ax::Value makeIntKeyMap()
{
    ax::Value v;
    v.reset(Type::INT_KEY_MAP);
    return v;
}

TEST(Value, ConstructorsGiveTheirKind)
{
    const char* nullText = nullptr;
    std::string text = "abc";
    ax::ValueVector vector{ax::Value(1)};
    ax::ValueMap map{{"k", ax::Value(2)}};

    const std::pair<ax::Value, Type> cases[] = {
        {ax::Value(), Type::NONE},
        {ax::Value(7), Type::INTEGER},
        {ax::Value('c'), Type::INTEGER},
        {ax::Value(1.5f), Type::FLOAT},
        {ax::Value(1.5), Type::DOUBLE},
        {ax::Value(true), Type::BOOLEAN},
        {ax::Value("literal"), Type::STRING},
        {ax::Value(nullText), Type::STRING},
        {ax::Value(std::string_view("view")), Type::STRING},
        {ax::Value(text), Type::STRING},
        {ax::Value(std::string("moved")), Type::STRING},
        {ax::Value(vector), Type::VECTOR},
        {ax::Value(map), Type::MAP},
    };
    for (const auto& [value, type] : cases)
        EXPECT_EQ(value.getType(), type) << static_cast<int>(type);

    EXPECT_TRUE(ax::Value().isNull());
    EXPECT_FALSE(ax::Value(0).isNull());
    EXPECT_EQ(ax::Value("literal").asStringView(), "literal");
    EXPECT_EQ(ax::Value(nullText).asStringView(), "");
    EXPECT_EQ(ax::Value(text).asStringView(), "abc");
}

TEST(Value, AssignmentsGiveTheirKind)
{
    ax::Value v("text");
    v = 5;
    EXPECT_EQ(v.getType(), Type::INTEGER);
    EXPECT_EQ(v.asInt(), 5);
    v = 2.5f;
    EXPECT_EQ(v.getType(), Type::FLOAT);
    v = 2.5;
    EXPECT_EQ(v.getType(), Type::DOUBLE);
    v = false;
    EXPECT_EQ(v.getType(), Type::BOOLEAN);
    v = "literal";
    EXPECT_EQ(v.getType(), Type::STRING);
    EXPECT_EQ(v.asStringView(), "literal");
    v = static_cast<const char*>(nullptr);
    EXPECT_EQ(v.getType(), Type::STRING);
    EXPECT_EQ(v.asStringView(), "");
    v = std::string_view("view");
    EXPECT_EQ(v.asStringView(), "view");
    std::string moved(100, 'm');
    v = std::move(moved);
    EXPECT_EQ(v.asStringView(), std::string(100, 'm'));
    v = ax::ValueVector{ax::Value(1), ax::Value(2)};
    ASSERT_EQ(v.getType(), Type::VECTOR);
    EXPECT_EQ(v.asValueVector().size(), 2u);
    v = 3;
    EXPECT_EQ(v.getType(), Type::INTEGER);
}

TEST(Value, AssigningTheSameKindKeepsTheContainer)
{
    ax::Value v(ax::ValueVector{ax::Value(1)});
    const ax::ValueVector* held = &v.asValueVector();
    v = ax::ValueVector{ax::Value(2), ax::Value(3)};
    EXPECT_EQ(&v.asValueVector(), held);
    ASSERT_EQ(held->size(), 2u);
    EXPECT_EQ((*held)[1].asInt(), 3);

    ax::Value map(ax::ValueMap{{"a", ax::Value(1)}});
    const ax::ValueMap* heldMap = &map.asValueMap();
    ax::Value other(ax::ValueMap{{"b", ax::Value(2)}});
    map = other;
    EXPECT_EQ(&map.asValueMap(), heldMap);
    EXPECT_EQ(heldMap->count("a"), 0u);
    EXPECT_EQ(heldMap->at("b").asInt(), 2);
}

struct ConversionRow
{
    const char* name;
    ax::Value value;
    int asInt;
    unsigned asUnsignedInt;
    int64_t asInt64;
    float asFloat;
    double asDouble;
    bool asBool;
    std::string asString;
};

// Defaults that no conversion produces, so a row shows where the default came back.
constexpr int intDefault = -77;
constexpr unsigned unsignedDefault = 77u;
constexpr int64_t int64Default = -7777;
constexpr float floatDefault = -7.5f;
constexpr double doubleDefault = -75.25;

TEST(Value, ConversionTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ConversionRow rows[] = {
        {"none", ax::Value(), intDefault, unsignedDefault, int64Default, floatDefault, doubleDefault, true,
         ""},
        {"int", ax::Value(42), 42, 42u, 42, 42.0f, 42.0, true, "42"},
        {"int zero", ax::Value(0), 0, 0u, 0, 0.0f, 0.0, false, "0"},
        {"int negative", ax::Value(-5), -5, 4294967291u, -5, -5.0f, -5.0, true, "-5"},
        {"int min", ax::Value(INT32_MIN), INT32_MIN, 2147483648u, INT32_MIN, -2147483648.0f, -2147483648.0,
         true, "-2147483648"},
        {"float", ax::Value(2.9f), 2, 2u, 2, 2.9f, static_cast<double>(2.9f), true, "2.9"},
        {"float negative", ax::Value(-2.9f), -2, 4294967294u, -2, -2.9f, static_cast<double>(-2.9f), true,
         "-2.9"},
        {"float large", ax::Value(5e9f), INT32_MAX, 705032704u, 5000000000, 5e9f, 5e9, true, "5e+09"},
        {"float zero", ax::Value(0.0f), 0, 0u, 0, 0.0f, 0.0, false, "0"},
        {"float nan", ax::Value(nan), 0, 0u, 0, nan, static_cast<double>(nan), true, "nan"},
        {"double", ax::Value(0.1), 0, 0u, 0, 0.1f, 0.1, true, "0.10000000000000001"},
        {"double negative", ax::Value(-3.7), -3, 4294967293u, -3, -3.7f, -3.7, true, "-3.7000000000000002"},
        {"double 1e21", ax::Value(1e21), INT32_MAX, 4294967295u, INT64_MAX, 1e21f, 1e21, true, "1e+21"},
        {"double -1e21", ax::Value(-1e21), INT32_MIN, 0u, INT64_MIN, -1e21f, -1e21, true, "-1e+21"},
        {"double zero", ax::Value(-0.0), 0, 0u, 0, -0.0f, -0.0, false, "-0"},
        {"bool true", ax::Value(true), 1, 1u, 1, 1.0f, 1.0, true, "true"},
        {"bool false", ax::Value(false), 0, 0u, 0, 0.0f, 0.0, false, "false"},
        {"string number", ax::Value("12abc"), 12, 12u, 12, 12.0f, 12.0, true, "12abc"},
        {"string text", ax::Value("abc"), 0, 0u, 0, 0.0f, 0.0, true, "abc"},
        {"string float", ax::Value(" 2.75"), 2, 2u, 2, 2.75f, 2.75, true, " 2.75"},
        {"string negative", ax::Value("-1"), -1, 4294967295u, 4294967295, -1.0f, -1.0, true, "-1"},
        {"string -5", ax::Value("-5"), -5, 4294967291u, 4294967291, -5.0f, -5.0, true, "-5"},
        {"string beyond 32 bits", ax::Value("99999999999"), INT32_MAX, 4294967295u, 4294967295,
         99999999999.0f, 99999999999.0, true, "99999999999"},
        {"string beyond 32 bits negative", ax::Value("-99999999999"), INT32_MIN, 4294967295u, 4294967295,
         -99999999999.0f, -99999999999.0, true, "-99999999999"},
        {"string 32-bit max", ax::Value("4294967295"), INT32_MAX, 4294967295u, 4294967295, 4294967295.0f,
         4294967295.0, true, "4294967295"},
        {"string hex", ax::Value("0x10"), 0, 0u, 0, 16.0f, 16.0, true, "0x10"},
        {"string plus", ax::Value("+8"), 8, 8u, 8, 8.0f, 8.0, true, "+8"},
        {"string seven digits", ax::Value("1.123456789"), 1, 1u, 1, 1.1234567f, 1.1234567, true,
         "1.123456789"},
        {"string zero", ax::Value("0"), 0, 0u, 0, 0.0f, 0.0, false, "0"},
        {"string false", ax::Value("false"), 0, 0u, 0, 0.0f, 0.0, false, "false"},
        {"string False", ax::Value("False"), 0, 0u, 0, 0.0f, 0.0, true, "False"},
        {"string no", ax::Value("no"), 0, 0u, 0, 0.0f, 0.0, true, "no"},
        {"string empty", ax::Value(""), 0, 0u, 0, 0.0f, 0.0, true, ""},
        {"string 00", ax::Value("00"), 0, 0u, 0, 0.0f, 0.0, true, "00"},
        {"vector", ax::Value(ax::ValueVector{ax::Value(1)}), intDefault, unsignedDefault, int64Default,
         floatDefault, doubleDefault, true, ""},
        {"map", ax::Value(ax::ValueMap{{"a", ax::Value(1)}}), intDefault, unsignedDefault, int64Default,
         floatDefault, doubleDefault, true, ""},
        {"int key map", makeIntKeyMap(), intDefault, unsignedDefault, int64Default, floatDefault,
         doubleDefault, true, ""},
    };
    for (const ConversionRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const ax::Value& v = row.value;
        EXPECT_EQ(v.asInt(intDefault), row.asInt);
        EXPECT_EQ(v.asUnsignedInt(unsignedDefault), row.asUnsignedInt);
        EXPECT_EQ(v.asInt64(int64Default), row.asInt64);
        if (std::isnan(row.asFloat))
            EXPECT_TRUE(std::isnan(v.asFloat(floatDefault)));
        else
            EXPECT_EQ(v.asFloat(floatDefault), row.asFloat);
        if (std::isnan(row.asDouble))
            EXPECT_TRUE(std::isnan(v.asDouble(doubleDefault)));
        else
            EXPECT_EQ(v.asDouble(doubleDefault), row.asDouble);
        // Rows pass true as the bool default; NonConvertingKindsGiveTheDefault passes false.
        EXPECT_EQ(v.asBool(true), row.asBool);
        EXPECT_EQ(v.asString(), row.asString);
    }
}

TEST(Value, NonConvertingKindsGiveTheDefault)
{
    for (const ax::Value& v :
         {ax::Value(), ax::Value(ax::ValueVector{}), ax::Value(ax::ValueMap{}), makeIntKeyMap()})
    {
        EXPECT_FALSE(v.asBool(false));
        EXPECT_TRUE(v.asBool(true));
        EXPECT_EQ(v.asInt(), 0);
        EXPECT_EQ(v.asUnsignedInt(), 0u);
        EXPECT_EQ(v.asInt64(), 0);
        EXPECT_EQ(v.asFloat(), 0.0f);
        EXPECT_EQ(v.asDouble(), 0.0);
        EXPECT_EQ(v.asStringView(), "");
    }
}

TEST(Value, StringViewIsEmptyForOtherKinds)
{
    EXPECT_TRUE(ax::Value(12).asStringView().empty());
    EXPECT_TRUE(ax::Value(true).asStringView().empty());
    ax::Value text("abc");
    EXPECT_EQ(text.asStringView().data(), text.asStringView().data());
    EXPECT_EQ(text.asStringView(), "abc");
}

std::string printfGeneral(double v, int precision)
{
    char buffer[64];
    int n = std::snprintf(buffer, sizeof(buffer), "%.*g", precision, v);
    return std::string(buffer, static_cast<size_t>(n));
}

TEST(Value, FloatingTextMatchesPrintf)
{
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const double inf = std::numeric_limits<double>::infinity();
    const double samples[] = {0.0,
                              -0.0,
                              0.1,
                              1.0 / 3.0,
                              2.5,
                              100.0,
                              1234567.0,
                              12345678.0,
                              123456789.0,
                              1e-5,
                              0.0001,
                              1e21,
                              -1e-300,
                              5e-324,
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::min(),
                              3.4028234663852886e38,
                              inf,
                              -inf,
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN()};
    for (double d : samples)
    {
        EXPECT_EQ(ax::Value(d).asString(), printfGeneral(d, 17)) << printfGeneral(d, 17);
        float f = static_cast<float>(d);
        EXPECT_EQ(ax::Value(f).asString(), printfGeneral(f, 7)) << printfGeneral(f, 7);
    }
    EXPECT_EQ(ax::Value(0.1f).asString(), "0.1");
    EXPECT_EQ(ax::Value(0.1).asString(), "0.10000000000000001");
    EXPECT_EQ(ax::Value(1e21).asString(), "1e+21");
}

TEST(Value, ConversionsIgnoreTheProcessLocale)
{
    vorn::test::CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with ',' as decimal point could be selected";
    ASSERT_EQ(printfGeneral(1.5, 17), "1,5");
    EXPECT_EQ(ax::Value(1.5f).asString(), "1.5");
    EXPECT_EQ(ax::Value(0.1).asString(), "0.10000000000000001");
    EXPECT_EQ(ax::Value("2.5").asDouble(), 2.5);
    EXPECT_EQ(ax::Value("2.5").asFloat(), 2.5f);
}

TEST(Value, CopyIsDeep)
{
    ax::ValueMap inner{{"name", ax::Value("first")}};
    ax::Value original(ax::ValueVector{ax::Value(inner), ax::Value("text")});
    ax::Value copy(original);
    ASSERT_EQ(copy.getType(), Type::VECTOR);
    EXPECT_NE(&copy.asValueVector(), &original.asValueVector());

    copy.asValueVector()[0].asValueMap()["name"] = "changed";
    copy.asValueVector()[1] = "other";
    EXPECT_EQ(original.asValueVector()[0].asValueMap()["name"].asString(), "first");
    EXPECT_EQ(original.asValueVector()[1].asString(), "text");

    ax::Value assigned;
    assigned = original;
    EXPECT_EQ(assigned.getDescription(), original.getDescription());
    EXPECT_NE(assigned.asValueVector()[1].asStringView().data(),
              original.asValueVector()[1].asStringView().data());

    ax::Value intKeys = makeIntKeyMap();
    intKeys.asIntKeyMap()[3] = ax::Value("three");
    ax::Value intKeysCopy(intKeys);
    intKeysCopy.asIntKeyMap()[3] = 4;
    EXPECT_EQ(intKeys.asIntKeyMap()[3].asString(), "three");
}

TEST(Value, MovedFromValueIsNone)
{
    ax::Value source("a string long enough to live on the heap");
    const char* bytes = source.asStringView().data();
    ax::Value moved(std::move(source));
    EXPECT_EQ(source.getType(), Type::NONE);
    EXPECT_EQ(moved.asStringView().data(), bytes);

    ax::Value target(ax::ValueVector{ax::Value(1)});
    target = std::move(moved);
    EXPECT_EQ(moved.getType(), Type::NONE);
    EXPECT_EQ(target.asStringView().data(), bytes);

    ax::Value scalar(2.5);
    ax::Value other;
    other = std::move(scalar);
    EXPECT_EQ(scalar.getType(), Type::NONE);
    EXPECT_EQ(scalar.asDouble(9.0), 9.0);
    EXPECT_EQ(other.asDouble(), 2.5);
}

TEST(Value, SelfAssignmentKeepsTheValue)
{
    ax::Value v(ax::ValueVector{ax::Value("x")});
    ax::Value& alias = v;
    v = alias;
    ASSERT_EQ(v.getType(), Type::VECTOR);
    EXPECT_EQ(v.asValueVector()[0].asString(), "x");
    v = std::move(alias);
    ASSERT_EQ(v.getType(), Type::VECTOR);
    EXPECT_EQ(v.asValueVector()[0].asString(), "x");
    v = v.asValueVector();
    ASSERT_EQ(v.asValueVector().size(), 1u);

    ax::Value text("abcdef");
    text = text.asStringView().substr(2);
    EXPECT_EQ(text.asString(), "cdef");
}

TEST(Value, AssigningFromAnElementOfItself)
{
    // The sources below live inside the payload that the assignment replaces.
    ax::Value tree(ax::ValueMap{{"child", ax::Value(ax::ValueVector{ax::Value("leaf"), ax::Value(7)})}});
    tree = tree.asValueMap()["child"];
    ASSERT_EQ(tree.getType(), Type::VECTOR);
    ASSERT_EQ(tree.asValueVector().size(), 2u);
    tree = tree.asValueVector()[0];
    EXPECT_EQ(tree.asString(), "leaf");

    ax::Value nested(ax::ValueVector{ax::Value(ax::ValueVector{ax::Value(1), ax::Value(2)})});
    nested = nested.asValueVector()[0];
    ASSERT_EQ(nested.getType(), Type::VECTOR);
    EXPECT_EQ(nested.asValueVector()[1].asInt(), 2);

    ax::Value mapOfVector(ax::ValueMap{{"v", ax::Value(ax::ValueVector{ax::Value(3)})}});
    mapOfVector = mapOfVector.asValueMap()["v"].asValueVector();
    ASSERT_EQ(mapOfVector.getType(), Type::VECTOR);
    EXPECT_EQ(mapOfVector.asValueVector()[0].asInt(), 3);

    ax::Value moving(ax::ValueVector{ax::Value("only")});
    moving = std::move(moving.asValueVector()[0]);
    EXPECT_EQ(moving.asString(), "only");

    ax::Value views(ax::ValueVector{ax::Value("seen")});
    views = views.asValueVector()[0].asStringView();
    EXPECT_EQ(views.asString(), "seen");
}

TEST(Value, VectorAndMapMovesEmptyTheirSource)
{
    ax::ValueVector vector{ax::Value(1), ax::Value(2)};
    const ax::Value* elements = vector.data();
    ax::Value fromVector(std::move(vector));
    EXPECT_TRUE(vector.empty());
    EXPECT_EQ(fromVector.asValueVector().data(), elements);

    ax::ValueMap map{{"a", ax::Value(1)}, {"b", ax::Value(2)}};
    ax::Value fromMap(std::move(map));
    EXPECT_TRUE(map.empty());
    map["c"] = ax::Value(3);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(fromMap.asValueMap().size(), 2u);

    ax::ValueVector kept{ax::Value(1)};
    ax::Value fromCopy(kept);
    EXPECT_EQ(kept.size(), 1u);
}

TEST(Value, ClearAndReset)
{
    ax::Value v("text");
    v.clear();
    EXPECT_EQ(v.getType(), Type::NONE);
    EXPECT_EQ(v.asString(), "");

    v = "keep";
    const char* bytes = v.asStringView().data();
    v.reset(Type::STRING);
    EXPECT_EQ(v.asStringView(), "keep");
    EXPECT_EQ(v.asStringView().data(), bytes);

    v.reset(Type::VECTOR);
    ASSERT_EQ(v.getType(), Type::VECTOR);
    EXPECT_TRUE(v.asValueVector().empty());

    v.asValueVector().emplace_back(1);
    v.reset(Type::VECTOR);
    EXPECT_EQ(v.asValueVector().size(), 1u);

    v.reset(Type::MAP);
    EXPECT_TRUE(v.asValueMap().empty());
    v.reset(Type::INT_KEY_MAP);
    EXPECT_TRUE(v.asIntKeyMap().empty());
    v.reset(Type::STRING);
    EXPECT_EQ(v.asStringView(), "");

    v = 5;
    v.reset(Type::INTEGER);
    EXPECT_EQ(v.asInt(), 5);
    v.reset(Type::DOUBLE);
    EXPECT_EQ(v.getType(), Type::DOUBLE);
    EXPECT_EQ(v.asDouble(1.0), 0.0);
    v.reset(Type::NONE);
    EXPECT_TRUE(v.isNull());
}

TEST(Value, ContainerOfAnotherKindIsAnEmptyScratchAndLogged)
{
    vorn::test::LogCapture cap;
    ax::Value v(3);
    ax::ValueVector& vector = v.asValueVector();
    EXPECT_TRUE(vector.empty());
    vector.emplace_back(1);
    EXPECT_TRUE(v.asValueVector().empty());
    EXPECT_EQ(v.getType(), Type::INTEGER);
    EXPECT_EQ(v.asInt(), 3);
    EXPECT_TRUE(cap.contains("Value::asValueVector: the value is INTEGER, not VECTOR"));

    const ax::Value text("a");
    EXPECT_TRUE(text.asValueMap().empty());
    EXPECT_TRUE(cap.contains("Value::asValueMap: the value is STRING, not MAP"));
    EXPECT_TRUE(ax::Value().asIntKeyMap().empty());
    EXPECT_TRUE(cap.contains("Value::asIntKeyMap: the value is NONE, not INT_KEY_MAP"));
}

TEST(Value, DescriptionOfScalarsAndEmptyContainers)
{
    const std::pair<ax::Value, std::string> cases[] = {
        {ax::Value(), "\n\n"},
        {ax::Value(-3), "\n-3\n"},
        {ax::Value(0.5f), "\n0.5\n"},
        {ax::Value(true), "\ntrue\n"},
        {ax::Value("text"), "\ntext\n"},
        {ax::Value(ax::ValueVector{}), "\n[\n]\n"},
        {ax::Value(ax::ValueMap{}), "\n{\n}\n"},
        {makeIntKeyMap(), "\n{\n}\n"},
        {ax::Value(ax::ValueMap{{"a", ax::Value(1)}}), "\n{\n\ta: 1\n}\n"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(value.getDescription(), expected);
}

TEST(Value, DescriptionIndentsNestedContainers)
{
    ax::Value intKeys = makeIntKeyMap();
    intKeys.asIntKeyMap()[-4] = ax::Value(false);
    ax::Value v(ax::ValueVector{ax::Value("x"), ax::Value(ax::ValueMap{{"k", ax::Value(ax::ValueVector{})}}),
                                intKeys});
    EXPECT_EQ(v.getDescription(), "\n"
                                  "[\n"
                                  "\t0: x\n"
                                  "\t1: \n"
                                  "\t{\n"
                                  "\t\tk: \n"
                                  "\t\t[\n"
                                  "\t\t]\n"
                                  "\t}\n"
                                  "\t2: \n"
                                  "\t{\n"
                                  "\t\t-4: false\n"
                                  "\t}\n"
                                  "]\n");
}

TEST(Value, DescriptionFollowsMapIterationOrder)
{
    ax::ValueMap map;
    for (const char* key : {"one", "two", "three", "four", "five"})
        map[key] = ax::Value(key);
    std::string expected = "\n{\n";
    for (const auto& [key, value] : map)
        expected += "\t" + key + ": " + value.asString() + "\n";
    expected += "}\n";
    EXPECT_EQ(ax::Value(map).getDescription(), expected);
}

TEST(ValueMap, HashIsFnv1a32)
{
    // FNV-1a 32-bit values, as the reference algorithm in Python gives them.
    const std::pair<std::string_view, uint32_t> vectors[] = {
        {"", 0x811c9dc5u},
        {"a", 0xe40c292cu},
        {"b", 0xe70c2de5u},
        {"foobar", 0xbf9cf968u},
        {std::string_view("\0", 1), 0x050c5d1fu},
        {"\xff", 0x7a0b824eu},
    };
    hlookup::string_hash hash;
    for (const auto& [key, expected] : vectors)
        EXPECT_EQ(hash(key), expected) << key;
    EXPECT_EQ(hash(std::string("foobar")), hash("foobar"));
}

TEST(ValueMap, LooksUpByStringViewAndCString)
{
    ax::ValueMap map;
    map.emplace("width", ax::Value(640));
    map.emplace(std::string("with\0nul", 8), ax::Value(1));

    std::string buffer = "xwidthx";
    std::string_view key = std::string_view(buffer).substr(1, 5);
    auto found = map.find(key);
    ASSERT_NE(found, map.end());
    EXPECT_EQ(found->second.asInt(), 640);
    EXPECT_NE(map.find("width"), map.end());
    EXPECT_EQ(map.find(std::string_view("widt")), map.end());
    EXPECT_EQ(map.count(std::string_view("with\0nul", 8)), 1u);
    EXPECT_EQ(map.count("with"), 0u);
}

} // namespace
