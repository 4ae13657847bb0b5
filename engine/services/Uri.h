#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ax::network
{

// An absolute URL split into what the HTTP and WebSocket clients need. A value type: moving
// leaves the source empty. `parse` never throws; a failure gives an invalid, all-empty Uri
// after one error-level log line.
class Uri
{
public:
    Uri() = default;
    Uri(const Uri&) = default;
    Uri& operator=(const Uri&) = default;
    Uri(Uri&& other) noexcept;
    Uri& operator=(Uri&& other) noexcept;

    static Uri parse(const char* text, size_t length);

    bool valid = false;
    bool secure = false;
    bool authorityPresent = false;
    bool customPort = false;
    uint16_t port = 0;
    std::string scheme;
    std::string username;
    std::string password;
    std::string host;
    std::string bareHost;
    std::string authority;
    std::string requestTarget;
    std::string path;
    std::string query;
    std::string fragment;
};

} // namespace ax::network
