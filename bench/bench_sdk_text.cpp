// The SDK's request body against its baseline, in the same run:
// - scrambleRequest plus urlEncode of a 2 KiB JSON text (the "p" field) against
//   base64UrlEncode of the same bytes.

#include "BaselineReporter.h"

#include "sdk/Scramble.h"
#include "sdk/SdkText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

std::string sdkRequestJson()
{
    std::string json = "{\"channel\":\"krgame\",\"game_id\":\"1001\",\"items\":[";
    for (int i = 0; json.size() < 2048 - 40; ++i)
        json += "{\"id\":" + std::to_string(i) + ",\"name\":\"物品" + std::to_string(i) + "\"},";
    json += "{}]}";
    json.resize(2048, ' ');
    return json;
}

void sdkTextBaseline(benchmark::State& state)
{
    const std::string json = sdkRequestJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(qznet::base64UrlEncode(json));
}
BENCHMARK(sdkTextBaseline)->Name("request_2k/baseline");

void sdkTextScramble(benchmark::State& state)
{
    const std::string json = sdkRequestJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(qznet::urlEncode(qznet::scrambleRequest(json, "1738310709")));
}
BENCHMARK(sdkTextScramble)->Name("request_2k/scrambleRequest+urlEncode");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
