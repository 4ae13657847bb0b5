/*
 * Keeps textures in a map from key to object and fills it either at once or through a loader
 * thread. A synchronous load resolves the path, looks the result up, decodes an image, builds a
 * texture and stores it. An asynchronous one puts a record on a request queue; the loader decodes
 * it and moves it to a response queue, and a scheduled step on the main thread builds the texture
 * and runs the callback. The loader never touches the map or creates textures, so the map needs no
 * lock; the two mutexes guard just the queues passing between the threads and the quit flag.
 */
#include "engine/renderer/TextureCache.h"

#include "engine/2d/NinePatchImageParser.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/PixelFormat.h"
#include "engine/renderer/backend/Texture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

namespace ax
{

namespace
{

// A nine-patch file's border spans the whole image, never rotated.
void textureCacheAttachNinePatchInsets(Texture2D* texture, Image* image, std::string_view path)
{
    // The insets are computed from the image, so this has to run before the caller releases it.
    if (!NinePatchImageParser::hasNinePatchSuffix(path))
        return;
    const Rect whole(0.0f, 0.0f, static_cast<float>(image->getWidth()),
                     static_cast<float>(image->getHeight()));
    NinePatchImageParser parser(image, whole, false);
    texture->addSpriteFrameCapInset(nullptr, parser.parseCapInsets());
}

// Callers pass the null on (sprites, fonts, labels), so the one line is written here.
void textureCacheReportMissing(std::string_view path)
{
    AXLOGW("{}TextureCache: can't find the image \"{}\"\n", path);
}

// One string shared by the setter, the synchronous load and the loader thread. It is returned by
// reference, so the setter writes through it, and it is built on first use.
std::string& textureCacheEtc1AlphaSuffix()
{
    static std::string suffix = "@alpha";
    return suffix;
}

// printf-style lines are cut where a 4096-byte buffer ends.
template <class... Args>
void appendTextureCacheInfoLine(std::string& out, const char* format, Args... args)
{
    char line[4096];
    int written = std::snprintf(line, sizeof(line), format, args...);
    // snprintf returns the length the whole line would have had, not what it stored. For a
    // 5000-character line it returns 5000 while the buffer holds 4095 characters and the
    // terminator, so min picks 4095. A negative result is a formatting error and adds nothing.
    if (written > 0)
        out.append(line, static_cast<size_t>(std::min<int>(written, sizeof(line) - 1)));
}

} // namespace

// One asynchronous request. The main thread fills it in before queueing it; the loader writes the
// images and loadSuccess between taking it from the request queue and adding it to the response
// queue, and the mutexes of those queues hand it over. callback and callbackKey are used on the
// main thread only, which is why unbinding takes no lock. _asyncStructQueue owns the record until
// delivery; the other two queues merely point to it.
struct TextureCache::AsyncStruct
{
    std::string filename;
    TextureCallback callback;
    std::string callbackKey;
    // Both images are members by value, so the decoded pixels go away with the record and are
    // never released by count.
    Image image;
    Image imageAlpha;
    backend::PixelFormat pixelFormat;
    bool loadSuccess = false;
};

TextureCache::TextureCache() = default;

TextureCache::~TextureCache()
{
    // The owner joins the loader first; a cache dropped without that still must not
    // leave a thread running over freed state.
    waitForQuit();
    // The scheduler does not hold its targets: it must not call a destroyed cache.
    stopDelivery();
    // A pending record is in this queue whether it is waiting, decoded or in neither other queue,
    // so deleting from here frees each once. The thread must have been joined by now, as it could
    // still be writing to one.
    for (auto* record : _asyncStructQueue)
        delete record;
    _asyncStructQueue.clear();
    _requestQueue.clear();
    _responseQueue.clear();
    for (auto& entry : _textures)
        entry.second->release();
    _textures.clear();
}

std::string TextureCache::getDescription() const
{
    return fmt::format("<TextureCache | Number of textures = {}>", _textures.size());
}

// Trying the key as given first finds names that are no files, such as "/white-texture", without a
// file lookup; a relative image path normally matches on the second try, by its full path. The
// iterator holds only until the map next changes.
tsl::robin_map<std::string, Texture2D*>::const_iterator TextureCache::findEntry(std::string_view key) const
{
    auto it = _textures.find(std::string(key));
    if (it == _textures.end())
    {
        std::string full = FileUtils::getInstance()->fullPathForFilename(key);
        if (!full.empty())
            it = _textures.find(full);
    }
    return it;
}

// Synchronous loads

Texture2D* TextureCache::addImage(std::string_view path)
{
    return addImage(path, Texture2D::getDefaultAlphaPixelFormat());
}

// The returned texture is borrowed: a caller that keeps it must retain it. When the file is
// already cached, the format is ignored and the texture comes back in the format it was first
// loaded with.
Texture2D* TextureCache::addImage(std::string_view path, backend::PixelFormat format)
{
    FileUtils* files = FileUtils::getInstance();
    std::string full = files->fullPathForFilename(path);
    if (full.empty())
    {
        textureCacheReportMissing(path);
        return nullptr;
    }

    // The resolved path is the key, so different spellings that resolve to the same file share one
    // texture.
    auto it = _textures.find(full);
    if (it != _textures.end() && it->second)
        return it->second;

    auto* image = new Image();
    if (!image->initWithImageFile(full))
    {
        // The decoders report bad data; an absolute path is not checked before this.
        if (!files->isFileExist(full))
            textureCacheReportMissing(path);
        image->release();
        return nullptr;
    }

    auto* texture = new Texture2D();
    if (!texture->initWithImage(image, format))
    {
        AXLOGW("{}Couldn't create texture for file:{} in TextureCache\n", path);
        texture->release();
        image->release();
        return nullptr;
    }
    textureCacheAttachNinePatchInsets(texture, image, path);
    // The reference from new passes to the map, so there is no retain here and no release on the
    // way out.
    _textures[full] = texture;

    const std::string& suffix = textureCacheEtc1AlphaSuffix();
    // An ETC1 file can have its alpha in a companion file, uploaded to index 1 of the same
    // texture. With the suffix "@alpha", "hero.pkm" looks for "hero.pkm@alpha". A companion that
    // is absent or does not decode leaves the colour texture cached and returned as it is.
    if (image->getFileType() == Image::FileType::ETC1 && !suffix.empty())
    {
        std::string alphaPath = std::string(path) + suffix;
        if (FileUtils::getInstance()->isFileExist(alphaPath))
        {
            auto* alphaImage = new Image();
            if (alphaImage->initWithImageFile(alphaPath))
                texture->updateWithImage(alphaImage, format, 1);
            alphaImage->release();
        }
    }

    image->release();
    return texture;
}

Texture2D* TextureCache::addImage(Image* image, std::string_view key)
{
    return addImage(image, key, Texture2D::getDefaultAlphaPixelFormat());
}

// The key is used exactly as given, with no path lookup. If it is taken, the cached texture is
// returned and the new image is ignored. The image still belongs to the caller, who releases it.
Texture2D* TextureCache::addImage(Image* image, std::string_view key, backend::PixelFormat format)
{
    std::string name(key);
    auto it = _textures.find(name);
    if (it != _textures.end() && it->second)
        return it->second;

    auto* texture = new Texture2D();
    if (!texture->initWithImage(image, format))
    {
        texture->release();
        return nullptr;
    }
    _textures[name] = texture;
    return texture;
}

// The key is checked before decoding, so a repeated call with a known key costs one lookup and
// ignores the bytes.
Texture2D* TextureCache::addImage(const Data& imageData, std::string_view key)
{
    std::string name(key);
    auto it = _textures.find(name);
    if (it != _textures.end() && it->second)
        return it->second;

    auto* image = new Image();
    if (!image->initWithImageData(imageData.getBytes(), static_cast<int64_t>(imageData.getSize())))
    {
        image->release();
        return nullptr;
    }

    auto* texture = new Texture2D();
    if (!texture->initWithImage(image))
    {
        AXLOGW("{}initWithImage failed!\n");
        texture->release();
        image->release();
        return nullptr;
    }
    _textures[name] = texture;
    image->release();
    return texture;
}

// Asynchronous loads

void TextureCache::addImageAsync(std::string_view path, const TextureCallback& callback)
{
    addImageAsync(path, callback, path);
}

// Answers at once for cached and missing files; otherwise it makes sure the loader and the
// delivery step are running, then queues a record. A caller must therefore be ready for its
// callback to run before this returns.
void TextureCache::addImageAsync(std::string_view path, const TextureCallback& callback,
                                 std::string_view callbackKey)
{
    FileUtils* fileUtils = FileUtils::getInstance();
    std::string full = fileUtils->fullPathForFilename(path);

    auto it = full.empty() ? _textures.end() : _textures.find(full);
    if (it != _textures.end() && it->second)
    {
        if (callback)
            callback(it->second);
        return;
    }
    if (full.empty() || !fileUtils->isFileExist(full))
    {
        if (callback)
            callback(nullptr);
        return;
    }

    if (!_loadingThread)
    {
        // The loader returns as soon as it sees this flag, so it is cleared before the thread
        // starts; with no thread yet to read it, no lock is needed.
        _needQuit = false;
        // A thread limit reached fails this load as a missing file does; the next one tries again.
        try
        {
            _loadingThread = std::make_unique<std::thread>(&TextureCache::loadImage, this);
        }
        catch (const std::system_error& error)
        {
            AXLOGW("{}TextureCache::addImageAsync: can't start the loading thread for \"{}\": {}\n", full,
                   error.what());
        }
        // When the thread constructor throws, the pointer stays null. Leaving here, before
        // anything is counted or queued, keeps the pending count right.
        if (!_loadingThread)
        {
            if (callback)
                callback(nullptr);
            return;
        }
    }

    // The first pending request schedules the step; later ones find it running. The scheduler is
    // remembered and retained so that stopDelivery unschedules from the very one used here.
    if (_asyncRefCount == 0)
    {
        _deliveryScheduler = Director::getInstance()->getScheduler();
        _deliveryScheduler->retain();
        _deliveryScheduler->scheduleSelectorForever(
            static_cast<Selector>(&TextureCache::addImageAsyncCallBack), this, 0.0f, false);
    }
    ++_asyncRefCount;

    auto* record = new AsyncStruct();
    record->filename = std::move(full);
    record->callback = callback;
    record->callbackKey = std::string(callbackKey);
    // Read on the main thread at request time, so changing the default format later does not
    // affect loads already queued.
    record->pixelFormat = Texture2D::getDefaultAlphaPixelFormat();

    // The record joins both queues in the same order. Delivery relies on that when it pops the
    // front of this one without comparing records.
    _asyncStructQueue.push_back(record);
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _requestQueue.push_back(record);
    }
    _sleepCondition.notify_one();
}

// Several requests may share a key, so the loop goes on after a match. A record being delivered
// has already left the queue, so a callback that unbinds its own key does not destroy itself while
// running.
void TextureCache::unbindImageAsync(std::string_view callbackKey)
{
    for (auto* record : _asyncStructQueue)
    {
        if (record->callbackKey == callbackKey)
            record->callback = nullptr;
    }
}

void TextureCache::unbindAllImageAsync()
{
    for (auto* record : _asyncStructQueue)
        record->callback = nullptr;
}

// Body of the loader thread. It handles one record at a time, which is what keeps the answers in
// request order.
void TextureCache::loadImage()
{
    for (;;)
    {
        AsyncStruct* record = nullptr;
        {
            std::unique_lock<std::mutex> lock(_requestMutex);
            // Tested before the queue, so quitting wins over requests still waiting.
            if (_needQuit)
                return;
            if (_requestQueue.empty())
            {
                // The flag and the queue are checked under the lock that wait gives up, so a
                // notify cannot slip in between check and sleep. Going round again re-tests both,
                // which also covers a wake-up without cause.
                _sleepCondition.wait(lock);
                continue;
            }
            record = _requestQueue.front();
            _requestQueue.pop_front();
        }

        // Decoding runs with neither mutex held, so the main thread can queue and deliver
        // meanwhile. The path was already resolved on the main thread.
        record->loadSuccess = record->image.initWithResolvedPath(record->filename);
        // The suffix is read here too; it is set at start-up, before any loads.
        const std::string& suffix = textureCacheEtc1AlphaSuffix();
        if (record->loadSuccess && record->image.getFileType() == Image::FileType::ETC1 && !suffix.empty())
        {
            std::string alphaPath = record->filename + suffix;
            if (FileUtils::getInstance()->isFileExist(alphaPath))
                record->imageAlpha.initWithResolvedPath(alphaPath);
        }

        std::lock_guard<std::mutex> lock(_responseMutex);
        _responseQueue.push_back(record);
    }
}

// Delivers everything decoded so far in one update. The lock covers only taking a record; building
// the texture and the callback run without it, so the loader is not held up.
void TextureCache::addImageAsyncCallBack(float /*dt*/)
{
    for (;;)
    {
        AsyncStruct* record = nullptr;
        {
            std::lock_guard<std::mutex> lock(_responseMutex);
            if (_responseQueue.empty())
                break;
            record = _responseQueue.front();
            _responseQueue.pop_front();
            // The loader answers in request order: this is the oldest pending request.
            _asyncStructQueue.pop_front();
        }

        Texture2D* texture = nullptr;
        // The file may have been cached since the request, by a synchronous load or an earlier
        // request. Two requests for one file made back to back are both decoded, but the second
        // gets the texture of the first.
        auto it = _textures.find(record->filename);
        if (it != _textures.end() && it->second)
        {
            texture = it->second;
        }
        else if (record->loadSuccess)
        {
            texture = new Texture2D();
            if (texture->initWithImage(&record->image, record->pixelFormat))
            {
                textureCacheAttachNinePatchInsets(texture, &record->image, record->filename);
                _textures[record->filename] = texture;
                // The map keeps the first reference; this second one is dropped by the autorelease
                // pool later. It keeps the texture alive through the callback even if that removes
                // it from the cache.
                texture->retain();
                texture->autorelease();
                if (record->imageAlpha.getFileType() == Image::FileType::ETC1)
                    texture->updateWithImage(&record->imageAlpha, record->pixelFormat, 1);
            }
            else
            {
                // A texture that does not initialise is a failed load, not a cache entry.
                texture->release();
                texture = nullptr;
                AXLOGW("{}axon: failed to call TextureCache::addImageAsync({})\n", record->filename);
            }
        }
        else
        {
            AXLOGW("{}axon: failed to call TextureCache::addImageAsync({})\n", record->filename);
        }

        // Runs for failures too, with null. After an unbind it is empty, and the texture stays
        // cached all the same.
        if (record->callback)
            record->callback(texture);

        delete record;
        // Counted down after the callback on purpose. If the last request's callback asks for
        // another load, the count goes 1, 2, 1 and the step stays scheduled; counting down first
        // would reach 0 and make addImageAsync schedule and retain a second time.
        --_asyncRefCount;
    }

    if (_asyncRefCount == 0)
        stopDelivery();
}

// Called by the delivery step when nothing is pending and by the destructor. The null pointer
// marks "not scheduled", so a repeated call does nothing.
void TextureCache::stopDelivery()
{
    if (!_deliveryScheduler)
        return;
    _deliveryScheduler->unscheduleSelector(static_cast<Selector>(&TextureCache::addImageAsyncCallBack), this);
    _deliveryScheduler->release();
    _deliveryScheduler = nullptr;
}

void TextureCache::waitForQuit()
{
    {
        // Setting the flag under the mutex keeps it from changing between the loader's check and
        // its sleep, where the notify would be lost and the join would hang.
        std::lock_guard<std::mutex> lock(_requestMutex);
        _needQuit = true;
    }
    _sleepCondition.notify_one();
    // A decode in progress is finished first, so this can block for that long. After the first
    // join the thread is no longer joinable, and later calls skip it.
    if (_loadingThread && _loadingThread->joinable())
        _loadingThread->join();
}

// Lookup and removal

Texture2D* TextureCache::getTextureForKey(std::string_view key) const
{
    auto it = findEntry(key);
    return it == _textures.end() ? nullptr : it->second;
}

// The map is keyed the other way, so this walks all entries until the pointer matches. An uncached
// texture gives an empty string.
std::string TextureCache::getTextureFilePath(Texture2D* texture) const
{
    for (const auto& entry : _textures)
    {
        if (entry.second == texture)
            return entry.first;
    }
    return {};
}

// Decodes the file again into the existing texture object, so whoever holds the pointer sees the
// new pixels. A file not yet cached is simply loaded.
bool TextureCache::reloadTexture(std::string_view path)
{
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    if (full.empty())
        return false;

    auto it = _textures.find(full);
    if (it == _textures.end() || !it->second)
        return addImage(full) != nullptr;

    auto* image = new Image();
    bool ok = image->initWithImageFile(full) && it->second->initWithImage(image);
    image->release();
    return ok;
}

void TextureCache::removeTexture(Texture2D* texture)
{
    if (!texture)
        return;
    for (auto it = _textures.begin(); it != _textures.end(); ++it)
    {
        if (it->second == texture)
        {
            texture->release();
            _textures.erase(it);
            // erase invalidates the iterator, so the loop must end here.
            return;
        }
    }
}

void TextureCache::removeTextureForKey(std::string_view key)
{
    auto it = findEntry(key);
    if (it == _textures.end())
        return;
    if (it->second)
        it->second->release();
    _textures.erase(it);
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = _textures.begin(); it != _textures.end();)
    {
        Texture2D* texture = it->second;
        // A count of 1 is the cache's own hold, so nobody else uses the texture. One just
        // delivered asynchronously still counts 2 until the autorelease pool lets go, and survives
        // this pass.
        if (texture && texture->getReferenceCount() == 1)
        {
            texture->release();
            it = _textures.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// Textures held elsewhere live on, but the cache forgets them: loading such a file again creates a
// second texture.
void TextureCache::removeAllTextures()
{
    for (auto& entry : _textures)
    {
        if (entry.second)
            entry.second->release();
    }
    _textures.clear();
}

// Loads the file newKey into the texture cached under oldKey and files it under the new full path.
// Holders keep their pointer and see the new image. The new file is decoded first, so if that
// fails the entry stays as it was.
void TextureCache::renameTextureWithKey(std::string_view oldKey, std::string_view newKey)
{
    auto it = findEntry(oldKey);
    if (it == _textures.end() || !it->second)
        return;
    Texture2D* texture = it->second;
    // Copied, because the entry and its key are destroyed before the move is finished.
    std::string oldEntryKey = it->first;

    auto* image = new Image();
    if (!image->initWithImageFile(newKey))
    {
        image->release();
        return;
    }
    texture->initWithImage(image);
    image->release();

    std::string newFull = FileUtils::getInstance()->fullPathForFilename(newKey);
    // Both keys name the same file: the pixels have been refreshed and the entry is already in
    // place.
    if (newFull == oldEntryKey)
        return;
    _textures.erase(oldEntryKey);
    auto [slot, inserted] = _textures.try_emplace(newFull, texture);
    (void)slot;
    // The entry already under the new key wins; the moved texture loses the cache's hold.
    if (!inserted)
        texture->release();
}

// Built-in textures

Texture2D* TextureCache::getDummyTexture()
{
    // One pixel of four zero bytes, made on first use and shared through the cache from then on.
    constexpr std::string_view key = "/dummy-texture";
    if (Texture2D* texture = getTextureForKey(key))
        return texture;
    const uint8_t pixels[4] = {0, 0, 0, 0};
    auto* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initWithRawData(pixels, sizeof(pixels), 1, 1, 8))
        texture = addImage(image, key);
    image->release();
    return texture;
}

Texture2D* TextureCache::getWhiteTexture()
{
    return getWhiteTexture(kWhiteTextureKey, 255);
}

// The luma counts only when the key is new: asking for the same key again with another luma
// returns the first texture.
Texture2D* TextureCache::getWhiteTexture(std::string_view key, uint8_t luma)
{
    if (Texture2D* texture = getTextureForKey(key))
        return texture;
    // 2 x 2 pixels of 4 bytes each. A luma of 128 gives 128, 128, 128, 255 in each: opaque grey.
    uint8_t pixels[16];
    for (int i = 0; i < 16; i += 4)
    {
        pixels[i] = luma;
        pixels[i + 1] = luma;
        pixels[i + 2] = luma;
        pixels[i + 3] = 255;
    }
    auto* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initWithRawData(pixels, sizeof(pixels), 2, 2, 8))
        texture = addImage(image, key);
    image->release();
    return texture;
}

// Information

std::string TextureCache::getCachedTextureInfo() const
{
    std::string info;
    uint64_t totalBytes = 0;
    for (const auto& entry : _textures)
    {
        Texture2D* texture = entry.second;
        if (!texture)
            continue;
        const uint64_t bpp = texture->getBitsPerPixelForFormat();
        // Computed in 64 bits, since 16384 x 16384 at 32 bits is 2^33 bits. Multiplying before
        // dividing keeps formats below 8 bits a pixel exact. A 1024 x 1024 texture at 32 bits
        // gives 4,194,304 bytes, shown as 4096 KB.
        const uint64_t bytes = bpp * static_cast<uint64_t>(texture->getPixelsWide()) *
                               static_cast<uint64_t>(texture->getPixelsHigh()) / 8;
        // Bytes are summed, not the rounded KB: three textures of 500 bytes show 0 KB each but 1
        // KB in total.
        totalBytes += bytes;
        std::string line = "\"" + entry.first + "\"";
        appendTextureCacheInfoLine(info, "%s rc=%d id=%p %d x %d @ %d bpp => %d KB\n", line.c_str(),
                                   static_cast<int>(texture->getReferenceCount()),
                                   static_cast<void*>(texture->getBackendTexture()), texture->getPixelsWide(),
                                   texture->getPixelsHigh(), static_cast<int>(bpp),
                                   static_cast<int>(bytes / 1024));
    }
    appendTextureCacheInfoLine(info, "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                               static_cast<long>(_textures.size()),
                               static_cast<unsigned long>(totalBytes / 1024),
                               static_cast<double>(totalBytes) / (1024.0 * 1024.0));
    return info;
}

void TextureCache::setETC1AlphaFileSuffix(std::string_view suffix)
{
    textureCacheEtc1AlphaSuffix() = std::string(suffix);
}

std::string TextureCache::getETC1AlphaFileSuffix()
{
    return textureCacheEtc1AlphaSuffix();
}

} // namespace ax
