/*
 * Splits a URL, with or without a scheme, into its components: one regular expression cuts the
 * whole text, a second its middle part, a third the authority. parse first fills the fields taken
 * straight from the text, then derives authority, requestTarget, bareHost and the default port
 * from them, and the order of those steps affects the result. Every failure returns before a field
 * is set, so the caller gets a default, invalid Uri.
 */
#include "engine/services/Uri.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <utility>

namespace ax::network
{

namespace
{

constexpr size_t kUriMaxLength = 8000;

struct UriPatterns
{
    std::regex url{R"(([a-zA-Z][a-zA-Z0-9+.-]*):([^?#]*)(?:\?([^#]*))?(?:#(.*))?)", std::regex::ECMAScript};
    std::regex hierarchical{R"(//([^/]*)(/.*)?)", std::regex::ECMAScript};
    // The bracketed alternative lets an IPv6 host contain colons: "u:p@[::1]:8080" gives "u", "p",
    // "[::1]" and "8080".
    std::regex authority{R"((?:([^@:]*)(?::([^@]*))?@)?(\[[^\]]*\]|[^\[:]*)(?::(\d*))?)",
                         std::regex::ECMAScript};
};

// Compiled once, thread-safe (static local initialisation), kept for the life of the process.
const UriPatterns& uriPatterns()
{
    static const UriPatterns patterns;
    return patterns;
}

} // namespace

Uri::Uri(Uri&& other) noexcept
{
    *this = std::move(other);
}

Uri& Uri::operator=(Uri&& other) noexcept
{
    // Without this check a self-move would empty the strings through the clears below.
    if (this == &other)
        return *this;
    valid = std::exchange(other.valid, false);
    secure = std::exchange(other.secure, false);
    authorityPresent = std::exchange(other.authorityPresent, false);
    customPort = std::exchange(other.customPort, false);
    port = std::exchange(other.port, uint16_t{0});
    scheme = std::move(other.scheme);
    username = std::move(other.username);
    password = std::move(other.password);
    host = std::move(other.host);
    bareHost = std::move(other.bareHost);
    authority = std::move(other.authority);
    requestTarget = std::move(other.requestTarget);
    path = std::move(other.path);
    query = std::move(other.query);
    fragment = std::move(other.fragment);
    // A moved-from string has unspecified contents; clearing is what guarantees an empty source.
    other.scheme.clear();
    other.username.clear();
    other.password.clear();
    other.host.clear();
    other.bareHost.clear();
    other.authority.clear();
    other.requestTarget.clear();
    other.path.clear();
    other.query.clear();
    other.fragment.clear();
    return *this;
}

Uri Uri::parse(const char* text, size_t length)
{
    Uri uri;
    if (text == nullptr || length == 0)
    {
        AXLOGE("{}Empty URI is invalid!\n");
        return uri;
    }
    // The regular-expression engine recurses per character: a long text (a Location header
    // from any server) would exhaust the stack. 8000 bytes is the length HTTP asks every
    // recipient to support.
    if (length > kUriMaxLength)
    {
        AXLOGE("{}Invalid URI: {} bytes, longer than {}\n", length, kUriMaxLength);
        return uri;
    }
    const std::string original(text, length);
    std::string work = original;
    const bool schemeGiven = work.find("://") != std::string::npos;
    if (!schemeGiven)
        work.insert(0, "abc://");

    const UriPatterns& patterns = uriPatterns();
    std::smatch urlMatch;
    if (!std::regex_match(work, urlMatch, patterns.url))
    {
        AXLOGE("{}Invalid URI: {}\n", original);
        return uri;
    }

    // smatch holds iterators into the string it matched, so each stage works on a named string
    // that outlives its match.
    const std::string hierarchical = urlMatch[2].str();
    std::smatch hierMatch;
    if (std::regex_match(hierarchical, hierMatch, patterns.hierarchical))
    {
        const std::string authorityText = hierMatch[1].str();
        std::smatch authMatch;
        if (!std::regex_match(authorityText, authMatch, patterns.authority))
        {
            AXLOGE("{}Invalid URI authority: {}\n", authorityText);
            return uri;
        }
        const std::string digits = authMatch[4].str();
        // Without digits port stays 0, which the steps below treat as not given.
        if (!digits.empty())
        {
            // Only the low 16 bits are kept; accumulate modulo 2^16 so long digit runs cannot overflow.
            uint32_t value = 0;
            for (char c : digits)
                value = (value * 10u + static_cast<uint32_t>(c - '0')) & 0xFFFFu;
            uri.port = static_cast<uint16_t>(value);
        }
        uri.authorityPresent = true;
        uri.username = authMatch[1].str();
        uri.password = authMatch[2].str();
        uri.host = authMatch[3].str();
        uri.path = hierMatch[2].str();
    }
    else
    {
        uri.path = hierarchical;
    }
    uri.query = urlMatch[3].str();
    uri.fragment = urlMatch[4].str();
    uri.valid = true;

    if (!uri.username.empty() || !uri.password.empty())
    {
        uri.authority = uri.username;
        if (!uri.password.empty())
            uri.authority.append(":").append(uri.password);
        uri.authority.append("@");
    }
    uri.authority.append(uri.host);
    if (uri.port != 0)
        uri.authority.append(":").append(std::to_string(uri.port));

    // A request line needs a target, so a URL without a path asks for "/".
    if (uri.path.empty())
        uri.path = "/";
    uri.requestTarget = uri.path;
    if (!uri.query.empty())
        uri.requestTarget.append("?").append(uri.query);
    if (!uri.fragment.empty())
        uri.requestTarget.append("#").append(uri.fragment);

    // Strips the brackets of an IPv6 literal: "[::1]" gives "::1".
    if (!uri.host.empty() && uri.host.front() == '[')
        uri.bareHost = uri.host.size() >= 2 ? uri.host.substr(1, uri.host.size() - 2) : std::string();
    else
        uri.bareHost = uri.host;

    if (schemeGiven)
    {
        uri.scheme = urlMatch[1].str();
        // The lambda takes unsigned char because std::tolower is undefined for negative values
        // other than EOF.
        std::transform(uri.scheme.begin(), uri.scheme.end(), uri.scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // For https, a missing port becomes 443 with customPort false, while 8443 is kept with
        // customPort true.
        auto applyDefault = [&uri](uint16_t defaultPort)
        {
            if (uri.port == 0)
                uri.port = defaultPort;
            uri.customPort = uri.port != defaultPort;
        };
        if (uri.scheme == "https" || uri.scheme == "wss")
        {
            uri.secure = true;
            applyDefault(443);
        }
        else if (uri.scheme == "http" || uri.scheme == "ws")
            applyDefault(80);
        else if (uri.scheme == "ftp")
            applyDefault(21);
    }
    else
    {
        // Without a scheme there is no default to compare with, so any nonzero port counts as
        // custom.
        uri.customPort = uri.port != 0;
    }
    return uri;
}

} // namespace ax::network
