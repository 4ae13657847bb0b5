#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct addrinfo;

// The process-wide cache from host name to the system resolver's address list, with a
// reference count per host.
//
// - Resolve takes one reference on success; the list stays owned by the cache and valid
//   until the caller's matching Release drops the last reference.
// - Entries never expire; names are compared byte for byte.
// - Any thread; resolutions through the cache run one after the other.
class DnsCache
{
public:
    // The resolver behind the cache (getaddrinfo by default); what it returns is freed
    // with freeaddrinfo. Tests install one that fails at once instead of waiting on DNS.
    using ResolveFunction = int (*)(const char* host, const addrinfo* hints, addrinfo** result);

    static DnsCache& GetInstance();

    const addrinfo* Resolve(const std::string& host);
    bool Release(const std::string& host);

    // The host's reference count; 0 when it has no entry.
    int32_t ReferenceCount(const std::string& host);

    static void SetResolveFunction(ResolveFunction function);

private:
    DnsCache() = default;

    struct Entry
    {
        std::string host;
        addrinfo* list;
        int32_t references;
    };

    std::vector<Entry> _entries;
    std::recursive_mutex _mutex;
};
