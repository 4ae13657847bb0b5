#pragma once

// The SDK's process-wide state: module variables that start empty when the library loads,
// are filled by QZ_INIT, updated by QZ_LOGIN and QZ_UPLOAD_ROLE and read by every export.
//
// - No lock: the exports, their timers and their posted tasks all run on the thread that
//   calls the exports.
// - Readers take the current value at the moment of use.
// - releaseSdkState is the library's unload: it empties everything in the reverse order of
//   creation: the Pelora library manager, the bound payment window and launcher handles, the
//   hall client, the dispatcher registry, the texts.

#include "sdk/QzNetApi.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The game-hall WebSocket client of channel type 1.
class game_websocket_client;

namespace DllBase
{
// The Tarn game engine library: its handle, its three functions and whether it was started.
struct CTarnGameEngineHelper
{
    void* module = nullptr;
    void* GameEngine_Init = nullptr;
    void* GameEngine_GetInterface = nullptr;
    void* GameEngine_Release = nullptr;
    bool initialised = false;
};
} // namespace DllBase

namespace qznet
{

// The six functions of the Tarn pay SDK library.
struct SdkTarnFunctions
{
    void* SDKTarn_Init = nullptr;
    void* SDKTarn_UnInit = nullptr;
    void* SDKTarn_Pay = nullptr;
    void* SDKTarn_AsyncPay = nullptr;
    void* SDKTarn_CancelPay = nullptr;
    void* SDKTarn_SetProxy = nullptr;
};

// Channel and launch data.
extern int sChannelID;
extern std::string sChannelData;
extern bool sIsMicroClient;
extern std::string sChannel;
extern std::string sGameId;
extern std::string sPfGameId;
extern std::string sPackageId;
extern std::string sGameName;
extern std::string sSdkType;
extern std::string sSdkVersion;
extern std::string sUtma;
// The module-level copy of the last built common request fields.
extern std::string sCommonFields;
extern std::string sOrderId;
extern std::string sVipLevel;
extern std::string sMoskelUserId;
extern std::string sMoskelGameId;
extern std::string m_strDllFilePath;
extern void* sTarnEngine;
extern DllBase::CTarnGameEngineHelper sTarnGameEngineHelper;
extern SdkTarnFunctions sSdkTarnFunctions;

// Results of QZ_INIT.
extern std::string sBindPhoneUrl;
extern std::u16string sInitData;

// Login and role state.
extern std::string sUserId;
extern bool sIsLogined;
extern std::string sLastRoleInfo;
extern bool sAutoRoleReport;
extern bool sTarnAuthChecked;
// 100 ns ticks since 1970-01-01.
extern int64_t sLastTimerStart;

// Callbacks, handles and infrastructure.
extern QzCallback sCallback;
extern bool sDebugLog;
extern std::shared_ptr<game_websocket_client> sHallClient;

// Page key to the caption of the privilege window.
extern const std::map<std::string, std::u16string> sDflPrivilegeCaptions;

void releaseSdkState();

} // namespace qznet
