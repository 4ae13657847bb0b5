/*
 * Files loaded atlases by name in two maps, map-layer ones and the rest, and keeps a running byte
 * total for each. A one-second tick compares the sum of the totals with the memory limit to choose
 * how often and how many map atlases may go, then walks them from pinned to idle to freed. The
 * manager owns one reference to an entry and a pin adds another, so a count of 1 marks an atlas
 * nobody else holds. Adding, replacing and freeing must each adjust the totals, or the tick picks
 * the wrong pace.
 */
#include "game/world/VKAtlasManager.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/TextureCache.h"
#include "game/resources/VKResourceMgr.h"
#include "game/world/AtlasInfo.h"

#include <fmt/format.h>

#include <ctime>
#include <vector>

namespace
{

VKAtlasManager* atlasManagerInstance = nullptr;
VKAtlasManager::Clock atlasManagerClock;

constexpr const char* kAtlasCheckKey = "AtlasCheck";
constexpr int64_t kAtlasPinSeconds = 15;
constexpr int64_t kAtlasUnhurriedSeconds = 90;
constexpr const char* kAtlasSeparator = "==================================\n";

int64_t atlasNow()
{
    return atlasManagerClock ? atlasManagerClock() : static_cast<int64_t>(std::time(nullptr));
}

void atlasAppendLines(std::string& report, const std::map<std::string, AtlasInfo*>& atlases)
{
    for (const auto& [name, entry] : atlases)
        report += fmt::format("{},ref={}\n", entry->name, entry->getReferenceCount());
}

} // namespace

void VKAtlasManager::SetClock(Clock clock)
{
    atlasManagerClock = std::move(clock);
}

VKAtlasManager* VKAtlasManager::GetInstance()
{
    if (!atlasManagerInstance)
        atlasManagerInstance = new VKAtlasManager();
    return atlasManagerInstance;
}

void VKAtlasManager::DestroyInstance()
{
    if (!atlasManagerInstance)
        return;
    // The global is cleared before the delete, so nothing reached from the destructor can pick up
    // the dying instance.
    VKAtlasManager* dying = atlasManagerInstance;
    atlasManagerInstance = nullptr;
    delete dying;
}

// Starting from the current time puts the first check under the limit 90 s after creation.
VKAtlasManager::VKAtlasManager() : lastCheckTime(static_cast<uint32_t>(atlasNow()))
{
    if (ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler())
        scheduler->scheduleForever([this](float dt) { tick(dt); }, this, 1.0f, false, kAtlasCheckKey);
}

VKAtlasManager::~VKAtlasManager()
{
    // The scheduled lambda holds this, so it must be removed, under the same key and target,
    // before the object goes.
    if (ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler())
        scheduler->unscheduleByKey(kAtlasCheckKey, this);
    // Entries go whatever their counts: whoever else still holds one outlives its use.
    for (auto& [name, entry] : mapAtlases)
        delete entry;
    for (auto& [name, entry] : plistAtlases)
        delete entry;
}

bool VKAtlasManager::AddAtlas(const std::string& name, AtlasInfo* entry)
{
    if (!entry)
        return false;
    // A name loaded again (its loaded mark cleared) replaces the entry before it, whose frames
    // the sprite-frame cache has just swapped for the new ones: the old entry goes as ReleaseAll
    // drops one.
    for (auto* atlases : {&mapAtlases, &plistAtlases})
    {
        const auto found = atlases->find(name);
        if (found == atlases->end())
            continue;
        AtlasInfo* old = found->second;
        // The same entry under the same name stays as it is: going on would delete the object
        // being added.
        if (old == entry)
            return false;
        (atlases == &mapAtlases ? mapAtlasBytes : plistAtlasBytes) -= old->GetTextureBytes();
        atlases->erase(found);
        // The name is read from the old entry, so this has to precede the delete.
        largePlistAtlases.erase(old->name);
        delete old;
    }
    const uint32_t bytes = entry->GetTextureBytes();
    if (entry->isMapAtlas)
    {
        mapAtlases.emplace(name, entry);
        mapAtlasBytes += bytes;
        // This extra reference is the pin; checkMapAtlases gives it back once the atlas has had
        // its 15 s and shows no frame in use.
        entry->retain();
        entry->pinnedSince = atlasNow();
        entry->pinned = true;
        return false;
    }
    plistAtlases.emplace(name, entry);
    plistAtlasBytes += bytes;
    // Strictly above 2 MiB: an atlas of exactly 2097152 bytes is not listed.
    if (static_cast<float>(bytes) > 1048576 * 2.0f)
        largePlistAtlases.insert(entry->name);
    return false;
}

bool VKAtlasManager::ReleaseAll()
{
    for (auto& [name, entry] : mapAtlases)
        delete entry;
    for (auto& [name, entry] : plistAtlases)
        delete entry;
    mapAtlases.clear();
    plistAtlases.clear();
    largePlistAtlases.clear();
    mapAtlasBytes = 0;
    plistAtlasBytes = 0;
    return true;
}

void VKAtlasManager::PrintUseInfo()
{
    std::string report;
    if (ax::TextureCache* textures = ax::Director::getInstance()->getTextureCache())
        report = textures->getCachedTextureInfo();
    report += "\nmapatlas:\n";
    atlasAppendLines(report, mapAtlases);
    report += kAtlasSeparator;
    report += "plistatlas:\n";
    atlasAppendLines(report, plistAtlases);
    report += kAtlasSeparator;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    files->writeStringToFile(report, files->getWritablePath() + "textureinfo.txt");
}

void VKAtlasManager::tick(float)
{
    const int64_t now = atlasNow();
    const bool underLimit = mapAtlasBytes + plistAtlasBytes < memoryLimit;
    if (underLimit)
    {
        // With the last check at 1000, the tick at 1089 returns here and the one at 1090 walks the
        // atlases. Above the limit lastCheckTime is left alone.
        if (now - static_cast<int64_t>(lastCheckTime) < kAtlasUnhurriedSeconds)
            return;
        lastCheckTime = static_cast<uint32_t>(now);
    }
    // Non-map atlases are never pinned nor given an idle time, so a walk over them could
    // never choose one: they are left to ReleaseAll and DestroyInstance.
    checkMapAtlases(underLimit ? 3 : 12, now);
}

// Pins are also dropped and renewed here, so their timing follows the tick's pace. For an atlas
// added at 1000 and never used, checks every second unpin it at 1015 and free it at 1031, as the
// idle test is a strict "more than 15". With checks at 1090 and 1180 it is unpinned at the first
// and freed at the second.
void VKAtlasManager::checkMapAtlases(size_t limit, int64_t now)
{
    std::vector<AtlasInfo*> chosen;
    for (auto& [name, entry] : mapAtlases)
    {
        const bool inUse = entry->HasFrameInUse();
        if (entry->pinned)
        {
            if (now - entry->pinnedSince >= kAtlasPinSeconds && !inUse)
            {
                entry->idleSince = now;
                entry->release();
                if (entry->getReferenceCount() == 1)
                    entry->pinned = false;
            }
            continue;
        }
        if (inUse)
        {
            // An idle atlas drawn again is pinned anew, with a fresh 15 s.
            entry->retain();
            entry->pinnedSince = now;
            entry->pinned = true;
            continue;
        }
        if (chosen.size() < limit && entry->idleSince != 0 && entry->getReferenceCount() <= 1 &&
            now - entry->idleSince > kAtlasPinSeconds)
        {
            // The reference keeps the entry alive through the unloading below. Freeing waits for
            // the second loop because erasing here would break the walk over mapAtlases.
            entry->retain();
            chosen.push_back(entry);
        }
    }
    for (AtlasInfo* entry : chosen)
    {
        mapAtlasBytes -= entry->GetTextureBytes();
        VKResourceMgr::SetAtlasLoadIfExists(entry->name, false);
        // This finds the entry only if it was added under its own name.
        mapAtlases.erase(entry->name);
        entry->UnLoadEngineRes();
        // One release undoes the reference taken when choosing, the other gives up the manager's
        // own.
        entry->release();
        entry->release();
    }
}
