/*
 * Wraps the system socket calls as free functions that keep no state beyond the descriptor they
 * are given. A connection goes through createFirst, configure and connectTo in that order, and
 * then pollConnect until it reports 1. The readiness checks return at once, so a caller can run
 * them in a loop before recv and send.
 */
#include "game/net/SocketHandle.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace socket_handle
{

int createFirst(const addrinfo* list, const addrinfo** used)
{
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next)
    {
        const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd >= 0)
        {
            *used = entry;
            return fd;
        }
    }
    return -1;
}

bool configure(int fd, bool nonBlocking)
{
    if (nonBlocking)
    {
        // The current flags are read first so that setting O_NONBLOCK keeps the others.
        const int flags = ::fcntl(fd, F_GETFL, 0);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
            return false;
    }
    const int on = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) == 0;
}

bool connectTo(int fd, const addrinfo* entry, uint16_t port, int* error)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in))
    {
        sockaddr_in ipv4;
        // The port goes into a copy, because the list may be shared between callers, as the lists
        // of DnsCache are. Port 8080 is 0x1F90 and is stored as the bytes 1F 90.
        std::memcpy(&ipv4, entry->ai_addr, sizeof(ipv4));
        ipv4.sin_port = htons(port);
        std::memcpy(&address, &ipv4, sizeof(ipv4));
        length = sizeof(ipv4);
    }
    else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6))
    {
        sockaddr_in6 ipv6;
        std::memcpy(&ipv6, entry->ai_addr, sizeof(ipv6));
        ipv6.sin6_port = htons(port);
        std::memcpy(&address, &ipv6, sizeof(ipv6));
        length = sizeof(ipv6);
    }
    else
    {
        *error = EAFNOSUPPORT;
        return false;
    }
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    while (result != 0 && errno == EINTR);
    // A non-blocking connect usually ends here with EINPROGRESS; pollConnect tells later whether
    // it completed.
    if (result == 0 || errno == EINPROGRESS || errno == EWOULDBLOCK)
        return true;
    *error = errno;
    return false;
}

void closeWithShutdown(int& fd)
{
    if (fd < 0)
        return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // Clears the caller's own variable, so a second call does nothing and cannot close a
    // descriptor number that was since reused.
    fd = -1;
}

uint16_t localPort(int fd)
{
    if (fd < 0)
        return 0;
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

namespace
{

// A zero-time-out readiness check; descriptors may be beyond FD_SETSIZE, so poll.
short socketHandleReady(int fd, short events)
{
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, 0) != 1)
        return 0;
    return p.revents;
}

} // namespace

int pollConnect(int fd)
{
    if (fd < 0)
        return 4;
    // A refused connect shows as writable with POLLERR and POLLHUP, and once its error
    // was read still as writable with POLLHUP: it stays pending until the caller's time-out.
    const short ready = socketHandleReady(fd, POLLOUT);
    if ((ready & POLLOUT) == 0 || (ready & (POLLERR | POLLHUP)) != 0)
        return 2;
    // Being writable does not prove success: SO_ERROR holds the result of the connect, and reading
    // it also clears it.
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return 2;
    return 1;
}

bool isReadable(int fd)
{
    // Hang-up and error count as readable, so that the caller goes on to recv and learns of the
    // end there.
    return fd >= 0 && (socketHandleReady(fd, POLLIN) & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool isWritable(int fd)
{
    return fd >= 0 && (socketHandleReady(fd, POLLOUT) & POLLOUT) != 0;
}

int recv(int fd, void* buffer, int size)
{
    if (fd < 0)
        return -1;
    // When no data is waiting on a non-blocking socket this gives -1 with errno set, unlike send,
    // which turns that case into 0.
    return static_cast<int>(::recv(fd, buffer, static_cast<size_t>(size), 0));
}

int send(int fd, const void* data, int length)
{
    if (fd < 0)
        return -1;
    // MSG_NOSIGNAL makes a write to a closed connection fail with EPIPE instead of raising
    // SIGPIPE. The count can be smaller than the length, which leaves the rest for the caller to
    // send.
    const ssize_t sent = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    return static_cast<int>(sent);
}

} // namespace socket_handle
