#include "sdk/ChannelDetect.h"

#include "platform/regularfile/RegularFile.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/GameWindow.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <strings.h>

namespace qznet
{

std::string gkey;

namespace
{

bool detectHas(const std::string& text, const char* literal)
{
    return text.find(literal) != std::string::npos;
}

bool detectIsFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool detectExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The raw bytes of the file, at most kMaxConfigScanBytes; empty when it cannot be read.
std::string detectReadBytes(const std::string& path)
{
    std::string bytes;
    // The file sits in a folder its user can change: a FIFO or a device there is no file.
    std::string why;
    std::FILE* file = vorn::platform::openRegularFileStream(path, &why);
    if (!file)
    {
        writeLog("can't read \"" + path + "\": " + why);
        return bytes;
    }
    char buffer[65536];
    while (bytes.size() < kMaxConfigScanBytes)
    {
        const size_t want = std::min(sizeof buffer, kMaxConfigScanBytes - bytes.size());
        const size_t got = std::fread(buffer, 1, want, file);
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    std::fclose(file);
    return bytes;
}

// The executable's full path; empty when it cannot be read.
std::string detectExecutablePath()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
        return {};
    return std::string(path, static_cast<size_t>(length));
}

void runEngineSteps(const std::string& folder, const std::string& fileName)
{
    writeLog("检测到TarnGameEngine DLL，设置渠道ID为 GameTarnPLUChannelID");
    if (!folder.empty() && ::chdir(folder.c_str()) != 0)
        writeLog("detectChannel: can't make \"" + folder + "\" the current folder");
    // The 32-bit name whichever of the two was found.
    m_strDllFilePath = folder + kTarnEngineFile;
    if (detectIsFile(m_strDllFilePath))
        writeLog("设置 m_strDllFilePath 为: " + m_strDllFilePath);
    else
        writeLog("GameEngine 文件没有找到: " + m_strDllFilePath);
    gkey = gkeyForExecutable(fileName);
    writeLog("TarnPLU 自动推得 gkey: " + gkey);
    if (gkey.empty())
    {
        gkey = "dqhu";
        writeLog("TarnPLU 进程名推 gkey 失败, fallback 写死值: " + gkey);
    }
    const uintptr_t window = findFirstProcessWindow();
    writeLog("TarnPLU hwnd: " + std::to_string(window));
    writeLog(InitializeGameEngine(window, gkey) ? "TarnGameEngine 初始化成功" : "TarnGameEngine 初始化失败");
}

} // namespace

std::string gkeyForExecutable(const std::string& fileName)
{
    if (fileName.size() > 3 && ::strcasecmp(fileName.c_str() + fileName.size() - 4, ".exe") == 0)
        return fileName.substr(0, fileName.size() - 4);
    return fileName;
}

int detectChannel(const std::string& launchText)
{
    writeLog("cmdLine------" + launchText);
    sIsMicroClient = detectHas(launchText, "client=pc");
    writeLog(std::string("sIsMicroClient: ") + (sIsMicroClient ? "true" : "false"));

    const std::string path = detectExecutablePath();
    if (path.empty())
        writeLog("无法获取可执行文件路径");
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);

    if (detectIsFile(folder + kTarnEngine64File) || detectIsFile(folder + kTarnEngineFile))
    {
        runEngineSteps(folder, fileName);
        return sChannelID = GameTarnPLUChannelID;
    }

    if (detectHas(launchText, "TarnGameContext"))
        return sChannelID = GameTarnChannelID;
    if (detectHas(launchText, "pfkey") && detectHas(launchText, "port"))
        return sChannelID = KRGameChannelID;
    static const std::pair<const char*, int> launchKeys[] = {
        {"mkData", MKChannelID},
        {"tavu_pc", TaVuChannelID},
        {"brevik_pc", BrevikCnChannelID},
        {"gameTarnrg", GameTarnRgChannelID},
        {"plimo_pc", PlimoPcChannelID},
        {"agent=pelora", PeloraPcChannelID},
        {"gamerulopc", GameruloPcChannelID},
        {"gamekestapc", GamekestaPcChannelID},
        {"vimo_pc", GamevimoPcChannelID},
        {"pid=zent", ZentPcChannelID},
        {"channel=gamedorb", GamedorbChannelID},
        {"channel=gameyelp", GameyelpChannelID},
    };
    for (const auto& [literal, channel] : launchKeys)
        if (detectHas(launchText, literal))
            return sChannelID = channel;

    // The current folder's file when that name exists there, else a file beside the executable.
    std::string config = kSdkConfigFile;
    bool exists = detectExists(config);
    if (!exists)
    {
        config = folder + kSdkConfigFile;
        exists = detectIsFile(config);
    }
    const std::string text = exists ? detectReadBytes(config) : std::string();
    if (!text.empty())
    {
        static const std::pair<const char*, int> configKeys[] = {
            {"brume_pc", BrumePcChannelID},
            {"[Brume]", BrumePcChannelID},
            {"sorin_pc", SorinPcChannelID},
            {"vesk_pc", VeskPcChannelID},
        };
        for (const auto& [literal, channel] : configKeys)
            if (detectHas(text, literal))
                return sChannelID = channel;
    }
    if (exists)
        writeLog("ini exists but no keyword matched");
    return sChannelID;
}

bool containsCjkIdeograph(std::string_view text)
{
    for (const char32_t cp : utf8ToWide(text))
        if (cp >= 0x4E00 && cp <= 0x9FA5)
            return true;
    return false;
}

bool checkFields(const std::string& text)
{
    writeLog("[checkFields] 原始输入: " + text);
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals == std::string::npos)
            writeLog("[checkFields] 警告: 无法解析项: " + piece);
        else
        {
            const std::string key = piece.substr(0, equals), value = piece.substr(equals + 1);
            fields[key] = value;
            writeLog("[checkFields] 解析参数: " + key + " = " + value);
        }
        start = end + 1;
    }
    writeLog("[checkFields] 已解析参数数量: " + std::to_string(fields.size()));
    for (const auto& [key, value] : fields)
        writeLog("[checkFields] 参数列表: " + key + " -> " + value);

    writeLog("[checkFields] 正在检查 channel 字段...");
    const auto channel = fields.find("channel");
    if (channel == fields.end() || channel->second != "tavu_pc")
    {
        if (channel == fields.end())
            writeLog("[checkFields] 错误: channel 字段不存在");
        else
            writeLog("[checkFields] 错误: channel 值不符合要求，当前值: " + channel->second);
        showErrorBox("Field 'channel' 为空或者不为 'tavu_pc'.");
        return false;
    }
    writeLog("[checkFields] 开始检查必需字段...");
    for (const char* name : {"game_id", "package_id", "tf_planid", "tpl_id", "game_name", "pf_game_id"})
    {
        writeLog(std::string("[checkFields] 检查字段: ") + name);
        const auto field = fields.find(name);
        if (field != fields.end() && !field->second.empty())
            continue;
        if (field == fields.end())
            writeLog(std::string("[checkFields] 错误: 字段 ") + name + " 不存在");
        else
            writeLog(std::string("[checkFields] 错误: 字段 ") + name + " 值为空");
        showErrorBox(std::string("Field '") + name + "' 不存在或者为空值.");
        return false;
    }
    writeLog("[checkFields] 检查 game_name 中文字符...");
    const std::string& gameName = fields["game_name"];
    if (containsCjkIdeograph(gameName))
    {
        writeLog("[checkFields] 错误: game_name 包含中文 - 值: " + gameName);
        showErrorBox("Field 'game_name' 包含中文字符.");
        return false;
    }
    writeLog("[checkFields] 所有检查通过");
    return true;
}

} // namespace qznet
