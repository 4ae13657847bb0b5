#pragma once

// The bodies of the SDK's exports: start-up, login, role reports, the reports and queries.
// QzNetExports.cpp puts them under their C names and keeps exceptions inside.
//
// - Everything runs on the thread that calls the exports and blocks it for the server
//   requests and the platform calls; each export reports through its own dispatcher
//   (SdkCallbacks.h) before it returns, as each one's comment says.
// - Texts handed in are read during the call only; null counts as the empty text. Narrow
//   texts that are not UTF-8 are read as GBK (ensureUtf8).
// - The state they read and write is SdkState.h's; the clock is SdkEnvironment.h's.

#include <string>

struct cJSON;

namespace qznet
{

// Detection, the channel's launch data and start-up, the step and device reports,
// init/index and one "QZ_INIT" result (Vesk's configuration failure adds one before it).
// The result carries no information.
int qzInit(const char16_t* launchArgs);
// user/login with the channel's login fields; on success the "QZ_LOGIN" result, the
// post-login hook, step "40" and the SDK's own event type 1 role report.
void qzLogin();
// One "QZ_UPLOAD_ROLE" result, except on channel 11 without the Pelora library.
void qzUploadRole(const char* roleJson);
void qzReportChat(const char* chatJson);
void qzUicFilter(const char* text, int scene);
void qzGetFenliInfo();
void qzReportFenli();
// The game step report; nothing is reported back.
void qzReportProcess(int step);
// The characters of sChannel, valid until it next changes.
const char* qzGetChannel();
// The storefront entry points of this build: one log line naming the export, then "false".
std::string qzStorefrontDisabled(const char* exportName);

// The phone-binding page in a payment popup ("绑定手机号", 900 by 537) while it is open, then
// one "QZ_USER_BIND_PHONE" result: 200 without an address or without the popup library.
void qzUserBindPhone();
// One result: "QZ_USER_BIND_PHONE_STATUS" 0 with an address, else "QZ_USER_BIND_PHONE" 200.
void qzUserBindPhoneStatus();
// Closes the open popups, then asks the game hall to open the privilege page of `key` (one of
// sDflPrivilegeCaptions, matched exactly); reports nothing, answers 0.
int qzOpenDflDlg(const char* key, int width, int height);
// The privilege dialog's command, cut to kDflAddressMaxUnits.
inline constexpr size_t kDflAddressMaxUnits = 1023;
std::u16string composeDflAddress(const std::u16string& caption, int width, int height,
                                 const std::string& origin, const std::string& key);
// The automatic logout report, the popups closed, the channel's own exit step; reports nothing
// itself.
void qzExit();

// The order's checks and make_order; on success the channel pay flow (ChannelPay.h), which
// alone decides whether anything more is reported. Every failure up to the order's creation
// gives one "QZ_PAY" result.
void qzPay(const char* orderJson);
// The first failing order check as its message (without "充值失败，"); empty when all pass.
std::u16string checkPayFields(const cJSON* order);

// The local hour is 20 or 21 (the minors' play window of channel 11).
bool isMinorPlayTime();
// The SDK's own role body: the role text when it is a JSON object, else the ten
// placeholders; "event_type" moved to the end as `eventType`, "user_id" refreshed when the
// SDK has one. Empty when it cannot be printed.
std::string buildAutoRoleJson(const std::string& eventType, const std::string& roleText);
// Copies the request's text member `source` (case ignored, first match) into `loginData`
// as `target`; nothing when it is missing or no text.
void copyLoginField(const cJSON* request, cJSON* loginData, const char* target, const char* source);
// The first failing role check as its message (without "上报失败，"); empty when all pass.
std::string checkRoleFields(const cJSON* role);
// The key (case ignored) holds the empty text or a number whose integer value is 0.
bool isEmptyValue(const cJSON* object, const char* key);

} // namespace qznet
