#include "sdk/ChannelLibraries.h"

#include "platform/libloader/LibraryLoader.h"
#include "platform/shellopen/ShellOpen.h"
#include "sdk/GameWindow.h"
#include "sdk/SdkEnvironment.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace qznet
{

namespace
{

using EngineInit = int (*)(const char* key, int mode, uintptr_t window);
using EngineGetInterface = int (*)(void** out);
using EngineRelease = void (*)();
// Entry 5 of the engine interface's table: (the object, name, buffer, size).
using EngineGetParam = int (*)(void* self, const char* name, char* buffer, int size);
constexpr size_t kEngineGetParamEntry = 5;

template <typename Function>
Function channelExport(void* module, const char* name)
{
    return reinterpret_cast<Function>(ax::LibraryLoader::findExport(module, name));
}

std::string channelFileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool channelFileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One engine parameter by the two calls; false when the engine does not know it.
bool engineParam(const char* name, std::string& value)
{
    if (!sTarnEngine)
        return false;
    void** table = *static_cast<void***>(sTarnEngine);
    auto getParam = table ? reinterpret_cast<EngineGetParam>(table[kEngineGetParamEntry]) : nullptr;
    if (!getParam)
        return false;
    const int needed = getParam(sTarnEngine, name, nullptr, 0);
    if (needed <= 0 || needed > kMaxEngineParamBytes)
        return false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(needed)]());
    if (!buffer || getParam(sTarnEngine, name, buffer.get(), needed) == 0)
        return false;
    // A buffer the library did not terminate is read within its size only.
    value.assign(buffer.get(), ::strnlen(buffer.get(), static_cast<size_t>(needed)));
    return true;
}

// The Tarn launcher's module, bound on first use and kept.
void* s_tarnLauncher = nullptr;
void* s_moskelLauncher = nullptr;

} // namespace

bool InitializeGameEngine(uintptr_t window, const std::string& gkey)
{
    writeLog("InitializeGameEngine hWnd=" + std::to_string(window) + " gkey=" + gkey);
    DllBase::CTarnGameEngineHelper& helper = sTarnGameEngineHelper;
    bool started = false;
    if (!m_strDllFilePath.empty())
    {
        if (!helper.module)
            helper.module = ax::LibraryLoader::bind(channelFileName(m_strDllFilePath));
        if (helper.module)
        {
            helper.GameEngine_Init = ax::LibraryLoader::findExport(helper.module, "GameEngine_Init");
            helper.GameEngine_GetInterface =
                ax::LibraryLoader::findExport(helper.module, "GameEngine_GetInterface");
            helper.GameEngine_Release = ax::LibraryLoader::findExport(helper.module, "GameEngine_Release");
        }
        if (auto init = reinterpret_cast<EngineInit>(helper.GameEngine_Init))
        {
            init(gkey.c_str(), 2, window);
            helper.initialised = true;
            started = true;
        }
    }
    if (!started)
    {
        writeLog("GameEngine 初始化失败");
        return false;
    }
    if (auto getInterface = reinterpret_cast<EngineGetInterface>(helper.GameEngine_GetInterface))
        getInterface(&sTarnEngine);
    if (!sTarnEngine)
    {
        writeLog("GameEngine 获取接口失败!");
        return false;
    }
    return true;
}

bool readEngineParams(std::string& exts, std::string& skey)
{
    exts.clear();
    skey.clear();
    if (!engineParam("exts", exts))
    {
        writeLog("游戏参数 exts 获取失败！！");
        return false;
    }
    writeLog("游戏参数 exts: " + exts);
    if (engineParam("skey", skey))
        writeLog("游戏参数 skey: " + skey);
    else
        writeLog("游戏参数 skey 获取失败！！");
    return true;
}

void releaseGameEngine()
{
    DllBase::CTarnGameEngineHelper& helper = sTarnGameEngineHelper;
    if (auto release = reinterpret_cast<EngineRelease>(helper.GameEngine_Release))
        release();
    helper.GameEngine_Init = helper.GameEngine_GetInterface = helper.GameEngine_Release = nullptr;
    helper.initialised = false;
    sTarnEngine = nullptr;
    if (helper.module)
        ax::LibraryLoader::release(std::exchange(helper.module, nullptr));
}

void* LoadTarnDll()
{
    writeLog("Entering LoadTarnDll..");
    if (!s_tarnLauncher)
        s_tarnLauncher = ax::LibraryLoader::bind(kTarnLauncherFile);
    return s_tarnLauncher;
}

void forgetChannelLaunchers()
{
    s_tarnLauncher = nullptr;
    s_moskelLauncher = nullptr;
}

int TarnUserAuthentic(uintptr_t window)
{
    if (window == 0)
    {
        writeLog("enter UserAuthentic GetProcAddress...");
        window = findMainWindow();
    }
    auto authentic = channelExport<int (*)(uintptr_t)>(LoadTarnDll(), "TR_UserAuthentic");
    if (!authentic)
    {
        writeLog("load dll failed...");
        return 4;
    }
    writeLog("TR_UserAuthentic...");
    const int result = authentic(window);
    writeLog("TR_UserAuthentic, res:" + std::to_string(result));
    return result;
}

void LaunchTarnGame()
{
    writeLog("Entering LaunchTarnGame..");
    void* module = LoadTarnDll();
    if (!module)
    {
        writeLog("load dll failed...");
        return;
    }
    auto open = channelExport<int (*)()>(module, "TR_OpenTarnGame");
    if (!open)
        return;
    writeLog("Entering TR_OpenTarnGame ..");
    open();
}

void TarnOpenPayUrl(const std::string& address)
{
    if (auto open = channelExport<int (*)(const char*)>(LoadTarnDll(), "TR_OpenPayUrl"))
        open(address.c_str());
}

void* LoadTarnPaySdk()
{
    void* module = ax::LibraryLoader::bind(kTarnPaySdkFile);
    if (!module)
        return nullptr;
    SdkTarnFunctions functions;
    const std::pair<void**, const char*> names[] = {
        {&functions.SDKTarn_Init, "SDKTarn_Init"},
        {&functions.SDKTarn_UnInit, "SDKTarn_UnInit"},
        {&functions.SDKTarn_Pay, "SDKTarn_Pay"},
        {&functions.SDKTarn_AsyncPay, "SDKTarn_AsyncPay"},
        {&functions.SDKTarn_CancelPay, "SDKTarn_CancelPay"},
        {&functions.SDKTarn_SetProxy, "SDKTarn_SetProxy"},
    };
    for (const auto& [slot, name] : names)
    {
        *slot = ax::LibraryLoader::findExport(module, name);
        if (!*slot)
        {
            writeLog(std::string("LoadTarnPaySdk: ") + kTarnPaySdkFile + " lacks " + name);
            ax::LibraryLoader::release(module);
            return nullptr;
        }
    }
    sSdkTarnFunctions = functions;
    return module;
}

peloraDllManager& peloraDllManager::instance()
{
    static peloraDllManager manager;
    return manager;
}

void peloraDllManager::release()
{
    if (module)
    {
        ax::LibraryLoader::release(std::exchange(module, nullptr));
        writeLog("DLL unloaded.");
    }
    if (sdk.module)
        ax::LibraryLoader::release(std::exchange(sdk.module, nullptr));
    lastError.clear();
    sdk = Sdk();
}

bool LoadpeloraDll()
{
    peloraDllManager& manager = peloraDllManager::instance();
    if (manager.module)
    {
        writeLog("DLL already loaded.");
        return true;
    }
    writeLog("Entering LoadpeloraDll..");
    const std::string path = ax::LibraryLoader::moduleFolder() + kPeloraSdkFile;
    writeLog("尝试加载DLL路径: " + path);
    if (!channelFileExists(path))
    {
        manager.lastError = "LoadLibrary失败，文件不存在！";
        writeLog(manager.lastError);
        return false;
    }
    writeLog("DLL文件存在，准备加载...");
    manager.module = ax::LibraryLoader::bind(kPeloraSdkFile);
    if (!manager.module)
    {
        manager.lastError = "LoadLibrary失败，错误代码: " + ax::LibraryLoader::lastLoadError();
        writeLog(manager.lastError);
        return false;
    }
    writeLog("DLL加载成功！");
    return true;
}

int initPeloraSdk(const std::string& libraryName, const std::string& userId, int gameId,
                  const std::string& sign, int serverId)
{
    peloraDllManager::Sdk& sdk = peloraDllManager::instance().sdk;
    if (!sdk.module)
        sdk.module = ax::LibraryLoader::bind(channelFileName(libraryName));
    if (!sdk.module)
        return -11000;
    sdk.userId = userId;
    sdk.gameId = gameId;
    sdk.sign = sign;
    sdk.serverId = serverId;
    auto init = channelExport<int (*)(const char*, int, int, const char*, int, int)>(sdk.module,
                                                                                     "Init_pelora_gamesdk");
    if (!init)
        return -11001;
    // The copies carry no terminator.
    std::unique_ptr<char[]> user(new char[userId.size() + 1]);
    std::unique_ptr<char[]> signCopy(new char[sign.size() + 1]);
    std::memcpy(user.get(), userId.data(), userId.size());
    std::memcpy(signCopy.get(), sign.data(), sign.size());
    return init(user.get(), static_cast<int>(userId.size()), gameId, signCopy.get(),
                static_cast<int>(sign.size()), serverId);
}

int peloraPay(const std::string& amount, const std::string& orderId)
{
    const peloraDllManager::Sdk& sdk = peloraDllManager::instance().sdk;
    auto pay = channelExport<int (*)(const char*, int, int, int, const char*, int, const char*, int,
                                     const char*, int)>(sdk.module, "Pay");
    if (!pay)
        return -11001;
    const int result =
        pay(sdk.userId.c_str(), static_cast<int>(sdk.userId.size()), sdk.gameId, sdk.serverId, amount.c_str(),
            static_cast<int>(amount.size()), orderId.c_str(), static_cast<int>(orderId.size()),
            orderId.c_str(), static_cast<int>(orderId.size()));
    writeLog("peloraPay: Pay returned " + std::to_string(result));
    return result;
}

namespace
{
int peloraRoleCall(const char* name)
{
    const peloraDllManager::Sdk& sdk = peloraDllManager::instance().sdk;
    auto call = channelExport<int (*)(const char*, int, int, int)>(sdk.module, name);
    if (!call)
        return -11001;
    const int result =
        call(sdk.userId.c_str(), static_cast<int>(sdk.userId.size()), sdk.gameId, sdk.serverId);
    writeLog(std::string(name) + " returned " + std::to_string(result));
    return result;
}
} // namespace

int peloraActivate()
{
    return peloraRoleCall("Activate");
}

int peloraStartgame()
{
    return peloraRoleCall("Startgame");
}

void* LoadMoskelDll()
{
    if (!s_moskelLauncher)
        s_moskelLauncher = ax::LibraryLoader::bind(kMoskelLauncherFile);
    return s_moskelLauncher;
}

int MK_ReportCall(const std::string& gameId, const std::string& userId, int actionType, const char* parameter)
{
    auto call =
        channelExport<int (*)(const char*, const char*, int, const char*)>(LoadMoskelDll(), "MK_Report");
    return call ? call(gameId.c_str(), userId.c_str(), actionType, parameter) : -1;
}

int MK_UserAuthenticCall(uintptr_t window, const std::string& gameId, const std::string& userId)
{
    auto call =
        channelExport<int (*)(uintptr_t, const char*, const char*)>(LoadMoskelDll(), "MK_UserAuthentic");
    return call ? call(window, gameId.c_str(), userId.c_str()) : -1;
}

int MK_HeartbeatCall(const std::string& gameId, const std::string& userId)
{
    auto call = channelExport<int (*)(const char*, const char*)>(LoadMoskelDll(), "MK_Heartbeat");
    return call ? call(gameId.c_str(), userId.c_str()) : -1;
}

int MK_OpenPayUrlCall(const std::string& urlParams, const std::string& userId)
{
    auto call = channelExport<int (*)(const char*, const char*)>(LoadMoskelDll(), "MK_OpenPayUrl");
    return call ? call(urlParams.c_str(), userId.c_str()) : -1;
}

int MK_PlayGameCall(const std::string& gameId, const std::string& serverId, const std::string& userId)
{
    auto call = channelExport<int (*)(const char*, const char*, const char*)>(LoadMoskelDll(), "MK_PlayGame");
    return call ? call(gameId.c_str(), serverId.c_str(), userId.c_str()) : -1;
}

std::u16string hallDialogCommand(const std::u16string& caption, int width, int height,
                                 const std::u16string& url)
{
    constexpr size_t kCommandUnits = 1024;
    std::u16string command = u"krgameprotocol:///openembedwebdialog Caption=" + caption + u" Width=" +
                             utf8ToWide(std::to_string(width)) + u" Height=" +
                             utf8ToWide(std::to_string(height)) + u" New=1 Url=" + url;
    if (command.size() > kCommandUnits - 1)
        command.resize(kCommandUnits - 1);
    return command;
}

void openHallDialog(const std::u16string& caption, int width, int height, const std::u16string& url)
{
    ax::ShellOpen::open(wideToUtf8(hallDialogCommand(caption, width, height, url)));
}

} // namespace qznet
