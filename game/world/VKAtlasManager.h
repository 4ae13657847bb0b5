#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

class AtlasInfo;

// The loaded atlases that are not animation sheets, by name, with the bytes of their textures.
//
// - One instance, from GetInstance until DestroyInstance; main thread only.
// - AddAtlas takes the entry's reference over. An entry of a name already held replaces the
//   one before it, which is destroyed (the same entry again changes nothing). A map-layer atlas
//   starts pinned for 15 s; once unpinned and idle for more than 15 s the "AtlasCheck" tick
//   (every second) frees it: at most 3 every 90 s while the textures stay under memoryLimit, 12
//   a second above it. Freeing takes its frames and texture out of the engine caches and clears
//   the loader's loaded mark.
// - Other atlases leave only through ReleaseAll and DestroyInstance.
class VKAtlasManager
{
public:
    // Seconds of the system clock; tests set their own before the first GetInstance.
    using Clock = std::function<int64_t()>;
    static void SetClock(Clock clock);

    static VKAtlasManager* GetInstance();
    // Does nothing when no instance exists.
    static void DestroyInstance();

    // Always false; a null entry is ignored.
    bool AddAtlas(const std::string& name, AtlasInfo* entry);
    // Destroys every entry without touching the engine caches; true.
    bool ReleaseAll();
    // Writes "textureinfo.txt" in the writable folder.
    void PrintUseInfo();

    void setMemoryLimit(int64_t limit) { memoryLimit = limit; }
    int64_t getMapAtlasBytes() const { return mapAtlasBytes; }
    int64_t getPlistAtlasBytes() const { return plistAtlasBytes; }
    const std::set<std::string>& getLargePlistAtlases() const { return largePlistAtlases; }
    const std::map<std::string, AtlasInfo*>& getMapAtlases() const { return mapAtlases; }
    const std::map<std::string, AtlasInfo*>& getPlistAtlases() const { return plistAtlases; }

private:
    VKAtlasManager();
    ~VKAtlasManager();

    void tick(float dt);
    void checkMapAtlases(size_t limit, int64_t now);

    uint32_t lastCheckTime = 0;
    std::set<std::string> largePlistAtlases;
    std::map<std::string, AtlasInfo*> plistAtlases;
    std::map<std::string, AtlasInfo*> mapAtlases;
    // 64-bit sums: many large textures would pass 32 bits.
    int64_t plistAtlasBytes = 0;
    int64_t mapAtlasBytes = 0;
    int64_t memoryLimit = 314572800;
};
