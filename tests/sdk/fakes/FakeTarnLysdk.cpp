// The Tarn pay SDK: records its records' bytes; SDKTarn_Pay sets nErrno (VORN_FAKE_PAY_ERRNO)
// and a QR-code link.
#include "tests/sdk/fakes/FakeRecord.h"

#include <cstdint>
#include <cstring>

// The SDK calls it through a pointer of this type, which the undefined-behaviour checks compare.
namespace qznet
{
struct TarnInitRecord;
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

FAKE_EXPORT uint32_t SDKTarn_Pay(const void* request, void* response, void*)
{
    fake::record("SDKTarn_Pay", fake::hexText(request, 3380) + "," + fake::hexText(response, 4380));
    const int32_t error = fake::answer("VORN_FAKE_PAY_ERRNO", 0);
    std::memcpy(static_cast<char*>(response) + 8, &error, sizeof error);
    const char16_t link[] = u"https://pay.example/qr";
    std::memcpy(static_cast<char*>(response) + 268, link, sizeof link);
    return 7;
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
