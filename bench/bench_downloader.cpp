// A 256 MiB file from nginx on loopback. Baseline: libcurl's easy interface called directly,
// its write callback appending to a file and feeding one MD5 context. Against it:
// - a file task (temporary file, MD5 state rewritten to the digest file after every chunk,
//   checksum check and move into place);
// - a data task (the bytes into memory);
// - `curl -s -o`, for scale only.
// Besides, the processor time the process spends over 5 s with a stalled transfer in flight
// (the worker must not spin while it waits).

#include "BaselineReporter.h"

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/services/Downloader.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. The spawned children get a copy of it, so that
// PATH still leads to nginx and python3.
extern char** environ;

namespace
{

// 256 x 1,048,576 = 268,435,456 bytes. It sizes the served file, checks the length of the data
// task's result and scales the reported throughput, so the three agree.
constexpr size_t kDownloadBenchBytes = 256u << 20;

// What all the benchmarks share: the folder, the served file with its digest, both addresses and
// the two server processes. A pid of -1 means that the child is not running, and main skips it
// when it stops the servers.
struct DownloadBenchSetup
{
    std::string dir;
    std::string file;
    std::string md5;
    std::string url;
    std::string stallUrl;
    pid_t nginx = -1;
    pid_t stall = -1;
};

// Starts a program found through PATH and returns its pid without waiting for it, or -1 if the
// spawn fails. A stdoutFd of 0 or more becomes the child's standard output; -1 leaves the output
// where the parent's goes.
pid_t spawnDownloadBenchChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                              int stdoutFd)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The extra variables go in front of the inherited ones, so a lookup that takes the first
    // match finds them before an inherited variable of the same name.
    std::vector<std::string> envStrings = extraEnv;
    for (char** e = environ; *e != nullptr; ++e)
        envStrings.emplace_back(*e);
    // The pointers are taken only once envStrings is complete: a later emplace_back could move the
    // strings and leave earlier pointers dangling.
    std::vector<char*> env;
    for (const std::string& e : envStrings)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    pid_t pid = -1;
    // posix_spawnp returns an error number and does not set errno. The contents of pid are not to
    // be relied on after a failure, hence the reset to -1.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a shell command and collects what it prints. Reading goes on to end of file and pclose then
// waits for the shell, so files written by the command are complete when this returns. The result
// is empty if popen fails or nothing is printed.
std::string runDownloadBenchCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char chunk[256];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
            output.append(chunk, got);
        pclose(pipe);
    }
    return output;
}

// Builds the served file and starts both servers on the first call; later calls return the same
// object. The benchmarks call it ahead of their timing loops, which keeps the making of the file
// and the start of the servers out of the results.
DownloadBenchSetup& downloadBenchSetup()
{
    static DownloadBenchSetup setup = []
    {
        DownloadBenchSetup s;
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vorn-bench-dl-XXXXXX";
        s.dir = std::string(mkdtemp(pattern)) + "/";
        std::filesystem::create_directories(s.dir + "www");
        s.file = s.dir + "www/big.bin";
        runDownloadBenchCommand("head -c " + std::to_string(kDownloadBenchBytes) + " /dev/urandom > " +
                                s.file);
        // md5sum prints 32 hex digits followed by the file name; only the digits are kept.
        s.md5 = runDownloadBenchCommand("md5sum " + s.file).substr(0, 32);

        // nginx cannot take port 0, so the port is bound here and the socket handed over.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so sin_port is 0 and bind picks a free port. getsockname then overwrites the
        // struct with the port that was chosen.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Read and written by getsockname: it must hold the size of the buffer before the call.
        socklen_t length = sizeof(address);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fd, 64);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        const int port = ntohs(address.sin_port);
        // The stream is a temporary that closes at the end of this statement, so the configuration
        // is fully on disk before nginx is started. The listen address has to match the socket
        // handed over, or nginx would not take it as its own.
        std::ofstream(s.dir + "nginx.conf")
            << "user root;\nworker_processes 1;\npid " << s.dir << "nginx.pid;\nerror_log " << s.dir
            << "error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
            << "  client_body_temp_path " << s.dir << "t1; proxy_temp_path " << s.dir << "t2;\n"
            << "  fastcgi_temp_path " << s.dir << "t3; uwsgi_temp_path " << s.dir << "t4; scgi_temp_path "
            << s.dir << "t5;\n  default_type application/octet-stream;\n  sendfile on;\n"
            << "  server { listen 127.0.0.1:" << port << "; root " << s.dir << "www; }\n}\n";
        // nginx reads the numbers of inherited sockets from the NGINX variable, each ended by a
        // semicolon. The socket was made without close-on-exec, so it survives into the child
        // under the same number. With "daemon off" nginx stays in the spawned process, and the pid
        // kept here is the one main can signal and wait for.
        s.nginx = spawnDownloadBenchChild({"nginx", "-p", s.dir, "-e", s.dir + "error.log", "-c",
                                           s.dir + "nginx.conf", "-g", "daemon off;"},
                                          {"NGINX=" + std::to_string(fd) + ";"}, -1);
        ::close(fd);
        // No wait for nginx is needed: the socket was listening before the spawn, so an early
        // connection queues in its backlog until nginx accepts it.
        s.url = "http://127.0.0.1:" + std::to_string(port) + "/big.bin";

        // A server that answers the headers and then sends nothing.
        int pipeFds[2];
        if (::pipe(pipeFds) == 0)
        {
            // The child picks its own port and prints it, flushed at once because output to a pipe
            // is otherwise held back. It accepts a single connection, promises 1,000,000 bytes and
            // sends none of them. The alarm ends it after 120 s at the latest, even if nobody
            // connects.
            s.stall = spawnDownloadBenchChild(
                {"python3", "-c",
                 "import signal, socket, time\nsignal.alarm(120)\n"
                 "srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(8)\n"
                 "print(srv.getsockname()[1], flush=True)\n"
                 "c, _ = srv.accept(); c.recv(4096)\n"
                 "c.sendall(b'HTTP/1.1 200 OK\\r\\nContent-Length: 1000000\\r\\n\\r\\n'); time.sleep(100)\n"},
                {}, pipeFds[1]);
            ::close(pipeFds[1]);
            // The parent's write end is closed by now. If the child dies before it prints a port,
            // read therefore reports end of file and does not block for good.
            std::string line;
            char c = 0;
            while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
                line.push_back(c);
            ::close(pipeFds[0]);
            s.stallUrl = "http://127.0.0.1:" + line + "/";
        }
        return s;
    }();
    return setup;
}

// Handed to the write callback, which only borrows both members; the benchmark opens and frees
// them in each iteration.
struct BaselineSink
{
    int fd;
    EVP_MD_CTX* md5;
};

// libcurl takes any return value other than the length it passed as a failure. A short write
// therefore returns 0, which aborts the transfer and makes curl_easy_perform report an error.
size_t baselineWrite(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BaselineSink*>(user);
    const size_t length = size * count;
    if (::write(sink->fd, data, length) != static_cast<ssize_t>(length))
        return 0;
    EVP_DigestUpdate(sink->md5, data, length);
    return length;
}

void BM_DownloadBaseline(benchmark::State& state)
{
    DownloadBenchSetup& setup = downloadBenchSetup();
    const std::string target = setup.dir + "baseline.bin";
    for (auto _ : state)
    {
        // The file is opened with O_APPEND, so without this each iteration would add another 256
        // MiB to the last one.
        std::remove(target.c_str());
        BaselineSink sink{::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644),
                          EVP_MD_CTX_new()};
        EVP_DigestInit_ex(sink.md5, EVP_md5(), nullptr);
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, setup.url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &baselineWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
        // Turns an HTTP status of 400 or above into an error; otherwise the body of an error page
        // would count as a finished download.
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        if (curl_easy_perform(easy) != CURLE_OK)
            state.SkipWithError("the baseline transfer failed");
        curl_easy_cleanup(easy);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        // Inside the loop, so the time includes finishing the digest as well as the transfer.
        EVP_DigestFinal_ex(sink.md5, digest, &digestLength);
        EVP_MD_CTX_free(sink.md5);
        ::close(sink.fd);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBenchBytes));
}

// One background task at a time: its result comes on the worker, so nothing needs stepping.
void runDownloadBenchTask(benchmark::State& state, bool fileTask)
{
    DownloadBenchSetup& setup = downloadBenchSetup();
    const std::string target = setup.dir + "task.bin";
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    ax::network::Downloader downloader;
    std::mutex mutex;
    std::condition_variable changed;
    // Number of results so far, good or bad. It and ok are guarded by mutex, as a file task's
    // result arrives on another thread.
    int ended = 0;
    bool ok = false;
    // Every outcome ends here, so an error wakes the waiting thread as a success does. It takes
    // the mutex itself and must not be called by a thread that already holds it.
    auto finish = [&](bool success)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ok = success;
        ++ended;
        changed.notify_all();
    };
    downloader.onFileTaskSuccess = [&](const ax::network::DownloadTask&) { finish(true); };
    // A data task is given no digest to check, so the byte count is what tells a full download
    // from a partial one.
    downloader.onDataTaskSuccess = [&](const ax::network::DownloadTask&, std::vector<unsigned char>& data)
    { finish(data.size() == kDownloadBenchBytes); };
    downloader.onTaskError = [&](const ax::network::DownloadTask&, int, int, std::string_view)
    { finish(false); };
    for (auto _ : state)
    {
        std::remove(target.c_str());
        int before = 0;
        {
            // Read before the task is made, so a result that comes before the wait starts is not
            // missed: with before at 2 and ended already at 3, the loop below is not entered.
            std::lock_guard<std::mutex> lock(mutex);
            before = ended;
        }
        // A data task is always a foreground one: its result comes from the scheduler's tick,
        // so this thread steps the scheduler while it waits.
        auto task = fileTask ? downloader.createDownloadFileTask(setup.url, target, "bench", setup.md5, true)
                             : downloader.createDownloadDataTask(setup.url, "bench");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::unique_lock<std::mutex> lock(mutex);
        while (ended == before && std::chrono::steady_clock::now() < deadline)
        {
            if (fileTask)
            {
                // Gives up the lock while it sleeps, which lets finish run on the worker. After a
                // result or a timeout the loop condition decides again.
                changed.wait_until(lock, deadline, [&] { return ended > before; });
                continue;
            }
            // The data task's callback runs inside update on this same thread and locks the mutex.
            // Holding it here would deadlock, since std::mutex is not recursive.
            lock.unlock();
            scheduler->update(1.0f / 60);
            lock.lock();
            // Pauses for up to 1 ms between ticks so that this thread does not spin beside the
            // transfer.
            changed.wait_for(lock, std::chrono::milliseconds(1), [&] { return ended > before; });
        }
        // ok alone is not enough: after a timeout it still holds the value from the iteration
        // before.
        if (ended == before || !ok)
            state.SkipWithError("the task failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBenchBytes));
}

void BM_DownloadFileTask(benchmark::State& state)
{
    runDownloadBenchTask(state, true);
}

void BM_DownloadDataTask(benchmark::State& state)
{
    runDownloadBenchTask(state, false);
}

// std::system returns when curl has exited, so the time also covers starting a shell and the curl
// process.
void BM_DownloadCurlCommand(benchmark::State& state)
{
    DownloadBenchSetup& setup = downloadBenchSetup();
    const std::string target = setup.dir + "cli.bin";
    for (auto _ : state)
    {
        if (std::system(("curl -s -o " + target + " " + setup.url).c_str()) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBenchBytes));
}

// User plus system time of all threads of this process; 1 s and 250,000 us give 1.25. RUSAGE_SELF
// leaves out child processes, so the two servers do not count.
double downloadBenchCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

void BM_StalledTransferCpu(benchmark::State& state)
{
    DownloadBenchSetup& setup = downloadBenchSetup();
    for (auto _ : state)
    {
        ax::network::Downloader downloader;
        auto task =
            downloader.createDownloadFileTask(setup.stallUrl, setup.dir + "stalled.bin", "stalled", {}, true);
        // Taken after the task is made, so that call is not charged to the wait. One thread
        // spinning throughout would bring the counter close to 5; a sleeping worker leaves it near
        // 0.
        const double before = downloadBenchCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        state.counters["cpu_s_per_5s"] = downloadBenchCpuSeconds() - before;
    }
}

} // namespace

// The work is spread over other threads and processes, so the rates are based on wall time and not
// on this thread's processor time. Three fixed iterations move 768 MiB per benchmark.
BENCHMARK(BM_DownloadBaseline)
    ->Name("download_256MiB/baseline")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DownloadFileTask)
    ->Name("download_256MiB/file_task")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DownloadDataTask)
    ->Name("download_256MiB/data_task")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DownloadCurlCommand)
    ->Name("download_256MiB/curl_cli")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// One iteration only: the stalling server accepts a single connection.
BENCHMARK(BM_StalledTransferCpu)
    ->Name("stalled_5s/downloader")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    // Done while no benchmark has started a thread yet, as libcurl's global setup is best finished
    // before other threads use it.
    curl_global_init(CURL_GLOBAL_ALL);
    const int result = vorn::bench::runWithBaselines(argc, argv);
    DownloadBenchSetup& setup = downloadBenchSetup();
    for (const pid_t pid : {setup.nginx, setup.stall})
    {
        // The check matters: kill with a pid of -1 would signal every process this user is allowed
        // to signal.
        if (pid > 0)
        {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Comes after both waits, since nginx keeps its log and pid file in this folder.
    std::filesystem::remove_all(setup.dir);
    return result;
}
