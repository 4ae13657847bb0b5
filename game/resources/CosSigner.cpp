/*
 * Builds COS authorization strings and the presigned GET addresses that carry them. presignGetUrl
 * takes the start time from signedUrlNow and calls sign, which filters the headers, flattens
 * headers and parameters into sorted lists, hashes the resulting request text and signs that hash
 * with a key derived from the secret and the validity window. The Sha1 class and the free
 * functions at the end supply the hashing, encoding and case folding for these steps.
 */
#include "game/resources/CosSigner.h"

#include "platform/osskit/OssKit.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string_view>

namespace
{

// Entries must be lower case, because selectSignedHeaders lower-cases a header's name before
// looking it up. The views point at string literals, so they stay valid for the whole run.
const std::unordered_set<std::string_view>& cosSignedHeaderNames()
{
    static const std::unordered_set<std::string_view> names{"cache-control",
                                                            "content-disposition",
                                                            "content-encoding",
                                                            "content-length",
                                                            "content-md5",
                                                            "content-type",
                                                            "expect",
                                                            "expires",
                                                            "host",
                                                            "if-match",
                                                            "if-modified-since",
                                                            "if-none-match",
                                                            "if-unmodified-since",
                                                            "origin",
                                                            "range",
                                                            "transfer-encoding",
                                                            "pic-operations"};
    return names;
}

} // namespace

std::string CosSigner::presignGetUrl(std::string_view url, const StorageConfig& config)
{
    const vorn::osskit::Url parts = vorn::osskit::parseUrl(url);
    const auto start = static_cast<uint64_t>(signedUrlNow());
    const uint64_t end = start + kSignedUrlValidity;
    // No headers or parameters are signed, so both lists in the result are empty. The path signed
    // here must be the very one placed in the address below.
    const std::string auth = sign(config.keyId, config.keySecret, "GET", parts.path, {}, {}, start, end, {});
    return parts.scheme + "://" + parts.host + parts.path + "?" + auth;
}

std::string CosSigner::sign(std::string_view secretId, std::string_view secretKey, std::string_view method,
                            std::string_view path, const KeyValues& headers, const KeyValues& params,
                            uint64_t start, uint64_t end, const Excluded& excluded)
{
    if (secretId.empty() || secretKey.empty())
        return {};
    // A start of 1000 and an end of 1600 give "1000;1600". The same text derives the signing key,
    // enters the string to sign and fills both time fields, so the four uses have to agree.
    const std::string keyTime = uint64ToDecimal(start) + ";" + uint64ToDecimal(end);
    const KeyValues signedHeaders = selectSignedHeaders(headers, excluded);
    // Parameter keys are percent-encoded while header keys are only lower-cased; the values of
    // both are encoded.
    const auto [urlParamList, paramString] = buildKeyLists(params, true, true, false);
    const auto [headerList, headerString] = buildKeyLists(signedHeaders, false, true, false);

    // Four lines, each closed by a newline even when its content is empty: a GET of "/a" without
    // parameters or headers gives "get\n/a\n\n\n".
    std::string request = toLowerAscii(method);
    request += '\n';
    request += path.empty() ? std::string_view("/") : path;
    request += '\n';
    request += paramString;
    request += '\n';
    request += headerString;
    request += '\n';

    Sha1 digest;
    digest.update(request);
    const std::string stringToSign = "sha1\n" + keyTime + "\n" + digest.final() + "\n";
    // The first HMAC's hex text, not its raw bytes, is the key of the second. Note the argument
    // order: data first, key second.
    const std::string signKey = toLowerAscii(hmacSha1Hex(keyTime, secretKey));
    const std::string signature = toLowerAscii(hmacSha1Hex(stringToSign, signKey));

    std::string out = "q-sign-algorithm=sha1&q-ak=";
    out += secretId;
    out += "&q-sign-time=" + keyTime + "&q-key-time=" + keyTime + "&q-header-list=" + headerList +
           "&q-url-param-list=" + urlParamList + "&q-signature=" + signature;
    return out;
}

std::pair<std::string, std::string> CosSigner::buildKeyLists(const KeyValues& map, bool encodeKeys,
                                                             bool encodeValues, bool lowerValues)
{
    KeyValues transformed;
    for (const auto& [key, value] : map)
    {
        std::string k = toLowerAscii(encodeKeys ? urlEncodeComponent(key) : key);
        std::string v = encodeValues ? urlEncodeComponent(value) : value;
        if (lowerValues)
            v = toLowerAscii(v);
        // A second map is needed because the transformation can change the order: keys "B" and "a"
        // come out as "a;b". Keys that become equal merge, and the later one in the source map
        // wins, so "host" overrides "Host".
        transformed[std::move(k)] = std::move(v);
    }
    std::pair<std::string, std::string> lists;
    for (const auto& [key, value] : transformed)
    {
        if (!lists.first.empty())
        {
            lists.first += ';';
            lists.second += '&';
        }
        lists.first += key;
        lists.second += key + "=" + value;
    }
    return lists;
}

CosSigner::KeyValues CosSigner::selectSignedHeaders(const KeyValues& headers, const Excluded& excluded)
{
    KeyValues selected;
    for (const auto& [key, value] : headers)
    {
        // Exclusions match the name exactly as spelled in the headers, before any lower-casing.
        if (excluded.count(key))
            continue;
        // The prefixes are tested on the name as written: "X-Cos-Meta" is not signed.
        const std::string_view name(key);
        if (cosSignedHeaderNames().count(toLowerAscii(key)) || name.starts_with("x-cos") ||
            name.starts_with("x-ci"))
            selected.emplace(key, value);
    }
    return selected;
}

// The result is empty when OpenSSL reports a failure.
std::string hmacSha1Hex(std::string_view data, std::string_view key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &size))
        return {};
    return vorn::osskit::hexEncode(digest, size);
}

// The OSS kit's encoder serves all three providers; COS keeps "/" encoded too.
std::string urlEncodeComponent(std::string_view text)
{
    return vorn::osskit::percentEncode(text, false);
}

std::string toLowerAscii(std::string_view text)
{
    return vorn::osskit::lowerAscii(text);
}

std::string uint64ToDecimal(uint64_t value)
{
    return std::to_string(value);
}

// Ready for update as soon as it is constructed. If the context could not be allocated, init and
// update do nothing and final returns an empty string.
Sha1::Sha1() : _context(EVP_MD_CTX_new())
{
    init();
}

Sha1::~Sha1()
{
    EVP_MD_CTX_free(_context);
}

// Starts a new digest and discards what was hashed before; call it after final to use the object
// again.
void Sha1::init()
{
    if (_context)
        EVP_DigestInit_ex(_context, EVP_sha1(), nullptr);
}

// May be called repeatedly: "ab" followed by "c" hashes the same as "abc".
void Sha1::update(std::string_view bytes)
{
    if (_context)
        EVP_DigestUpdate(_context, bytes.data(), bytes.size());
}

// Ends the digest, so no further update may follow without an init.
std::string Sha1::final()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!_context || !EVP_DigestFinal_ex(_context, digest, &size))
        return {};
    return vorn::osskit::hexEncode(digest, size);
}
