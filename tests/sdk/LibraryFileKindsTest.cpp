// Library files of the executable's folder under names that hold something else: binding a
// channel library or looking for the payment window's ends at once with one line, never in a
// wait on a FIFO.

#include "platform/libloader/LibraryLoader.h"
#include "platform/logsink/LogSink.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/PayWindowLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using vorn::test::TempDir;

std::mutex s_sdkFileKindsMutex;
std::vector<std::string> s_sdkFileKindsLines;

void sdkFileKindsCollect(vorn::platform::LogSeverity, std::string_view line)
{
    std::lock_guard<std::mutex> lock(s_sdkFileKindsMutex);
    s_sdkFileKindsLines.emplace_back(line);
}

// A reader that opened the FIFO waits for a writer: after a few seconds this opens one, so a
// hung reader ends (and the test sees that it hung) instead of the whole program hanging.
class SdkFifoWatch
{
public:
    explicit SdkFifoWatch(std::string path) : _path(std::move(path))
    {
        _thread = std::thread(
            [this]
            {
                std::unique_lock<std::mutex> lock(_mutex);
                if (_changed.wait_for(lock, std::chrono::seconds(5), [this] { return _done; }))
                    return;
                while (!_done)
                {
                    const int fd = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                    {
                        _released = true;
                        ::close(fd);
                    }
                    _changed.wait_for(lock, std::chrono::milliseconds(50), [this] { return _done; });
                }
            });
    }
    // True when the watch had to let a reader go.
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
    ~SdkFifoWatch()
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

TEST(SdkLibraryFileKinds, ALibraryThatIsNoRegularFileIsRefusedAtOnceWithALine)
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
    };
    struct Load
    {
        const char* name;
        const char* file;
        std::function<void*()> run;
        bool logs;
    };
    const Load loads[] = {
        {"bind", qznet::kPeloraSdkFile, [] { return ax::LibraryLoader::bind(qznet::kPeloraSdkFile); }, true},
        // A look-up only: it says nothing of a library that is not there.
        {"find the payment window", qznet::kPayWindowFile, [] { return qznet::findLoadedPayWindowLibrary(); },
         false},
    };
    for (const Kind& kind : kinds)
        for (const Load& load : loads)
        {
            SCOPED_TRACE(std::string(kind.name) + ", " + load.name);
            TempDir dir;
            const std::string path = dir.file(load.file);
            kind.make(path);
            ax::LibraryLoader::setModuleFolder(dir.path());
            {
                std::lock_guard<std::mutex> lock(s_sdkFileKindsMutex);
                s_sdkFileKindsLines.clear();
            }
            vorn::platform::setLogSink(sdkFileKindsCollect);
            SdkFifoWatch watch(path);
            EXPECT_EQ(load.run(), nullptr);
            EXPECT_FALSE(watch.finish()) << "the load waited on the FIFO until the test let it go";
            vorn::platform::setLogSink(nullptr);
            ax::LibraryLoader::setModuleFolder("");
            std::lock_guard<std::mutex> lock(s_sdkFileKindsMutex);
            int naming = 0;
            for (const std::string& line : s_sdkFileKindsLines)
                naming += line.find(path) != std::string::npos && line.find(kind.why) != std::string::npos;
            EXPECT_EQ(naming, load.logs ? 1 : 0) << ::testing::PrintToString(s_sdkFileKindsLines);
            if (load.logs)
            {
                EXPECT_NE(ax::LibraryLoader::lastLoadError().find(kind.why), std::string::npos);
            }
        }
}

} // namespace
