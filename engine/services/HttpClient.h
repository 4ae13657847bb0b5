#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace ax
{
class Scheduler;
class SocketService;
struct SocketEvent;
} // namespace ax

namespace ax::network
{

class CookieJar;
class HttpRequest;
class HttpResponse;

// The engine's asynchronous HTTP/1.1 client: one socket service of 21 channels, a new
// connection for every exchange, up to three redirects, one delivery per frame.
// - `getInstance`, `send` and `destroyInstance` on the main thread; `send` never blocks.
// - The request's callback gets (client, response); the response is valid during the call.
// - Exchanges still running at `destroyInstance` are dropped without a callback.
class HttpClient
{
public:
    static HttpClient* getInstance();
    static void destroyInstance();

    void send(HttpRequest* request);
    void setDispatchOnWorkThread(bool enable);
    void setReadTimeout(int seconds);
    int getReadTimeout();
    void setConnectTimeout(int seconds);
    int getConnectTimeout();
    // The CA bundle for https; empty means the system store.
    void setCaFile(const std::string& file);
    std::string getCaFile();

private:
    HttpClient();
    ~HttpClient();

    void startRequest(HttpResponse* response, int channel);
    void handleNetworkEvent(SocketEvent& event);
    void finishExchange(HttpResponse* response, int channel, int status);
    void deliver(HttpResponse* response);
    void dispatchResponseCallbacks();

    bool _initialised = false;
    std::unique_ptr<SocketService> _service;
    bool _dispatchOnWorkThread = false;
    std::recursive_mutex _connectTimeoutMutex;
    int _connectTimeout = 30;
    std::recursive_mutex _readTimeoutMutex;
    int _readTimeout = 60;
    Scheduler* _scheduler = nullptr;
    std::recursive_mutex _pendingMutex;
    std::deque<HttpResponse*> _pendingQueue;
    std::recursive_mutex _finishedMutex;
    std::deque<HttpResponse*> _finishedQueue;
    std::recursive_mutex _freeChannelsMutex;
    std::deque<int> _freeChannels;
    std::recursive_mutex _cookieFileMutex;
    std::string _cookieFile;
    std::recursive_mutex _caFileMutex;
    std::string _caFile;
    std::unique_ptr<CookieJar> _cookieJar;
};

} // namespace ax::network
