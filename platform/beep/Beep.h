#pragma once

// Stands in for the system's message beep (MessageBeep), which the extended text field sounds
// when an edit cannot be made.
//
// Keeps: one call per beep with the sound type the caller asked for, and a process-wide count
// of the calls, so a test can see that a beep was asked for.
//
// LIMITATIONS: makes no sound at all and writes nothing to the log (a beep is a normal
// answer to a refused keystroke, not an error). The sound type is taken and ignored. Main
// thread only, like its callers.

#include <cstdint>

namespace ax
{

class Beep
{
public:
    // Counts the call; always succeeds, as the system call does when a sound device exists.
    static bool messageBeep(unsigned int type);

    static uint64_t getCount();
    static void resetCount();
};

} // namespace ax
