#pragma once

// What the SDK tells its server about the machine: the device id "utma", the OS name, the
// library's version text, the computer name and the inventory of the device report. Nothing
// is cached; every call reads the system again, and nothing fails towards the caller: what
// cannot be read is 0, false or the empty text.
//
// The Windows sources have Linux forms (the keys and formats stay):
// - dev_os: PRETTY_NAME of /etc/os-release; dev_os_version: the uname release; MachineGuid:
//   /etc/machine-id; cpu: the first "model name" of /proc/cpuinfo; memory: /proc/meminfo.
// - cpu_cores: distinct (package, core) pairs in sysfs; cpu_threads: online processors.
// - gpu: the driver of the lowest-numbered /sys/class/drm card, gpu_driver its module's
//   version (both empty without one); gpu_mem_mb 0.
// - The screen from Xlib and XRandR on $DISPLAY (0 without one); is_admin: effective uid 0.
// - Disk: statvfs of the current folder, disk_type from the "rotational" flag of its whole
//   disk (empty without a block device). Computer name: gethostname.
// - The Windows version logic (ProductName, CurrentBuild, ...) is kept in deviceOsFields.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qznet
{

struct DeviceInfo
{
    std::string dev_os;
    std::string dev_os_version;
    std::string os_bit;
    std::string cpu;
    int32_t mem_mb = 0;
    std::string gpu;
    std::string dev_screen;
    bool is_admin = false;
    int32_t cpu_cores = 0;
    int32_t cpu_threads = 0;
    uint64_t disk_free_bytes = 0;
    uint64_t disk_total_bytes = 0;
    std::string disk_type;
    int32_t mem_avail_mb = 0;
    int32_t gpu_mem_mb = 0;
    std::string gpu_driver;
    int32_t screen_dpi = 0;
    int32_t screen_refresh = 0;
    int32_t monitor_count = 0;
};

// 32 lower-case hexadecimal digits of the text's MD5 (RFC 1321).
std::string md5Hex(const std::string& text);
std::string getMachineGuid();
// UTF-16, as callers convert it.
std::u16string getComputerName();
// With no Windows version to ask: "qitabanben".
std::string getOsName();
// The OS name table for a Windows version.
std::string osNameForVersion(uint32_t major, uint32_t minor, uint32_t build);
// The library's file version (the build's setting) as major.minor.build.
std::string GetShortFileVersion();
int32_t countPhysicalCores();
// "SSD", "HDD" or empty for the disk that holds the folder.
std::string getDiskType(const std::string& folder);

// The registry values the inventory asks for, read from their Linux sources; empty for any
// other value and for a value of more than kRegValueBytes.
std::string readRegString(const std::string& subkey, const std::string& name);
// No Linux source gives these numbers: 0.
uint32_t readRegDword(const std::string& name);
constexpr size_t kRegValueBytes = 1024;

// dev_os and dev_os_version from the Windows version values.
void deviceOsFields(const std::string& productName, const std::string& currentBuild, uint32_t major,
                    uint32_t minor, const std::string& currentVersion, DeviceInfo& info);

DeviceInfo collectDeviceInfo();

// The folder that stands for "/" when the system's files are read (/etc, /proc, /sys); empty
// restores "/". For tests.
void setDeviceSourceRoot(const std::string& root);

} // namespace qznet
