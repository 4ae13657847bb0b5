// The library's exports and its load and unload. Only this file belongs to libQzNet.so
// itself; everything it calls is sdk_core, which the tests link directly.

#include "sdk/QzNetApi.h"
#include "sdk/SdkAttach.h"
#include "sdk/SdkEnvironment.h"
#include "sdk/SdkExports.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"

#include <dlfcn.h>

#include <exception>
#include <string>

namespace
{

// The folder of the library's own file, ending with '/'; empty when it cannot be told.
std::string qzNetLibraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&RegisterCallback), &info) == 0 || !info.dli_fname)
        return {};
    std::string path(info.dli_fname);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    path.resize(slash + 1);
    return path;
}

// There are no thread attach notifications here to turn off.
__attribute__((constructor)) void qzNetAttach()
{
    qznet::attachSdk(qzNetLibraryFolder(), qznet::executableFolder());
}

__attribute__((destructor)) void qzNetUnload()
{
    qznet::releaseSdkState();
    qznet::detachSdk();
}

// No exception leaves an export: what escapes its body (an allocation failure) ends the call
// with one log line and the export's default result.
template <typename Result, typename Body>
Result guardedExport(const char* name, Result fallback, Body body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::exception& error)
    {
        try
        {
            qznet::writeLog(std::string(name) + ": stopped by " + error.what());
        }
        catch (const std::exception&)
        {
        }
    }
    return fallback;
}

template <typename Body>
void guardedExport(const char* name, Body body) noexcept
{
    guardedExport(name, 0,
                  [&body]
                  {
                      body();
                      return 0;
                  });
}

} // namespace

extern "C"
{

    void RegisterCallback(QzCallback callback)
    {
        qznet::sCallback = callback;
    }

    int QZ_INIT(int, const char16_t* launchArgs)
    {
        return guardedExport("QZ_INIT", 0, [launchArgs] { return qznet::qzInit(launchArgs); });
    }

    void QZ_LOGIN()
    {
        guardedExport("QZ_LOGIN", [] { qznet::qzLogin(); });
    }

    void QZ_UPLOAD_ROLE(const char* roleJson)
    {
        guardedExport("QZ_UPLOAD_ROLE", [roleJson] { qznet::qzUploadRole(roleJson); });
    }

    void QZ_PAY(const char* orderJson)
    {
        guardedExport("QZ_PAY", [orderJson] { qznet::qzPay(orderJson); });
    }

    void QZ_REPORT_CHAT(const char* chatJson)
    {
        guardedExport("QZ_REPORT_CHAT", [chatJson] { qznet::qzReportChat(chatJson); });
    }

    void QZ_UIC_FILTER(const char* text, int scene)
    {
        guardedExport("QZ_UIC_FILTER", [text, scene] { qznet::qzUicFilter(text, scene); });
    }

    void QZ_GET_FENLI_INFO()
    {
        guardedExport("QZ_GET_FENLI_INFO", [] { qznet::qzGetFenliInfo(); });
    }

    void QZ_REPORT_FENLI()
    {
        guardedExport("QZ_REPORT_FENLI", [] { qznet::qzReportFenli(); });
    }

    void QZ_ReportProcess(int step)
    {
        guardedExport("QZ_ReportProcess", [step] { qznet::qzReportProcess(step); });
    }

    void QZ_USER_BIND_PHONE()
    {
        guardedExport("QZ_USER_BIND_PHONE", [] { qznet::qzUserBindPhone(); });
    }

    void QZ_USER_BIND_PHONE_STATUS()
    {
        guardedExport("QZ_USER_BIND_PHONE_STATUS", [] { qznet::qzUserBindPhoneStatus(); });
    }

    int QZ_OPENDFL_DLG(const char* key, int width, int height)
    {
        return guardedExport("QZ_OPENDFL_DLG", 0,
                             [key, width, height] { return qznet::qzOpenDflDlg(key, width, height); });
    }

    void QZ_EXIT()
    {
        guardedExport("QZ_EXIT", [] { qznet::qzExit(); });
    }

    const char* QZ_GET_CHANNEL()
    {
        return guardedExport("QZ_GET_CHANNEL", qznet::sChannel.c_str(), [] { return qznet::qzGetChannel(); });
    }

    std::string QZ_GET_BRUME_TICKET()
    {
        return guardedExport("QZ_GET_BRUME_TICKET", std::string(),
                             [] { return qznet::qzStorefrontDisabled("QZ_GET_BRUME_TICKET"); });
    }

    std::string QZ_BRUME_TICKET_RESPONSE()
    {
        return guardedExport("QZ_BRUME_TICKET_RESPONSE", std::string(),
                             [] { return qznet::qzStorefrontDisabled("QZ_BRUME_TICKET_RESPONSE"); });
    }

    std::string QZ_GET_BRUMEID()
    {
        return guardedExport("QZ_GET_BRUMEID", std::string(),
                             [] { return qznet::qzStorefrontDisabled("QZ_GET_BRUMEID"); });
    }

    // A second name of the same entry point.
    std::string QZ_BRUME_OPEN_PAY() __attribute__((alias("QZ_GET_BRUMEID")));
}
