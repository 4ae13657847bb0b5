#include "engine/services/HttpClient.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/services/CookieJar.h"
#include "engine/services/HttpRequest.h"
#include "engine/services/HttpResponse.h"
#include "platform/socketservice/SocketService.h"

#include <string_view>
#include <unistd.h>

namespace ax::network
{

namespace
{

constexpr int kHttpChannelCount = 21;
constexpr int kHttpMaxRedirects = 3;
constexpr int kHttpClosedAfterMessage = -20;
constexpr int kHttpReadTimedOut = -28;

HttpClient* s_httpClient = nullptr;

bool onAxonThread()
{
    Director* director = Director::getInstance();
    return director != nullptr && static_cast<uint32_t>(::gettid()) == director->getAxonThreadId();
}

// The path without its "." and ".." segments (RFC 3986 section 5.2.4).
std::string removeHttpDotSegments(std::string_view input)
{
    std::string output;
    while (!input.empty())
    {
        if (input.starts_with("../"))
            input.remove_prefix(3);
        else if (input.starts_with("./"))
            input.remove_prefix(2);
        else if (input.starts_with("/./"))
            input.remove_prefix(2);
        else if (input == "/.")
            input = "/";
        else if (input.starts_with("/../") || input == "/..")
        {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const size_t slash = output.rfind('/');
            output.resize(slash == std::string::npos ? 0 : slash);
        }
        else if (input == "." || input == "..")
            input = {};
        else
        {
            const size_t next = input.find('/', 1);
            const size_t length = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, length));
            input.remove_prefix(length);
        }
    }
    return output;
}

// Cuts what follows the first separator off the reference into `part`; false when there is
// none.
bool cutHttpReference(std::string_view& reference, char separator, std::string_view& part)
{
    const size_t at = reference.find(separator);
    if (at == std::string_view::npos)
        return false;
    part = reference.substr(at + 1);
    reference = reference.substr(0, at);
    return true;
}

// A Location without scheme and host is resolved against the URI that received it (RFC 3986
// section 5.2.2): an empty path keeps the base path, a relative one is merged with the base
// path's directory, and dot segments go.
std::string resolveHttpLocation(const std::string& location, const Uri& base)
{
    if (location.find("://") != std::string::npos)
        return location;
    if (location.rfind("//", 0) == 0)
        return base.scheme + ":" + location;
    std::string_view reference(location);
    std::string_view fragment;
    const bool hasFragment = cutHttpReference(reference, '#', fragment);
    std::string_view query;
    const bool hasQuery = cutHttpReference(reference, '?', query);
    std::string path;
    if (reference.empty())
    {
        path = base.path;
        if (!hasQuery && !base.query.empty())
            query = base.query;
    }
    else if (reference.front() == '/')
    {
        path = removeHttpDotSegments(reference);
    }
    else
    {
        const size_t slash = base.path.rfind('/');
        const std::string directory = slash == std::string::npos ? "/" : base.path.substr(0, slash + 1);
        path = removeHttpDotSegments(directory + std::string(reference));
    }
    std::string target =
        base.scheme + "://" + base.host + (base.customPort ? ":" + std::to_string(base.port) : "") + path;
    if (!query.empty() || hasQuery)
        target.append("?").append(query);
    if (hasFragment)
        target.append("#").append(fragment);
    return target;
}

bool isCredentialLine(const std::string& line)
{
    for (const char* name : {"authorization:", "proxy-authorization:", "cookie:"})
    {
        const std::string prefix(name);
        if (line.size() < prefix.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < prefix.size() && same; ++i)
            same = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))) == prefix[i];
        if (same)
            return true;
    }
    return false;
}

} // namespace

HttpClient* HttpClient::getInstance()
{
    if (s_httpClient == nullptr)
        s_httpClient = new HttpClient();
    return s_httpClient;
}

void HttpClient::destroyInstance()
{
    delete s_httpClient;
    s_httpClient = nullptr;
}

HttpClient::HttpClient() : _service(std::make_unique<SocketService>(kHttpChannelCount))
{
    _service->setResolveTimeout(3000);
    _service->start([this](SocketEvent& event) { handleNetworkEvent(event); });
    for (int i = 0; i < kHttpChannelCount; ++i)
        _freeChannels.push_back(i);
    Director* director = Director::getInstance();
    _scheduler = director->getScheduler();
    // The Director's teardown begins with the client's, while its scheduler still exists.
    director->addShutdownHook("HttpClient", &HttpClient::destroyInstance);
    setDispatchOnWorkThread(false);
    _initialised = true;
}

HttpClient::~HttpClient()
{
    if (_scheduler != nullptr)
        _scheduler->unscheduleAllForTarget(this);
    // Stopping joins the service thread; the responses still on a channel are dropped.
    _service->stop();
    for (int i = 0; i < kHttpChannelCount; ++i)
    {
        if (auto* response = static_cast<HttpResponse*>(_service->userData(i)))
            response->release();
    }
    _service.reset();
    {
        std::lock_guard<std::recursive_mutex> lock(_pendingMutex);
        for (HttpResponse* response : _pendingQueue)
            response->release();
        _pendingQueue.clear();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(_finishedMutex);
        for (HttpResponse* response : _finishedQueue)
            response->release();
        _finishedQueue.clear();
    }
    if (_cookieJar)
    {
        _cookieJar->writeFile();
        _cookieJar.reset();
    }
}

void HttpClient::setDispatchOnWorkThread(bool enable)
{
    _scheduler->unscheduleAllForTarget(this);
    _dispatchOnWorkThread = enable;
    if (!enable)
        _scheduler->scheduleForever([this](float) { dispatchResponseCallbacks(); }, this, 0, false, "#");
}

void HttpClient::setReadTimeout(int seconds)
{
    std::lock_guard<std::recursive_mutex> lock(_readTimeoutMutex);
    _readTimeout = seconds;
}

int HttpClient::getReadTimeout()
{
    std::lock_guard<std::recursive_mutex> lock(_readTimeoutMutex);
    return _readTimeout;
}

void HttpClient::setConnectTimeout(int seconds)
{
    std::lock_guard<std::recursive_mutex> lock(_connectTimeoutMutex);
    _connectTimeout = seconds;
}

int HttpClient::getConnectTimeout()
{
    std::lock_guard<std::recursive_mutex> lock(_connectTimeoutMutex);
    return _connectTimeout;
}

void HttpClient::setCaFile(const std::string& file)
{
    std::lock_guard<std::recursive_mutex> lock(_caFileMutex);
    _caFile = file;
    _service->setCaFile(file.empty() ? std::string() : FileUtils::getInstance()->fullPathForFilename(file));
}

std::string HttpClient::getCaFile()
{
    std::lock_guard<std::recursive_mutex> lock(_caFileMutex);
    return _caFile;
}

void HttpClient::send(HttpRequest* request)
{
    if (request == nullptr)
        return;
    auto* response = new HttpResponse(request);
    response->prepare(request->url.data(), request->url.size(), false);
    startRequest(response, -1);
    response->release();
}

void HttpClient::startRequest(HttpResponse* response, int channel)
{
    response->retain();
    if (!response->uri.valid)
    {
        deliver(response);
        return;
    }
    if (channel < 0)
    {
        // Same order as finishExchange (pending, then free channels): no lock cycle.
        std::lock_guard<std::recursive_mutex> pendingLock(_pendingMutex);
        std::lock_guard<std::recursive_mutex> lock(_freeChannelsMutex);
        if (_freeChannels.empty())
        {
            _pendingQueue.push_back(response);
            return;
        }
        channel = _freeChannels.front();
        _freeChannels.pop_front();
    }
    _service->setUserData(channel, response);
    _service->setRemote(channel, response->uri.bareHost, response->uri.port);
    _service->open(channel, response->uri.secure);
}

void HttpClient::handleNetworkEvent(SocketEvent& event)
{
    auto* response = static_cast<HttpResponse*>(_service->userData(event.channel));
    if (response == nullptr)
        return;
    switch (event.kind)
    {
    case SocketEvent::Kind::Connected:
        if (event.status != 0)
        {
            finishExchange(response, event.channel, event.status);
            return;
        }
        {
            const std::string text = response->requestText(_cookieJar.get());
            _service->write(event.channel, std::vector<char>(text.begin(), text.end()));
        }
        _service->cancelTimer(event.channel);
        _service->armTimer(event.channel, getReadTimeout());
        return;
    case SocketEvent::Kind::Timer:
        if (response->internalCode == 0)
            response->internalCode = kHttpReadTimedOut;
        _service->close(event.channel);
        return;
    case SocketEvent::Kind::Packet:
        if (!response->finished)
            response->feed(event.data.data(), event.data.size());
        if (response->finished)
        {
            if (response->internalCode == 0)
                response->internalCode = kHttpClosedAfterMessage;
            _service->close(event.channel);
        }
        return;
    case SocketEvent::Kind::Closed:
        // A message delimited by the end of the connection completes here.
        response->finishOnClose();
        finishExchange(response, event.channel, event.status);
        return;
    }
}

void HttpClient::finishExchange(HttpResponse* response, int channel, int status)
{
    _service->setUserData(channel, nullptr);
    _service->cancelTimer(channel);
    if (response->internalCode == 0)
        response->internalCode = status;

    const int code = response->statusCode;
    if ((code == 301 || code == 302 || code == 307) && response->redirectCount < kHttpMaxRedirects)
    {
        auto location = response->headers.find("location");
        if (location != response->headers.end())
        {
            const Uri from = response->uri;
            const std::string target = resolveHttpLocation(location->second, from);
            const Uri to = Uri::parse(target.data(), target.size());
            if (from.secure && to.valid && !to.secure)
            {
                AXLOGW("{}HttpClient: not following a redirect from https to \"{}\"\n", target);
            }
            else if (response->prepare(target.data(), target.size(), true))
            {
                HttpRequest* request = response->request;
                if (code == 302)
                    request->type = HttpRequest::Type::GET;
                if (from.bareHost != response->uri.bareHost || from.port != response->uri.port)
                    std::erase_if(request->headers, isCredentialLine);
                startRequest(response, channel);
                response->release();
                return;
            }
        }
    }
    deliver(response);

    std::unique_lock<std::recursive_mutex> pendingLock(_pendingMutex);
    if (!_pendingQueue.empty())
    {
        HttpResponse* next = _pendingQueue.front();
        _pendingQueue.pop_front();
        pendingLock.unlock();
        startRequest(next, channel);
        next->release();
        return;
    }
    std::lock_guard<std::recursive_mutex> freeLock(_freeChannelsMutex);
    _freeChannels.push_front(channel);
}

void HttpClient::deliver(HttpResponse* response)
{
    if (_cookieJar)
    {
        auto [first, last] = response->headers.equal_range("set-cookie");
        for (auto it = first; it != last; ++it)
            _cookieJar->updateFromHeader(it->second.data(), it->second.size(), response->uri);
    }
    if (!_dispatchOnWorkThread && !onAxonThread())
    {
        std::lock_guard<std::recursive_mutex> lock(_finishedMutex);
        _finishedQueue.push_back(response);
        return;
    }
    if (response->request != nullptr && response->request->callback)
        response->request->callback(this, response);
    response->release();
}

void HttpClient::dispatchResponseCallbacks()
{
    HttpResponse* response = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(_finishedMutex);
        if (_finishedQueue.empty())
            return;
        response = _finishedQueue.front();
        _finishedQueue.pop_front();
    }
    if (response->request != nullptr && response->request->callback)
        response->request->callback(this, response);
    response->release();
}

} // namespace ax::network
