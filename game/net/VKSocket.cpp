/*
 * Drives one non-blocking socket by joining the shared address cache to the descriptor functions
 * of socket_handle. Connect resolves, replaces the old descriptor and starts the connect; the
 * other calls pass _handle on.
 */
#include "game/net/VKSocket.h"

#include "game/net/DnsCache.h"
#include "game/net/SocketError.h"
#include "game/net/SocketHandle.h"

#include <unistd.h>

#include <cerrno>

VKSocket::VKSocket() = default;

VKSocket::~VKSocket()
{
    if (_handle >= 0)
        ::close(_handle);
}

bool VKSocket::Connect(const std::string& host, uint16_t port)
{
    // Resolving comes first, so a failed lookup leaves an existing socket open.
    const addrinfo* list = DnsCache::GetInstance().Resolve(host);
    if (list == nullptr)
    {
        _lastError = winsockErrorCode(errno);
        return false;
    }
    if (_handle >= 0)
    {
        ::close(_handle);
        _handle = -1;
    }
    const addrinfo* entry = nullptr;
    _handle = socket_handle::createFirst(list, &entry);
    if (_handle < 0 || !socket_handle::configure(_handle, true))
    {
        _lastError = winsockErrorCode(errno);
        if (_handle >= 0)
            ::close(_handle);
        _handle = -1;
        // No connect was started, so the reference that Resolve took is given back.
        DnsCache::GetInstance().Release(host);
        return false;
    }
    int error = 0;
    if (!socket_handle::connectTo(_handle, entry, port, &error))
    {
        // The descriptor stays open here and the host stays referenced; Close, the next Connect or
        // the destructor closes the descriptor.
        _lastError = winsockErrorCode(error);
        return false;
    }
    return true;
}

void VKSocket::Close()
{
    socket_handle::closeWithShutdown(_handle);
}

uint16_t VKSocket::GetLocalPort() const
{
    return socket_handle::localPort(_handle);
}

int VKSocket::PollConnect() const
{
    return socket_handle::pollConnect(_handle);
}

bool VKSocket::IsReadable() const
{
    return socket_handle::isReadable(_handle);
}

bool VKSocket::IsWritable() const
{
    return socket_handle::isWritable(_handle);
}

int VKSocket::Recv(void* buffer, int size)
{
    return socket_handle::recv(_handle, buffer, size);
}

int VKSocket::Send(const void* data, int length)
{
    return socket_handle::send(_handle, data, length);
}
