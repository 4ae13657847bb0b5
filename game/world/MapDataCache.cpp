/*
 * Holds map files' bytes by name in one instance that is made on first use. Put moves a buffer in,
 * Get lends a pointer to it, and KeepOnly drops every other name.
 */
#include "game/world/MapDataCache.h"

#include "game/resources/VKResourceMgr.h"

namespace
{

MapDataCache* mapDataCacheInstance = nullptr;

} // namespace

MapDataCache* MapDataCache::GetInstance()
{
    if (!mapDataCacheInstance)
        mapDataCacheInstance = new MapDataCache();
    return mapDataCacheInstance;
}

void MapDataCache::DestroyInstance()
{
    delete mapDataCacheInstance;
    mapDataCacheInstance = nullptr;
}

bool MapDataCache::Put(const std::string& name, ax::Data& data)
{
    auto [entry, inserted] = _entries.try_emplace(name);
    if (!inserted)
        return false;
    // The new entry is empty, so the swap hands that emptiness back to the caller and copies no
    // bytes.
    entry->second.swap(data);
    return true;
}

ax::Data* MapDataCache::Get(const std::string& name)
{
    auto found = _entries.find(name);
    return found == _entries.end() ? nullptr : &found->second;
}

void MapDataCache::KeepOnly(const std::string& name)
{
    for (auto it = _entries.begin(); it != _entries.end();)
    {
        if (it->first == name)
        {
            ++it;
            continue;
        }
        // The key is read before erase destroys it.
        VKResourceMgr::SetAtlasLoadIfExists(it->first, false);
        it = _entries.erase(it);
    }
}
