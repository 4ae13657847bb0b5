/*
 * Hands out resolver results from one locked table. Resolve searches the table and, on a miss,
 * calls the installed resolver and stores its list with one reference; Release counts down and
 * frees the list at zero. The mutex guards the table, while the resolver pointer is a separate
 * atomic that can be swapped without it.
 */
#include "game/net/DnsCache.h"

#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <exception>

namespace
{

int dnsCacheSystemResolve(const char* host, const addrinfo* hints, addrinfo** result)
{
    return ::getaddrinfo(host, nullptr, hints, result);
}

std::atomic<DnsCache::ResolveFunction> dnsCacheResolver{&dnsCacheSystemResolve};

} // namespace

DnsCache& DnsCache::GetInstance()
{
    // Never destroyed: sockets may resolve while the process exits.
    static DnsCache* instance = new DnsCache();
    return *instance;
}

const addrinfo* DnsCache::Resolve(const std::string& host)
{
    if (host.empty())
        return nullptr;
    std::lock_guard lock(_mutex);
    for (Entry& entry : _entries)
    {
        if (entry.host == host)
        {
            ++entry.references;
            return entry.list;
        }
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // Runs under the lock, so two threads asking for the same new host cannot both add an entry. A
    // failure is not stored, so the next call asks the resolver again.
    if (dnsCacheResolver.load()(host.c_str(), &hints, &list) != 0 || list == nullptr)
        return nullptr;
    try
    {
        _entries.push_back(Entry{host, list, 1});
    }
    catch (const std::exception&)
    {
        ::freeaddrinfo(list);
        throw;
    }
    return list;
}

bool DnsCache::Release(const std::string& host)
{
    std::lock_guard lock(_mutex);
    for (auto it = _entries.begin(); it != _entries.end(); ++it)
    {
        if (it->host != host)
            continue;
        if (--it->references <= 0)
        {
            ::freeaddrinfo(it->list);
            _entries.erase(it);
        }
        // Returning here matters: erase has invalidated the iterator that the loop would advance.
        return true;
    }
    return false;
}

int32_t DnsCache::ReferenceCount(const std::string& host)
{
    std::lock_guard lock(_mutex);
    for (const Entry& entry : _entries)
        if (entry.host == host)
            return entry.references;
    return 0;
}

void DnsCache::SetResolveFunction(ResolveFunction function)
{
    dnsCacheResolver.store(function != nullptr ? function : &dnsCacheSystemResolve);
}
