#pragma once

// Stands in for the engine's top-most message box (a modal Win32 box with a UTF-8 caption
// and text and an OK button).
//
// Keeps: one call that shows a caption and a text and returns the button that closed the
// box, and the fatal form that shows its message and then ends the process at once with
// exit code 15, as the engine does when it cannot open its window or the graphics driver
// is too old.
//
// LIMITATIONS: nothing is drawn and nobody is asked. The caption and text go to standard
// error and, as one error line, to the engine log; the call returns the default button
// (OK) at once. No icons, no other button sets, no owner window.

#include <string_view>

namespace ax
{

class MessageBox
{
public:
    static constexpr int kButtonOk = 1;
    // The exit code of a start-up the engine cannot survive.
    static constexpr int kFatalExitCode = 15;

    // Returns the button that closed the box: always kButtonOk.
    static int show(std::string_view caption, std::string_view text);

    // Shows the box, then ends the process at once with kFatalExitCode: no destructors,
    // no exit handlers run.
    [[noreturn]] static void showFatal(std::string_view caption, std::string_view text);
};

} // namespace ax
