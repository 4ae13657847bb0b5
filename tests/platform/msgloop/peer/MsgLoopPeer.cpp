// A library loaded by the message-loop tests: it reaches the host's windows only through its
// own copy of platform/msgloop, as libQzNet does.
#include "platform/msgloop/MsgLoop.h"

namespace
{
int s_peerTimerFired = 0;

void peerTimer(vorn::msgloop::WindowId, uint32_t, uintptr_t, uint32_t)
{
    ++s_peerTimerFired;
}
} // namespace

extern "C" __attribute__((visibility("default"))) int msgloop_peer_post(uintptr_t window, uint32_t msg,
                                                                        uint64_t wParam)
{
    return vorn::msgloop::post(window, msg, wParam, 0) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int msgloop_peer_set_timer(uintptr_t window, uintptr_t id,
                                                                             uint32_t period, int withProc)
{
    return vorn::msgloop::setTimer(window, id, period, withProc ? peerTimer : nullptr) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int msgloop_peer_timer_fired()
{
    return s_peerTimerFired;
}

extern "C" __attribute__((visibility("default"))) int msgloop_peer_count_windows()
{
    int count = 0;
    vorn::msgloop::enumWindows(
        [&](vorn::msgloop::WindowId)
        {
            ++count;
            return true;
        });
    return count;
}
