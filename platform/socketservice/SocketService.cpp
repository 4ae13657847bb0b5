#include "platform/socketservice/SocketService.h"

#include "engine/base/Log.h"

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace ax
{

namespace
{

bool resolveWithSystem(const std::string& host, std::vector<std::string>& addresses)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return false;
    for (addrinfo* it = found; it != nullptr; it = it->ai_next)
    {
        char text[NI_MAXHOST];
        if (getnameinfo(it->ai_addr, it->ai_addrlen, text, sizeof(text), nullptr, 0, NI_NUMERICHOST) == 0)
            addresses.emplace_back(text);
    }
    freeaddrinfo(found);
    return !addresses.empty();
}

int socketStatusOf(const asio::error_code& error)
{
    if (error == asio::error::connection_refused)
        return kSocketRefused;
    if (error == asio::error::eof || error == asio::ssl::error::stream_truncated)
        return kSocketEndOfStream;
    if (error == asio::error::connection_reset || error == asio::error::broken_pipe)
        return kSocketReset;
    if (error == asio::error::operation_aborted)
        return kSocketLocalClose;
    return kSocketError;
}

} // namespace

// Lets a resolver thread that outlives the service find out that nobody waits any more.
struct SocketResolveGate
{
    std::mutex mutex;
    asio::io_context* context = nullptr;
};

struct SocketChannel
{
    explicit SocketChannel(asio::io_context& context) : socket(context), timer(context), connectTimer(context)
    {
    }
    std::string host;
    uint16_t port = 0;
    asio::ip::tcp::socket socket;
    asio::steady_timer timer;
    asio::steady_timer connectTimer;
    bool secure = false;
    std::shared_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> tls;
    std::atomic<bool> connected{false};
    std::atomic<void*> user{nullptr};
    // Bumped on every open and close, so completions of an earlier attempt are ignored.
    uint64_t generation = 0;
    // Bumped on every arm and cancel, so an expiry already under way when cancelled is dropped.
    uint64_t timerGeneration = 0;
    bool busy = false;
    std::deque<std::vector<char>> writes;
    std::array<char, 16384> readBuffer{};
};

struct SocketService::Impl
{
    asio::io_context context;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::unique_ptr<SocketChannel>> channels;
    SocketEventHandler handler;
    SocketResolver resolver = resolveWithSystem;
    bool systemResolver = true;
    int resolveTimeoutMs = 3000;
    int connectTimeoutMs = 10000;
    std::thread thread;
    std::atomic<bool> running{false};
    std::shared_ptr<SocketResolveGate> gate = std::make_shared<SocketResolveGate>();
    std::string caFile;
    std::unique_ptr<asio::ssl::context> tlsContext;

    // Peer verification is never off: the CA bundle of `caFile`, else the system store.
    asio::ssl::context* sslContext()
    {
        if (tlsContext)
            return tlsContext.get();
        auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
        asio::error_code error;
        context->set_verify_mode(asio::ssl::verify_peer, error);
        if (!caFile.empty())
            context->load_verify_file(caFile, error);
        else
            context->set_default_verify_paths(error);
        if (error)
        {
            AXLOGE("{}SocketService: can't load the CA bundle \"{}\": {}\n", caFile, error.message());
            return nullptr;
        }
        tlsContext = std::move(context);
        return tlsContext.get();
    }

    template <typename Fn>
    void withStream(SocketChannel& ch, Fn&& fn)
    {
        if (ch.tls)
            fn(*ch.tls);
        else
            fn(ch.socket);
    }

    void handshake(int index, uint64_t generation)
    {
        SocketChannel& ch = *channels[index];
        asio::ssl::context* context = sslContext();
        if (context == nullptr)
        {
            failConnect(index, kSocketTlsFailed);
            return;
        }
        ch.tls = std::make_shared<asio::ssl::stream<asio::ip::tcp::socket&>>(ch.socket, *context);
        SSL* ssl = ch.tls->native_handle();
        asio::error_code ipError;
        asio::ip::make_address(ch.host, ipError);
        if (ipError)
        {
            // A name: send it as SNI and check it against the certificate.
            SSL_set_tlsext_host_name(ssl, ch.host.c_str());
            SSL_set1_host(ssl, ch.host.c_str());
        }
        else
        {
            // An IP literal: no SNI; checked against the certificate's IP addresses.
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), ch.host.c_str());
        }
        ch.tls->async_handshake(asio::ssl::stream_base::client,
                                [this, index, generation, keep = ch.tls](const asio::error_code& error)
                                {
                                    SocketChannel& c = *channels[index];
                                    if (c.generation != generation)
                                        return;
                                    if (error)
                                    {
                                        AXLOGW("{}SocketService: TLS handshake with \"{}\" failed: {}\n",
                                               c.host, error.message());
                                        failConnect(index, kSocketTlsFailed);
                                        return;
                                    }
                                    connected(index, generation);
                                });
    }

    void connected(int index, uint64_t generation)
    {
        SocketChannel& c = *channels[index];
        c.connectTimer.cancel();
        c.connected = true;
        emit(SocketEvent::Kind::Connected, index, kSocketOk);
        if (c.generation == generation)
            readMore(index, generation);
    }

    bool validChannel(int channel) const
    {
        return channel >= 0 && channel < static_cast<int>(channels.size());
    }

    void emit(SocketEvent::Kind kind, int channel, int status, std::vector<char> data = {})
    {
        if (!running.load() || !handler)
            return;
        SocketEvent event;
        event.kind = kind;
        event.channel = channel;
        event.status = status;
        event.data = std::move(data);
        handler(event);
    }

    void failConnect(int index, int status)
    {
        SocketChannel& ch = *channels[index];
        ch.busy = false;
        ++ch.generation;
        ch.connectTimer.cancel();
        asio::error_code ignored;
        ch.socket.close(ignored);
        ch.tls.reset();
        emit(SocketEvent::Kind::Connected, index, status);
    }

    void closeChannel(int index, int status)
    {
        SocketChannel& ch = *channels[index];
        if (!ch.busy)
            return;
        const bool wasConnected = ch.connected.exchange(false);
        ch.busy = false;
        ++ch.generation;
        ch.writes.clear();
        // The channel's own timer stays armed: its user may mean it to outlast the connection.
        ch.connectTimer.cancel();
        asio::error_code ignored;
        ch.socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        ch.socket.close(ignored);
        ch.tls.reset();
        if (wasConnected)
            emit(SocketEvent::Kind::Closed, index, status);
        else
            emit(SocketEvent::Kind::Connected, index, status);
    }

    void startOpen(int index, bool secure)
    {
        SocketChannel& ch = *channels[index];
        if (ch.busy)
            return;
        ch.secure = secure;
        ch.busy = true;
        const uint64_t generation = ++ch.generation;
        // The system resolver answers an address literal with itself: no thread for that.
        asio::error_code notLiteral;
        asio::ip::make_address(ch.host, notLiteral);
        if (systemResolver && !notLiteral)
        {
            connectTo(index, generation, {ch.host});
            return;
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        ch.connectTimer.expires_after(std::chrono::milliseconds(resolveTimeoutMs));
        ch.connectTimer.async_wait(
            [this, index, generation, done](const asio::error_code& error)
            {
                if (error || channels[index]->generation != generation || done->exchange(true))
                    return;
                failConnect(index, kSocketResolveTimedOut);
            });
        // One try, on a thread of its own, so a silent resolver never blocks the service; a
        // thread limit reached fails the connect as a failed lookup does.
        try
        {
            std::thread(
                [gate = gate, resolve = resolver, host = ch.host, this, index, generation, done]()
                {
                    std::vector<std::string> addresses;
                    const bool ok = resolve && resolve(host, addresses);
                    std::lock_guard<std::mutex> lock(gate->mutex);
                    if (gate->context == nullptr)
                        return;
                    asio::post(*gate->context,
                               [this, index, generation, done, ok, addresses = std::move(addresses)]()
                               {
                                   if (channels[index]->generation != generation || done->exchange(true))
                                       return;
                                   if (!ok)
                                   {
                                       failConnect(index, kSocketResolveFailed);
                                       return;
                                   }
                                   connectTo(index, generation, addresses);
                               });
                })
                .detach();
        }
        catch (const std::system_error& error)
        {
            AXLOGW("{}SocketService: can't start the lookup of \"{}\": {}\n", ch.host, error.what());
            if (!done->exchange(true))
            {
                ch.connectTimer.cancel();
                failConnect(index, kSocketResolveFailed);
            }
        }
    }

    void connectTo(int index, uint64_t generation, const std::vector<std::string>& addresses)
    {
        SocketChannel& ch = *channels[index];
        std::vector<asio::ip::tcp::endpoint> endpoints;
        for (const std::string& text : addresses)
        {
            asio::error_code error;
            const asio::ip::address address = asio::ip::make_address(text, error);
            if (!error)
                endpoints.emplace_back(address, ch.port);
        }
        if (endpoints.empty())
        {
            failConnect(index, kSocketResolveFailed);
            return;
        }
        ch.connectTimer.expires_after(std::chrono::milliseconds(connectTimeoutMs));
        ch.connectTimer.async_wait(
            [this, index, generation](const asio::error_code& error)
            {
                if (error || channels[index]->generation != generation)
                    return;
                failConnect(index, kSocketConnectTimedOut);
            });
        asio::async_connect(
            ch.socket, endpoints,
            [this, index, generation](const asio::error_code& error, const asio::ip::tcp::endpoint&)
            {
                SocketChannel& c = *channels[index];
                if (c.generation != generation)
                    return;
                if (error)
                {
                    failConnect(index, socketStatusOf(error));
                    return;
                }
                if (c.secure)
                    handshake(index, generation);
                else
                    connected(index, generation);
            });
    }

    void onRead(int index, uint64_t generation, const asio::error_code& error, size_t count)
    {
        SocketChannel& c = *channels[index];
        if (c.generation != generation)
            return;
        if (error)
        {
            closeChannel(index, socketStatusOf(error));
            return;
        }
        emit(SocketEvent::Kind::Packet, index, 0,
             std::vector<char>(c.readBuffer.data(), c.readBuffer.data() + count));
        if (c.generation == generation)
            readMore(index, generation);
    }

    void onWritten(int index, uint64_t generation, const asio::error_code& error)
    {
        SocketChannel& c = *channels[index];
        if (c.generation != generation)
            return;
        if (error)
        {
            closeChannel(index, socketStatusOf(error));
            return;
        }
        c.writes.pop_front();
        if (!c.writes.empty())
            writeNext(index, generation);
    }

    // TLS operations keep their stream alive, so a close may drop the channel's pointer at once.
    void readMore(int index, uint64_t generation)
    {
        SocketChannel& ch = *channels[index];
        auto done = [this, index, generation, keep = ch.tls](const asio::error_code& error, size_t count)
        { onRead(index, generation, error, count); };
        if (ch.tls)
            ch.tls->async_read_some(asio::buffer(ch.readBuffer), std::move(done));
        else
            ch.socket.async_read_some(asio::buffer(ch.readBuffer), std::move(done));
    }

    void writeNext(int index, uint64_t generation)
    {
        SocketChannel& ch = *channels[index];
        auto done = [this, index, generation, keep = ch.tls](const asio::error_code& error, size_t)
        { onWritten(index, generation, error); };
        if (ch.tls)
            asio::async_write(*ch.tls, asio::buffer(ch.writes.front()), std::move(done));
        else
            asio::async_write(ch.socket, asio::buffer(ch.writes.front()), std::move(done));
    }
};

SocketService::SocketService(int channelCount) : _impl(std::make_unique<Impl>())
{
    for (int i = 0; i < channelCount; ++i)
        _impl->channels.push_back(std::make_unique<SocketChannel>(_impl->context));
}

SocketService::~SocketService()
{
    stop();
}

void SocketService::setResolver(SocketResolver resolver)
{
    _impl->resolver = std::move(resolver);
    _impl->systemResolver = false;
}

void SocketService::setResolveTimeout(int milliseconds)
{
    _impl->resolveTimeoutMs = milliseconds;
}

void SocketService::setCaFile(const std::string& file)
{
    asio::post(_impl->context,
               [impl = _impl.get(), file]()
               {
                   if (impl->caFile != file)
                       impl->tlsContext.reset();
                   impl->caFile = file;
               });
}

void SocketService::setConnectTimeout(int milliseconds)
{
    _impl->connectTimeoutMs = milliseconds;
}

bool SocketService::start(SocketEventHandler handler)
{
    if (_impl->running.load())
        return false;
    _impl->handler = std::move(handler);
    {
        std::lock_guard<std::mutex> lock(_impl->gate->mutex);
        _impl->gate->context = &_impl->context;
    }
    _impl->context.restart();
    _impl->work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
        _impl->context.get_executor());
    _impl->running = true;
    try
    {
        _impl->thread = std::thread([this]() { _impl->context.run(); });
    }
    catch (const std::system_error& error)
    {
        AXLOGE("{}SocketService::start: can't start the service thread: {}\n", error.what());
        _impl->running = false;
        _impl->work.reset();
        std::lock_guard<std::mutex> lock(_impl->gate->mutex);
        _impl->gate->context = nullptr;
        return false;
    }
    return true;
}

void SocketService::stop()
{
    if (!_impl->running.load())
        return;
    {
        std::lock_guard<std::mutex> lock(_impl->gate->mutex);
        _impl->gate->context = nullptr;
    }
    // No event after stop: drop the flag first, then close on the service thread.
    _impl->running = false;
    asio::post(_impl->context,
               [impl = _impl.get()]()
               {
                   for (size_t i = 0; i < impl->channels.size(); ++i)
                       impl->closeChannel(static_cast<int>(i), kSocketLocalClose);
                   impl->work.reset();
                   impl->context.stop();
               });
    if (_impl->thread.joinable())
        _impl->thread.join();
}

int SocketService::channelCount() const
{
    return static_cast<int>(_impl->channels.size());
}

void SocketService::setRemote(int channel, const std::string& host, uint16_t port)
{
    if (!_impl->validChannel(channel))
        return;
    asio::post(_impl->context,
               [impl = _impl.get(), channel, host, port]()
               {
                   impl->channels[channel]->host = host;
                   impl->channels[channel]->port = port;
               });
}

void SocketService::open(int channel, bool tls)
{
    if (!_impl->validChannel(channel))
    {
        AXLOGE("{}SocketService::open: no channel {}\n", channel);
        return;
    }
    asio::post(_impl->context, [impl = _impl.get(), channel, tls]() { impl->startOpen(channel, tls); });
}

void SocketService::close(int channel)
{
    if (!_impl->validChannel(channel))
        return;
    asio::post(_impl->context,
               [impl = _impl.get(), channel]() { impl->closeChannel(channel, kSocketLocalClose); });
}

bool SocketService::isConnected(int channel) const
{
    return _impl->validChannel(channel) && _impl->channels[channel]->connected.load();
}

void SocketService::setUserData(int channel, void* user)
{
    if (_impl->validChannel(channel))
        _impl->channels[channel]->user = user;
}

void* SocketService::userData(int channel) const
{
    return _impl->validChannel(channel) ? _impl->channels[channel]->user.load() : nullptr;
}

void SocketService::write(int channel, std::vector<char>&& buffer)
{
    if (!_impl->validChannel(channel))
        return;
    asio::post(_impl->context,
               [impl = _impl.get(), channel, data = std::move(buffer)]() mutable
               {
                   SocketChannel& ch = *impl->channels[channel];
                   if (!ch.connected.load())
                   {
                       AXLOGW("{}SocketService::write: channel {} is not connected\n", channel);
                       return;
                   }
                   ch.writes.push_back(std::move(data));
                   if (ch.writes.size() == 1)
                       impl->writeNext(channel, ch.generation);
               });
}

void SocketService::armTimer(int channel, double seconds)
{
    if (!_impl->validChannel(channel))
        return;
    asio::post(_impl->context,
               [impl = _impl.get(), channel, seconds]()
               {
                   SocketChannel& ch = *impl->channels[channel];
                   const uint64_t armed = ++ch.timerGeneration;
                   ch.timer.expires_after(std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6)));
                   ch.timer.async_wait(
                       [impl, channel, armed](const asio::error_code& error)
                       {
                           if (!error && impl->channels[channel]->timerGeneration == armed)
                               impl->emit(SocketEvent::Kind::Timer, channel, 0);
                       });
               });
}

void SocketService::cancelTimer(int channel)
{
    if (!_impl->validChannel(channel))
        return;
    // On the service thread the cancel takes effect at once.
    asio::dispatch(_impl->context,
                   [impl = _impl.get(), channel]()
                   {
                       ++impl->channels[channel]->timerGeneration;
                       impl->channels[channel]->timer.cancel();
                   });
}

} // namespace ax
