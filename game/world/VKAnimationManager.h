#pragma once

#include "engine/base/Vector.h"
#include "game/resources/EventWebResDownloadSink.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ax
{
class Animation;
class AnimationFrame;
} // namespace ax

class AtlasInfo;
class IVKAnimationWaiter;

// One action's sheets of one resource.
struct ActionLoad
{
    // 0 not requested, 1 loading, 2 loaded, 3 failed.
    uint16_t state = 0;
    int32_t expectedSheets = 0;
    int32_t loadedSheets = 0;
    // Informational only.
    int32_t totalFrames = 0;
    std::vector<std::string> sheetNames;
};

// Everything loaded for one (kind, id, variant).
struct AnimationRes
{
    static constexpr int32_t kActions = 30;
    static constexpr int32_t kDirections = 8;

    int32_t id = 0;
    int32_t kind = 0;
    int32_t variant = 0;
    int32_t resourceKey = 0;
    std::map<int32_t, ActionLoad> actionLoads;
    // Indexed by action × 8 + direction.
    std::array<ax::Vector<ax::AnimationFrame*>, kActions * kDirections> frames;
    int32_t firstFly = -1;
};

struct UsageEntry
{
    bool inUse = false;
    int32_t users = 0;
    // Calendar seconds, set when the last user goes.
    int64_t idleSince = 0;
    // Recorded at the last release; nothing reads it.
    uint8_t firstType = 1;
    // The eviction skips entries with it set; nothing sets it.
    uint8_t keep = 0;
};

// The owner of the game's frame animations: it names and requests the sheets of an action,
// builds frame lists and animations from the frames the loaded sheets register, hands out
// fallbacks meanwhile, wakes the sprites waiting for an action, counts users and evicts idle
// actions under a texture budget.
//
// - One instance, from GetInstance until DestroyInstance; main thread only. It registers
//   itself as the resource manager's sink and clears that on destruction.
// - Actions outside 0 to 29 and directions outside 0 to 7 are refused with a log line.
// - Sprites on the waiting lists are not retained: a sprite leaves them (RemoveWaiting)
//   before it goes. A load wakes the sprites of its own resource and action only.
// - The "AnimationManager" tick runs every second and evicts at most 8 idle actions.
class VKAnimationManager : public EventWebResDownloadSink
{
public:
    // Calendar seconds; tests set their own.
    using Clock = std::function<int64_t()>;
    static void SetClock(Clock clock);

    static VKAnimationManager* GetInstance();
    // Null when none exists; for the destructors that may outlive it at exit.
    static VKAnimationManager* GetExistingInstance();
    static void DestroyInstance();

    static constexpr int64_t kMemoryBudget = 419430400;
    static constexpr size_t kIdleCandidates = 64;
    static constexpr int64_t kIdleSeconds = 120;
    static constexpr size_t kEvictionsPerTick = 8;
    static constexpr int32_t kFallbackId = 7777;
    static constexpr int32_t kEffectKind = 4;
    // One sheet for each frame an action can hold (100 in each of 8 directions); a larger
    // count from a script is refused before any name is made.
    static constexpr int32_t kMaxSheets = 800;

    // An unknown kind gets an empty name.
    static const std::string& KindName(int32_t kind);
    static int32_t ResourceKey(int32_t kind, int32_t variant, int32_t id);
    static uint32_t UsageKey(int32_t kind, int32_t id, int32_t variant, int32_t action);
    static std::string CacheName(int32_t kind, int32_t id, int32_t action, int32_t variant,
                                 int32_t direction);

    bool AcquireAction(int32_t kind, int32_t id, int32_t variant, int32_t action);
    void RequestAction(int32_t kind, int32_t id, int32_t variant, int32_t action, int32_t sheetCount,
                       IVKAnimationWaiter* sprite);
    void ReleaseAction(int32_t kind, int32_t id, int32_t variant, int32_t action, int32_t firstType);
    void RemoveWaiting(int32_t kind, int32_t id, int32_t variant, int32_t action, IVKAnimationWaiter* sprite);
    ax::Animation* GetAnimation(int32_t kind, int32_t id, int32_t variant, int32_t action, int32_t direction);
    // Never null for an action and direction in range.
    ax::Animation* GetFallbackAnimation(int32_t kind, int32_t variant, int32_t action, int32_t direction);
    bool NeedsReload(int32_t kind, int32_t id, int32_t variant, int32_t action);
    void SetFirstFly(int32_t kind, int32_t id, int32_t variant, int32_t value);
    // Retains the sheet's atlas; false for null.
    bool AddTexture(const std::string& name, AtlasInfo* info);
    void RemoveTexture(const std::string& name);

    void onDownloadFailed(const std::string& name, int32_t code) override;
    void onDownloaded(const std::string& name, int32_t code) override;
    void onLoadFailed(const std::string& name, int32_t resourceKey, int32_t action) override;
    void onLoaded(const std::string& name, int32_t resourceKey, int32_t action) override;

    void OnReleaseTick(float dt);

    ax::Animation* getPlaceholder() const { return placeholder; }
    const AnimationRes* findResource(int32_t resourceKey) const;
    const UsageEntry* findUsage(uint32_t usageKey) const;
    const std::map<uint32_t, UsageEntry>& getUsage() const { return usage; }
    size_t getWaitingCount(int32_t resourceKey, int32_t action) const;
    bool isSheetPending(const std::string& name) const { return pendingSheets.count(name) != 0; }
    const std::unordered_map<std::string, AtlasInfo*>& getSheetTextures() const { return sheetTextures; }
    int64_t getTextureBytes() const { return textureBytes; }
    // Tests stand a small budget for the 400 MiB one.
    void setMemoryBudget(int64_t budget) { memoryBudget = budget; }

private:
    VKAnimationManager();
    ~VKAnimationManager() override;

    void LoadActionSheets(AnimationRes& record, int32_t sheetCount, int32_t action);
    void RequestSheet(const std::string& name, int32_t key, int32_t action);
    ax::Vector<ax::AnimationFrame*> GetFrames(AnimationRes& record, int32_t action, int32_t direction);
    ax::Vector<ax::AnimationFrame*> BuildFrames(AnimationRes& record, int32_t action, int32_t direction);
    ax::Animation* cacheAnimation(const std::string& name, const ax::Vector<ax::AnimationFrame*>& frames);
    void EvictUsage(uint32_t key);
    void UnloadAction(AnimationRes& record, int32_t action);
    AnimationRes* record(int32_t resourceKey);

    std::map<std::string, std::pair<int32_t, int32_t>> pendingSheets;
    ax::Animation* placeholder = nullptr;
    // Keyed by (resource key, action): a load wakes only its own action's sprites.
    std::map<std::pair<int32_t, int32_t>, std::list<IVKAnimationWaiter*>> waiting;
    std::map<int32_t, AnimationRes> resources;
    std::unordered_map<std::string, ax::Animation*> animations;
    std::map<uint32_t, UsageEntry> usage;
    std::unordered_map<std::string, AtlasInfo*> sheetTextures;
    int64_t memoryBudget = kMemoryBudget;
    // 64 bits: many sheets would pass 32.
    int64_t textureBytes = 0;
};
