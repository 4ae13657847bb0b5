#pragma once

#include <cstdint>
#include <string>

// The socket of a game-server connection: resolves through DnsCache, connects without
// blocking and is then polled with zero-time-out readiness checks. One thread at a time.
class VKSocket
{
public:
    VKSocket();
    virtual ~VKSocket();
    VKSocket(const VKSocket&) = delete;
    VKSocket& operator=(const VKSocket&) = delete;

    // Starts a non-blocking connect to the first address that gives a socket; true when it
    // is under way. A host that resolved keeps its cache reference once the connect was
    // started, whatever its outcome.
    bool Connect(const std::string& host, uint16_t port);
    void Close();
    uint16_t GetLocalPort() const;
    // 1 connected, 2 pending (a refused connect stays pending), 4 no socket.
    int PollConnect() const;
    bool IsReadable() const;
    bool IsWritable() const;
    // The system receive's result; -1 without a socket.
    int Recv(void* buffer, int size);
    // The system send's result, 0 when it would block; -1 without a socket.
    int Send(const void* data, int length);

    // The descriptor the worker waits on between passes; -1 without a socket.
    int Handle() const { return _handle; }

    // The Winsock-numbered error of the last failed Connect.
    int LastError() const { return _lastError; }

private:
    int _handle = -1;
    int _lastError = 0;
};
