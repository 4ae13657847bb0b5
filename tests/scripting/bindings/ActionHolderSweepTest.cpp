// Every action kind that a script can make and give another action to, found in the binding
// tables: each row that takes an action is given the holder itself, a holder of every kind that
// holds it already, the last of a loop of three, and the same while the action runs; then
// chains of each kind are nested to the bound and one past it. Every edit that closes a loop is
// refused with one line, the actions run, clone and reverse, and frames draw throughout.
#include "engine/2d/Action.h"
#include "scripting/bindings/BindingManifest.h"
#include "tests/scripting/bindings/ManualFixture.h"

#include "tests/support/LogCapture.h"

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using vorn::test::ManualFixture;

// The Lua types a row's argument may name for an action, and what a script gives the other
// arguments; empty when the sweep has no value for the type.
bool actionHolderSweepIsAction(const std::string& type)
{
    return type == "ax.Action" || type == "ax.ActionInterval" || type == "ax.FiniteTimeAction" ||
           type == "ax.FadeTo" || type == "Vector<ax.FiniteTimeAction>";
}

std::string actionHolderSweepValue(const std::string& type, const std::string& action)
{
    if (type == "Vector<ax.FiniteTimeAction>")
        return "{" + action + ", ax.DelayTime:create(0.05)}";
    if (actionHolderSweepIsAction(type))
        return action;
    if (type == "float" || type == "double")
        return "0.1";
    // A count of one: nested repeats of more pass what a float counts long before the bound.
    if (type == "int" || type == "unsigned int" || type == "uint8_t")
        return "1";
    if (type == "bool")
        return "false";
    if (type == "ax.Node")
        return "node";
    return "";
}

// The forms of a row, each a list of argument types without defaults.
std::vector<std::vector<std::string>> actionHolderSweepForms(const char* forms)
{
    std::vector<std::vector<std::string>> result;
    std::string text = forms ? forms : "";
    size_t at = 0;
    while ((at = text.find('(', at)) != std::string::npos)
    {
        const size_t end = text.find(')', at);
        std::vector<std::string> args;
        std::stringstream list(text.substr(at + 1, end - at - 1));
        std::string arg;
        while (std::getline(list, arg, ','))
        {
            arg = arg.substr(arg.find_first_not_of(' '));
            arg = arg.substr(0, arg.find_first_of("={"));
            while (!arg.empty() && arg.back() == ' ')
                arg.pop_back();
            if (!arg.empty())
                args.push_back(arg);
        }
        result.push_back(args);
        at = end;
    }
    return result;
}

// A call of `row` with `action` in argument `slot` and neutral values elsewhere; empty when
// some argument has no value.
std::string actionHolderSweepCall(const std::string& receiver, const std::string& row,
                                  const std::vector<std::string>& args, size_t slot,
                                  const std::string& action)
{
    std::string call = receiver + row + "(";
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string value =
            actionHolderSweepValue(args[i], i == slot ? action : std::string("ax.DelayTime:create(0.05)"));
        if (value.empty())
            return "";
        call += (i ? ", " : "") + value;
    }
    return call + ")";
}

struct ActionHolderKind
{
    std::string luaType;
    // "return ax.X:create(...)" with a plain action where it takes one.
    std::string make;
    // Each row that takes an action, as the body of function(h, v), and the class it takes there.
    std::vector<std::string> holds;
    std::vector<std::string> takes;
    // The kind and every class above it.
    std::set<std::string> lineage;
};

std::vector<ActionHolderKind> actionHolderSweepKinds(std::vector<std::string>* unmade)
{
    const axbind::ModuleInfo& module = axbind_manifest_ax_base();
    std::map<std::string, const axbind::ClassInfo*> byType;
    for (size_t i = 0; i < module.classCount; ++i)
        byType[module.classes[i].luaType] = &module.classes[i];
    std::vector<ActionHolderKind> kinds;
    for (size_t i = 0; i < module.classCount; ++i)
    {
        const axbind::ClassInfo& info = module.classes[i];
        bool isAction = false;
        std::vector<const axbind::ClassInfo*> line;
        for (const axbind::ClassInfo* c = &info; c != nullptr;)
        {
            line.push_back(c);
            if (std::string(c->luaType) == "ax.Action")
                isAction = true;
            auto base = byType.find(c->luaBase);
            c = base == byType.end() ? nullptr : base->second;
        }
        if (!isAction || std::string(info.native).empty())
            continue;
        ActionHolderKind kind{info.luaType, "", {}, {}, {}};
        for (const axbind::ClassInfo* c : line)
            kind.lineage.insert(c->luaType);
        std::set<std::string> seen;
        for (const axbind::ClassInfo* c : line)
            for (size_t m = 0; m < c->methodCount; ++m)
            {
                const axbind::MethodInfo& method = c->methods[m];
                if (method.kind != axbind::Kind::Member || method.custom ||
                    !seen.insert(method.luaName).second)
                    continue;
                for (const auto& args : actionHolderSweepForms(method.forms))
                    for (size_t slot = 0; slot < args.size(); ++slot)
                        if (actionHolderSweepIsAction(args[slot]))
                        {
                            const std::string call =
                                actionHolderSweepCall("h:", method.luaName, args, slot, "v");
                            if (!call.empty())
                            {
                                kind.holds.push_back("return " + call);
                                kind.takes.push_back(args[slot] == "Vector<ax.FiniteTimeAction>"
                                                         ? std::string("ax.FiniteTimeAction")
                                                         : args[slot]);
                            }
                        }
            }
        if (kind.holds.empty())
            continue;
        for (size_t m = 0; m < info.methodCount && kind.make.empty(); ++m)
            if (info.methods[m].kind == axbind::Kind::Static &&
                std::string(info.methods[m].luaName) == "create")
                for (const auto& args : actionHolderSweepForms(info.methods[m].forms))
                {
                    const std::string call = actionHolderSweepCall(kind.luaType + ":", "create", args,
                                                                   args.size(), "ax.DelayTime:create(0.05)");
                    if (!call.empty() && kind.make.empty())
                        kind.make = "return " + call;
                }
        // A kind that a script makes with new and fills through its row (Sequence, Spawn).
        if (kind.make.empty())
            for (size_t m = 0; m < info.methodCount && kind.make.empty(); ++m)
                if (info.methods[m].kind == axbind::Kind::Constructor)
                    kind.make = "local h = " + kind.luaType + ":new(); (function(h, v) " +
                                kind.holds.front() + " end)(h, ax.DelayTime:create(0.05)) return h";
        // An abstract kind (no way to make one) is swept through the kinds below it.
        if (kind.make.empty() && std::string(info.newKind).empty())
            continue;
        if (kind.make.empty())
            unmade->push_back(kind.luaType);
        else
            kinds.push_back(kind);
    }
    return kinds;
}

class ActionHolderSweepTest : public ManualFixture
{
protected:
    void SetUp() override
    {
        ManualFixture::SetUp();
        ASSERT_EQ(eval("node = ax.Node:create() director = ax.Director:getInstance() "
                       "director:getRunningScene():addChild(node) kinds = {} return 1"),
                  "1");
        ASSERT_EQ(
            eval("function use(a) node:runAction(a) local c = a:clone() if c then node:runAction(c) end "
                 "local r = a:reverse() if r then node:runAction(r) end end "
                 "function made(k) local a = kinds[k].make() a:setTag(k) return a end return 1"),
            "1");
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            director->mainLoop(1.0f / 60.0f);
    }

    // Runs the chunk; it is wrapped so that a row's argument error is a result, not a failure.
    std::string attack(const std::string& chunk)
    {
        return eval("local ok, why = pcall(function() " + chunk +
                    " end) return ok and 'ok' or tostring(why)");
    }
};

TEST_F(ActionHolderSweepTest, EveryHolderRefusesEveryLoop)
{
    std::vector<std::string> unmade;
    const std::vector<ActionHolderKind> kinds = actionHolderSweepKinds(&unmade);
    EXPECT_TRUE(unmade.empty()) << "holders the sweep cannot make: " << unmade.front();
    // The composites, Speed, the fades and the eases at the least.
    ASSERT_GE(kinds.size(), 40u);
    std::string table = "kinds = {";
    size_t rows = 0;
    for (const ActionHolderKind& kind : kinds)
    {
        table += "{name = '" + kind.luaType + "', make = function() " + kind.make + " end, holds = {";
        for (const std::string& hold : kind.holds)
            table += "function(h, v) " + hold + " end, ";
        table += "}},\n";
        rows += kind.holds.size();
    }
    ASSERT_EQ(eval(table + "} return #kinds"), std::to_string(kinds.size()));

    struct Attack
    {
        const char* what;
        // Lua over kinds[k] and kinds[j], row i of k and row m of j; `closing` is the edit
        // that closes the loop, run once the rest is in place.
        const char* build;
        const char* closing;
    };
    const Attack attacks[] = {
        {"itself", "a = made(k)", "kinds[k].holds[i](a, a)"},
        {"held by what it holds", "a = made(k) b = made(j) kinds[j].holds[m](b, a)",
         "kinds[k].holds[i](a, b)"},
        {"a loop of three",
         "a = made(k) b = made(j) c = made(k) kinds[j].holds[m](b, a) kinds[k].holds[i](c, b)",
         "kinds[k].holds[i](a, c)"},
        {"closed while it runs",
         "a = made(k) b = made(j) kinds[j].holds[m](b, a) node:runAction(a) node:runAction(b)",
         "kinds[k].holds[i](a, b)"},
    };
    vorn::test::LogCapture log;
    size_t edits = 0;
    for (size_t k = 1; k <= kinds.size(); ++k)
        for (size_t i = 1; i <= kinds[k - 1].holds.size(); ++i)
            for (const Attack& attack : attacks)
                // Across kinds only with the first row of each other kind: every pair of kinds, bounded.
                for (size_t j = 1; j <= kinds.size(); ++j)
                {
                    if (attack.what == attacks[0].what && j > 1)
                        break;
                    const std::string at = "k, i, j, m = " + std::to_string(k) + ", " + std::to_string(i) +
                                           ", " + std::to_string(j) + ", 1 ";
                    SCOPED_TRACE(kinds[k - 1].luaType + " row " + std::to_string(i) + " and " +
                                 kinds[j - 1].luaType + ": " + attack.what);
                    // A list skips an entry of another class: nothing to refuse there.
                    const bool lists = kinds[k - 1].holds[i - 1].find('{') != std::string::npos;
                    if (lists && !kinds[j - 1].lineage.count(kinds[k - 1].takes[i - 1]))
                        continue;
                    const std::string built = this->attack(at + attack.build);
                    if (built != "ok")
                        continue; // a row that takes no action of the other kind
                    log.clear();
                    const std::string closed = this->attack(at + attack.closing);
                    ++edits;
                    if (closed == "ok")
                        EXPECT_EQ(log.count("refused"), 1u) << kinds[k - 1].holds[i - 1] << "\n"
                                                            << log.text();
                    else
                        EXPECT_EQ(log.count("refused"), 0u) << closed << "\n" << log.text();
                    EXPECT_EQ(
                        this->attack(at + "use(a) if b then use(b) end if c then use(c) end a, b, c = nil"),
                        "ok");
                    if (j % 16 == 0 || attack.what == attacks[3].what)
                    {
                        frames(2);
                        ASSERT_EQ(eval("node:stopAllActions() return 1"), "1");
                    }
                }
    EXPECT_GT(edits, rows * kinds.size());
    frames(5);
    ASSERT_EQ(eval("node:stopAllActions() collectgarbage() return 1"), "1");
    frames(2);
}

// Each kind nested through its first row onto the one made before: the chain takes exactly the
// bound, the next edit is refused with one line, and the top of the chain runs, clones and
// reverses.
TEST_F(ActionHolderSweepTest, EveryHolderNestsToTheBound)
{
    std::vector<std::string> unmade;
    const std::vector<ActionHolderKind> kinds = actionHolderSweepKinds(&unmade);
    ASSERT_GE(kinds.size(), 40u);
    vorn::test::LogCapture log;
    for (const ActionHolderKind& kind : kinds)
    {
        SCOPED_TRACE(kind.luaType + ": " + kind.holds.front());
        log.clear();
        // A refused edit gives false, or leaves the inner action as it was; a kind whose row
        // says neither is only nested and run.
        const std::string depth =
            eval("local make = function() " + kind.make + " end local hold = function(h, v) " +
                 kind.holds.front() +
                 " end local top = ax.DelayTime:create(0.05) top:setTag(0) local n = 0 "
                 "for i = 1, " +
                 std::to_string(ax::Action::MAX_NESTING + 1) +
                 " do local h = make() h:setTag(i) local ok, r = pcall(hold, h, top) "
                 "  if not ok then deep = top return 'untold' end local took = r == true "
                 "  if r ~= false and r ~= true then "
                 "    if not h.getInnerAction then deep = top return 'untold' end "
                 "    local inner = h:getInnerAction() took = inner ~= nil and inner:getTag() == i - 1 end "
                 "  if not took then break end n = i top = h end deep = top return n");
        ASSERT_FALSE(depth.rfind("error", 0) == 0) << depth;
        if (depth != "untold")
        {
            EXPECT_EQ(depth, std::to_string(ax::Action::MAX_NESTING));
            EXPECT_EQ(log.count("refused"), 1u) << log.text().substr(0, 2000);
        }
        EXPECT_EQ(attack("use(deep) deep = nil"), "ok");
        frames(2);
        ASSERT_EQ(eval("node:stopAllActions() collectgarbage() return 1"), "1");
    }
}

} // namespace
