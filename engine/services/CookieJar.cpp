#include "engine/services/CookieJar.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/services/Uri.h"

#include <ctime>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace ax::network
{

namespace
{

constexpr int64_t kCookieNeverExpires = std::numeric_limits<int64_t>::max();

bool cookieKeyIs(std::string_view key, std::string_view word)
{
    if (key.size() != word.size())
        return false;
    for (size_t i = 0; i < key.size(); ++i)
    {
        char c = key[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// The jar's matching rule: equal, or a suffix that starts at a label boundary. A leading dot
// of the domain is ignored, so ".h.test" covers h.test itself as well as its subdomains.
bool cookieDomainMatches(std::string_view host, std::string_view domain)
{
    if (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    if (domain.empty() || host.size() < domain.size() || host.substr(host.size() - domain.size()) != domain)
        return false;
    return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

// Seconds since 1970 of an Expires date; none when neither form reads it.
std::optional<int64_t> parseCookieDate(std::string date)
{
    if (date.size() > 3 && date.ends_with(" GMT"))
        date.resize(date.size() - 4);
    const size_t comma = date.find(',');
    if (comma != std::string::npos && comma + 1 < date.size())
    {
        const size_t start = date.find_first_not_of(' ', comma + 1);
        if (start != std::string::npos)
            date = date.substr(start);
    }
    for (const char* format : {"%d %b %Y %H:%M:%S", "%d-%b-%Y %H:%M:%S"})
    {
        std::tm parts{};
        if (strptime(date.c_str(), format, &parts) != nullptr)
            return static_cast<int64_t>(timegm(&parts));
    }
    return std::nullopt;
}

void parseCookieSegment(std::string_view segment, int index, CookieRecord& record,
                        std::optional<int64_t>& expiry)
{
    const size_t start = segment.find_first_not_of(' ');
    segment = start == std::string_view::npos ? std::string_view() : segment.substr(start);
    std::string_view first = segment;
    std::string_view second;
    const size_t eq = segment.find('=');
    if (eq != std::string_view::npos)
    {
        first = segment.substr(0, eq);
        second = segment.substr(eq + 1);
        const size_t eq2 = second.find('=');
        if (eq2 != std::string_view::npos)
            second = second.substr(0, eq2);
    }
    if (index == 1)
    {
        record.name.assign(first);
        record.value.assign(second);
        return;
    }
    if (cookieKeyIs(first, "domain"))
    {
        if (!second.empty())
            record.domain.assign(second);
    }
    else if (cookieKeyIs(first, "path"))
    {
        if (!second.empty())
            record.path.assign(second);
    }
    else if (cookieKeyIs(first, "expires"))
    {
        expiry = parseCookieDate(std::string(second));
        record.expires = expiry.value_or(0);
    }
    else if (cookieKeyIs(first, "secure"))
        record.secure = true;
}

} // namespace

bool CookieJar::updateFromHeader(const char* text, size_t length, const Uri& uri)
{
    CookieRecord record;
    std::optional<int64_t> expiry;
    const std::string_view header(text != nullptr ? text : "", text != nullptr ? length : 0);
    int index = 1;
    size_t from = 0;
    for (;;)
    {
        const size_t semi = header.find(';', from);
        if (semi == std::string_view::npos)
        {
            parseCookieSegment(header.substr(from), index, record, expiry);
            break;
        }
        parseCookieSegment(header.substr(from, semi - from), index++, record, expiry);
        from = semi + 1;
    }
    if (record.path.empty())
        record.path = "/";
    if (record.domain.empty())
        record.domain = uri.host;
    else if (!cookieDomainMatches(uri.host, record.domain))
    {
        // A server may only set cookies for its own domain.
        AXLOGW("{}CookieJar: dropped cookie \"{}\": domain \"{}\" does not match host \"{}\"\n", record.name,
               record.domain, uri.host);
        return true;
    }
    if (record.secure && !uri.secure)
    {
        AXLOGW("{}CookieJar: dropped cookie \"{}\": Secure cookie from non-secure \"{}\"\n", record.name,
               uri.host);
        return true;
    }
    // A date already past is how a server deletes a cookie (1970 being the usual one): the
    // stored cookie goes and the new one is not kept.
    if (expiry && *expiry <= static_cast<int64_t>(std::time(nullptr)))
    {
        std::erase_if(cookies, [&record](const CookieRecord& stored)
                      { return stored.name == record.name && stored.domain == record.domain; });
        return true;
    }
    if (record.expires <= 0)
        record.expires = kCookieNeverExpires;
    updateOrAdd(record);
    return true;
}

void CookieJar::updateOrAdd(const CookieRecord& record)
{
    for (CookieRecord& stored : cookies)
    {
        if (stored.name == record.name && stored.domain == record.domain)
        {
            stored.value = record.value;
            stored.expires = record.expires;
            stored.path = record.path;
            return;
        }
    }
    cookies.push_back(record);
}

std::string CookieJar::getCookieString(const Uri& uri)
{
    std::string result;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (size_t i = 0; i < cookies.size();)
    {
        const CookieRecord& record = cookies[i];
        const bool matches = cookieDomainMatches(uri.host, record.domain) &&
                             uri.path.starts_with(record.path) && (!record.secure || uri.secure);
        if (!matches)
        {
            ++i;
            continue;
        }
        if (now >= record.expires)
        {
            cookies.erase(cookies.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (!result.empty())
            result.append("; ");
        result.append(record.name).append("=").append(record.value);
        ++i;
    }
    return result;
}

void CookieJar::writeFile()
{
    // The text is made before the file is touched, and replaces it whole: opened for writing
    // first, a text that did not fit or a disk that filled midway lost every cookie kept.
    std::string text;
    try
    {
        text = "# Netscape HTTP Cookie File\n"
               "# https://curl.se/docs/http-cookies.html\n"
               "# This file was generated by axon! Edit at your own risk.\n"
               "# Test axon cookie write.\n"
               "\n";
        for (const CookieRecord& record : cookies)
        {
            text.append(record.domain).append("\t").append(record.tailMatch ? "TRUE" : "FALSE").append("\t");
            text.append(record.path).append("\t").append(record.secure ? "TRUE" : "FALSE").append("\t");
            text.append(std::to_string(record.expires)).append("\t");
            text.append(record.name).append("\t").append(record.value).append("\n");
        }
    }
    catch (const std::bad_alloc&)
    {
        AXLOGE("{}CookieJar: \"{}\" is not written: its text does not fit in memory\n", fileName);
        return;
    }
    FileUtils::getInstance()->writeStringToFile(text, fileName);
}

} // namespace ax::network
