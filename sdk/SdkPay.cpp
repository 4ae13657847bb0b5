// QZ_PAY: the order's checks, its completion with the user id and the common fields, and the
// make_order request whose order data goes on to the channel pay flow.
#include "sdk/SdkExports.h"

#include "sdk/ApiClient.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelPay.h"
#include "sdk/LaunchParams.h"
#include "sdk/SdkCallbacks.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>

namespace qznet
{

namespace
{

void payFail(std::u16string_view message)
{
    payCallBack(200, message, u"");
}

JsonObject payParse(const std::string& text)
{
    // Like the shape test, the parse looks no further than the object's end ("{}x" parses).
    return JsonObject(cJSON_ParseWithLengthOpts(text.data(), text.size(), nullptr, false));
}

// A text member of the request (case ignored, first match); empty when it is no text.
std::string payRequestText(const cJSON* request, const char* name)
{
    const cJSON* item = cJSON_GetObjectItem(request, name);
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
}

// The hall's order extras of channel 1, as the "ext" text of the request.
void payAddHallExt(cJSON* request)
{
    const JsonObject ext(cJSON_CreateObject());
    if (!ext)
        return;
    const auto copy = [&](const char* target, const char* source)
    {
        const std::string value = payRequestText(request, source);
        if (!value.empty())
            cJSON_AddStringToObject(ext.get(), target, value.c_str());
    };
    copy("openid", "id");
    copy("openkey", "key");
    const std::string pf = payRequestText(request, "pf");
    cJSON_AddStringToObject(ext.get(), "pf", pf.empty() ? "krgame" : pf.c_str());
    copy("pfkey", "pfkey");
    copy("count", "count");
    copy("product_url", "product_url");
    copy("product_name", "product_name");
    copy("product_desc", "product_desc");
    const std::string text = unformattedJson(ext.get());
    if (const cJSON* old = cJSON_GetObjectItem(request, "ext"))
        cJSON_Delete(cJSON_DetachItemViaPointer(request, const_cast<cJSON*>(old)));
    cJSON_AddStringToObject(request, "ext", text.c_str());
}

// Replaces the first "user_id" (case ignored) in place, or adds one at the end.
bool paySetUserId(cJSON* order, const std::string& userId)
{
    cJSON* text = cJSON_CreateString(userId.c_str());
    if (!text)
        return false;
    text->string = static_cast<char*>(cJSON_malloc(sizeof "user_id"));
    if (!text->string)
    {
        cJSON_Delete(text);
        return false;
    }
    std::memcpy(text->string, "user_id", sizeof "user_id");
    cJSON* existing = cJSON_GetObjectItem(order, "user_id");
    if (existing ? cJSON_ReplaceItemViaPointer(order, existing, text) : cJSON_AddItemToArray(order, text))
        return true;
    cJSON_Delete(text);
    return false;
}

} // namespace

std::u16string checkPayFields(const cJSON* order)
{
    for (const char* key : {"cp_product_id", "server_id", "server_name", "role_id", "role_name", "role_level",
                            "product_name", "product_desc", "amount", "count", "notify_url"})
        if (!cJSON_HasObjectItem(order, key))
            return utf8ToWide(std::string_view(std::string("调用QZ_PAY()缺少必须参数:") + key));
    const cJSON* amount = cJSON_GetObjectItem(order, "amount");
    if (cJSON_IsString(amount) || cJSON_IsNumber(amount))
    {
        const double value = cJSON_IsString(amount)
                                 ? std::strtod(amount->valuestring ? amount->valuestring : "", nullptr)
                                 : amount->valuedouble;
        // NaN (from the text "nan") is not above 0 either.
        if (!(value > 0))
            return u"调用QZ_PAY()时下单金额需大于0";
    }
    if (isEmptyValue(order, "product_name"))
        return u"调用QZ_PAY()时如下参数: product_name 不能为空";
    return {};
}

void qzPay(const char* orderJson)
{
    const std::string text = ensureUtf8(orderJson ? orderJson : "");
    writeLog("QZ_PAY-----" + text);
    if (text.empty())
        return payFail(u"充值失败，无效的订单参数");
    if (!isJsonObjectText(text))
        return payFail(u"充值失败，无效的订单参数！");
    if (!sIsLogined)
        return payFail(u"充值失败，请先登录游戏");
    writeLog("QZ_PAY-----11");
    const JsonObject checked = payParse(text);
    if (!checked)
        return payFail(u"充值失败，JSON解析错误");
    writeLog("QZ_PAY-----12");
    if (const std::u16string reason = checkPayFields(checked.get()); !reason.empty())
        return payFail(u"充值失败，" + reason);
    writeLog("QZ_PAY-----13");
    const std::unique_ptr<char[]> common = buildCommonParams();

    const JsonObject order = payParse(text);
    if (!order)
        return payFail(u"充值失败，JSON解析错误");
    if (!sUserId.empty())
    {
        if (!paySetUserId(order.get(), sUserId))
            return payFail(u"充值失败，未获取到user_id，请先调用QZ_LOGIN");
    }
    else
    {
        const cJSON* userId = cJSON_GetObjectItem(order.get(), "user_id");
        if (!cJSON_IsString(userId) || !userId->valuestring || !userId->valuestring[0])
            return payFail(u"充值失败，未获取到user_id，请先调用QZ_LOGIN");
    }
    reportSdkStep("50");

    // Only the common text is parameter text: the order's members go in whole, so a value
    // holding "&" or "=" can neither be cut nor add fields.
    const JsonObject request = paramsToJson(common ? common.get() : "");
    if (!request)
        return payFail(u"下单失败");
    for (const cJSON* member = order->child; member; member = member->next)
        if (member->string)
            cJSON_AddStringToObject(request.get(), member->string, paramValueText(member).c_str());
    if (sChannelID == KRGameChannelID)
        payAddHallExt(request.get());
    const std::string replyText = ApiClient("pay", "make_order", request.get());

    const JsonObject reply = payParse(replyText);
    const cJSON* code = cJSON_GetObjectItem(reply.get(), "code");
    if (!reply || !cJSON_IsNumber(code))
        return payFail(u"下单失败");
    if (code->valueint != 0)
    {
        const cJSON* msg = cJSON_GetObjectItem(reply.get(), "msg");
        payCallBack(
            code->valueint,
            utf8ToWide(std::string_view(cJSON_IsString(msg) && msg->valuestring ? msg->valuestring : "")),
            u"");
        return;
    }
    const cJSON* data = cJSON_GetObjectItem(reply.get(), "data");
    if (!data)
        return payFail(u"下单失败");
    writeLog("--------------------------------");
    writeLog(jsonToParams(data));
    reportSdkStep("60");

    const JsonObject launch = paramsToJson(sChannelData);
    startChannelPay(launch.get(), data);
}

} // namespace qznet
