#include "launcher/GameLoaderWnd.h"

#include "launcher/CustomMsgBox.h"
#include "launcher/IeBrowserUI.h"
#include "launcher/LauncherCommand.h"
#include "launcher/LauncherPaths.h"
#include "launcher/LauncherProcess.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherText.h"
#include "launcher/Logger.h"
#include "launcher/SettingFile.h"
#include "launcher/WebBrowserEvent.h"
#include "platform/proctable/ProcessTable.h"
#include "platform/registry/RegistryKey.h"
#include "platform/shell/ShellProcess.h"
#include "platform/winipc/WinIpc.h"
#include "platform/winkit/WinKit.h"
#include "platform/x11windows/X11Windows.h"

#include <gtk/gtk.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <unistd.h>

void registerLauncherSkins();

namespace launcher
{

namespace msgloop = vorn::msgloop;

#define GAMELOADER_LOG(level, function, text)                                                                \
    ::launcher::Logger::log((level), __FILE__, __LINE__, (function), (text))

namespace
{

constexpr const char* kGameLoaderUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr uint32_t kGameLoaderWmRButtonUp = 0x0205;
constexpr uint64_t kGameLoaderHtCaption = 2;
constexpr uint64_t kGameLoaderClientWindowWaitMs = 15000;
constexpr uint32_t kGameLoaderClientWindowStepMs = 100;
constexpr int kGameLoaderKillAttempts = 30;

// The download tip's dots; process-wide as the window has no field for it.
int s_gameLoaderTipCounter = 0;

// Another process may only activate the window or report an installer's progress; the game
// start's request carries memory and never comes from outside.
bool gameLoaderAcceptsFromOutside(uint32_t msg)
{
    return msg == WM_LOADER_ACTIVATE || msg == WM_LOADER_RELEASE_RESULT || msg == WM_LOADER_DOWNLOAD_RESULT ||
           msg == WM_LOADER_DOWNLOAD_PROGRESS;
}

// Every byte `keep` turns down as "%" and two upper-case hex digits.
template <typename Keep>
std::string gameLoaderPercentEncode(std::string_view value, Keep keep)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value)
    {
        const unsigned char b = static_cast<unsigned char>(c);
        if (keep(b))
            out += c;
        else
        {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// Blank, tab, CR, LF, "%" and "+": what joining the arguments with blanks and the SDK's
// urlDecode would change; parseDashArgs decodes them back.
std::string gameLoaderClientValue(std::string_view value)
{
    return gameLoaderPercentEncode(
        value, [](unsigned char b)
        { return b != ' ' && b != '\t' && b != '\r' && b != '\n' && b != '%' && b != '+'; });
}

// RFC 3986's unreserved bytes stay, every other byte is percent-encoded.
std::string gameLoaderQueryValue(std::string_view value)
{
    return gameLoaderPercentEncode(value,
                                   [](unsigned char b)
                                   {
                                       return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                              (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                                              b == '~';
                                   });
}

// The first window of the process that takes input; 0 when none shows yet.
vorn::x11windows::XWindow gameLoaderProcessWindow(int pid)
{
    const std::vector<vorn::x11windows::XWindow> windows = vorn::x11windows::processWindows(pid);
    return windows.empty() ? 0 : windows.front();
}

// wcstol's reading of "installed": blanks, a sign, digits up to the first other character.
int32_t gameLoaderNumber(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

const std::string& GameTitle()
{
    static const std::string title = VORN_GAME_TITLE;
    return title;
}

GameLoaderTiming& GameLoaderTiming::current()
{
    static GameLoaderTiming timing{
        []
        {
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
        },
        [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }};
    return timing;
}

bool PostOpenGame(DuiLib::HWND window, const std::string& request)
{
    char* copy = new char[request.size() + 1];
    std::memcpy(copy, request.c_str(), request.size() + 1);
    if (msgloop::post(window, WM_LOADER_OPEN_GAME, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(copy)),
                      0))
        return true;
    delete[] copy;
    return false;
}

int FindProcessByPath(const std::string& path)
{
    int found = 0;
    vorn::platform::ProcessTable::forEach(
        [&](const vorn::platform::ProcessEntry& entry)
        {
            if (entry.path.empty() || !EqualsIgnoringAsciiCase(entry.path, path))
                return true;
            found = entry.pid;
            return false;
        });
    return found;
}

void KillOldClientWorker()
{
    // The thread's top lets nothing escape; without a thread the loop runs here, and the caller
    // waits for the end either way.
    const auto killOldClients = []
    {
        try
        {
            int attempt = 1;
            while (GeneralProcessExist())
            {
                KillGeneralProcess();
                GameLoaderTiming::current().sleep(1000);
                if (++attempt > kGameLoaderKillAttempts)
                    break;
            }
        }
        catch (const std::exception& error)
        {
            GAMELOADER_LOG(0, "KillOldClientWorker", std::string("stopped by: ") + error.what());
        }
    };
    try
    {
        std::thread worker(killOldClients);
        worker.join();
    }
    catch (const std::system_error& error)
    {
        GAMELOADER_LOG(2, "KillOldClientWorker",
                       std::string("can't start the worker thread (") + error.what() +
                           "); the old clients are ended here");
        killOldClients();
    }
}

GameLoaderWnd::GameLoaderWnd(std::u16string cmdJson) : m_strCmdJson(std::move(cmdJson)) {}

GameLoaderWnd::~GameLoaderWnd()
{
    msgloop::postQuit(0);
    delete m_pWebEvent;
}

std::string GameLoaderWnd::GetWindowClassName() const
{
    return "GameLoaderResClass";
}

std::string GameLoaderWnd::GetSkinFolder()
{
    return {};
}

std::string GameLoaderWnd::GetSkinFile()
{
    return "GameLoader.xml";
}

// The skin is compiled in: kind and id say where the original kept it.
DuiLib::UILIB_RESOURCETYPE GameLoaderWnd::GetResourceType() const
{
    return DuiLib::UILIB_RESOURCETYPE::UILIB_ZIPRESOURCE;
}

std::string GameLoaderWnd::GetZIPFileName() const
{
    return {};
}

std::string GameLoaderWnd::GetResourceID() const
{
    return "130";
}

DuiLib::CControlUI* GameLoaderWnd::CreateControl(const std::string& className)
{
    if (!EqualsIgnoringAsciiCase(className, "IeBrowser"))
        return nullptr;
    auto* browser = new CIeBrowserUI;
    browser->m_hOwner = GetHWND();
    return browser;
}

void GameLoaderWnd::OnFinalMessage(DuiLib::HWND hWnd)
{
    vorn::winipc::unpublish(hWnd);
    delete this;
}

void GameLoaderWnd::OnClick(DuiLib::TNotifyUI& msg)
{
    if (!msg.pSender)
        return;
    if (msg.pSender->GetName() == "btnClose")
        OnBtnCloseClick();
    else if (msg.pSender->GetName() == "btnMin")
        ShowWindow(DuiLib::SW_MINIMIZE);
}

void GameLoaderWnd::InitWindow()
{
    const char* const function = "GameLoaderWnd::InitWindow";
    // The icons are assets, left out.
    delete m_pWebEvent;
    m_pWebEvent = new CWebBrowserEvent(GetHWND());
    m_pIe = dynamic_cast<CIeBrowserUI*>(FindControl("ie"));
    if (m_pIe)
        m_pIe->m_hOwner = GetHWND();
    m_pWizardTab = FindControl("wizardTab");
    m_pProgress = FindControl("progress");
    m_pProgTip = FindControl("progTip");
    m_pDownloadLayout = FindControl("vLayoutDownload");
    m_strProgramFilesDir = GetProgramFilesX86Dir();
    m_strGameKey = "vorn";
    GetGameExePath();
    ParseCmdJson();
    m_strInstallDir =
        (m_strInstGamePath.empty() ? m_strProgramFilesDir : m_strInstGamePath) + "/" + m_strGameKey;
    vorn::winipc::publish(GetHWND(), GameTitle(), gameLoaderAcceptsFromOutside);
    if (m_strTypeMode == "1" && !m_strGameMgrId.empty())
        vorn::winipc::PostMessage(vorn::winipc::WindowFromText(m_strGameMgrId), WM_PLATFORM_GAME_STARTING, 0,
                                  0);
    SetLoginSource(m_strSource, GetSettingPath());
    GAMELOADER_LOG(2, function, "m_nGameInstalled is " + std::to_string(m_nGameInstalled));
    if (m_nGameInstalled == 1)
        DuiLib::CWebBrowserUI::SuppressCookiePersist();
    m_strFileParam = GetBagFileParam(m_strGameKey);
    GAMELOADER_LOG(2, function, "GetBagFileParam fileparam=" + m_strFileParam);
    if (m_pWizardTab)
        m_pWizardTab->SelectItem(0);
    if (m_strTokenLogin == "1")
        LoadGame();
    else
        LoadWeb();
}

bool GameLoaderWnd::ParseCmdJson()
{
    const char* const function = "GameLoaderWnd::ParseCmdJson";
    if (m_strCmdJson.empty())
    {
        GAMELOADER_LOG(2, function, "m_strCmdJson is empty");
        return false;
    }
    const std::string text = WideToMultiByte(CP_ACP, m_strCmdJson);
    GAMELOADER_LOG(2, function, "m_strCmdJson is:" + text);
    Json::Value root;
    const bool parsed = ReadJsonText(text, root);
    if (!parsed)
    {
        GAMELOADER_LOG(2, function, "reader.parse:" + text + " false");
        return false;
    }
    // Member access on anything but an object ends the reading, as jsoncpp's error would.
    if (!root.isObject())
        return true;
    struct Field
    {
        const char* key;
        std::string* field;
    };
    std::string installed;
    const Field fields[] = {
        {"winid", &m_strWinId},
        {"source", &m_strSource},
        {"tokenLogin", &m_strTokenLogin},
        {"token", &m_strToken},
        {"dwext", &m_strDwExt},
        {"installed", &installed},
        {"gameMgrId", &m_strGameMgrId},
        {"typeMode", &m_strTypeMode},
        {"instGamePath", &m_strInstGamePath},
        {"cacheGamePath", &m_strCacheGamePath},
    };
    for (const Field& entry : fields)
    {
        const Json::Value& value = root[entry.key];
        if (!value.isString())
            continue;
        *entry.field = value.asString();
        if (entry.field == &installed)
            m_nGameInstalled = gameLoaderNumber(installed);
        if (entry.field == &m_strWinId)
            SetPlatformWindowId(m_strWinId, GetSettingPath());
    }
    return true;
}

void GameLoaderWnd::OnBtnCloseClick()
{
    if (m_strSource == "DW" && !m_strWinId.empty())
    {
        GAMELOADER_LOG(2, "GameLoaderWnd::OnBtnCloseClick", "GameLoaderWnd close wnd");
        const vorn::winipc::RemoteWindow window = vorn::winipc::WindowFromText(m_strWinId);
        const GameNotifyData data = MakeGameNotifyData(1);
        if (vorn::winipc::IsWindow(window))
        {
            vorn::winipc::COPYDATASTRUCT block;
            block.dwData = kGameNotifyDataTag;
            block.cbData = sizeof(data);
            block.lpData = &data;
            vorn::winipc::SendMessage(window, vorn::winipc::WM_COPYDATA, 0, 0, &block);
        }
    }
    if (msgloop::isWindow(GetHWND()))
        msgloop::post(GetHWND(), msgloop::WM_CLOSE, 1, 0);
}

void GameLoaderWnd::ShowFailureBox(const std::string& text, AfterBox after)
{
    m_eAfterBox = std::max(m_eAfterBox, after);
    if (DuiLib::ModalLoopOpen())
    {
        // A peer's report reaches the handler from inside the open box's loop: it goes into
        // that box, or waits for a box that cannot show it, and never opens a box inside it.
        if (CustomMsgBoxOpen())
            ShowCustomMsgBox(GetHWND(), text);
        else if (m_strWaitingBox != text)
        {
            m_strWaitingBox = text;
            GAMELOADER_LOG(1, "GameLoaderWnd::ShowFailureBox", "\"" + text + "\" waits for the open box");
        }
        return;
    }
    // A close that came inside the box's loop (the page's own, say) deletes this object with
    // its window: nothing of it is touched then.
    const DuiLib::HWND self = GetHWND();
    std::string shown = text;
    while (true)
    {
        ShowCustomMsgBox(self, shown);
        if (!msgloop::isWindow(self))
            return;
        if (m_strWaitingBox.empty() || m_eAfterBox != AfterBox::Nothing)
            break;
        shown = std::exchange(m_strWaitingBox, {});
    }
    m_strWaitingBox.clear();
    const AfterBox ended = std::exchange(m_eAfterBox, AfterBox::Nothing);
    if (ended == AfterBox::CloseClick)
        OnBtnCloseClick();
    else if (ended == AfterBox::Close)
        msgloop::post(self, msgloop::WM_CLOSE, 1, 0);
}

bool GameLoaderWnd::TrackExitMenu()
{
    if (DuiLib::ModalLoopOpen())
    {
        GAMELOADER_LOG(1, "GameLoaderWnd::TrackExitMenu", "a box is open; no menu over it");
        return false;
    }
    if (!gdk_display_get_default())
    {
        GAMELOADER_LOG(0, "GameLoaderWnd::TrackExitMenu", "no display for the menu");
        return false;
    }
    struct MenuState
    {
        bool done = false;
        bool chosen = false;
    } state;
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* item = gtk_menu_item_new_with_label("退出");
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show_all(menu);
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                         static_cast<MenuState*>(data)->chosen = true;
                     }),
                     &state);
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                         static_cast<MenuState*>(data)->done = true;
                     }),
                     &state);
    // There is no trigger event (no tray icon was clicked): the menu opens at the pointer.
    GdkWindow* root = gdk_get_default_root_window();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    GdkRectangle at{0, 0, 1, 1};
    if (pointer)
        gdk_window_get_device_position(root, pointer, &at.x, &at.y, nullptr);
    gtk_menu_popup_at_rect(GTK_MENU(menu), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           nullptr);
    if (!gtk_widget_get_visible(menu))
    {
        GAMELOADER_LOG(0, "GameLoaderWnd::TrackExitMenu", "the menu could not be opened");
        gtk_widget_destroy(menu);
        return false;
    }
    std::optional<msgloop::ModalResult> ended;
    {
        const DuiLib::ModalLoopScope modal;
        ended = msgloop::runModal([&] { return state.done; });
    }
    gtk_widget_destroy(menu);
    if (ended->quit)
        msgloop::postQuit(ended->quitCode);
    return state.chosen;
}

void GameLoaderWnd::TopMainWnd()
{
    GAMELOADER_LOG(2, "GameLoaderWnd::TopMainWnd", "OnShowMainWnd enter");
    if (msgloop::info(GetHWND()).minimised)
        ShowWindow(DuiLib::SW_SHOWNORMAL);
    for (vorn::x11windows::XWindow window : vorn::x11windows::processWindows(static_cast<int>(::getpid())))
        vorn::x11windows::raise(window);
}

DuiLib::LRESULT GameLoaderWnd::OnSysCommand(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                            bool& bHandled)
{
    if ((wParam & 0xFFF0) == msgloop::SC_CLOSE)
    {
        GAMELOADER_LOG(2, "GameLoaderWnd::OnSysCommand", "点击任务栏关闭窗口");
        bHandled = true;
        OnBtnCloseClick();
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

DuiLib::LRESULT GameLoaderWnd::HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam)
{
    if (uMsg == msgloop::WM_NCLBUTTONDBLCLK)
        return 0;
    if (uMsg == WM_LOADER_TRAY && lParam == kGameLoaderWmRButtonUp)
    {
        // A close inside the menu's or a box's loop deletes this object with its window.
        const DuiLib::HWND self = GetHWND();
        const bool chosen = TrackExitMenu();
        if (!msgloop::isWindow(self))
            return 0;
        if (chosen)
            OnBtnCloseClick();
        else if (!m_strWaitingBox.empty() && !DuiLib::ModalLoopOpen())
        {
            // A report that came while the menu was open shows once it is gone.
            ShowFailureBox(std::exchange(m_strWaitingBox, {}), AfterBox::Nothing);
            if (!msgloop::isWindow(self))
                return 0;
        }
    }
    if (uMsg == msgloop::WM_TIMER && wParam == TIMER_DOWNLOAD_TIP && m_pProgTip)
    {
        static const char* const tips[] = {"正在下载游戏文件，请耐心等待.", "正在下载游戏文件，请耐心等待..",
                                           "正在下载游戏文件，请耐心等待..."};
        s_gameLoaderTipCounter = (s_gameLoaderTipCounter + 1) % 3;
        m_pProgTip->SetText(tips[(s_gameLoaderTipCounter + 2) % 3]);
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

DuiLib::LRESULT GameLoaderWnd::HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM,
                                                   bool& bHandled)
{
    bHandled = true;
    switch (uMsg)
    {
    case WM_LOADER_PAGE_READY:
        if (m_pIe)
            m_pIe->SetVisible(true);
        if (m_strToken != "1")
        {
            if (msgloop::isWindow(GetHWND()))
                ShowWindow(DuiLib::SW_SHOWNORMAL);
            TopMainWnd();
        }
        break;
    case WM_LOADER_MINIMIZE:
        ShowWindow(DuiLib::SW_MINIMIZE);
        break;
    case WM_LOADER_CLOSE:
        OnBtnCloseClick();
        break;
    case WM_LOADER_OPEN_GAME:
        OnOpenGame(reinterpret_cast<char*>(static_cast<uintptr_t>(wParam)));
        break;
    case WM_LOADER_DRAG:
        // The caption's drag: the kit hands it to the window manager from the pointer's place.
        msgloop::send(GetHWND(), msgloop::WM_SYSCOMMAND, DuiLib::SC_MOVE + kGameLoaderHtCaption, 0);
        break;
    case WM_LOADER_ACTIVATE:
        TopMainWnd();
        break;
    case WM_LOADER_RELEASE_RESULT:
        if (wParam == 0)
        {
            RegisterInstall();
            GetGameExePath();
            if (m_pProgTip)
                m_pProgTip->SetText("正在启动游戏");
            LoadGame();
        }
        else
            ShowFailureBox("释放文件出错", AfterBox::Close);
        break;
    case WM_LOADER_DOWNLOAD_RESULT:
        if (wParam != 0)
        {
            msgloop::killTimer(GetHWND(), TIMER_DOWNLOAD_TIP);
            ShowFailureBox("网络异常", AfterBox::Nothing);
        }
        else
            KillOldClientWorker();
        break;
    case WM_LOADER_DOWNLOAD_PROGRESS:
        if (m_pProgress)
        {
            const int before = m_pProgress->GetValue();
            if (wParam != static_cast<uint64_t>(before) &&
                wParam >= static_cast<uint64_t>(m_pProgress->GetMinValue()) &&
                wParam <= static_cast<uint64_t>(m_pProgress->GetMaxValue()))
                m_pProgress->SetValue(static_cast<int>(wParam));
            if (before == 100)
            {
                msgloop::killTimer(GetHWND(), TIMER_DOWNLOAD_TIP);
                if (m_pProgTip)
                    m_pProgTip->SetText("正在释放文件");
            }
        }
        break;
    case WM_LOADER_NETWORK_ERROR:
        if (DuiLib::ModalLoopOpen())
            ShowFailureBox("网络连接异常", AfterBox::CloseClick);
        else
        {
            const DuiLib::HWND self = GetHWND();
            DuiLib::MessageBoxW(self, u"网络连接异常", u"提示", DuiLib::MB_OK);
            if (!msgloop::isWindow(self))
                break;
            // What waited for this box ends with the launcher.
            m_strWaitingBox.clear();
            m_eAfterBox = AfterBox::Nothing;
            OnBtnCloseClick();
        }
        break;
    default:
        bHandled = false;
        break;
    }
    return 0;
}

void GameLoaderWnd::LoadWeb()
{
    const char* const function = "GameLoaderWnd::LoadWeb";
    GAMELOADER_LOG(2, function, "GameLoaderWnd LoadWeb");
    if (!m_pIe)
        return;
    m_pIe->put_Silent(true);
    const std::string base = LauncherSettings::current().launcherPageUrl;
    const std::string origin = AddressOrigin(base);
    if (origin.empty())
    {
        GAMELOADER_LOG(0, function,
                       "the setting \"launcher_page_url\" (\"" + base + "\") is no http or https address");
        msgloop::post(GetHWND(), WM_LOADER_NETWORK_ERROR, 0, 0);
        return;
    }
    // Only the page's loads reach the window: the skin's home page, which loads when no page
    // was asked for, must not show it.
    m_pIe->SetWebBrowserEventHandler(m_pWebEvent);
    m_pIe->SetAllowedOrigin(origin);
    GAMELOADER_LOG(2, function, "fileparam=" + m_strFileParam);
    m_pIe->SetVisible(false);
    // The web view's line says why (no folder for its data); the box says it to the user.
    if (!m_pIe->Navigate2(PageAddress(base)))
    {
        GAMELOADER_LOG(0, function, "the page \"" + base + "\" could not be loaded");
        msgloop::post(GetHWND(), WM_LOADER_NETWORK_ERROR, 0, 0);
    }
}

std::string GameLoaderWnd::PageAddress(const std::string& base) const
{
    std::string address = base + (base.find('?') == std::string::npos ? "?fileparam=" : "&fileparam=") +
                          gameLoaderQueryValue(m_strFileParam);
    if (!m_strToken.empty())
        address += "&token=" + gameLoaderQueryValue(m_strToken);
    if (!m_strSource.empty())
        address += "&source=" + gameLoaderQueryValue(m_strSource);
    if (!m_strDwExt.empty())
        address += "&dwext=" + gameLoaderQueryValue(m_strDwExt);
    if (!m_strTokenLogin.empty())
        address += "&tokenLogin=" + gameLoaderQueryValue(m_strTokenLogin);
    return address;
}

void GameLoaderWnd::GetGameExePath()
{
    std::string folder = GetInstallDir(m_strGameKey);
    if (folder.empty())
        folder = GetExeDir() + "/";
    m_strGameExePath = folder + m_strGameKey;
}

std::vector<std::string> GameLoaderWnd::ClientArguments() const
{
    std::vector<std::string> arguments;
    auto add = [&](const char* prefix, const std::string& value, bool always)
    {
        if (always || !value.empty())
            arguments.push_back(prefix + gameLoaderClientValue(value));
    };
    add("--source=", m_strSource, true);
    add("--tokenLogin=", m_strTokenLogin, false);
    add("--token=", m_strToken, true);
    add("--dwext=", m_strDwExt, false);
    // The game manager reaches the client as its winid; the launcher's own winid stays here.
    add("--winid=", m_strGameMgrId, false);
    add("--typeMode=", m_strTypeMode, false);
    add("--instGamePath=", m_strInstGamePath, false);
    add("--cacheGamePath=", m_strCacheGamePath, false);
    return arguments;
}

void GameLoaderWnd::LoadGame()
{
    const char* const function = "GameLoaderWnd::LoadGame";
    GAMELOADER_LOG(2, function, "GameLoaderWnd LoadGame start");
    if (m_strToken.empty())
        return;
    const vorn::winipc::RemoteWindow manager = vorn::winipc::WindowFromText(m_strGameMgrId);
    if (::access(m_strGameExePath.c_str(), F_OK) != 0)
    {
        GAMELOADER_LOG(2, function, "PathFileExists " + m_strGameExePath + " not exists");
        vorn::winipc::PostMessage(manager, WM_PLATFORM_GAME_START_FAILED, 0, 0);
        if (msgloop::isWindow(GetHWND()))
            msgloop::post(GetHWND(), msgloop::WM_CLOSE, 1, 0);
        return;
    }
    if (const int running = FindProcessByPath(m_strGameExePath))
    {
        if (const vorn::x11windows::XWindow window = gameLoaderProcessWindow(running))
            vorn::x11windows::raise(window);
        if (msgloop::isWindow(GetHWND()))
            msgloop::post(GetHWND(), msgloop::WM_CLOSE, 1, 0);
        return;
    }
    if (msgloop::isWindow(GetHWND()))
        ShowWindow(DuiLib::SW_HIDE);
    std::vector<std::string> arguments = ClientArguments();
    arguments.insert(arguments.begin(), m_strGameExePath);
    const int pid = vorn::platform::ShellProcess::start(arguments, {});
    if (pid > 0)
    {
        GameLoaderTiming& timing = GameLoaderTiming::current();
        const uint64_t start = timing.now();
        while (timing.now() - start < kGameLoaderClientWindowWaitMs)
        {
            if (const vorn::x11windows::XWindow window = gameLoaderProcessWindow(pid))
            {
                vorn::x11windows::raise(window);
                break;
            }
            timing.sleep(kGameLoaderClientWindowStepMs);
        }
    }
    else
        vorn::winipc::PostMessage(manager, WM_PLATFORM_GAME_START_FAILED, 0, 0);
    if (msgloop::isWindow(GetHWND()))
        msgloop::post(GetHWND(), msgloop::WM_CLOSE, 1, 0);
}

void GameLoaderWnd::OnOpenGame(char* request)
{
    const std::string text = request ? request : "";
    delete[] request;
    Json::Value root;
    const bool parsed = ReadJsonText(text, root);
    if (!parsed)
    {
        GAMELOADER_LOG(0, "GameLoaderWnd::OnOpenGame", "reader.parse:" + text + " false");
        return;
    }
    if (root.isObject())
    {
        if (root["token"].isString())
            m_strToken = root["token"].asString();
        if (root["dwext"].isString())
            m_strDwExt = root["dwext"].asString();
    }
    LoadGame();
}

void GameLoaderWnd::RegisterInstall()
{
    const std::string shortcut = GetDesktopDir() + "/" + GameTitle() + ".desktop";
    ::unlink(shortcut.c_str());
    const std::string entry = std::string(kGameLoaderUninstallKey) + "\\" + m_strGameKey;
    if (vorn::platform::RegistryKey::create(kGameLoaderUninstallKey))
        vorn::platform::RegistryKey::deleteTree(entry);
    const std::string launcherPath = m_strInstallDir + "/" + m_strGameKey + "_main";
    if (m_strSource != "DW")
        CreateShortcut(shortcut, launcherPath, launcherPath);
    const std::optional<vorn::platform::RegistryKey> key = vorn::platform::RegistryKey::create(entry);
    if (!key)
        return;
    std::string upper = m_strGameKey;
    if (!upper.empty() && upper[0] >= 'a' && upper[0] <= 'z')
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    const std::pair<const char*, std::string> values[] = {
        {"DisplayVersion", "3.9.1.6"},
        {"DisplayIcon", launcherPath},
        {"DisplayName", GameTitle()},
        {"Publisher", ""},
        {"UninstallString", m_strInstallDir + "/" + upper + "GameLauncherUninst"},
    };
    for (const auto& [name, data] : values)
        if (key->setString(name, data) != vorn::platform::RegistryStatus::Success)
            return;
}

} // namespace launcher
