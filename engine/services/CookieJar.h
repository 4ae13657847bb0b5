#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ax::network
{

class Uri;

// One HTTP cookie as the jar keeps and writes it.
struct CookieRecord
{
    std::string domain;
    bool tailMatch = true;
    std::string path;
    bool secure = false;
    std::string name;
    std::string value;
    // Seconds since 1970 (UTC); the largest value means "never expires".
    int64_t expires = 0;
};

// The HTTP client's cookies: filled from "set-cookie" headers, read back as the Cookie header
// of each request, written to a Netscape cookie file when the client goes away.
// - Runs on the client's worker thread only (no lock of its own); `writeFile` after it stopped.
// - A cookie whose Domain the response host does not match, or that is Secure but came over a
//   non-secure response, is dropped with one warning line.
// - A cookie whose Expires date has passed deletes the stored one of that name and domain.
class CookieJar
{
public:
    bool updateFromHeader(const char* text, size_t length, const Uri& uri);
    void updateOrAdd(const CookieRecord& record);
    std::string getCookieString(const Uri& uri);
    void writeFile();

    std::string fileName;
    std::vector<CookieRecord> cookies;
};

} // namespace ax::network
