#pragma once

// The launcher's one main window: reads the command text, loads the platform's page into its
// web view or starts the client, and carries out what the page, a second launcher and an
// outside installer ask for by window message.
//
// - Main thread only. wWinMain makes it with new; Create runs InitWindow, which may already
//   have posted WM_CLOSE. The window deletes itself in its final message, and its destructor
//   posts the quit message (code 0) that ends the launcher's loop.
// - Other processes reach it through its endpoint (platform/winipc) with WM_LOADER_ACTIVATE and
//   the installer's messages only; WM_LOADER_OPEN_GAME is the process's own and carries a text
//   the window owns.
// - The waits of the client start (window search) and of the kill worker block the window's
//   thread; their clock and sleep come from GameLoaderTiming so tests move time.

#include "launcher/GameNotifyData.h"
#include "platform/winkit/WindowImplBase.h"

#include <cstdint>
#include <functional>
#include <string>

namespace launcher
{

class CIeBrowserUI;
class CWebBrowserEvent;

// The launcher window's own messages.
enum : uint32_t
{
    WM_LOADER_TRAY = vorn::msgloop::WM_USER + 102,
    WM_LOADER_PAGE_READY = vorn::msgloop::WM_USER + 104,
    WM_LOADER_MINIMIZE = vorn::msgloop::WM_USER + 105,
    WM_LOADER_CLOSE = vorn::msgloop::WM_USER + 106,
    WM_LOADER_OPEN_GAME = vorn::msgloop::WM_USER + 107,
    WM_LOADER_DRAG = vorn::msgloop::WM_USER + 108,
    WM_LOADER_ACTIVATE = vorn::msgloop::WM_USER + 109,
    WM_LOADER_RELEASE_RESULT = vorn::msgloop::WM_USER + 110,
    WM_LOADER_DOWNLOAD_RESULT = vorn::msgloop::WM_USER + 111,
    WM_LOADER_DOWNLOAD_PROGRESS = vorn::msgloop::WM_USER + 112,
    WM_LOADER_NETWORK_ERROR = vorn::msgloop::WM_USER + 113,
    // Sent to the platform's game manager window.
    WM_PLATFORM_GAME_START_FAILED = vorn::msgloop::WM_USER + 323,
    WM_PLATFORM_GAME_STARTING = vorn::msgloop::WM_USER + 324,
};
constexpr uintptr_t TIMER_DOWNLOAD_TIP = 1124;

// The game's title (a build setting): the window's caption, the uninstall entry's name and the
// desktop entry's.
const std::string& GameTitle();

struct GameLoaderTiming
{
    // Milliseconds of a monotonic clock.
    std::function<uint64_t()> now;
    std::function<void(uint32_t ms)> sleep;

    static GameLoaderTiming& current();
};

class GameLoaderWnd : public DuiLib::WindowImplBase
{
public:
    explicit GameLoaderWnd(std::u16string cmdJson);
    ~GameLoaderWnd() override;

    std::string GetWindowClassName() const override;
    DuiLib::LRESULT HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) override;
    void OnFinalMessage(DuiLib::HWND hWnd) override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override;
    DuiLib::UILIB_RESOURCETYPE GetResourceType() const override;
    std::string GetZIPFileName() const override;
    std::string GetResourceID() const override;
    DuiLib::LRESULT OnSysCommand(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                 bool& bHandled) override;
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        bool& bHandled) override;
    DuiLib::CControlUI* CreateControl(const std::string& className) override;

    bool ParseCmdJson();
    void OnBtnCloseClick();
    // What ends the launcher after its failure box: nothing, a close, or the close button's work.
    enum class AfterBox
    {
        Nothing,
        Close,
        CloseClick,
    };
    // The failure box of a peer's report. While a box is open the text goes into it (or waits
    // for it, behind another kind of box), and the strongest ending asked for runs once it
    // closes; a waiting text is shown next when nothing ends the launcher.
    void ShowFailureBox(const std::string& text, AfterBox after);
    void TopMainWnd();
    // The tray's popup menu with its one item "退出" at the pointer; true when it was chosen.
    bool TrackExitMenu();
    void LoadWeb();
    void LoadGame();
    // Takes ownership of `request` (new[]), as WM_LOADER_OPEN_GAME hands it over.
    void OnOpenGame(char* request);
    void GetGameExePath();
    void RegisterInstall();

    // The client's arguments after its path, in the fixed order, values percent-encoded where
    // the SDK's parser would change them.
    std::vector<std::string> ClientArguments() const;
    // The page's address with its query.
    std::string PageAddress(const std::string& base) const;

    CWebBrowserEvent* m_pWebEvent = nullptr;
    CIeBrowserUI* m_pIe = nullptr;
    DuiLib::CControlUI* m_pWizardTab = nullptr;
    DuiLib::CControlUI* m_pProgress = nullptr;
    DuiLib::CControlUI* m_pProgTip = nullptr;
    DuiLib::CControlUI* m_pDownloadLayout = nullptr;
    AfterBox m_eAfterBox = AfterBox::Nothing;
    std::string m_strWaitingBox;
    std::string m_strGameExePath;
    std::u16string m_strCmdJson;
    std::string m_strWinId;
    std::string m_strSource;
    std::string m_strTokenLogin;
    std::string m_strToken;
    std::string m_strDwExt;
    std::string m_strGameKey;
    std::string m_strFileParam;
    std::string m_strGameMgrId;
    std::string m_strTypeMode;
    std::string m_strInstGamePath;
    std::string m_strCacheGamePath;
    int32_t m_nGameInstalled = 0;
    std::string m_strInstallDir;
    std::string m_strProgramFilesDir;
};

// Posts WM_LOADER_OPEN_GAME with an owned copy of `request`; the copy is freed when the post
// fails.
bool PostOpenGame(DuiLib::HWND window, const std::string& request);
// Ends old clients before an installer replaces the files: at most 30 attempts, 1 s apart.
void KillOldClientWorker();
// The id of a process whose executable is `path` (ASCII letter case ignored), or 0.
int FindProcessByPath(const std::string& path);

} // namespace launcher
