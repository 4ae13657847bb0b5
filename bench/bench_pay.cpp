// QZ_PAY on a pay window channel against its baseline, in the same run:
// - QZ_PAY from the call until the pay page in the popup reports its load (its onload fetches
//   "/loaded" from the bench's own page server, which then closes the popup): the step reports
//   and make_order on the tests' loopback SDK server peer, then the real payment library;
// - against three bare libcurl POSTs of a form body, each with a fresh handle and TLS handshake,
//   plus a bare WebKitWebView in a new GTK window loading the same page to the same report.
// Needs an X display (run under xvfb-run); without one the benchmarks are skipped.

#include "BaselineReporter.h"
#include "BenchPayPage.h"
#include "SdkBenchPeer.h"

#include "platform/libloader/LibraryLoader.h"
#include "sdk/ChannelDetect.h"
#include "sdk/PayWindowLibrary.h"
#include "sdk/SdkExports.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <string>

namespace
{

const char* const kBenchPayOrder =
    R"({"cp_product_id":"p1","server_id":"s1","server_name":"S1","role_id":"r1","role_name":"Vorn",)"
    R"("role_level":"10","product_name":"gem","product_desc":"60 gems","amount":"600","count":1,)"
    R"("notify_url":"https://game.example/notify"})";

vorn::bench::SdkBenchPeer& payBenchPeer()
{
    // Step reports answer ok; make_order gives order data whose pay address is the page.
    const std::string script =
        R"({"make_order": {"json": {"code": 0, "msg": "ok"}, "plain": {"order_id": "o-1", )"
        R"("ext": "{\"url_params\":\")" +
        vorn::bench::benchPayPage().url + R"(\"}"}}})";
    return vorn::bench::sdkBenchPeer(script.c_str());
}

bool payBenchStart()
{
    static bool started = false;
    static bool ready = false;
    if (started)
        return ready;
    started = true;
    if (!std::getenv("DISPLAY"))
        return false;
    std::string folder = VORN_LORIMPAY_PATH;
    folder.resize(folder.rfind('/') + 1);
    ax::LibraryLoader::setModuleFolder(folder);
    CloseAllWindowFunction close = qznet::payCloseFunction(qznet::loadPayWindowLibrary());
    if (!close || !vorn::bench::startBenchPayPage(close))
        return false;
    const vorn::bench::SdkBenchPeer& peer = payBenchPeer();
    if (peer.origin.empty())
        return false;
    qznet::setSdkServerSettings({peer.origin, 30, peer.caFile});
    qznet::sDebugLog = false;
    qznet::sIsLogined = true;
    qznet::sUserId = "u-204";
    qznet::sChannelID = qznet::TaVuChannelID;
    qznet::sChannelData = "channel=tavu&id=9";
    ready = true;
    return ready;
}

void payBenchOrder(benchmark::State& state)
{
    if (!payBenchStart())
    {
        state.SkipWithError("no X display, no libLORIMPay.so or no SDK server peer: run under xvfb-run");
        return;
    }
    vorn::bench::benchPayPage().bare = false;
    // The web process starts with the first load.
    qznet::qzPay(kBenchPayOrder);
    for (auto _ : state)
        qznet::qzPay(kBenchPayOrder);
}
BENCHMARK(payBenchOrder)->Name("pay_until_loaded/QZ_PAY")->UseRealTime()->Unit(benchmark::kMillisecond);

void payBenchBaseline(benchmark::State& state)
{
    if (!payBenchStart())
    {
        state.SkipWithError("no X display, no libLORIMPay.so or no SDK server peer: run under xvfb-run");
        return;
    }
    vorn::bench::benchPayPage().bare = true;
    const vorn::bench::SdkBenchPeer& peer = payBenchPeer();
    const std::string body = "p=x&ts=1738310709&is_jsdk=1&js=1";
    auto once = [&]
    {
        for (const char* ac : {"sdk_step_report", "make_order", "sdk_step_report"})
            if (!vorn::bench::sdkBenchPost(peer.origin + "/?ct=sdk&ac=" + ac, body, peer.caFile))
                state.SkipWithError("the bare POST failed");
        vorn::bench::bareBenchPayLoad(800, 600);
    };
    once();
    for (auto _ : state)
        once();
}
BENCHMARK(payBenchBaseline)->Name("pay_until_loaded/baseline")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_ALL);
    const int status = vorn::bench::runWithBaselines(argc, argv);
    payBenchPeer().server.reset();
    curl_global_cleanup();
    return status;
}
