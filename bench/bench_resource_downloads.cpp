// On-demand downloads through the resource manager.
// - 500 small files from nginx on loopback, request to `Downloaded` message, against
//   `curl --parallel --parallel-max 6` fetching the same 500 addresses (the baseline); the
//   engine's downloader given all 500 at once, for scale.
// - The cache index rewritten after every download as it grows (10,000 entries, then 1,000
//   downloads), written beside and moved over as the manager does, and truncated in place,
//   against one write of the final index (the baseline).

#include "BaselineReporter.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "engine/services/Downloader.h"
#include "game/resources/IVKListener.h"
#include "game/resources/VKListenerHub.h"
#include "game/resources/VKManifestEx.h"
#include "game/resources/VKResourceMgr.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The process environment, copied by resBenchSite behind the variable that hands nginx its
// listening socket.
extern char** environ;

namespace
{

// The loops that wait for the end of a run compare against this number, so it must match the files
// resBenchSite writes.
constexpr int kResBenchFiles = 500;
constexpr size_t kResBenchFileBytes = 4096;

// Everything the download benchmarks share, built once by resBenchSite and torn down by main.
struct ResBenchSite
{
    // Ends in a slash, so paths are made by plain appending, as are addresses from base.
    std::string dir;
    std::string base;
    std::vector<std::string> names;
    // Stays -1 when nginx did not start, which main checks before it sends a signal.
    pid_t nginx = -1;
};

// Spreads the files over ten folders: 137 gives "bench/g7/f137.bin", as 137 % 10 is 7.
std::string resBenchName(int i)
{
    return "bench/g" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".bin";
}

// The served tree (version file, project index, assets) and nginx on a port bound here and
// handed over, as nginx cannot take port 0.
ResBenchSite& resBenchSite()
{
    // A function-local static, so the tree and the server are made on the first call and reused by
    // later ones, including the repeated calls with which the benchmark library settles its
    // iteration counts.
    static ResBenchSite site = []
    {
        ResBenchSite s;
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/vorn-bench-res-XXXXXX";
        s.dir = std::string(mkdtemp(pattern)) + "/";
        const std::string root = s.dir + "www/off/webres/";
        std::filesystem::create_directories(root + "assets");
        std::ofstream(root + "webres_version.manifest") << R"({"version": "1"})";
        // The project index lists the same names that are written as files, which lets the manager
        // find in it what BM_Downloads500_manager asks for.
        VKManifestEx index;
        std::string bytes(kResBenchFileBytes, 'r');
        for (int i = 0; i < kResBenchFiles; ++i)
        {
            s.names.push_back(resBenchName(i));
            index.addEntry(s.names.back());
            const std::string path = root + "assets/" + s.names.back();
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            // The first byte varies with the number and wraps after 256 files, so file 256 has the
            // same content as file 0; the names, not the contents, tell the files apart.
            bytes[0] = static_cast<char>(i);
            std::ofstream(path, std::ios::binary) << bytes;
        }
        index.save(root + "webres_project.bin");

        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed structure leaves the port at 0, so the kernel picks a free one, which
        // getsockname then reads back. Because the socket already listens before nginx exists,
        // early connections wait in its backlog and no start-up delay is needed.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fd, 512);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        const std::string port = std::to_string(ntohs(address.sin_port));
        // mkdtemp makes the folder accessible to its owner alone, so workers that nginx, started
        // as root, switched to another user could not read the tree; hence "user root". The
        // temporary paths point into the folder so that nginx does not need its built-in
        // locations.
        std::ofstream(s.dir + "nginx.conf")
            << "user root;\nworker_processes 1;\npid " << s.dir << "nginx.pid;\nerror_log " << s.dir
            << "error.log;\nevents { worker_connections 512; }\nhttp {\n  access_log off;\n"
            << "  client_body_temp_path " << s.dir << "t1; proxy_temp_path " << s.dir << "t2;\n"
            << "  fastcgi_temp_path " << s.dir << "t3; uwsgi_temp_path " << s.dir << "t4; scgi_temp_path "
            << s.dir << "t5;\n  default_type application/octet-stream;\n"
            << "  server { listen 127.0.0.1:" << port << "; root " << s.dir << "www; }\n}\n";
        // nginx takes the descriptor numbers in the NGINX variable as inherited listening sockets
        // and matches them by address with its listen lines, so the port in the configuration must
        // be the one bound above.
        const std::string env = "NGINX=" + std::to_string(fd) + ";";
        // With "daemon off" the spawned process stays the nginx master, so the stored process id
        // is the one main can stop and wait for.
        std::vector<std::string> argv = {"nginx", "-p",         s.dir, "-c", s.dir + "nginx.conf",
                                         "-g",    "daemon off;"};
        // These pointers lead into the strings of argv, which must stay unchanged until the spawn
        // call returns.
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        // posix_spawnp finds the end of the argument list, and of the environment below, by a null
        // pointer.
        args.push_back(nullptr);
        std::vector<char*> envp = {const_cast<char*>(env.c_str())};
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
        envp.push_back(nullptr);
        if (posix_spawnp(&s.nginx, "nginx", nullptr, nullptr, args.data(), envp.data()) != 0)
            s.nginx = -1;
        ::close(fd);
        s.base = "http://127.0.0.1:" + port + "/off/";
        return s;
    }();
    return site;
}

// Counts messages without looking at their id, so what it counts is decided by the ids it is
// registered for.
class ResBenchCounter : public IVKListener
{
public:
    bool OnMessage(int32_t, const void*, int32_t) override
    {
        ++heard;
        return true;
    }
    int heard = 0;
};

void resBenchStep()
{
    // Every step is a downloader tick (0.1 s), then the hub's delivery.
    ax::Director::getInstance()->getScheduler()->update(0.1f);
    VKListenerHub::GetInstance()->Dispatch();
    // Gives other threads a turn without sleeping, so no fixed delay is added to the measured
    // time.
    std::this_thread::yield();
}

void BM_Downloads500_baseline(benchmark::State& state)
{
    ResBenchSite& site = resBenchSite();
    const std::string out = site.dir + "curl/";
    // One url and output pair per file lets a single curl process fetch them all and reuse its
    // connections.
    const std::string config = site.dir + "curl.cfg";
    {
        std::ofstream cfg(config);
        for (int i = 0; i < kResBenchFiles; ++i)
            cfg << "url = \"" << site.base << "webres/assets/" << site.names[i] << "\"\noutput = \"" << out
                << "f" << i << ".bin\"\n";
    }
    const std::string command =
        "curl -s --parallel --parallel-max 6 --create-dirs -K " + config + " > /dev/null 2>&1";
    for (auto _ : state)
    {
        // Removing the old output is not timed, and it makes curl create its folders and files
        // anew in every iteration. Starting the shell and curl is part of the timed work.
        state.PauseTiming();
        std::filesystem::remove_all(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    }
}
// Wall time is what counts here, as the work runs in another process whose CPU time the benchmark
// thread does not see.
BENCHMARK(BM_Downloads500_baseline)
    ->Name("downloads500/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each iteration starts from a fresh manager and an empty writable folder, waits untimed for
// initialisation, then times 500 requests until their Downloaded messages have been delivered
// through the hub.
void BM_Downloads500_manager(benchmark::State& state)
{
    ResBenchSite& site = resBenchSite();
    ax::FileUtils* files = ax::FileUtils::getInstance();
    files->setWritablePath(site.dir + "writable/");
    ResBenchCounter downloaded;
    VKListenerHub::GetInstance()->AddListener(&downloaded, Downloaded);
    for (auto _ : state)
    {
        state.PauseTiming();
        // The old instance goes before its folder is emptied, so the new one starts without files
        // or an index kept from the previous iteration.
        VKResourceMgr::DestroyInstance();
        std::filesystem::remove_all(site.dir + "writable/");
        std::filesystem::create_directories(site.dir + "writable/");
        VKResourceMgr* mgr = VKResourceMgr::GetInstance();
        bool ready = false;
        // Set before InitManifest so that the result cannot be missed. Code 0 alone counts as
        // ready; otherwise the loop below gives up after 100,000 steps.
        mgr->SetInitCall([&](int32_t code, const std::string&) { ready = code == 0; });
        mgr->InitManifest(site.base, site.base, 0);
        for (int i = 0; i < 100000 && !ready; ++i)
            resBenchStep();
        if (!ready)
        {
            state.SkipWithError("the manager did not become ready");
            break;
        }
        // Set back after initialisation, so messages heard in an earlier iteration or during the
        // start are not taken for one of the 500 files.
        downloaded.heard = 0;
        state.ResumeTiming();
        for (const std::string& name : site.names)
            mgr->DownloadData(name);
        while (downloaded.heard < kResBenchFiles)
            resBenchStep();
    }
    // The counter lives on this stack frame, so the hub must drop it before the function returns,
    // also after the early break.
    VKListenerHub::GetInstance()->RemoveListener(&downloaded, Downloaded);
    VKResourceMgr::DestroyInstance();
}
BENCHMARK(BM_Downloads500_manager)
    ->Name("downloads500/VKResourceMgr")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Downloads500_raw(benchmark::State& state)
{
    ResBenchSite& site = resBenchSite();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove_all(site.dir + "raw/");
        ax::network::Downloader d;
        int done = 0;
        // Successes and errors both advance the counter, so a file that fails still lets the
        // waiting loop end.
        d.onFileTaskSuccess = [&](const ax::network::DownloadTask&) { ++done; };
        d.onTaskError = [&](const ax::network::DownloadTask&, int, int, std::string_view) { ++done; };
        state.ResumeTiming();
        for (int i = 0; i < kResBenchFiles; ++i)
            d.createDownloadFileTask(site.base + "webres/assets/" + site.names[i],
                                     site.dir + "raw/" + site.names[i], site.names[i]);
        while (done < kResBenchFiles)
            resBenchStep();
    }
}
BENCHMARK(BM_Downloads500_raw)
    ->Name("downloads500/DownloaderAllAtOnce")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::string resBenchIndexName(int i)
{
    return "res/g" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".png";
}

// Times one save of the complete index of 11,000 entries; filling it is left out.
void BM_CacheIndex_baseline(benchmark::State& state)
{
    const std::string path = resBenchSite().dir + "final_cache.bin";
    for (auto _ : state)
    {
        state.PauseTiming();
        VKManifestEx index;
        for (int i = 0; i < 11000; ++i)
            index.addEntry(resBenchIndexName(i));
        state.ResumeTiming();
        index.save(path);
    }
}
BENCHMARK(BM_CacheIndex_baseline)->Name("cacheIndex10000+1000/baseline")->Unit(benchmark::kMillisecond);

// Starts each iteration with 10,000 entries and saves after each of the next 1,000. The saves
// cover 10,001 + ... + 11,000 = 10,500,500 entries in total, about 955 times the 11,000 of the
// baseline's single write.
void resBenchRewriteEachDownload(benchmark::State& state, bool moved)
{
    const std::string path = resBenchSite().dir + "growing_cache.bin";
    for (auto _ : state)
    {
        state.PauseTiming();
        VKManifestEx index;
        for (int i = 0; i < 10000; ++i)
            index.addEntry(resBenchIndexName(i));
        state.ResumeTiming();
        for (int i = 10000; i < 11000; ++i)
        {
            index.addEntry(resBenchIndexName(i));
            if (moved)
            {
                index.save(path + ".new");
                // The new file lies in the same folder, so the rename replaces the index in one
                // step and a reader finds either the old or the new file, never a half-written
                // one.
                std::rename((path + ".new").c_str(), path.c_str());
            }
            else
            {
                index.save(path);
            }
        }
    }
}
void BM_CacheIndex_moved(benchmark::State& state)
{
    resBenchRewriteEachDownload(state, true);
}
BENCHMARK(BM_CacheIndex_moved)
    ->Name("cacheIndex10000+1000/rewriteEachDownloadMoved")
    ->Unit(benchmark::kMillisecond);

void BM_CacheIndex_inPlace(benchmark::State& state)
{
    resBenchRewriteEachDownload(state, false);
}
BENCHMARK(BM_CacheIndex_inPlace)
    ->Name("cacheIndex10000+1000/rewriteEachDownloadInPlace")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Creates the director up front; resBenchStep drives its scheduler.
    ax::Director::getInstance();
    const int result = vorn::bench::runWithBaselines(argc, argv);
    // When a filter left out all benchmarks that use the site, this call builds it just to remove
    // it again.
    ResBenchSite& site = resBenchSite();
    // The check matters because kill with -1 would signal every process it may reach. Waiting for
    // the exit keeps nginx from using the folder while it is deleted.
    if (site.nginx > 0)
    {
        ::kill(site.nginx, SIGTERM);
        ::waitpid(site.nginx, nullptr, 0);
    }
    std::filesystem::remove_all(site.dir);
    return result;
}
