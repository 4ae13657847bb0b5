#pragma once

// The window kit's free functions: compiled-in skins, the kit's message box, and the two
// driver messages through which tests act on kit windows (see WindowImplBase.h).

#include "platform/msgloop/MsgLoop.h"

#include <functional>
#include <string>
#include <string_view>

namespace DuiLib
{

// A skin file's text under its file name; the text must outlive the process (a byte array of
// the binary). A later registration of a name replaces the earlier.
void RegisterSkin(std::string_view fileName, std::string_view text);

constexpr int IDOK = 1;
constexpr uint32_t MB_OK = 0;
// A GTK message dialog with one OK button, run in msgloop::runModal; IDOK, or 0 (one log line)
// without a display or past the modal loops' depth limit. A WM_QUIT ends it and is posted again.
int MessageBoxW(vorn::msgloop::WindowId owner, const char16_t* text, const char16_t* caption, uint32_t type);

// Modal loops of the kit nest on the main thread (a popup's handler may run a second popup's
// loop inside the first's), up to kModalLoopDepthLimit loops (ShowModal, MessageBoxW, or a
// caller's own loop marked with a ModalLoopScope); one more is refused with one log line
// (ShowModal closes its window and returns 0, MessageBoxW returns 0), so messages that each
// open a loop inside the last cannot take the stack. A handler that a message from outside
// reaches asks ModalLoopOpen first and updates the open box or waits.
inline constexpr int kModalLoopDepthLimit = 4;
bool ModalLoopOpen();
class ModalLoopScope
{
public:
    ModalLoopScope();
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;
};

// Driver messages, posted through the loop from any thread. False (one log line) for a window
// that is gone. A click on a control that does not exist does nothing.
bool PostDriverClick(vorn::msgloop::WindowId window, const std::string& controlName);
// `reply` runs on the window's thread with a JSON snapshot: caption, class, requested and real
// size, visible, enabled, minimised, and each control's name, class, text, rectangle,
// visibility and value.
bool PostDriverDescribe(vorn::msgloop::WindowId window, std::function<void(const std::string&)> reply);

} // namespace DuiLib
