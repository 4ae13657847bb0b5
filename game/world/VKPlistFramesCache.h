#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

// How many frames each loaded atlas holds: the loader records it, the animation manager and
// scripts read it. One instance, from GetInstance until DestroyInstance; main thread only.
class VKPlistFramesCache
{
public:
    static VKPlistFramesCache* GetInstance();
    static void DestroyInstance();

    // Replaces an earlier count; always true.
    bool AddFramesCache(const std::string& name, int32_t count);
    // 0 for a name never recorded.
    int32_t GetFramesCount(const std::string& name) const;

private:
    VKPlistFramesCache() = default;
    ~VKPlistFramesCache() = default;

    std::unordered_map<std::string, int32_t> _counts;
};
