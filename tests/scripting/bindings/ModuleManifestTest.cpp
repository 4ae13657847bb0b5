// The ui, audio and game class tables against their published lists (independent
// transcriptions under tests/fixtures/bindings), the lists against each other, and the Lua
// state after a full start-up: the Lua stack's init, the module registration and the app
// functions.
#include "engine/renderer/backend/PixelFormat.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/RenderTarget.h"
#include "engine/renderer/backend/Types.h"
#include "engine/studio/Armature.h"
#include "engine/studio/Bone.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/timeline/Frame.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/extension/TableView.h"
#include "game/resources/AssetsManagerEx.h"
#include "game/shell/PlatformAdapter.h"
#include "game/shell/UtilEx.h"
#include "game/shell/VKUserConfig.h"
#include "game/world/AtlasBuilder.h"
#include "game/world/CustomLabel.h"
#include "game/world/GameMap.h"
#include "game/world/VKAnimationAciton.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/BindingManifest.h"
#include "scripting/bindings/game/GameModules.h"
#include "scripting/bindings/studio/CustomGUIReader.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/shell/AppLuaFunctions.h"
#include "tests/support/LogCapture.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/ScriptEngineManager.h"

#include "lauxlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Compares the binding tables built into the program with lists read from text fixtures, then
// checks a started Lua state against the same lists. Fixture turns a list into Published records,
// and the table tests walk records and axbind tables side by side by index, so order counts as
// much as content. The start-up tests register the modules and the app functions, then ask the Lua
// registry, where a class's metatable sits under its Lua type name. The last test needs no list
// and checks the modules against one another. Adding a binding means changing the table, its list
// and the totals written in the tests together.
struct PublishedMethod
{
    // The Lua name, after the parser has cut off a trailing star and a native name in parentheses.
    std::string name;
    // The native operation where it differs from the Lua name.
    std::string native;
    // The text after the word's last colon. It is compared with what kindName returns, so
    // "member", "static" and "constructor" are the spellings that can match.
    std::string kind;
    // Set by a star after the name. The game class test compares it with the table's custom flag;
    // the studio tests use a set of names instead.
    bool handWritten = false;
};

// One "class" line together with the "names", "static" and "methods" lines that follow it. The
// defaults stand for fields that the line leaves out.
struct PublishedClass
{
    // Counted from 1 in the lists, so a table index is position - 1. It stays 0 when the class
    // line does not begin with a number.
    int position = 0;
    std::string luaType;
    std::string shortName;
    std::string base;
    std::string native;
    // Stays -1 when the line gives no count. The ui and studio tests add these up, so a lost count
    // shifts their totals instead of passing as zero functions.
    int functions = -1;
    // True unless the line has a "new=" field with something other than "yes".
    bool hasNew = true;
    // The class list's names (ui), and its static ones.
    std::vector<std::string> names;
    // Consulted by listedMethods for the kind of a listed name; an entry in the method table
    // overrides it.
    std::set<std::string> statics;
    // The method table, where one is published.
    std::vector<PublishedMethod> methods;
};

// A constant table: names in registration order with their published values.
struct PublishedEnum
{
    int position = 0;
    std::string luaType;
    // A vector of pairs, not a map, because the order is compared and a name that occurs twice has
    // to be kept.
    std::vector<std::pair<std::string, double>> constants;
};

// A hand-written row set of one class: its Lua type, the native name prefix and the names
// with their kinds (member, static, variable).
struct PublishedManual
{
    std::string luaType;
    std::string prefix;
    // Pairs of name and kind. A "variable" stands for two Lua functions, a getter and a setter,
    // but is one entry here.
    std::vector<std::pair<std::string, std::string>> names;
};

// One "module" line of the game list. The class's methods stand in a "class" block of the same
// list, found through the Lua type.
struct PublishedModule
{
    int order = 0;
    std::string function;
    std::string classTable;
    std::string type;
    std::string base;
    std::string native;
    // The complete beginning of the binding function names, handed to expectRowsFollow as it is;
    // the other modules build theirs from the short name.
    std::string prefix;
};

// For the word "short=Button" and the key "short" the result is "Button"; for the word "base=none"
// and the same key it is empty. A missing key and an empty value therefore look alike to the
// caller.
std::string fieldOf(const std::string& word, const std::string& key)
{
    return word.rfind(key + "=", 0) == 0 ? word.substr(key.size() + 1) : std::string();
}

// The lists write "none" for a class without a base, while the tables hold an empty string.
// Translating it here lets the tests compare the two directly.
std::string orEmpty(const std::string& base)
{
    return base == "none" ? std::string() : base;
}

// Reads one fixture: class blocks, and for the game list its module and start-up lines.
struct Fixture
{
    std::vector<PublishedClass> classes;
    std::vector<PublishedEnum> enums;
    std::vector<PublishedModule> modules;
    std::vector<std::pair<std::string, std::string>> startup;
    std::vector<PublishedManual> manual;

    // The first word of a line picks the branch, and a line with an unknown first word is passed
    // over. "names", "static" and "methods" lines extend the class read last through
    // classes.back(), so a "class" line has to come before them.
    explicit Fixture(const std::string& name)
    {
        std::ifstream in(std::string(VORN_FIXTURES_DIR) + "/bindings/" + name);
        // A constructor cannot use ASSERT, so a file that does not open is recorded as a failure
        // and leaves the vectors empty. The table tests then stop at their own size or null
        // checks.
        EXPECT_TRUE(in.good()) << name;
        std::string line;
        while (std::getline(in, line))
        {
            // The comment sign counts only in the first column; further on, '#' is part of a word.
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream words(line);
            std::string head;
            words >> head;
            std::vector<std::string> rest;
            // Words are split at white space, so no name or value in a list can contain a blank.
            for (std::string w; words >> w;)
                rest.push_back(w);
            if (head == "class")
            {
                PublishedClass c;
                size_t at = 0;
                // The position is optional, and at moves past it only if it is there. The words "3
                // axui.Button" give position 3 and the type from index 1; "axui.Button" alone
                // leaves the position at 0 and takes the type from index 0. The cast keeps isdigit
                // within the range it is defined for.
                if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0][0])))
                    c.position = std::stoi(rest[at++]);
                // at() throws on a line that is too short, which fails the test instead of reading
                // past the end of the words.
                c.luaType = rest.at(at++);
                // The remaining fields may come in any order, since each is recognised by its key.
                // A word with another key is ignored.
                for (; at < rest.size(); ++at)
                {
                    const std::string& w = rest[at];
                    if (w.rfind("short=", 0) == 0)
                        c.shortName = fieldOf(w, "short");
                    else if (w.rfind("base=", 0) == 0)
                        c.base = orEmpty(fieldOf(w, "base"));
                    else if (w.rfind("native=", 0) == 0)
                        c.native = fieldOf(w, "native");
                    else if (w.rfind("functions=", 0) == 0)
                        c.functions = std::stoi(fieldOf(w, "functions"));
                    else if (w.rfind("new=", 0) == 0)
                        c.hasNew = fieldOf(w, "new") == "yes";
                }
                // The record is stored before the lines that belong to it are read; they fill in
                // the stored copy, not the local one.
                classes.push_back(c);
            }
            else if (head == "enum")
            {
                PublishedEnum e;
                e.position = std::stoi(rest.at(0));
                e.luaType = rest.at(1);
                for (size_t at = 2; at < rest.size(); ++at)
                {
                    // "A=2" becomes the name A and the number 2.0. The values are kept as double
                    // because the Lua state holds the constants as floats.
                    const size_t equals = rest[at].find('=');
                    e.constants.emplace_back(rest[at].substr(0, equals),
                                             std::stod(rest[at].substr(equals + 1)));
                }
                enums.push_back(e);
            }
            else if (head == "names")
                classes.back().names = rest;
            else if (head == "static")
                classes.back().statics.insert(rest.begin(), rest.end());
            else if (head == "methods")
            {
                // A word is taken apart from its end: first the kind, then the star, then the
                // native name. For "a(bc)*:static" the kind is "static", the star sets
                // handWritten, and "a(bc)" is left for the last step.
                for (const std::string& w : rest)
                {
                    PublishedMethod m;
                    // The last colon is the separator, so a colon inside the name part would stay
                    // with the name.
                    const size_t colon = w.rfind(':');
                    m.kind = w.substr(colon + 1);
                    std::string name = w.substr(0, colon);
                    // The star has to go before the parentheses are handled, because the length
                    // taken below counts on ')' being the last character.
                    if (!name.empty() && name.back() == '*')
                    {
                        m.handWritten = true;
                        name.pop_back();
                    }
                    const size_t open = name.find('(');
                    if (open != std::string::npos)
                    {
                        // The length leaves out everything up to '(' as well as the closing ')'.
                        // For "a(bc)" the size is 5 and open is 1, so 5 - 1 - 2 = 2 characters
                        // from index 2 give "bc"; the next line then shortens the name to "a".
                        m.native = name.substr(open + 1, name.size() - open - 2);
                        name = name.substr(0, open);
                    }
                    m.name = name;
                    classes.back().methods.push_back(m);
                }
            }
            else if (head == "module")
            {
                // Unlike a class line, a module line has a fixed order. A key in the wrong place
                // makes fieldOf return an empty string, which shows up as a mismatch in the
                // comparisons.
                PublishedModule m;
                m.order = std::stoi(rest.at(0));
                m.function = rest.at(1);
                m.classTable = rest.at(2);
                m.type = fieldOf(rest.at(3), "type");
                m.base = orEmpty(fieldOf(rest.at(4), "base"));
                m.native = fieldOf(rest.at(5), "native");
                m.prefix = fieldOf(rest.at(6), "prefix");
                modules.push_back(m);
            }
            else if (head == "startup")
                startup.emplace_back(rest.at(1), orEmpty(fieldOf(rest.at(2), "base")));
            else if (head == "manual")
            {
                PublishedManual m;
                m.luaType = rest.at(0);
                m.prefix = fieldOf(rest.at(1), "prefix");
                // The first two words are the type and the prefix, so the name:kind pairs begin at
                // index 2.
                for (size_t at = 2; at < rest.size(); ++at)
                {
                    const size_t colon = rest[at].rfind(':');
                    m.names.emplace_back(rest[at].substr(0, colon), rest[at].substr(colon + 1));
                }
                manual.push_back(m);
            }
        }
    }

    // Returns the first class of that Lua type, or nullptr when the list has none. The pointer
    // leads into the classes vector, so it is good as long as the Fixture lives and its classes
    // are not added to.
    const PublishedClass* find(const std::string& luaType) const
    {
        for (const PublishedClass& c : classes)
            if (c.luaType == luaType)
                return &c;
        return nullptr;
    }
};

// A row's message has the form type:name, as in "ax.CSLoader:createNode", which gives
// "createNode". Without a colon find returns npos, npos + 1 wraps to 0 and the whole message comes
// back.
std::string nativeOf(const axbind::MethodInfo& m)
{
    const std::string message = m.message;
    return message.substr(message.find(':') + 1);
}

// The words must be spelled as in the lists, since expectRowsFollow compares them as text.
const char* kindName(axbind::Kind kind)
{
    switch (kind)
    {
    case axbind::Kind::Member:
        return "member";
    case axbind::Kind::Static:
        return "static";
    case axbind::Kind::Constructor:
        return "constructor";
    }
    // Reached for a value outside the three enumerators; the empty text then differs from the
    // published kind.
    return "";
}

// A class of the tables against its published methods, all rows or none: the Lua names in
// order, their kinds, the native names the texts show, and the binding function names.
void expectRowsFollow(const axbind::ClassInfo& got, const std::vector<PublishedMethod>& want,
                      const std::string& prefix)
{
    SCOPED_TRACE(got.luaType);
    // The sizes must agree before the loop, which indexes the published rows with the table's
    // count. This ASSERT leaves the helper, not the test that called it.
    ASSERT_EQ(got.methodCount, want.size());
    for (size_t k = 0; k < got.methodCount; ++k)
    {
        const axbind::MethodInfo& m = got.methods[k];
        const PublishedMethod& p = want[k];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(m.luaName, p.name);
        EXPECT_STREQ(kindName(m.kind), p.kind.c_str());
        // A constructor is "new" in Lua, but its text shows the short class name and its function
        // ends in "constructor". For a Button in the ui module that is "Button" and
        // "lua_ax_ui_Button_constructor".
        if (m.kind == axbind::Kind::Constructor)
        {
            EXPECT_EQ(nativeOf(m), std::string(got.shortName));
            EXPECT_EQ(m.function, prefix + "constructor");
        }
        else
        {
            // An empty native name means that it equals the Lua name. For a row published as
            // "a(bc)" the text and the function must both end in "bc", while the Lua name stays
            // "a".
            const std::string native = p.native.empty() ? p.name : p.native;
            EXPECT_EQ(nativeOf(m), native);
            EXPECT_EQ(m.function, prefix + native);
        }
        // The part of the message before the colon has to be the class's own Lua type, so a row
        // copied from another class is noticed.
        EXPECT_EQ(std::string(m.message).substr(0, std::string(m.message).find(':')), got.luaType);
    }
}

// The ui class list's names with their kinds: a constructor "new", the statics the method
// table (or the widget list) marks, members otherwise.
std::vector<PublishedMethod> listedMethods(const PublishedClass& c)
{
    // Builds rows from the plain name list so that expectRowsFollow can be used for the ui classes
    // too. Native names are not carried over, hence a ui row must have the same native and Lua
    // name.
    std::vector<PublishedMethod> out;
    for (const std::string& name : c.names)
    {
        PublishedMethod m;
        m.name = name;
        // "new" is tested first, so it counts as a constructor even if the static list names it.
        // The loop below lets a published method table have the last word.
        m.kind = name == "new" ? "constructor" : c.statics.count(name) ? "static" : "member";
        for (const PublishedMethod& t : c.methods)
            if (t.name == name)
                m.kind = t.kind;
        out.push_back(m);
    }
    return out;
}

TEST(ModuleManifest, UiTablesFollowTheRegistrationListAndTheMethodTables)
{
    const Fixture published("ax_ui_manifest.txt");
    const axbind::ModuleInfo& tables = axbind_manifest_ax_ui();
    EXPECT_STREQ(tables.luaNamespace, "axui");
    // Both sizes are asserted because the loop uses one index for the list and the table.
    ASSERT_EQ(published.classes.size(), 35u);
    ASSERT_EQ(tables.classCount, 35u);
    int functions = 0;
    std::set<std::string> withRows;
    for (size_t i = 0; i < published.classes.size(); ++i)
    {
        const PublishedClass& want = published.classes[i];
        const axbind::ClassInfo& got = tables.classes[i];
        SCOPED_TRACE(want.luaType);
        // Adds up the counts that the list states, not the rows of the table, so the total below
        // guards the list itself against a lost or altered class line.
        functions += want.functions;
        EXPECT_EQ(want.position, static_cast<int>(i) + 1);
        EXPECT_EQ(got.luaType, want.luaType);
        EXPECT_EQ(got.shortName, want.shortName);
        EXPECT_EQ(got.luaBase, want.base);
        // An empty kind stands for a class without a constructor. Ui objects made by new are
        // expected as "autorelease".
        EXPECT_STREQ(got.newKind, want.hasNew ? "autorelease" : "");
        // Each Lua class stands for the engine class of its short name, where one exists.
        if (*got.native != '\0')
        {
            EXPECT_EQ(got.native, "ax::ui::" + want.shortName);
        }
        // The two published sources agree with each other where both list a class.
        if (!want.names.empty())
        {
            EXPECT_EQ(static_cast<int>(want.names.size()), want.functions);
        }
        if (!want.names.empty() && !want.methods.empty())
        {
            std::vector<std::string> tableNames;
            for (const PublishedMethod& m : want.methods)
                tableNames.push_back(m.name);
            EXPECT_EQ(tableNames, want.names);
        }
        // Whether a class has a constructor is published twice, by the field on the class line and
        // by "new" among its names; the two have to agree.
        const bool hasNewName = std::find(want.names.begin(), want.names.end(), "new") != want.names.end();
        if (!want.names.empty())
        {
            EXPECT_EQ(hasNewName, want.hasNew);
        }
        // A class without rows has passed the type, base and position checks above, but is left
        // out of withRows and is then missed by the set comparison after the loop.
        if (got.methodCount == 0)
            continue;
        withRows.insert(want.luaType);
        // Rows without a published name list would have nothing to be compared with.
        ASSERT_FALSE(want.names.empty());
        expectRowsFollow(got, listedMethods(want), "lua_ax_ui_" + want.shortName + "_");
    }
    EXPECT_EQ(functions, 777);
    EXPECT_EQ(withRows,
              (std::set<std::string>{"axui.LayoutParameter", "axui.LinearLayoutParameter",
                                     "axui.RelativeLayoutParameter", "axui.Widget", "axui.Layout",
                                     "axui.Button", "axui.AbstractCheckButton", "axui.CheckBox",
                                     "axui.ImageView", "axui.Helper", "axui.HBox", "axui.RelativeBox",
                                     "axui.ScrollView", "axui.Text", "axui.TextAtlas", "axui.TextBMFont",
                                     "axui.Scale9Sprite", "axui.Slider", "axui.TabControl", "axui.TabHeader",
                                     "axui.VBox", "axui.LayoutComponent", "axui.ListView", "axui.PageView",
                                     "axui.LoadingBar", "axui.RadioButton", "axui.RadioButtonGroup",
                                     "axui.TextField", "axui.EditBox", "axui.RichElement",
                                     "axui.RichElementText", "axui.RichElementImage",
                                     "axui.RichElementCustomNode", "axui.RichElementNewLine",
                                     "axui.RichText"}));
    // Only the classes still waiting for their engine class lack type-map entries.
    std::set<std::string> withoutNative;
    for (size_t i = 0; i < tables.classCount; ++i)
        if (*tables.classes[i].native == '\0')
            withoutNative.insert(tables.classes[i].luaType);
    // The expected set is empty, so each of the 35 classes must name its engine class.
    EXPECT_EQ(withoutNative, std::set<std::string>{});
}

// Two classes, with the same row checks as the ui module. The difference is the owner: what new
// makes is of the "lua" kind here, not "autorelease".
TEST(ModuleManifest, AudioTablesFollowTheirList)
{
    const Fixture published("ax_audioengine_manifest.txt");
    const axbind::ModuleInfo& tables = axbind_manifest_ax_audioengine();
    EXPECT_STREQ(tables.luaNamespace, "ax");
    ASSERT_EQ(published.classes.size(), 2u);
    ASSERT_EQ(tables.classCount, 2u);
    for (size_t i = 0; i < tables.classCount; ++i)
    {
        const PublishedClass& want = published.classes[i];
        const axbind::ClassInfo& got = tables.classes[i];
        EXPECT_EQ(got.luaType, want.luaType);
        EXPECT_EQ(got.luaBase, want.base);
        EXPECT_EQ(got.native, want.native);
        EXPECT_STREQ(got.newKind, want.hasNew ? "lua" : "");
        expectRowsFollow(got, want.methods, std::string("lua_ax_audioengine_") + got.shortName + "_");
    }
    // Pins the length of the second class's list. Since expectRowsFollow has matched table and
    // list in size, the table has 29 rows as well.
    EXPECT_EQ(published.classes[1].methods.size(), 29u);
}

// This module has constant tables besides its classes, so both halves are walked in the published
// order and have totals of their own.
TEST(ModuleManifest, BackendTablesFollowTheirList)
{
    const Fixture published("ax_backend_manifest.txt");
    const axbind::ModuleInfo& tables = axbind_manifest_ax_backend();
    EXPECT_STREQ(tables.luaNamespace, "axb");
    ASSERT_EQ(published.enums.size(), 20u);
    ASSERT_EQ(tables.enumCount, 20u);
    size_t constants = 0;
    for (size_t i = 0; i < tables.enumCount; ++i)
    {
        const PublishedEnum& want = published.enums[i];
        const axbind::EnumInfo& got = tables.enums[i];
        SCOPED_TRACE(want.luaType);
        EXPECT_EQ(want.position, static_cast<int>(i) + 1);
        EXPECT_EQ(got.luaType, want.luaType);
        // The type, the short name and the native name of an enum must belong together: a short
        // name PixelFormat goes with "axb.PixelFormat" and "ax::backend::PixelFormat".
        EXPECT_EQ(std::string("axb.") + got.shortName, want.luaType);
        EXPECT_EQ(got.native, "ax::backend::" + std::string(got.shortName));
        // Asserted because the loop below reads the published constants with the table's count.
        ASSERT_EQ(got.constantCount, want.constants.size());
        for (size_t k = 0; k < got.constantCount; ++k)
        {
            EXPECT_EQ(got.names[k], want.constants[k].first);
            // The engine's enumerator against the published number.
            EXPECT_EQ(got.values[k], want.constants[k].second) << got.names[k];
        }
        // Counts entries, so a name that a table lists twice counts twice. The check in the Lua
        // state counts distinct names instead.
        constants += got.constantCount;
    }
    EXPECT_EQ(constants, 134u);

    // The published classes, then the two that the list leaves open (no methods).
    ASSERT_EQ(published.classes.size(), 10u);
    ASSERT_EQ(tables.classCount, 10u);
    size_t methods = 0;
    for (size_t i = 0; i < tables.classCount; ++i)
    {
        const PublishedClass& want = published.classes[i];
        const axbind::ClassInfo& got = tables.classes[i];
        SCOPED_TRACE(want.luaType);
        EXPECT_EQ(want.position, static_cast<int>(i) + 1);
        EXPECT_EQ(got.luaType, want.luaType);
        EXPECT_EQ(got.luaBase, want.base);
        EXPECT_EQ(got.native, want.native);
        // The list says only whether there is a constructor, not who owns the result. The
        // comparison therefore asks whether the kind is empty, and the two differing kinds are
        // pinned by index after the loop.
        const std::string newKind = got.newKind;
        EXPECT_EQ(!newKind.empty(), want.hasNew);
        expectRowsFollow(got, want.methods, std::string("lua_ax_backend_") + got.shortName + "_");
        methods += got.methodCount;
    }
    EXPECT_EQ(methods, 69u);
    EXPECT_STREQ(tables.classes[1].newKind, "lua");
    EXPECT_STREQ(tables.classes[2].newKind, "autorelease");
    // The array ends with a null pointer, which is what stops the loop. Collected into a set, the
    // entries may stand in the table in any order, but neither a missing nor an additional one
    // passes.
    std::set<std::string> outOfSweep;
    for (const char* const* p = tables.outOfSweep; *p != nullptr; ++p)
        outOfSweep.insert(*p);
    EXPECT_EQ(outOfSweep, (std::set<std::string>{
                              "axb.DriverBase:resetState", "axb.DriverBase:destroyInstance",
                              "axb.ProgramManager:unloadAllPrograms", "axb.ProgramManager:destroyInstance"}));
}

// A game class is described in three places: its module line, its start-up line and its class
// block. The first loop ties module and start-up lines together by index, the second finds the
// module line and the class block by Lua type.
TEST(ModuleManifest, GameClassTablesFollowTheirLists)
{
    const Fixture published("game_manifest.txt");
    // The class table of the game registration and the app functions' start-up list name
    // the same eighteen types and bases in the same order.
    ASSERT_EQ(published.modules.size(), 18u);
    ASSERT_EQ(published.startup.size(), 18u);
    for (size_t i = 0; i < 18; ++i)
    {
        EXPECT_EQ(published.modules[i].order, static_cast<int>(i) + 1);
        EXPECT_EQ(published.modules[i].type, published.startup[i].first);
        EXPECT_EQ(published.modules[i].base, published.startup[i].second);
    }
    // Each entry pairs a module's table with the Lua type that leads to its list entries and with
    // the number of published methods. The tables are held by reference, so nothing is copied.
    const struct
    {
        const axbind::ModuleInfo& tables;
        const char* type;
        size_t methods;
    } built[] = {
        {axbind_manifest_VK_RenderGroup(), "ax.RenderGroup", 7},
        {axbind_manifest_VK_GameScene(), "ax.GameScene", 36},
        {axbind_manifest_VK_GameMap(), "ax.GameMap", 27},
        {axbind_manifest_VKResourceMgr(), "VKResourceMgr", 24},
        {axbind_manifest_VKMapNameCache(), "VKMapNameCache", 6},
        {axbind_manifest_VK_UtilEx(), "UtilEx", 55},
        {axbind_manifest_FixUIUtils(), "FixUIUtils", 3},
        {axbind_manifest_VKSceneObject(), "VKSceneObject", 6},
        {axbind_manifest_VKAnimationAciton(), "VKAnimationAciton", 15},
        {axbind_manifest_VKMiniMap(), "VKMiniMap", 4},
        {axbind_manifest_VK_PlatformAdapter(), "PlatformAdapter", 11},
        {axbind_manifest_VKPlistImageGroup(), "VKPlistImageGroup", 11},
        {axbind_manifest_VKPlistFramesCache(), "VKPlistFramesCache", 4},
        {axbind_manifest_VK_JWCustomView(), "JWCustomView", 3},
        {axbind_manifest_CustomLabel(), "ax.CustomLabel", 28},
        {axbind_manifest_LabelBatchNode(), "ax.LabelBatchNode", 18},
        {axbind_manifest_CustomTexture(), "AtlasBuilder", 3},
        {axbind_manifest_VKUserConfig(), "VKUserConfig", 5},
    };
    size_t total = 0;
    for (const auto& module : built)
    {
        SCOPED_TRACE(module.type);
        const PublishedModule* listed = nullptr;
        for (const PublishedModule& m : published.modules)
            if (m.type == module.type)
                listed = &m;
        ASSERT_NE(listed, nullptr);
        const PublishedClass* want = published.find(module.type);
        ASSERT_NE(want, nullptr);
        // Compares the list with the number written above; the table's own size is compared with
        // the list in expectRowsFollow.
        EXPECT_EQ(want->methods.size(), module.methods);
        // Globals: no namespace, one class whose table has the type's name; the animation
        // sprite is a field of "ax".
        const bool inAx = listed->classTable.rfind("ax.", 0) == 0;
        // The prefix of the class table decides, not that of the type: "ax.GameMap" is a type
        // whose class table is the global GameMap, so its namespace is "-".
        EXPECT_STREQ(module.tables.luaNamespace, inAx ? "ax" : "-");
        ASSERT_EQ(module.tables.classCount, 1u);
        const axbind::ClassInfo& got = module.tables.classes[0];
        // Dropping three characters removes "ax.", so the class table "ax.VKAnimationAciton" must
        // have the short name "VKAnimationAciton". A global's name is compared whole.
        EXPECT_EQ(inAx ? listed->classTable.substr(3) : listed->classTable, got.shortName);
        EXPECT_EQ(got.luaType, listed->type);
        EXPECT_EQ(got.luaBase, listed->base);
        EXPECT_EQ(got.native, listed->native);
        // Lua owns only the custom labels that new makes.
        const std::string type = module.type;
        const bool autoreleased = type == "ax.RenderGroup" || type == "VKPlistImageGroup" ||
                                  type == "JWCustomView" || type == "ax.LabelBatchNode";
        // Three outcomes: "lua" for the custom label, "autorelease" for the four types named
        // above, and an empty kind, meaning no constructor, for the others.
        EXPECT_STREQ(got.newKind, type == "ax.CustomLabel" ? "lua" : autoreleased ? "autorelease" : "");
        // Six setters of the animation sprite keep an older binding prefix.
        const std::vector<PublishedMethod>& rows = want->methods;
        if (type == "VKAnimationAciton")
        {
            for (size_t k = 0; k < got.methodCount; ++k)
            {
                const std::string name = got.methods[k].luaName;
                if (name == "setGray" || name == "setAgainstPlay" || name == "setPathIsRelease" ||
                    name == "setFirstType" || name == "setFirstFly" || name == "setIsPauseLastFrame")
                {
                    // For setGray the expected function is
                    // "lua_VKAnimationAciton_VKAnimation_setGray", whereas the Lua name itself is
                    // not affected.
                    EXPECT_EQ(std::string(got.methods[k].function),
                              "lua_VKAnimationAciton_VKAnimation_" + name);
                }
            }
        }
        // These two classes have rows that depart from the common naming scheme, so names and
        // kinds are compared here without the function and message checks of expectRowsFollow.
        if (type == "VKAnimationAciton" || type == "AtlasBuilder")
        {
            for (size_t k = 0; k < got.methodCount; ++k)
            {
                SCOPED_TRACE(got.methods[k].luaName);
                EXPECT_EQ(got.methods[k].luaName, rows[k].name);
                EXPECT_STREQ(kindName(got.methods[k].kind), rows[k].kind.c_str());
            }
            // genAtlasSprite keeps the native name in its binding, not in its count text.
            if (type == "AtlasBuilder")
            {
                // Index 2 is the third row of the table. The binding function ends in
                // genAllAtlasPng and the count text shows genAtlasSprite, so one name cannot be
                // derived from the other.
                EXPECT_STREQ(got.methods[2].function, "lua_CustomTexture_AtlasBuilder_genAllAtlasPng");
                EXPECT_STREQ(got.methods[2].message, "AtlasBuilder:genAtlasSprite");
            }
        }
        else
        {
            expectRowsFollow(got, want->methods, listed->prefix);
        }
        // The published hand-written rows are ours too; the adapter's GetInstance is written
        // by hand for its push under the static type.
        for (size_t k = 0; k < got.methodCount; ++k)
            EXPECT_EQ(got.methods[k].custom,
                      want->methods[k].handWritten ||
                          (type == "PlatformAdapter" && std::string(got.methods[k].luaName) == "GetInstance"))
                << got.methods[k].luaName;
        // Three classes stay out of the total. The method counts above add up to 266, and 266 - 55
        // - 11 - 5 = 195.
        if (type != "UtilEx" && type != "PlatformAdapter" && type != "VKUserConfig")
            total += got.methodCount;
    }
    EXPECT_EQ(total, 195u);
}

// Goes by index through the eight classes. A class with no published methods gets a shorter check
// that its table is empty too.
TEST(ModuleManifest, ExtensionTablesFollowTheirList)
{
    const Fixture published("ax_extension_manifest.txt");
    const axbind::ModuleInfo& tables = axbind_manifest_ax_extension();
    EXPECT_STREQ(tables.luaNamespace, "ax");
    ASSERT_EQ(published.classes.size(), 8u);
    ASSERT_EQ(tables.classCount, 8u);
    size_t methods = 0;
    for (size_t i = 0; i < tables.classCount; ++i)
    {
        const PublishedClass& want = published.classes[i];
        const axbind::ClassInfo& got = tables.classes[i];
        SCOPED_TRACE(want.luaType);
        EXPECT_EQ(want.position, static_cast<int>(i) + 1);
        EXPECT_EQ(got.luaType, want.luaType);
        EXPECT_EQ(got.luaBase, want.base);
        // The updater classes wait for their rows and type-map entries.
        if (want.methods.empty())
        {
            // As soon as such a class gets rows or a native name this fails, a reminder that the
            // list has to gain the methods as well.
            EXPECT_EQ(got.methodCount, 0u);
            EXPECT_STREQ(got.native, "");
            continue;
        }
        EXPECT_EQ(got.native, want.native);
        EXPECT_STREQ(got.newKind, want.hasNew ? "autorelease" : "");
        expectRowsFollow(got, want.methods, std::string("lua_ax_extension_") + got.shortName + "_");
        methods += got.methodCount;
    }
    EXPECT_EQ(methods, 102u);
}

// The rows written by hand.
const std::set<std::string> kStudioCustomRows = {"axs.ActionTimelineCache:destroyInstance",
                                                 "axs.ActionTimeline:setLastFrameCallFunc",
                                                 "axs.Timeline:insertFrame", "ax.CSLoader:destroyInstance"};

// Adds the custom flag to the common row checks. The key is type and Lua name, such as
// "axs.Timeline:insertFrame". The comparison works both ways: a row in the set without the flag
// fails, and so does a flagged row that the set does not name.
void expectStudioRowsFollow(const axbind::ClassInfo& got, const PublishedClass& want,
                            const std::string& prefix)
{
    expectRowsFollow(got, want.methods, prefix);
    for (size_t k = 0; k < got.methodCount; ++k)
        EXPECT_EQ(got.methods[k].custom,
                  kStudioCustomRows.count(want.luaType + ":" + got.methods[k].luaName) == 1)
            << got.methods[k].luaName;
}

TEST(ModuleManifest, StudioTablesFollowTheirList)
{
    const Fixture published("ax_studio_manifest.txt");
    const axbind::ModuleInfo& tables = axbind_manifest_ax_studio();
    EXPECT_STREQ(tables.luaNamespace, "axs");
    ASSERT_EQ(published.classes.size(), 60u);
    // The list has one class more than the table: ax.CSLoader, which has a module of its own and
    // is checked in the next test. The loop below runs to the table's count, so it must stay the
    // last class of the list.
    ASSERT_EQ(tables.classCount, 59u);
    int functions = 0;
    size_t published_rows = 0;
    std::set<std::string> withRows;
    for (size_t i = 0; i < tables.classCount; ++i)
    {
        const PublishedClass& want = published.classes[i];
        const axbind::ClassInfo& got = tables.classes[i];
        SCOPED_TRACE(want.luaType);
        EXPECT_EQ(want.position, static_cast<int>(i) + 1);
        EXPECT_EQ(got.luaType, want.luaType);
        EXPECT_EQ(std::string("axs.") + got.shortName, want.luaType);
        EXPECT_EQ(got.luaBase, want.base);
        functions += want.functions;
        // The class list's count against the method table, where one is published.
        if (!want.methods.empty())
        {
            // The class line states a count and the method table shows the rows; both are
            // published, so this compares the list with itself before the table comes in.
            EXPECT_EQ(static_cast<int>(want.methods.size()), want.functions);
            EXPECT_EQ(std::any_of(want.methods.begin(), want.methods.end(),
                                  [](const PublishedMethod& m) { return m.kind == "constructor"; }),
                      want.hasNew);
            published_rows += want.methods.size();
        }
        EXPECT_EQ(got.native, want.native);
        ASSERT_FALSE(want.methods.empty());
        withRows.insert(want.luaType);
        EXPECT_STREQ(got.newKind, want.hasNew ? "autorelease" : "");
        // A class pushed as a plain pointer must not have a constructor.
        EXPECT_FALSE(got.plain && want.hasNew);
        expectStudioRowsFollow(got, want, std::string("lua_ax_studio_") + got.shortName + "_");
    }
    EXPECT_EQ(functions, 500);
    // The stated counts and the rows actually listed reach the same total by separate ways.
    EXPECT_EQ(published_rows, 500u);
    // A set of type names, so 59 also means that no class is listed twice.
    EXPECT_EQ(withRows.size(), 59u);
    // The singletons outside reference counting are pushed as plain pointers.
    EXPECT_TRUE(tables.classes[35].plain);
    // The index counts from zero, so this is the class at published position 36. The type is
    // checked with the flag, so that a shifted order cannot let another class pass for it.
    EXPECT_STREQ(tables.classes[35].luaType, "axs.ActionTimelineCache");
    EXPECT_TRUE(tables.classes[34].plain);
    EXPECT_STREQ(tables.classes[34].luaType, "axs.SceneReader");
}

// The loader stands in the studio list but not in the studio module. It is looked up by type, and
// its rows use the same helper and the same set of hand-written names.
TEST(ModuleManifest, StudioLoaderTableFollowsItsList)
{
    const Fixture published("ax_studio_manifest.txt");
    const PublishedClass* want = published.find("ax.CSLoader");
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(want->methods.size(), 15u);
    const axbind::ModuleInfo& tables = axbind_manifest_ax_csloader();
    EXPECT_STREQ(tables.luaNamespace, "ax");
    ASSERT_EQ(tables.classCount, 1u);
    const axbind::ClassInfo& got = tables.classes[0];
    EXPECT_EQ(got.luaType, want->luaType);
    EXPECT_EQ(got.luaBase, want->base);
    EXPECT_EQ(got.native, want->native);
    // Lua owns what new makes.
    EXPECT_STREQ(got.newKind, "lua");
    expectStudioRowsFollow(got, *want, "lua_ax_csloader_CSLoader_");
}

// The state that main.lua meets: the Lua stack's init (base module), the module
// registration (ui and audio), then the app functions (the game classes).
class StartUpState : public ::testing::Test
{
protected:
    // The engine has to exist before there is a Lua state to register into. The module register
    // runs before the app functions, which keeps the sequence of the real start-up.
    void SetUp() override
    {
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        lua_module_register(L);
        registerAppLuaFunctions(L);
    }
    // Removes the Director and the script engine, so that the next test registers into a state
    // without this test's globals.
    void TearDown() override
    {
        ax::Director::destroyInstance();
        ax::ScriptEngineManager::destroyInstance();
    }

    // Keeps exactly one result, so a chunk that returns nothing gives "nil" and additional results
    // are lost. That is why chunks with several answers join them with ' ' themselves. Booleans
    // and numbers arrive as text, such as "true" or "35".
    std::string run(const std::string& code)
    {
        const int top = lua_gettop(L);
        std::string out;
        // Loading and running both leave their error message on top of the stack, so one branch
        // can report either.
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            out = std::string("error: ") + lua_tostring(L, -1);
        else
            out = luaL_tolstring(L, -1, nullptr);
        // Restores the old height after success and failure alike. The text was copied into out
        // before, since popping the value may let Lua free it.
        lua_settop(L, top);
        return out;
    }

    vorn::test::LogCapture quiet;
    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

// Asks the running state instead of the tables: where class tables can be found, which metatable
// each has and what that metatable inherits from.
TEST_F(StartUpState, ModulesSitWhereScriptsLookForThem)
{
    const Fixture ui("ax_ui_manifest.txt");
    int tables = 0;
    for (const PublishedClass& c : ui.classes)
    {
        SCOPED_TRACE(c.luaType);
        // A piece of Lua source, not a value. A class without a published base is expected on the
        // common class's metatable.
        const std::string base = c.base.empty() ? "r['axlua_commonclass']" : "r['" + c.base + "']";
        // Two links are checked in one chunk: the class table has the registry's metatable for its
        // type, and that metatable has the base's metatable in turn. A method lookup travels along
        // this chain.
        EXPECT_EQ(run("local r = debug.getregistry() return getmetatable(axui." + c.shortName + ") == r['" +
                      c.luaType + "'] and getmetatable(r['" + c.luaType + "']) == " + base),
                  "true");
        // No "new" where the list has none; a "new" on every class whose rows are there.
        const std::string hasNew =
            run("return rawget(debug.getregistry()['" + c.luaType + "'], 'new') ~= nil");
        // hasNew was read with rawget, so a "new" inherited from a base class does not count as
        // the class's own.
        if (!c.hasNew)
        {
            EXPECT_EQ(hasNew, "false");
        }
        else if (axbind_manifest_ax_ui().classes[c.position - 1].methodCount != 0)
        {
            EXPECT_EQ(hasNew, "true");
        }
        ++tables;
    }
    // Together with the loop this rules out an additional class table in axui, which walking the
    // list alone would not notice.
    EXPECT_EQ(
        run("local n = 0 for _, v in pairs(axui) do if type(v) == 'table' then n = n + 1 end end return n"),
        "35");
    EXPECT_EQ(tables, 35);
    EXPECT_EQ(run("return tostring(rawget(debug.getregistry()['axui.Helper'], 'setPosition'))"), "nil");
    // "end" is a keyword in Lua, hence the brackets; the function is reachable as endToLua.
    EXPECT_EQ(run("return tostring(ax.AudioEngine['end']) .. ' ' .. type(ax.AudioEngine.endToLua)"),
              "nil function");
    EXPECT_EQ(run("return type(ax.AudioProfile) .. ' ' .. type(ax.AudioProfile.new)"), "table function");
    for (const char* global : {"UtilEx", "PlatformAdapter", "VKUserConfig"})
    {
        SCOPED_TRACE(global);
        // Three answers in one string: the global is a table, "ax" has no field of that name, and
        // the table carries its type's metatable.
        EXPECT_EQ(run(std::string("return type(") + global + ") .. ' ' .. tostring(rawget(ax, '" + global +
                      "')) .. ' ' .. tostring(getmetatable(" + global + ") == debug.getregistry()['" +
                      global + "'])"),
                  "table nil true");
    }
    EXPECT_EQ(
        run("return getmetatable(debug.getregistry()['VKUserConfig']) == debug.getregistry()['ax.Object']"),
        "true");
    // Escapes are undone twice. C++ turns the four backslashes into two and Lua turns those into
    // one, so the function gets a\b/c.txt; it answers with forward slashes and without the file
    // name.
    EXPECT_EQ(run("return UtilEx:getDirectory('a\\\\b/c.txt')"), "a/b");
    // The game classes' type-map entries.
    EXPECT_STREQ(axbind::registeredType(typeid(UtilEx)), "UtilEx");
    // The lookup goes from a C++ type to its Lua type name.
    EXPECT_STREQ(axbind::registeredType(typeid(PlatformAdapter)), "PlatformAdapter");
    EXPECT_STREQ(axbind::registeredType(typeid(VKUserConfig)), "VKUserConfig");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::ui::ScrollView)), "axui.ScrollView");
}

// The scroll, list and page views, the text widgets, the nine-slice sprite, the slider, the
// tab classes, the vertical box, the layout component, the loading bar and the radio
// classes after a full start-up: each class table holds its published names as functions
// and nothing else of its own (the bridge's one addition to the list view aside).
TEST_F(StartUpState, WidgetTablesHoldTheirNamesAfterStartUp)
{
    const Fixture ui("ax_ui_manifest.txt");
    const std::set<std::string> classes = {
        "axui.ScrollView", "axui.Text",       "axui.TextAtlas",  "axui.TextBMFont",  "axui.Scale9Sprite",
        "axui.Slider",     "axui.TabControl", "axui.TabHeader",  "axui.VBox",        "axui.LayoutComponent",
        "axui.ListView",   "axui.PageView",   "axui.LoadingBar", "axui.RadioButton", "axui.RadioButtonGroup"};
    int seen = 0;
    for (const PublishedClass& c : ui.classes)
    {
        // The other ui classes are skipped, and the count at the end makes sure that each name in
        // the set has met a class of the list.
        if (classes.count(c.luaType) == 0)
            continue;
        SCOPED_TRACE(c.luaType);
        ++seen;
        std::string want;
        for (const std::string& name : c.names)
            want += name + " ";
        // The own function entries of the class's metatable, in the published order.
        const std::string got =
            run("local mt = debug.getregistry()['" + c.luaType + "'] local names = {" +
                [&]
                {
                    // Leaves a comma after the last name, which a Lua table constructor accepts.
                    std::string list;
                    for (const std::string& name : c.names)
                        list += "'" + name + "',";
                    return list;
                }() +
                "} local out, listed = {}, {} "
                "for _, n in ipairs(names) do listed[n] = true "
                "if type(rawget(mt, n)) == 'function' then out[#out + 1] = n end end "
                "for k, v in pairs(mt) do if type(v) == 'function' and not listed[k] "
                "and not tostring(k):match('^[_.]') and k ~= 'addScrollViewEventListener' "
                "then out[#out + 1] = '+' .. k end end "
                "return table.concat(out, ' ') .. ' '");
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(seen, 15);
    // No entry of their own: a lookup through the class chain reaches the widget's.
    EXPECT_EQ(
        run("local r = debug.getregistry() return tostring(rawget(r['axui.TabControl'], 'new')) .. ' ' .. "
            "tostring(rawget(r['axui.TabHeader'], 'new'))"),
        "nil nil");
    // Both tab classes must have a factory, even though they have no "new" of their own.
    EXPECT_EQ(run("return type(axui.TabControl.create) .. ' ' .. type(axui.TabHeader.create)"),
              "function function");
}

// The backend module after the stack's init: every published constant under its table with
// its number (a float), no other key, and the classes with their methods and bases.
TEST_F(StartUpState, BackendConstantsAndClassesAsPublished)
{
    const Fixture published("ax_backend_manifest.txt");
    for (const PublishedEnum& e : published.enums)
    {
        SCOPED_TRACE(e.luaType);
        // Cuts off the four characters of "axb." and puts them back, so the text is both the
        // type's name and the Lua path to the table.
        const std::string table = "axb." + e.luaType.substr(4);
        // The generated chunk counts the table's keys and collects the names of wrong constants,
        // so a failure lists them by name.
        std::string check =
            "local t = " + table + " local n = 0 for _ in pairs(t) do n = n + 1 end local bad = {}";
        for (const auto& [name, value] : e.constants)
        {
            // Prints the number with the stream's default of six significant digits; a published
            // value with more digits would not survive the trip into the Lua source.
            std::ostringstream number;
            number << value;
            // The type is tested apart from the value, because Lua treats 1 and 1.0 as equal and
            // an integer constant would otherwise pass.
            check += " if math.type(t." + name + ") ~= 'float' or t." + name + " ~= " + number.str() +
                     " then bad[#bad + 1] = '" + name + "' end";
        }
        check += " return n .. ' ' .. table.concat(bad, ',')";
        // A name published twice is one key in the Lua table, so the key count is compared with
        // the distinct names. With nothing wrong the chunk returns that number and a blank.
        std::set<std::string> distinct;
        for (const auto& c : e.constants)
            distinct.insert(c.first);
        EXPECT_EQ(run(check), std::to_string(distinct.size()) + " ");
        // The constant tables are plain tables, unlike the class tables checked below.
        EXPECT_EQ(run("return getmetatable(" + table + ") == nil"), "true");
    }
    for (const PublishedClass& c : published.classes)
    {
        SCOPED_TRACE(c.luaType);
        const std::string shortName = c.luaType.substr(4);
        const std::string base = c.base.empty() ? "r['axlua_commonclass']" : "r['" + c.base + "']";
        EXPECT_EQ(run("local r = debug.getregistry() return getmetatable(axb." + shortName + ") == r['" +
                      c.luaType + "'] and getmetatable(r['" + c.luaType + "']) == " + base),
                  "true");
        std::string names;
        for (const PublishedMethod& m : c.methods)
            names += "'" + m.name + "', ";
        // The hand-written members of the base module join the program state.
        if (c.luaType == "axb.ProgramState")
            names += "'setUniform', 'getUniformLocation', ";
        // Counts the class's own functions, leaving out keys that begin with '.' or "__", and
        // returns the difference from the wanted names. A missing name is reported at once, so "0"
        // means that both sets are the same.
        EXPECT_EQ(
            run("local mt = debug.getregistry()['" + c.luaType + "'] local want = {" + names +
                "} local n = 0 for k, v in pairs(mt) do if type(v) == 'function' and k:sub(1, 1) ~= '.' "
                "and k:sub(1, 2) ~= '__' then n = n + 1 end end for _, k in ipairs(want) do if "
                "type(rawget(mt, k)) ~= 'function' "
                "then return 'missing ' .. k end end return n - #want"),
            "0");
    }
    // The 20 constant tables and 10 classes of the published list.
    EXPECT_EQ(
        run("local n = 0 for _, v in pairs(axb) do if type(v) == 'table' then n = n + 1 end end return n"),
        "30");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::backend::PixelFormat)), "axb.PixelFormat");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::backend::ShaderStage)), "axb.ShaderStage");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::backend::Program)), "axb.Program");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::backend::RenderTarget)), "axb.RenderTarget");
}

// The extension classes sit in "ax" after the start-up, each on its Lua base.
TEST_F(StartUpState, ExtensionClassesSitInAxOnTheirBases)
{
    const Fixture published("ax_extension_manifest.txt");
    for (const PublishedClass& c : published.classes)
    {
        SCOPED_TRACE(c.luaType);
        const std::string shortName = c.luaType.substr(3);
        // The base is taken from the list as it stands, without a case for root classes. An empty
        // base would be looked up as r[''], so each class of this list needs one.
        EXPECT_EQ(run("local r = debug.getregistry() return getmetatable(ax." + shortName + ") == r['" +
                      c.luaType + "'] and getmetatable(r['" + c.luaType + "']) == r['" + c.base + "']"),
                  "true");
    }
    // Ordinary lookups, so an inherited method would answer as well as an own one.
    EXPECT_EQ(run("return type(ax.TableView.reloadData) .. ' ' .. type(ax.TableView.setZoomScale)"),
              "function function");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::extension::TableView)), "ax.TableView");
    // Another class of the same short name lives in ax::ui and is registered as "axui.ScrollView";
    // the C++ type keeps the two apart.
    EXPECT_STREQ(axbind::registeredType(typeid(ax::extension::ScrollView)), "ax.ScrollView");
}

// After the start-up the text input, rich text and extension view classes hold exactly
// their published names; the rich text's element base has no factory.
TEST_F(StartUpState, TextAndExtensionViewClassesHoldTheirNames)
{
    const Fixture ui("ax_ui_manifest.txt");
    const Fixture extension("ax_extension_manifest.txt");
    std::vector<std::pair<std::string, std::vector<std::string>>> classes;
    // The result of find is used without a null check, so these eight types have to be in the ui
    // list.
    for (const char* type :
         {"axui.TextField", "axui.EditBox", "axui.RichElement", "axui.RichElementText",
          "axui.RichElementImage", "axui.RichElementCustomNode", "axui.RichElementNewLine", "axui.RichText"})
        classes.emplace_back(type, ui.find(type)->names);
    for (const PublishedClass& c : extension.classes)
    {
        // Joins generated and hand-written names of a class. A name must not stand in both lists:
        // it would be counted twice among the wanted names but once in the metatable, and the
        // difference would be -1.
        std::vector<std::string> names;
        for (const PublishedMethod& m : c.methods)
            names.push_back(m.name);
        // The hand-written rows join the class; create of the table view is one of them.
        for (const PublishedManual& added : extension.manual)
            if (added.luaType == c.luaType)
                for (const auto& name : added.names)
                    names.push_back(name.first);
        if (!names.empty())
            classes.emplace_back(c.luaType, names);
    }
    // Eight ui classes and all eight extension classes. A class without names is not added, so
    // this also notices a class that has lost its lists.
    ASSERT_EQ(classes.size(), 16u);
    for (const auto& [type, names] : classes)
    {
        SCOPED_TRACE(type);
        ASSERT_FALSE(names.empty());
        std::string want;
        for (const std::string& name : names)
            want += "'" + name + "', ";
        // An additional function gives a positive number and a missing one its name, so "0" stands
        // for an exact match.
        EXPECT_EQ(
            run("local mt = debug.getregistry()['" + type + "'] local want = {" + want +
                "} local n = 0 for k, v in pairs(mt) do if type(v) == 'function' and k:sub(1, 1) ~= '.' "
                "and k:sub(1, 2) ~= '__' then n = n + 1 end end for _, k in ipairs(want) do if "
                "type(rawget(mt, k)) ~= 'function' then return 'missing ' .. k end end return n - #want"),
            "0");
    }
    EXPECT_EQ(run("return tostring(axui.RichElement.new) .. ' ' .. tostring(axui.RichElement.create)"),
              "nil nil");
}

// The studio classes after a full start-up: 59 generated tables in "axs" in the published order
// (the order the module register runs is the manifest's), each on its Lua base, and the custom
// reader's on "ax.Object"; the classes on the unregistered "axs.ProcessBase" inherit nothing,
// not even the common class.
TEST_F(StartUpState, StudioClassesSitInAxsOnTheirBases)
{
    // The loop runs to the module's own class count, one less than the list, which leaves out
    // ax.CSLoader; that class is looked at separately below.
    const Fixture published("ax_studio_manifest.txt");
    const axbind::ModuleInfo& tables = axbind_manifest_ax_studio();
    for (size_t i = 0; i < tables.classCount; ++i)
    {
        const PublishedClass& c = published.classes[i];
        SCOPED_TRACE(c.luaType);
        EXPECT_EQ(tables.classes[i].luaType, c.luaType);
        // Three cases: no base leads to the common class, a base that is not registered leaves no
        // metatable to inherit from, and the rest stand on their base's metatable.
        const std::string base = c.base.empty()                ? "r['axlua_commonclass']"
                                 : c.base == "axs.ProcessBase" ? "nil"
                                                               : "r['" + c.base + "']";
        EXPECT_EQ(run("local r = debug.getregistry() return getmetatable(axs." + c.luaType.substr(4) +
                      ") == r['" + c.luaType + "'] and getmetatable(r['" + c.luaType + "']) == " + base),
                  "true");
    }
    // The 59 classes of the table and the custom reader.
    EXPECT_EQ(
        run("local n = 0 for _, v in pairs(axs) do if type(v) == 'table' then n = n + 1 end end return n"),
        "60");
    EXPECT_EQ(run("local r = debug.getregistry() return getmetatable(axs.CustomGUIReader) == "
                  "r['axs.CustomGUIReader'] and getmetatable(r['axs.CustomGUIReader']) == r['ax.Object'] and "
                  "rawget(r['axs.CustomGUIReader'], '.collector') == nil"),
              "true");
    EXPECT_STREQ(axbind::registeredType(typeid(axstudio::CustomGUIReader)), "axs.CustomGUIReader");
    // These are ordinary lookups along the class chain, so nil means that no base supplies the
    // name either. gotoAndPlay shows that Tween still has its own methods.
    EXPECT_EQ(run("return tostring(axs.Tween.retain) .. ' ' .. tostring(axs.SceneReader.retain) .. ' ' .. "
                  "tostring(axs.Frame.new) .. ' ' .. tostring(axs.Frame.create) .. ' ' .. "
                  "type(axs.Tween.gotoAndPlay) .. ' ' .. tostring(axs.ArmatureAnimation.retain)"),
              "nil nil nil nil function nil");
    // ActionFrame and Frame both answer to setFrameIndex, but with different functions, hence the
    // false at the end.
    EXPECT_EQ(
        run("return type(axs.Frame.setFrameIndex) .. ' ' .. type(axs.RotationSkewFrame.setSkewX) .. ' ' .. "
            "tostring(axs.ActionFrame.setFrameIndex == axs.Frame.setFrameIndex)"),
        "function function false");
    // The loader sits in "ax", stands directly on the common class, and has no field in "axs".
    EXPECT_EQ(
        run("local r = debug.getregistry() return getmetatable(ax.CSLoader) == r['ax.CSLoader'] and "
            "getmetatable(r['ax.CSLoader']) == r['axlua_commonclass'] and rawget(axs, 'CSLoader') == nil"),
        "true");
    EXPECT_STREQ(axbind::registeredType(typeid(axstudio::timeline::SkewFrame)), "axs.SkewFrame");
    EXPECT_STREQ(axbind::registeredType(typeid(axstudio::Armature)), "axs.Armature");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::CSLoader)), "ax.CSLoader");
    // No studio class has a collector.
    EXPECT_EQ(run("local r = debug.getregistry() for _, c in ipairs({'axs.ActionTimelineCache', 'axs.Frame', "
                  "'axs.Bone', 'axs.SceneReader'}) do if rawget(r[c], '.collector') then return c end end "
                  "return type(rawget(r['ax.CSLoader'], '.collector'))"),
              "function");
}

} // namespace

namespace
{

// The game classes after a full start-up: each class table (a global, or the animation
// sprite's field of "ax") holds exactly its published names, on its type's metatable and base.
TEST_F(StartUpState, GameClassTablesHoldTheirNamesAfterStartUp)
{
    // Each class gets two questions: whether its table is linked to the right metatables, and
    // whether its own functions are exactly the published ones.
    const Fixture published("game_manifest.txt");
    ASSERT_EQ(published.modules.size(), 18u);
    for (const PublishedModule& m : published.modules)
    {
        SCOPED_TRACE(m.type);
        const PublishedClass* c = published.find(m.type);
        ASSERT_NE(c, nullptr);
        std::string want;
        for (const PublishedMethod& method : c->methods)
            want += "'" + method.name + "', ";
        // Used as a Lua expression, so both forms work: a global name such as GameMap, and a field
        // such as ax.VKAnimationAciton.
        const std::string table = m.classTable;
        const std::string base = m.base.empty() ? "r['axlua_commonclass']" : "r['" + m.base + "']";
        EXPECT_EQ(run("local r = debug.getregistry() local t = " + table + " return getmetatable(t) == r['" +
                      m.type + "'] and getmetatable(r['" + m.type + "']) == " + base),
                  "true");
        EXPECT_EQ(
            run("local mt = debug.getregistry()['" + m.type + "'] local want = {" + want +
                "} local n = 0 for k, v in pairs(mt) do if type(v) == 'function' and k:sub(1, 1) ~= '.' "
                "and k:sub(1, 2) ~= '__' then n = n + 1 end end for _, k in ipairs(want) do if "
                "type(rawget(mt, k)) ~= 'function' then return 'missing ' .. k end end return n - #want"),
            "0");
    }
    // rawget looks past any metatable of the global table, so the nil really means that no global
    // of that name was set.
    EXPECT_EQ(
        run("return tostring(rawget(_G, 'VKAnimationAciton')) .. ' ' .. type(ax.VKAnimationAciton.Play)"),
        "nil function");
    // The opposite case: the type is called "ax.GameMap", yet the class table is a global and "ax"
    // has no such field.
    EXPECT_EQ(run("return tostring(rawget(ax, 'GameMap')) .. ' ' .. type(GameMap.findPath)"), "nil function");
    // A mini-map answers the scene object's and the node's methods.
    EXPECT_EQ(run("local m = VKMiniMap:create('minimap/none.png') return axlua.type(m) .. ' ' .. "
                  "tostring(m:IsReady()) .. ' ' .. type(m.SetReadyCall) .. ' ' .. type(m.addChild) .. ' ' .. "
                  "m:setTag(5):getTag()"),
              "VKMiniMap false function function 5");
    // Goes through the real factory, so the object has to arrive in Lua under its registered type.
    EXPECT_EQ(run("return axlua.type(RenderGroup:create(3))"), "ax.RenderGroup");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::GameMap)), "ax.GameMap");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::CustomLabel)), "ax.CustomLabel");
    EXPECT_STREQ(axbind::registeredType(typeid(VKAnimationAciton)), "VKAnimationAciton");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::AtlasBuilder)), "AtlasBuilder");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::extension::AssetsManagerEx)), "ax.AssetsManagerEx");
    EXPECT_STREQ(axbind::registeredType(typeid(ax::extension::Manifest)), "ax.Manifest");
}

// After the start-up every hand-written row sits in its class table: a member answers a bad
// receiver with the cobj text of its own native name (the generated rows it replaces name
// lua_ax_...), a variable has its getter and setter, a static is a function.
TEST_F(StartUpState, HandWrittenMembersSitInTheirClasses)
{
    int rows = 0;
    for (const char* name : {"ax_ui_manifest.txt", "ax_audioengine_manifest.txt", "ax_extension_manifest.txt",
                             "ax_studio_manifest.txt"})
    {
        const Fixture published(name);
        // A list without hand-written rows would make the loops below pass without checking
        // anything.
        EXPECT_FALSE(published.manual.empty()) << name;
        for (const PublishedManual& m : published.manual)
        {
            for (const auto& [method, kind] : m.names)
            {
                SCOPED_TRACE(m.luaType + ":" + method);
                ++rows;
                const std::string table = "debug.getregistry()['" + m.luaType + "']";
                if (kind == "member")
                {
                    // rawget takes the class's own entry, so an inherited function cannot answer
                    // in its place. If the entry is missing, pcall calls nil and Lua's own message
                    // fails the comparison.
                    EXPECT_EQ(run("return select(2, pcall(rawget(" + table + ", '" + method + "'), nil))"),
                              "invalid 'cobj' in function '" + m.prefix + method + "'");
                }
                else if (kind == "variable")
                {
                    // The accessors lie in the tables under '.get' and '.set', keyed by the
                    // variable's name. Their texts put "get_" or "set_" between the prefix and
                    // that name, and the setter is given a value so that the receiver is what is
                    // wrong.
                    EXPECT_EQ(run("return select(2, pcall(" + table + "['.get']['" + method + "'], nil))"),
                              "invalid 'cobj' in function '" + m.prefix + "get_" + method + "'");
                    EXPECT_EQ(run("return select(2, pcall(" + table + "['.set']['" + method + "'], nil, 1))"),
                              "invalid 'cobj' in function '" + m.prefix + "set_" + method + "'");
                }
                else
                {
                    // Any kind other than the two above has to be a static, so a misspelt kind in
                    // a list fails here.
                    EXPECT_EQ(kind, "static");
                    EXPECT_EQ(run("return type(rawget(" + table + ", '" + method + "'))"), "function");
                }
            }
        }
    }
    // Counts published entries from the four lists; a variable is one, although it is checked
    // twice.
    EXPECT_EQ(rows, 42);
    // The replaced generated entries answer with the hand-written texts.
    EXPECT_EQ(
        run("local e = axui.EditBox:new() return select(2, pcall(e.registerScriptEditBoxHandler, e))"),
        "axui.EditBox:registerScriptEditBoxHandler function of EditBox  has wrong number of arguments: 0, "
        "was expecting 1\n");
    // A real object is the receiver here, so the call gets past the receiver check and reaches the
    // argument count.
    EXPECT_EQ(run("local c = axui.CheckBox:new() return select(2, pcall(c.addEventListener, c))"),
              "'addEventListener' function of CheckBox has wrong number of arguments: 0, was expecting 1\n");
    EXPECT_EQ(run("return select(2, pcall(ax.AudioEngine.setFinishCallback, ax.AudioEngine))"),
              "ax.AudioEngine:setFinishCallback has wrong number of arguments: 0, was expecting 2\n ");
    EXPECT_EQ(run("return select(2, pcall(ax.CSLoader.createNode, ax.CSLoader))"),
              "ax.CSLoader:createNode has wrong number of arguments: 0, was expecting 1");
    EXPECT_EQ(run("return select(2, pcall(ax.CSLoader.createTimeline, ax.CSLoader))"),
              "ax.CSLoader:createTimeline has wrong number of arguments: 0, was expecting 1\n ");
    // The bone is made in C++ and pushed under its type name, then kept in a global for the chunk
    // below.
    axstudio::Bone* bone = axstudio::Bone::create("b");
    axbind::pushObject(L, bone, "axs.Bone");
    lua_setglobal(L, "bone");
    EXPECT_EQ(
        run("return select(2, pcall(bone.setIgnoreMovementBoneData, bone))"),
        "'setIgnoreMovementBoneData' function of Bone  has wrong number of arguments: 0, was expecting 1\n");
    // The global goes before the pool is cleared, so no script variable refers to the bone when
    // its autoreleased reference is dropped. This fixture's TearDown does not clear the pool, so
    // the test does it here.
    run("bone = nil");
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Every module's rows against every module's classes: a row whose object result names a class
// that some module binds pushes it as that class. The rows that still push nil name classes no
// module binds, and those are the ones listed here.
TEST(ModuleManifests, NoResultIsNilForWantOfAnotherModulesClass)
{
    // Holds all the modules whose classes may be a result type. A module left out would make its
    // classes look unbound, so a new one has to be added here.
    const axbind::ModuleInfo* const modules[] = {
        &axbind_manifest_ax_base(),           &axbind_manifest_ax_ui(),
        &axbind_manifest_ax_audioengine(),    &axbind_manifest_ax_backend(),
        &axbind_manifest_ax_extension(),      &axbind_manifest_ax_studio(),
        &axbind_manifest_ax_csloader(),       &axbind_manifest_VK_RenderGroup(),
        &axbind_manifest_VK_GameScene(),      &axbind_manifest_VK_GameMap(),
        &axbind_manifest_VKResourceMgr(),     &axbind_manifest_VKMapNameCache(),
        &axbind_manifest_VK_UtilEx(),         &axbind_manifest_FixUIUtils(),
        &axbind_manifest_VKSceneObject(),     &axbind_manifest_VKAnimationAciton(),
        &axbind_manifest_VKMiniMap(),         &axbind_manifest_VK_PlatformAdapter(),
        &axbind_manifest_VKPlistImageGroup(), &axbind_manifest_VKPlistFramesCache(),
        &axbind_manifest_VK_JWCustomView(),   &axbind_manifest_CustomLabel(),
        &axbind_manifest_LabelBatchNode(),    &axbind_manifest_CustomTexture(),
        &axbind_manifest_VKUserConfig()};
    // Filled from all modules before a row is looked at, because a result may name a class of a
    // module further down the array. A class without a native name does not count as bound.
    std::set<std::string> bound;
    for (const axbind::ModuleInfo* module : modules)
        for (size_t c = 0; c < module->classCount; ++c)
            if (*module->classes[c].native != '\0')
                bound.insert(module->classes[c].luaType);
    std::set<std::string> unbound;
    for (const axbind::ModuleInfo* module : modules)
    {
        for (size_t c = 0; c < module->classCount; ++c)
        {
            const axbind::ClassInfo& cls = module->classes[c];
            for (size_t k = 0; k < cls.methodCount; ++k)
            {
                // A null pointer marks a row without such a result; otherwise it names the Lua
                // type for which the row pushes nil.
                const char* type = cls.methods[k].unboundResult;
                if (type == nullptr)
                    continue;
                // If a module starts to bind such a class while the row still pushes nil, this
                // names the row and the type.
                EXPECT_EQ(bound.count(type), 0u)
                    << cls.luaType << ":" << cls.methods[k].luaName << " pushes nil for " << type;
                unbound.insert(type);
            }
        }
    }
    // The set is compared whole: a type that no row names any more has to be taken out, and a new
    // one has to be added on purpose.
    EXPECT_EQ(unbound, (std::set<std::string>{"ax.CallbackCommand", "ax.Controller", "ax.FontAtlas",
                                              "ax.GroupCommand", "ax.ISpriteSheetLoader", "ax.PointArray",
                                              "ax.TextureAtlas", "ax.TextureCube", "ax.VertexAttribBinding",
                                              "axb.ShaderModule", "axs.ColliderDetector"}));
}

} // namespace
