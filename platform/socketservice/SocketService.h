#pragma once

// A small multi-channel socket service with its own I/O thread.
//
// Stands in for: the socket I/O kit that the HTTP and WebSocket clients were written against
// (a service of N channels, each a client connection with a user slot and a one-shot timer,
// reporting connect, packet and close events from the service thread).
//
// Keeps: N channels; per channel a remote host and port, open as a TCP or TLS client, close,
// "is connected", a user slot and one one-shot timer; events on the service thread: connect
// finished (status, 0 for success), every received chunk as one packet (no framing), connection
// closed (status); writes of an owned buffer without a copy; name resolution through an
// injectable resolver with a time limit and one try; a 10 s connect time-out; `stop` joins the
// thread, closes everything and delivers no further event. Every successful connect is followed
// by exactly one close event.
//
// TLS sends SNI (none for an IP literal), verifies the peer against a CA file or the system
// store and checks the host name (an IP literal against the certificate's IP addresses); a
// failed verification is a failed connect.
//
// LIMITATIONS: clients only (no servers, no UDP); no framing of packets; one connection per
// channel at a time; no TLS session reuse.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ax
{

// Status codes of connect and close events; none equals -20 or -28, which the HTTP client
// uses for its own reasons.
enum SocketStatus : int
{
    kSocketOk = 0,
    kSocketResolveFailed = -101,
    kSocketResolveTimedOut = -102,
    kSocketRefused = -103,
    kSocketConnectTimedOut = -104,
    kSocketTlsFailed = -105,
    kSocketReset = -106,
    kSocketEndOfStream = -107,
    kSocketLocalClose = -108,
    kSocketError = -109,
};

struct SocketEvent
{
    enum class Kind
    {
        Connected,
        Packet,
        Closed,
        Timer,
    };
    Kind kind = Kind::Connected;
    int channel = -1;
    int status = 0;
    std::vector<char> data;
};

// Fills the numeric addresses of a host name; false when the name does not resolve. Runs on a
// thread of its own; an answer after the time limit is dropped.
using SocketResolver = std::function<bool(const std::string& host, std::vector<std::string>& addresses)>;
using SocketEventHandler = std::function<void(SocketEvent& event)>;

class SocketService
{
public:
    explicit SocketService(int channelCount);
    ~SocketService();
    SocketService(const SocketService&) = delete;
    SocketService& operator=(const SocketService&) = delete;

    // Replaces the system resolver, which is not asked about address literals; a resolver set
    // here is asked about every host.
    void setResolver(SocketResolver resolver);
    void setResolveTimeout(int milliseconds);
    void setConnectTimeout(int milliseconds);
    // The CA bundle for TLS channels; empty means the system store.
    void setCaFile(const std::string& file);

    // Starts the service thread; the handler runs there.
    bool start(SocketEventHandler handler);
    // Joins the thread after closing every channel; no event is delivered afterwards.
    void stop();

    int channelCount() const;
    void setRemote(int channel, const std::string& host, uint16_t port);
    // Opens as a TCP client, or as a TLS client that verifies the peer and its host name.
    void open(int channel, bool tls = false);
    void close(int channel);
    bool isConnected(int channel) const;
    void setUserData(int channel, void* user);
    void* userData(int channel) const;
    void write(int channel, std::vector<char>&& buffer);
    // The channel's one-shot timer; a close of the channel leaves it armed.
    void armTimer(int channel, double seconds);
    void cancelTimer(int channel);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace ax
