// A stand-in channel SDK for the bridge tests: records every call it receives and fires
// the registered callback when the test asks, from a thread of its own.

#include "sdk/QzNetApi.h"

#include <mutex>
#include <string>
#include <thread>

namespace
{
std::mutex s_mutex;
std::string s_calls;
QzCallback s_callback = nullptr;

std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

void record(const std::string& call)
{
    std::lock_guard lock(s_mutex);
    s_calls += call + "\n";
}
} // namespace

extern "C"
{
    __attribute__((visibility("default"))) void RegisterCallback(QzCallback callback)
    {
        record("RegisterCallback");
        std::lock_guard lock(s_mutex);
        s_callback = callback;
    }

    __attribute__((visibility("default"))) int QZ_INIT(int flag, const char16_t* arguments)
    {
        record("QZ_INIT " + std::to_string(flag) + " [" + narrow(arguments) + "]");
        return 0;
    }

    __attribute__((visibility("default"))) void QZ_LOGIN()
    {
        record("QZ_LOGIN");
    }

#ifndef FAKE_QZ_PARTIAL
    __attribute__((visibility("default"))) void QZ_PAY(const char* order)
    {
        record(std::string("QZ_PAY ") + order);
    }
#endif

    __attribute__((visibility("default"))) void QZ_UPLOAD_ROLE(const char* role)
    {
        record(std::string("QZ_UPLOAD_ROLE ") + role);
    }

    __attribute__((visibility("default"))) void QZ_EXIT()
    {
        record("QZ_EXIT");
    }

    __attribute__((visibility("default"))) void QZ_ReportProcess(int step)
    {
        record("QZ_ReportProcess " + std::to_string(step));
    }

    __attribute__((visibility("default"))) void QZ_USER_BIND_PHONE()
    {
        record("QZ_USER_BIND_PHONE");
    }

    __attribute__((visibility("default"))) void QZ_USER_BIND_PHONE_STATUS()
    {
        record("QZ_USER_BIND_PHONE_STATUS");
    }

    __attribute__((visibility("default"))) int QZ_OPENDFL_DLG(const char* key, int width, int height)
    {
        record(std::string("QZ_OPENDFL_DLG ") + key + " " + std::to_string(width) + " " +
               std::to_string(height));
        return 0;
    }

    // Test controls.
    __attribute__((visibility("default"))) const char* FakeQz_Calls()
    {
        static std::string copy;
        std::lock_guard lock(s_mutex);
        copy = s_calls;
        return copy.c_str();
    }

    __attribute__((visibility("default"))) void FakeQz_Reset()
    {
        std::lock_guard lock(s_mutex);
        s_calls.clear();
    }

    __attribute__((visibility("default"))) void FakeQz_Fire(const char16_t* api, int code,
                                                            const char16_t* msg, const char16_t* data,
                                                            const char16_t* channel)
    {
        QzCallback callback;
        {
            std::lock_guard lock(s_mutex);
            callback = s_callback;
        }
        if (!callback)
            return;
        // The texts live only as long as the call, as the SDK's do.
        std::thread(
            [=]
            {
                const std::u16string a = api ? api : u"", m = msg ? msg : u"", c = channel ? channel : u"";
                const std::u16string d = data ? data : u"";
                callback(api ? a.c_str() : nullptr, code, msg ? m.c_str() : nullptr,
                         data ? d.c_str() : nullptr, channel ? c.c_str() : nullptr);
            })
            .join();
    }
}
