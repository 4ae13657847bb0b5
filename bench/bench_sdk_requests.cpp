// The SDK's server requests against their baseline, in the same run, on the loopback SDK server
// peer (tests/sdk/peer/sdk_peer.py) with a certificate from the openssl CLI:
// - one ApiClient round trip (copy and completion of the request object, scrambling, the form
//   POST with its own handle and TLS handshake, the reply parsed and unscrambled) against a
//   bare libcurl POST of the same body with a fresh handle and handshake.

#include "BaselineReporter.h"

#include "sdk/ApiClient.h"
#include "sdk/Scramble.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"
#include "tests/engine/services/ServerProcess.h"

#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

const char* const kRequestFields =
    R"({"channel":"tarn","game_id":"1001","pf_game_id":"pf-7","package_id":"pkg-3","user_id":"u-204",)"
    R"("role_id":"r-88","role_name":"Vorn","server_id":"s1","level":"42"})";

struct RequestsPeer
{
    std::string folder;
    std::string caFile;
    std::string origin;
    std::unique_ptr<vorn::test::ServerProcess> server;
};

RequestsPeer& requestsPeer()
{
    static RequestsPeer peer = []
    {
        RequestsPeer made;
        char pattern[] = "/tmp/vorn-bench-sdkrequests-XXXXXX";
        const char* folder = ::mkdtemp(pattern);
        if (!folder)
            return made;
        made.folder = std::string(folder) + "/";
        made.caFile = made.folder + "cert.pem";
        const std::string key = made.folder + "key.pem";
        const std::string certificate =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
            "subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + made.caFile + "' >/dev/null 2>&1";
        if (std::system(certificate.c_str()) != 0)
            return made;
        if (std::FILE* script = std::fopen((made.folder + "script.json").c_str(), "w"))
        {
            // A reply whose data is scrambled, as the server answers a role report.
            std::fputs(R"({"*": {"json": {"code": 0, "msg": "ok"}, "plain": {"role_id": "r-88"}}})", script);
            std::fclose(script);
        }
        made.server = std::make_unique<vorn::test::ServerProcess>(
            "python3 '" VORN_SOURCE_DIR "/tests/sdk/peer/sdk_peer.py' '" + made.caFile + "' '" + key +
            "' /dev/null '" + made.folder + "script.json'");
        if (made.server->port != 0)
            made.origin = "https://127.0.0.1:" + std::to_string(made.server->port);
        return made;
    }();
    return peer;
}

size_t discardReply(char*, size_t size, size_t count, void* into)
{
    static_cast<std::string*>(into)->append(size * count, '.');
    return size * count;
}

void sdkRequestBaseline(benchmark::State& state)
{
    const RequestsPeer& peer = requestsPeer();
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
    {
        CURL* curl = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        std::string reply;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardReply);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CAINFO, peer.caFile.c_str());
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("the bare POST failed");
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(sdkRequestBaseline)->Name("sdk_request/baseline")->UseRealTime();

void sdkRequestApiClient(benchmark::State& state)
{
    const RequestsPeer& peer = requestsPeer();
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
    if (!requestsPeer().folder.empty())
        std::filesystem::remove_all(requestsPeer().folder);
    curl_global_cleanup();
    return status;
}
