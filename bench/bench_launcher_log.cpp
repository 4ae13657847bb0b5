// The launcher log and the process lookup against their baselines, in the same run:
// - Logger::log of one line (token mask, time, format, lock, one write to the file and one to
//   standard output, which is /dev/null while it runs) against bare writes of the same bytes
//   to the same two places;
// - GetProcessIdByName of a name no process has (the whole table, one log line per process)
//   against a bare readdir of /proc with one readlink per entry.

#include "BaselineReporter.h"

#include "launcher/LauncherProcess.h"
#include "launcher/Logger.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{

const std::string kLauncherLogMessage =
    "ParseCmdParam: --token=abcdef0123456789 --winid=132456 --source=DW --instGamePath=/opt/games/vorn";

std::string launcherBenchFolder()
{
    static const std::string folder = []
    {
        char pattern[] = "/tmp/vorn-bench-launcherlog-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return folder;
}

// Standard output goes to /dev/null while it lives; the reporter's own output is flushed first
// and comes back after.
class StandardOutputToNull
{
public:
    StandardOutputToNull()
    {
        std::cout.flush();
        std::fflush(stdout);
        _saved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~StandardOutputToNull()
    {
        ::dup2(_saved, STDOUT_FILENO);
        ::close(_saved);
    }

private:
    int _saved = -1;
};

void launcherLogBaseline(benchmark::State& state)
{
    const std::string path = launcherBenchFolder() + "baseline.log";
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const std::string line =
        "2025-07-03 08:05:09.  7 [bench_launcher_log.cpp<80>launcherLogWrite] : "
        "ParseCmdParam: --token=*** --winid=132456 --source=DW --instGamePath=/opt/games/vorn";
    const std::string fileBytes = line + "\r\n";
    const std::string standardBytes = line + "\n";
    StandardOutputToNull quiet;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(::write(file, fileBytes.data(), fileBytes.size()));
        benchmark::DoNotOptimize(::write(STDOUT_FILENO, standardBytes.data(), standardBytes.size()));
    }
    ::close(file);
    std::remove(path.c_str());
}
BENCHMARK(launcherLogBaseline)->Name("launcher_log_line/baseline");

void launcherLogWrite(benchmark::State& state)
{
    StandardOutputToNull quiet;
    for (auto _ : state)
        LAUNCHER_LOG(2, kLauncherLogMessage);
}
BENCHMARK(launcherLogWrite)->Name("launcher_log_line/Logger::log");

void processLookupBaseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        DIR* proc = ::opendir("/proc");
        if (!proc)
        {
            state.SkipWithError("can't list /proc");
            break;
        }
        char target[4097];
        while (const dirent* entry = ::readdir(proc))
        {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            const std::string link = std::string("/proc/") + entry->d_name + "/exe";
            benchmark::DoNotOptimize(::readlink(link.c_str(), target, sizeof(target)));
        }
        ::closedir(proc);
    }
}
BENCHMARK(processLookupBaseline)->Name("process_lookup/baseline");

void processLookup(benchmark::State& state)
{
    StandardOutputToNull quiet;
    for (auto _ : state)
        benchmark::DoNotOptimize(launcher::GetProcessIdByName("no-such-vorn-process"));
}
BENCHMARK(processLookup)->Name("process_lookup/GetProcessIdByName");

} // namespace

int main(int argc, char** argv)
{
    launcher::Logger::initializePathDir(launcherBenchFolder());
    const int status = vorn::bench::runWithBaselines(argc, argv);
    std::remove(launcher::Logger::instance().fileName().c_str());
    ::rmdir(launcherBenchFolder().c_str());
    return status;
}
