#pragma once

// The channel pay flow: what happens to an order once the SDK server has created it.
//
// - startChannelPay runs on the thread that called QZ_PAY and blocks it while a pay window
//   is open (the popup's modal loop runs there).
// - Only channel 11 reports to the game; every other route ends silently, after its log line,
//   whether it opened its page or not.
// - The payment library is bound on every window route and never released here (QZ_EXIT
//   closes its windows).
// - onTarnPayStatus may run on any thread: it only logs.

#include <cstdint>
#include <string>

struct cJSON;

namespace qznet
{

// launch: sChannelData split into text members; data: the make_order reply's "data".
void startChannelPay(const cJSON* launch, const cJSON* data);
// The status callback handed to the Tarn pay SDK.
void onTarnPayStatus(uint32_t dwTicket, int iOderStatus, int iPayChanel);
// Fen as yuan text without trailing zeros: 1050 gives "10.5"; negative counts as 0.
std::string centsToYuanText(int fen);

// The hall's pay dialog command of channel 1, cut to 1023 UTF-16 units.
std::u16string hallPayCommand(const std::string& origin, const std::string& encodedParam);

} // namespace qznet
