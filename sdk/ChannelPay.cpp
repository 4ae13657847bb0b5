#include "sdk/ChannelPay.h"

#include "platform/libloader/LibraryLoader.h"
#include "platform/shellopen/ShellOpen.h"
#include "sdk/ApiClient.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/LaunchParams.h"
#include "sdk/PayWindowLibrary.h"
#include "sdk/SdkCallbacks.h"
#include "sdk/SdkEnvironment.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <cjson/cJSON.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qznet
{

namespace
{

// The Tarn pay SDK's pay call, with the status callback's Windows convention collapsed to C.
using TarnPayStatusCallback = void (*)(uint32_t, int, int);
using TarnPayFunction = uint32_t (*)(const TarnPayRequest*, TarnPayResponse*, TarnPayStatusCallback);

// The room of the request's id fields and of its description, without the terminator.
constexpr size_t kTarnIdUnits = 39;
constexpr size_t kTarnDescriptionUnits = 399;

const char* channelPayText(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItem(object, name);
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : nullptr;
}

// "chid=2" after "?" or "&", for the micro client's pay page.
std::string withMicroClientChannel(const std::string& address, const char* label)
{
    if (!sIsMicroClient)
        return address;
    std::string out = address + (address.find('?') != std::string::npos ? "&" : "?") + "chid=2";
    writeLog(label + out);
    return out;
}

// UTF-8 into a zero-terminated UTF-16 field of `room` + 1 units, cut to `room` units; a pair
// is never split at the cut.
void fillTarnField(char16_t* field, size_t room, const std::string& text)
{
    std::u16string wide = utf8ToWide(std::string_view(text));
    if (wide.size() > room)
    {
        wide.resize(room);
        if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF)
            wide.pop_back();
    }
    std::memcpy(field, wide.data(), wide.size() * sizeof(char16_t));
    field[wide.size()] = u'\0';
}

// The pay window of the window routes: bound now (the loader keeps it), shown at the size.
void showPayWindow(void* module, const std::string& address, int width, int height)
{
    ShowDuiLibWindowFunction show = payShowFunction(module);
    if (!show)
        return;
    reportSdkStep("70");
    const std::u16string url = utf8ToWide(std::string_view(address));
    show(url.c_str(), u"支付", width, height);
}

void logPayWindowModule(void* module, const char* label)
{
    writeLog(label + payWindowModulePath(module));
}

void hallPay(const cJSON* launch, const cJSON* ext)
{
    const JsonObject param(cJSON_CreateObject());
    if (!param)
        return;
    cJSON_AddStringToObject(param.get(), "action", "buy");
    const std::pair<const char*, const cJSON*> members[] = {
        {"sandbox", cJSON_GetObjectItem(ext, "sandbox")},
        {"appid", cJSON_GetObjectItem(ext, "channel_appid")},
        {"goodstokenurl", cJSON_GetObjectItem(ext, "url_params")},
        {"openid", cJSON_GetObjectItem(launch, "id")},
        {"openkey", cJSON_GetObjectItem(launch, "key")},
    };
    for (const auto& [name, source] : members)
        if (source)
            cJSON_AddItemToObject(param.get(), name, cJSON_Duplicate(source, true));
    const std::string json = unformattedJson(param.get());
    writeLog("start pay11:" + json);
    char* encoded = urlEncodeMarks(json.c_str());
    if (!encoded)
    {
        writeLog("startChannelPay: the hall's pay parameter of " + std::to_string(json.size()) +
                 " bytes cannot be encoded");
        return;
    }
    const std::string encodedText(encoded);
    std::free(encoded);
    // The encoded parameter carries the open key: the log shows the masked one's form.
    char* maskedEncoded = urlEncodeMarks(maskCredentials(json).c_str());
    const std::string maskedText = maskedEncoded ? maskedEncoded : "";
    std::free(maskedEncoded);
    writeLog("start pay11msg:" + maskedText);
    const std::string origin = sdkHallPayOrigin();
    if (origin.empty())
    {
        writeLog("startChannelPay: no \"sdk_hall_pay_origin\" setting; the hall's pay page is not opened");
        return;
    }
    const std::string command = wideToUtf8(hallPayCommand(origin, encodedText));
    reportSdkStep("70");
    writeLog("ShellExecute:" + wideToUtf8(hallPayCommand(origin, maskedText)));
    ax::ShellOpen::open(command);
}

void tarnLauncherPay(const std::string& urlParams)
{
    const std::string address = withMicroClientChannel(urlParams, "GameTarn 微端: 追加 chid=2 -> ");
    writeLog("start pay11:" + address);
    void* module = LoadTarnDll();
    if (!module)
    {
        writeLog("load dll failed...");
        return;
    }
    writeLog("start pay222:" + address);
    if (!ax::LibraryLoader::findExport(module, "TR_OpenPayUrl"))
        return;
    writeLog("start pay333:" + address);
    TarnOpenPayUrl(address);
}

void moskelPay(const std::string& urlParams)
{
    writeLog("-----------MKChannelID---------url_params");
    writeLog("start pay11:url" + urlParams);
    writeLog("start pay11:UserId" + sMoskelUserId);
    void* module = LoadMoskelDll();
    if (!module)
    {
        writeLog("PAY---load dll failed...");
        return;
    }
    if (!ax::LibraryLoader::findExport(module, "MK_OpenPayUrl"))
        return;
    reportSdkStep("70");
    MK_OpenPayUrlCall(urlParams, sMoskelUserId);
}

struct WindowRoute
{
    int width;
    int height;
    const char* moduleLabel; // null: the path is not logged
    const char* channelLine;
    const char* addressLabel;
};

bool windowRoute(int channel, WindowRoute& route)
{
    constexpr const char* kModule = "hModule  name:";
    constexpr const char* kAddress = "-----------url_params---------url_params";
    switch (channel)
    {
    case TaVuChannelID:
        route = {800, 600, kModule, "-----------TaVuChannelID---------url_params", kAddress};
        return true;
    case BrevikCnChannelID:
    case PlimoPcChannelID:
    case VeskPcChannelID:
        route = {800, 600, kModule, "-----------BrevikCnChannelID---------url_params", kAddress};
        return true;
    case ZentPcChannelID:
        route = {800, 600, kModule, "-----------ZentPcChannelID---------url_params", kAddress};
        return true;
    case GamedorbChannelID:
    case GameyelpChannelID:
        route = {800, 600, kModule, "-----------Gamedorb/GameyelpChannelID---------url_params", kAddress};
        return true;
    case SorinPcChannelID:
        route = {680, 600, "Sorin hModule name:", "SorinPcChannelID pay url_params",
                 "SorinPcChannelID pay url:"};
        return true;
    case GameruloPcChannelID:
        route = {660, 450, nullptr, "GameruloPcChannelID pay url_params", "GameruloPcChannelID pay url:"};
        return true;
    case GamekestaPcChannelID:
        route = {761, 490, nullptr, "GamekestaPcChannelID pay url_params", "GamekestaPcChannelID pay url:"};
        return true;
    case GamevimoPcChannelID:
        route = {600, 460, nullptr, "GamevimoPcChannelID pay url_params", "GamevimoPcChannelID pay url:"};
        return true;
    default:
        return false;
    }
}

void windowPay(const WindowRoute& route, const std::string& urlParams)
{
    void* module = loadPayWindowLibrary();
    if (route.moduleLabel)
        logPayWindowModule(module, route.moduleLabel);
    writeLog(route.channelLine);
    writeLog(route.addressLabel + urlParams);
    showPayWindow(module, urlParams, route.width, route.height);
}

void tarnEnginePay(const std::string& urlParams)
{
    void* module = loadPayWindowLibrary();
    logPayWindowModule(module, "hModule  name:");
    writeLog("-----------GameTarnPLUChannelID---------url_params");
    const std::string address = withMicroClientChannel(urlParams, "GameTarnPLU 微端: 追加 chid=2 -> ");
    writeLog("-----------url_params---------url_params" + address);
    showPayWindow(module, address, 800, 600);
}

// A text member into a request field; false (after the missing line) when there is none.
bool tarnTextField(const cJSON* object, const char* name, char16_t* field, size_t room, const char* missing,
                   const char* label, const char* done)
{
    const char* value = channelPayText(object, name);
    if (!value)
    {
        writeLog(missing);
        return false;
    }
    writeLog(label + std::string(value));
    fillTarnField(field, room, value);
    writeLog(done);
    return true;
}

void tarnSdkPay(const cJSON* data, const cJSON* ext, const std::string& urlParams)
{
    writeLog("订单生成------------------: ");
    TarnPayRequest request;
    if (!tarnTextField(data, "order_id", request.orderId, kTarnIdUnits,
                       "错误：在 JSON 数据中未找到 'order_id'。", "orderId: ", "订单 ID 设置成功。"))
        return;
    const cJSON* amount = cJSON_GetObjectItem(ext, "amount");
    if (!amount)
    {
        writeLog("错误：在 JSON 数据中未找到 'amount'。");
        return;
    }
    double fen = 0;
    if (cJSON_IsString(amount))
    {
        fen = std::strtod(amount->valuestring ? amount->valuestring : "", nullptr);
        writeLog("amount (string): " + paramValueText(amount));
    }
    else if (cJSON_IsNumber(amount))
    {
        fen = amount->valuedouble;
        writeLog("amount (number): " + paramValueText(amount));
    }
    else
    {
        writeLog("错误：'amount' 既不是字符串也不是数字。");
        return;
    }
    if (!(std::trunc(fen) >= INT32_MIN && std::trunc(fen) <= INT32_MAX))
    {
        writeLog("startChannelPay: the Tarn amount \"" + paramValueText(amount) +
                 "\" is outside the fen range");
        return;
    }
    request.amount = static_cast<int32_t>(fen);
    writeLog("金额设置成功，金额（分）： " + std::to_string(request.amount));
    request.createTime =
        std::chrono::duration_cast<std::chrono::seconds>(wallClockNow().time_since_epoch()).count();
    writeLog("订单创建时间设置成功。");
    if (!tarnTextField(ext, "user_id", request.userId, kTarnIdUnits, "错误：在 JSON 数据中未找到 'user_id'。",
                       "userId: ", "用户 ID 设置成功。") ||
        !tarnTextField(ext, "product_id", request.productId, kTarnIdUnits,
                       "错误：在 JSON 数据中未找到 'product_id'。", "productId: ", "商品 ID 设置成功。"))
        return;
    const char* description = channelPayText(ext, "product_desc");
    if (description && *description)
        writeLog("productDescription: " + std::string(description));
    else
    {
        writeLog("警告：'product_desc' 未找到或为空，将使用默认值。");
        description = "";
    }
    fillTarnField(request.productDescription, kTarnDescriptionUnits, description);
    writeLog("商品描述设置成功。");

    auto pay = reinterpret_cast<TarnPayFunction>(sSdkTarnFunctions.SDKTarn_Pay);
    if (!pay)
    {
        writeLog("startChannelPay: SDKTarn_Pay is not bound (the Tarn pay SDK did not start); no pay page");
        return;
    }
    auto response = std::make_unique<TarnPayResponse>();
    writeLog("调用 pSDKTarn_Pay...");
    const uint32_t ticket = pay(&request, response.get(), &onTarnPayStatus);
    writeLog("pSDKTarn_Pay 调用完成。dwTicket: " + std::to_string(ticket));
    writeLog("orderResponse.nErrno: " + std::to_string(response->nErrno));
    if (response->nErrno != 0)
    {
        writeLog("订单生成失败，错误码: " + std::to_string(response->nErrno));
        return;
    }
    writeLog("订单生成成功，订单号(dwTicket): " + std::to_string(ticket));
    // The library's link is read within its field, terminated or not.
    constexpr size_t kLinkUnits = sizeof(response->qrCodeUrl) / sizeof(char16_t);
    size_t length = 0;
    while (length < kLinkUnits && response->qrCodeUrl[length])
        ++length;
    const std::string link = wideToUtf8(std::u16string(response->qrCodeUrl, length));
    writeLog("支付二维码链接: " + link);
    const std::string encoded = urlEncodeAlnum(link);
    writeLog("支付二维码链接编码后: " + encoded);
    const std::string address = urlParams + encoded;
    writeLog("最终的支付链接: " + address);
    void* module = loadPayWindowLibrary();
    writeLog("-----------url_params---------url_params" + address);
    showPayWindow(module, address, 800, 600);
}

// A member's text for channel 11's log: numbers in decimal, a missing member as "NULL".
std::string peloraItemText(const cJSON* item)
{
    return item ? paramValueText(item) : "NULL";
}

// The amount in fen; false when it does not fit an int.
bool peloraFen(const cJSON* amount, int& fen)
{
    if (cJSON_IsNumber(amount))
    {
        const double rounded = std::floor(amount->valuedouble + 0.5);
        if (!(rounded >= INT_MIN && rounded <= INT_MAX))
            return false;
        fen = static_cast<int>(rounded);
        return true;
    }
    const char* text = cJSON_IsString(amount) && amount->valuestring ? amount->valuestring : "";
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    fen = static_cast<int>(value);
    return true;
}

void peloraPayRoute(const cJSON* data)
{
    const cJSON* orderId = cJSON_GetObjectItem(data, "order_id");
    const cJSON* amount = cJSON_GetObjectItem(data, "amount");
    writeLog("Pelora PC PAY: orderIdItem=" + peloraItemText(orderId) +
             " amountItem=" + peloraItemText(amount));
    int fen = 0;
    if (!orderId || !amount)
    {
        writeLog("Pelora PC PAY: missing order_id or amount");
        payCallBack(200, u"支付失败，参数错误", u"");
        return;
    }
    if (!peloraFen(amount, fen))
    {
        writeLog("Pelora PC PAY: amount \"" + peloraItemText(amount) + "\" is outside the fen range");
        payCallBack(200, u"支付失败，参数错误", u"");
        return;
    }
    const std::string order = paramValueText(orderId);
    const std::string yuan = centsToYuanText(fen);
    writeLog("Pelora PC PAY: orderId=" + order + " money_yuan=" + yuan);
    peloraDllManager& manager = peloraDllManager::instance();
    if (!LoadpeloraDll())
    {
        writeLog("Pelora PC PAY: LoadDll failed");
        payCallBack(200, u"支付失败，加载SDK失败", u"");
        return;
    }
    writeLog(std::string("Pelora PC PAY: LoadDll ok, IsLoaded=") + (manager.module ? "1" : "0"));
    writeLog("Pelora PC PAY: GetSDK ok, calling Pay...");
    // Without a Pay export nothing is paid: that is no success.
    if (!ax::LibraryLoader::findExport(manager.sdk.module, "Pay"))
    {
        writeLog("Pelora PC PAY: the SDK has no Pay; nothing was called");
        payCallBack(200, u"支付失败，加载SDK失败", u"");
        return;
    }
    writeLog("Pelora PC PAY result: " + std::to_string(peloraPay(yuan, order)));
    reportSdkStep("70");
    // The SDK cannot tell the platform's result codes apart.
    payCallBack(0, u"支付成功", u"");
}

} // namespace

std::u16string hallPayCommand(const std::string& origin, const std::string& encodedParam)
{
    return hallDialogCommand(u"支付", 800, 680,
                             utf8ToWide(std::string_view(origin + "/pemopay/?param=" + encodedParam)));
}

void startChannelPay(const cJSON* launch, const cJSON* data)
{
    const char* extText = channelPayText(data, "ext");
    const JsonObject ext(extText ? cJSON_Parse(extText) : nullptr);
    const char* urlParams = cJSON_IsObject(ext.get()) ? channelPayText(ext.get(), "url_params") : nullptr;
    if (!urlParams)
    {
        writeLog(std::string("startChannelPay: ") +
                 (!extText                     ? "the order data has no text \"ext\""
                  : !cJSON_IsObject(ext.get()) ? "the order's \"ext\" is no JSON object"
                                               : "the order's \"ext\" has no text \"url_params\"") +
                 " (channel " + std::to_string(sChannelID) + ")");
        if (sChannelID == PeloraPcChannelID)
            peloraPayRoute(data);
        return;
    }
    writeLog("--------------------------------url_params");
    writeLog(urlParams);
    WindowRoute route;
    switch (sChannelID)
    {
    case KRGameChannelID:
        hallPay(launch, ext.get());
        break;
    case GameTarnChannelID:
        tarnLauncherPay(urlParams);
        break;
    case MKChannelID:
        moskelPay(urlParams);
        break;
    case BrumePcChannelID:
        writeLog(std::string("-----------url_params---------url_params") + urlParams);
        break;
    case GameTarnPLUChannelID:
        tarnEnginePay(urlParams);
        break;
    case GameTarnRgChannelID:
        tarnSdkPay(data, ext.get(), urlParams);
        break;
    case PeloraPcChannelID:
        peloraPayRoute(data);
        break;
    default:
        if (windowRoute(sChannelID, route))
            windowPay(route, urlParams);
        break;
    }
}

void onTarnPayStatus(uint32_t dwTicket, int iOderStatus, int iPayChanel)
{
    writeLog("支付状态回调 - 订单号(dwTicket): " + std::to_string(dwTicket));
    writeLog("支付状态(iOderStatus): " + std::to_string(iOderStatus));
    writeLog("支付渠道(iPayChanel): " + std::to_string(iPayChanel));
    if (iOderStatus == 1)
        writeLog("支付成功");
    else if (iOderStatus == 2)
        writeLog("支付失败");
    else if (iOderStatus == 6)
        writeLog("二维码失效");
}

std::string centsToYuanText(int fen)
{
    if (fen < 0)
        fen = 0;
    std::string text = std::to_string(fen / 100);
    const int rest = fen % 100;
    if (rest == 0)
        return text;
    std::string fraction = (rest < 10 ? "0" : "") + std::to_string(rest);
    while (fraction.size() > 1 && fraction.back() == '0')
        fraction.pop_back();
    return text + "." + fraction;
}

} // namespace qznet
