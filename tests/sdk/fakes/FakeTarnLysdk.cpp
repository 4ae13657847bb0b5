// The Tarn pay SDK: records its records' bytes; SDKTarn_Pay sets nErrno (VORN_FAKE_PAY_ERRNO)
// and a QR-code link: VORN_FAKE_PAY_QR (ASCII, default "https://pay.example/qr"), or with
// VORN_FAKE_PAY_QR_FILL=1 the whole field of "q" without a terminator. VORN_FAKE_PAY_STATUS=N
// makes a thread of its own call the status callback N times; FakeTarn_JoinStatus waits for it.
#include "tests/sdk/fakes/FakeRecord.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

// The SDK calls it through a pointer of this type, which the undefined-behaviour checks compare.
namespace qznet
{
struct TarnInitRecord;
struct TarnPayRequest;
struct TarnPayResponse;
} // namespace qznet

namespace
{
std::thread s_statusThread;
}

FAKE_EXPORT int SDKTarn_Init(const qznet::TarnInitRecord* record)
{
    fake::record("SDKTarn_Init", fake::hexText(record, 268));
    return fake::answer("VORN_FAKE_TARN_INIT", 0);
}

FAKE_EXPORT int SDKTarn_UnInit()
{
    fake::record("SDKTarn_UnInit", "");
    return 0;
}

FAKE_EXPORT uint32_t SDKTarn_Pay(const qznet::TarnPayRequest* request, qznet::TarnPayResponse* response,
                                 void (*status)(uint32_t, int, int))
{
    fake::record("SDKTarn_Pay", fake::hexText(request, 3380) + "," + fake::hexText(response, 4380));
    const int32_t error = fake::answer("VORN_FAKE_PAY_ERRNO", 0);
    std::memcpy(reinterpret_cast<char*>(response) + 8, &error, sizeof error);
    char16_t* link = reinterpret_cast<char16_t*>(reinterpret_cast<char*>(response) + 268);
    constexpr size_t kLinkUnits = (4380 - 268) / 2;
    if (fake::answer("VORN_FAKE_PAY_QR_FILL", 0) == 1)
        for (size_t i = 0; i < kLinkUnits; ++i)
            link[i] = u'q';
    else
    {
        const std::string text = fake::answerText("VORN_FAKE_PAY_QR", "https://pay.example/qr");
        for (size_t i = 0; i < text.size() && i + 1 < kLinkUnits; ++i)
            link[i] = static_cast<unsigned char>(text[i]);
    }
    const int calls = fake::answer("VORN_FAKE_PAY_STATUS", 0);
    if (calls > 0 && status && !s_statusThread.joinable())
        s_statusThread = std::thread(
            [status, calls]
            {
                for (int i = 0; i < calls; ++i)
                    status(7, i % 2 == 0 ? 1 : 6, 3);
            });
    return 7;
}

FAKE_EXPORT void FakeTarn_JoinStatus()
{
    if (s_statusThread.joinable())
        s_statusThread.join();
}

FAKE_EXPORT int SDKTarn_AsyncPay()
{
    return 0;
}

FAKE_EXPORT int SDKTarn_CancelPay()
{
    return 0;
}

#ifndef FAKE_TARN_NO_PROXY
FAKE_EXPORT int SDKTarn_SetProxy()
{
    return 0;
}
#endif
