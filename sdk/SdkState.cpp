#include "sdk/SdkState.h"

#include "sdk/ChannelLibraries.h"
#include "sdk/GameWebSocketClient.h"
#include "sdk/MsgDispatcher.h"
#include "sdk/PayWindowLibrary.h"

namespace qznet
{

int sChannelID = 0;
std::string sChannelData;
bool sIsMicroClient = false;
std::string sChannel;
std::string sGameId;
std::string sPfGameId;
std::string sPackageId;
std::string sGameName;
std::string sSdkType;
std::string sSdkVersion;
std::string sUtma;
std::string sCommonFields;
std::string sOrderId;
std::string sVipLevel;
std::string sMoskelUserId;
std::string sMoskelGameId;
std::string m_strDllFilePath;
void* sTarnEngine = nullptr;
DllBase::CTarnGameEngineHelper sTarnGameEngineHelper;
SdkTarnFunctions sSdkTarnFunctions;

std::string sBindPhoneUrl;
std::u16string sInitData;

std::string sUserId;
bool sIsLogined = false;
std::string sLastRoleInfo;
bool sAutoRoleReport = false;
bool sTarnAuthChecked = false;
int64_t sLastTimerStart = 0;

QzCallback sCallback = nullptr;
bool sDebugLog = false;
std::shared_ptr<game_websocket_client> sHallClient;

const std::map<std::string, std::u16string> sDflPrivilegeCaptions = {
    {"yqlbtq", u"游券礼包特权"}, {"gjfltq", u"高阶fenlu特权"}, {"srzstq", u"生日专属特权"},
    {"zsfwtq", u"专属服务特权"}, {"czgxtq", u"充值共享特权"},  {"tqhqsm", u"特权获取说明"},
};

namespace
{
// At process exit the variables above are destroyed before the library's unload function
// runs; this object, made after them, goes first and tells the unload there is nothing left.
bool s_stateDestroyed = false;
struct SdkStateLifetime
{
    ~SdkStateLifetime() { s_stateDestroyed = true; }
} s_stateLifetime;
} // namespace

void releaseSdkState()
{
    if (s_stateDestroyed)
        return;
    peloraDllManager::instance().release();
    forgetPayWindowLibrary();
    forgetChannelLaunchers();
    // The hall client is destroyed here unless another owner still holds it.
    sHallClient.reset();
    kqh::releaseDispatcherRegistry();
    for (std::string* text :
         {&sChannelData, &sChannel, &sGameId, &sPfGameId, &sPackageId, &sGameName, &sSdkType, &sSdkVersion,
          &sUtma, &sCommonFields, &sOrderId, &sVipLevel, &sMoskelUserId, &sMoskelGameId, &m_strDllFilePath,
          &sBindPhoneUrl, &sUserId, &sLastRoleInfo})
        std::string().swap(*text);
    std::u16string().swap(sInitData);
}

} // namespace qznet
