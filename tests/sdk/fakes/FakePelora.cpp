// The Pelora client SDK: Init_pelora_gamesdk answers VORN_FAKE_PELORA_INIT (default -1); texts
// are recorded by their pointer and length, as hex; the unload is recorded too. Pay answers
// VORN_FAKE_PELORA_PAY (default 0) and is left out when built with FAKE_PELORA_NO_PAY.
#include "tests/sdk/fakes/FakeRecord.h"

FAKE_EXPORT int Init_pelora_gamesdk(const char* user, int userLength, int gameId, const char* sign,
                                    int signLength, int serverId)
{
    fake::record("Init_pelora_gamesdk",
                 fake::hexText(user, static_cast<size_t>(userLength)) + "," + fake::number(gameId) + "," +
                     fake::hexText(sign, static_cast<size_t>(signLength)) + "," + fake::number(serverId));
    return fake::answer("VORN_FAKE_PELORA_INIT", -1);
}

#ifndef FAKE_PELORA_NO_PAY
FAKE_EXPORT int Pay(const char* user, int userLength, int gameId, int serverId, const char* amount,
                    int amountLength, const char* order, int orderLength, const char* order2,
                    int order2Length)
{
    fake::record("Pay", fake::hexText(user, static_cast<size_t>(userLength)) + "," + fake::number(gameId) +
                            "," + fake::number(serverId) + "," +
                            fake::hexText(amount, static_cast<size_t>(amountLength)) + "," +
                            fake::hexText(order, static_cast<size_t>(orderLength)) + "," +
                            fake::hexText(order2, static_cast<size_t>(order2Length)));
    return fake::answer("VORN_FAKE_PELORA_PAY", 0);
}
#endif

FAKE_EXPORT int Activate(const char* user, int userLength, int gameId, int serverId)
{
    fake::record("Activate", fake::hexText(user, static_cast<size_t>(userLength)) + "," +
                                 fake::number(gameId) + "," + fake::number(serverId));
    return 0;
}

__attribute__((destructor)) static void fakePeloraUnload()
{
    fake::record("unload", "");
}
