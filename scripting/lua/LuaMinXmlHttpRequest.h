#pragma once

#include "engine/base/Object.h"

#include "lua.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ax::network
{
class HttpClient;
class HttpRequest;
class HttpResponse;
} // namespace ax::network

// The scripts' "ax.XMLHttpRequest": one engine HTTP request, sent through the engine's HTTP
// client, with the outcome kept for the script to read.
//
// - open, then setRequestHeader, then send; the kind-30 handler is called once for every
//   response, on the main thread and never inside send (a response the client delivers
//   inside send waits for the next frame).
// - Only 200 counts as success: it fills the headers, status 200, ready state 4 and the
//   body. A failure without any status (code 0) sets the error flag and clears the status;
//   any other code changes nothing before the handler call.
// - send holds the object until its response has been handled; while an exchange still has
//   the request, open and send work on a fresh copy of it, so the client's service thread
//   never reads a request that is being rewritten.
// - Destruction drops the object's handlers from the script handler registry.
class LuaMinXmlHttpRequest : public ax::Object
{
public:
    enum class ResponseType : int32_t
    {
        STRING = 0,
        ARRAY_BUFFER = 1,
        BLOB = 2,
        DOCUMENT = 3,
        JSON = 4,
    };

    LuaMinXmlHttpRequest();
    ~LuaMinXmlHttpRequest() override;

    void open(std::string_view method, std::string_view url);
    // body is taken only when hasBody is set.
    void send(bool hasBody, std::string_view body);
    void abort();
    void setRequestHeader(const std::string& name, std::string_view value);
    std::string getAllResponseHeaders() const;
    // Null when the last successful response had no such header.
    const std::string* getResponseHeader(const std::string& name) const;

    // The response callback of the request.
    void _sendRequest(ax::network::HttpClient* client, ax::network::HttpResponse* response);

    int32_t getReadyState() const { return _readyState; }
    int32_t getStatus() const { return _status; }
    const std::string& getStatusText() const { return _statusText; }
    int32_t getResponseType() const { return _responseType; }
    void setResponseType(int32_t type) { _responseType = type; }
    uint32_t getTimeout() const { return _timeout; }
    void setTimeout(uint32_t timeout) { _timeout = timeout; }
    bool getWithCredentials() const { return _withCredentials; }
    void setWithCredentials(bool value) { _withCredentials = value; }
    bool getErrorFlag() const { return _errorFlag; }
    const std::vector<char>& getResponseBody() const { return _responseBody; }
    ax::network::HttpRequest* getRequest() const { return _request; }

private:
    void handleResponse(ax::network::HttpResponse* response);
    void callHandler();
    // A fresh request in place of one an exchange still reads.
    void detachRequest();

    std::string _url;
    std::string _method;
    std::vector<char> _responseBody;
    int32_t _readyState = 0;
    int32_t _status = 0;
    std::string _statusText;
    int32_t _responseType = 0;
    uint32_t _timeout = 0;
    ax::network::HttpRequest* _request = nullptr;
    bool _withCredentials = true;
    std::map<std::string, std::string> _responseHeaders;
    std::unordered_map<std::string, std::string> _requestHeaders;
    bool _errorFlag = false;
    bool _aborted = false;
    // Exchanges whose response has not been handled yet.
    int32_t _exchanges = 0;
    bool _inSend = false;
};

// Registers "ax.XMLHttpRequest" (base "ax.Object") in the module "ax".
int register_xml_http_request_class(lua_State* L);
