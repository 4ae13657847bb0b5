// A stand-in payment window for the bridge tests: counts the close requests.
#include "paywindow/LORIMPayApi.h"

namespace
{
int s_closeCount = 0;
}

extern "C"
{
    __attribute__((visibility("default"))) int ShowDuiLibWindow(const char16_t*, const char16_t*, int, int)
    {
        return 0;
    }

    __attribute__((visibility("default"))) void CloseAllWindow()
    {
        ++s_closeCount;
    }

    __attribute__((visibility("default"))) int FakePay_CloseCount()
    {
        return s_closeCount;
    }
}
