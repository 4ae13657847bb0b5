#pragma once

#include "engine/base/Geometry.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace ax
{

class Data;
class ISpriteSheetLoader;
class SpriteFrame;
class Texture2D;
struct SpriteSheet;

// The process-wide registry of named sprite frames, filled from sheets by format loaders
// or by hand.
//
// - Every name (frame, alias, sheet path) is reduced to its XXH64 key; two names with one
//   key are one entry. Each frame entry holds one reference on its frame.
// - Loaders register frames with insertFrame; the cache remembers which sheet each name
//   came from so a sheet can be dropped or reloaded as a whole.
// - Main thread only.
class SpriteFrameCache
{
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    SpriteFrameCache() = default;
    virtual ~SpriteFrameCache();
    SpriteFrameCache(const SpriteFrameCache&) = delete;
    SpriteFrameCache& operator=(const SpriteFrameCache&) = delete;

    bool init();

    // Nothing happens when no loader has the format.
    void addSpriteFramesWithFile(std::string_view spriteSheetFileName, uint32_t spriteSheetFormat = 1);
    void addSpriteFramesWithFile(std::string_view spriteSheetFileName, std::string_view textureFileName,
                                 uint32_t spriteSheetFormat = 1);
    void addSpriteFramesWithFile(std::string_view spriteSheetFileName, Texture2D* texture,
                                 uint32_t spriteSheetFormat = 1);
    // All hand-added frames share the sheet "by#addSpriteFrame()".
    void addSpriteFrame(SpriteFrame* frame, std::string_view frameName);
    void addSpriteFrameCapInset(SpriteFrame* spriteFrame, const Rect& capInsets, Texture2D* texture);

    bool isSpriteFramesWithFileLoaded(std::string_view plist) const;

    SpriteFrame* findFrame(std::string_view frame);
    SpriteFrame* getSpriteFrameByName(std::string_view name);
    std::string_view getSpriteFrameName(SpriteFrame* frame);

    // The registration step of loaders: names the frame, takes a reference, replaces any
    // frame of that name and records the sheet.
    void insertFrame(const std::shared_ptr<SpriteSheet>& spriteSheet, std::string_view frameName,
                     SpriteFrame* frameObj);
    // True when the name belonged to a sheet.
    bool eraseFrame(std::string_view frameName);

    void removeSpriteFrames();
    void removeUnusedSpriteFrames();
    void removeUnusedSpriteSheets();
    void removeSpriteFrameByName(std::string_view name);
    void removeSpriteFramesFromFile(std::string_view spriteSheetFileName);
    void removeSpriteFramesFromFileContent(std::string_view plistContent);
    void removeSpriteFramesFromTexture(Texture2D* texture);

    // Drops the sheet's frames and has its loader read it again; false when it was not loaded.
    bool reloadTexture(std::string_view spriteSheetFileName);

    // Replaces any loader of the same format.
    void registerSpriteSheetLoader(std::shared_ptr<ISpriteSheetLoader> loader);
    void deregisterSpriteSheetLoader(uint32_t spriteSheetFormat);
    ISpriteSheetLoader* getSpriteSheetLoader(uint32_t spriteSheetFormat);

private:
    bool eraseFrames(const std::vector<uint64_t>& frames);
    void removeSpriteSheet(uint64_t pathKey);

    tsl::robin_map<uint64_t, SpriteFrame*> _spriteFrames;
    tsl::robin_map<uint64_t, std::shared_ptr<SpriteSheet>> _spriteSheets;
    tsl::robin_map<uint64_t, std::shared_ptr<SpriteSheet>> _frameToSheet;
    std::map<uint32_t, std::shared_ptr<ISpriteSheetLoader>> _loaders;
};

} // namespace ax
