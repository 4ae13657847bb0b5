/*
 * Checks the console by calling its handlers directly with one end of a socket pair and reading
 * the replies from the other, so no listener or client program is needed. Handlers that act on the
 * Director are tested with a headless view: many of them only queue their work, and a scheduler
 * step then runs it, so the tests check the old state, step, and check the new one. Upload tests
 * send a name and base64 text through such a pair and compare the files found under the writable
 * path. The Director is shared by the whole process, so the tests that create it also destroy it.
 */
#include "engine/services/Console.h"

#include "engine/2d/Node.h"
#include "engine/base/Application.h"
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/TempDir.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using ax::Console;
using vorn::test::TempDir;

namespace
{

// A connected pair: the console writes to client(), the test reads from peer().
class SocketPair
{
public:
    // The default SOCK_SEQPACKET keeps each send as one record, so a test can count and measure
    // the pieces. SOCK_STREAM joins them into plain bytes and is used where only the text or the
    // end of the stream matters.
    explicit SocketPair(int type = SOCK_SEQPACKET)
    {
        EXPECT_EQ(::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, _ends), 0);
    }
    // An end that was closed or forgotten earlier holds -1 and is skipped, so no descriptor is
    // closed twice.
    ~SocketPair()
    {
        closeClient();
        closePeer();
    }
    int client() const { return _ends[0]; }
    int peer() const { return _ends[1]; }
    void closeClient()
    {
        if (_ends[0] >= 0)
            ::close(_ends[0]);
        _ends[0] = -1;
    }
    // For a client end that the console itself has closed. The system may give the same number to
    // another file, which a second close would then hit.
    void forgetClient() { _ends[0] = -1; }
    void closePeer()
    {
        if (_ends[1] >= 0)
            ::close(_ends[1]);
        _ends[1] = -1;
    }

    // Every record waiting on the peer end, without blocking.
    std::vector<std::string> records() const
    {
        std::vector<std::string> out;
        // On SOCK_SEQPACKET the part of a record that does not fit the buffer is lost, so the
        // buffer is well above the 16385 characters at which sendFormatted cuts.
        std::string buffer(70000, '\0');
        for (;;)
        {
            // With nothing waiting, recv fails instead of blocking, and that ends the loop. The
            // console must therefore have finished writing before this is called.
            const ssize_t got = ::recv(_ends[1], buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got < 0)
                break;
            out.emplace_back(buffer.data(), static_cast<size_t>(got));
            // Zero means the other end is closed. It would be returned again on each call, so the
            // loop stops here, after adding one empty record; an empty result thus also shows that
            // the client end is still open.
            if (got == 0)
                break;
        }
        return out;
    }
    std::string text() const
    {
        std::string all;
        for (const std::string& record : records())
            all += record;
        return all;
    }
    void write(std::string_view bytes) const
    {
        // The send may block and nobody reads yet, so the bytes must fit into the socket's buffer.
        // ASSERT needs a function that returns void.
        ASSERT_EQ(::send(_ends[1], bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

private:
    int _ends[2] = {-1, -1};
};

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor of the
// listing itself. These add the same amount to each count, so only the difference between two
// calls has a meaning. Gives 0 when the folder cannot be opened.
size_t openDescriptors()
{
    size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd"))
    {
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
    }
    return count;
}

} // namespace

// ---- Output functions ---------------------------------------------------------------

TEST(ConsoleOutput, SendTextCutsIntoPiecesOf512AndRefusesThePromptAlone)
{
    SocketPair pair;
    // 1300 characters are 512 + 512 + 276, so the last piece shows that a remainder is sent at its
    // own length.
    const std::string text(1300, 'x');
    EXPECT_EQ(Console::sendText(pair.client(), text.data(), text.size()), 1300);
    const auto records = pair.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].size(), 512u);
    EXPECT_EQ(records[1].size(), 512u);
    EXPECT_EQ(records[2].size(), 276u);

    testing::internal::CaptureStderr();
    EXPECT_EQ(Console::sendText(pair.client(), "> ", 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "bad parameter error: a buffer is the prompt string.\n");
    EXPECT_TRUE(pair.records().empty());

    // Only a text equal to the prompt is refused; one that merely begins with it goes out whole.
    EXPECT_EQ(Console::sendText(pair.client(), "> x", 3), 3);
    EXPECT_EQ(pair.text(), "> x");
}

TEST(ConsoleOutput, SendsToAClosedPeerLowerTheSumWithoutRaisingSigpipe)
{
    SocketPair pair(SOCK_STREAM);
    pair.closePeer();
    // By default a write to a closed peer raises SIGPIPE, which would end the whole test process,
    // so coming back from this call is part of the check. 600 characters are more than one piece
    // of 512.
    EXPECT_LT(Console::sendText(pair.client(), std::string(600, 'y')), 0);
}

TEST(ConsoleOutput, SendFormattedCutsAt16385Characters)
{
    SocketPair pair;
    const std::string long_(20000, 'a');
    // The result counts the characters after the cut, 16385, and not the 20000 that the format
    // produced.
    EXPECT_EQ(Console::sendFormatted(pair.client(), "%s", long_.c_str()), 16385);
    EXPECT_EQ(pair.text(), std::string(16385, 'a'));

    EXPECT_EQ(Console::sendFormatted(pair.client(), "%d-%s", 42, "z"), 4);
    EXPECT_EQ(pair.text(), "42-z");
}

TEST(ConsoleOutput, WriteHelpPadsEachNameToTheHelpColumn)
{
    // The cases follow tabs = max(0, 3 - length / 8) in whole numbers: length 15 gives 3 - 1 = 2
    // and length 23 gives 3 - 2 = 1. From 24 on there is no tab, and the help text follows the
    // name directly.
    Console::Commands table;
    // name length -> tabs after the name
    const std::vector<std::pair<size_t, int>> cases = {{1, 3},  {7, 3},  {8, 2},  {15, 2}, {16, 1},
                                                       {23, 1}, {24, 0}, {31, 0}, {40, 0}};
    std::set<std::string> expected;
    for (const auto& [length, tabs] : cases)
    {
        const std::string name(length, static_cast<char>('a' + length % 26));
        table.emplace(name, std::make_unique<Console::Command>(name, "help of " + name));
        expected.insert("\t" + name + std::string(static_cast<size_t>(tabs), '\t') + "help of " + name);
    }
    // A command with an empty help text gets no line, so this name is left out of the expected
    // set.
    table.emplace("hidden", std::make_unique<Console::Command>("hidden", ""));

    SocketPair pair(SOCK_STREAM);
    Console::writeHelp(pair.client(), table, "\nHeading:\n");
    const std::string text = pair.text();
    ASSERT_EQ(text.rfind("\nHeading:\n", 0), 0u);
    // The heading with its two line feeds is 10 characters long.
    const auto lines = vorn::test::splitLines(text.substr(10));
    // Comparing sets keeps the test independent of the order in which the table is walked.
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
}

TEST(ConsoleOutput, SplitArgsAndIsFloatText)
{
    struct SplitCase
    {
        std::string text;
        char delimiter;
        std::vector<std::string> pieces;
    };
    // Two delimiters in a row give an empty piece, but a delimiter at the end adds none: "a  b"
    // has three pieces, "a b " has two, and a single blank gives one empty piece. The touch
    // commands count pieces, so this decides which of their texts are refused.
    const std::vector<SplitCase> splits = {
        {"tap 1 2", ' ', {"tap", "1", "2"}},
        {"a  b", ' ', {"a", "", "b"}},
        {"a b ", ' ', {"a", "b"}},
        {"", ' ', {}},
        {" ", ' ', {""}},
        {"x|y", '|', {"x", "y"}},
    };
    for (const auto& c : splits)
        EXPECT_EQ(Console::splitArgs(c.text, c.delimiter), c.pieces) << '"' << c.text << '"';

    // The whole text must be one number that fits a float. Blanks at either end and the words for
    // infinity and not-a-number are refused, and 1e39 fails because the largest float is about
    // 3.4e38.
    const std::vector<std::pair<std::string, bool>> floats = {
        {"1.5", true},   {"-3", true},   {"1e3", true},  {"0", true},     {" 1.5", false},
        {"1.5a", false}, {"", false},    {"1,5", false}, {"1.5 ", false}, {"1e39", false},
        {"inf", false},  {"nan", false}, {"--1", false}, {".5", true},
    };
    for (const auto& [text, isFloat] : floats)
        EXPECT_EQ(Console::isFloatText(text), isFloat) << '"' << text << '"';
}

// ---- Command table ------------------------------------------------------------------

TEST(ConsoleTable, CommandsCopyDeepAndReplaceByName)
{
    Console console;
    int calls = 0;
    Console::Command command("zz", "first", [&calls](int, std::string_view) { ++calls; });
    command.addSubCommand({"sub", "a sub-command"});
    console.addCommand(command);
    // Changes the local command after it was added. The stored one must not show the new
    // sub-command, which proves that the sub-commands were copied and not shared.
    command.addSubCommand({"later", "added after the copy"});

    const Console::Command* stored = console.getCommand("zz");
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored->getSubCommand("sub"), nullptr);
    EXPECT_EQ(stored->getSubCommand("later"), nullptr);
    stored->getCallback()(0, "");
    EXPECT_EQ(calls, 1);

    console.addCommand({"zz", "second"});
    // The entry is fetched again because replacing the command may have freed the one the old
    // pointer named. The replacement is complete: "sub" does not survive from the first version.
    stored = console.getCommand("zz");
    EXPECT_EQ(stored->getHelp(), "second");
    EXPECT_TRUE(stored->getSubCommands().empty());

    const size_t before = console.getCommands().size();
    // An unknown command name is ignored and must not create an entry.
    console.addSubCommand("no such command", {"x", "y"});
    EXPECT_EQ(console.getCommands().size(), before);
    EXPECT_EQ(console.getCommand("no such command"), nullptr);

    console.addSubCommand("zz", {"x", "one"});
    // A second sub-command of the same name takes the place of the first.
    console.addSubCommand("zz", {"x", "two"});
    EXPECT_EQ(console.getCommand("zz")->getSubCommand("x")->getHelp(), "two");
}

TEST(ConsoleTable, TheBuiltInCommandsAndTheirHelpListing)
{
    Console console;
    EXPECT_EQ(console.getCommandDelimiter(), '|');
    EXPECT_TRUE(console.hasWakeUpPair());
    const std::map<std::string, std::vector<std::string>> expected = {
        {"allocator", {}},
        {"config", {}},
        {"debugmsg", {"on", "off"}},
        {"director", {"pause", "resume", "stop", "start", "end"}},
        {"exit", {}},
        {"fileutils", {"flush"}},
        {"fps", {"on", "off"}},
        {"help", {}},
        {"projection", {"2d", "3d"}},
        {"resolution", {""}},
        {"scenegraph", {}},
        {"texture", {"flush"}},
        {"touch", {"tap", "swipe"}},
        {"upload", {}},
        {"version", {}},
    };
    // The size is compared as well as the names, so a command added to the console fails this test
    // until it is listed above.
    EXPECT_EQ(console.getCommands().size(), expected.size());
    for (const auto& [name, subs] : expected)
    {
        const Console::Command* command = console.getCommand(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->getSubCommands().size(), subs.size()) << name;
        for (const std::string& sub : subs)
            EXPECT_NE(command->getSubCommand(sub), nullptr) << name << ' ' << sub;
        // These two commands act only through their sub-commands and have no callback of their
        // own.
        EXPECT_EQ(static_cast<bool>(command->getCallback()), name != "director" && name != "touch") << name;
    }
    EXPECT_EQ(console.getCommand("texture")->getHelp(),
              "Flush or print the TextureCache info. Args: [-h | help | flush | ] ");
    EXPECT_EQ(console.getCommand("version")->getHelp(), "print version string ");

    SocketPair pair(SOCK_STREAM);
    console.runHelpCommand(pair.client(), "");
    const std::string text = pair.text();
    ASSERT_EQ(text.rfind("\nAvailable commands:\n", 0), 0u);
    // The heading with its line feeds is 21 characters long.
    const auto lines = vorn::test::splitLines(text.substr(21));
    const std::set<std::string> lineSet(lines.begin(), lines.end());
    EXPECT_EQ(lines.size(), expected.size());
    // The tabs follow the rule of the help column: "fps" has 3 letters and gets 3 tabs,
    // "scenegraph" has 10 and gets 2, "version" has 7 and gets 3.
    EXPECT_TRUE(lineSet.count("\tfps\t\t\tTurn on / off the FPS. Args: [-h | help | on | off | ]"));
    EXPECT_TRUE(lineSet.count("\tscenegraph\t\tPrint the scene graph"));
    EXPECT_TRUE(lineSet.count("\tversion\t\t\tprint version string "));
}

TEST(ConsoleTable, PrintingHandlersWithoutQueuedWork)
{
    Console console;
    SocketPair pair;
    console.runAllocatorCommand(pair.client(), "");
    EXPECT_EQ(pair.text(), "allocator diagnostics not available. AX_ENABLE_ALLOCATOR_DIAGNOSTICS must be set "
                           "to 1 in Config.h\n");

    console.runDebugMsgCommand(pair.client(), "");
    EXPECT_EQ(pair.text(), "Debug message is: off\n");
    console.runDebugMsgSwitch(pair.client(), "on");
    EXPECT_TRUE(console.isDebugForwarding());
    console.runDebugMsgCommand(pair.client(), "");
    EXPECT_EQ(pair.text(), "Debug message is: on\n");
    // Only the exact lower-case "on" switches forwarding on; "ON" switches it off.
    console.runDebugMsgSwitch(pair.client(), "ON");
    EXPECT_FALSE(console.isDebugForwarding());

    console.runVersionCommand(pair.client(), "");
    EXPECT_EQ(pair.text(), std::string(ax::axonVersion()) + "\n");
}

TEST(ConsoleTable, ExitClosesTheClientSocket)
{
    Console console;
    SocketPair pair(SOCK_STREAM);
    console.runExitCommand(pair.client(), "");
    char byte = 0;
    EXPECT_EQ(::recv(pair.peer(), &byte, 1, 0), 0); // end of stream: the console closed its end
    // fcntl fails on a number that is no longer open, which shows the descriptor was really closed
    // and not just shut down.
    EXPECT_EQ(::fcntl(pair.client(), F_GETFD), -1);
    pair.forgetClient(); // closed by the console: the pair must not close that number again
}

// ---- Lifetime -----------------------------------------------------------------------

TEST(ConsoleLifetime, TheDirectorMakesTheConsoleAndItsDestructorDeletesIt)
{
    // Counted before the Director exists, so this test relies on earlier tests having destroyed
    // theirs. With a live Director, getInstance() would open nothing and the later comparison with
    // this count would fail.
    const size_t before = openDescriptors();
    ax::Director* director = ax::Director::getInstance();
    Console* console = director->getConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(console->hasWakeUpPair());
    EXPECT_NE(console->getCommand("help"), nullptr);
    EXPECT_GT(openDescriptors(), before);
    ax::Director::destroyInstance();
    // The wake-up pair went with the console.
    EXPECT_EQ(openDescriptors(), before);
}

// ---- Queued work on the Director ----------------------------------------------------

namespace
{

// One touch point of one call; phase is 'b' for begin, 'm' for move and 'e' for end.
struct TouchRecord
{
    char phase;
    intptr_t id;
    float x;
    float y;
};

// Stores the touches in order of arrival and does not call the base class, so they go no further
// than this list.
class TouchRecordingView : public vorn::test::HeadlessGLView
{
public:
    void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[], int32_t) override
    {
        record('b', num, ids, xs, ys);
    }
    void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]) override
    {
        record('m', num, ids, xs, ys);
    }
    void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[], int32_t) override
    {
        record('e', num, ids, xs, ys);
    }

    std::vector<TouchRecord> touches;

private:
    // A call with several touches adds one record for each, so the length of the list counts touch
    // points and not calls.
    void record(char phase, int num, intptr_t ids[], float xs[], float ys[])
    {
        for (int i = 0; i < num; ++i)
            touches.push_back({phase, ids[i], xs[i], ys[i]});
    }
};

// The Director on a headless view that records touches; queued console work runs when the
// test steps the scheduler.
class ConsoleDirectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        director = ax::Director::getInstance();
        view = new TouchRecordingView();
        view->setFrameSize(960, 640);
        view->setDesignResolutionSize(960, 640, ax::ResolutionPolicy::EXACT_FIT);
        director->setGLView(view);
        // Gives up the reference from new. From here on the Director keeps the view alive, and the
        // plain pointer is good until TearDown.
        view->release();
        console = director->getConsole();
        ASSERT_NE(console, nullptr);
    }
    // The console goes with the Director, so both saved pointers are dead afterwards. A fresh
    // Director for each test also keeps a paused or stopped state from reaching the next one.
    void TearDown() override { ax::Director::destroyInstance(); }

    // Runs one frame of 1/60 s on the scheduler alone, without drawing. Work queued by a command
    // runs inside this call, on the test's thread.
    void step() { director->getScheduler()->update(1.0f / 60); }

    ax::Director* director = nullptr;
    TouchRecordingView* view = nullptr;
    Console* console = nullptr;
    SocketPair pair;
};

} // namespace

TEST_F(ConsoleDirectorTest, DirectorAndProjectionCommandsRunOnTheNextFrame)
{
    console->commandDirectorSubCommandPause(pair.client(), "");
    EXPECT_FALSE(director->isPaused());
    step();
    EXPECT_TRUE(director->isPaused());
    // This handler acts at once, unlike the pause above, so no step comes between the call and the
    // check.
    console->runDirectorResume(pair.client(), "");
    EXPECT_FALSE(director->isPaused());

    console->commandDirectorSubCommandStop(pair.client(), "");
    EXPECT_TRUE(director->isValid());
    step();
    EXPECT_FALSE(director->isValid());
    console->runDirectorStart(pair.client(), "");
    EXPECT_TRUE(director->isValid());

    console->commandProjectionSubCommand2d(pair.client(), "");
    step();
    console->runProjectionCommand(pair.client(), "");
    EXPECT_EQ(pair.text(), "Current projection: 2d\n");
    console->commandProjectionSubCommand3d(pair.client(), "");
    step();
    console->runProjectionCommand(pair.client(), "");
    EXPECT_EQ(pair.text(), "Current projection: 3d\n");
    // The projection command offers only 2d and 3d, so the third answer is reached by setting the
    // Director directly.
    director->setProjection(ax::Director::kProjectionCustom);
    console->runProjectionCommand(pair.client(), "");
    EXPECT_EQ(pair.text(), "Current projection: custom\n");

    console->runFpsCommand(pair.client(), "");
    EXPECT_EQ(pair.text(), "FPS is: off\n");
    console->runFpsSwitch(pair.client(), "on");
    // The switch is queued as well: the old value must still be there until the step.
    EXPECT_FALSE(director->isStatsDisplay());
    step();
    EXPECT_TRUE(director->isStatsDisplay());
    console->runFpsCommand(pair.client(), "");
    EXPECT_EQ(pair.text(), "FPS is: on\n");
    // A word other than "on" does not count as yes here: the display goes off.
    console->runFpsSwitch(pair.client(), "yes");
    step();
    EXPECT_FALSE(director->isStatsDisplay());
}

TEST_F(ConsoleDirectorTest, ResolutionChangesAndReports)
{
    console->runResolutionQuery(pair.client(), "");
    EXPECT_EQ(pair.text(),
              "Window size:\n\t960 x 640 (points)\n\t960 x 640 (pixels)\n\t960 x 640 (design resolution)\n"
              "Resolution Policy: 0\nVisible Rect:\n\torigin: 0 x 0\n\tsize: 960 x 640\n");

    // The arguments are width, height and the number of the policy; 2 is SHOW_ALL. The next check
    // sees the old width because the change waits for the step.
    console->commandResolution(pair.client(), "1280 720 2");
    EXPECT_EQ(view->getDesignResolutionSize().width, 960);
    step();
    EXPECT_EQ(view->getDesignResolutionSize().width, 1280);
    EXPECT_EQ(view->getDesignResolutionSize().height, 720);
    EXPECT_EQ(view->getResolutionPolicy(), ax::ResolutionPolicy::SHOW_ALL);

    // Texts that read as 0 (nothing, a word, an overflowing number) leave the view as it is.
    for (const char* text : {"", "wide 720 2", "1e39 720 1", "800"})
    {
        // A text is taken as a whole or not at all: "1e39 720 1" must not bring in policy 1, and
        // "800" lacks a height. The size and policy set above therefore have to survive each
        // round.
        console->commandResolution(pair.client(), text);
        step();
        EXPECT_EQ(view->getDesignResolutionSize().width, 1280) << text;
        EXPECT_EQ(view->getResolutionPolicy(), ax::ResolutionPolicy::SHOW_ALL) << text;
    }
    // A policy the view does not know is kept as a number and shown as one.
    console->commandResolution(pair.client(), "640 480 99999999999");
    step();
    console->runResolutionQuery(pair.client(), "");
    // 99999999999 does not fit 32 bits and comes out as policy 0. Unlike a width or height that
    // reads as 0, this does not stop the change, and the new size is applied.
    EXPECT_NE(pair.text().find("\t640 x 480 (design resolution)\nResolution Policy: 0\n"), std::string::npos);
}

TEST_F(ConsoleDirectorTest, TapQueuesOneBeginAndEndWithANewTouchId)
{
    // The text still carries the word "tap", so a valid one splits into exactly three pieces.
    console->commandTouchSubCommandTap(pair.client(), "tap 10 20");
    EXPECT_TRUE(view->touches.empty());
    step();
    ASSERT_EQ(view->touches.size(), 2u);
    EXPECT_EQ(view->touches[0].phase, 'b');
    EXPECT_EQ(view->touches[1].phase, 'e');
    for (const auto& touch : view->touches)
    {
        // Begin and end must share one id, the one the console reports as its current touch id, or
        // they would be two different touches.
        EXPECT_EQ(touch.id, console->getTouchId());
        EXPECT_EQ(touch.x, 10);
        EXPECT_EQ(touch.y, 20);
    }
    EXPECT_TRUE(pair.records().empty());

    // Each text breaks one rule: too few or too many pieces, a word for a number, or a number
    // beyond the float range. "tap  10 20" fails because its double blank adds an empty piece.
    for (const char* bad : {"tap 10", "tap 10 x", "tap 10 20 30", "tap  10 20", "tap 1e39 0", ""})
    {
        console->commandTouchSubCommandTap(pair.client(), bad);
        EXPECT_EQ(pair.text(), "touch: invalid arguments.\n") << bad;
    }
    // The refusals were answered without a step; this step shows that none of them left a touch in
    // the queue.
    view->touches.clear();
    step();
    EXPECT_TRUE(view->touches.empty());
}

TEST_F(ConsoleDirectorTest, SwipesStepAlongTheLongerAxis)
{
    struct SwipeCase
    {
        const char* args;
        std::vector<std::pair<float, float>> moves;
        std::pair<float, float> end;
    };
    // A distance of 10 gives 9 moves, at 1 to 9, because the tenth point is the end touch.
    std::vector<std::pair<float, float>> tenAlongX;
    for (int x = 1; x <= 9; ++x)
        tenAlongX.emplace_back(static_cast<float>(x), 0.0f);
    // The step of the shorter axis divides by the shrinking count, so the moves bend.
    const float y1 = 2.0f / 4.0f;
    // For "swipe 0 0 4 2" the shares of the distance 2 are 2/4, 2/3 and 2/2, so y runs through
    // 0.5, about 1.167 and about 2.167 while x goes up by 1 each time.
    const float y2 = y1 + 2.0f / 3.0f;
    const float y3 = y2 + 2.0f / 2.0f;
    // The cases cover both axes as the longer one, both directions, and distances of 1 and 0,
    // which give a begin and an end with no move between them.
    const std::vector<SwipeCase> cases = {
        {"swipe 0 0 10 0", tenAlongX, {10, 0}},
        {"swipe 0 0 1 1", {}, {1, 1}},
        {"swipe 0 0 4 2", {{1, y1}, {2, y2}, {3, y3}}, {4, 2}},
        {"swipe 4 2 0 0", {{3, 2 - y1}, {2, 2 - y2}, {1, 2 - y3}}, {0, 0}},
        {"swipe 0 0 -2 -4", {{-y1, -1}, {-y2, -2}, {-y3, -3}}, {-2, -4}},
        {"swipe 5 5 5 5", {}, {5, 5}},
    };
    for (const auto& c : cases)
    {
        view->touches.clear();
        console->commandTouchSubCommandSwipe(pair.client(), c.args);
        step();
        ASSERT_EQ(view->touches.size(), c.moves.size() + 2) << c.args;
        EXPECT_EQ(view->touches.front().phase, 'b');
        for (size_t i = 0; i < c.moves.size(); ++i)
        {
            // Index 0 is the begin touch, so the moves start one place later.
            const TouchRecord& move = view->touches[i + 1];
            EXPECT_EQ(move.phase, 'm');
            EXPECT_FLOAT_EQ(move.x, c.moves[i].first) << c.args << " move " << i;
            EXPECT_FLOAT_EQ(move.y, c.moves[i].second) << c.args << " move " << i;
        }
        EXPECT_EQ(view->touches.back().phase, 'e');
        // The end is compared exactly: it is the given target and not a sum of steps, which could
        // be off by rounding.
        EXPECT_EQ(view->touches.back().x, c.end.first);
        EXPECT_EQ(view->touches.back().y, c.end.second);
        for (const auto& touch : view->touches)
            EXPECT_EQ(touch.id, console->getTouchId());
    }
    EXPECT_TRUE(pair.records().empty());
}

TEST_F(ConsoleDirectorTest, FarApartSwipesAreRefusedAndQueueNothing)
{
    // A swipe over a distance d makes d - 1 moves, so kMaxSwipeMoves + 1 is the longest distance
    // still accepted, and one more is refused.
    const std::string limit = std::to_string(Console::kMaxSwipeMoves + 1);
    const std::string beyond = std::to_string(Console::kMaxSwipeMoves + 2);
    console->commandTouchSubCommandSwipe(pair.client(), "swipe 0 0 " + limit + " 0");
    step();
    EXPECT_EQ(view->touches.size(), static_cast<size_t>(Console::kMaxSwipeMoves) + 2);
    view->touches.clear();

    // "swipe -3e38 0 3e38 0" has two valid floats whose distance, 6e38, is beyond the float range,
    // so the limit must hold for that too. The last two texts lack a number or have a word in its
    // place.
    for (const std::string& args :
         std::vector<std::string>{"swipe 0 0 1e30 0", "swipe 0 0 0 1e30", "swipe -3e38 0 3e38 0",
                                  "swipe 0 0 " + beyond + " 0", "swipe 0 0 1", "swipe 0 0 1 y"})
    {
        console->commandTouchSubCommandSwipe(pair.client(), args);
        EXPECT_EQ(pair.text(), "touch: invalid arguments.\n") << args;
    }
    step();
    EXPECT_TRUE(view->touches.empty());
}

TEST_F(ConsoleDirectorTest, ConfigAndTextureReportsEndWithAPlainPrompt)
{
    console->commandConfig(pair.client(), "");
    EXPECT_TRUE(pair.records().empty());
    step();
    const std::string info = ax::Configuration::getInstance()->getInfo();
    auto records = pair.records();
    ASSERT_FALSE(records.empty());
    // sendText refuses a bare prompt, so the reports have to send it another way. The record
    // socket shows that it arrives as a piece of its own.
    EXPECT_EQ(records.back(), "> ");
    records.pop_back();
    std::string joined;
    for (const auto& record : records)
        joined += record;
    // The report is subject to the same cut at 16385 characters as other formatted text, and it
    // may arrive in several pieces, hence the joining.
    EXPECT_EQ(joined, info.substr(0, 16385));

    console->commandTextures(pair.client(), "");
    step();
    records = pair.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], director->getTextureCache()->getCachedTextureInfo());
    EXPECT_EQ(records[1], "> ");
}

TEST_F(ConsoleDirectorTest, FileUtilsReportListsPathsAndTheFullPathCache)
{
    TempDir dir;
    dir.write("res/a.txt", "a");
    ax::FileUtils* files = ax::FileUtils::getInstance();
    files->setSearchPaths({dir.path() + "res/"});
    files->setWritablePath(dir.path() + "w/");
    // The lookup is what puts an entry into the full path cache; without it the last section of
    // the report would not be tested.
    ASSERT_FALSE(files->fullPathForFilename("a.txt").empty());

    console->runFileUtilsCommand(pair.client(), "");
    EXPECT_TRUE(pair.records().empty());
    step();
    std::string expected = "\nSearch Paths:\n";
    // The expected text is built from the same lists the report reads, so it does not depend on
    // their order or on entries that were there before.
    for (const std::string& path : files->getSearchPaths())
        expected += path + "\n";
    expected += "\nWritable Path:\n" + dir.path() + "w/\n\nFull Path Cache:\n";
    for (const auto& [requested, resolved] : files->getFullPathCache())
        expected += requested + " -> " + resolved + "\n";
    expected += "> ";
    // Makes sure that the expected text itself holds the looked-up file, as the comparison below
    // would also pass if both sides lacked it.
    EXPECT_NE(expected.find("a.txt -> " + dir.path() + "res/a.txt\n"), std::string::npos);
    EXPECT_EQ(pair.text(), expected);

    console->runFileUtilsFlush(pair.client(), "");
    EXPECT_TRUE(files->getFullPathCache().empty());
    // FileUtils outlives this test, but the temporary folder does not, so its path is taken out
    // again.
    files->setSearchPaths({});
}

TEST_F(ConsoleDirectorTest, SceneGraphPrintsEachNodeByDepth)
{
    console->runSceneGraphCommand(pair.client(), "");
    step();
    EXPECT_EQ(pair.text(), "\nTotal Nodes: 0\n> ");

    auto* root = ax::Node::create();
    auto* a = ax::Node::create();
    auto* b = ax::Node::create();
    auto* c = ax::Node::create();
    // Different tags make the four descriptions differ, so a wrong order shows up in the text.
    root->setTag(1);
    a->setTag(2);
    b->setTag(3);
    c->setTag(4);
    root->addChild(a);
    a->addChild(b);
    root->addChild(c);
    SocketPair stream(SOCK_STREAM);
    // Each line starts with one dash for each level of depth and a blank. The walk finishes a's
    // child before it turns to c, and the result counts the root too: 4.
    EXPECT_EQ(console->writeSceneGraph(stream.client(), root, 0), 4);
    EXPECT_EQ(stream.text(), fmt::format(" {}\n- {}\n-- {}\n- {}\n", root->getDescription(),
                                         a->getDescription(), b->getDescription(), c->getDescription()));
}

// ---- Upload ---------------------------------------------------------------------------

namespace
{

// The upload tests that do not change the writable path write into this one folder.
const TempDir& uploadFolder()
{
    static TempDir dir;
    // Runs once, at the first call. Later calls do not set the path again, so a test that changes
    // the writable path has to put it back.
    static const bool set = []
    {
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        return true;
    }();
    (void)set;
    return dir;
}

// Python does the encoding, so that the expected data does not come from the code under test. Hex
// digits carry each byte value through the shell unharmed.
std::string pythonBase64(const std::string& hexBytes)
{
    const auto result = vorn::test::runCommand(
        "python3 -c " +
        vorn::test::shellQuote("import base64,sys; sys.stdout.write(base64.b64encode(bytes.fromhex('" +
                               hexBytes + "')).decode())"));
    EXPECT_EQ(result.status, 0);
    return result.output;
}

std::string pythonDecode(const std::string& text)
{
    const auto result = vorn::test::runCommand(
        "python3 -c " +
        vorn::test::shellQuote("import base64,sys; sys.stdout.write(base64.b64decode(sys.argv[1]).hex())") +
        " " + vorn::test::shellQuote(text));
    EXPECT_EQ(result.status, 0);
    return result.output;
}

std::string hexOf(const std::string& bytes)
{
    std::string hex;
    // As unsigned char, bytes from 0x80 up stay positive and give two digits, such as "ff" for
    // 255.
    for (unsigned char c : bytes)
        hex += fmt::format("{:02x}", c);
    return hex;
}

bool fileExists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

} // namespace

TEST(ConsoleUpload, WritesTheDecodedCompleteGroupsUnderTheWritablePath)
{
    const TempDir& folder = uploadFolder();
    Console console;
    std::string hex;
    // All 256 byte values are sent. 256 is 85 groups of three and one byte over, so the encoded
    // text also ends in padding.
    for (int i = 0; i < 256; ++i)
        hex += fmt::format("{:02x}", i);
    const std::string encoded = pythonBase64(hex);
    ASSERT_FALSE(encoded.empty());

    {
        SocketPair pair(SOCK_STREAM);
        // An upload is the name, one blank, the base64 text and a line feed. A successful one
        // sends no answer.
        pair.write("all.bin " + encoded + "\n");
        console.runUploadCommand(pair.client());
        EXPECT_TRUE(pair.records().empty());
    }
    EXPECT_EQ(hexOf(TempDir::read(folder.file("all.bin"))), hex);

    // Characters after the last complete group of four are dropped: at a line feed, and at a
    // peer that closes mid-upload.
    const std::string partial = "QUJDREVG"
                                "SEk";
    {
        SocketPair pair(SOCK_STREAM);
        pair.write("part.bin " + partial + "\n");
        console.runUploadCommand(pair.client());
    }
    // Of the 11 characters, QUJD and REVG give ABC and DEF. SEk is only three quarters of a group
    // and adds nothing, though with padding it would be HI.
    EXPECT_EQ(hexOf(TempDir::read(folder.file("part.bin"))), pythonDecode("QUJDREVG"));
    {
        SocketPair pair(SOCK_STREAM);
        pair.write("closed.bin " + partial);
        // Bytes sent before the close can still be read; after them the console meets the end of
        // the stream instead of a line feed.
        pair.closePeer();
        console.runUploadCommand(pair.client());
    }
    EXPECT_EQ(TempDir::read(folder.file("closed.bin")), "ABCDEF");

    // An existing file is emptied first.
    {
        SocketPair pair(SOCK_STREAM);
        // Three bytes replace 256, so any old content left behind would show in the comparison.
        pair.write("all.bin QUJD\n");
        console.runUploadCommand(pair.client());
    }
    EXPECT_EQ(TempDir::read(folder.file("all.bin")), "ABC");
}

TEST(ConsoleUpload, RefusesNamesWithForbiddenCharacters)
{
    const TempDir& folder = uploadFolder();
    Console console;
    const std::string forbidden = ":/\\?%*<>\"|\r\n\t";
    for (char c : forbidden)
    {
        const std::string name = std::string("bad") + c + "name";
        SocketPair pair(SOCK_STREAM);
        pair.write(name + " QUJD\n");
        console.runUploadCommand(pair.client());
        EXPECT_EQ(pair.text(), "upload: invalid file name!\n") << int(c);
        // The name is neither cut at the forbidden character nor used as it stands, so neither
        // file may exist.
        EXPECT_FALSE(fileExists(folder.file("bad"))) << int(c);
        EXPECT_FALSE(fileExists(folder.file(name))) << int(c);
    }
    // "../x" carries a slash; ".." alone names the folder above, which cannot be opened as a file.
    SocketPair up(SOCK_STREAM);
    up.write("../escaped QUJD\n");
    console.runUploadCommand(up.client());
    EXPECT_EQ(up.text(), "upload: invalid file name!\n");
    SocketPair dots(SOCK_STREAM);
    dots.write(".. QUJD\n");
    console.runUploadCommand(dots.client());
    // The different message shows that ".." passed the name check and failed only when the file
    // was opened.
    EXPECT_EQ(dots.text(), "can't create file!\n");
}

TEST(ConsoleUpload, ANameOf511BytesEndsWithoutABlankAndAClosedPeerEndsTheName)
{
    const TempDir& folder = uploadFolder();
    Console console;
    {
        // Names over the limit cannot be created (the file system takes 255 bytes a name).
        SocketPair pair(SOCK_STREAM);
        // There is no blank in these 600 bytes, so only the limit of 511 or the close can end the
        // name.
        pair.write(std::string(600, 'n'));
        pair.closePeer();
        console.runUploadCommand(pair.client());
        EXPECT_FALSE(fileExists(folder.file(std::string(511, 'n'))));
    }
    {
        SocketPair pair(SOCK_STREAM);
        pair.write("short");
        // The close ends the name in place of the blank. No data follows, so the file reads as
        // empty.
        pair.closePeer();
        console.runUploadCommand(pair.client());
        EXPECT_EQ(TempDir::read(folder.file("short")), "");
    }
}

TEST_F(ConsoleDirectorTest, UploadWritesUnderTheWritablePathOfTheMoment)
{
    // Off the main thread (as from the listener) the path is read on the main thread, at each
    // upload; a later setWritablePath counts.
    ax::FileUtils* files = ax::FileUtils::getInstance();
    const std::string before = files->getWritablePath();
    TempDir first;
    TempDir second;
    TempDir third;
    struct Case
    {
        const TempDir* folder;
        const char* name;
        bool offTheMainThread;
    };
    // The first folder comes back at the end, so a path kept from an earlier upload would put a
    // file in the wrong place. The third case runs on the main thread, which cannot wait for a
    // step that it would have to make itself.
    const Case cases[] = {
        {&first, "one.bin", true},
        {&second, "two.bin", true},
        {&third, "three.bin", false},
        {&first, "four.bin", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        files->setWritablePath(c.folder->path());
        SocketPair pair(SOCK_STREAM);
        pair.write(std::string(c.name) + " QUJD\n");
        if (c.offTheMainThread)
        {
            std::atomic<bool> done{false};
            std::thread upload(
                [&]()
                {
                    console->runUploadCommand(pair.client());
                    done = true;
                });
            // The upload thread needs the main thread to run its queued request for the path, so
            // the test must keep stepping here; going straight to join() would leave both threads
            // waiting for each other.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!done && std::chrono::steady_clock::now() < deadline)
                step();
            upload.join();
        }
        else
            console->runUploadCommand(pair.client());
        EXPECT_EQ(TempDir::read(c.folder->file(c.name)), "ABC");
        for (const TempDir* other : {&first, &second, &third})
        {
            // The file must be in the chosen folder only; a copy in one of the other two would
            // mean an old path was used.
            EXPECT_TRUE(other == c.folder || !fileExists(other->file(c.name)));
        }
    }
    // uploadFolder() sets its path just once, so the path found at the start is put back for the
    // tests that rely on it.
    files->setWritablePath(before);
}
