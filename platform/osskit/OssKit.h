#pragma once

// Stands in for the parts of the AlibabaCloud OSS kit that the download signing uses: its URL
// parser, its percent-encoder, its query-string builder and the presign operation of its
// version-4 signer, with a simple credentials provider.
//
// Keeps: the parser splits scheme, user information, host, port, path, query and fragment as
// the signer's callers expect (scheme and host lower-cased, path "/" when absent); the
// encoder copies letters, digits and "-", ".", "_", "~", writes a blank as "%20" and every
// other byte as "%XX" in upper case, and keeps "/" only when asked; the query builder writes
// its parameters in ascending byte order of their encoded names. The presign is OSS V4
// ("OSS4-HMAC-SHA256") for GET, with the payload unsigned.
//
// LIMITATIONS: no security token and no additional signed headers; GET only. IPv6 literals
// in brackets and international domain names are not parsed; no other method is signed.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vorn::osskit
{

struct Url
{
    std::string scheme;
    std::string host;
    // -1 when the address names no port (or a ":" without a decimal port up to 65535).
    int32_t port = -1;
    std::string path;
    std::string query;
    std::string fragment;
};

// Never fails: every text gives some parts, missing ones empty.
Url parseUrl(std::string_view url);

std::string percentEncode(std::string_view text, bool keepSlash);

// A copy with A-Z replaced by a-z; other bytes unchanged.
std::string lowerAscii(std::string_view text);
// Two lower-case hex digits per byte.
std::string hexEncode(const unsigned char* bytes, size_t size);

// Encoded name "=" encoded value, or the encoded name alone for an empty value, joined by "&".
std::string buildQuery(const std::map<std::string, std::string>& parameters);

struct Credentials
{
    std::string accessKeyId;
    std::string accessKeySecret;
    std::string securityToken;
};

class SimpleCredentialsProvider
{
public:
    SimpleCredentialsProvider(std::string accessKeyId, std::string accessKeySecret,
                              std::string securityToken);
    const Credentials& getCredentials() const { return _credentials; }

private:
    Credentials _credentials;
};

struct PresignRequest
{
    std::string product;
    std::string region;
    std::string bucket;
    std::string key;
    // Unix seconds.
    int64_t requestTime = 0;
    int64_t expiryTime = 0;
};

// Adds the five query parameters of a presigned GET to `parameters`. A request whose
// credentials carry a security token is signed without it (see LIMITATIONS) and logs a line.
void presignV4Get(const Credentials& credentials, const PresignRequest& request,
                  std::map<std::string, std::string>& parameters);

} // namespace vorn::osskit
