#include "game/shell/PlatformAdapterWin32.h"

#include "engine/base/Director.h"
#include "engine/base/GLViewImpl.h"
#include "engine/base/Log.h"
#include "game/shell/Md5.h"
#include "game/shell/QzSDKBridge.h"
#include "game/shell/ShellSettings.h"
#include "game/shell/UtilEx.h"
#include "platform/shellopen/ShellOpen.h"

#include <GLFW/glfw3.h>
#include <cctype>
#include <cstdlib>
#include <fmt/format.h>

namespace
{

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool isWebAddress(std::string_view address)
{
    return startsWithNoCase(address, "http://") || startsWithNoCase(address, "https://");
}

void copyToClipboard(const std::string& text)
{
    std::u16string wide;
    if (!UtilEx::utf8ToWide(text, wide))
    {
        AXLOGW("{}PlatformAdapter: call_copy_to_clipboard: the text is not UTF-8; nothing is copied\n");
        return;
    }
    auto* director = ax::Director::getInstance();
    auto* view = director ? dynamic_cast<ax::GLViewImpl*>(director->getGLView()) : nullptr;
    GLFWwindow* window = view ? view->getWindow() : nullptr;
    if (!window)
    {
        AXLOGW(
            "{}PlatformAdapter: call_copy_to_clipboard: no window to own the clipboard; nothing is copied\n");
        return;
    }
    glfwSetClipboardString(window, text.c_str());
}

} // namespace

PlatformAdapterWin32* PlatformAdapterWin32::GetInstance()
{
    static PlatformAdapterWin32* const instance = []
    {
        static PlatformAdapterWin32 adapter;
        // The shared bridge hands its results to the scripts through this adapter.
        QzSDKBridge::GetInstance().SetEventSink([](const std::string& name, const std::string& data)
                                                { adapter.SystemCallApp(name, data, ""); });
        return &adapter;
    }();
    return instance;
}

void PlatformAdapterWin32::SetJsonCallback(JsonCallback callback)
{
    jsonCallback = std::move(callback);
}

bool PlatformAdapterWin32::SystemCallApp(const std::string& name, const std::string& data,
                                         const std::string& extra)
{
    if (!jsonCallback)
        return false;
    return jsonCallback(name, data, extra);
}

std::string PlatformAdapterWin32::packageInfo()
{
    return fmt::format(
        "{{\"version\": \"0\",\"vername\": \"0\",\"config\": {{\"agent_id\": \"dev\",\"init_url\": "
        "\"http://{}:7000/init-query.php\"}}}}",
        ShellSettings::current().packageInfoHost);
}

std::string PlatformAdapterWin32::SendToSystem(const std::string& name, const std::string& argument,
                                               const std::string&)
{
    if (name.size() >= 4 && name.compare(0, 3, "qz_") == 0)
        return sendToSdk(name, argument);
    if (name == "call_open_url")
    {
        // Only web addresses go to the desktop's handler: a text from game data or a server
        // must not choose a local program or file.
        if (isWebAddress(argument))
            ax::ShellOpen::open(argument);
        else
            AXLOGW("{}PlatformAdapter: call_open_url: not an http or https address; nothing is opened\n");
        return {};
    }
    if (name == "call_get_package_info")
        return packageInfo();
    if (name == "call_copy_to_clipboard")
        copyToClipboard(argument);
    return "{}";
}

std::string PlatformAdapterWin32::sendToSdk(const std::string& name, const std::string& argument)
{
    QzSDKBridge& sdk = QzSDKBridge::GetInstance();
    if (name == "qz_sdk_load")
        return sdk.Load() ? "{\"result\":true}" : "{\"result\":false}";
    if (name == "qz_sdk_login")
        sdk.Login();
    else if (name == "qz_sdk_pay")
        sdk.Pay(argument);
    else if (name == "qz_sdk_upload_role")
        sdk.UploadRole(argument);
    else if (name == "qz_sdk_exit")
        sdk.Exit();
    else if (name == "qz_sdk_report_process")
        sdk.ReportProcess(std::atoi(argument.c_str()));
    else if (name == "qz_sdk_bind_phone_status")
        sdk.BindPhoneStatus();
    else if (name == "qz_sdk_bind_phone")
        sdk.BindPhone();
    else if (name == "qz_sdk_open_dfl")
    {
        std::string key = argument;
        int width = 700;
        int height = 500;
        const size_t first = argument.find('|');
        if (first != std::string::npos)
        {
            key = argument.substr(0, first);
            const size_t second = argument.find('|', first + 1);
            if (second != std::string::npos)
            {
                width = std::atoi(argument.substr(first + 1, second - first - 1).c_str());
                height = std::atoi(argument.substr(second + 1).c_str());
            }
        }
        sdk.OpenDflDialog(key, width, height);
    }
    else if (name == "qz_sdk_close_pay_window")
        sdk.ClosePayWindow();
    return {};
}

std::string PlatformAdapterWin32::GetMachineID()
{
    Md5 md5;
    md5.fromString(UtilEx::getMacAddress() + UtilEx::getVolumeSerials());
    return md5.hexDigest();
}
