#include "game/shell/CommandLineArgs.h"

#include "game/shell/LaunchGate.h"
#include "game/shell/PlatformAdapterWin32.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// The table as "name=value" lines in name order; flags show as "name=<true>".
std::string describe(const ax::ValueMap& table)
{
    std::map<std::string, std::string> sorted;
    for (const auto& [name, value] : table)
    {
        if (value.getType() == ax::Value::Type::BOOLEAN)
            sorted[name] = value.asBool() ? "<true>" : "<false>";
        else if (value.getType() == ax::Value::Type::STRING)
            sorted[name] = value.asString();
        else
            sorted[name] = "<other>";
    }
    std::string text;
    for (const auto& [name, value] : sorted)
        text += name + "=" + value + "\n";
    return text;
}

TEST(CommandLineArgsTest, ParsesPairsDashOptionsAndJson)
{
    struct Case
    {
        std::string commandLine;
        bool parsed;
        bool isJson;
        std::string table;
        // What the platform adapter receives from the table, "name=text" lines.
        std::vector<std::string> handed;
    };
    const Case cases[] = {
        {"a=1&b=x=y", true, false, "a=1\nb=x=y\n", {"a=1", "b=x=y"}},
        {"a=1&a=2", true, false, "a=1\n", {"a=1"}},
        // The pair scan reads "^&" as "&"; the dash scan reads the text as given.
        {"a=1^&b=2", true, false, "a=1\nb=2\n", {"a=1", "b=2"}},
        {"-k a^&b", true, false, "k=a^&b\n", {"k=a^&b"}},
        {"-name value -flag", true, false, "flag=<true>\nname=value\n", {"flag=1", "name=value"}},
        // A pair value keeps its blanks; -x already has a value, so 2 stays an ordinary token.
        {"x=1 -x 2", true, false, "x=1 -x 2\n", {"x=1 -x 2"}},
        {"--double v", true, false, "-double=v\n", {"-double=v"}},
        {"-a 1 -a 2", true, false, "a=1\n", {"a=1"}},
        {"-internal_dev -sign 480957", true, false, "internal_dev=-sign\n", {"internal_dev=-sign"}},
        {"-internal_dev", true, false, "internal_dev=<true>\n", {"internal_dev=1"}},
        {"&&=v&k=&&", true, false, "k=\n", {"k="}},
        {"plain words only", true, false, "", {}},
        {"{\"a\":1,\"b\":\"x=y\"}", true, true, "", {}},
        {"{}", true, true, "", {}},
        // Not JSON for the client: the last byte must be "}".
        {"{\"a\":1} ", true, false, "", {}},
        {"{", true, false, "", {}},
        {"", false, false, "", {}},
    };
    for (const auto& c : cases)
    {
        CommandLineArgs args;
        EXPECT_EQ(parseCommandLine(args, c.commandLine.c_str()), c.parsed) << c.commandLine;
        EXPECT_EQ(args.text, c.commandLine) << c.commandLine;
        EXPECT_EQ(args.isJson, c.isJson) << c.commandLine;
        EXPECT_EQ(describe(args.table), c.table) << c.commandLine;

        PlatformAdapterWin32 adapter;
        EXPECT_EQ(launchgate::handOptionsToAdapter(args.table, adapter), static_cast<int>(c.handed.size()))
            << c.commandLine;
        for (const auto& line : c.handed)
        {
            const size_t equals = line.find('=', 1);
            const ax::Value value = adapter.GetCmdValue(line.substr(0, equals));
            EXPECT_EQ(value.getType(), ax::Value::Type::STRING) << c.commandLine << ": " << line;
            EXPECT_EQ(value.asString(), line.substr(equals + 1)) << c.commandLine << ": " << line;
        }
    }

    CommandLineArgs none;
    EXPECT_FALSE(parseCommandLine(none, nullptr));
    EXPECT_TRUE(none.text.empty());
}

TEST(CommandLineArgsTest, JoinsArgumentsWithSingleBlanks)
{
    const char* argv[] = {"/opt/vorn/vorn", "-name", "two words", "{\"a\": 1}"};
    EXPECT_EQ(joinCommandLineArguments(4, argv), "-name two words {\"a\": 1}");
    EXPECT_EQ(joinCommandLineArguments(1, argv), "");
    // One JSON argument stays byte for byte.
    const char* json[] = {"vorn", "{ \"token\" : \"t\" }"};
    EXPECT_EQ(joinCommandLineArguments(2, json), "{ \"token\" : \"t\" }");
}

TEST(CommandLineArgsTest, TypedHandOverSkipsEmptyAndOtherKinds)
{
    ax::ValueMap table;
    table.insert_or_assign("text", ax::Value("t"));
    table.insert_or_assign("negative", ax::Value(-42));
    table.insert_or_assign("yes", ax::Value(true));
    table.insert_or_assign("no", ax::Value(false));
    table.insert_or_assign("empty", ax::Value());
    table.insert_or_assign("real", ax::Value(1.5));
    table.insert_or_assign("list", ax::Value(ax::ValueVector{ax::Value(1)}));

    PlatformAdapterWin32 adapter;
    EXPECT_EQ(launchgate::handOptionsToAdapter(table, adapter), 4);
    EXPECT_EQ(adapter.GetCmdValue("text").asString(), "t");
    EXPECT_EQ(adapter.GetCmdValue("negative").asString(), "-42");
    EXPECT_EQ(adapter.GetCmdValue("yes").asString(), "1");
    EXPECT_EQ(adapter.GetCmdValue("no").asString(), "0");
    for (const char* skipped : {"empty", "real", "list"})
        EXPECT_TRUE(adapter.GetCmdValue(skipped).isNull()) << skipped;
    // The table itself is not changed.
    EXPECT_EQ(table.size(), 7u);
}

TEST(CommandLineArgsTest, RedactsLaunchSecretsForTheLog)
{
    struct Case
    {
        std::string text;
        std::string logged;
    };
    const std::string deep =
        "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"sign\":\"S\"}";
    const Case cases[] = {
        {R"({"token":"tk-123","sign":"AB12","refresh_token":"rf-9","app_secret_key":4242,"game_id":"g1"})",
         R"({"token":"***","sign":"***","refresh_token":"***","app_secret_key":"***","game_id":"g1"})"},
        {"{ \"token\" :\t\"tk-123\" , \"x\" : 1 }", "{ \"token\" :\t\"***\" , \"x\" : 1 }"},
        // The key is compared as JSON reads it.
        {R"({"to\u006ben":"tk-123"})", R"({"to\u006ben":"***"})"},
        {R"({"token":"tk\"123","x":"tk-123 is not secret here"})",
         R"({"token":"***","x":"tk-123 is not secret here"})"},
        {R"({"a":{"sign":"AB12"},"b":[{"token":"tk-123"}],"c":true})",
         R"({"a":{"sign":"***"},"b":[{"token":"***"}],"c":true})"},
        {R"({"token":{"inner":"tk-123"},"refresh_token":["rf-9"],"sign":null})",
         R"({"token":"***","refresh_token":"***","sign":"***"})"},
        {"{}", "{}"},
        {deep, "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"sign\":\"***\"}"},
        // Anything that is not one JSON object shows only its length.
        {R"({"token":"tk-123")", "<17 bytes, not a JSON object>"},
        {R"({"token":"tk-123"} {"x":1})", "<26 bytes, not a JSON object>"},
        {R"(["tk-123"])", "<10 bytes, not a JSON object>"},
        {"token=tk-123&sign=AB12", "<22 bytes, not a JSON object>"},
        {std::string("{\"x\":1}\0{\"token\":\"tk-123\"}", 26), "<26 bytes, not a JSON object>"},
        {"", "<0 bytes, not a JSON object>"},
    };
    for (const auto& c : cases)
    {
        const std::string logged = redactLaunchText(c.text);
        EXPECT_TRUE(logged == c.logged)
            << "logged " << logged.substr(0, 120) << "\nfor " << c.text.substr(0, 80);
        if (c.logged.find("is not secret") == std::string::npos)
        {
            EXPECT_EQ(logged.find("tk-123"), std::string::npos) << c.text.substr(0, 80);
        }
        EXPECT_EQ(logged.find("AB12"), std::string::npos) << c.text.substr(0, 80);
        EXPECT_EQ(logged.find("4242"), std::string::npos) << c.text.substr(0, 80);
    }
}

} // namespace
