#pragma once

// The SDK's own text transforms: the request body "p" (scrambleRequest), the reply's "data"
// (unscrambleReply) and the "callback_key" of the init result. The first two use no key:
// base64url and a reordering that depends on the text's length only. The callback key adds
// the key constant K bytewise before a base64 encoding.
//
// - K is the setting "sdk_callback_key" (11 bytes), read when the library loads; without a
//   valid K both key functions give the empty text.
// - Nothing here fails or throws; every text is taken as bytes.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qznet
{

std::string base64UrlEncode(std::string_view bytes);
// Characters outside the base64url alphabet are skipped; leftover bits are dropped.
std::string base64UrlDecode(std::string_view text);
std::string base64Encode(std::string_view bytes);

std::string scrambleRequest(std::string_view json, std::string_view timeStamp);
std::string unscrambleReply(std::string_view scrambled, std::string_view timeStamp);

std::string joinKeyItems(const std::vector<std::string>& items);
std::string makeHallKey(std::string_view id, std::string_view key);
// The twelve items in their order: "0", channel, game id, game name, platform game id,
// package id, device id, computer name, SDK version twice, OS name, hall key.
std::string makeCallbackKey(const std::array<std::string, 12>& items);
// Item 12: makeHallKey of the launch data's "id" and "key" when the channel is "krgame".
std::string hallKeyItem();

constexpr size_t kCallbackKeyConstantBytes = 11;
// Takes K; anything but 11 bytes leaves no K.
void setCallbackKeyConstant(std::string_view constant);
bool hasCallbackKeyConstant();

} // namespace qznet
