#pragma once

// Peers and helpers of the downloader tests: nginx and Python servers on loopback, started
// and stopped here, certificates from the openssl command line, and a recorder of callbacks.

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/services/Downloader.h"
#include "tests/engine/base/SchedulerPump.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Nested so that nothing here meets the names of the other services tests in one program.
namespace vorn::test::download
{

inline std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool fileExists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// md5sum's answer for a file.
inline std::string md5sumOf(const std::string& path)
{
    const CommandResult result = runCommand("md5sum " + shellQuote(path));
    return result.status == 0 ? result.output.substr(0, 32) : std::string();
}

// OpenSSL's raw MD5 state after the first n bytes of a file (-1: all), from the C helper.
inline std::string md5StateOf(const std::string& path, long long n = -1)
{
    const CommandResult result = runCommand(std::string(VORN_MD5_STATE_TOOL) + " " + shellQuote(path) +
                                            (n >= 0 ? " " + std::to_string(n) : ""));
    return result.status == 0 ? result.output : std::string();
}

// Random bytes from the system, written to a file.
inline std::string writeRandomFile(const TempDir& dir, const std::string& name, size_t size)
{
    const std::string path = dir.file(name);
    runCommand("mkdir -p \"$(dirname " + shellQuote(path) + ")\" && head -c " + std::to_string(size) +
               " /dev/urandom > " + shellQuote(path));
    return path;
}

// A program started without a shell; SIGTERM and a wait end it with the object.
class ChildProcess
{
public:
    // With readStdout the child's standard output comes back through readLine; otherwise
    // it goes to outputFile (or /dev/null). Descriptors without close-on-exec stay open in it.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 bool readStdout, const std::string& outputFile = "/dev/null")
    {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envStrings = extraEnv;
        for (char** e = environ; *e != nullptr; ++e)
            envStrings.emplace_back(*e);
        std::vector<char*> env;
        for (const std::string& e : envStrings)
            env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeFds[2] = {-1, -1};
        if (readStdout && ::pipe2(pipeFds, O_CLOEXEC) == 0)
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                             0644);
        posix_spawn_file_actions_addopen(&actions, 2, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        if (posix_spawnp(&_pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
            _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pipeFds[1] >= 0)
            ::close(pipeFds[1]);
        _out = pipeFds[0];
    }
    ~ChildProcess()
    {
        if (_pid > 0)
        {
            ::kill(_pid, SIGTERM);
            int status = 0;
            ::waitpid(_pid, &status, 0);
        }
        if (_out >= 0)
            ::close(_out);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // One line of the child's output, or empty after a minute or at its end. The bound is wide:
    // a Python server on a loaded machine can take many seconds to print its port.
    std::string readLine()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string line;
        while (_out >= 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{_out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char c = 0;
            if (::read(_out, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line.push_back(c);
        }
        return line;
    }
    pid_t pid() const { return _pid; }

private:
    pid_t _pid = -1;
    int _out = -1;
};

// A listening socket on 127.0.0.1 with a port the system picked, left inheritable.
inline int listenOnFreePort(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 512) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        if (fd >= 0)
            ::close(fd);
        port = 0;
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// nginx on loopback with its own prefix, configuration and log. The fixture binds the port
// (port 0) and hands the socket over through nginx's inherited-socket variable, so no port is
// ever guessed; it listens before nginx runs, so no readiness wait is needed.
class NginxServer
{
public:
    // root is served as is; serverExtra goes inside the server block; with a certificate and
    // key the server speaks TLS.
    explicit NginxServer(const std::string& root, const std::string& serverExtra = {},
                         const std::string& certificate = {}, const std::string& key = {})
    {
        const int fd = listenOnFreePort(port);
        if (fd < 0)
            return;
        _secure = !certificate.empty();
        const std::string prefix = _dir.path();
        std::string conf = "user root;\n"
                           "worker_processes 1;\n"
                           "pid " +
                           prefix +
                           "nginx.pid;\n"
                           "error_log " +
                           prefix +
                           "error.log;\n"
                           "events { worker_connections 512; }\n"
                           "http {\n"
                           "  log_format ranges '$request_uri|$http_range|$status';\n"
                           "  access_log " +
                           prefix +
                           "access.log ranges;\n"
                           "  client_body_temp_path " +
                           prefix + "t1; proxy_temp_path " + prefix +
                           "t2;\n"
                           "  fastcgi_temp_path " +
                           prefix + "t3; uwsgi_temp_path " + prefix + "t4; scgi_temp_path " + prefix +
                           "t5;\n"
                           "  default_type application/octet-stream;\n"
                           "  sendfile on;\n"
                           "  server {\n"
                           "    listen 127.0.0.1:" +
                           std::to_string(port) + (_secure ? " ssl" : "") +
                           ";\n"
                           "    root " +
                           root + ";\n";
        if (_secure)
            conf += "    ssl_certificate " + certificate + ";\n    ssl_certificate_key " + key + ";\n";
        conf += serverExtra + "\n  }\n}\n";
        _dir.write("nginx.conf", conf);
        _process = std::make_unique<ChildProcess>(
            std::vector<std::string>{"nginx", "-p", prefix, "-e", prefix + "error.log", "-c",
                                     prefix + "nginx.conf", "-g", "daemon off;"},
            std::vector<std::string>{"NGINX=" + std::to_string(fd) + ";"}, false, prefix + "stderr.log");
        ::close(fd);
    }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const
    {
        return std::string(_secure ? "https" : "http") + "://" + host + ":" + std::to_string(port) + path;
    }
    // "uri|range|status" for every request so far.
    std::vector<std::string> accessLog() const { return splitLines(readFileBytes(_dir.file("access.log"))); }
    // nginx writes a request's line after it has sent the answer, so a line can trail an
    // answer the client already holds: this waits, within a bound, for `atLeast` lines.
    std::vector<std::string> accessLog(size_t atLeast) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> lines = accessLog();
        while (lines.size() < atLeast && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lines = accessLog();
        }
        return lines;
    }
    std::string errorLog() const { return readFileBytes(_dir.file("error.log")); }

    int port = 0;

private:
    TempDir _dir;
    bool _secure = false;
    std::unique_ptr<ChildProcess> _process;
};

// A Python program that prints its port on its first line.
class PythonServer
{
public:
    explicit PythonServer(const std::string& script)
        : _process({"python3", "-c", "import signal\nsignal.alarm(120)\n" + script}, {}, true)
    {
        const std::string line = _process.readLine();
        port = line.empty() ? 0 : std::atoi(line.c_str());
    }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    int port = 0;

private:
    ChildProcess _process;
};

// A server that lies about one file, chosen by the request path:
// - /drop/N announces the whole file, sends its first N bytes and closes;
// - /stall/N announces the whole file, sends its first N bytes and then nothing;
// - /long/N announces N bytes and sends the whole file.
inline std::string lyingServerScript(const std::string& file)
{
    return "import socket, threading, time\n"
           "data = open(" +
           shellQuote(file) +
           ", 'rb').read()\n"
           "srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(64)\n"
           "print(srv.getsockname()[1], flush=True)\n"
           "def serve(c):\n"
           "    buf = b''\n"
           "    while b'\\r\\n\\r\\n' not in buf:\n"
           "        d = c.recv(4096)\n"
           "        if not d: return\n"
           "        buf += d\n"
           "    mode, n = buf.split(b' ')[1].decode().strip('/').split('/')\n"
           "    n = int(n)\n"
           "    head = b'HTTP/1.1 200 OK\\r\\nContent-Length: %d\\r\\n\\r\\n'\n"
           "    if mode == 'drop': c.sendall(head % len(data) + data[:n]); c.shutdown(socket.SHUT_WR); "
           "c.close()\n"
           "    elif mode == 'stall': c.sendall(head % len(data) + data[:n]); time.sleep(60)\n"
           "    elif mode == 'long': c.sendall(head % n + data); c.shutdown(socket.SHUT_WR); c.close()\n"
           "while True:\n"
           "    c, _ = srv.accept(); threading.Thread(target=serve, args=(c,), daemon=True).start()\n";
}

// Python's own file server, which ignores Range and always answers 200 with the whole file.
inline std::string pythonFileServerScript(const std::string& root)
{
    return "import functools, http.server\n"
           "h = functools.partial(http.server.SimpleHTTPRequestHandler, directory=" +
           shellQuote(root) +
           ")\n"
           "h.func.log_message = lambda *a: None\n"
           "srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), h)\n"
           "print(srv.server_address[1], flush=True)\n"
           "srv.serve_forever()\n";
}

// A CA and server certificates made by the openssl command line: for 127.0.0.1 and localhost,
// for another host name, and one that expired.
class TestCertificates
{
public:
    TestCertificates()
    {
        const std::string d = _dir.path();
        _dir.write("ca.cnf",
                   "[ca]\ndefault_ca = own\n[own]\ndir = " + d +
                       "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir\nserial = $dir/serial\n"
                       "default_md = sha256\npolicy = any\ncopy_extensions = copy\nunique_subject = no\n"
                       "[any]\ncommonName = supplied\n");
        _dir.write("index.txt", "");
        _dir.write("serial", "1000\n");
        ok = run("req -x509 -newkey rsa:2048 -nodes -keyout " + d + "ca.key -out " + d +
                 "ca.pem -days 30 -subj /CN=vorn-test-ca") &&
             server("good", "127.0.0.1", "subjectAltName=IP:127.0.0.1,DNS:localhost", "") &&
             server("other", "other.invalid", "subjectAltName=DNS:other.invalid", "") &&
             server("expired", "127.0.0.1", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-startdate 20200101000000Z -enddate 20200201000000Z") &&
             run("req -x509 -newkey rsa:2048 -nodes -keyout " + d + "stranger.key -out " + d +
                 "stranger.pem -days 30 -subj /CN=stranger-ca");
    }
    std::string ca() const { return _dir.file("ca.pem"); }
    std::string strangerCa() const { return _dir.file("stranger.pem"); }
    std::string certificate(const std::string& name) const { return _dir.file(name + ".pem"); }
    std::string key(const std::string& name) const { return _dir.file(name + ".key"); }
    bool ok = false;

private:
    bool run(const std::string& arguments)
    {
        const CommandResult result = runCommand("openssl " + arguments + " 2>&1");
        if (result.status != 0)
            ADD_FAILURE() << "openssl " << arguments << ":\n" << result.output;
        return result.status == 0;
    }
    bool server(const std::string& name, const std::string& cn, const std::string& san,
                const std::string& dates)
    {
        const std::string d = _dir.path();
        return run("req -newkey rsa:2048 -nodes -keyout " + d + name + ".key -out " + d + name +
                   ".csr -subj /CN=" + cn + " -addext " + san) &&
               run("ca -batch -config " + d + "ca.cnf -cert " + d + "ca.pem -keyfile " + d + "ca.key -in " +
                   d + name + ".csr -out " + d + name + ".pem -notext " +
                   (dates.empty() ? "-days 30" : dates));
    }
    TempDir _dir;
};

inline std::string currentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// Ends the Director (which the recorder's pumping makes) when it goes. Declared before the
// downloaders and recorders of a test, it goes after them, so none outlives the scheduler it
// posts to.
struct DirectorEnd
{
    DirectorEnd() = default;
    DirectorEnd(const DirectorEnd&) = delete;
    DirectorEnd& operator=(const DirectorEnd&) = delete;
    ~DirectorEnd() { ax::Director::destroyInstance(); }
};

// Every callback of one downloader, with the thread it came on.
class DownloadRecorder
{
public:
    struct Ended
    {
        std::string identifier;
        int code = 0;
        int internal = 0;
        std::string text;
        std::string data;
        bool fileSuccess = false;
        bool dataSuccess = false;
        std::thread::id thread;
        pid_t tid = 0;
        std::string threadName;
        ax::network::DownloadTask::Progress progress;
    };
    struct Progress
    {
        std::string identifier;
        ax::network::DownloadTask::Progress progress;
        std::thread::id thread;
        std::string threadName;
        // Whether the scheduler of the main thread was stepping when it came.
        bool inUpdate = false;
    };

    void attach(ax::network::Downloader& downloader)
    {
        downloader.onTaskError =
            [this](const ax::network::DownloadTask& task, int code, int internal, std::string_view text)
        {
            Ended e = make(task);
            e.code = code;
            e.internal = internal;
            e.text = std::string(text);
            add(std::move(e));
        };
        downloader.onFileTaskSuccess = [this](const ax::network::DownloadTask& task)
        {
            Ended e = make(task);
            e.fileSuccess = true;
            add(std::move(e));
        };
        downloader.onDataTaskSuccess =
            [this](const ax::network::DownloadTask& task, std::vector<unsigned char>& data)
        {
            Ended e = make(task);
            e.dataSuccess = true;
            e.data.assign(data.begin(), data.end());
            add(std::move(e));
        };
        downloader.onTaskProgress = [this](const ax::network::DownloadTask& task)
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _progress.push_back({task.identifier, task.progress, std::this_thread::get_id(),
                                 currentThreadName(), _inUpdate.load()});
        };
    }

    std::vector<Ended> ended() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _ended;
    }
    std::vector<Progress> progress() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _progress;
    }
    size_t endedCount() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _ended.size();
    }
    // For foreground tasks: steps the scheduler on this thread until count results arrived.
    bool pumpUntilEnded(size_t count, int seconds = 20)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
        while (endedCount() < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            _inUpdate = true;
            scheduler->update(1.0f / 60);
            _inUpdate = false;
            ++updates;
            std::unique_lock<std::mutex> lock(_mutex);
            // Wakes early when a background result comes in; foreground ones need the ticks.
            _changed.wait_for(lock, std::chrono::milliseconds(2));
        }
        return true;
    }
    // For background tasks: waits (bounded) for count results without stepping anything.
    bool waitUntilEnded(size_t count, int seconds = 20)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return _ended.size() >= count; });
    }
    // A result for the identifier, or a default one with code 12345 when there is none.
    Ended find(const std::string& identifier) const
    {
        for (const Ended& e : ended())
        {
            if (e.identifier == identifier)
                return e;
        }
        Ended none;
        none.code = 12345;
        return none;
    }

    // Scheduler steps made by pumpUntilEnded.
    int updates = 0;

private:
    static Ended make(const ax::network::DownloadTask& task)
    {
        Ended e;
        e.identifier = task.identifier;
        e.thread = std::this_thread::get_id();
        e.tid = ::gettid();
        e.threadName = currentThreadName();
        e.progress = task.progress;
        return e;
    }
    // Notifies under the lock: a waiter that wakes may destroy the recorder at once.
    void add(Ended e)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _ended.push_back(std::move(e));
        _changed.notify_all();
    }
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Ended> _ended;
    std::vector<Progress> _progress;
    std::atomic<bool> _inUpdate{false};
};

// Threads of this process with the given name.
// Live threads only: a joined thread can stay listed for a moment while the kernel finishes
// its exit (it wakes the joiner early in the exit), marked exiting (PF_EXITING in the flags
// field of its stat) or dead (state Z or X).
inline int countThreadsNamed(const std::string& name)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::string comm = readFileBytes(entry.path() / "comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm != name)
            continue;
        const std::string stat = readFileBytes(entry.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state, ppid, pgrp, session, tty, tpgid;
        unsigned long flags = 0;
        fields >> state >> ppid >> pgrp >> session >> tty >> tpgid >> flags;
        constexpr unsigned long kExiting = 0x4;
        count += state == "Z" || state == "X" || (flags & kExiting) != 0 ? 0 : 1;
    }
    return count;
}

// Polls an outside condition (a thread's end as the kernel shows it) for at most ten seconds.
template <typename Condition>
bool waitForCondition(Condition done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace vorn::test::download
