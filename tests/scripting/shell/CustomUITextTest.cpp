/*
 * Holds two readers of the same bracketed UI text to their expected results: the native
 * CustomUIText functions and parseCustomUI as scripts call it. One case table carries both
 * outcomes for each input, since the readers disagree on some of them. The matching steps are then
 * compared on random strings with std::regex and a Python script, and megabyte inputs check that
 * length alone breaks nothing. Lua results are flattened to one line of text so that they compare
 * as strings.
 */
#include "game/world/CustomUIText.h"
#include "scripting/shell/ParseCustomUI.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// A plain Lua state with only the standard libraries and VKTools.parseCustomUI.
class CustomUITextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_newtable(L);
        lua_pushcfunction(L, parseCustomUI);
        lua_setfield(L, -2, "parseCustomUI");
        lua_setglobal(L, "VKTools");
        // The result as text: entries in order, each entry's keys sorted.
        ASSERT_EQ(luaL_dostring(L, R"(
            function describe(t)
              local out = {}
              for i, e in ipairs(t) do
                local keys = {}
                for k in pairs(e) do keys[#keys + 1] = k end
                table.sort(keys)
                local parts = {}
                for _, k in ipairs(keys) do parts[#parts + 1] = k .. '=' .. e[k] end
                out[#out + 1] = i .. '{' .. table.concat(parts, ',') .. '}'
              end
              return table.concat(out, ';')
            end)"),
                  LUA_OK);
    }
    void TearDown() override { lua_close(L); }

    std::string parsed(const std::string& text)
    {
        // describe goes on the stack first, under parseCustomUI. The first pcall replaces parser
        // and text with the result table, which then lies right above describe as the argument of
        // the second pcall. Should either call fail, its message is on top.
        lua_getglobal(L, "describe");
        lua_getglobal(L, "VKTools");
        lua_getfield(L, -1, "parseCustomUI");
        lua_remove(L, -2);
        lua_pushlstring(L, text.data(), text.size());
        std::string out;
        if (lua_pcall(L, 1, 1, 0) != LUA_OK || lua_pcall(L, 1, 1, 0) != LUA_OK)
            out = std::string("error: ") + lua_tostring(L, -1);
        else
            out = lua_tostring(L, -1);
        lua_settop(L, 0);
        return out;
    }

    lua_State* L = nullptr;
};

TEST_F(CustomUITextTest, BothReadersOverTheFormatsCases)
{
    struct Case
    {
        const char* name;
        std::string text;
        // What splitElements returns. Refused text must leave the output vector alone, so elements
        // and types are compared only when this is true.
        bool accepted;
        std::vector<std::string> elements;
        std::vector<int> types;
        std::string lua;
    };
    // The native reader refuses text that does not begin with "<" and end with ">", so a trailing
    // CR LF or space is enough to lose it, while the Lua reader still gives an entry for the
    // padded element. An empty lua string means that the result table has no entries. In types, 0
    // stands for a name that is not recognised and 8 for an empty one.
    const std::vector<Case> cases = {
        {"CR LF between elements",
         "<Img|x=10|y=20>\r\n<Button|text=OK>",
         true,
         {"Img|x=10|y=20", "Button|text=OK"},
         {1, 3},
         "1{nodeStr=<Img|x=10|y=20,showx=10,showy=20,typeName=Img,x=10,y=20};"
         "2{nodeStr=<Button|text=OK,text=OK,typeName=Button}"},
        // The lone LF stays as the second piece's first byte, so its "<" stays and no type matches.
        {"lone LF between elements",
         "<Img|x=10|y=20>\n<Button|text=OK>",
         true,
         {"Img|x=10|y=20", "<Button|text=OK"},
         {1, 0},
         "1{nodeStr=<Img|x=10|y=20,showx=10,showy=20,typeName=Img,x=10,y=20};"
         "2{nodeStr=<Button|text=OK,text=OK,typeName=Button}"},
        {"trailing CR LF",
         "<Img|x=10>\r\n",
         false,
         {},
         {},
         "1{nodeStr=<Img|x=10,showx=10,typeName=Img,x=10}"},
        {"FCOLOR tag inside a value",
         "<Button|text=<FCOLOR=#FF0000>Red|id=b>",
         true,
         {"Button|text=<FCOLOR=#FF0000>Red|id=b"},
         {3},
         "1{id=b,nodeStr=<Button|text=<FCOLOR=#FF0000>Red|id=b,text=<FCOLOR=#FF0000>Red,typeName=Button}"},
        {"second = in a value",
         "<Button|text=a=b>",
         true,
         {"Button|text=a=b"},
         {3},
         "1{nodeStr=<Button|text=a=b,text=a=b,typeName=Button}"},
        {"spaced key",
         "<Img| x =5>",
         true,
         {"Img| x =5"},
         {1},
         "1{nodeStr=<Img| x =5,showx=5,typeName=Img,x=5}"},
        {"five bytes", "<Im|>", true, {"Im|"}, {0}, ""},
        {"one < too many",
         "<Img|x=1><Button|text=<b>",
         true,
         {"Img|x=1", "Button|text=<b"},
         {1, 3},
         "1{Error=<Button|text=<b>}"},
        {"no type name", "<|x=1>", true, {"|x=1"}, {8}, "1{nodeStr=<|x=1,showx=1,typeName=,x=1}"},
        {"unfinished FCOLOR dropped",
         "<a|FCOLOR=1>",
         true,
         {},
         {},
         "1{FCOLOR=1,nodeStr=<a|FCOLOR=1,typeName=a}"},
        {"no brackets", "plain text", false, {}, {}, ""},
        {"too short", "<>", false, {}, {}, ""},
        {"no leading <", " <Img|x=1>", false, {}, {}, "1{nodeStr=<Img|x=1,showx=1,typeName=Img,x=1}"},
        {"no trailing >", "<Img|x=1> ", false, {}, {}, "1{nodeStr=<Img|x=1,showx=1,typeName=Img,x=1}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The old content tells the two outcomes apart: an accepted call has to replace it, even
        // with nothing, and a refused one has to keep it.
        std::vector<std::string> elements = {"earlier"};
        EXPECT_EQ(CustomUIText::splitElements(c.text, elements), c.accepted);
        if (!c.accepted)
        {
            EXPECT_EQ(elements, std::vector<std::string>{"earlier"});
        }
        else
        {
            EXPECT_EQ(elements, c.elements);
            std::vector<int> types;
            std::vector<std::string> items;
            for (const auto& element : elements)
                types.push_back(CustomUIText::readElement(element, items));
            EXPECT_EQ(types, c.types);
        }
        EXPECT_EQ(parsed(c.text), c.lua);
    }
}

TEST_F(CustomUITextTest, NativeItemReaderSplitsAtEveryBarAndTheFirstEquals)
{
    // One vector serves all the calls, so these checks also show that each call replaces the items
    // of the call before.
    std::vector<std::string> items;
    EXPECT_EQ(CustomUIText::readElement("Img|x=10|y=20", items), CustomUIText::kTypeImg);
    EXPECT_EQ(items, (std::vector<std::string>{"x=10", "y=20"}));
    // A bar with nothing after it still opens an item, so "Text|" has one empty item, while the
    // empty element below has none.
    EXPECT_EQ(CustomUIText::readElement("Text|", items), 4);
    EXPECT_EQ(items, std::vector<std::string>{""});
    EXPECT_EQ(CustomUIText::readElement("ListView||a", items), CustomUIText::kTypeListView);
    EXPECT_EQ(items, (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(CustomUIText::readElement("", items), 8);
    EXPECT_TRUE(items.empty());
    // Type names are case-sensitive: "img" is not "Img".
    EXPECT_EQ(CustomUIText::readElement("img|x=1", items), 0);
    // The value ends at a second "=", so "text=a=b" gives "a" here, where the Lua reader keeps
    // "a=b". Spaces stay in the key, and an item without "=" has an empty value.
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> splits = {
        {"x=10", {"x", "10"}}, {"text=a=b", {"text", "a"}}, {"x", {"x", ""}},
        {"", {"", ""}},        {" x =5", {" x ", "5"}},     {"a=", {"a", ""}}};
    for (const auto& [item, expected] : splits)
        EXPECT_EQ(CustomUIText::splitItem(item), expected) << item;
}

// The Lua reader's two expressions, matched by the standard library and by Python's re.
TEST_F(CustomUITextTest, MatcherAgreesWithStdRegexAndPythonRe)
{
    const std::regex typePattern("<([a-zA-Z0-9]+)\\|");
    // A key may contain whitespace, and a value runs to the next bar but needs at least one
    // character, so "|x=|" holds no item.
    const std::regex itemPattern("\\|([a-zA-Z0-9\\s]+)=([^|]+)");
    // Delimiters and whitespace make up much of the alphabet, so short random strings often come
    // close to a match. The last byte lies outside ASCII and checks that character classes do not
    // take it in.
    const std::string alphabet = std::string("<>|=  aZ09\t\r\n\v-x") + '\xC3';
    // The fixed seed gives the same 400 elements on every run, so a failure can be repeated.
    std::mt19937 random(20261218);
    std::vector<std::string> elements;
    for (int i = 0; i < 400; ++i)
    {
        std::string element;
        const size_t length = random() % 24;
        for (size_t j = 0; j < length; ++j)
            element.push_back(alphabet[random() % alphabet.size()]);
        elements.push_back(element);
    }
    std::vector<std::string> ours;
    TempDir dir;
    std::ofstream hexFile(dir.file("elements.txt"));
    for (const std::string& element : elements)
    {
        // Hex keeps each element on one line even when it contains tabs or line breaks; an empty
        // element becomes an empty line.
        std::string hex;
        for (const unsigned char c : element)
            hex += fmt::format("{:02x}", c);
        hexFile << hex << "\n";
        std::smatch found;
        const std::string expectedType = std::regex_search(element, found, typePattern) ? found[1].str() : "";
        const std::string typeName = CustomUIText::matchTypeName(element);
        EXPECT_EQ(typeName, expectedType) << hex;
        auto toHex = [](const std::string& s)
        {
            std::string out;
            for (const unsigned char c : s)
                out += fmt::format("{:02x}", c);
            return out;
        };
        // The line the Python script must print as well: the type name in hex, a tab and key:value
        // for each item, then a tab and a dot. The dot keeps the line from being empty when
        // nothing matched.
        std::string line = toHex(typeName);
        CustomUIText::ItemMatch match;
        size_t from = 0;
        // from and searchFrom move together to the end of the last match. In "|x=1|y=2" the first
        // match ends at 4, which is where the second bar stands, so the next search finds it.
        auto searchFrom = element.cbegin();
        while (CustomUIText::matchNextItem(element, from, match))
        {
            ASSERT_TRUE(std::regex_search(searchFrom, element.cend(), found, itemPattern)) << hex;
            EXPECT_EQ(match.key, found[1].str()) << hex;
            EXPECT_EQ(match.value, found[2].str()) << hex;
            EXPECT_EQ(match.end, static_cast<size_t>(found[0].second - element.cbegin())) << hex;
            line += "\t" + toHex(match.key) + ":" + toHex(match.value);
            from = match.end;
            searchFrom = found[0].second;
        }
        // The loop stops when our matcher does, so this catches an item that only std::regex would
        // still find.
        EXPECT_FALSE(std::regex_search(searchFrom, element.cend(), found, itemPattern)) << hex;
        ours.push_back(line + "\t.");
    }
    // Closing writes out the buffered lines before Python opens the file.
    hexFile.close();
    const auto python =
        runCommand("/usr/bin/python3 " +
                   shellQuote(std::string(VORN_SOURCE_DIR) + "/tests/scripting/shell/custom_ui_oracle.py") +
                   " " + shellQuote(dir.file("elements.txt")) + " 2>&1");
    ASSERT_EQ(python.status, 0) << python.output;
    EXPECT_EQ(vorn::test::splitLines(python.output), ours);
}

// One element far longer than a recursive matcher's stack allows.
TEST_F(CustomUITextTest, MegabyteElementReturnsItsTable)
{
    const std::string value(1 << 20, 'v');
    EXPECT_EQ(parsed("<Img|text=" + value + "|x=3>"),
              "1{nodeStr=<Img|text=" + value + "|x=3,showx=3,text=" + value + ",typeName=Img,x=3}");
    // The long part is now the key. Its spaces are trimmed as in the "spaced key" case, which
    // leaves an empty key with the value 1.
    EXPECT_EQ(parsed("<Img|" + std::string(1 << 20, ' ') + "=1>"),
              "1{=1,nodeStr=<Img|" + std::string(1 << 20, ' ') + "=1,typeName=Img}");
}

TEST_F(CustomUITextTest, NonStringArgumentRaisesTheArgumentError)
{
    ASSERT_EQ(luaL_loadstring(L, "return VKTools.parseCustomUI({})"), LUA_OK);
    ASSERT_NE(lua_pcall(L, 0, 1, 0), LUA_OK);
    // Lua puts the chunk's position before the message, so the text is searched for instead of
    // compared whole.
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("bad argument #1"), std::string::npos)
        << lua_tostring(L, -1);
    lua_settop(L, 0);
}

} // namespace
