#pragma once

#include "game/resources/StorageConfig.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The process-wide registry of object-storage configurations, filed by the host of their
// domain, that signs download addresses for their storage provider.
//
// - Configurations are added at start-up, before any address is signed; sign only reads.
// - sign picks the provider by the configuration's driver: "qiniu", "tencent", anything else
//   Alibaba Cloud OSS. An address on a host without configuration comes back as it is.
// - Every signed address is valid for signedUrlValidity seconds from the time source's now.
// - Nothing is logged while signing: the addresses carry signatures.
class CloudUrlSigner
{
public:
    using Config = StorageConfig;

    static constexpr int64_t signedUrlValidity = kSignedUrlValidity;

    static CloudUrlSigner* getInstance();

    // Files the configuration under the host of its domain (scheme, port, path and letter
    // case do not count), replacing one filed earlier for that host. A domain without a
    // host is refused with a log line.
    void addConfig(const Config& config);
    // The configuration filed for the host, if any.
    std::optional<Config> findConfig(std::string_view host) const;
    std::string sign(std::string_view url) const;

    // Qiniu's private download address: the address without port, user information, query
    // and fragment, "?e=" deadline and "&token=" key id ":" URL-safe Base64 of the HMAC-SHA1.
    static std::string signQiniu(std::string_view url, const Config& config);

    // The host of an address or a bare domain, in lower case; "" when there is none.
    static std::string hostOf(std::string_view address);

    // The signers' wall clock (signedUrlNow), which tests pin. Null restores the system clock.
    using TimeSource = SignedUrlTimeSource;
    static void setTimeSource(TimeSource source) { setSignedUrlTimeSource(source); }
    static int64_t now() { return signedUrlNow(); }

private:
    mutable std::mutex _mutex;
    std::map<std::string, Config, std::less<>> _configs;
};

// RFC 4648 Base64, standard alphabet, padded with "=".
std::string base64Encode(std::string_view bytes);
