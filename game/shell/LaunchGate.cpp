#include "game/shell/LaunchGate.h"

#include "game/shell/PlatformAdapter.h"
#include "game/shell/QzSDKBridge.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <vector>

namespace
{

std::string launchGateReadLink(const std::string& path)
{
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    return std::string(buffer.data(), static_cast<size_t>(length));
}

bool launchGateSameNameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct LaunchGateDirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

namespace launchgate
{

std::string optionText(const ax::ValueMap& table, const std::string& name)
{
    const auto found = table.find(name);
    return found == table.end() ? std::string() : found->second.asString();
}

bool accessCodeMatches(const ax::ValueMap& table, const std::optional<std::string>& accessCode)
{
    if (!accessCode || accessCode->empty())
        return false;
    return table.find("sign") != table.end() && optionText(table, "sign") == *accessCode;
}

bool developerModeOn(const ax::ValueMap& table, const std::optional<std::string>& accessCode)
{
    // A flag without a value reads "true" here and does not switch the mode on.
    return optionText(table, "internal_dev") == "1" && accessCodeMatches(table, accessCode);
}

std::string executableName(std::string_view linkTarget)
{
    constexpr std::string_view deleted = " (deleted)";
    if (linkTarget.size() > deleted.size() &&
        linkTarget.substr(linkTarget.size() - deleted.size()) == deleted)
        linkTarget.remove_suffix(deleted.size());
    const size_t slash = linkTarget.rfind('/');
    return std::string(slash == std::string_view::npos ? linkTarget : linkTarget.substr(slash + 1));
}

int countProcessesNamed(std::string_view fileName, int stopAbove)
{
    std::unique_ptr<DIR, LaunchGateDirCloser> proc(::opendir("/proc"));
    if (!proc)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(proc.get()))
    {
        const char* name = entry->d_name;
        if (*name < '0' || *name > '9')
            continue;
        const std::string target = launchGateReadLink(std::string("/proc/") + name + "/exe");
        if (target.empty())
            continue;
        if (launchGateSameNameNoCase(executableName(target), fileName) && ++count > stopAbove)
            break;
    }
    return count;
}

std::string ownExecutableName()
{
    const std::string target = launchGateReadLink("/proc/self/exe");
    return target.empty() ? std::string() : executableName(target);
}

bool channelSdkPresent(const std::string& folder)
{
    struct stat info;
    const std::string path = folder + std::string(QzSDKBridge::kSdkFileName);
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int handOptionsToAdapter(const ax::ValueMap& table, PlatformAdapter& adapter)
{
    int handed = 0;
    for (const auto& [name, value] : table)
    {
        std::string text;
        switch (value.getType())
        {
        case ax::Value::Type::STRING:
            text = value.asString();
            break;
        case ax::Value::Type::INTEGER:
            text = std::to_string(value.asInt64());
            break;
        case ax::Value::Type::BOOLEAN:
            text = value.asBool() ? "1" : "0";
            break;
        default:
            continue;
        }
        adapter.SetCmdValue(name, text);
        ++handed;
    }
    return handed;
}

} // namespace launchgate
