// The generator refuses tables that would register a wrong module, naming the line.
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// One run of the generator: order becomes t.order, table becomes t.bind, and error decides whether
// the run has to succeed or to fail with that text.
struct TableCase
{
    const char* order;
    const char* table;
    // Part of the message; "" when the tables are sound.
    const char* error;
};

const TableCase kCases[] = {
    {"ax.A\nax.B\n", "class ax.A : none = ax::Node \"engine/2d/Node.h\"\nclass ax.B : ax.A = -\n", ""},
    {"ax.B\nax.A\n", "class ax.A : none = -\nclass ax.B : ax.A = -\n",
     "ax.B is registered before its Lua base ax.A"},
    {"ax.A\n", "class ax.A : none = -\nclass ax.B : ax.A = -\n", "not ordered: ax.B"},
    {"ax.A\nax.C\n", "class ax.A : none = -\n", "no table: ax.C"},
    {"ax.A\n", "class ax.A : none = ax::Node\n", "names a native class without its header"},
    {"ax.A\n", "class ax.A : none = ax::Node \"engine/2d/Node.h\"\n  f (widget) -> self\n",
     "t.bind:2: unknown parameter word \"widget\""},
    {"ax.A\n", "class ax.A : none = ax::Node \"engine/2d/Node.h\"\n  f (int) -> gadget\n",
     "t.bind:2: unknown result word \"gadget\""},
    {"ax.A\n", "class ax.A : none = ax::Node \"engine/2d/Node.h\"\n  f (int=1, bool) -> self\n",
     "a parameter without default follows one with a default"},
    {"ax.A\n", "class ax.A : none = ax::Node \"engine/2d/Node.h\"\n  f (int) -> self\n  f () -> self\n",
     "f registered twice"},
    {"ax.A\n", "class ax.A : none = ax::Node \"engine/2d/Node.h\"\n  f (ax.Missing) -> self\n",
     "ax.Missing has no native class"},
    {"ax.A\n", "class ax.A : none = -\n  f () -> self\n", "ax.A has rows but no native class"},
    {"ax.A\n", "class ax.A : none = ax::Node \"engine/2d/Node.h\"\n  f (int) | (bool=true) -> self\n",
     "overload forms list each count"},
    {"ax.A\n", "  f () -> self\n", "a row before any class"},
};

TEST(GeneratorTables, SoundTablesPassAndFaultyOnesNameTheirLine)
{
    for (const TableCase& c : kCases)
    {
        // Declared inside the loop, so no case can read files or output left by the one before it.
        vorn::test::TempDir dir;
        const std::string order = dir.write("t.order", c.order);
        const std::string table = dir.write("t.bind", c.table);
        // The 2>&1 puts error messages into the same output that the checks search.
        const auto result = vorn::test::runCommand(
            vorn::test::shellQuote(VORN_PYTHON) + " " + vorn::test::shellQuote(VORN_BINDGEN) +
            " --module t --namespace ax --order " + vorn::test::shellQuote(order) + " --out " +
            vorn::test::shellQuote(dir.path() + "out") + " " + vorn::test::shellQuote(table) + " 2>&1");
        SCOPED_TRACE(c.table);
        // An empty text needs its own branch: find("") matches at position 0 of whatever was
        // printed, so the search below would prove nothing.
        if (*c.error == '\0')
        {
            EXPECT_EQ(result.status, 0) << result.output;
            continue;
        }
        // Python also exits with 1 after an uncaught exception, so the status alone can't tell a
        // refusal from a crash; the check for "Traceback" does.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.output.find(c.error), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("Traceback"), std::string::npos) << result.output;
    }
}

} // namespace
