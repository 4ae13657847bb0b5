// QZ_USER_BIND_PHONE, QZ_USER_BIND_PHONE_STATUS and QZ_OPENDFL_DLG: pages opened for the
// player, in a payment popup or in the game hall's own dialog.
#include "sdk/SdkExports.h"

#include "platform/shellopen/ShellOpen.h"
#include "sdk/PayWindowLibrary.h"
#include "sdk/SdkCallbacks.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <string>

namespace qznet
{

void qzUserBindPhone()
{
    if (sBindPhoneUrl.empty())
    {
        writeLog("user_bind_phone_url is empty, skip loading LORIMPay.dll");
        userBindPhoneCallBack(200, u"绑定手机URL为空", u"");
        return;
    }
    void* module = loadPayWindowLibrary();
    writeLog("hModule  name:" + payWindowModulePath(module));
    ShowDuiLibWindowFunction show = payShowFunction(module);
    if (!show)
    {
        // No popup was shown: the page did not open.
        userBindPhoneCallBack(200, u"绑定手机地址打开失败", u"");
        return;
    }
    const std::u16string url = utf8ToWide(sBindPhoneUrl);
    show(url.c_str(), u"绑定手机号", 900, 537);
    userBindPhoneCallBack(0, u"绑定手机地址已打开", u"");
}

void qzUserBindPhoneStatus()
{
    if (!sBindPhoneUrl.empty())
    {
        userBindPhoneStatusCallBack(u"绑定手机号已开启", u"");
        return;
    }
    writeLog("user_bind_phone_url is empty, skip loading bind phone icon");
    userBindPhoneCallBack(200, u"绑定手机号未开启", u"");
}

std::u16string composeDflAddress(const std::u16string& caption, int width, int height,
                                 const std::string& origin, const std::string& key)
{
    std::u16string address = u"krgameprotocol:///openembedwebdialog Caption=" + caption + u" Width=" +
                             utf8ToWide(std::to_string(width)) + u" Height=" +
                             utf8ToWide(std::to_string(height)) + u" New=1 Url=" + utf8ToWide(origin) +
                             u"/dafenli2/#/" + ansiToWide(key);
    // The formatter's room: 1024 units with the terminator.
    if (address.size() > kDflAddressMaxUnits)
        address.resize(kDflAddressMaxUnits);
    return address;
}

int qzOpenDflDlg(const char* key, int width, int height)
{
    if (CloseAllWindowFunction close = payCloseFunction(loadPayWindowLibrary()))
        close();
    if (!key || !*key)
    {
        writeLog("QZ_OPENDFL_DLG, EMPTY msg!");
        return 0;
    }
    const auto caption = sDflPrivilegeCaptions.find(key);
    if (caption == sDflPrivilegeCaptions.end())
    {
        writeLog(std::string("QZ_OPENDFL_DLG, INVALID msg:") + ensureUtf8(key));
        return 0;
    }
    const std::string origin = sdkHallPageOrigin();
    if (origin.empty())
    {
        writeLog("QZ_OPENDFL_DLG: no \"sdk_hall_page_origin\" setting; nothing is opened");
        return 0;
    }
    const std::string address = wideToUtf8(composeDflAddress(caption->second, width, height, origin, key));
    writeLog("QZ_OPENDFL_DLG, ShellExecute:" + address);
    ax::ShellOpen::open(address);
    return 0;
}

} // namespace qznet
