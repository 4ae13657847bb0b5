/*
 * Keeps one frame count per atlas name, where a recorded 0 and a name never recorded read the
 * same.
 */
#include "game/world/VKPlistFramesCache.h"

namespace
{

VKPlistFramesCache* plistFramesCacheInstance = nullptr;

} // namespace

VKPlistFramesCache* VKPlistFramesCache::GetInstance()
{
    if (!plistFramesCacheInstance)
        plistFramesCacheInstance = new VKPlistFramesCache();
    return plistFramesCacheInstance;
}

void VKPlistFramesCache::DestroyInstance()
{
    delete plistFramesCacheInstance;
    // Resetting the pointer lets a later GetInstance start over with no counts.
    plistFramesCacheInstance = nullptr;
}

bool VKPlistFramesCache::AddFramesCache(const std::string& name, int32_t count)
{
    _counts[name] = count;
    return true;
}

int32_t VKPlistFramesCache::GetFramesCount(const std::string& name) const
{
    // Unlike operator[], find adds no entry for an unknown name.
    auto found = _counts.find(name);
    return found == _counts.end() ? 0 : found->second;
}
