#pragma once

// The result dispatchers: every export reports through its own. Each copies its texts, hands
// the copies to the registered callback (sCallback) and logs the result.
//
// - initCallBack logs its name first, even with no callback, then logs and calls.
// - The others call first, then log, and write nothing when no callback is registered.
// - exitCallBack and userBindPhoneStatusCallBack always pass code 0; only initCallBack
//   passes a channel, the others pass the empty text. No text handed on is ever null.
// - The callback runs on the calling thread and must return normally.

#include <string_view>

namespace qznet
{

void initCallBack(int code, std::u16string_view msg, std::u16string_view data, std::u16string_view channel);
void loginCallBack(int code, std::u16string_view msg, std::u16string_view data);
void roleCallBack(int code, std::u16string_view msg, std::u16string_view data);
void payCallBack(int code, std::u16string_view msg, std::u16string_view data);
void exitCallBack(std::u16string_view msg, std::u16string_view data);
void userBindPhoneCallBack(int code, std::u16string_view msg, std::u16string_view data);
void userBindPhoneStatusCallBack(std::u16string_view msg, std::u16string_view data);
void chatCallBack(int code, std::u16string_view msg, std::u16string_view data);
void uicFilterCallBack(int code, std::u16string_view msg, std::u16string_view data);
void fenliInfoCallBack(int code, std::u16string_view msg, std::u16string_view data);
void fenliReportCallBack(int code, std::u16string_view msg, std::u16string_view data);

} // namespace qznet
