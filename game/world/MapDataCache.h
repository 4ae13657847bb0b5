#pragma once

#include "engine/base/Data.h"

#include <string>
#include <unordered_map>

// Map files' bytes from the loader until the map node reads them.
//
// - One instance, from GetInstance until DestroyInstance. Main thread only.
// - Put never replaces: the first bytes under a name stay until KeepOnly removes them.
// - A pointer from Get stays valid until its entry is removed.
// - KeepOnly clears the resource manager's loaded mark of every name it drops, so the map
//   can be loaded again.
class MapDataCache
{
public:
    static MapDataCache* GetInstance();
    static void DestroyInstance();

    // Takes data's buffer over (leaving data empty); false, with data untouched, when the
    // name is already held.
    bool Put(const std::string& name, ax::Data& data);
    ax::Data* Get(const std::string& name);
    void KeepOnly(const std::string& name);

private:
    MapDataCache() = default;
    ~MapDataCache() = default;

    std::unordered_map<std::string, ax::Data> _entries;
};
