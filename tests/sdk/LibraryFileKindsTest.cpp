// Files of the game's folders under names that hold something else: binding a channel library,
// looking for the payment window's, reading the channel's config and writing the SDK log end at
// once, never in a wait on a FIFO.

#include "platform/libloader/LibraryLoader.h"
#include "platform/logsink/LogSink.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/PayWindowLibrary.h"
#include "sdk/SdkLog.h"
#include "tests/sdk/SdkTestSupport.h"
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

// A reader or a writer that opened the FIFO waits for the other end: after a few seconds this
// opens both ends, so a hung call ends (and the test sees that it hung) instead of the whole
// program hanging.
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

// The config in the working folder and the SDK log, each a FIFO: the channel is found without
// them, and the log's line is dropped, neither waiting on a writer or a reader.
class SdkFileKinds : public vorn::test::SdkLogFolder
{
};

TEST_F(SdkFileKinds, AFifoForTheConfigOrTheLogIsPassedOver)
{
    const std::filesystem::path working = std::filesystem::current_path();
    TempDir cwd;
    std::filesystem::current_path(cwd.path());
    const std::string config = cwd.file(qznet::kSdkConfigFile);
    ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
    {
        SdkFifoWatch watch(config);
        EXPECT_EQ(qznet::detectChannel(""), qznet::sChannelID);
        EXPECT_FALSE(watch.finish()) << "the channel's config was waited on";
    }
    std::filesystem::current_path(working);
    bool named = false;
    for (const std::string& message : logMessages())
        named = named || message == "can't read \"" + std::string(qznet::kSdkConfigFile) +
                                        "\": a FIFO, not a regular file";
    EXPECT_TRUE(named) << logBytes();

    std::filesystem::remove(logPath());
    ASSERT_EQ(::mkfifo(logPath().c_str(), 0600), 0);
    SdkFifoWatch watch(logPath());
    qznet::writeLog("a line nobody reads");
    EXPECT_FALSE(watch.finish()) << "the log was waited on";
}

} // namespace
