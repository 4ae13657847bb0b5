#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The process-wide registry of object-storage configurations, filed by the host of their
// domain, that signs download addresses for their storage provider.
//
// LIMITATIONS: the providers' signing is not built yet: sign returns the address as it
// is, with one log line naming the host whose configuration would have signed it.
class CloudUrlSigner
{
public:
    struct Config
    {
        std::string driver;
        std::string keyId;
        std::string keySecret;
        std::string bucket;
        std::string domain;
        std::string region;
    };

    static CloudUrlSigner* getInstance();

    // Files the configuration under the host of its domain (scheme, port, path and letter
    // case do not count), replacing one filed earlier for that host. A domain without a
    // host is refused with a log line.
    void addConfig(const Config& config);
    // The configuration filed for the host, if any.
    std::optional<Config> findConfig(std::string_view host) const;
    std::string sign(std::string_view url) const;

    // The host of an address or a bare domain, in lower case; "" when there is none.
    static std::string hostOf(std::string_view address);

private:
    mutable std::mutex _mutex;
    std::map<std::string, Config, std::less<>> _configs;
};
