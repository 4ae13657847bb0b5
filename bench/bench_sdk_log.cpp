// The SDK log against its baseline, in the same run:
// - writeLog of one line with the log on (size check, credential mask, local time, open,
//   append, close) against a bare open-append-close of the same bytes.

#include "BaselineReporter.h"

#include "sdk/SdkEnvironment.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

const std::string kSdkLogMessage =
    "QZ_LOGIN request: channel=krgame&game_id=1001&user_id=u-204&token=abcdef0123456789&ts=1738310709";

std::string sdkLogBenchFolder()
{
    static const std::string folder = []
    {
        char pattern[] = "/tmp/vorn-bench-sdklog-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return folder;
}

void sdkLogBaseline(benchmark::State& state)
{
    const std::string path = sdkLogBenchFolder() + "plain.log";
    const std::string line = "2025-01-31 08:05:09 " + qznet::maskCredentials(kSdkLogMessage) + "\r\n";
    for (auto _ : state)
    {
        std::FILE* file = std::fopen(path.c_str(), "ab");
        if (!file)
        {
            state.SkipWithError("can't open the baseline log");
            break;
        }
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
    std::remove(path.c_str());
}
BENCHMARK(sdkLogBaseline)->Name("sdk_log_line/baseline");

void sdkLogWrite(benchmark::State& state)
{
    qznet::setExecutableFolder(sdkLogBenchFolder());
    qznet::sDebugLog = true;
    for (auto _ : state)
        qznet::writeLog(kSdkLogMessage);
    qznet::sDebugLog = false;
    std::remove(qznet::getLogPath().c_str());
}
BENCHMARK(sdkLogWrite)->Name("sdk_log_line/writeLog");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
