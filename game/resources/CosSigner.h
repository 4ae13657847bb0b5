#pragma once

#include "game/resources/StorageConfig.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

struct evp_md_ctx_st;

// Tencent Cloud COS request signatures ("q-sign-algorithm=sha1") and the presigned GET
// address built from one. Stateless: every call works on its own values.
class CosSigner
{
public:
    using KeyValues = std::map<std::string, std::string>;
    using Excluded = std::unordered_set<std::string>;

    // The address without port, user information, query and fragment, "?" and the
    // authorization of a GET valid from now for kSignedUrlValidity seconds.
    static std::string presignGetUrl(std::string_view url, const StorageConfig& config);

    // The authorization string; empty when the secret id or key is empty. The path is
    // signed byte for byte as given.
    static std::string sign(std::string_view secretId, std::string_view secretKey, std::string_view method,
                            std::string_view path, const KeyValues& headers, const KeyValues& params,
                            uint64_t start, uint64_t end, const Excluded& excluded);

    // The ";"-joined lower-cased keys and the "&"-joined key=value pairs, in byte order of
    // the transformed keys.
    static std::pair<std::string, std::string> buildKeyLists(const KeyValues& map, bool encodeKeys,
                                                             bool encodeValues, bool lowerValues);

    static KeyValues selectSignedHeaders(const KeyValues& headers, const Excluded& excluded);
};

// HMAC-SHA1 of data under key as 40 lower-case hex digits.
std::string hmacSha1Hex(std::string_view data, std::string_view key);
// Letters, digits and "-", "_", ".", "~" copied; every other byte "%XX" in upper case.
std::string urlEncodeComponent(std::string_view text);
std::string toLowerAscii(std::string_view text);
std::string uint64ToDecimal(uint64_t value);

class Sha1
{
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    void init();
    void update(std::string_view bytes);
    // 40 lower-case hex digits.
    std::string final();

private:
    evp_md_ctx_st* _context;
};
