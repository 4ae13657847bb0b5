// The resource manager's asynchronous loads: queueing, the four workers and the main-thread
// pump that turns their results into map data, textures, sprite frames and atlases for the
// world's sink.

#include "game/resources/VKResourceMgr.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/DriverBase.h"
#include "game/resources/AtlasImageFile.h"
#include "game/resources/EventWebResDownloadSink.h"
#include "game/resources/LoadItem.h"
#include "game/resources/VKListenerHub.h"
#include "game/resources/VKLoadedResourceSink.h"
#include "game/shell/MapFileBound.h"
#include "game/shell/UtilEx.h"
#include <fmt/format.h>

#include <exception>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace
{

// The pump is registered and removed under this key together with the manager's address, so
// startLoader and stopLoader must use the same pair or the callback would outlive the loader.
constexpr const char* kAsyncLoadKey = "asyncLoadCall";
constexpr int32_t kLoadKindMap = 101;
constexpr int32_t kLoadKindAnimation = 105;
constexpr size_t kLoadWorkerCount = 4;
// Finished loads waiting for the pump at which a worker naps before taking its next one, so
// decoded images don't pile up faster than the main thread consumes them.
constexpr size_t kLoadBackPressure = 32;
// Width times height from which an image counts as big: 1200 x 1200 is exactly 1440000 and already
// does. The pump finishes at most one big image per call.
constexpr int64_t kBigImagePixels = 1440000;
constexpr auto kLoadBudget = std::chrono::milliseconds(4);
// Frames made between two looks at the clock. Smaller values keep closer to the budget but read
// the clock more often.
constexpr int32_t kFramesBetweenChecks = 16;

// Kinds 102 to 104. They may jump the request queue, and their frames are made without offsets or
// a changed anchor.
bool isMapLayerKind(int32_t kind)
{
    return kind >= 102 && kind <= 104;
}

bool endsWith(const std::string& text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Runs on a worker. A name ending in "lz4" is read from its unpacked neighbour: the one queueLoad
// found, or else one unpacked now beside the packed file. Returns false when there is no path,
// unpacking fails, the file is too large or nothing could be read.
bool readMapFile(LoadItem* item)
{
    std::string path = item->path;
    if (endsWith(item->name, "lz4"))
    {
        if (!item->plainPath.empty())
            path = item->plainPath;
        else
        {
            if (item->path.empty())
                return false;
            // Drops the four characters of the extension: "maps/a.lz4" unpacks to "maps/a", the
            // same rule by which queueLoad looks for an already unpacked file.
            const std::string plain = item->path.substr(0, item->path.size() - 4);
            if (!UtilEx::lz4UnFile(item->path, plain))
                return false;
            path = plain;
        }
    }
    // Both the packed and the plain route meet here, so the size bound below measures the file
    // that is really read, after unpacking.
    if (path.empty())
        return false;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    // A file past the largest map is read by no one: refused before it is read whole.
    if (const int64_t size = files->getFileSize(path); size > static_cast<int64_t>(kLargestMapFileBytes))
    {
        AXLOGE("{}VKResourceMgr: the map \"{}\" has {} bytes, past the largest map of {}\n", item->name, size,
               kLargestMapFileBytes);
        return false;
    }
    item->data = files->getDataFromFile(path);
    return !item->data.isNull();
}

// An atlas is one texture: its file holds no more than the pixels of the largest texture the
// renderer takes, raw, and its frame table; a larger one is refused before it is read whole.
int64_t vkAtlasMaxFileBytes(int32_t maxTextureSide)
{
    // A negative side counts as 0, which leaves only the 4 MiB for the frame table. For a side of
    // 4096 the bound is 4096 * 4096 * 4 + 4194304 = 71303168 bytes; the 64-bit side keeps the
    // product from overflowing an int32_t.
    const int64_t side = maxTextureSide > 0 ? maxTextureSide : 0;
    return side * side * 4 + (int64_t{4} << 20);
}

// Runs on a worker and fills the item for the main-thread texture step. Two layouts are told apart
// by content, not by name: a container with its frame records ahead of the image (mode 2), or a
// PNG followed by a frame table (mode 1). The image is only decoded here; the texture is made
// later in textureStep.
bool readAtlasImage(LoadItem* item, int32_t maxTextureSide)
{
    if (!item->path.empty())
    {
        ax::FileUtils* files = ax::FileUtils::getInstance();
        const int64_t bound = vkAtlasMaxFileBytes(maxTextureSide);
        if (const int64_t size = files->getFileSize(item->path); size > bound)
        {
            AXLOGE("{}VKResourceMgr: the atlas \"{}\" has {} bytes, more than the {} a texture of {} x {} "
                   "pixels and its frame table take\n",
                   item->name, size, bound, maxTextureSide, maxTextureSide);
            return false;
        }
        item->data = files->getDataFromFile(item->path);
    }
    const uint8_t* bytes = item->data.getBytes();
    const size_t size = item->data.getSize();
    const uint8_t* image = bytes;
    size_t imageSize = 0;
    if (isFrameImageContainer(bytes, size))
    {
        item->mode = 2;
        size_t start = 0;
        // The start found here is past the frame records, and it must lie within the data before
        // the records are read or the image size is computed by subtraction.
        if (!frameContainerImageStart(bytes, size, &item->containerCount, &start))
        {
            AXLOGE("{}VKResourceMgr: the frame records of \"{}\" end past its data\n", item->name);
            return false;
        }
        // One record with an offset is enough to set the flag for the whole container, so the loop
        // stops at the first. makeFrames then shifts every frame of a non-layer atlas, including
        // those whose own offset is zero.
        for (int32_t i = 0; i < item->containerCount && !item->containerOffsets; ++i)
        {
            const FrameRecord record = frameContainerRecord(bytes, i);
            item->containerOffsets = record.offsetX != 0.0f || record.offsetY != 0.0f;
        }
        image = bytes + start;
        imageSize = size - start;
    }
    else
    {
        item->mode = 1;
        // The PNG's end is also where the frame table starts. A file that stops right there has no
        // table and is refused below, before any decoding is paid for.
        const size_t end = findPngEnd(bytes, size, item->name);
        if (end == 0)
            return false;
        item->imageLength = static_cast<int32_t>(std::min<size_t>(end, INT32_MAX));
        if (end >= size ||
            !parseFrameTable(reinterpret_cast<const char*>(bytes) + end, size - end, item->frames))
        {
            AXLOGE("{}VKResourceMgr: \"{}\" holds no frame table\n", item->name);
            return false;
        }
        imageSize = end;
    }
    auto* decoded = new ax::Image();
    if (!decoded->initWithImageData(image, static_cast<int64_t>(imageSize)))
    {
        decoded->release();
        return false;
    }
    // The file size can't stand in for this check: a well compressed image may be small on disk
    // and still decode to more pixels per side than a texture can have.
    if (decoded->getWidth() > maxTextureSide || decoded->getHeight() > maxTextureSide)
    {
        AXLOGE("{}VKResourceMgr: the atlas \"{}\" is {} x {} pixels, past the {} x {} the renderer takes\n",
               item->name, decoded->getWidth(), decoded->getHeight(), maxTextureSide, maxTextureSide);
        decoded->release();
        return false;
    }
    // The item takes over the reference from new; textureStep gives it back through releaseImage
    // once the texture cache has had the image.
    item->image = decoded;
    return true;
}

} // namespace

bool VKResourceMgr::LoadSceneObject(const std::string& name, int32_t kind)
{
    return queueLoad(name, kind, 0, 0, isMapLayerKind(kind));
}

void VKResourceMgr::LoadAsync(const std::string& name, int32_t kind, int32_t key, int32_t action)
{
    // Goes to the back of the queue even for a map layer kind, and the result of queueLoad is
    // dropped: a caller learns of a refusal by no return value.
    queueLoad(name, kind, key, action, false);
}

void VKResourceMgr::SetAtlasLoad(const std::string& name, bool loaded)
{
    // Only the marks kept: every name ever unloaded would otherwise stay in the table.
    if (loaded)
        loadedNames[name] = true;
    else
        loadedNames.erase(name);
}

// Runs on the main thread. Returns true once the load is in the workers' queue; false means that
// nothing was queued and no message will follow for this call. Items are recycled through
// freeItems, so loadItems grows only when no free one is left.
bool VKResourceMgr::queueLoad(const std::string& name, int32_t kind, int32_t key, int32_t action,
                              bool layerAtFront)
{
    if (pendingLoads.count(name))
        return false;
    if (auto found = loadedNames.find(name); found != loadedNames.end() && found->second)
        return false;
    if (pendingLoads.size() >= kMaxPendingLoads)
    {
        AXLOGW("{}VKResourceMgr: {} loads are pending, the most the loader holds; the load of \"{}\" is "
               "refused\n",
               pendingLoads.size(), name);
        return false;
    }
    LoadItem* item = nullptr;
    if (!freeItems.empty())
    {
        item = freeItems.back();
        freeItems.pop_back();
    }
    else
    {
        loadItems.push_back(std::make_unique<LoadItem>());
        item = loadItems.back().get();
    }
    // A recycled item must not carry over a path, image or frame position from its last load. All
    // fields are set before the item enters the queue, because a worker may take it as soon as the
    // lock is released.
    item->reset();
    item->name = name;
    item->kind = kind;
    item->key = key;
    item->action = action;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    item->path = files->fullPathForFilename(name);
    if (kind == kLoadKindMap && endsWith(name, "lz4"))
        item->plainPath = files->fullPathForFilename(name.substr(0, name.size() - 4));
    // The first load starts the workers. If none could start, loadWorkers stays empty, so the next
    // load tries again; this item returns to the free list before its name was ever marked
    // pending.
    if (loadWorkers.empty() && !startLoader(name))
    {
        item->reset();
        freeItems.push_back(item);
        return false;
    }
    pendingLoads[name] = item;
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        // Pushing to the front reverses the order among waiting layers: with A, B and C queued in
        // turn and no worker free, C is taken first.
        if (layerAtFront)
            requestQueue.push_front(item);
        else
            requestQueue.push_back(item);
    }
    requestReady.notify_one();
    return true;
}

// Starts up to four workers and the pump that collects their results. The stop flag is cleared
// before the first thread exists, since a worker that saw it set would return at once.
bool VKResourceMgr::startLoader(const std::string& firstLoad)
{
    stopLoading = false;
    // Read here, on the main thread: the workers bound each atlas by it.
    ax::Director* director = ax::Director::getInstance();
    maxTextureSide = director && director->getGLView()
                         ? ax::backend::DriverBase::getInstance()->getMaxTextureSize()
                         : kAtlasSideWithoutRenderer;
    for (size_t i = 0; i < kLoadWorkerCount; ++i)
    {
        // A thread limit reached leaves the loader with the workers it has; with none, the
        // load that asked fails.
        try
        {
            loadWorkers.emplace_back([this] { loadWorker(); });
        }
        catch (const std::system_error& error)
        {
            AXLOGW("{}VKResourceMgr: can't start load worker {} of {} ({}){}\n", i + 1, kLoadWorkerCount,
                   error.what(), i == 0 ? fmt::format("; the load of \"{}\" is refused", firstLoad) : "");
            break;
        }
    }
    if (loadWorkers.empty())
        return false;
    if (ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler())
        scheduler->scheduleForever([this](float dt) { asyncLoadCall(dt); }, this, 0.0f, false, kAsyncLoadKey);
    return true;
}

// Ends the loader and drops all its loads. Workers finish the item in hand before they see the
// flag, so the join may last as long as the slowest read or decode.
void VKResourceMgr::stopLoader()
{
    if (loadWorkers.empty())
        return;
    {
        // The flag changes under the mutex the workers wait with; otherwise a worker that had just
        // tested it, but was not yet asleep, could miss the notification and the join would never
        // return.
        std::lock_guard<std::mutex> lock(requestMutex);
        stopLoading = true;
    }
    requestReady.notify_all();
    // The lists and items may be cleared only after the join: until then a worker can still write
    // to its item and push it to finishedQueue.
    for (std::thread& worker : loadWorkers)
        worker.join();
    loadWorkers.clear();
    // Every item is freed with loadItems; no message goes out for the dropped loads.
    requestQueue.clear();
    finishedQueue.clear();
    freeItems.clear();
    pendingLoads.clear();
    loadItems.clear();
    if (ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler())
        scheduler->unscheduleByKey(kAsyncLoadKey, this);
}

// The body of each worker. Between leaving requestQueue and entering finishedQueue an item belongs
// to this thread alone, which is why its fields are used without a lock. pendingLoads and
// loadedNames are left to the main thread.
void VKResourceMgr::loadWorker()
{
    for (;;)
    {
        LoadItem* item = nullptr;
        {
            std::unique_lock<std::mutex> lock(requestMutex);
            requestReady.wait(lock, [this] { return stopLoading || !requestQueue.empty(); });
            if (stopLoading)
            {
                // Whatever is still queued goes back to the free list for the destructor.
                for (LoadItem* queued : requestQueue)
                    freeItems.push_back(queued);
                requestQueue.clear();
                return;
            }
            item = requestQueue.front();
            requestQueue.pop_front();
        }
        if (loadTakenHook)
            loadTakenHook(item->name);
        try
        {
            // Every kind other than 101 is read as an atlas. A failure is only noted in ok: the
            // item still goes to finishedQueue, so that the pump can report it and clear its
            // pending mark.
            item->ok = item->kind == kLoadKindMap ? readMapFile(item) : readAtlasImage(item, maxTextureSide);
        }
        catch (const std::bad_alloc&)
        {
            AXLOGE("{}VKResourceMgr: out of memory loading \"{}\"\n", item->name);
            item->releaseImage();
            item->ok = false;
        }
        size_t waiting = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(finishedMutex);
            finishedQueue.push_back(item);
            waiting = finishedQueue.size();
        }
        // The nap comes after the lock is released, so the pump isn't held up. It slows a worker
        // down but doesn't stop it: after 5 ms it takes the next load even if 32 are still
        // waiting.
        if (waiting >= kLoadBackPressure)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

size_t VKResourceMgr::getFinishedLoadCount()
{
    std::lock_guard<std::recursive_mutex> lock(finishedMutex);
    return finishedQueue.size();
}

bool VKResourceMgr::budgetSpent(std::chrono::steady_clock::time_point start) const
{
    const auto now = loadClock ? loadClock() : std::chrono::steady_clock::now();
    return now - start >= kLoadBudget;
}

// The scheduled pump. It takes finished items one at a time and settles each as loaded, failed,
// deferred or put back. The budget is looked at only after an item is settled, or between frames,
// so every call with work waiting makes some progress however late it is.
void VKResourceMgr::asyncLoadCall(float)
{
    const auto start = loadClock ? loadClock() : std::chrono::steady_clock::now();
    int32_t bigCount = 0;
    std::vector<LoadItem*> deferred;
    LoadItem* putBack = nullptr;
    for (;;)
    {
        LoadItem* item = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(finishedMutex);
            if (finishedQueue.empty())
                break;
            item = finishedQueue.front();
            finishedQueue.pop_front();
        }
        // Worked out before the texture step, which releases the image. An item resumed in the
        // middle of its frames has no image any more and therefore doesn't count as big.
        const bool big = item->image && static_cast<int64_t>(item->image->getWidth()) *
                                                static_cast<int64_t>(item->image->getHeight()) >=
                                            kBigImagePixels;
        // A second big image waits for a later call while smaller loads behind it still get their
        // turn. Its name stays pending meanwhile.
        if (big && bigCount >= 1)
        {
            deferred.push_back(item);
            continue;
        }
        bool success = false;
        if (!worldSink)
        {
            // Nobody would hold what the load made: it fails before making anything.
            AXLOGE("{}VKResourceMgr::asyncLoadCall: no world sink is set; the load of \"{}\" fails\n",
                   item->name);
        }
        else if (item->kind == kLoadKindMap)
        {
            if (item->ok)
                worldSink->onMapDataLoaded(item->name, item->data);
            success = item->ok;
        }
        else
        {
            const int32_t result = textureStep(item, start);
            // Out of time between frames: the item keeps its texture, its finished frames and its
            // position. No message goes out and the name stays pending.
            if (result == 2)
            {
                putBack = item;
                break;
            }
            success = result == 1;
        }
        // The tables are settled before anyone is told. After a success the name is already marked
        // loaded when the message goes out; after a failure it is neither pending nor marked, so
        // it may be requested again.
        pendingLoads.erase(item->name);
        VKListenerHub* hub = VKListenerHub::GetInstance();
        if (success)
        {
            loadedNames[item->name] = true;
            hub->PostName(Loaded, item->kind, item->name.c_str());
            if (item->kind == kLoadKindAnimation && animationSink)
                animationSink->onLoaded(item->name, item->key, item->action);
        }
        else
        {
            hub->PostError(LoadFailed, item->kind, 0, item->name.c_str(), "");
            if (item->kind == kLoadKindAnimation && animationSink)
                animationSink->onLoadFailed(item->name, item->key, item->action);
        }
        // Recycled only after the messages and the sink calls, which read the item's name, key and
        // action. A load queued from one of those calls can't be handed this item.
        item->reset();
        freeItems.push_back(item);
        if (big)
            ++bigCount;
        if (budgetSpent(start))
            break;
    }
    // Unsettled items return to the front, ahead of what the workers added meanwhile. With big B1
    // and B2 and small S finished in that order, B1 settles, B2 is deferred and S runs out of
    // time: the queue then starts B2, S, and B2 is the next call's first big image.
    if (putBack || !deferred.empty())
    {
        std::lock_guard<std::recursive_mutex> lock(finishedMutex);
        if (putBack)
            finishedQueue.push_front(putBack);
        // Deferred big items go ahead of the one put back mid-frames.
        finishedQueue.insert(finishedQueue.begin(), deferred.begin(), deferred.end());
    }
}

// Can be entered several times for one item. The first entry makes the texture, later ones go
// straight on with the frames, and the last registers everything in one go.
int32_t VKResourceMgr::textureStep(LoadItem* item, std::chrono::steady_clock::time_point start)
{
    if (!item->ok)
        return 0;
    try
    {
        if (textureStepHook)
            textureStepHook();
        if (!item->textureMade)
        {
            if (!item->image)
                return 0;
            ax::TextureCache* textures = ax::Director::getInstance()->getTextureCache();
            ax::Texture2D* texture = textures ? textures->addImage(item->image, item->name) : nullptr;
            // The decoded pixels are dropped whether or not a texture came back. textureMade has
            // to remember that this part is done, as a later entry would find no image and fail.
            item->releaseImage();
            if (!texture)
                return 0;
            item->texture = texture;
            item->nextFrame = 0;
            item->textureMade = true;
        }
        if (makeFrames(item, start) == 2)
            return 2;
        finishTextureStep(item);
        return 1;
    }
    catch (const std::exception& e)
    {
        // A failed load: its frames were never all registered, so nobody may hear Loaded.
        AXLOGE("{}VKResourceMgr: making the texture of \"{}\" failed: {}\n", item->name, e.what());
        item->clearTextureState();
        return 0;
    }
}

// Makes sprite frames from nextFrame on and returns 1 when all are made or 2 when the budget ran
// out. Frames gather in madeFrames and stay out of the frame cache until the atlas is complete.
int32_t VKResourceMgr::makeFrames(LoadItem* item, std::chrono::steady_clock::time_point start)
{
    const int32_t count = item->mode == 2 ? item->containerCount : static_cast<int32_t>(item->frames.size());
    const bool layer = isMapLayerKind(item->kind);
    while (item->nextFrame < count)
    {
        const int32_t index = item->nextFrame;
        // Container records are decoded one at a time into this local, which has to live as long
        // as the reference below; table records are referenced in place.
        const FrameRecord container =
            item->mode == 2 ? frameContainerRecord(item->data.getBytes(), index) : FrameRecord{};
        const FrameRecord& record = item->mode == 2 ? container : item->frames[static_cast<size_t>(index)];
        ax::Vec2 offset(0.0f, 0.0f);
        bool anchorTop = false;
        if (!layer && item->mode == 1)
        {
            offset = ax::Vec2(record.offsetX, record.offsetY);
            anchorTop = record.offsetX != 0.0f || record.offsetY != 0.0f;
        }
        else if (!layer && item->containerOffsets)
        {
            // Moves the offset by half the untrimmed size, adding in x and subtracting in y.
            // Offset (10, 20) with an untrimmed size of 100 x 60 gives (10 + 50, 20 - 30) = (60,
            // -10).
            offset = ax::Vec2(record.offsetX + record.untrimmedWidth * 0.5f,
                              record.offsetY - record.untrimmedHeight * 0.5f);
        }
        ax::SpriteFrame* frame = ax::SpriteFrame::createWithTexture(
            item->texture, ax::Rect(record.x, record.y, record.width, record.height), record.rotated, offset,
            ax::Size(record.untrimmedWidth, record.untrimmedHeight));
        if (frame)
        {
            frame->setName(record.name);
            if (anchorTop)
            {
                frame->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
                // One offset frame decides for the whole animation. Frames made before it already
                // have their default anchor, so finishTextureStep sets them all afterwards.
                if (item->kind == kLoadKindAnimation)
                    item->anchorAll = true;
            }
            // createWithTexture returns an autoreleased frame, which would be gone by the next
            // call if the budget ran out; the extra reference keeps it until the atlas is
            // finished.
            frame->retain();
            item->madeFrames.push_back(frame);
        }
        item->nextFrame = index + 1;
        // With 40 frames the clock is read after the 16th and the 32nd. After the last frame it
        // isn't read, so a complete set is never put back just to be registered in a later call.
        if (item->nextFrame % kFramesBetweenChecks == 0 && item->nextFrame < count && budgetSpent(start))
            return 2;
    }
    return 1;
}

// Runs once, after the last frame, and has no budget checks. The count given to the sink is that
// of the records; the list handed over can be shorter, because a frame that couldn't be created is
// skipped.
void VKResourceMgr::finishTextureStep(LoadItem* item)
{
    const int32_t count = item->mode == 2 ? item->containerCount : static_cast<int32_t>(item->frames.size());
    if (item->mode == 1 && item->anchorAll)
        for (ax::SpriteFrame* frame : item->madeFrames)
            frame->setAnchorPoint(ax::Vec2(0.0f, 1.0f));
    worldSink->onFramesCounted(item->name, count);
    ax::SpriteFrameCache* frameCache = ax::SpriteFrameCache::getInstance();
    for (ax::SpriteFrame* frame : item->madeFrames)
        frameCache->addSpriteFrame(frame, frame->getName());
    std::vector<ax::SpriteFrame*> frames;
    // Emptying madeFrames hands the frames, with the references makeFrames took, to the sink's
    // vector; the item no longer lists them when its texture state is cleared.
    frames.swap(item->madeFrames);
    worldSink->onAtlasLoaded(item->name, item->kind == kLoadKindAnimation, isMapLayerKind(item->kind),
                             item->texture, std::move(frames));
    item->clearTextureState();
}
