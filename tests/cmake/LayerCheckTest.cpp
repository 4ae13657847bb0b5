// The layer check's script run on small source trees: a loop of units is named whatever the
// spelling of its includes, and a tree without one passes.
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using Files = std::vector<std::pair<std::string, std::string>>;

// Writes the files under a fresh folder and runs the check over all of them with the loop
// check on, game/ a layer below app/.
vorn::test::CommandResult runLayerCheck(const vorn::test::TempDir& dir, const Files& files)
{
    // The list holds one name per line, relative to the tree folder, in the order the case gives
    // its files.
    std::string list;
    for (const auto& [name, content] : files)
    {
        dir.write("tree/" + name, content);
        list += name + "\n";
    }
    // The list lies beside tree/ and not in it, so it is no part of the tree under check.
    const std::string listFile = dir.write("files.txt", list);
    using vorn::test::shellQuote;
    // CMake's script mode sees only the -D values placed before -P, so the script path comes last.
    // Joining stderr to the output lets the test search CMake's error messages.
    return vorn::test::runCommand(
        shellQuote(VORN_CMAKE_COMMAND) +
        " -DVORN_LAYER_RANKS=app=0,game=1 -DVORN_LAYER_FILES=" + shellQuote(listFile) +
        " -DVORN_LAYER_INSIDE= -DVORN_LAYER_LOOPS=TRUE -DVORN_SOURCE_DIR=" + shellQuote(dir.file("tree")) +
        " -DVORN_LAYER_STAMP=" + shellQuote(dir.file("stamp")) + " -P " +
        shellQuote(std::string(VORN_SOURCE_DIR) + "/cmake/VornLayerCheck.cmake") + " 2>&1");
}

} // namespace

TEST(LayerCheck, NamesALoopOfUnitsAndPassesATreeWithout)
{
    struct Case
    {
        const char* name;
        Files files;
        // The loop the check must name; empty when the tree must pass.
        std::string loop;
    };
    // A unit is a path without its extension. In the first case neither header includes anything:
    // A.cpp gives A -> B and B.cpp gives B -> A, so the loop exists only once header and source
    // count as one. In the third, T leads into the loop but is no part of it, so the expected text
    // starts at A. In the last, A reaches D through both B and C, A.cpp includes its own header,
    // and Gone.h and Log.h are not in the list; none of these is a loop.
    const Case cases[] = {
        {"a header and its source each including the other's",
         {{"game/w/A.h", "#pragma once\n"},
          {"game/w/A.cpp", "#include \"game/w/A.h\"\n#include \"game/w/B.h\"\n"},
          {"game/w/B.h", "#pragma once\n"},
          {"game/w/B.cpp", "#include \"game/w/B.h\"\n#include \"game/w/A.h\"\n"}},
         "game/w/A -> game/w/B -> game/w/A"},
        {"three units, a relative include and a path through ..",
         {{"game/w/A.h", "#pragma once\n#include \"B.h\"\n"},
          {"game/w/B.h", "#pragma once\n#include \"../r/C.h\"\n"},
          {"game/r/C.h", "#pragma once\n  /* the first */ #  include \"game/w/A.h\"\n"}},
         "game/w/A -> game/w/B -> game/r/C -> game/w/A"},
        {"a loop through an inline part, behind a tail into it",
         {{"game/w/T.cpp", "#include \"game/w/A.h\"\n"},
          {"game/w/A.h", "#pragma once\n#include \"game/w/A.inl\"\n#include \"game/w/B.h\"\n"},
          {"game/w/B.h", "#pragma once\n#include <game/w/C.inl>\n"},
          {"game/w/C.inl", "#include \"game/w/A.h\"\n"}},
         "game/w/A -> game/w/B -> game/w/C -> game/w/A"},
        {"a diamond, a self-include and a missing file",
         {{"game/w/A.h", "#pragma once\n#include \"game/w/B.h\"\n#include \"game/w/C.h\"\n"},
          {"game/w/A.cpp", "#include \"game/w/A.h\"\n#include \"game/w/Gone.h\"\n"},
          {"game/w/B.h", "#pragma once\n#include \"game/w/D.h\"\n"},
          {"game/w/C.h", "#pragma once\n#include \"game/w/D.h\"\n"},
          {"game/w/D.h", "#pragma once\n#include <vector>\n#include \"engine/base/Log.h\"\n"}},
         ""},
    };
    for (const Case& c : cases)
    {
        // A new folder for each case keeps the sources and stamp of one case out of the next.
        const vorn::test::TempDir dir;
        const vorn::test::CommandResult result = runLayerCheck(dir, c.files);
        if (c.loop.empty())
        {
            EXPECT_EQ(result.status, 0) << c.name << "\n" << result.output;
            continue;
        }
        EXPECT_NE(result.status, 0) << c.name;
        // The units must appear in this order, directly before the message: the first case's loop
        // told as B -> A -> B would not match.
        EXPECT_NE(result.output.find(c.loop + ": these units include each other in a loop"),
                  std::string::npos)
            << c.name << "\n"
            << result.output;
    }
}
