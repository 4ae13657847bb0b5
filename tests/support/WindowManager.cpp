#include "tests/support/WindowManager.h"

#include "tests/support/Command.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace vorn::test
{

WindowManager::WindowManager()
{
    const std::string readyFile = _folder.file("ready");
    runCommand("openbox --sm-disable --startup " + shellQuote("touch " + readyFile) + " >/dev/null 2>&1 & echo $! > " +
               shellQuote(_folder.file("openbox.pid")));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(_ready = std::filesystem::exists(readyFile)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

WindowManager::~WindowManager()
{
    runCommand("kill $(cat " + shellQuote(_folder.file("openbox.pid")) + ") 2>/dev/null");
}

} // namespace vorn::test
