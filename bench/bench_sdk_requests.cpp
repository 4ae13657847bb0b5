// The SDK's server requests against their baseline, in the same run, on the loopback SDK server
// peer (tests/sdk/peer/sdk_peer.py) with a certificate from the openssl CLI:
// - one ApiClient round trip (copy and completion of the request object, scrambling, the form
//   POST with its own handle and TLS handshake, the reply parsed and unscrambled) against a
//   bare libcurl POST of the same body with a fresh handle and handshake.

#include "BaselineReporter.h"
#include "SdkBenchPeer.h"

#include "sdk/ApiClient.h"
#include "sdk/Scramble.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <curl/curl.h>

#include <string>

namespace
{

const char* const kRequestFields =
    R"({"channel":"tarn","game_id":"1001","pf_game_id":"pf-7","package_id":"pkg-3","user_id":"u-204",)"
    R"("role_id":"r-88","role_name":"Vorn","server_id":"s1","level":"42"})";

vorn::bench::SdkBenchPeer& requestsPeer()
{
    // A reply whose data is scrambled, as the server answers a role report.
    return vorn::bench::sdkBenchPeer(
        R"({"*": {"json": {"code": 0, "msg": "ok"}, "plain": {"role_id": "r-88"}}})");
}

void sdkRequestBaseline(benchmark::State& state)
{
    const vorn::bench::SdkBenchPeer& peer = requestsPeer();
    if (peer.origin.empty())
    {
        state.SkipWithError("the SDK server peer did not start");
        return;
    }
    const std::string url = peer.origin + "/?ct=role&ac=level";
    std::string json = kRequestFields;
    json.insert(json.size() - 1, R"(,"is_jsdk":1,"is_encrypt_sdk":1)");
    const std::string body =
        "p=" + qznet::urlEncode(qznet::scrambleRequest(json, "1738310709")) + "&ts=1738310709&is_jsdk=1&js=1";
    for (auto _ : state)
        if (!vorn::bench::sdkBenchPost(url, body, peer.caFile))
            state.SkipWithError("the bare POST failed");
}
BENCHMARK(sdkRequestBaseline)->Name("sdk_request/baseline")->UseRealTime();

void sdkRequestApiClient(benchmark::State& state)
{
    const vorn::bench::SdkBenchPeer& peer = requestsPeer();
    if (peer.origin.empty())
    {
        state.SkipWithError("the SDK server peer did not start");
        return;
    }
    qznet::setSdkServerSettings({peer.origin, 30, peer.caFile});
    qznet::sDebugLog = false;
    cJSON* fields = cJSON_Parse(kRequestFields);
    for (auto _ : state)
    {
        const std::string reply = qznet::ApiClient("role", "level", fields);
        if (reply.empty())
            state.SkipWithError("ApiClient had no reply");
        benchmark::DoNotOptimize(reply);
    }
    cJSON_Delete(fields);
    qznet::setSdkServerSettings({});
}
BENCHMARK(sdkRequestApiClient)->Name("sdk_request/ApiClient")->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_ALL);
    const int status = vorn::bench::runWithBaselines(argc, argv);
    requestsPeer().server.reset();
    curl_global_cleanup();
    return status;
}
