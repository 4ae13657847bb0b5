/*
 * Builds the text of an HTTP/1.1 request and parses the reply, which may arrive in pieces of any
 * size. A successful first or redirect prepare parses the URL, clears the previous exchange and
 * binds the llhttp parser to this object; requestText then reads the parsed uri, and feed passes
 * bytes to llhttp, whose callbacks fill headers, body and statusCode. A callback that hits a limit
 * or runs out of memory notes the reason in _refusal and stops the parser, and feed turns that
 * into a log line.
 */
#include "engine/services/HttpResponse.h"

#include "engine/base/Log.h"
#include "engine/services/CookieJar.h"
#include "engine/services/HttpRequest.h"

#include <llhttp.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string_view>
#include <utility>

namespace ax::network
{

namespace
{

// llhttp hands its callbacks nothing but the parser, so prepare stores the owning response in the
// parser's data field.
HttpResponse* responseOf(llhttp_t* parser)
{
    return static_cast<HttpResponse*>(parser->data);
}

// Where a log line names the peer: scheme, host and path, never the query.
std::string httpResponseOrigin(const HttpResponse& response)
{
    return response.uri.scheme + "://" + response.uri.host + response.uri.path;
}

int64_t httpBodyLimit(const HttpResponse& response)
{
    return response.request != nullptr ? response.request->maxBodyBytes : HttpRequest::kDefaultMaxBodyBytes;
}

// Waits for the whole name, since llhttp may deliver it in pieces. "Content-Type" is stored as
// "content-type", so lookups in headers must use lower case.
int onHttpHeaderFieldComplete(llhttp_t* parser)
{
    for (char& c : responseOf(parser)->headerName)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return 0;
}

// The status is copied only here, so a response that breaks off early keeps -1 even if its status
// line had arrived.
int onHttpMessageComplete(llhttp_t* parser)
{
    HttpResponse* response = responseOf(parser);
    response->statusCode = llhttp_get_status_code(parser);
    response->finished = true;
    return 0;
}

} // namespace

// Keeps llhttp types out of the header. As a friend of HttpResponse it can reach _refusal and
// _headerBytes, which the free callbacks above do not need.
struct HttpResponseParser
{
    llhttp_t parser{};
    llhttp_settings_t settings{};

    static void refuse(HttpResponse& response, HttpResponse::Refusal why) { response._refusal = why; }

    // No exception may cross llhttp's C frames: an allocation that fails ends the parse. The
    // callbacks only note why they stopped it; feed logs the line once llhttp has returned.
    template <typename Step>
    static int guarded(HttpResponse* response, Step step)
    {
        try
        {
            step();
            return 0;
        }
        catch (const std::bad_alloc&)
        {
            refuse(*response, HttpResponse::Refusal::NoMemory);
            // -1 makes llhttp stop, and llhttp_execute then returns an error to feed.
            return -1;
        }
    }

    // Header names and values share one budget.
    static int appendHeaderBytes(llhttp_t* parser, std::string& to, const char* at, size_t length)
    {
        HttpResponse* response = responseOf(parser);
        // _headerBytes never exceeds the limit, so the subtraction cannot wrap: with 65530 bytes
        // counted, a piece of 6 passes and one of 7 is refused.
        if (length > HttpResponse::kMaxHeaderBytes - response->_headerBytes)
        {
            refuse(*response, HttpResponse::Refusal::Headers);
            return -1;
        }
        response->_headerBytes += length;
        return guarded(response, [&] { to.append(at, length); });
    }

    static int onHeaderField(llhttp_t* parser, const char* at, size_t length)
    {
        return appendHeaderBytes(parser, responseOf(parser)->headerName, at, length);
    }

    static int onHeaderValue(llhttp_t* parser, const char* at, size_t length)
    {
        return appendHeaderBytes(parser, responseOf(parser)->headerValue, at, length);
    }

    static int onHeaderValueComplete(llhttp_t* parser)
    {
        HttpResponse* response = responseOf(parser);
        // multimap::emplace puts an equal key after those already there: arrival order is kept.
        return guarded(response,
                       [response]
                       {
                           response->headers.emplace(std::move(response->headerName),
                                                     std::move(response->headerValue));
                           // A moved-from string has unspecified contents, and the next header's
                           // pieces are appended, so both must be emptied here.
                           response->headerName.clear();
                           response->headerValue.clear();
                       });
    }

    static int onBody(llhttp_t* parser, const char* at, size_t length)
    {
        HttpResponse* response = responseOf(parser);
        std::vector<char>& body = response->body;
        const int64_t limit = httpBodyLimit(*response);
        // Comparing with the room left avoids an overflowing sum: with a limit of 100 and 90 bytes
        // stored, 10 more fit and 11 are refused.
        if (static_cast<int64_t>(length) > limit - static_cast<int64_t>(body.size()))
        {
            refuse(*response, HttpResponse::Refusal::Body);
            return -1;
        }
        // With 600 bytes in a full buffer, a limit of 1000 and 100 arriving, the reserve is
        // max(700, min(1200, 1000)) = 1000.
        return guarded(response,
                       [&]
                       {
                           // Doubling, but never reserving past the limit.
                           if (body.capacity() - body.size() < length)
                               body.reserve(std::max<size_t>(
                                   body.size() + length, static_cast<size_t>(std::min<int64_t>(
                                                             static_cast<int64_t>(body.size()) * 2, limit))));
                           body.insert(body.end(), at, at + length);
                       });
    }
};

namespace
{

// Ignores ASCII case, as header names do. The prefixes passed in include the colon, so "accept:
// text/html" matches "Accept:" but "Accept-Encoding: gzip" does not.
bool httpLineStartsWith(std::string_view line, std::string_view prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        char c = line[i];
        char p = prefix[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (p >= 'A' && p <= 'Z')
            p = static_cast<char>(p - 'A' + 'a');
        if (c != p)
            return false;
    }
    return true;
}

const char* httpMethodName(HttpRequest::Type type)
{
    switch (type)
    {
    case HttpRequest::Type::PATCH:
        return "PATCH";
    case HttpRequest::Type::POST:
        return "POST";
    case HttpRequest::Type::PUT:
        return "PUT";
    case HttpRequest::Type::DELETE:
        return "DELETE";
    default:
        return "GET";
    }
}

} // namespace

HttpResponse::HttpResponse(HttpRequest* owner)
    : request(owner), _parser(std::make_unique<HttpResponseParser>())
{
    if (request != nullptr)
        request->retain();
}

HttpResponse::~HttpResponse()
{
    if (request != nullptr)
        request->release();
}

// Returns false when the URL cannot be parsed. After a failed redirect uri.valid stays false, so
// feed and finishOnClose do nothing, while the previous headers and body remain.
bool HttpResponse::prepare(const char* url, size_t length, bool redirect)
{
    if (redirect)
    {
        ++redirectCount;
        uri.valid = false;
    }
    // A URL parsed by an earlier call is kept and nothing is reset; clearing valid above is what
    // sends a redirect through the full reset.
    if (uri.valid)
        return true;
    // Parsing comes before headers.clear(), so url may point into this response's own headers,
    // such as a Location value.
    Uri parsed = Uri::parse(url, length);
    if (!parsed.valid)
        return false;
    uri = std::move(parsed);
    headers.clear();
    finished = false;
    body.clear();
    headerName.clear();
    headerValue.clear();
    statusCode = -1;
    internalCode = 0;
    _headerBytes = 0;
    _refusal = Refusal::None;
    llhttp_settings_init(&_parser->settings);
    _parser->settings.on_header_field = HttpResponseParser::onHeaderField;
    _parser->settings.on_header_field_complete = onHttpHeaderFieldComplete;
    _parser->settings.on_header_value = HttpResponseParser::onHeaderValue;
    _parser->settings.on_header_value_complete = HttpResponseParser::onHeaderValueComplete;
    _parser->settings.on_body = HttpResponseParser::onBody;
    _parser->settings.on_message_complete = onHttpMessageComplete;
    llhttp_init(&_parser->parser, HTTP_RESPONSE, &_parser->settings);
    // llhttp_init zeroes the parser, data included, so this has to follow it. The pointer stays
    // right because the base class forbids copying.
    _parser->parser.data = this;
    return true;
}

// The caller's header lines go out unchanged, and the defaults for User-Agent, Accept and
// Content-Type are added only where those lines lack them.
std::string HttpResponse::requestText(CookieJar* cookieJar) const
{
    const HttpRequest::Type type = request != nullptr ? request->type : HttpRequest::Type::GET;
    std::string text;
    text.append(httpMethodName(type)).append(" ");
    text.append(uri.requestTarget).append(" HTTP/1.1\r\n");
    text.append("Host: ").append(uri.host).append("\r\n");
    bool userAgent = false;
    bool contentType = false;
    bool accept = false;
    if (request != nullptr)
    {
        for (const std::string& line : request->headers)
        {
            if (httpLineStartsWith(line, "User-Agent:"))
                userAgent = true;
            else if (httpLineStartsWith(line, "Content-Type:"))
                contentType = true;
            else if (httpLineStartsWith(line, "Accept:"))
                accept = true;
            text.append(line).append("\r\n");
        }
    }
    if (cookieJar != nullptr)
    {
        const std::string cookies = cookieJar->getCookieString(uri);
        if (!cookies.empty())
            text.append("Cookie: ").append(cookies).append("\r\n");
    }
    if (!userAgent)
        text.append("User-Agent: yasio-http\r\n");
    if (!accept)
        text.append("Accept: */*;q=0.8\r\n");
    // A null request was given type GET above, so request is not null in this branch.
    if (HttpRequest::carriesBody(type))
    {
        if (!contentType)
            text.append("Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n");
        const size_t bodySize = request->body.size();
        char line[128];
        // The second line end closes the header block, so this must be the last header. An empty
        // body still sends "Content-Length: 0".
        const int n = std::snprintf(line, sizeof(line), "Content-Length: %lld\r\n\r\n",
                                    static_cast<long long>(bodySize));
        text.append(line, n > 0 ? static_cast<size_t>(n) : 0);
        text.append(request->body.data(), bodySize);
    }
    else
    {
        text.append("\r\n");
    }
    return text;
}

void HttpResponse::feed(const char* data, size_t length)
{
    if (finished || !uri.valid || length == 0)
        return;
    if (llhttp_execute(&_parser->parser, data, length) == HPE_OK)
        return;
    // A plain parse error ends the exchange without a log line and keeps the body bytes parsed
    // before it.
    finished = true;
    if (_refusal == Refusal::None)
        return;
    // A callback refused the response (a cap or no memory): nothing of its body is kept.
    std::vector<char>().swap(body);
    switch (_refusal)
    {
    case Refusal::Headers:
        AXLOGW("{}HttpClient: the response from \"{}\" has more than {} bytes of headers\n",
               httpResponseOrigin(*this), kMaxHeaderBytes);
        break;
    case Refusal::Body:
        AXLOGW("{}HttpClient: the body from \"{}\" exceeds {} bytes\n", httpResponseOrigin(*this),
               httpBodyLimit(*this));
        break;
    default:
        AXLOGW("{}HttpClient: no memory for the response from \"{}\"\n", httpResponseOrigin(*this));
        break;
    }
}

// Does nothing once the response has finished, so the close that follows a complete message cannot
// alter it.
void HttpResponse::finishOnClose()
{
    if (finished || !uri.valid)
        return;
    // A message without a length ends with the connection: finishing the parser completes it.
    // A message cut short (a length or chunks still owed) is an error and keeps statusCode -1.
    llhttp_finish(&_parser->parser);
    finished = true;
}

} // namespace ax::network
