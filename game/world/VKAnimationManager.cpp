/*
 * Turns downloaded sprite sheets into cached animations and frees those nobody has used for a
 * while. A sprite acquires an action, requests its sheets and is put on a waiting list; the
 * resource manager reports back through the sink callbacks, and once the last sheet is in, the
 * waiters are woken and can fetch their animation. Usage counts, load states, frames, sheet
 * textures and finished animations sit in separate tables joined by packed integer keys and by
 * names. A scheduled tick picks idle usage entries and takes their data out of those tables.
 * AcquireAction has to come before RequestAction, since it creates the record that the loading
 * works on.
 */
#include "game/world/VKAnimationManager.h"

#include "engine/2d/Animation.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "game/resources/VKResourceMgr.h"
#include "game/world/AtlasInfo.h"
#include "game/world/IVKAnimationWaiter.h"
#include "game/world/VKPlistFramesCache.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace
{

// Owned here: created on the first GetInstance and deleted by DestroyInstance. It may be null,
// which is why GetExistingInstance exists for callers that must not create a manager.
VKAnimationManager* animationManagerInstance = nullptr;
VKAnimationManager::Clock animationManagerClock;

constexpr const char* kAnimationTickKey = "AnimationManager";
constexpr int32_t kAnimationSheetKind = 105;
constexpr int32_t kAnimationMaxFrames = 100;
constexpr int32_t kAnimationSpell = 3;
// The load states of one action; 0 is the fourth and means that nothing has been requested yet.
constexpr int32_t kAnimationLoadLoading = 1;
constexpr int32_t kAnimationLoadLoaded = 2;
constexpr int32_t kAnimationLoadFailed = 3;
// The actions whose single sheet is requested together the first time a fallback has no frames; 6
// and 9 are not among them.
constexpr int32_t kAnimationFallbackActions[] = {0, 1, 2, 3, 4, 5, 7, 8, 10, 11};
constexpr int32_t kAnimationFallbackKinds[] = {1, 2, 3, 6, 7, 8, 9};

// Whole seconds, unlike the sprite's own clock, which counts milliseconds. A clock set by SetClock
// must use seconds too, because the result is compared with kIdleSeconds; an empty one brings back
// the system time.
int64_t animationNow()
{
    return animationManagerClock ? animationManagerClock() : static_cast<int64_t>(std::time(nullptr));
}

// Guards the frame store: an action outside the range would index past res.frames or spill out of
// its bits in the usage key.
bool animationActionInRange(const char* operation, int32_t action)
{
    if (action >= 0 && action < AnimationRes::kActions)
        return true;
    AXLOGW("{}VKAnimationManager::{}: action {} is outside 0 to 29\n", operation, action);
    return false;
}

bool animationDirectionInRange(const char* operation, int32_t direction)
{
    if (direction >= 0 && direction < AnimationRes::kDirections)
        return true;
    AXLOGW("{}VKAnimationManager::{}: direction {} is outside 0 to 7\n", operation, direction);
    return false;
}

// Lays the directions of one action side by side: with eight directions, action 3 and direction 5
// give slot 3 * 8 + 5 = 29. Both values must have been range-checked before.
size_t animationFrameSlot(int32_t action, int32_t direction)
{
    return static_cast<size_t>(action) * AnimationRes::kDirections + static_cast<size_t>(direction);
}

// What AtlasInfo::UnLoadEngineRes does, without its complaint about frames still in use: an
// evicted action's frames may still be shown by a sprite that has not played since.
void animationUnloadSheet(AtlasInfo* info)
{
    ax::SpriteFrameCache* frameCache = ax::SpriteFrameCache::getInstance();
    for (ax::SpriteFrame* frame : info->frames)
    {
        // The name is read from the frame before the release, which may destroy it.
        frameCache->removeSpriteFrameByName(frame->getName());
        frame->release();
    }
    info->frames.clear();
    // A count of one means a single holder is left, so no frame or sprite still refers to the
    // texture and it can leave the cache. With a higher count both the cache entry and
    // info->texture stay as they are.
    if (info->texture && info->texture->getReferenceCount() == 1)
    {
        if (ax::TextureCache* textures = ax::Director::getInstance()->getTextureCache())
            textures->removeTextureForKey(info->name);
        info->texture = nullptr;
    }
}

} // namespace

void VKAnimationManager::SetClock(Clock clock)
{
    animationManagerClock = std::move(clock);
}

VKAnimationManager* VKAnimationManager::GetInstance()
{
    if (!animationManagerInstance)
        animationManagerInstance = new VKAnimationManager();
    return animationManagerInstance;
}

VKAnimationManager* VKAnimationManager::GetExistingInstance()
{
    return animationManagerInstance;
}

void VKAnimationManager::DestroyInstance()
{
    if (!animationManagerInstance)
        return;
    VKAnimationManager* dying = animationManagerInstance;
    // Cleared before the delete, so that anything the destructor sets off sees no manager through
    // GetExistingInstance instead of one half destroyed.
    animationManagerInstance = nullptr;
    delete dying;
}

// Gives the name used in sheet paths and frame names, or an empty string for a kind without one,
// such as 5. The reference points to static storage and stays valid.
const std::string& VKAnimationManager::KindName(int32_t kind)
{
    static const std::map<int32_t, std::string> names = {{1, "player"}, {2, "monster"}, {3, "npc"},
                                                         {4, "sfx"},    {6, "weapon"},  {7, "shield"},
                                                         {8, "wings"},  {9, "hair"}};
    // A lookup, not an insertion: every kind a script passes would otherwise stay in the table.
    static const std::string unknown;
    const auto found = names.find(kind);
    return found != names.end() ? found->second : unknown;
}

// Packs kind, variant and id into the key of a resource record: kind 2, variant 1, id 5 gives
// 0x100000 | 0x80000 | 5 = 0x180005. The action is not part of it, so all actions of an object
// share one record. The variant has one bit here but two in UsageKey.
int32_t VKAnimationManager::ResourceKey(int32_t kind, int32_t variant, int32_t id)
{
    // Unsigned arithmetic throughout (the kind's step down too): a script's ids past 19 bits and
    // kinds outside 1 to 4096 alias keys but never overflow.
    const uint32_t key = ((static_cast<uint32_t>(kind) - 1u) << 20) | (static_cast<uint32_t>(variant) << 19) |
                         static_cast<uint32_t>(id);
    return static_cast<int32_t>(key);
}

// Packs the fields so that EvictUsage can take them apart again; a change of layout must be made
// in both. Id has 20 bits, variant 2, kind less one 4 and action 6: kind 2, id 5, variant 1,
// action 3 gives 0x0C500005. Nothing is masked, so a value too large for its field runs into the
// next one.
uint32_t VKAnimationManager::UsageKey(int32_t kind, int32_t id, int32_t variant, int32_t action)
{
    return (static_cast<uint32_t>(action) << 26) | ((static_cast<uint32_t>(kind) - 1u) << 22) |
           (static_cast<uint32_t>(variant) << 20) | static_cast<uint32_t>(id);
}

// The key of the animations table, used for storing, finding and evicting alike. Action comes
// before variant here, while most other methods take variant first; all are plain integers, so a
// swapped pair compiles and simply misses the cache.
std::string VKAnimationManager::CacheName(int32_t kind, int32_t id, int32_t action, int32_t variant,
                                          int32_t direction)
{
    return fmt::format("anim_{}_{}_{}_{}_{}_0", kind, id, action, variant, direction);
}

VKAnimationManager::VKAnimationManager()
{
    ax::SpriteFrame* frame = ax::SpriteFrame::create("res/public/0.png", ax::Rect());
    if (frame)
        frame->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
    else
        AXLOGW("{}VKAnimationManager: the placeholder image \"res/public/0.png\" is missing\n");
    ax::Vector<ax::AnimationFrame*> frames;
    for (int i = 0; i < 10; ++i)
        frames.pushBack(ax::AnimationFrame::create(frame, 1.0f, ax::ValueMap()));
    placeholder = ax::Animation::create(frames, 1.0f, 1);
    // create hands out an autoreleased object; this reference keeps it until the destructor
    // releases it.
    placeholder->retain();

    VKResourceMgr::GetInstance()->SetAnimationSink(this);
    if (ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler())
        scheduler->scheduleForever([this](float dt) { OnReleaseTick(dt); }, this, 1.0f, false,
                                   kAnimationTickKey);

    // Registers the fallback records, seven kinds times two variants, without loading anything.
    // Their sheets are requested by GetFallbackAnimation when one is first needed.
    for (const int32_t kind : kAnimationFallbackKinds)
        for (int32_t variant = 0; variant <= 1; ++variant)
        {
            const int32_t key = ResourceKey(kind, variant, kFallbackId);
            AnimationRes& fallback = resources[key];
            fallback.id = kFallbackId;
            fallback.kind = kind;
            fallback.variant = variant;
            fallback.resourceKey = key;
        }
}

VKAnimationManager::~VKAnimationManager()
{
    // The scheduled lambda captures this, so it must be gone before any member is torn down.
    if (ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler())
        scheduler->unscheduleByKey(kAnimationTickKey, this);
    // Scripts may destroy the manager while the resource manager lives on.
    VKResourceMgr::ClearAnimationSinkIfExists(this);
    // Stored frames and animations go first and the sheets after them: the references they hold
    // would otherwise keep texture counts above one, and animationUnloadSheet would leave those
    // textures in the cache.
    resources.clear();
    for (const auto& [name, animation] : animations)
        animation->release();
    animations.clear();
    for (const auto& [name, info] : sheetTextures)
    {
        animationUnloadSheet(info);
        info->release();
        // Unloaded: a later manager must be able to load the sheet again.
        VKResourceMgr::SetAtlasLoadIfExists(name, false);
    }
    sheetTextures.clear();
    placeholder->release();
}

AnimationRes* VKAnimationManager::record(int32_t resourceKey)
{
    const auto found = resources.find(resourceKey);
    return found == resources.end() ? nullptr : &found->second;
}

const AnimationRes* VKAnimationManager::findResource(int32_t resourceKey) const
{
    const auto found = resources.find(resourceKey);
    return found == resources.end() ? nullptr : &found->second;
}

const UsageEntry* VKAnimationManager::findUsage(uint32_t usageKey) const
{
    const auto found = usage.find(usageKey);
    return found == usage.end() ? nullptr : &found->second;
}

size_t VKAnimationManager::getWaitingCount(int32_t resourceKey, int32_t action) const
{
    const auto found = waiting.find({resourceKey, action});
    return found == waiting.end() ? 0 : found->second.size();
}

// Counts one more user of the action and creates the record if there is none. True means the
// sheets are already loaded and the animation can be fetched at once; after false the caller still
// has to call RequestAction. Each successful count needs its own ReleaseAction, or the entry never
// becomes idle.
bool VKAnimationManager::AcquireAction(int32_t kind, int32_t id, int32_t variant, int32_t action)
{
    if (!animationActionInRange("AcquireAction", action))
        return false;
    UsageEntry& entry = usage[UsageKey(kind, id, variant, action)];
    entry.inUse = true;
    ++entry.users;
    const int32_t key = ResourceKey(kind, variant, id);
    auto [found, created] = resources.try_emplace(key);
    AnimationRes& res = found->second;
    if (created)
    {
        res.id = id;
        res.kind = kind;
        res.variant = variant;
        res.resourceKey = key;
        return false;
    }
    return res.actionLoads[action].state == kAnimationLoadLoaded;
}

// Starts the load if needed and queues the sprite. The pointer is not owned: a sprite must call
// RemoveWaiting before it dies, or onLoaded would call into freed memory. A sprite queued twice is
// woken twice.
void VKAnimationManager::RequestAction(int32_t kind, int32_t id, int32_t variant, int32_t action,
                                       int32_t sheetCount, IVKAnimationWaiter* sprite)
{
    if (!animationActionInRange("RequestAction", action))
        return;
    const int32_t key = ResourceKey(kind, variant, id);
    if (AnimationRes* res = record(key))
        LoadActionSheets(*res, sheetCount, action);
    waiting[{key, action}].push_back(sprite);
}

void VKAnimationManager::LoadActionSheets(AnimationRes& res, int32_t sheetCount, int32_t action)
{
    ActionLoad& load = res.actionLoads[action];
    // Any state but 0 ends the call, so further requests for an action that is loading or loaded
    // add no sheet names and leave the counts alone. A failed action also stops here until
    // UnloadAction has erased its entry.
    if (load.state != 0)
        return;
    if (sheetCount > kMaxSheets)
    {
        AXLOGW("{}VKAnimationManager::RequestAction: {} sheets are more than the {} an action can use\n",
               sheetCount, kMaxSheets);
        return;
    }
    const std::string& kindName = KindName(res.kind);
    std::vector<std::string> names;
    // A single sheet has no index in its name, several are numbered from 0. For kind 1, id 12,
    // variant 0, action 3, one sheet is anim/player/player_0012_0_3.png, and two end in _3_0.png
    // and _3_1.png. Effects have no variant in the path.
    if (sheetCount == 1)
        names.push_back(res.kind == kEffectKind
                            ? fmt::format("anim/effect/{}_{:04d}_{}.png", kindName, res.id, action)
                            : fmt::format("anim/{}/{}_{:04d}_{}_{}.png", kindName, kindName, res.id,
                                          res.variant, action));
    for (int32_t index = 0; sheetCount > 1 && index < sheetCount; ++index)
        names.push_back(res.kind == kEffectKind
                            ? fmt::format("anim/effect/{}_{:04d}_{}_{}.png", kindName, res.id, action, index)
                            : fmt::format("anim/{}/{}_{:04d}_{}_{}_{}.png", kindName, kindName, res.id,
                                          res.variant, action, index));
    const int32_t key = res.resourceKey;
    // Count and state are set before the first request, so a sheet that reports back while the
    // loop still runs is measured against the full number.
    load.expectedSheets = sheetCount;
    load.state = kAnimationLoadLoading;
    for (const std::string& name : names)
    {
        load.sheetNames.push_back(name);
        RequestSheet(name, key, action);
    }
}

void VKAnimationManager::RequestSheet(const std::string& name, int32_t key, int32_t action)
{
    // The entry does two jobs: it stops a second request for the same sheet, and it keeps the key
    // and action for onDownloaded, since the download call does not carry them. It outlives the
    // load and goes when the texture is removed or the download fails.
    if (!pendingSheets.try_emplace(name, key, action).second)
        return;
    VKResourceMgr* resourcesMgr = VKResourceMgr::GetInstance();
    if (resourcesMgr->QuickChek(name))
        resourcesMgr->LoadAsync(name, kAnimationSheetKind, key, action);
    else
        resourcesMgr->DownloadSceneObject(name, kAnimationSheetKind);
}

// The second half of RequestSheet for a sheet that was not there yet: now that the file has
// arrived, it is loaded for the record and action noted at the request. Names never requested here
// and codes other than 3 are ignored.
void VKAnimationManager::onDownloaded(const std::string& name, int32_t code)
{
    const auto found = pendingSheets.find(name);
    if (found == pendingSheets.end() || code != 3)
        return;
    VKResourceMgr::GetInstance()->LoadAsync(name, kAnimationSheetKind, found->second.first,
                                            found->second.second);
}

void VKAnimationManager::onDownloadFailed(const std::string& name, int32_t)
{
    pendingSheets.erase(name);
}

// One bad sheet fails the whole action. The waiting sprites are not woken and stay on their list.
void VKAnimationManager::onLoadFailed(const std::string&, int32_t resourceKey, int32_t action)
{
    AnimationRes* res = record(resourceKey);
    if (!res)
        return;
    const auto load = res->actionLoads.find(action);
    if (load != res->actionLoads.end())
        load->second.state = kAnimationLoadFailed;
}

// Counts one finished sheet; with three expected, the first two calls only add to the totals and
// the third marks the action loaded and wakes the waiters. A sheet arriving after its action was
// unloaded finds no record or no entry and is dropped.
void VKAnimationManager::onLoaded(const std::string& name, int32_t resourceKey, int32_t action)
{
    AnimationRes* res = record(resourceKey);
    if (!res)
        return;
    const auto load = res->actionLoads.find(action);
    if (load == res->actionLoads.end())
        return;
    ActionLoad& state = load->second;
    ++state.loadedSheets;
    state.totalFrames += VKPlistFramesCache::GetInstance()->GetFramesCount(name);
    if (state.loadedSheets == state.expectedSheets)
        state.state = kAnimationLoadLoaded;
    if (state.state != kAnimationLoadLoaded)
        return;
    // One at a time from the list itself: a woken sprite may make another leave it.
    const std::pair<int32_t, int32_t> waitKey(resourceKey, action);
    for (;;)
    {
        // Looked up afresh each round, because the sprite just woken may have changed the table
        // through RequestAction or RemoveWaiting, and an iterator kept across the call could be
        // stale.
        const auto list = waiting.find(waitKey);
        if (list == waiting.end())
            break;
        if (list->second.empty())
        {
            waiting.erase(list);
            break;
        }
        IVKAnimationWaiter* sprite = list->second.front();
        // Taken off before the call, so a sprite that leaves the list or destroys itself while
        // being woken is not touched again afterwards.
        list->second.pop_front();
        sprite->OnAsyncImageReady();
    }
}

bool VKAnimationManager::AddTexture(const std::string& name, AtlasInfo* info)
{
    if (!info)
        return false;
    // Retained before the old entry is released: when the same info is added again, its count
    // cannot drop to zero in between.
    info->retain();
    AtlasInfo*& slot = sheetTextures[name];
    if (slot)
        slot->release();
    slot = info;
    textureBytes += info->GetTextureBytes();
    return true;
}

void VKAnimationManager::RemoveTexture(const std::string& name)
{
    const auto found = sheetTextures.find(name);
    if (found == sheetTextures.end())
        return;
    AtlasInfo* info = found->second;
    // Measured before the unload, which may clear info->texture. The total is kept from going
    // below zero.
    textureBytes = std::max<int64_t>(0, textureBytes - info->GetTextureBytes());
    animationUnloadSheet(info);
    info->release();
    sheetTextures.erase(found);
    AXLOGI("{}和删除 资源:{}\n", name);
    // Forgetting the name here and clearing the loaded mark below let a later request fetch the
    // sheet again.
    pendingSheets.erase(name);
    VKResourceMgr::SetAtlasLoadIfExists(name, false);
}

// Returns the stored frames or builds them. Stored frames are returned as they are, so a change of
// firstFly does not reach them.
ax::Vector<ax::AnimationFrame*> VKAnimationManager::GetFrames(AnimationRes& res, int32_t action,
                                                              int32_t direction)
{
    const ax::Vector<ax::AnimationFrame*>& stored = res.frames[animationFrameSlot(action, direction)];
    if (!stored.empty())
        return stored;
    return BuildFrames(res, action, direction);
}

// Collects frames by name from the shared frame cache, starting at index 0 and stopping at the
// first name that is missing, so the numbering must have no gaps. The result is empty while the
// action is not loaded. Effect names contain no direction, so for effects each direction gets the
// same frames.
ax::Vector<ax::AnimationFrame*> VKAnimationManager::BuildFrames(AnimationRes& res, int32_t action,
                                                                int32_t direction)
{
    ax::Vector<ax::AnimationFrame*> built;
    const auto load = res.actionLoads.find(action);
    if (load == res.actionLoads.end() || load->second.state != kAnimationLoadLoaded)
        return built;
    const std::string& kindName = KindName(res.kind);
    ax::SpriteFrameCache* frameCache = ax::SpriteFrameCache::getInstance();
    for (int32_t index = 0; index < kAnimationMaxFrames; ++index)
    {
        const std::string name = res.kind == kEffectKind
                                     ? fmt::format("{}_{:04d}_{}_{:04d}.png", kindName, res.id, action, index)
                                     : fmt::format("{}_{:04d}_{}_{}_{}_{:04d}.png", kindName, res.id,
                                                   res.variant, action, direction, index);
        ax::SpriteFrame* frame = frameCache->getSpriteFrameByName(name);
        if (!frame)
            break;
        if (res.firstFly != -1)
        {
            const ax::Size& size = frame->getOriginalSizeInPixels();
            const ax::Vec2& offset = frame->getOffsetInPixels();
            // Moves the anchor from the middle of the untrimmed picture by the frame's offset: a
            // width of 100 with an offset of 10 gives (50 + 10) / 100 = 0.6. The frame belongs to
            // the shared cache, so whoever else uses it sees the new anchor too.
            frame->setAnchorPoint(ax::Vec2((size.width * 0.5f + offset.x) / size.width,
                                           (size.height * 0.5f + offset.y) / size.height));
        }
        // Comes after the offset anchor so that a fallback frame ends up centred whatever firstFly
        // says.
        if (res.id == kFallbackId)
            frame->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
        // The Spell's fourth frame is shown three times as long.
        if (action == kAnimationSpell && index == 3)
            for (int extra = 0; extra < 2; ++extra)
                built.pushBack(ax::AnimationFrame::create(frame, 1.0f, ax::ValueMap()));
        built.pushBack(ax::AnimationFrame::create(frame, 1.0f, ax::ValueMap()));
    }
    // An empty result is not stored; the next call then tries again.
    if (!built.empty())
        res.frames[animationFrameSlot(action, direction)] = built;
    return built;
}

// Wraps the frames in an animation, keeps one reference to it in the table and lets go of the one
// it replaces. The caller gets a borrowed pointer and must retain it to keep it past an eviction.
ax::Animation* VKAnimationManager::cacheAnimation(const std::string& name,
                                                  const ax::Vector<ax::AnimationFrame*>& frames)
{
    ax::Animation* animation = ax::Animation::create(frames, 1.0f, 1);
    animation->retain();
    ax::Animation*& slot = animations[name];
    if (slot)
        slot->release();
    slot = animation;
    return animation;
}

// Tries the finished animations first, then the frames of the record. Null means an index out of
// range, no record, or frames that are not available yet; none of this starts a load.
ax::Animation* VKAnimationManager::GetAnimation(int32_t kind, int32_t id, int32_t variant, int32_t action,
                                                int32_t direction)
{
    if (!animationActionInRange("GetAnimation", action) ||
        !animationDirectionInRange("GetAnimation", direction))
        return nullptr;
    const std::string name = CacheName(kind, id, action, variant, direction);
    const auto cached = animations.find(name);
    if (cached != animations.end() && cached->second)
        return cached->second;
    AnimationRes* res = record(ResourceKey(kind, variant, id));
    if (!res)
        return nullptr;
    const ax::Vector<ax::AnimationFrame*> frames = GetFrames(*res, action, direction);
    if (frames.empty())
        return nullptr;
    return cacheAnimation(name, frames);
}

ax::Animation* VKAnimationManager::GetFallbackAnimation(int32_t kind, int32_t variant, int32_t action,
                                                        int32_t direction)
{
    if (!animationActionInRange("GetFallbackAnimation", action) ||
        !animationDirectionInRange("GetFallbackAnimation", direction))
        return nullptr;
    const std::string name = CacheName(kind, kFallbackId, action, variant, direction);
    const auto cached = animations.find(name);
    if (cached != animations.end() && cached->second)
        return cached->second;
    AnimationRes* res = record(ResourceKey(kind, variant, kFallbackId));
    // Keys can alias, so the record found may belong to another id; its frames must not be passed
    // off as the fallback.
    if (!res || res->id != kFallbackId)
        return placeholder;
    const ax::Vector<ax::AnimationFrame*> frames = GetFrames(*res, action, direction);
    if (frames.empty())
    {
        // Asks for the whole set at once, one sheet each. Repeated calls cost little because
        // LoadActionSheets ignores actions already requested. The placeholder is not stored under
        // the fallback's name, so a later call can still pick up the real frames.
        for (const int32_t fallbackAction : kAnimationFallbackActions)
            LoadActionSheets(*res, 1, fallbackAction);
        return placeholder;
    }
    return cacheAnimation(name, frames);
}

// True when there is no record, no entry for the action, or a load that has not started or has
// failed; false while it is loading or loaded.
bool VKAnimationManager::NeedsReload(int32_t kind, int32_t id, int32_t variant, int32_t action)
{
    const AnimationRes* res = findResource(ResourceKey(kind, variant, id));
    if (!res)
        return true;
    const auto load = res->actionLoads.find(action);
    return load == res->actionLoads.end() ||
           (load->second.state != kAnimationLoadLoading && load->second.state != kAnimationLoadLoaded);
}

// Applies to frames built afterwards, so it has to be set before the first GetAnimation of an
// action. Without a record the value is dropped.
void VKAnimationManager::SetFirstFly(int32_t kind, int32_t id, int32_t variant, int32_t value)
{
    if (AnimationRes* res = record(ResourceKey(kind, variant, id)))
        res->firstFly = value;
}

void VKAnimationManager::ReleaseAction(int32_t kind, int32_t id, int32_t variant, int32_t action,
                                       int32_t firstType)
{
    if (!animationActionInRange("ReleaseAction", action))
        return;
    const auto found = usage.find(UsageKey(kind, id, variant, action));
    if (found == usage.end())
        return;
    UsageEntry& entry = found->second;
    // The last user starts the idle time but frees nothing, so a sprite that comes back soon finds
    // its data in place. Eviction is left to OnReleaseTick.
    if (--entry.users == 0)
    {
        entry.firstType = static_cast<uint8_t>(firstType);
        entry.inUse = false;
        entry.idleSince = animationNow();
    }
}

// Takes out all entries of the sprite for this action. The list may stay behind empty; onLoaded
// erases it.
void VKAnimationManager::RemoveWaiting(int32_t kind, int32_t id, int32_t variant, int32_t action,
                                       IVKAnimationWaiter* sprite)
{
    if (!animationActionInRange("RemoveWaiting", action))
        return;
    const auto found = waiting.find({ResourceKey(kind, variant, id), action});
    if (found != waiting.end())
        found->second.remove(sprite);
}

void VKAnimationManager::OnReleaseTick(float)
{
    // Keys are copied out first because EvictUsage erases from usage, which must not happen while
    // that table is being walked.
    std::vector<std::pair<uint32_t, int64_t>> candidates;
    for (const auto& [key, entry] : usage)
        if (!entry.inUse && entry.keep == 0)
            candidates.emplace_back(key, entry.idleSince);
    if (candidates.empty())
        return;
    const int64_t now = animationNow();
    // Read once for the whole tick: when over budget, evictions go on to the limit per tick even
    // if the first ones already bring the total down.
    const bool overBudget = textureBytes >= memoryBudget;
    const auto tooOld = [now](int64_t idleSince) { return now - idleSince > kIdleSeconds; };
    const bool anyTooOld = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const auto& candidate) { return tooOld(candidate.second); });
    if (!overBudget && candidates.size() <= kIdleCandidates && !anyTooOld)
        return;
    // Oldest first, so the loop below can stop at the first candidate that is not too old: none
    // after it can be.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    size_t evicted = 0;
    for (size_t at = 0; at < candidates.size() && evicted < kEvictionsPerTick; ++at)
    {
        // Under budget, entries go while they are too old or while more than kIdleCandidates
        // remain. With two more than that and none too old, at most two are evicted.
        if (!overBudget && candidates.size() - at <= kIdleCandidates && !tooOld(candidates[at].second))
            break;
        EvictUsage(candidates[at].first);
        ++evicted;
    }
}

// Undoes UsageKey and removes everything stored for that action. For 0x0C500005 the fields come
// out as id 5, variant 1, kind 1 + 1 = 2 and action 3.
void VKAnimationManager::EvictUsage(uint32_t key)
{
    // Bits 26 to 31 hold the action: every action of the frame store decodes as itself.
    const int32_t id = static_cast<int32_t>(key & 0xFFFFFu);
    const int32_t variant = static_cast<int32_t>((key >> 20) & 0x3u);
    const int32_t kind = static_cast<int32_t>((key >> 22) & 0xFu) + 1;
    const int32_t action = static_cast<int32_t>(key >> 26);
    // The finished animations are released before the sheets are unloaded, since their frames hold
    // on to the textures.
    for (int32_t direction = 0; direction < AnimationRes::kDirections; ++direction)
    {
        const auto cached = animations.find(CacheName(kind, id, action, variant, direction));
        if (cached == animations.end())
            continue;
        if (cached->second)
            cached->second->release();
        animations.erase(cached);
    }
    usage.erase(key);
    const int32_t resourceKey = ResourceKey(kind, variant, id);
    AnimationRes* res = record(resourceKey);
    if (!res)
        return;
    UnloadAction(*res, action);
    // The record is shared by all actions of the object, so it goes only with the last of them.
    if (res->actionLoads.empty())
        resources.erase(resourceKey);
}

void VKAnimationManager::UnloadAction(AnimationRes& res, int32_t action)
{
    if (action < 0 || action >= AnimationRes::kActions)
        return;
    // Cleared before the sheets are removed, so these frames no longer count as texture users.
    for (int32_t direction = 0; direction < AnimationRes::kDirections; ++direction)
        res.frames[animationFrameSlot(action, direction)].clear();
    const auto load = res.actionLoads.find(action);
    if (load == res.actionLoads.end())
        return;
    // A copy, because erasing the entry destroys its list of names. With the entry gone first, a
    // sheet that reports late finds nothing to count against.
    const std::vector<std::string> sheets = load->second.sheetNames;
    res.actionLoads.erase(load);
    for (const std::string& sheet : sheets)
        RemoveTexture(sheet);
}
