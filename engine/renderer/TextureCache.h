#pragma once

#include "engine/base/Object.h"

#include <tsl/robin_map.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace ax
{

class Data;
class Image;
class Scheduler;
class Texture2D;

namespace backend
{
enum class PixelFormat : uint32_t;
}

// The Director's cache of textures, one per key: files by their full path, images and
// data by the caller's key. It holds exactly one reference to each texture.
// - Every operation is main-thread only; asynchronous loads decode on one loader thread
//   and are delivered, in request order, by a scheduled step on the main thread.
// - The owner calls waitForQuit before the last release (and before the file utilities
//   the loader reads through go away).
class TextureCache : public Object
{
public:
    using TextureCallback = std::function<void(Texture2D*)>;

    struct AsyncStruct;

    TextureCache();
    ~TextureCache() override;

    virtual std::string getDescription() const;

    // Synchronous load by file; the format defaults to Texture2D's default alpha format.
    Texture2D* addImage(std::string_view path);
    Texture2D* addImage(std::string_view path, backend::PixelFormat format);
    Texture2D* addImage(Image* image, std::string_view key);
    Texture2D* addImage(Image* image, std::string_view key, backend::PixelFormat format);
    // Encoded image bytes (any format Image decodes).
    Texture2D* addImage(const Data& imageData, std::string_view key);

    // The callback runs on the main thread: at once when the file is cached or missing,
    // else from a later scheduler update, in request order.
    void addImageAsync(std::string_view path, const TextureCallback& callback, std::string_view callbackKey);
    virtual void addImageAsync(std::string_view path, const TextureCallback& callback);
    // The loads still finish and enter the cache; only the callbacks are dropped.
    virtual void unbindImageAsync(std::string_view callbackKey);
    virtual void unbindAllImageAsync();

    Texture2D* getTextureForKey(std::string_view key) const;
    std::string getTextureFilePath(Texture2D* texture) const;

    bool reloadTexture(std::string_view path);

    void removeTexture(Texture2D* texture);
    void removeTextureForKey(std::string_view key);
    void removeUnusedTextures();
    void removeAllTextures();

    void renameTextureWithKey(std::string_view oldKey, std::string_view newKey);

    Texture2D* getDummyTexture();
    // The 2 x 2 white stand-in a sprite without a texture of its own draws, under this key.
    static constexpr std::string_view kWhiteTextureKey = "/white-texture";
    Texture2D* getWhiteTexture();
    Texture2D* getWhiteTexture(std::string_view key, uint8_t luma);

    std::string getCachedTextureInfo() const;

    // Stops and joins the loader thread; requests it has not started are dropped
    // undelivered. A second call does nothing.
    void waitForQuit();

    static void setETC1AlphaFileSuffix(std::string_view suffix);
    static std::string getETC1AlphaFileSuffix();

    // The delivery step scheduled while requests are pending.
    void addImageAsyncCallBack(float dt);

private:
    void loadImage();
    void stopDelivery();
    // The entry of the key itself, else of its full path; end() when neither exists.
    tsl::robin_map<std::string, Texture2D*>::const_iterator findEntry(std::string_view key) const;

    std::unique_ptr<std::thread> _loadingThread;

    std::deque<AsyncStruct*> _asyncStructQueue;
    std::deque<AsyncStruct*> _requestQueue;
    std::deque<AsyncStruct*> _responseQueue;

    std::mutex _requestMutex;
    std::mutex _responseMutex;

    std::condition_variable _sleepCondition;

    bool _needQuit = false;

    int32_t _asyncRefCount = 0;

    tsl::robin_map<std::string, Texture2D*> _textures;

    // Held while the delivery step is scheduled on it.
    Scheduler* _deliveryScheduler = nullptr;
};

} // namespace ax
