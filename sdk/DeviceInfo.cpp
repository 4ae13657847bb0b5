#include "sdk/DeviceInfo.h"

#include "sdk/ScreenInfo.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkText.h"

#include <openssl/evp.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#ifndef VORN_QZNET_FILE_VERSION
#define VORN_QZNET_FILE_VERSION "1.0.22.0"
#endif

namespace qznet
{

namespace
{

constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const char* kCryptographyKey = "SOFTWARE\\Microsoft\\Cryptography";
constexpr const char* kDisplayClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000";
// The first processor's lines come first; a longer /proc/cpuinfo is not read further.
constexpr size_t kCpuInfoBytes = 1u << 20;
constexpr size_t kSmallFileBytes = 64u << 10;

std::mutex s_rootMutex;

std::string& deviceSourceRoot()
{
    static std::string root;
    return root;
}

std::string sourcePath(const std::string& path)
{
    std::lock_guard lock(s_rootMutex);
    return deviceSourceRoot() + path;
}

// At most `limit` bytes of the file; `whole` says whether that was all of it. False when the
// file cannot be opened or read.
bool readDeviceFile(const std::string& path, size_t limit, std::string& out, bool& whole)
{
    out.clear();
    whole = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    bool ok = true;
    while (true)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got == 0)
        {
            whole = true;
            break;
        }
        const size_t room = limit - out.size();
        out.append(buffer, std::min(room, static_cast<size_t>(got)));
        if (static_cast<size_t>(got) > room)
            break;
    }
    ::close(fd);
    return ok;
}

// The small file whole (a registry value's bound applies), without one trailing line feed.
std::string readValueFile(const std::string& path)
{
    std::string text;
    bool whole = false;
    if (!readDeviceFile(sourcePath(path), kRegValueBytes + 1, text, whole) || !whole)
        return {};
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.size() > kRegValueBytes ? std::string() : text;
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Calls f(line) for each line of the text until f returns true.
template <typename F>
void forEachDeviceLine(std::string_view text, F f)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (f(text.substr(start, end - start)))
            return;
        start = end + 1;
    }
}

// PRETTY_NAME of os-release: shell-style, one pair of enclosing quotes, backslash escapes.
std::string prettyOsName()
{
    std::string text;
    bool whole = false;
    if (!readDeviceFile(sourcePath("/etc/os-release"), kSmallFileBytes, text, whole))
        return {};
    std::string name;
    forEachDeviceLine(text,
                      [&name](std::string_view line)
                      {
                          constexpr std::string_view key = "PRETTY_NAME=";
                          if (line.substr(0, key.size()) != key)
                              return false;
                          std::string_view value = trimBlanks(line.substr(key.size()));
                          if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                              value.back() == value.front())
                          {
                              const bool single = value.front() == '\'';
                              value = value.substr(1, value.size() - 2);
                              for (size_t i = 0; i < value.size(); ++i)
                              {
                                  if (!single && value[i] == '\\' && i + 1 < value.size())
                                      ++i;
                                  name.push_back(value[i]);
                              }
                          }
                          else
                              name.assign(value);
                          return true;
                      });
    return name.size() > kRegValueBytes ? std::string() : name;
}

std::string cpuModelName()
{
    std::string text;
    bool whole = false;
    if (!readDeviceFile(sourcePath("/proc/cpuinfo"), kCpuInfoBytes, text, whole))
        return {};
    std::string model;
    forEachDeviceLine(text,
                      [&model](std::string_view line)
                      {
                          const size_t colon = line.find(':');
                          if (colon == std::string_view::npos ||
                              trimBlanks(line.substr(0, colon)) != "model name")
                              return false;
                          model.assign(trimBlanks(line.substr(colon + 1)));
                          return true;
                      });
    return model.size() > kRegValueBytes ? std::string() : model;
}

std::string kernelRelease()
{
    utsname names{};
    if (::uname(&names) != 0)
        return {};
    return names.release;
}

// The lowest-numbered DRM card, "" without one.
std::string drmCardFolder()
{
    const std::string folder = sourcePath("/sys/class/drm");
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    long best = -1;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.size() <= 4 || name.compare(0, 4, "card") != 0)
            continue;
        long number = 0;
        const auto [end, error] = std::from_chars(name.data() + 4, name.data() + name.size(), number);
        if (error != std::errc() || end != name.data() + name.size())
            continue;
        if (best < 0 || number < best)
            best = number;
    }
    return best < 0 ? std::string() : folder + "/card" + std::to_string(best);
}

std::string drmCardDriver()
{
    const std::string card = drmCardFolder();
    if (card.empty())
        return {};
    std::error_code ec;
    const std::filesystem::path driver = std::filesystem::read_symlink(card + "/device/driver", ec);
    return ec ? std::string() : driver.filename().string();
}

std::string drmDriverVersion()
{
    const std::string card = drmCardFolder();
    if (card.empty())
        return {};
    std::string text;
    bool whole = false;
    if (!readDeviceFile(card + "/device/driver/module/version", kRegValueBytes + 1, text, whole) || !whole)
        return {};
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.size() > kRegValueBytes ? std::string() : text;
}

// MemTotal and MemAvailable in MiB; false when /proc/meminfo cannot be read.
bool readMemory(int32_t& totalMb, int32_t& availableMb)
{
    std::string text;
    bool whole = false;
    if (!readDeviceFile(sourcePath("/proc/meminfo"), kSmallFileBytes, text, whole))
        return false;
    auto megabytes = [](std::string_view value) -> int32_t
    {
        value = trimBlanks(value);
        unsigned long long kb = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), kb);
        if (error != std::errc() || end == value.data())
            return 0;
        const unsigned long long mb = kb / 1024;
        return mb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(mb);
    };
    forEachDeviceLine(text,
                      [&](std::string_view line)
                      {
                          if (line.substr(0, 9) == "MemTotal:")
                              totalMb = megabytes(line.substr(9));
                          else if (line.substr(0, 13) == "MemAvailable:")
                              availableMb = megabytes(line.substr(13));
                          return false;
                      });
    return true;
}

// Leading decimal digits, as the Windows build's number parse reads a build text.
unsigned long leadingNumber(const std::string& text)
{
    unsigned long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

std::string md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
    {
        writeLog("md5Hex: the MD5 digest is not available");
        return {};
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned i = 0; i < length; ++i)
    {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 15]);
    }
    return out;
}

std::string getMachineGuid()
{
    return readRegString(kCryptographyKey, "MachineGuid");
}

std::u16string getComputerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return utf8ToWide(std::string_view(name));
}

std::string getOsName()
{
    // There is no Windows version to ask here.
    return osNameForVersion(0, 0, 0);
}

std::string osNameForVersion(uint32_t major, uint32_t minor, uint32_t build)
{
    if (major == 10)
        return build < 22000 ? "Windows10" : "Windows11";
    if (major == 6)
    {
        switch (minor)
        {
        case 3:
            return "Windows8.1";
        case 2:
            return "Windows8";
        case 1:
            return "Windows7";
        case 0:
            return "WindowsVista";
        }
    }
    if (major == 5 && minor == 1)
        return "WindowsVistaXP";
    if (major == 5 && minor == 0)
        return "WindowsVista2000";
    return "qitabanben";
}

std::string GetShortFileVersion()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&GetShortFileVersion), &info) == 0)
    {
        writeLog("GetModuleHandleEx failed");
        return {};
    }
    if (!info.dli_fname || !*info.dli_fname || std::string_view(info.dli_fname).size() >= PATH_MAX)
    {
        writeLog("GetModuleFileName failed");
        return {};
    }
    const std::string path = info.dli_fname;
    const size_t slash = path.find_last_of("\\/");
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    writeLog("Actual Module Path: " + path);
    writeLog("Actual Filename: " + fileName);
    if (fileName != "libQzNet.so")
        writeLog("ERROR: This should be libQzNet.so!");
    // The file version is the build's setting; CMake has checked its four numbers.
    std::string_view version = VORN_QZNET_FILE_VERSION;
    std::string text;
    for (int part = 0; part < 3; ++part)
    {
        unsigned number = 0;
        const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), number);
        if (error != std::errc() || number > 0xFFFF)
        {
            writeLog("VerQueryValue failed");
            return {};
        }
        if (part > 0)
            text += '.';
        text += std::to_string(number);
        version.remove_prefix(static_cast<size_t>(end - version.data()));
        if (!version.empty() && version.front() == '.')
            version.remove_prefix(1);
    }
    writeLog("GetShortFileVersion:" + text);
    return text;
}

int32_t countPhysicalCores()
{
    const std::string folder = sourcePath("/sys/devices/system/cpu");
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    std::set<std::pair<std::string, std::string>> cores;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0 ||
            name.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        std::string package, core;
        bool wholePackage = false, wholeCore = false;
        if (!readDeviceFile(it->path().string() + "/topology/physical_package_id", 64, package,
                            wholePackage) ||
            !readDeviceFile(it->path().string() + "/topology/core_id", 64, core, wholeCore) ||
            !wholePackage || !wholeCore)
            continue;
        cores.emplace(std::string(trimBlanks(package)), std::string(trimBlanks(core)));
    }
    return cores.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(cores.size());
}

std::string getDiskType(const std::string& folder)
{
    struct stat info;
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || major(info.st_dev) == 0)
        return {};
    std::error_code ec;
    std::filesystem::path disk =
        std::filesystem::canonical(sourcePath("/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" +
                                              std::to_string(minor(info.st_dev))),
                                   ec);
    if (ec)
        return {};
    // A partition's flag is its whole disk's.
    if (std::filesystem::exists(disk / "partition", ec))
        disk = disk.parent_path();
    std::string flag;
    bool whole = false;
    if (!readDeviceFile((disk / "queue/rotational").string(), 16, flag, whole) || !whole)
        return {};
    const std::string_view value = trimBlanks(std::string_view(flag).substr(0, flag.find('\n')));
    if (value == "1")
        return "HDD";
    if (value == "0")
        return "SSD";
    return {};
}

std::string readRegString(const std::string& subkey, const std::string& name)
{
    if (subkey == kCurrentVersionKey && name == "ProductName")
        return prettyOsName();
    if (subkey == kCurrentVersionKey && name == "CurrentBuild")
        return kernelRelease();
    if (subkey == kProcessorKey && name == "ProcessorNameString")
        return cpuModelName();
    if (subkey == kCryptographyKey && name == "MachineGuid")
        return readValueFile("/etc/machine-id");
    if (subkey == kDisplayClassKey && name == "DriverVersion")
        return drmDriverVersion();
    // CurrentVersion and anything else: the uname release stands for the whole version.
    return {};
}

uint32_t readRegDword(const std::string&)
{
    return 0;
}

void deviceOsFields(const std::string& productName, const std::string& currentBuild, uint32_t major,
                    uint32_t minor, const std::string& currentVersion, DeviceInfo& info)
{
    info.dev_os = productName;
    if (!currentBuild.empty() && leadingNumber(currentBuild) >= 22000)
    {
        const size_t at = productName.find("Windows 10");
        if (productName.size() >= 10 && at != std::string::npos)
            info.dev_os.replace(at, 10, "Windows 11");
        else if (productName.empty())
            info.dev_os = "Windows 11";
    }
    if (major != 0)
        info.dev_os_version = std::to_string(major) + "." + std::to_string(minor) + "." + currentBuild;
    else if (!currentVersion.empty())
        info.dev_os_version = currentVersion + "." + currentBuild;
    else
        info.dev_os_version = currentBuild;
}

DeviceInfo collectDeviceInfo()
{
    DeviceInfo info;
    const std::string productName = readRegString(kCurrentVersionKey, "ProductName");
    const std::string currentBuild = readRegString(kCurrentVersionKey, "CurrentBuild");
    const uint32_t major = readRegDword("CurrentMajorVersionNumber");
    const uint32_t minor = readRegDword("CurrentMinorVersionNumber");
    deviceOsFields(productName, currentBuild, major, minor,
                   major == 0 ? readRegString(kCurrentVersionKey, "CurrentVersion") : std::string(), info);

    utsname names{};
    const std::string_view machine = ::uname(&names) == 0 ? names.machine : "";
    info.os_bit = machine == "x86_64" || machine == "aarch64" ? "64" : "32";
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    info.cpu_threads = online > 0 && online <= INT32_MAX ? static_cast<int32_t>(online) : 0;
    info.cpu_cores = countPhysicalCores();
    info.cpu = readRegString(kProcessorKey, "ProcessorNameString");

    int32_t total = 0, available = 0;
    if (readMemory(total, available))
    {
        info.mem_mb = total;
        info.mem_avail_mb = available;
    }

    info.gpu = drmCardDriver();
    info.gpu_mem_mb = 0;
    info.gpu_driver = readRegString(kDisplayClassKey, "DriverVersion");

    const ScreenInfo screen = readScreenInfo();
    info.dev_screen = std::to_string(screen.width) + "x" + std::to_string(screen.height);
    info.screen_refresh = screen.refresh;
    info.screen_dpi = screen.dpi;
    info.monitor_count = screen.monitors;

    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) && folder[0])
    {
        struct statvfs disk;
        if (::statvfs(folder, &disk) == 0)
        {
            info.disk_free_bytes = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
            info.disk_total_bytes = static_cast<uint64_t>(disk.f_blocks) * disk.f_frsize;
        }
        info.disk_type = getDiskType(folder);
    }

    info.is_admin = ::geteuid() == 0;
    return info;
}

void setDeviceSourceRoot(const std::string& root)
{
    std::lock_guard lock(s_rootMutex);
    deviceSourceRoot() = root;
    while (!deviceSourceRoot().empty() && deviceSourceRoot().back() == '/')
        deviceSourceRoot().pop_back();
}

} // namespace qznet
