#include "sdk/SdkCallbacks.h"

#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <string>

namespace qznet
{

namespace
{

// The dispatcher's own copies: the callback's pointers stay valid until it returns.
struct ResultTexts
{
    std::u16string api, msg, data, channel;
};

bool deliver(const ResultTexts& texts, int code)
{
    const QzCallback callback = sCallback;
    if (!callback)
        return false;
    callback(texts.api.c_str(), code, texts.msg.c_str(), texts.data.c_str(), texts.channel.c_str());
    return true;
}

// The six lines after the call; the last one begins with lastPrefix.
void logLongForm(std::string_view name, const ResultTexts& texts, int code, std::string_view lastPrefix)
{
    const std::string n(name);
    const std::string codeText = std::to_string(code);
    const std::string data = wideToUtf8(texts.data);
    writeLog(n + " type:回调给游戏type-----" + wideToUtf8(texts.api));
    writeLog(n + " code:回调给游戏code-----" + codeText);
    writeLog(n + " msg:回调给游戏msg-----" + wideToUtf8(texts.msg));
    writeLog(n + " data:回调给游戏data----" + data);
    writeLog(n + " channel:回调给游戏channel-----");
    writeLog(std::string(lastPrefix) + ":" + codeText + data);
}

void callThenLogLong(std::string_view name, std::u16string_view api, int code, std::u16string_view msg,
                     std::u16string_view data, std::string_view lastPrefix)
{
    const ResultTexts texts{std::u16string(api), std::u16string(msg), std::u16string(data), {}};
    if (deliver(texts, code))
        logLongForm(name, texts, code, lastPrefix);
}

// One line after the call: name + " code:" + code + " msg:" + msg, and " data:" + data when asked.
void callThenLogShort(std::string_view name, std::u16string_view api, int code, std::u16string_view msg,
                      std::u16string_view data, bool withData)
{
    const ResultTexts texts{std::u16string(api), std::u16string(msg), std::u16string(data), {}};
    if (!deliver(texts, code))
        return;
    std::string line = std::string(name) + " code:" + std::to_string(code) + " msg:" + wideToUtf8(texts.msg);
    if (withData)
        line += " data:" + wideToUtf8(texts.data);
    writeLog(line);
}

} // namespace

void initCallBack(int code, std::u16string_view msg, std::u16string_view data, std::u16string_view channel)
{
    writeLog("initCallBack-----");
    if (!sCallback)
        return;
    const ResultTexts texts{u"QZ_INIT", std::u16string(msg), std::u16string(data), std::u16string(channel)};
    writeLog("qz_callback------");
    writeLog("initCallBack type:回调给游戏type-----" + wideToUtf8(texts.api));
    writeLog("initCallBack code:回调给游戏code-----" + std::to_string(code));
    writeLog("initCallBack msg:回调给游戏msg-----" + wideToUtf8(texts.msg));
    writeLog("initCallBack data:回调给游戏data----" + wideToUtf8(texts.data));
    writeLog("initCallBack channel:回调给游戏channel-----" + wideToUtf8(texts.channel));
    deliver(texts, code);
}

void loginCallBack(int code, std::u16string_view msg, std::u16string_view data)
{
    callThenLogLong("loginCallBack", u"QZ_LOGIN", code, msg, data, "loginCallBack");
}

void roleCallBack(int code, std::u16string_view msg, std::u16string_view data)
{
    callThenLogLong("roleCallBack", u"QZ_UPLOAD_ROLE", code, msg, data, "roleCallBack");
}

void payCallBack(int code, std::u16string_view msg, std::u16string_view data)
{
    callThenLogLong("payCallBack", u"QZ_PAY", code, msg, data, "payCallBack");
}

void exitCallBack(std::u16string_view msg, std::u16string_view data)
{
    callThenLogLong("exitCallBack", u"QZ_EXIT", 0, msg, data, "QZ_EXIT");
}

void userBindPhoneCallBack(int code, std::u16string_view msg, std::u16string_view data)
{
    callThenLogLong("userBindPhoneCallBack", u"QZ_USER_BIND_PHONE", code, msg, data, "userBindPhoneCallBack");
}

void userBindPhoneStatusCallBack(std::u16string_view msg, std::u16string_view data)
{
    callThenLogLong("userBindPhoneStatusCallBack", u"QZ_USER_BIND_PHONE_STATUS", 0, msg, data,
                    "userBindPhoneStatusCallBack");
}

void chatCallBack(int code, std::u16string_view msg, std::u16string_view data)
{
    callThenLogShort("chatCallBack", u"QZ_REPORT_CHAT", code, msg, data, false);
}

void uicFilterCallBack(int code, std::u16string_view msg, std::u16string_view data)
{
    callThenLogShort("uicFilterCallBack", u"QZ_UIC_FILTER", code, msg, data, true);
}

void fenliInfoCallBack(int code, std::u16string_view msg, std::u16string_view data)
{
    callThenLogShort("fenliInfoCallBack", u"QZ_GET_FENLI_INFO", code, msg, data, true);
}

void fenliReportCallBack(int code, std::u16string_view msg, std::u16string_view data)
{
    callThenLogShort("fenliReportCallBack", u"QZ_REPORT_FENLI", code, msg, data, true);
}

} // namespace qznet
