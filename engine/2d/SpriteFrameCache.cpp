/*
 * Stores sprite frames under a hash of their names and remembers which sheet each one belongs to.
 * Loaders, chosen by sheet format, are handed the cache itself, and insertFrame is where frames
 * enter it. Three maps work together: name key to frame, path key to sheet, and name key to sheet,
 * so a change to one must be matched in the others. The cache holds one reference per stored
 * frame, and the removal functions give it back.
 */
#include "engine/2d/SpriteFrameCache.h"

#include "engine/2d/PlistSpriteSheetLoader.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteSheet.h"
#include "engine/2d/SpriteSheetLoader.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/renderer/Texture2D.h"

#include <xxhash.h>

#include <string>

namespace ax
{

namespace
{
SpriteFrameCache* spriteFrameCacheInstance = nullptr;

// Stands in for a file path, so that frames added by hand belong to a sheet like loaded ones and
// can be removed by the same code.
constexpr std::string_view spriteFrameCacheHandAddedSheet = "by#addSpriteFrame()";

// The fixed seed gives equal names equal keys on each call. Frame names and sheet paths both pass
// through here, but their keys live in separate maps.
uint64_t spriteFrameCacheKey(std::string_view name)
{
    return XXH64(name.data(), name.size(), 0);
}
} // namespace

// Created on first use. A call after destroyInstance builds a new cache with no frames and only
// the plist loader, so other loaders must be registered again.
SpriteFrameCache* SpriteFrameCache::getInstance()
{
    if (!spriteFrameCacheInstance)
    {
        spriteFrameCacheInstance = new SpriteFrameCache();
        spriteFrameCacheInstance->init();
    }
    return spriteFrameCacheInstance;
}

void SpriteFrameCache::destroyInstance()
{
    delete spriteFrameCacheInstance;
    spriteFrameCacheInstance = nullptr;
}

SpriteFrameCache::~SpriteFrameCache()
{
    removeSpriteFrames();
}

bool SpriteFrameCache::init()
{
    _spriteFrames.max_load_factor(0.5f);
    _spriteSheets.max_load_factor(0.5f);
    _frameToSheet.max_load_factor(0.5f);
    _spriteFrames.reserve(20);
    removeSpriteFrames();
    auto loader = std::make_shared<PlistSpriteSheetLoader>();
    // The move is only a cast at this point: the pointer is taken inside try_emplace, after
    // sheetFormat() has run. A loader already present for the format is kept.
    _loaders.try_emplace(loader->sheetFormat(), std::move(loader));
    return true;
}

// Does nothing when no loader is registered for the format, as do the two overloads below.
void SpriteFrameCache::addSpriteFramesWithFile(std::string_view spriteSheetFileName,
                                               uint32_t spriteSheetFormat)
{
    if (auto* loader = getSpriteSheetLoader(spriteSheetFormat))
        loader->loadFile(spriteSheetFileName, *this);
}

void SpriteFrameCache::addSpriteFramesWithFile(std::string_view spriteSheetFileName,
                                               std::string_view textureFileName, uint32_t spriteSheetFormat)
{
    if (auto* loader = getSpriteSheetLoader(spriteSheetFormat))
        loader->loadWithTextureFile(spriteSheetFileName, textureFileName, *this);
}

void SpriteFrameCache::addSpriteFramesWithFile(std::string_view spriteSheetFileName, Texture2D* texture,
                                               uint32_t spriteSheetFormat)
{
    if (auto* loader = getSpriteSheetLoader(spriteSheetFormat))
        loader->loadWithTexture(spriteSheetFileName, texture, *this);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, std::string_view frameName)
{
    if (!frame)
    {
        AXLOGW("{}SpriteFrameCache: addSpriteFrame of \"{}\" without a frame\n", frameName);
        return;
    }
    std::shared_ptr<SpriteSheet> sheet;
    // Reuses the sheet of earlier hand-added frames. It is gone again once eraseFrames has removed
    // its last frame, and then a new one is made.
    auto it = _spriteSheets.find(spriteFrameCacheKey(spriteFrameCacheHandAddedSheet));
    if (it != _spriteSheets.end())
        sheet = it->second;
    else
    {
        sheet = std::make_shared<SpriteSheet>();
        sheet->path = spriteFrameCacheHandAddedSheet;
    }
    insertFrame(sheet, frameName, frame);
}

void SpriteFrameCache::addSpriteFrameCapInset(SpriteFrame* spriteFrame, const Rect& capInsets,
                                              Texture2D* texture)
{
    if (texture)
        texture->addSpriteFrameCapInset(spriteFrame, capInsets);
}

// Erasing even one frame through eraseFrames clears full, so a sheet with 9 of its 10 frames left
// reports false.
bool SpriteFrameCache::isSpriteFramesWithFileLoaded(std::string_view plist) const
{
    auto it = _spriteSheets.find(spriteFrameCacheKey(plist));
    return it != _spriteSheets.end() && !it->second->frames.empty() && it->second->full;
}

// The pointer is borrowed from the cache: retain it to keep the frame beyond its removal. Null
// when the name is unknown.
SpriteFrame* SpriteFrameCache::findFrame(std::string_view frame)
{
    auto it = _spriteFrames.find(spriteFrameCacheKey(frame));
    return it != _spriteFrames.end() ? it->second : nullptr;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(std::string_view name)
{
    return findFrame(name);
}

// The view points into the frame's own string, so it lasts only until the frame is renamed or
// destroyed.
std::string_view SpriteFrameCache::getSpriteFrameName(SpriteFrame* frame)
{
    return frame ? std::string_view(frame->getName()) : std::string_view();
}

// The last insert under a name wins: the earlier frame loses the cache's reference, though it
// lives on if held elsewhere.
void SpriteFrameCache::insertFrame(const std::shared_ptr<SpriteSheet>& spriteSheet,
                                   std::string_view frameName, SpriteFrame* frameObj)
{
    if (!spriteSheet || !frameObj)
    {
        AXLOGW("{}SpriteFrameCache: insertFrame of \"{}\" without a sheet or a frame\n", frameName);
        return;
    }
    const uint64_t key = spriteFrameCacheKey(frameName);
    frameObj->setName(frameName);
    spriteSheet->frames.insert(key);
    // Retain before releasing the old entry: the old entry may be this very frame.
    frameObj->retain();
    auto it = _spriteFrames.find(key);
    if (it != _spriteFrames.end())
    {
        it->second->release();
        _spriteFrames.erase(it);
    }
    _spriteFrames[key] = frameObj;
    // UINT64_MAX means that the path has not been hashed yet, so path must be set before the
    // sheet's first frame goes in.
    if (spriteSheet->pathKey == UINT64_MAX)
        spriteSheet->pathKey = spriteFrameCacheKey(spriteSheet->path);
    _spriteSheets[spriteSheet->pathKey] = spriteSheet;
    _frameToSheet[key] = spriteSheet;
}

bool SpriteFrameCache::eraseFrame(std::string_view frameName)
{
    return eraseFrames({spriteFrameCacheKey(frameName)});
}

// Returns true if at least one key belonged to a sheet; unknown keys are skipped. The sheet itself
// goes with its last frame.
bool SpriteFrameCache::eraseFrames(const std::vector<uint64_t>& frames)
{
    bool hadSheet = false;
    for (const uint64_t key : frames)
    {
        auto sheetIt = _frameToSheet.find(key);
        if (sheetIt != _frameToSheet.end())
        {
            hadSheet = true;
            // Keep the sheet alive while its map entries go.
            std::shared_ptr<SpriteSheet> sheet = sheetIt->second;
            sheet->full = false;
            sheet->frames.erase(key);
            if (sheet->frames.empty())
                _spriteSheets.erase(spriteFrameCacheKey(sheet->path));
            _frameToSheet.erase(key);
        }
        auto frameIt = _spriteFrames.find(key);
        if (frameIt != _spriteFrames.end())
        {
            SpriteFrame* frame = frameIt->second;
            // The entry goes before the release, so code run by the frame's destruction no longer
            // finds it here.
            _spriteFrames.erase(frameIt);
            if (frame)
                frame->release();
        }
    }
    return hadSheet;
}

void SpriteFrameCache::removeSpriteSheet(uint64_t pathKey)
{
    auto it = _spriteSheets.find(pathKey);
    if (it == _spriteSheets.end())
        return;
    // This reference keeps the key set alive during the walk, whatever happens to the map entry.
    std::shared_ptr<SpriteSheet> sheet = it->second;
    for (const uint64_t key : sheet->frames)
    {
        auto frameIt = _spriteFrames.find(key);
        if (frameIt != _spriteFrames.end())
        {
            SpriteFrame* frame = frameIt->second;
            _spriteFrames.erase(frameIt);
            if (frame)
                frame->release();
        }
        _frameToSheet.erase(key);
    }
    _spriteSheets.erase(pathKey);
}

void SpriteFrameCache::removeSpriteFrames()
{
    _spriteSheets.clear();
    _frameToSheet.clear();
    // Detach first: releasing a frame may run code that looks at the cache.
    auto frames = std::move(_spriteFrames);
    // A moved-from map is valid but its content is unspecified, so clearing it makes sure it is
    // empty before any release runs.
    _spriteFrames.clear();
    for (auto& entry : frames)
        if (entry.second)
            entry.second->release();
}

void SpriteFrameCache::removeUnusedSpriteFrames()
{
    // Keys are gathered first because erasing from the map inside the loop would invalidate its
    // iterator.
    std::vector<uint64_t> unused;
    for (auto& entry : _spriteFrames)
    {
        SpriteFrame* frame = entry.second;
        // A count of 1 means that only the cache holds the frame. One just created and added still
        // has its autorelease pending, so it counts 2 and stays.
        if (frame && frame->getReferenceCount() == 1)
        {
            unused.push_back(entry.first);
            // The frame's destructor clears the inset only on a texture it holds. getTexture also
            // reaches the texture of a frame made from a file name.
            if (Texture2D* texture = frame->getTexture())
                texture->removeSpriteFrameCapInset(frame);
        }
    }
    if (!unused.empty())
        eraseFrames(unused);
}

// Works on whole sheets: with reference counts of 1, 2 and 1 all three frames stay, with 1, 1 and
// 1 the sheet goes.
void SpriteFrameCache::removeUnusedSpriteSheets()
{
    std::vector<uint64_t> unused;
    for (auto& entry : _spriteSheets)
    {
        bool inUse = false;
        for (const uint64_t key : entry.second->frames)
        {
            auto frameIt = _spriteFrames.find(key);
            if (frameIt != _spriteFrames.end() && frameIt->second && frameIt->second->getReferenceCount() > 1)
            {
                inUse = true;
                break;
            }
        }
        if (!inUse)
            unused.push_back(entry.first);
    }
    for (const uint64_t pathKey : unused)
        removeSpriteSheet(pathKey);
}

void SpriteFrameCache::removeSpriteFrameByName(std::string_view name)
{
    if (name.empty())
        return;
    eraseFrame(name);
}

// The path is hashed exactly as given, with no normalising, so use the spelling the sheet was
// loaded with.
void SpriteFrameCache::removeSpriteFramesFromFile(std::string_view spriteSheetFileName)
{
    removeSpriteSheet(spriteFrameCacheKey(spriteSheetFileName));
}

// Takes the plist text, not a path, and matches by frame name alone, whichever sheet the cached
// frame came from. Content without a "frames" map removes nothing.
void SpriteFrameCache::removeSpriteFramesFromFileContent(std::string_view plistContent)
{
    ValueMap dict = FileUtils::getInstance()->getValueMapFromData(plistContent.data(), plistContent.size());
    if (dict.empty())
        return;
    auto framesIt = dict.find("frames");
    if (framesIt == dict.end() || framesIt->second.getType() != Value::Type::MAP)
        return;
    std::vector<uint64_t> keys;
    for (const auto& entry : framesIt->second.asValueMap())
    {
        const uint64_t key = spriteFrameCacheKey(entry.first);
        auto frameIt = _spriteFrames.find(key);
        if (frameIt != _spriteFrames.end() && frameIt->second)
            keys.push_back(key);
    }
    eraseFrames(keys);
}

// Compares texture pointers, so a null argument selects the frames for which getTexture yields
// null.
void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture)
{
    std::vector<uint64_t> keys;
    for (auto& entry : _spriteFrames)
        if (entry.second && entry.second->getTexture() == texture)
            keys.push_back(entry.first);
    eraseFrames(keys);
}

bool SpriteFrameCache::reloadTexture(std::string_view spriteSheetFileName)
{
    const uint64_t key = spriteFrameCacheKey(spriteSheetFileName);
    auto it = _spriteSheets.find(key);
    if (it == _spriteSheets.end() || it->second->frames.empty())
        return false;
    // Read before the removal, which drops the map entry and makes the iterator unusable.
    const uint32_t format = it->second->format;
    // Frames held elsewhere survive through their own references, but the cache no longer returns
    // them.
    removeSpriteSheet(key);
    if (auto* loader = getSpriteSheetLoader(format))
        loader->reloadFile(spriteSheetFileName, *this);
    return true;
}

// Replaces the loader already registered for the same format. The format is read first because the
// move leaves the pointer empty.
void SpriteFrameCache::registerSpriteSheetLoader(std::shared_ptr<ISpriteSheetLoader> loader)
{
    if (!loader)
        return;
    const uint32_t format = loader->sheetFormat();
    _loaders[format] = std::move(loader);
}

void SpriteFrameCache::deregisterSpriteSheetLoader(uint32_t spriteSheetFormat)
{
    _loaders.erase(spriteSheetFormat);
}

// The map keeps ownership: the pointer must not be used after its loader is replaced or
// deregistered, unless someone else shares it.
ISpriteSheetLoader* SpriteFrameCache::getSpriteSheetLoader(uint32_t spriteSheetFormat)
{
    auto it = _loaders.find(spriteSheetFormat);
    return it != _loaders.end() ? it->second.get() : nullptr;
}

} // namespace ax
