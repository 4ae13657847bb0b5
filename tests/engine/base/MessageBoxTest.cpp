/*
 * Checks that a message box writes its caption and text to standard error and to the log, and that
 * the fatal form ends the process with its own exit code. The fatal test starts itself again as a
 * child process, because the box would otherwise end the test run too.
 */
#include "platform/messagebox/MessageBox.h"

#include "tests/support/Command.h"
#include "tests/support/HandleCapture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace
{

TEST(MessageBoxTest, ShowWritesCaptionAndTextAndReturnsOk)
{
    vorn::test::LogCapture cap;
    vorn::test::HandleCapture err(STDERR_FILENO);
    // The three escaped bytes are one UTF-8 character, which must pass through unchanged.
    const int button = ax::MessageBox::show("Caption \xE4\xBD\xA0", "first line\nsecond line");
    const std::string written = err.take();

    EXPECT_EQ(button, ax::MessageBox::kButtonOk);
    EXPECT_EQ(written, "Caption \xE4\xBD\xA0:\nfirst line\nsecond line\n");
    // The line break inside the text does not split the log entry in two.
    ASSERT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(cap.lines()[0].level, 4);
    EXPECT_EQ(cap.lines()[0].text, "MessageBox: Caption \xE4\xBD\xA0: first line\nsecond line\n");
}

TEST(MessageBoxTest, ShowFatalEndsTheProcessWithCode15)
{
    // The variable is set for the child alone. There showFatal must not return, or the child would
    // go on to start a child of its own.
    if (std::getenv("VORN_MESSAGEBOX_FATAL_CHILD"))
    {
        // Buffered output of the process still reaches its reader.
        std::fputs("buffered before the box\n", stdout);
        // Output that does not go to a terminal is normally held in a buffer, so the line above
        // arrives only if the buffer is flushed before the process ends.
        ax::MessageBox::showFatal("Fatal caption", "fatal text");
    }
    const vorn::test::CommandResult result = vorn::test::runSelf(
        "VORN_MESSAGEBOX_FATAL_CHILD=1", "MessageBoxTest.ShowFatalEndsTheProcessWithCode15");
    EXPECT_EQ(result.status, ax::MessageBox::kFatalExitCode) << result.output;
    EXPECT_NE(result.output.find("buffered before the box\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Fatal caption:\nfatal text\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("MessageBox: Fatal caption: fatal text\n"), std::string::npos)
        << result.output;
    // No test result: nothing after the box ran.
    EXPECT_EQ(result.output.find("[       OK ]"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("[  FAILED  ]"), std::string::npos) << result.output;
}

} // namespace
