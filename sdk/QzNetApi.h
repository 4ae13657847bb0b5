#pragma once

// The exports of libQzNet: C functions with undecorated names and default visibility in a
// library built with hidden visibility. Wide texts are UTF-16 (char16_t); narrow texts are
// UTF-8.
//
// - The caller registers its callback, then calls QZ_INIT, then QZ_LOGIN once the "QZ_INIT"
//   result said 0, then the other exports, and QZ_EXIT last, all from one thread.
// - Texts handed to an export are read during the call only; the texts handed to the
//   callback are valid during the callback only and are never null.
// - No export lets an exception escape.

#include <string>

#define QZ_API __attribute__((visibility("default")))

extern "C"
{
    typedef void (*QzCallback)(const char16_t* api, int code, const char16_t* msg, const char16_t* data,
                               const char16_t* channel);

    QZ_API void RegisterCallback(QzCallback callback);
    // The result carries no information.
    QZ_API int QZ_INIT(int reserved, const char16_t* launchArgs);
    QZ_API void QZ_LOGIN();
    QZ_API void QZ_UPLOAD_ROLE(const char* roleJson);
    QZ_API void QZ_REPORT_CHAT(const char* chatJson);
    QZ_API void QZ_UIC_FILTER(const char* text, int scene);
    QZ_API void QZ_GET_FENLI_INFO();
    QZ_API void QZ_REPORT_FENLI();
    QZ_API void QZ_PAY(const char* orderJson);
    QZ_API void QZ_USER_BIND_PHONE();
    QZ_API void QZ_USER_BIND_PHONE_STATUS();
    QZ_API void QZ_ReportProcess(int step);
    QZ_API void QZ_EXIT();
    QZ_API int QZ_OPENDFL_DLG(const char* key, int width, int height);
    // The characters of the channel keyword, valid until the next QZ_INIT.
    QZ_API const char* QZ_GET_CHANNEL();
    // Storefront stubs: always "false". QZ_BRUME_OPEN_PAY is the entry point of QZ_GET_BRUMEID.
    // They return a C++ string by value under C names; their callers are C++.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
    QZ_API std::string QZ_GET_BRUME_TICKET();
    QZ_API std::string QZ_BRUME_TICKET_RESPONSE();
    QZ_API std::string QZ_GET_BRUMEID();
    QZ_API std::string QZ_BRUME_OPEN_PAY();
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}
