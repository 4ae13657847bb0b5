#include "launcher/LauncherCommand.h"

#include "launcher/GameNotifyData.h"
#include "launcher/LauncherText.h"
#include "launcher/Logger.h"
#include "launcher/SettingFile.h"
#include "platform/proctable/ProcessTable.h"
#include "platform/winipc/WinIpc.h"

#include <json/json.h>

#include <algorithm>
#include <memory>

namespace launcher
{

namespace
{

struct LauncherOption
{
    const char* key;
    const char16_t* prefix;
};

// Tried in this order on each element; the first that matches sets the element's one key.
constexpr LauncherOption kLauncherOptions[] = {
    {"winid", u"--winid="},
    {"source", u"--source="},
    {"tokenLogin", u"--tokenLogin="},
    {"token", u"--token="},
    {"dwext", u"--dwext="},
    {"installed", u"--installed="},
    {"gameMgrId", u"--gameMgrId="},
    {"typeMode", u"--typeMode="},
    {"instGamePath", u"--instGamePath="},
    {"cacheGamePath", u"--cacheGamePath="},
};

// The platform's client program: its process and its window's title.
constexpr std::string_view kPlatformClientProcess = "VeskCenter";
constexpr std::string_view kPlatformClientTitle = "Vesk Center";

std::u16string launcherCommandWrite(const Json::Value& root)
{
    Json::FastWriter writer;
    return AnsiToWide(writer.write(root));
}

bool launcherCommandSend(vorn::winipc::RemoteWindow window, const GameNotifyData& data)
{
    vorn::winipc::COPYDATASTRUCT block;
    block.dwData = kGameNotifyDataTag;
    block.cbData = sizeof(data);
    block.lpData = &data;
    return vorn::winipc::SendMessage(window, vorn::winipc::WM_COPYDATA, 0, 0, &block);
}

// The window of the platform's client program found through its process, or 0.
vorn::winipc::RemoteWindow launcherCommandPlatformWindow()
{
    bool running = false;
    vorn::platform::ProcessTable::forEach(
        [&](const vorn::platform::ProcessEntry& entry)
        {
            running = EqualsIgnoringAsciiCase(entry.executableName, kPlatformClientProcess);
            return !running;
        });
    if (!running)
        return 0;
    const vorn::winipc::RemoteWindow window = vorn::winipc::FindWindow(kPlatformClientTitle);
    return window && vorn::winipc::IsWindow(window) ? window : 0;
}

} // namespace

GameNotifyData MakeGameNotifyData(int32_t gameId)
{
    GameNotifyData data;
    data.gameId = gameId;
    data.text[0] = u'1';
    data.status = 1;
    return data;
}

bool ExtractCmdValue(Json::Value& root, std::u16string_view element, const char* key,
                     std::u16string_view prefix)
{
    const size_t at = element.find(prefix);
    if (at == std::u16string_view::npos)
        return false;
    root[key] = WideToMultiByte(CP_ACP, element.substr(at + prefix.size()));
    return true;
}

bool ReadJsonText(std::string_view text, Json::Value& root)
{
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try
    {
        return reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
    }
    catch (const Json::Exception&)
    {
        return false;
    }
}

bool ParseCmdParam(std::u16string& cmdText, const std::vector<std::string>& arguments)
{
    if (arguments.empty())
    {
        LAUNCHER_LOG(0, "CommandLineToArgvW szArgList is NULL");
        return false;
    }
    if (arguments.size() <= 2)
    {
        cmdText = AnsiToWide(arguments.back());
        Json::Value installed;
        if (ExtractCmdValue(installed, cmdText, "installed", u"--installed="))
            cmdText = launcherCommandWrite(installed);
        return true;
    }
    Json::Value root;
    for (size_t index = 0; index < arguments.size(); ++index)
    {
        LAUNCHER_LOG(2, "CommandLineToArgvW argCount:" + std::to_string(index) +
                            " szArgList:" + arguments[index]);
        const std::u16string element = AnsiToWide(arguments[index]);
        for (const LauncherOption& option : kLauncherOptions)
            if (ExtractCmdValue(root, element, option.key, option.prefix))
                break;
    }
    cmdText = launcherCommandWrite(root);
    return true;
}

int IsGameExit(const std::u16string& cmdText)
{
    const std::string text = WideToMultiByte(CP_ACP, cmdText);
    LAUNCHER_LOG(2, "IsGameExit:" + text);

    Json::Value root;
    const bool parsed = ReadJsonText(text, root);
    int gameId = 0;
    if (parsed)
    {
        // Member access on anything but an object or null is jsoncpp's logic error.
        if (!root.isObject() && !root.isNull())
            return 0;
        const Json::Value& type = root["type"];
        if (!type.isInt() || type.asInt() != 1)
            return 0;
        const Json::Value& id = root["game_id"];
        if (id.isInt())
            gameId = id.asInt();
    }
    else
    {
        LAUNCHER_LOG(0, "reader.parse:" + text + " false");
        if (text != "type:1" && text != "{type:1}")
            return 0;
        LAUNCHER_LOG(0, "get type:1");
    }
    LAUNCHER_LOG(2, "game exit notify:" + text);
    const GameNotifyData data = MakeGameNotifyData(gameId);

    bool delivered = false;
    const std::string settingPath = GetSettingPath();
    std::string loginSource;
    std::string windowText;
    if (!settingPath.empty() && GetLoginSource(settingPath, loginSource) && !loginSource.empty() &&
        GetPlatformWindowId(settingPath, windowText))
    {
        const vorn::winipc::RemoteWindow window = vorn::winipc::WindowFromText(windowText);
        if (window && vorn::winipc::IsWindow(window))
            delivered = launcherCommandSend(window, data);
    }
    if (!delivered)
    {
        const vorn::winipc::RemoteWindow window = launcherCommandPlatformWindow();
        if (window)
            delivered = launcherCommandSend(window, data);
    }
    return delivered ? 1 : 2;
}

} // namespace launcher
