// The Moskel launcher: MK_UserAuthentic answers VORN_FAKE_MK_AUTH (default 1); it has
// MK_OpenPayUrl only when built with FAKE_MK_PAY.
#include "tests/sdk/fakes/FakeRecord.h"

#include <cstdint>

FAKE_EXPORT int MK_Report(const char* gameId, const char* userId, int action, const char* parameter)
{
    fake::record("MK_Report", fake::text(gameId) + "," + fake::text(userId) + "," + fake::number(action) +
                                  "," + fake::text(parameter));
    return 0;
}

FAKE_EXPORT int MK_UserAuthentic(uintptr_t window, const char* gameId, const char* userId)
{
    fake::record("MK_UserAuthentic", fake::number(static_cast<long long>(window)) + "," + fake::text(gameId) +
                                         "," + fake::text(userId));
    return fake::answer("VORN_FAKE_MK_AUTH", 1);
}

FAKE_EXPORT int MK_Heartbeat(const char* gameId, const char* userId)
{
    fake::record("MK_Heartbeat", fake::text(gameId) + "," + fake::text(userId));
    return 0;
}

FAKE_EXPORT int MK_PlayGame(const char* gameId, const char* serverId, const char* userId)
{
    fake::record("MK_PlayGame", fake::text(gameId) + "," + fake::text(serverId) + "," + fake::text(userId));
    return 0;
}

#ifdef FAKE_MK_PAY
FAKE_EXPORT int MK_OpenPayUrl(const char* urlParams, const char* userId)
{
    fake::record("MK_OpenPayUrl", fake::text(urlParams) + "," + fake::text(userId));
    return 0;
}
#endif
