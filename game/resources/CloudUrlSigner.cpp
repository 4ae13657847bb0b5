#include "game/resources/CloudUrlSigner.h"

#include "engine/base/Log.h"

#include <cctype>

CloudUrlSigner* CloudUrlSigner::getInstance()
{
    static CloudUrlSigner instance;
    return &instance;
}

std::string CloudUrlSigner::hostOf(std::string_view address)
{
    const size_t scheme = address.find("://");
    if (scheme != std::string_view::npos)
        address.remove_prefix(scheme + 3);
    const size_t end = address.find_first_of("/?#");
    address = address.substr(0, end);
    const size_t at = address.rfind('@');
    if (at != std::string_view::npos)
        address.remove_prefix(at + 1);
    const size_t colon = address.find(':');
    address = address.substr(0, colon);
    std::string host(address);
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

void CloudUrlSigner::addConfig(const Config& config)
{
    const std::string host = hostOf(config.domain);
    if (host.empty())
    {
        AXLOGW("{}CloudUrlSigner: a storage configuration without a host in its domain is not filed\n");
        return;
    }
    std::lock_guard lock(_mutex);
    _configs[host] = config;
}

std::optional<CloudUrlSigner::Config> CloudUrlSigner::findConfig(std::string_view host) const
{
    std::lock_guard lock(_mutex);
    const auto found = _configs.find(hostOf(host));
    if (found == _configs.end())
        return std::nullopt;
    return found->second;
}

std::string CloudUrlSigner::sign(std::string_view url) const
{
    const std::string host = hostOf(url);
    bool known;
    {
        std::lock_guard lock(_mutex);
        known = _configs.find(host) != _configs.end();
    }
    if (known)
        AXLOGW(
            "{}CloudUrlSigner::sign: signing for the storage of \"{}\" is not available; the address stays "
            "unsigned\n",
            host);
    return std::string(url);
}
