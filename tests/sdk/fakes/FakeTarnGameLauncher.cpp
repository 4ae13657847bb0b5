// The Tarn launcher: TR_UserAuthentic answers VORN_FAKE_TR_AUTH (default 1).
#include "tests/sdk/fakes/FakeRecord.h"

#include <cstdint>

FAKE_EXPORT int TR_UserAuthentic(uintptr_t window)
{
    // The handle goes into the record as a plain signed number; nothing here uses it as a window.
    fake::record("TR_UserAuthentic", fake::number(static_cast<long long>(window)));
    return fake::answer("VORN_FAKE_TR_AUTH", 1);
}

// Unlike TR_UserAuthentic, this and TR_OpenPayUrl give a fixed answer, 0.
FAKE_EXPORT int TR_OpenTarnGame()
{
    fake::record("TR_OpenTarnGame", "");
    return 0;
}

FAKE_EXPORT int TR_OpenPayUrl(const char* address)
{
    fake::record("TR_OpenPayUrl", fake::text(address));
    return 0;
}
