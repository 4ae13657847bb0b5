/*
 * Runs a blocking connect on one descriptor, using the same socket_handle functions as VKSocket
 * but its own getaddrinfo list. Connect frees that list itself before it returns, so no reference
 * outlives the call.
 */
#include "game/net/VKSocketEx.h"

#include "game/net/SocketHandle.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

VKSocketEx::VKSocketEx() = default;

VKSocketEx::~VKSocketEx()
{
    if (_handle >= 0)
        ::close(_handle);
}

bool VKSocketEx::Connect(const std::string& host, uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // An empty host fails before the resolver is asked, and a failure here leaves an earlier
    // socket untouched.
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr)
        return false;
    if (_handle >= 0)
    {
        ::close(_handle);
        _handle = -1;
    }
    const addrinfo* entry = nullptr;
    _handle = socket_handle::createFirst(list, &entry);
    bool connected = false;
    // Passing false keeps the descriptor blocking, so connectTo waits for the outcome instead of
    // returning with the connect under way.
    if (_handle >= 0 && socket_handle::configure(_handle, false))
    {
        int error = 0;
        connected = socket_handle::connectTo(_handle, entry, port, &error);
    }
    else if (_handle >= 0)
    {
        ::close(_handle);
        _handle = -1;
    }
    ::freeaddrinfo(list);
    // A refused connect returns false with the descriptor still in _handle, until Close, the next
    // Connect or the destructor closes it.
    return connected;
}

void VKSocketEx::Close()
{
    socket_handle::closeWithShutdown(_handle);
}

uint16_t VKSocketEx::GetLocalPort() const
{
    return socket_handle::localPort(_handle);
}

int VKSocketEx::PollConnect() const
{
    return socket_handle::pollConnect(_handle);
}

bool VKSocketEx::IsReadable() const
{
    return socket_handle::isReadable(_handle);
}

bool VKSocketEx::IsWritable() const
{
    return socket_handle::isWritable(_handle);
}

int VKSocketEx::Recv(void* buffer, int size)
{
    return socket_handle::recv(_handle, buffer, size);
}

int VKSocketEx::Send(const void* data, int length)
{
    return socket_handle::send(_handle, data, length);
}
