#pragma once

// The channel platforms' own libraries, bound by file name from the executable's folder only
// (platform/libloader): "X.dll" of the platforms is "libX.so" here. Every call looks its
// function up by name at the moment of the call and is skipped when the library or the
// function is missing; each call site says what it then does.
//
// - Everything runs on the thread that calls the exports (or their timers and tasks).
// - Texts passed to the libraries are the SDK's narrow UTF-8 texts; windows are passed as
//   their integer value. On x86_64 the Windows calling conventions collapse to the one C
//   convention; the engine interface's entry 5 takes (the object, name, buffer, size).

#include <cstddef>
#include <cstdint>
#include <string>

namespace qznet
{

inline constexpr const char* kTarnEngineFile = "libTarnGameEngine.so";
inline constexpr const char* kTarnEngine64File = "libTarnGameEngine64.so";
inline constexpr const char* kTarnLauncherFile = "libTarnGameLauncher.so";
inline constexpr const char* kTarnPaySdkFile = "libTarnLysdk.so";
inline constexpr const char* kPeloraSdkFile = "libpelora_clientgame_sdk.so";
inline constexpr const char* kMoskelLauncherFile = "libMKGameLauncher.so";
// An engine answer above this counts as not knowing the name.
inline constexpr int kMaxEngineParamBytes = 64 * 1024;

// --- Tarn game engine (channel 9) -------------------------------------------------------------

// Starts the engine of m_strDllFilePath with the window and the game key; true once its
// interface is known (sTarnEngine).
bool InitializeGameEngine(uintptr_t window, const std::string& gkey);
// "exts" and then (only when that was read) "skey" through the interface; false when "exts"
// could not be read. `skey` stays empty when it could not be read.
bool readEngineParams(std::string& exts, std::string& skey);
// QZ_EXIT's release: GameEngine_Release when resolved, the functions forgotten, the library
// given up.
void releaseGameEngine();

// --- Tarn launcher (channel 2) ----------------------------------------------------------------

void* LoadTarnDll();
// The SDK's unload: the Tarn and Moskel launcher handles are forgotten, so a later use binds
// them again; the modules stay in the process.
void forgetChannelLaunchers();
// TR_UserAuthentic with the window (findMainWindow when 0); 4 when the library or the export
// is missing.
int TarnUserAuthentic(uintptr_t window);
void LaunchTarnGame();
// TR_OpenPayUrl with the address; nothing when it is missing.
void TarnOpenPayUrl(const std::string& address);

// --- Tarn pay SDK (channel 7) -----------------------------------------------------------------

#pragma pack(push, 4)
struct TarnInitRecord
{
    uint32_t dwSize = sizeof(TarnInitRecord);
    char16_t wszAppId[128] = {};
    uint64_t u64Qid = 0;
};

struct TarnPayRequest
{
    uint32_t size = sizeof(TarnPayRequest);
    char16_t orderId[40] = {};
    int32_t amount = 0;
    int64_t createTime = 0;
    char16_t userId[40] = {};
    char16_t productId[40] = {};
    char16_t productDescription[400] = {};
    uint8_t reserved[3380 - 1056] = {};
};

struct TarnPayResponse
{
    uint32_t size = sizeof(TarnPayResponse);
    uint32_t reserved0 = 0;
    int32_t nErrno = 0;
    uint8_t reserved1[268 - 12] = {};
    char16_t qrCodeUrl[(4380 - 268) / 2] = {};
};
#pragma pack(pop)

static_assert(sizeof(TarnInitRecord) == 268 && offsetof(TarnInitRecord, wszAppId) == 4 &&
              offsetof(TarnInitRecord, u64Qid) == 260);
static_assert(sizeof(TarnPayRequest) == 3380 && offsetof(TarnPayRequest, orderId) == 4 &&
              offsetof(TarnPayRequest, amount) == 84 && offsetof(TarnPayRequest, createTime) == 88 &&
              offsetof(TarnPayRequest, userId) == 96 && offsetof(TarnPayRequest, productId) == 176 &&
              offsetof(TarnPayRequest, productDescription) == 256);
static_assert(sizeof(TarnPayResponse) == 4380 && offsetof(TarnPayResponse, nErrno) == 8 &&
              offsetof(TarnPayResponse, qrCodeUrl) == 268);

// Binds the pay SDK and resolves all six of its functions into sSdkTarnFunctions; the module,
// or null when it or any function is missing (nothing then stays bound).
void* LoadTarnPaySdk();

// --- Pelora (channel 11) ----------------------------------------------------------------------

// The one process-wide Pelora manager.
struct peloraDllManager
{
    struct Sdk
    {
        void* module = nullptr;
        std::string userId;
        int gameId = 0;
        std::string sign;
        int serverId = 0;
    };

    void* module = nullptr;
    std::string lastError;
    Sdk sdk;

    static peloraDllManager& instance();
    // The unload: frees what it bound ("DLL unloaded."), then drops its members.
    void release();
};

// The availability test of QZ_PAY and QZ_UPLOAD_ROLE.
bool LoadpeloraDll();
// -11000 when the library does not load, -11001 without Init_pelora_gamesdk, else its answer.
int initPeloraSdk(const std::string& libraryName, const std::string& userId, int gameId,
                  const std::string& sign, int serverId);
// Pay, Activate and Startgame with the kept values; -11001 when missing.
int peloraPay(const std::string& amount, const std::string& orderId);
int peloraActivate();
int peloraStartgame();

// --- Moskel launcher (channel 3) --------------------------------------------------------------

void* LoadMoskelDll();
// Each returns the export's answer; -1 (nothing called) when the library or export is missing.
int MK_ReportCall(const std::string& gameId, const std::string& userId, int actionType,
                  const char* parameter);
int MK_UserAuthenticCall(uintptr_t window, const std::string& gameId, const std::string& userId);
int MK_HeartbeatCall(const std::string& gameId, const std::string& userId);
int MK_OpenPayUrlCall(const std::string& urlParams, const std::string& userId);
int MK_PlayGameCall(const std::string& gameId, const std::string& serverId, const std::string& userId);

// --- KR game hall (channel 1) -----------------------------------------------------------------

// The hall's URL-scheme command (cut to 1023 UTF-16 units), as handed to the shell.
std::u16string hallDialogCommand(const std::u16string& caption, int width, int height,
                                 const std::u16string& url);
// Hands the command to the shell's "open" verb; the answer is ignored.
void openHallDialog(const std::u16string& caption, int width, int height, const std::u16string& url);

} // namespace qznet
