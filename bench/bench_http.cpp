// 200 GETs of a 4 KiB file from nginx on loopback through HttpClient (21 channels, a new
// connection for each exchange, the scheduler stepped as fast as it goes), against libcurl's
// multi interface fetching the same file with at most 21 transfers at once and connection
// reuse off (CURLOPT_FORBID_REUSE).
//
// HttpClient hands over one response per frame by design: at 60 frames a second 200
// responses need at least 200 / 60 s. That ceiling is printed apart from the ratio, which
// measures the exchanges themselves.

#include "bench/BaselineReporter.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/services/HttpClient.h"
#include "engine/services/HttpRequest.h"
#include "engine/services/HttpResponse.h"
#include "tests/engine/services/NginxServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Fetches one small file many times from a local nginx, through HttpClient and through libcurl,
// and compares the wall time. Both benchmarks share the server that httpBenchServer starts on
// first use, and an empty url tells them that it is not available. In an iteration the HttpClient
// side queues all requests at once and steps the scheduler until the callbacks have counted every
// response, while the curl side refills a window of transfers as they finish. Either one reports
// an error instead of a plain timing if a status or body size is wrong.
constexpr int kHttpBenchRequests = 200;
constexpr int kHttpBenchFileSize = 4096;
constexpr int kHttpBenchChannels = 21;

// Owns the temporary folder and the nginx that serves it. url is set last, and only when nginx is
// up, so it doubles as the success flag.
struct HttpBenchServer
{
    std::string root;
    std::unique_ptr<vorn::test::NginxServer> nginx;
    std::string url;

    HttpBenchServer()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorn-bench-http-XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs a writable,
        // null-terminated copy. If it fails, root and url stay empty.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            return;
        root = std::string(buffer.data()) + "/";
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before nginx starts.
        std::ofstream(root + "file.bin") << std::string(kHttpBenchFileSize, 'x');
        nginx = std::make_unique<vorn::test::NginxServer>("server { listen 127.0.0.1:@PORT0@; root " + root +
                                                          "; }");
        if (nginx->ok())
            url = "http://127.0.0.1:" + std::to_string(nginx->port()) + "/file.bin";
    }
    ~HttpBenchServer()
    {
        // nginx goes first, so the folder is not removed under a running server. The error_code
        // overload keeps a failed removal from throwing in the destructor.
        nginx.reset();
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
};

HttpBenchServer& httpBenchServer()
{
    static HttpBenchServer server;
    return server;
}

void BM_HttpGets_HttpClient(benchmark::State& state)
{
    HttpBenchServer& server = httpBenchServer();
    if (server.url.empty())
    {
        state.SkipWithError("nginx did not start");
        return;
    }
    ax::Director* director = ax::Director::getInstance();
    ax::Scheduler* scheduler = director->getScheduler();
    auto* client = ax::network::HttpClient::getInstance();
    int64_t frames = 0;
    int failed = 0;
    for (auto _ : state)
    {
        // The callbacks hold a reference to this variable, so the iteration may not end before all
        // of them have run; the wait loop below ensures that.
        int delivered = 0;
        for (int i = 0; i < kHttpBenchRequests; ++i)
        {
            auto* request = new ax::network::HttpRequest();
            request->type = ax::network::HttpRequest::Type::GET;
            request->url = server.url;
            request->callback = [&delivered, &failed](ax::network::HttpClient*, ax::network::HttpResponse* r)
            {
                ++delivered;
                // Failed responses are counted as delivered too, otherwise the wait loop would not
                // end.
                if (r->statusCode != 200 || r->body.size() != kHttpBenchFileSize)
                    ++failed;
            };
            client->send(request);
            // Gives up the reference from new; after send, the request lives on the client's hold
            // alone.
            request->release();
        }
        while (delivered < kHttpBenchRequests)
        {
            // Responses are delivered from within this call, on this thread, so the counters need
            // no lock. With one response per update, frames grows by at least 200 in an iteration.
            scheduler->update(0.0f);
            ++frames;
        }
    }
    if (failed != 0)
        state.SkipWithError("a response was not the file");
    state.counters["frames/iteration"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
    // The value is multiplied by the iterations and divided by the elapsed time: iterations of 20
    // ms would show 10,000 responses a second.
    state.counters["responses/s"] = benchmark::Counter(static_cast<double>(kHttpBenchRequests),
                                                       benchmark::Counter::kIsIterationInvariantRate);
    // One delivery per frame: the least time 200 responses take at 60 frames a second.
    state.counters["s at 60 Hz (ceiling)"] = static_cast<double>(kHttpBenchRequests) / 60.0;
    // Drops the client with its channels, so another run of this function starts with a new one.
    ax::network::HttpClient::destroyInstance();
}

// Adds up body bytes and discards them. A body may come in several pieces, such as 1,000 and 3,096
// bytes. curl takes any return value other than the full length as a write error and aborts the
// transfer.
size_t httpBenchCount(char*, size_t size, size_t count, void* user)
{
    *static_cast<size_t*>(user) += size * count;
    return size * count;
}

void BM_HttpGets_Curl(benchmark::State& state)
{
    HttpBenchServer& server = httpBenchServer();
    if (server.url.empty())
    {
        state.SkipWithError("nginx did not start");
        return;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(kHttpBenchChannels));
    // Sized once and never resized, because running transfers hold pointers to its elements.
    std::vector<size_t> received(kHttpBenchRequests);
    int failed = 0;
    for (auto _ : state)
    {
        int started = 0;
        int running = 0;
        // Starts the next transfer, with its own byte counter at index started; the index may
        // advance only after the counter's address has been handed to curl.
        auto add = [&]()
        {
            CURL* easy = curl_easy_init();
            received[started] = 0;
            curl_easy_setopt(easy, CURLOPT_URL, server.url.c_str());
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, httpBenchCount);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received[started]);
            curl_multi_add_handle(multi, easy);
            ++started;
        };
        // Opens the window with 21 transfers. Later ones start one for one as transfers finish, so
        // the number in flight never exceeds 21; after 200 starts the window just drains.
        while (started < kHttpBenchChannels)
            add();
        int done = 0;
        while (done < kHttpBenchRequests)
        {
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
            {
                if (message->msg != CURLMSG_DONE)
                    continue;
                long code = 0;
                curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &code);
                // A transfer can succeed for curl and still carry an HTTP error status, so both
                // are checked.
                if (message->data.result != CURLE_OK || code != 200)
                    ++failed;
                curl_multi_remove_handle(multi, message->easy_handle);
                curl_easy_cleanup(message->easy_handle);
                ++done;
                if (started < kHttpBenchRequests)
                    add();
            }
            // Sleeps until a socket is ready or 100 ms have passed, instead of spinning. It is
            // skipped after the last transfer, so no idle wait is added to the measured time.
            if (done < kHttpBenchRequests)
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    // The counters are reset by add, so these are the sizes from the last iteration; status and
    // result were checked in all of them.
    for (size_t size : received)
        failed += size == kHttpBenchFileSize ? 0 : 1;
    if (failed != 0)
        state.SkipWithError("a transfer did not bring the file");
    state.counters["responses/s"] = benchmark::Counter(static_cast<double>(kHttpBenchRequests),
                                                       benchmark::Counter::kIsIterationInvariantRate);
    curl_multi_cleanup(multi);
}

} // namespace

BENCHMARK(BM_HttpGets_Curl)->Name("http_200_gets/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time is used because much of an exchange is spent waiting for nginx, which this thread's
// CPU time would leave out.
BENCHMARK(BM_HttpGets_HttpClient)
    ->Name("http_200_gets/HttpClient")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    const int result = vorn::bench::runWithBaselines(argc, argv);
    // The director is torn down only after the benchmarks have run, since they step its scheduler.
    ax::Director::destroyInstance();
    return result;
}
