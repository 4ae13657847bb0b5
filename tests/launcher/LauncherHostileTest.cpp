// Outside files far over their size caps, under an address-space cap: each read refuses them
// before allocating anything for them.

#include "launcher/LauncherSettings.h"
#include "launcher/Logger.h"
#include "launcher/SettingFile.h"
#include "platform/registry/RegistryKey.h"
#include "platform/shell/ShellFolders.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace
{

using vorn::test::TempDir;

constexpr off_t kHugeFileBytes = off_t(1) << 30;

// A sparse file of a gigabyte: nothing on disk, everything for a reader that trusts its size.
std::string launcherHugeFile(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.write(name, "{");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, kHugeFileBytes), 0);
    ::close(fd);
    return path;
}

TEST(LauncherHostileChild, HugeFiles)
{
    if (!std::getenv("VORN_LAUNCHER_HOSTILE_CHILD"))
        GTEST_SKIP() << "run by the test below";
    TempDir dir;
    vorn::test::ScopedEnvironment config("XDG_CONFIG_HOME", dir.file("config"));
    vorn::test::ScopedEnvironment home("HOME", dir.file("home"));
    launcherHugeFile(dir, "config/vorn-registry/HKCU.json");
    launcherHugeFile(dir, "config/user-dirs.dirs");
    const std::string settingXml = launcherHugeFile(dir, "setting.xml");
    const std::string settingsJson = launcherHugeFile(dir, "vorn-settings.json");
    // The log itself is made before the cap, so its first line needs nothing later.
    launcher::Logger::instance();
    ASSERT_TRUE(vorn::test::capAddressSpace(64u << 20));

    EXPECT_FALSE(vorn::platform::RegistryKey::open("k").has_value());
    EXPECT_EQ(launcher::GetInstallDir("vorn"), "");
    EXPECT_EQ(vorn::platform::ShellFolders::specialFolderPath(vorn::platform::CSIDL_DESKTOPDIRECTORY),
              dir.file("home/Desktop"));
    std::string value = "unchanged";
    EXPECT_FALSE(launcher::GetPlatformWindowId(settingXml, value));
    EXPECT_FALSE(launcher::SetPlatformWindowId("1", settingXml));
    launcher::LauncherSettings settings;
    EXPECT_FALSE(launcher::LauncherSettings::load(settingsJson, settings));
    EXPECT_EQ(value, "unchanged");
}

TEST(LauncherHostile, HugeFilesAreRefusedUnderAnAddressSpaceCap)
{
    const auto result =
        vorn::test::runSelf("VORN_LAUNCHER_HOSTILE_CHILD=1", "LauncherHostileChild.HugeFiles");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

} // namespace
