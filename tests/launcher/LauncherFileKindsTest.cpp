// The launcher's files under names that hold something else: a FIFO, a folder, a device and a
// link loop in place of setting.xml, vorn-settings.json and the desktop's user-dirs.dirs. Each read and write
// ends at once with one line naming the file and what it is.

#include "launcher/LauncherSettings.h"
#include "launcher/SettingFile.h"
#include "platform/shell/ShellFolders.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using vorn::test::TempDir;

// A reader or a writer that opened the FIFO waits for the other end: after a few seconds this
// opens both ends, so a hung call ends (and the test sees that it hung) instead of the whole
// program hanging.
class LauncherFifoWatch
{
public:
    explicit LauncherFifoWatch(std::string path) : _path(std::move(path))
    {
        _thread = std::thread(
            [this]
            {
                std::unique_lock<std::mutex> lock(_mutex);
                if (_changed.wait_for(lock, std::chrono::seconds(5), [this] { return _done; }))
                    return;
                _released = true;
                // The read end stays open until the call is over: a writer let go writes into it.
                const int reader = ::open(_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                while (!_done)
                {
                    const int writer = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (writer >= 0)
                        ::close(writer);
                    _changed.wait_for(lock, std::chrono::milliseconds(50), [this] { return _done; });
                }
                if (reader >= 0)
                    ::close(reader);
            });
    }
    // True when the call had to be let go.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _done = true;
        }
        _changed.notify_all();
        _thread.join();
        return _released;
    }
    ~LauncherFifoWatch()
    {
        if (_thread.joinable())
            finish();
    }

private:
    std::string _path;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _done = false;
    bool _released = false;
    std::thread _thread;
};

TEST(LauncherFileKinds, SettingsFilesThatAreNoRegularFilesEndAtOnceWithALine)
{
    struct Kind
    {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* why;
    };
    const Kind kinds[] = {
        {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "a FIFO, not a regular file"},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "a directory, not a regular file"},
        {"device", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         "a character device, not a regular file"},
        {"link loop",
         [](const std::string& path)
         {
             std::filesystem::create_symlink(path + ".other", path);
             std::filesystem::create_symlink(path, path + ".other");
         },
         "Too many levels of symbolic links"},
    };
    struct Reader
    {
        const char* name;
        const char* file;
        std::function<bool(const std::string&)> run;
        bool launcherLog; // the launcher's own log, else the platform sink
    };
    const Reader readers[] = {
        {"read setting.xml", "setting.xml",
         [](const std::string& path)
         {
             std::string value = "unchanged";
             return launcher::GetPlatformWindowId(path, value) || value != "unchanged";
         },
         true},
        {"write setting.xml", "setting.xml",
         [](const std::string& path) { return launcher::SetPlatformWindowId("7", path); }, true},
        {"read user-dirs.dirs", "user-dirs.dirs",
         [](const std::string& path)
         {
             const std::string folder = path.substr(0, path.rfind('/'));
             vorn::test::ScopedEnvironment config("XDG_CONFIG_HOME", folder);
             vorn::test::ScopedEnvironment home("HOME", folder + "/home");
             // The desktop falls back to the home's.
             return vorn::platform::ShellFolders::specialFolderPath(vorn::platform::CSIDL_DESKTOPDIRECTORY) !=
                    folder + "/home/Desktop";
         },
         false},
        {"read vorn-settings.json", "vorn-settings.json",
         [](const std::string& path)
         {
             launcher::LauncherSettings settings;
             return launcher::LauncherSettings::load(path, settings);
         },
         false},
    };
    for (const Kind& kind : kinds)
        for (const Reader& reader : readers)
        {
            SCOPED_TRACE(std::string(kind.name) + ", " + reader.name);
            TempDir dir;
            const std::string path = dir.file(reader.file);
            kind.make(path);
            vorn::test::LauncherLogTail tail;
            vorn::test::PlatformSinkCapture sink;
            LauncherFifoWatch watch(path);
            EXPECT_FALSE(reader.run(path));
            EXPECT_FALSE(watch.finish()) << "the reader waited on the FIFO until the test let it go";
            const std::vector<std::string> lines = reader.launcherLog ? tail.lines() : sink.lines();
            int naming = 0;
            for (const std::string& line : lines)
                naming += line.find(path) != std::string::npos && line.find(kind.why) != std::string::npos;
            EXPECT_EQ(naming, 1) << ::testing::PrintToString(lines);
            // Whatever stood there stays as it was.
            struct stat info
            {
            };
            ASSERT_EQ(::lstat(path.c_str(), &info), 0);
            EXPECT_FALSE(S_ISREG(info.st_mode));
        }
}

} // namespace
