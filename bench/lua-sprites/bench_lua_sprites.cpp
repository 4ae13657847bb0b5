// The client against LÖVE 11.4 on the same X server (Xvfb 1280 x 720 x 24, Mesa's llvmpipe):
//
//   sprites/<vorn|baseline>/<N>  ms per frame of N 32 x 32 sprites moved by a Lua loop every
//                                frame, no frame pacing (vorn/main.lua and love/main.lua beside
//                                this file; the time is what each script sums of its own
//                                frame times over the measured frames)
//   first_frame/<vorn|baseline>  ms from process start to the first frame: the demo in a copy
//                                of the runtime folder (the scene's "enter", which the
//                                Director sends just before it draws the scene the first time),
//                                against LÖVE's first love.draw of the sprite script with one
//                                sprite
//
// Each run is one process, started and read by this program; the time reported is manual
// time, so each benchmark's "Time" column is the figure itself. The client runs as a
// developer with the access code of the runtime folder's settings file.
#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

std::string luaSpritesShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool luaSpritesRun(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

std::string luaSpritesRead(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The private X server of the whole run.
class LuaSpritesDisplay
{
public:
    LuaSpritesDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        _pid = fork();
        if (_pid == 0)
        {
            close(fds[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        pollfd entry{fds[0], POLLIN, 0};
        while (poll(&entry, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            _name = ":" + number;
    }

    ~LuaSpritesDisplay()
    {
        if (_pid > 0)
        {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }

    const std::string& name() const { return _name; }

private:
    pid_t _pid = -1;
    std::string _name;
};

// One program run: its standard output read line by line until a line holds the marker.
struct LuaSpritesRunResult
{
    std::optional<std::string> line; // the first line holding the marker
    double secondsToLine = 0;        // from the fork to that line
    std::string output;
};

LuaSpritesRunResult luaSpritesRunUntil(const std::string& folder, const std::vector<std::string>& argv,
                                       const std::vector<std::string>& env, const std::string& marker,
                                       double timeoutSeconds)
{
    LuaSpritesRunResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        for (const auto& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0)
    {
        close(fds[0]);
        return result;
    }
    const auto deadline = started + std::chrono::duration<double>(timeoutSeconds);
    std::string pending;
    bool open = true;
    while (open && !result.line && Clock::now() < deadline)
    {
        pollfd entry{fds[0], POLLIN, 0};
        if (poll(&entry, 1, 5) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = read(fds[0], chunk, sizeof(chunk));
        if (got <= 0)
        {
            open = false;
            break;
        }
        const auto at = Clock::now();
        pending.append(chunk, static_cast<size_t>(got));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos)
        {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            result.output += line + "\n";
            if (!result.line && line.find(marker) != std::string::npos)
            {
                result.line = line;
                result.secondsToLine = std::chrono::duration<double>(at - started).count();
            }
        }
    }
    close(fds[0]);
    // The figure is in: the program need not finish its run.
    kill(pid, SIGTERM);
    int status = 0;
    const auto killAt = Clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (Clock::now() >= killAt)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    return result;
}

// The folders of the run: a copy of the runtime folder playing the sprite script, one
// playing the demo with its first frame marked, and LÖVE's game folder.
struct LuaSpritesSetup
{
    LuaSpritesDisplay display;
    std::string root;
    std::string vornSprites;
    std::string vornDemo;
    std::string love;
    std::string accessCode;
    std::string error;

    LuaSpritesSetup()
    {
        if (display.name().empty())
        {
            error = "Xvfb did not start";
            return;
        }
        char pattern[] = "/tmp/vorn-lua-sprites-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
        {
            error = "no temporary folder";
            return;
        }
        root = pattern;
        const std::string runtime = VORN_RUNTIME_DIR;
        const std::string scripts = VORN_LUA_SPRITES_DIR;
        vornSprites = root + "/vorn-sprites";
        vornDemo = root + "/vorn-demo";
        love = root + "/love";
        const std::string q = luaSpritesShellQuote(runtime);
        const bool ok = luaSpritesRun("cp -a " + q + " " + luaSpritesShellQuote(vornSprites)) &&
                        luaSpritesRun("cp " + luaSpritesShellQuote(scripts + "/vorn/main.lua") + " " +
                                      luaSpritesShellQuote(vornSprites + "/gameres/main.lua")) &&
                        luaSpritesRun("cp -a " + q + " " + luaSpritesShellQuote(vornDemo)) &&
                        luaSpritesRun("mv " + luaSpritesShellQuote(vornDemo + "/gameres/main.lua") + " " +
                                      luaSpritesShellQuote(vornDemo + "/gameres/demo_main.lua")) &&
                        luaSpritesRun("cp " + luaSpritesShellQuote(scripts + "/vorn/first_frame.lua") + " " +
                                      luaSpritesShellQuote(vornDemo + "/gameres/main.lua")) &&
                        luaSpritesRun("mkdir " + luaSpritesShellQuote(love)) &&
                        luaSpritesRun("cp " + luaSpritesShellQuote(scripts + "/love/main.lua") + " " +
                                      luaSpritesShellQuote(scripts + "/love/conf.lua") + " " +
                                      luaSpritesShellQuote(runtime + "/gameres/assets/sprites.png") + " " +
                                      luaSpritesShellQuote(runtime + "/gameres/assets/sprites.plist") + " " +
                                      luaSpritesShellQuote(love));
        if (!ok)
        {
            error = "could not lay out the run's folders under " + root + " from " + runtime;
            return;
        }
        std::smatch m;
        const std::string settings = luaSpritesRead(runtime + "/vorn-settings.json");
        if (std::regex_search(settings, m, std::regex("\"developer_access_code\"\\s*:\\s*\"([0-9]+)\"")))
            accessCode = m[1];
        else
            error = "the runtime folder's settings file has no developer access code";
    }

    ~LuaSpritesSetup()
    {
        if (!root.empty())
            luaSpritesRun("rm -rf " + luaSpritesShellQuote(root));
    }

    std::vector<std::string> env(int sprites, int warmup, int frames) const
    {
        return {"DISPLAY=" + display.name(),
                "LIBGL_ALWAYS_SOFTWARE=1",
                "VORN_BENCH_SPRITES=" + std::to_string(sprites),
                "VORN_BENCH_WARMUP=" + std::to_string(warmup),
                "VORN_BENCH_FRAMES=" + std::to_string(frames),
                "VORN_DEMO_SECONDS=2"};
    }

    std::vector<std::string> vornArgs(const std::string& folder) const
    {
        return {folder + "/vorn", "-internal_dev", "1", "-sign", accessCode};
    }
};

LuaSpritesSetup& luaSpritesSetup()
{
    static LuaSpritesSetup setup;
    return setup;
}

// Fewer frames for the large count: a frame of 10,000 sprites takes a good part of a second
// on the software rasteriser.
int luaSpritesWarmup(int sprites)
{
    return sprites >= 10000 ? 10 : 30;
}
int luaSpritesFrames(int sprites)
{
    return sprites >= 10000 ? 40 : 120;
}

void luaSpritesReport(benchmark::State& state, const LuaSpritesRunResult& run, bool perFrame)
{
    if (!run.line)
    {
        state.SkipWithError(("no figure; the program wrote:\n" + run.output).c_str());
        return;
    }
    double ms = run.secondsToLine * 1000;
    if (perFrame)
    {
        const size_t at = run.line->find("ms/frame ");
        ms = std::strtod(run.line->c_str() + at + 9, nullptr);
    }
    state.SetIterationTime(ms / 1000);
}

void luaSpritesVorn(benchmark::State& state)
{
    auto& setup = luaSpritesSetup();
    if (!setup.error.empty())
    {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        const auto run = luaSpritesRunUntil(setup.vornSprites, setup.vornArgs(setup.vornSprites),
                                            setup.env(n, luaSpritesWarmup(n), luaSpritesFrames(n)),
                                            "[bench] ms/frame", 120);
        luaSpritesReport(state, run, true);
    }
}

void luaSpritesLove(benchmark::State& state)
{
    auto& setup = luaSpritesSetup();
    if (!setup.error.empty())
    {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        const auto run = luaSpritesRunUntil(setup.love, {"love", setup.love},
                                            setup.env(n, luaSpritesWarmup(n), luaSpritesFrames(n)),
                                            "[bench] ms/frame", 120);
        luaSpritesReport(state, run, true);
    }
}

void firstFrameVorn(benchmark::State& state)
{
    auto& setup = luaSpritesSetup();
    if (!setup.error.empty())
    {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    for (auto _ : state)
    {
        const auto run = luaSpritesRunUntil(setup.vornDemo, setup.vornArgs(setup.vornDemo),
                                            setup.env(1, 0, 1), "[bench] first frame", 30);
        luaSpritesReport(state, run, false);
    }
}

void firstFrameLove(benchmark::State& state)
{
    auto& setup = luaSpritesSetup();
    if (!setup.error.empty())
    {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    for (auto _ : state)
    {
        const auto run = luaSpritesRunUntil(setup.love, {"love", setup.love}, setup.env(1, 0, 60),
                                            "[bench] first frame", 30);
        luaSpritesReport(state, run, false);
    }
}

BENCHMARK(luaSpritesLove)
    ->Name("sprites/baseline")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(luaSpritesVorn)
    ->Name("sprites/vorn")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(firstFrameLove)
    ->Name("first_frame/baseline")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(firstFrameVorn)
    ->Name("first_frame/vorn")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
