// The properties row of the hand-written base bindings, as scripts meet it.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/base/Properties.h"

#include <string>

namespace
{

using PropertiesManualTest = vorn::test::ManualFixture;

TEST_F(PropertiesManualTest, LoadedTreesBelongToLuaAndItsCollectorDeletesThem)
{
    // The property sits two levels down, in t inside m, so the checks below can tell the whole
    // tree from a single namespace of it.
    const std::string path =
        dir.write("look.properties", "material m {\n  technique t {\n    k = v\n  }\n}\n");
    // The tree is kept in a Lua global because the C++ pointer taken below does not keep it alive:
    // only the reachable box stops the collector from deleting it.
    ASSERT_EQ(eval("tree = ax.Properties:createNonRefCounted('" + path + "') return axlua.type(tree)"),
              "ax.Properties");
    lua_getglobal(L, "tree");
    auto* tree = static_cast<ax::Properties*>(axlua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(tree, nullptr);
    // t is found from the root although m lies between them, so the search goes down through the
    // levels.
    ASSERT_NE(tree->getNamespace("t"), nullptr);
    EXPECT_STREQ(tree->getNamespace("t")->getString("k"), "v");

    // A namespace path gives its copy.
    ASSERT_EQ(eval("sub = ax.Properties:createNonRefCounted('" + path + "#m/t') return axlua.type(sub)"),
              "ax.Properties");
    lua_getglobal(L, "sub");
    auto* sub = static_cast<ax::Properties*>(axlua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(sub, nullptr);
    // Here k is read with no namespace step: the object is t itself, not the root of the file.
    EXPECT_STREQ(sub->getString("k"), "v");

    EXPECT_EQ(eval("return ax.Properties:createNonRefCounted('missing.properties')"), "nil");
    EXPECT_EQ(eval("return ax.Properties:createNonRefCounted('missing.properties#m')"), "nil");
    // An absolute path is not searched for, so the file itself has to be there.
    const std::string absent = dir.file("absent.properties");
    EXPECT_EQ(eval("return ax.Properties:createNonRefCounted('" + absent + "')"), "nil");
    EXPECT_EQ(eval("return ax.Properties:createNonRefCounted('" + absent + "#m')"), "nil");
    // The collector deletes both trees (LeakSanitizer checks it under the asan preset).
    EXPECT_EQ(eval("tree = nil sub = nil collectgarbage() collectgarbage() return 1"), "1");
}

TEST_F(PropertiesManualTest, BadArgumentsRaiseTheRowsTexts)
{
    // select(2, ...) drops pcall's false and leaves the message. The counts in the texts leave out
    // the receiver: ax.Properties, 'a', 'b' counts as 2. The line break and the space at the end
    // belong to the expected text.
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return select(2, pcall(ax.Properties.createNonRefCounted, ax.Properties, {}))",
         "invalid arguments in function 'axlua_Properties_createNonRefCounted'"},
        {"return select(2, pcall(ax.Properties.createNonRefCounted, ax.Properties, 'a', 'b'))",
         "ax.Properties:createNonRefCounted has wrong number of arguments: 2, was expecting 1\n "},
        {"return select(2, pcall(ax.Properties.createNonRefCounted, ax.Properties))",
         "ax.Properties:createNonRefCounted has wrong number of arguments: 0, was expecting 1\n "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

} // namespace
