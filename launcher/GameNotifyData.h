#pragma once

// The record that tells the platform's client program that the game has ended: sent by
// WM_COPYDATA with the data tag 1, as the launcher's exit notice and its window's close.

#include <cstddef>
#include <cstdint>

namespace launcher
{

struct GameNotifyData
{
    int32_t gameId = 0;
    // UTF-16, zero-filled after the text.
    char16_t text[260] = {};
    int32_t status = 0;
};

static_assert(sizeof(GameNotifyData) == 528, "GameNotifyData is 528 bytes on the wire");
static_assert(offsetof(GameNotifyData, gameId) == 0);
static_assert(offsetof(GameNotifyData, text) == 4);
static_assert(offsetof(GameNotifyData, status) == 524);

// The copy-data tag of a GameNotifyData.
constexpr uint32_t kGameNotifyDataTag = 1;

// gameId, the text "1" and status 1: the one form the launcher sends.
GameNotifyData MakeGameNotifyData(int32_t gameId);

} // namespace launcher
