/*
 * Runs openbox in the background for a test, and checks with xdotool that a window follows the
 * pointer during a managed move. The constructor and destructor share a temporary folder that
 * holds the ready file and the process id. strokeMovesTheWindow goes through three stages, each
 * with its own time limit: make the window follow, wait until it rests, then measure one stroke. A
 * stage that fails skips the later ones and supplies the returned text.
 */
#include "tests/support/WindowManager.h"

#include "tests/support/Command.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace vorn::test
{

WindowManager::WindowManager()
{
    const std::string readyFile = _folder.file("ready");
    // openbox becomes a background job, so the shell need not wait for it to end; $! is the id of
    // that job, which the destructor reads back.
    runCommand("openbox --sm-disable --startup " + shellQuote("touch " + readyFile) +
               " >/dev/null 2>&1 & echo $! > " + shellQuote(_folder.file("openbox.pid")));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The file is checked before the clock, so _ready holds the latest check and stays false after
    // a timeout.
    while (!(_ready = std::filesystem::exists(readyFile)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The body runs before _folder is destroyed, so the id file is still there to read.
WindowManager::~WindowManager()
{
    runCommand("kill $(cat " + shellQuote(_folder.file("openbox.pid")) + ") 2>/dev/null");
}

std::string strokeMovesTheWindow(int x, int y, const std::function<void()>& request,
                                 const std::function<WindowPlace()>& origin,
                                 const std::function<void()>& pump)
{
    // Motion keeps to the row y, which is why the last stage can demand an unchanged vertical
    // place.
    const auto pointerTo = [y](int px)
    { runCommand("xdotool mousemove " + std::to_string(px) + " " + std::to_string(y)); };
    const auto release = [&pump]
    {
        runCommand("xdotool mouseup 1");
        if (pump)
            pump();
    };
    // Tries the condition before looking at the clock, so it is evaluated at least once even when
    // time is short.
    const auto waitFor = [&pump](const std::function<bool()>& done, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            if (pump)
                pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    const auto text = [](const WindowPlace& place)
    {
        return place ? std::to_string(place->first) + "," + std::to_string(place->second)
                     : std::string("nowhere");
    };
    const WindowPlace before = origin();
    if (!before)
        return "the window has no place";
    WindowPlace started;
    int pointerX = x;
    bool follows = false;
    for (int attempt = 0; attempt < 3 && !follows; ++attempt)
    {
        if (attempt > 0)
        {
            std::fprintf(stderr, "the window manager let a move request go; asking again\n");
            // The button goes up first because request presses it again.
            release();
        }
        pointerX = x;
        request();
        follows = waitFor(
            [&]
            {
                // From x the pointer goes to x + 10, then x + 20, then x + 10 again, so each try
                // is a real motion. pointerX keeps the last point as the start of the measured
                // stroke.
                pointerX = pointerX == x + 10 ? x + 20 : x + 10;
                pointerTo(pointerX);
                if (pump)
                    pump();
                started = origin();
                return started && *started != *before;
            },
            5);
    }
    std::string failure;
    WindowPlace after;
    if (!follows)
        failure = "the window stayed at " + text(before) + " through three requests";
    else if (!waitFor(
                 [&]
                 {
                     // At rest means the same place before and after 15 pauses of 20 ms, about 300
                     // ms. The place seen during the swing may be outdated, so started is
                     // overwritten with the resting one.
                     const WindowPlace now = origin();
                     for (int i = 0; i < 15; ++i)
                     {
                         if (pump)
                             pump();
                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     }
                     started = origin();
                     return now && started && *now == *started;
                 },
                 20))
        failure = "the window did not rest after " + text(started);
    else
    {
        // With x = 200 and the swing ending at 210, the pointer goes to 310, and a window resting
        // at 60 must arrive at 160.
        pointerTo(pointerX + 100);
        // Horizontal travel is measured from the resting place, but height is compared with the
        // place before the request, so a vertical jump when the move began fails too. after is
        // dereferenced on the right only once the wait has succeeded, when it is known to hold a
        // place.
        if (!waitFor(
                [&]
                {
                    after = origin();
                    return after && after->first == started->first + 100;
                },
                20) ||
            after->second != before->second)
            failure = "a stroke of 100 across took the window from " + text(started) + " to " + text(after);
    }
    // All three stages end here, whether they passed or failed, so the button does not stay down
    // for the next test.
    release();
    return failure;
}

} // namespace vorn::test
