#include "tests/launcher/LauncherTestSupport.h"

#include "launcher/Logger.h"
#include "platform/logsink/LogSink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include <unistd.h>

namespace vorn::test
{

namespace
{

// The in-process launcher log lives in a folder of the test program's own, set before any
// test logs. Children set their own folder before their first line.
class LauncherLogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        _folder = std::make_unique<TempDir>();
        launcher::Logger::initializePathDir(_folder->path());
    }
    void TearDown() override { _folder.reset(); }

private:
    std::unique_ptr<TempDir> _folder;
};

[[maybe_unused]] ::testing::Environment* const s_launcherLogEnvironment =
    ::testing::AddGlobalTestEnvironment(new LauncherLogEnvironment);

std::mutex s_platformSinkMutex;
std::vector<std::string> s_platformSinkLines;

void launcherCollectPlatformLine(vorn::platform::LogSeverity, std::string_view line)
{
    std::lock_guard<std::mutex> lock(s_platformSinkMutex);
    s_platformSinkLines.emplace_back(line);
}

std::string launcherReadFrom(const std::string& path, size_t offset)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    file.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace

std::chrono::system_clock::time_point launcherFixedTime()
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1751529909007));
}

LauncherLogTail::LauncherLogTail() : _path(launcher::Logger::instance().fileName())
{
    std::error_code error;
    const auto size = std::filesystem::file_size(_path, error);
    _offset = error ? 0 : static_cast<size_t>(size);
}

std::vector<std::string> LauncherLogTail::lines() const
{
    std::vector<std::string> lines;
    for (std::string line : splitLines(launcherReadFrom(_path, _offset)))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> LauncherLogTail::messages(std::string_view function) const
{
    const std::string marker = ">" + std::string(function) + "] : ";
    std::vector<std::string> found;
    for (const std::string& line : lines())
        if (const size_t at = line.find(marker); at != std::string::npos)
            found.push_back(line.substr(at + marker.size()));
    return found;
}

PlatformSinkCapture::PlatformSinkCapture()
{
    clear();
    vorn::platform::setLogSink(&launcherCollectPlatformLine);
}

PlatformSinkCapture::~PlatformSinkCapture()
{
    vorn::platform::setLogSink(nullptr);
}

std::vector<std::string> PlatformSinkCapture::lines() const
{
    std::lock_guard<std::mutex> lock(s_platformSinkMutex);
    return s_platformSinkLines;
}

void PlatformSinkCapture::clear()
{
    std::lock_guard<std::mutex> lock(s_platformSinkMutex);
    s_platformSinkLines.clear();
}

std::string selfPath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string linkSelfAs(const std::string& folder, const std::string& name)
{
    const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (::link(selfPath().c_str(), path.c_str()) == 0)
        return path;
    std::filesystem::copy_file(selfPath(), path, std::filesystem::copy_options::overwrite_existing, error);
    return error ? std::string() : path;
}

CommandResult runTestProgram(const std::string& environment, const std::string& program,
                             const std::string& filter)
{
    return runCommand(environment + " " + shellQuote(program) + " --gtest_filter=" + shellQuote(filter) +
                      " 2>&1");
}

} // namespace vorn::test
