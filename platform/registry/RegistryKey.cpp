#include "platform/registry/RegistryKey.h"

#include "platform/logsink/LogSink.h"
#include "platform/regularfile/RegularFile.h"
#include "platform/replacefile/ReplaceFile.h"
#include "platform/widechar/WideChar.h"

#include <json/json.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace vorn::platform
{

namespace
{

// The nesting of the form is four deep; foreign data under a value may add a little.
constexpr int kRegistryJsonDepth = 32;

void registryLog(const std::string& line)
{
    logLine(LogSeverity::Error, "RegistryKey: " + line);
}

bool registrySameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::vector<std::string> registrySplitPath(std::string_view path)
{
    std::vector<std::string> names;
    while (!path.empty())
    {
        const size_t end = path.find('\\');
        if (end != 0)
            names.emplace_back(path.substr(0, end));
        if (end == std::string_view::npos)
            break;
        path.remove_prefix(end + 1);
    }
    return names;
}

std::string registryJoinPath(const std::vector<std::string>& names)
{
    std::string path;
    for (const std::string& name : names)
        path += (path.empty() ? "" : "\\") + name;
    return path;
}

// The first `count` names of `listed` match those of `wanted`.
bool registryPrefixMatches(const std::vector<std::string>& listed, const std::vector<std::string>& wanted,
                           size_t count)
{
    if (listed.size() < count || wanted.size() < count)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!registrySameName(listed[i], wanted[i]))
            return false;
    return true;
}

std::string registryHomeBase()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::string(home) + "/.config";
    return {};
}

struct RegistryHive
{
    Json::Value root{Json::objectValue};
    // The file was there but is not of the form; a write keeps it aside.
    bool damaged = false;
};

// The form of the header: {"keys": [{"path": text, "values": [{"name": text, ...}]}]}.
// Empty when the document has it, else what is wrong.
std::string registryFormFault(const Json::Value& root)
{
    if (!root.isObject())
        return "the document is no object";
    if (!root.isMember("keys"))
        return {};
    const Json::Value& keys = root["keys"];
    if (!keys.isArray())
        return "\"keys\" is no array";
    for (const Json::Value& key : keys)
    {
        if (!key.isObject() || !key["path"].isString())
            return "a key has no text \"path\"";
        if (key.isMember("values") && !key["values"].isArray())
            return "\"values\" of a key is no array";
        for (const Json::Value& value : key["values"])
            if (!value.isObject() || !value["name"].isString())
                return "a value has no text \"name\"";
    }
    return {};
}

// Missing file: an empty hive. Unreadable: Failed. Not of the form: an empty, damaged hive.
RegistryStatus registryLoad(const std::string& file, RegistryHive& hive)
{
    hive = RegistryHive();
    // Opened without blocking: a FIFO in the hive's place must not hold a writer that has
    // the lock, and with it every other process's registry writes.
    std::string why;
    const int fd = vorn::platform::openRegularFile(file, &why);
    if (fd < 0 && errno != EISDIR && errno != EINVAL)
    {
        if (errno == ENOENT)
            return RegistryStatus::Success;
        registryLog("can't read \"" + file + "\": " + why);
        return RegistryStatus::Failed;
    }
    struct stat info;
    std::string text;
    std::string reason;
    if (fd < 0)
        reason = "it is no regular file (" + why + ")";
    else if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        reason = "it is no regular file";
    else if (static_cast<uint64_t>(info.st_size) > RegistryKey::kMaxFileBytes)
        reason = "it is over " + std::to_string(RegistryKey::kMaxFileBytes) + " bytes";
    else
    {
        text.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < text.size())
        {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
    }
    if (fd >= 0)
        ::close(fd);

    if (reason.empty())
    {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        builder["stackLimit"] = kRegistryJsonDepth;
        builder["failIfExtra"] = true;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        try
        {
            if (!reader->parse(text.data(), text.data() + text.size(), &hive.root, &errors))
                reason = "it is not JSON";
            else
                reason = registryFormFault(hive.root);
        }
        catch (const Json::Exception&)
        {
            reason = "it nests too deep";
        }
    }
    if (!reason.empty())
    {
        registryLog("\"" + file + "\" is damaged (" + reason + "); it reads as empty");
        hive = RegistryHive();
        hive.damaged = true;
    }
    return RegistryStatus::Success;
}

// The hive file, or empty with one log line.
std::string registryHiveFile()
{
    const std::string file = RegistryKey::hiveFilePath();
    if (file.empty())
        registryLog("no hive file: neither XDG_CONFIG_HOME nor HOME is set");
    return file;
}

// Reads the hive without the lock (a write swaps the file in whole); false when it can't be had.
bool registryRead(RegistryHive& hive)
{
    const std::string file = registryHiveFile();
    return !file.empty() && registryLoad(file, hive) == RegistryStatus::Success;
}

Json::Value& registryKeys(RegistryHive& hive)
{
    Json::Value& keys = hive.root["keys"];
    if (!keys.isArray())
        keys = Json::Value(Json::arrayValue);
    return keys;
}

// The first listing of the key, or -1.
int registryListing(const Json::Value& keys, const std::vector<std::string>& names)
{
    for (Json::ArrayIndex i = 0; i < keys.size(); ++i)
    {
        const std::vector<std::string> listed = registrySplitPath(keys[i]["path"].asString());
        if (listed.size() == names.size() && registryPrefixMatches(listed, names, names.size()))
            return static_cast<int>(i);
    }
    return -1;
}

bool registryKeyExists(const Json::Value& keys, const std::vector<std::string>& names)
{
    if (names.empty())
        return true;
    for (const Json::Value& key : keys)
        if (registryPrefixMatches(registrySplitPath(key["path"].asString()), names, names.size()))
            return true;
    return false;
}

// Lists the key, each name spelt as a listed key above or at it already spells it.
Json::ArrayIndex registryAddListing(Json::Value& keys, std::vector<std::string> names)
{
    for (size_t i = 0; i < names.size(); ++i)
        for (const Json::Value& key : keys)
        {
            const std::vector<std::string> listed = registrySplitPath(key["path"].asString());
            if (registryPrefixMatches(listed, names, i + 1))
            {
                names[i] = listed[i];
                break;
            }
        }
    Json::Value entry(Json::objectValue);
    entry["path"] = registryJoinPath(names);
    entry["values"] = Json::Value(Json::arrayValue);
    keys.append(entry);
    return keys.size() - 1;
}

bool registryMakeFolders(const std::string& file)
{
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
    {
        const std::string folder = file.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            registryLog("can't create \"" + folder + "\": " + std::strerror(errno));
            return false;
        }
    }
    return true;
}

class RegistryFileLock
{
public:
    explicit RegistryFileLock(const std::string& path)
    {
        // Never through a link (a dangling one would make its target) and never a FIFO's wait.
        _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat info
        {
        };
        if (_fd >= 0 && (::fstat(_fd, &info) != 0 || !S_ISREG(info.st_mode)))
        {
            ::close(_fd);
            _fd = -1;
            errno = EINVAL;
        }
        if (_fd < 0)
        {
            registryLog("can't open the lock \"" + path + "\": " + std::strerror(errno));
            return;
        }
        // Another process holds the lock for the few milliseconds of its rewrite; one that holds
        // it far longer is stopped or hung, and this write fails instead of waiting with it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (::flock(_fd, LOCK_EX | LOCK_NB) != 0)
        {
            const int error = errno;
            if (error == EINTR)
                continue;
            if (error == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline)
            {
                const timespec pause{0, 1000000};
                ::nanosleep(&pause, nullptr);
                continue;
            }
            registryLog("can't lock \"" + path + "\": " +
                        (error == EWOULDBLOCK ? std::string("another process has held it for 2 s")
                                              : std::string(std::strerror(error))));
            ::close(_fd);
            _fd = -1;
            return;
        }
    }
    ~RegistryFileLock()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    RegistryFileLock(const RegistryFileLock&) = delete;
    RegistryFileLock& operator=(const RegistryFileLock&) = delete;
    bool held() const { return _fd >= 0; }

private:
    int _fd = -1;
};

// Under the lock: reads the hive afresh, lets `change` edit it, and swaps in the new file
// when `change` says it changed something.
RegistryStatus registryRewrite(const std::function<RegistryStatus(RegistryHive&, bool& changed)>& change)
{
    const std::string file = registryHiveFile();
    if (file.empty() || !registryMakeFolders(file))
        return RegistryStatus::Failed;
    RegistryFileLock lock(file + ".lock");
    if (!lock.held())
        return RegistryStatus::Failed;
    RegistryHive hive;
    RegistryStatus status = registryLoad(file, hive);
    if (status != RegistryStatus::Success)
        return status;
    bool changed = false;
    status = change(hive, changed);
    if (status != RegistryStatus::Success || !changed)
        return status;

    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    const std::string text = Json::writeString(builder, hive.root) + "\n";
    if (hive.damaged)
    {
        const std::string kept = file + ".damaged";
        if (::rename(file.c_str(), kept.c_str()) != 0)
        {
            registryLog("can't keep the damaged \"" + file + "\" as \"" + kept +
                        "\": " + std::strerror(errno));
            return RegistryStatus::Failed;
        }
        registryLog("kept the damaged \"" + file + "\" as \"" + kept + "\"");
    }
    if (const int error = replaceFileContent(file, text, 0600))
    {
        registryLog("can't write \"" + file + "\": " + std::strerror(error));
        return RegistryStatus::Failed;
    }
    return RegistryStatus::Success;
}

bool registryRefuseText(std::string_view what, std::string_view text)
{
    if (isValidUtf8(text))
        return false;
    registryLog("refusing " + std::string(what) + " that is not valid UTF-8");
    return true;
}

} // namespace

std::string RegistryKey::hiveFilePath()
{
    const std::string base = registryHomeBase();
    return base.empty() ? std::string() : base + "/vorn-registry/HKCU.json";
}

std::optional<RegistryKey> RegistryKey::open(std::string_view path)
{
    RegistryHive hive;
    if (!registryRead(hive) || !registryKeyExists(registryKeys(hive), registrySplitPath(path)))
        return std::nullopt;
    return RegistryKey(std::string(path));
}

std::optional<RegistryKey> RegistryKey::create(std::string_view path)
{
    if (registryRefuseText("a key path", path))
        return std::nullopt;
    const std::vector<std::string> names = registrySplitPath(path);
    const RegistryStatus status = registryRewrite(
        [&](RegistryHive& hive, bool& changed)
        {
            Json::Value& keys = registryKeys(hive);
            if (!registryKeyExists(keys, names))
            {
                registryAddListing(keys, names);
                changed = true;
            }
            return RegistryStatus::Success;
        });
    if (status != RegistryStatus::Success)
        return std::nullopt;
    return RegistryKey(std::string(path));
}

RegistryStatus RegistryKey::deleteTree(std::string_view path)
{
    const std::vector<std::string> names = registrySplitPath(path);
    if (names.empty())
    {
        registryLog("refusing to delete the whole hive");
        return RegistryStatus::Failed;
    }
    return registryRewrite(
        [&](RegistryHive& hive, bool& changed)
        {
            Json::Value& keys = registryKeys(hive);
            Json::Value kept(Json::arrayValue);
            for (const Json::Value& key : keys)
            {
                if (registryPrefixMatches(registrySplitPath(key["path"].asString()), names, names.size()))
                    changed = true;
                else
                    kept.append(key);
            }
            if (!changed)
                return RegistryStatus::NotFound;
            keys = std::move(kept);
            return RegistryStatus::Success;
        });
}

RegistryStatus RegistryKey::queryString(std::string_view name, size_t bufferBytes, std::string& data) const
{
    RegistryHive hive;
    if (!registryRead(hive))
        return RegistryStatus::Failed;
    const Json::Value& keys = registryKeys(hive);
    const int listing = registryListing(keys, registrySplitPath(_path));
    if (listing < 0)
        return RegistryStatus::NotFound;
    for (const Json::Value& value : keys[static_cast<Json::ArrayIndex>(listing)]["values"])
    {
        if (!registrySameName(value["name"].asString(), name))
            continue;
        const Json::Value& text = value["data"];
        if (value["type"] != "REG_SZ" || !text.isString())
            return RegistryStatus::NotText;
        std::string found = text.asString();
        if ((utf8ToUtf16(found).size() + 1) * 2 > bufferBytes)
            return RegistryStatus::MoreData;
        data = std::move(found);
        return RegistryStatus::Success;
    }
    return RegistryStatus::NotFound;
}

RegistryStatus RegistryKey::setString(std::string_view name, std::string_view data) const
{
    if (registryRefuseText("a value name", name) || registryRefuseText("value data", data))
        return RegistryStatus::Failed;
    const std::vector<std::string> names = registrySplitPath(_path);
    return registryRewrite(
        [&](RegistryHive& hive, bool& changed)
        {
            Json::Value& keys = registryKeys(hive);
            if (!registryKeyExists(keys, names))
                return RegistryStatus::NotFound;
            int listing = registryListing(keys, names);
            if (listing < 0)
                listing = static_cast<int>(registryAddListing(keys, names));
            Json::Value& values = keys[static_cast<Json::ArrayIndex>(listing)]["values"];
            if (!values.isArray())
                values = Json::Value(Json::arrayValue);
            changed = true;
            for (Json::Value& value : values)
                if (registrySameName(value["name"].asString(), name))
                {
                    value["type"] = "REG_SZ";
                    value["data"] = std::string(data);
                    return RegistryStatus::Success;
                }
            Json::Value value(Json::objectValue);
            value["name"] = std::string(name);
            value["type"] = "REG_SZ";
            value["data"] = std::string(data);
            values.append(value);
            return RegistryStatus::Success;
        });
}

} // namespace vorn::platform
