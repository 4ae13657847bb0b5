#pragma once

// Debian's nginx on 127.0.0.1 for the HTTP tests and the HTTP benchmark: started in the
// foreground in a prefix folder of its own (configuration, logs, temp folders), on ports
// found free, and stopped (its process ended and waited for) when the object goes away.
//
// The server blocks are given whole; "@PORT0@", "@PORT1@", ... in them stand for the ports.
// Tests run as root, so the configuration says `user root;`: otherwise nginx's workers could
// not read files in a mkdtemp folder.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test
{

class NginxServer
{
public:
    explicit NginxServer(const std::string& serverBlocks, int portCount = 1)
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorn-nginx-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            return;
        _prefix = std::string(buffer.data()) + "/";
        std::filesystem::create_directories(_prefix + "temp");
        // A port found free may be taken before nginx binds it: try again with new ones.
        for (int attempt = 0; attempt < 5 && !ok(); ++attempt)
            startOnce(serverBlocks, portCount);
    }

    ~NginxServer()
    {
        stop();
        if (!_prefix.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(_prefix, ignored);
        }
    }

    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool ok() const { return _pid > 0; }
    uint16_t port(int index = 0) const { return index < static_cast<int>(_ports.size()) ? _ports[index] : 0; }
    // The prefix folder, ending with '/'.
    const std::string& prefix() const { return _prefix; }
    std::string errorLog() const
    {
        std::ifstream in(_prefix + "error.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static uint16_t freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        uint16_t port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    static bool accepts(uint16_t port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return connected;
    }

    void startOnce(std::string blocks, int portCount)
    {
        _ports.clear();
        for (int i = 0; i < portCount; ++i)
        {
            _ports.push_back(freePort());
            const std::string mark = "@PORT" + std::to_string(i) + "@";
            for (size_t at = blocks.find(mark); at != std::string::npos; at = blocks.find(mark, at))
                blocks.replace(at, mark.size(), std::to_string(_ports.back()));
        }
        const std::string t = _prefix + "temp/";
        std::ofstream(_prefix + "nginx.conf")
            << "user root;\n"
               "worker_processes 1;\n"
               "pid "
            << _prefix
            << "nginx.pid;\n"
               "error_log "
            << _prefix
            << "error.log warn;\n"
               "events { worker_connections 1024; }\n"
               "http {\n"
               "  access_log off;\n"
               "  default_type application/octet-stream;\n"
               "  client_body_temp_path "
            << t << "body;\n  proxy_temp_path " << t << "proxy;\n  fastcgi_temp_path " << t
            << "fastcgi;\n  uwsgi_temp_path " << t << "uwsgi;\n  scgi_temp_path " << t << "scgi;\n"
            << blocks << "\n}\n";
        // Built before the fork: the child of a threaded process only calls exec.
        const std::string conf = _prefix + "nginx.conf";
        const std::string log = _prefix + "error.log";
        const pid_t child = ::fork();
        if (child < 0)
            return;
        if (child == 0)
        {
            ::execlp("nginx", "nginx", "-p", _prefix.c_str(), "-e", log.c_str(), "-c", conf.c_str(), "-g",
                     "daemon off;", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child)
                return;
            bool all = true;
            for (uint16_t p : _ports)
                all = all && accepts(p);
            if (all)
            {
                _pid = child;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    void stop()
    {
        if (_pid <= 0)
            return;
        // SIGTERM is nginx's fast shutdown: the master ends its worker, then itself.
        ::kill(_pid, SIGTERM);
        ::waitpid(_pid, nullptr, 0);
        _pid = -1;
    }

    std::string _prefix;
    std::vector<uint16_t> _ports;
    pid_t _pid = -1;
};

} // namespace vorn::test
