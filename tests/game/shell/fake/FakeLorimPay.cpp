// A stand-in payment window for the bridge tests: counts the close requests.

extern "C"
{
    static int s_closeCount = 0;

    __attribute__((visibility("default"))) void CloseAllWindow()
    {
        ++s_closeCount;
    }

    __attribute__((visibility("default"))) int FakePay_CloseCount()
    {
        return s_closeCount;
    }
}
