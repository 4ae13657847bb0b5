// The WebSocket client's receiving side over a real loopback connection: a server in this
// process accepts the client's handshake request and answers with the input, every "{accept}"
// in it replaced by the Sec-WebSocket-Accept value the client expects, then ends the
// connection. So the handshake answer (status line, headers, body) and the frames behind it go
// through the client's own parsers and checks; the events reach a delegate that reads every
// message byte.
#include "fuzz/FuzzSupport.h"

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Utils.h"
#include "engine/services/WebSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using ax::network::WebSocket;

// Loopback answers come at once: a wait this long means the client is stuck.
constexpr int kSocketFuzzWaitMs = 5000;

class SocketFuzzDelegate : public WebSocket::Delegate
{
public:
    void onOpen(WebSocket*) override {}
    void onMessage(WebSocket*, const WebSocket::Data& data) override
    {
        for (int32_t i = 0; i < data.length; ++i)
            _sum += static_cast<uint8_t>(data.bytes[i]);
    }
    void onClose(WebSocket*) override {}
    void onError(WebSocket*, WebSocket::ErrorCode) override {}

private:
    uint32_t _sum = 0;
};

// libFuzzer's timer signal interrupts the waits: they go on for what is left of their time.
bool waitReadableSocketFuzz(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSocketFuzzWaitMs);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready >= 0 || errno != EINTR)
            return ready == 1;
    }
}

ssize_t receiveSocketFuzz(int fd, char* buffer, size_t length)
{
    ssize_t got;
    do
        got = ::recv(fd, buffer, length, 0);
    while (got < 0 && errno == EINTR);
    return got;
}

[[noreturn]] void failSocketFuzz(const char* what)
{
    std::perror(what);
    std::abort();
}

// The listening socket, made once; its port goes into every URL.
int listenerSocketFuzz(uint16_t& port)
{
    static uint16_t boundPort = 0;
    static const int listener = []
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            failSocketFuzz("listen on 127.0.0.1");
        boundPort = ntohs(address.sin_port);
        return fd;
    }();
    port = boundPort;
    return listener;
}

std::string acceptValueSocketFuzz(const std::string& request)
{
    static constexpr char field[] = "Sec-WebSocket-Key: ";
    const size_t at = request.find(field);
    if (at == std::string::npos)
        return {};
    const size_t start = at + sizeof field - 1;
    const std::string key = request.substr(start, request.find("\r\n", start) - start);
    const std::string keyed = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    return ax::utils::base64Encode(ax::utils::digestBytes(keyed.data(), keyed.size(), "sha1", false));
}

void answerSocketFuzz(int fd, const uint8_t* data, size_t size)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536)
    {
        if (!waitReadableSocketFuzz(fd))
            failSocketFuzz("the client's handshake request");
        const ssize_t got = receiveSocketFuzz(fd, buffer, sizeof buffer);
        if (got <= 0)
            failSocketFuzz("the client's handshake request");
        request.append(buffer, static_cast<size_t>(got));
    }
    const std::string accept = acceptValueSocketFuzz(request);
    std::string answer(reinterpret_cast<const char*>(data), size);
    static constexpr char marker[] = "{accept}";
    for (size_t at = answer.find(marker); at != std::string::npos;
         at = answer.find(marker, at + accept.size()))
        answer.replace(at, sizeof marker - 1, accept);
    // The client may close first (a refused answer): what it does not read is lost, as it would be.
    for (size_t sent = 0; sent < answer.size();)
    {
        const ssize_t wrote = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        sent += static_cast<size_t>(wrote);
    }
    ::shutdown(fd, SHUT_WR);
    // The client has read everything once it ends the connection in turn; its own frames (a
    // pong, a close) are dropped.
    while (waitReadableSocketFuzz(fd) && receiveSocketFuzz(fd, buffer, sizeof buffer) > 0)
    {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    uint16_t port = 0;
    const int listener = listenerSocketFuzz(port);
    ax::Director* director = ax::Director::getInstance();
    SocketFuzzDelegate delegate;
    auto* socket = new WebSocket();
    socket->setHandshakeTimeout(kSocketFuzzWaitMs / 1000.0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/fuzz";
    if (!socket->open(&delegate, url.data(), url.size()))
        std::abort();
    if (!waitReadableSocketFuzz(listener))
        failSocketFuzz("the client's connect");
    int fd;
    do
        fd = ::accept(listener, nullptr, nullptr);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        failSocketFuzz("accept");
    answerSocketFuzz(fd, data, size);
    ::close(fd);
    // The events of the answer reach the delegate on the main thread, as in a frame.
    director->getScheduler()->update(1.0f / 60);
    delete socket;
    return 0;
}
