#pragma once

#include "engine/services/TSFRefCountedBase.h"
#include "engine/services/Uri.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ax::network
{

class CookieJar;
class HttpRequest;
struct HttpResponseParser;

// The client's unit of work for one request, from the first connect to delivery.
// - `prepare` before each connect (again with the redirect flag for a followed redirect).
// - `requestText` gives the bytes written once the connection opens.
// - `feed` every received chunk until `finished`; `finishOnClose` when the connection closes,
//   so a message delimited by the end of the connection completes.
// - Header names and values past kMaxHeaderBytes, or a body past the request's maxBodyBytes,
//   end the parse as a malformed response would, with one log line and the body dropped.
class HttpResponse : public TSFRefCountedBase
{
public:
    static constexpr size_t kMaxHeaderBytes = 65536;

    // Retains the request for the response's lifetime.
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    bool prepare(const char* url, size_t length, bool redirect);
    std::string requestText(CookieJar* cookieJar) const;
    // Parses received bytes; ignored once `finished` is set.
    void feed(const char* data, size_t length);
    void finishOnClose();

    HttpRequest* request = nullptr;
    int32_t redirectCount = 0;
    Uri uri;
    bool finished = false;
    std::vector<char> body;
    std::string headerName;
    std::string headerValue;
    // Lower-cased names; equal names keep their arrival order.
    std::multimap<std::string, std::string> headers;
    int32_t statusCode = -1;
    int32_t internalCode = 0;

    // Why a parser callback stopped the parse; logged by feed.
    enum class Refusal : uint8_t
    {
        None,
        Headers,
        Body,
        NoMemory,
    };

private:
    friend struct HttpResponseParser;

    std::unique_ptr<HttpResponseParser> _parser;
    // Bytes of header names and values parsed so far.
    size_t _headerBytes = 0;
    Refusal _refusal = Refusal::None;
};

} // namespace ax::network
