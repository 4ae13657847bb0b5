#pragma once

#include "engine/services/TSFRefCountedBase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ax::network
{

class HttpClient;
class HttpResponse;

// One HTTP request as its user fills it; the client only reads it (a 302 redirect rewrites
// `type` to GET).
class HttpRequest : public TSFRefCountedBase
{
public:
    enum class Type : int32_t
    {
        GET = 0,
        PATCH = 1,
        POST = 2,
        PUT = 3,
        DELETE = 4,
        UNKNOWN = 5,
    };

    ~HttpRequest() override = default;

    // PATCH, POST and PUT carry a body; every value outside PATCH..DELETE is sent as GET.
    static bool carriesBody(Type type)
    {
        return type == Type::PATCH || type == Type::POST || type == Type::PUT;
    }

    // The body a response to this request may bring; past it the exchange fails.
    static constexpr int64_t kDefaultMaxBodyBytes = 268435456;

    Type type = Type::UNKNOWN;
    std::string url;
    std::vector<char> body;
    std::string tag;
    std::function<void(HttpClient*, HttpResponse*)> callback;
    void* userData = nullptr;
    // Complete header lines ("Name: value"), without line ends, sent in this order.
    std::vector<std::string> headers;
    int64_t maxBodyBytes = kDefaultMaxBodyBytes;
};

} // namespace ax::network
