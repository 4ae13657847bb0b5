// The main thread's stall in QZ_INIT and QZ_LOGIN against their floor, in the same run, on the
// loopback SDK server peer (tests/sdk/peer/sdk_peer.py):
// - QZ_INIT: detection, the launch data, four requests (step 10, the device report with its
//   inventory, init/index, step 10) and the result, against four bare libcurl POSTs, each with
//   its own handle and TLS handshake;
// - QZ_LOGIN: four requests (step 30, user/login, step 40, the role report) and the results,
//   against the same four bare POSTs.
// The counter "frames" is the stall in frames of 16.7 ms.

#include "BaselineReporter.h"
#include "SdkBenchPeer.h"

#include "sdk/Scramble.h"
#include "sdk/SdkExports.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>

namespace
{

constexpr double kFrameSeconds = 0.0167;

vorn::bench::SdkBenchPeer& exportsPeer()
{
    return vorn::bench::sdkBenchPeer(
        R"({"login": {"json": {"code": 0, "msg": "ok"}, "plain": {"user_id": "u-9"}}, "*": {"json": {"code": 0, "msg": "ok"}}})");
}

void setFrames(benchmark::State& state, std::chrono::steady_clock::duration spent)
{
    if (state.iterations() > 0)
        state.counters["frames"] = std::chrono::duration<double>(spent).count() /
                                   static_cast<double>(state.iterations()) / kFrameSeconds;
}

// Four bare POSTs of a step report's size.
void fourPosts(benchmark::State& state)
{
    const vorn::bench::SdkBenchPeer& peer = exportsPeer();
    if (peer.origin.empty())
    {
        state.SkipWithError("the SDK server peer did not start");
        return;
    }
    const std::string url = peer.origin + "/?ct=client&ac=sdk_step_report";
    const std::string json =
        R"({"step":"10","utma":"0123456789abcdef0123456789abcdef","channel":"brevik_pc",)"
        R"("game_id":"5","user_id":"u-1","is_jsdk":1,"is_encrypt_sdk":1})";
    const std::string body =
        "p=" + qznet::urlEncode(qznet::scrambleRequest(json, "1738310709")) + "&ts=1738310709&is_jsdk=1&js=1";
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int n = 0; n < 4; ++n)
            if (!vorn::bench::sdkBenchPost(url, body, peer.caFile))
                state.SkipWithError("the bare POST failed");
    setFrames(state, std::chrono::steady_clock::now() - started);
}
BENCHMARK(fourPosts)->Name("sdk_init/baseline")->UseRealTime();
BENCHMARK(fourPosts)->Name("sdk_login/baseline")->UseRealTime();

void noResults(const char16_t*, int, const char16_t*, const char16_t*, const char16_t*) {}

bool startExports(benchmark::State& state)
{
    const vorn::bench::SdkBenchPeer& peer = exportsPeer();
    if (peer.origin.empty())
    {
        state.SkipWithError("the SDK server peer did not start");
        return false;
    }
    qznet::setSdkServerSettings({peer.origin, 30, peer.caFile});
    qznet::sDebugLog = false;
    qznet::sCallback = &noResults;
    return true;
}

void sdkInit(benchmark::State& state)
{
    if (!startExports(state))
        return;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
        qznet::qzInit(u"channel=brevik_pc&user_id=u-1&game_id=5&pf_game_id=6&package_id=7");
    setFrames(state, std::chrono::steady_clock::now() - started);
    qznet::setSdkServerSettings({});
}
BENCHMARK(sdkInit)->Name("sdk_init/QZ_INIT")->UseRealTime();

void sdkLogin(benchmark::State& state)
{
    if (!startExports(state))
        return;
    qznet::qzInit(u"channel=brevik_pc&user_id=u-1&game_id=5&pf_game_id=6&package_id=7");
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        qznet::qzLogin();
        if (!qznet::sIsLogined)
            state.SkipWithError("QZ_LOGIN did not log in");
    }
    setFrames(state, std::chrono::steady_clock::now() - started);
    qznet::setSdkServerSettings({});
}
BENCHMARK(sdkLogin)->Name("sdk_login/QZ_LOGIN")->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_ALL);
    const int status = vorn::bench::runWithBaselines(argc, argv);
    exportsPeer().server.reset();
    curl_global_cleanup();
    return status;
}
