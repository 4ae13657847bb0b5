#include "platform/osskit/OssKit.h"

#include "engine/base/Log.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <ctime>

namespace vorn::osskit
{

namespace
{

std::string ossHmacSha256(std::string_view key, std::string_view data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &size))
        return {};
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string ossSha256Hex(std::string_view data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return hexEncode(digest, sizeof digest);
}

// "%Y%m%dT%H%M%SZ" in UTC; empty when the time has no calendar form.
std::string ossIsoTime(int64_t seconds)
{
    const time_t time = static_cast<time_t>(seconds);
    std::tm parts{};
    if (!gmtime_r(&time, &parts))
        return {};
    char text[32];
    const size_t size = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return std::string(text, size);
}

} // namespace

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string hexEncode(const unsigned char* bytes, size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

Url parseUrl(std::string_view url)
{
    Url parts;
    const size_t schemeEnd = url.find("://");
    if (schemeEnd != std::string_view::npos)
    {
        parts.scheme = lowerAscii(url.substr(0, schemeEnd));
        url.remove_prefix(schemeEnd + 3);
    }
    const size_t authorityEnd = url.find_first_of("/?#");
    std::string_view authority = url.substr(0, authorityEnd);
    std::string_view rest =
        authorityEnd == std::string_view::npos ? std::string_view() : url.substr(authorityEnd);

    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    const size_t colon = authority.find(':');
    if (colon != std::string_view::npos)
    {
        const std::string_view digits = authority.substr(colon + 1);
        int32_t port = 0;
        bool valid = !digits.empty() && digits.size() <= 5;
        for (const char c : digits)
        {
            if (c < '0' || c > '9')
            {
                valid = false;
                break;
            }
            port = port * 10 + (c - '0');
        }
        if (valid && port <= 65535)
            parts.port = port;
        authority = authority.substr(0, colon);
    }
    parts.host = lowerAscii(authority);

    const size_t fragment = rest.find('#');
    if (fragment != std::string_view::npos)
    {
        parts.fragment = rest.substr(fragment + 1);
        rest = rest.substr(0, fragment);
    }
    const size_t query = rest.find('?');
    if (query != std::string_view::npos)
    {
        parts.query = rest.substr(query + 1);
        rest = rest.substr(0, query);
    }
    parts.path = rest.empty() ? std::string("/") : std::string(rest);
    return parts;
}

std::string percentEncode(std::string_view text, bool keepSlash)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/'))
        {
            out.push_back(c);
            continue;
        }
        out.push_back('%');
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

std::string buildQuery(const std::map<std::string, std::string>& parameters)
{
    // Encoding can change the order of the names, so sort what is written.
    std::map<std::string, std::string> encoded;
    for (const auto& [name, value] : parameters)
        encoded.emplace(percentEncode(name, false), percentEncode(value, false));
    std::string out;
    for (const auto& [name, value] : encoded)
    {
        if (!out.empty())
            out.push_back('&');
        out += name;
        if (!value.empty())
        {
            out.push_back('=');
            out += value;
        }
    }
    return out;
}

SimpleCredentialsProvider::SimpleCredentialsProvider(std::string accessKeyId, std::string accessKeySecret,
                                                     std::string securityToken)
    : _credentials{std::move(accessKeyId), std::move(accessKeySecret), std::move(securityToken)}
{
}

void presignV4Get(const Credentials& credentials, const PresignRequest& request,
                  std::map<std::string, std::string>& parameters)
{
    if (!credentials.securityToken.empty())
        AXLOGW("{}osskit::presignV4Get: a security token is not signed here; the address goes without it\n");
    const std::string dateTime = ossIsoTime(request.requestTime);
    const std::string date = dateTime.substr(0, 8);
    const std::string scope = date + "/" + request.region + "/" + request.product + "/aliyun_v4_request";

    std::map<std::string, std::string> signedParameters{
        {"x-oss-signature-version", "OSS4-HMAC-SHA256"},
        {"x-oss-credential", credentials.accessKeyId + "/" + scope},
        {"x-oss-date", dateTime},
        {"x-oss-expires", std::to_string(request.expiryTime - request.requestTime)}};

    std::string canonical = "GET\n/";
    canonical += request.bucket;
    canonical += '/';
    canonical += percentEncode(request.key, true);
    canonical += '\n';
    canonical += buildQuery(signedParameters);
    canonical += "\n\n\nUNSIGNED-PAYLOAD";

    const std::string toSign =
        "OSS4-HMAC-SHA256\n" + dateTime + "\n" + scope + "\n" + ossSha256Hex(canonical);

    std::string key = ossHmacSha256("aliyun_v4" + credentials.accessKeySecret, date);
    key = ossHmacSha256(key, request.region);
    key = ossHmacSha256(key, request.product);
    key = ossHmacSha256(key, "aliyun_v4_request");
    const std::string signature = ossHmacSha256(key, toSign);

    signedParameters.emplace(
        "x-oss-signature",
        hexEncode(reinterpret_cast<const unsigned char*>(signature.data()), signature.size()));
    for (auto& [name, value] : signedParameters)
        parameters[name] = std::move(value);
}

} // namespace vorn::osskit
