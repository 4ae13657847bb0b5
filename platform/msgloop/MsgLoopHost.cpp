// Linked into a host program only: the one table of windows and timers that loaded libraries
// share (they find it with dlsym).
#include "platform/msgloop/MsgLoop.h"

namespace vorn::msgloop::detail
{
const VornMsgLoopV1* ownTable();
}

extern "C" __attribute__((visibility("default"))) const VornMsgLoopV1* vorn_msgloop_v1(void)
{
    return vorn::msgloop::detail::ownTable();
}
