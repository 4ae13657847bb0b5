// The device inventory: MD5 and the device id, the Windows version logic, the library's version
// text, the inventory against the system's own tools, a made-up system tree for what is
// missing or malformed, and the screen on a display of the test's own.

#include "sdk/DeviceInfo.h"

#include "sdk/ScreenInfo.h"
#include "sdk/SdkText.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::splitLines;
using vorn::test::TempDir;

std::string firstLine(const std::string& command)
{
    const auto result = runCommand(command);
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    const auto lines = splitLines(result.output);
    return lines.empty() ? std::string() : lines[0];
}

// The command's first line as a number.
long long numberOf(const std::string& command)
{
    return std::atoll(firstLine(command).c_str());
}

// Sets or removes DISPLAY for one scope.
class DisplayVariable
{
public:
    explicit DisplayVariable(const std::optional<std::string>& value)
    {
        if (const char* old = std::getenv("DISPLAY"))
            _old = old;
        if (value)
            ::setenv("DISPLAY", value->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
    ~DisplayVariable()
    {
        if (_old)
            ::setenv("DISPLAY", _old->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

private:
    std::optional<std::string> _old;
};

class DeviceInventory : public vorn::test::SdkLogFolder
{
protected:
    void TearDown() override
    {
        qznet::setDeviceSourceRoot("");
        SdkLogFolder::TearDown();
    }
};

TEST(DeviceMd5, TheRfc1321Suite)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(qznet::md5Hex(text), digest) << text;
}

TEST(DeviceMd5, TheDeviceIdIsTheMachineIdDigest)
{
    EXPECT_EQ(qznet::md5Hex(qznet::getMachineGuid()),
              firstLine("printf %s \"$(cat /etc/machine-id)\" | md5sum").substr(0, 32));
}

TEST(DeviceOsName, TheWindowsVersionTable)
{
    struct Case
    {
        uint32_t major, minor, build;
        const char* name;
    };
    const Case cases[] = {
        {10, 0, 19045, "Windows10"},    {10, 0, 21999, "Windows10"},      {10, 0, 22000, "Windows11"},
        {10, 7, 26100, "Windows11"},    {6, 3, 9600, "Windows8.1"},       {6, 2, 9200, "Windows8"},
        {6, 1, 7601, "Windows7"},       {6, 0, 6002, "WindowsVista"},     {6, 4, 0, "qitabanben"},
        {5, 1, 2600, "WindowsVistaXP"}, {5, 0, 2195, "WindowsVista2000"}, {5, 2, 3790, "qitabanben"},
        {11, 0, 30000, "qitabanben"},   {0, 0, 0, "qitabanben"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qznet::osNameForVersion(c.major, c.minor, c.build), c.name) << c.major << "." << c.minor;
    EXPECT_EQ(qznet::getOsName(), "qitabanben");
}

TEST(DeviceOsName, TheWindowsVersionFields)
{
    struct Case
    {
        const char* product;
        const char* build;
        uint32_t major, minor;
        const char* version;
        const char* os;
        const char* osVersion;
    };
    const Case cases[] = {
        {"Windows 10 Pro", "22631", 10, 0, "", "Windows 11 Pro", "10.0.22631"},
        {"Windows 10 Pro", "19045", 10, 0, "", "Windows 10 Pro", "10.0.19045"},
        {"Windows 10", "22000", 10, 0, "", "Windows 11", "10.0.22000"},
        {"", "22000", 10, 0, "", "Windows 11", "10.0.22000"},
        {"Win 10 Pro", "22000", 10, 0, "", "Win 10 Pro", "10.0.22000"},
        {"Windows 7 Ultimate", "7601", 0, 0, "6.1", "Windows 7 Ultimate", "6.1.7601"},
        {"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", 0, 0, "", "Debian GNU/Linux 12 (bookworm)",
         "6.1.0-18-amd64"},
        {"Windows 10 Home", "", 0, 0, "", "Windows 10 Home", ""},
    };
    for (const Case& c : cases)
    {
        qznet::DeviceInfo info;
        qznet::deviceOsFields(c.product, c.build, c.major, c.minor, c.version, info);
        EXPECT_EQ(info.dev_os, c.os) << c.product << " " << c.build;
        EXPECT_EQ(info.dev_os_version, c.osVersion) << c.product << " " << c.build;
    }
}

TEST_F(DeviceInventory, TheVersionTextComesFromTheBuildAndNamesTheFile)
{
    EXPECT_EQ(qznet::GetShortFileVersion(), "1.0.22");
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const auto messages = logMessages();
    ASSERT_EQ(messages.size(), 4u);
    // This program carries the code, so its path is the module's.
    EXPECT_EQ(std::filesystem::weakly_canonical(messages[0].substr(20)), std::filesystem::path(self));
    EXPECT_EQ(messages[0].substr(0, 20), "Actual Module Path: ");
    EXPECT_EQ(messages[1], "Actual Filename: test_sdk");
    EXPECT_EQ(messages[2], "ERROR: This should be libQzNet.so!");
    EXPECT_EQ(messages[3], "GetShortFileVersion:1.0.22");
}

TEST_F(DeviceInventory, TheInventoryAgreesWithTheSystemsTools)
{
    DisplayVariable noDisplay(std::nullopt);
    const qznet::DeviceInfo info = qznet::collectDeviceInfo();
    EXPECT_EQ(info.dev_os, firstLine(". /etc/os-release && printf '%s\\n' \"$PRETTY_NAME\""));
    EXPECT_EQ(info.dev_os_version, firstLine("uname -r"));
    const std::string machine = firstLine("uname -m");
    EXPECT_EQ(info.os_bit, machine == "x86_64" || machine == "aarch64" ? "64" : "32");
    EXPECT_EQ(info.cpu, firstLine("lscpu | sed -n 's/^Model name: *//p'"));
    // Online processors: what nproc counts when no affinity mask narrows it.
    EXPECT_EQ(info.cpu_threads, numberOf("getconf _NPROCESSORS_ONLN"));
    EXPECT_EQ(info.cpu_cores, numberOf("lscpu -p=SOCKET,CORE | grep -v '^#' | sort -u | wc -l"));
    EXPECT_EQ(info.mem_mb, numberOf("free -m | awk '/^Mem:/ {print $2}'"));
    // Available memory and free disk space move while the test runs.
    EXPECT_NEAR(info.mem_avail_mb, numberOf("free -m | awk '/^Mem:/ {print $7}'"), 512);
    EXPECT_EQ(static_cast<long long>(info.disk_total_bytes), numberOf("df -B1 --output=size . | tail -1"));
    EXPECT_NEAR(static_cast<double>(info.disk_free_bytes),
                static_cast<double>(numberOf("df -B1 --output=avail . | tail -1")), 512.0 * 1024 * 1024);
    const std::string rotational = firstLine(
        "d=$(readlink -f /sys/dev/block/$(stat -c %Hd:%Ld .) 2>/dev/null); "
        "[ -e \"$d/partition\" ] && d=$(dirname \"$d\"); cat \"$d/queue/rotational\" 2>/dev/null; true");
    EXPECT_EQ(info.disk_type, rotational == "1" ? "HDD" : rotational == "0" ? "SSD" : "");
    EXPECT_EQ(info.is_admin, ::geteuid() == 0);
    EXPECT_EQ(qznet::wideToUtf8(qznet::getComputerName()), firstLine("hostname"));
    if (!std::filesystem::exists("/sys/class/drm"))
    {
        EXPECT_EQ(info.gpu, "");
        EXPECT_EQ(info.gpu_driver, "");
    }
    EXPECT_EQ(info.gpu_mem_mb, 0);
    // Without a display the screen members are 0.
    EXPECT_EQ(info.dev_screen, "0x0");
    EXPECT_EQ(info.screen_dpi, 0);
    EXPECT_EQ(info.screen_refresh, 0);
    EXPECT_EQ(info.monitor_count, 0);
}

TEST_F(DeviceInventory, TheScreenOfADisplay)
{
    vorn::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    DisplayVariable variable(display.name());
    const qznet::ScreenInfo screen = qznet::readScreenInfo();
    EXPECT_EQ(screen.width, 1280);
    EXPECT_EQ(screen.height, 1024);
    EXPECT_EQ(screen.dpi, numberOf("xdpyinfo | sed -n 's/^ *resolution: *\\([0-9]*\\)x.*/\\1/p'"));
    EXPECT_EQ(screen.monitors, numberOf("xrandr --listmonitors | sed -n 's/^Monitors: //p'"));
    EXPECT_EQ(screen.refresh, numberOf("xrandr | grep '\\*' | head -1 | sed 's/.* \\([0-9.]*\\)\\*.*/\\1/' | "
                                       "awk '{printf \"%d\\n\", $1 + 0.5}'"));
    EXPECT_EQ(qznet::collectDeviceInfo().dev_screen, "1280x1024");
    // A display that is not there reads as none.
    DisplayVariable gone(":31999");
    const qznet::ScreenInfo none = qznet::readScreenInfo();
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.monitors, 0);
}

// A made-up system tree: what the inventory reads when files are missing, malformed or large.
class DeviceSourceTree : public DeviceInventory
{
protected:
    void SetUp() override
    {
        DeviceInventory::SetUp();
        qznet::setDeviceSourceRoot(root.path());
    }

    void link(const std::string& target, const std::string& name) const
    {
        std::filesystem::create_directories(std::filesystem::path(root.file(name)).parent_path());
        std::filesystem::create_symlink(target, root.file(name));
    }

    TempDir root;
};

TEST_F(DeviceSourceTree, MissingFilesGiveEmptyAndZero)
{
    EXPECT_EQ(qznet::getMachineGuid(), "");
    // The digest of the empty text, the same on every such machine.
    EXPECT_EQ(qznet::md5Hex(qznet::getMachineGuid()), "d41d8cd98f00b204e9800998ecf8427e");
    // Unreadable entries: folders where the files should be.
    std::filesystem::create_directories(root.file("proc/meminfo"));
    std::filesystem::create_directories(root.file("proc/cpuinfo"));
    DisplayVariable noDisplay(std::nullopt);
    const qznet::DeviceInfo info = qznet::collectDeviceInfo();
    EXPECT_EQ(info.dev_os, "");
    EXPECT_EQ(info.dev_os_version, firstLine("uname -r"));
    EXPECT_EQ(info.cpu, "");
    EXPECT_EQ(info.cpu_cores, 0);
    EXPECT_EQ(info.mem_mb, 0);
    EXPECT_EQ(info.mem_avail_mb, 0);
    EXPECT_EQ(info.gpu, "");
    EXPECT_EQ(info.gpu_driver, "");
    EXPECT_EQ(info.disk_type, "");
    // What does not come from the tree is still there.
    EXPECT_GT(info.cpu_threads, 0);
    EXPECT_GT(info.disk_total_bytes, 0u);
}

TEST_F(DeviceSourceTree, ReadsEachSourceAndItsBound)
{
    root.write("etc/os-release", "NAME=x\nPRETTY_NAME=\"Vorn \\\"Test\\\" OS 1\"  \nID=vorn\n");
    root.write("proc/cpuinfo", "processor\t: 0\nvendor_id\t: X\nmodel name\t: Test CPU @ 3.00GHz \n\n"
                               "processor\t: 1\nmodel name\t: Other CPU\n");
    root.write("proc/meminfo", "MemTotal:        8388608 kB\nMemFree: 1 kB\nMemAvailable:    1049599 kB\n");
    for (const auto& [cpu, package, core] :
         std::vector<std::tuple<int, int, int>>{{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 1, 0}, {12, 1, 0}})
    {
        const std::string folder = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        root.write(folder + "physical_package_id", std::to_string(package) + "\n");
        root.write(folder + "core_id", std::to_string(core) + "\n");
    }
    root.write("sys/devices/system/cpu/cpu4/online", "1\n");
    root.write("sys/devices/system/cpu/cpufreq/policy0", "");
    root.write("sys/devices/pci0/drm/card1/device/x", "");
    // card0 is the lowest card; its connector is no card. The driver is a link, its module's
    // version is read through it.
    link("../../devices/pci0/drm/card1", "sys/class/drm/card1");
    link("../../devices/pci0/drm/card0", "sys/class/drm/card0");
    link("../../devices/pci0/drm/card0", "sys/class/drm/card0-HDMI-A-1");
    root.write("sys/drivers/i915/module/version", "1.6.0\n");
    link("../../../../../drivers/i915", "sys/devices/pci0/drm/card0/device/driver");

    DisplayVariable noDisplay(std::nullopt);
    qznet::DeviceInfo info = qznet::collectDeviceInfo();
    EXPECT_EQ(info.dev_os, "Vorn \"Test\" OS 1");
    EXPECT_EQ(info.cpu, "Test CPU @ 3.00GHz");
    EXPECT_EQ(info.cpu_cores, 3);
    EXPECT_EQ(info.mem_mb, 8192);
    EXPECT_EQ(info.mem_avail_mb, 1024);
    EXPECT_EQ(info.gpu, "i915");
    EXPECT_EQ(info.gpu_driver, "1.6.0");

    // A registry value holds at most 1024 bytes.
    struct Case
    {
        std::string machineId;
        std::string read;
    };
    const Case cases[] = {
        {"3d1219c7c4c5404aaa1f6d2a48adfda4\n", "3d1219c7c4c5404aaa1f6d2a48adfda4"},
        {"no line feed", "no line feed"},
        {std::string(1024, 'm') + "\n", std::string(1024, 'm')},
        {std::string(1025, 'm'), ""},
        {std::string(1 << 20, 'm'), ""},
    };
    for (const Case& c : cases)
    {
        root.write("etc/machine-id", c.machineId);
        EXPECT_EQ(qznet::getMachineGuid(), c.read) << c.machineId.size();
    }
    root.write("proc/cpuinfo", "model name\t: " + std::string(1100, 'c') + "\n");
    EXPECT_EQ(
        qznet::readRegString("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString"),
        "");
    EXPECT_EQ(qznet::readRegString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "EditionID"), "");
    EXPECT_EQ(qznet::readRegDword("CurrentMajorVersionNumber"), 0u);
}

TEST_F(DeviceSourceTree, TheDiskTypeIsTheWholeDisksRotationalFlag)
{
    struct stat info;
    ASSERT_EQ(::stat(root.path().c_str(), &info), 0);
    if (major(info.st_dev) == 0)
        GTEST_SKIP() << "the temp folder lies on no block device";
    const std::string number = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
    struct Case
    {
        const char* what;
        bool partition;
        const char* flag;
        const char* type;
    };
    const Case cases[] = {
        {"a whole rotating disk", false, "1\n", "HDD"},
        {"a partition of a solid-state disk", true, "0\n", "SSD"},
        {"a flag of another value", false, "2\n", ""},
        {"no flag", false, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove_all(root.file("sys"));
        const std::string disk = "sys/devices/virtual/block/sdz";
        std::filesystem::create_directories(root.file(disk + "/sdz1"));
        if (c.flag)
            root.write(disk + "/queue/rotational", c.flag);
        if (c.partition)
        {
            root.write(disk + "/sdz1/partition", "1\n");
            link("../../devices/virtual/block/sdz/sdz1", "sys/dev/block/" + number);
        }
        else
            link("../../devices/virtual/block/sdz", "sys/dev/block/" + number);
        EXPECT_EQ(qznet::getDiskType(root.path()), c.type) << c.what;
    }
    EXPECT_EQ(qznet::getDiskType(root.file("missing")), "");
    EXPECT_EQ(qznet::getDiskType(""), "");
    // A file system on no block device (major 0).
    EXPECT_EQ(qznet::getDiskType("/proc"), "");
}

} // namespace
