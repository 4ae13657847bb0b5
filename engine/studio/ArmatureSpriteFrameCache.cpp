/*
 * Loads sprite sheets into the engine's frame cache and holds an extra reference to their frames,
 * listed by plist path. Adding a sheet goes to the engine first and then retains what it finds
 * there; removing one takes it out of the engine cache and gives the references back.
 */
#include "engine/studio/ArmatureSpriteFrameCache.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Value.h"

namespace axstudio
{
namespace
{
ArmatureSpriteFrameCache* s_armatureSpriteFrameCache = nullptr;
// The engine cache's format number of plist sheets.
constexpr uint32_t kPlistSheetFormat = 1;
} // namespace

ArmatureSpriteFrameCache* ArmatureSpriteFrameCache::getInstance()
{
    if (s_armatureSpriteFrameCache == nullptr)
        s_armatureSpriteFrameCache = new ArmatureSpriteFrameCache();
    return s_armatureSpriteFrameCache;
}

// The next getInstance starts with an empty cache, so lists obtained from getSpriteFrames are
// invalid after this.
void ArmatureSpriteFrameCache::purge()
{
    delete s_armatureSpriteFrameCache;
    s_armatureSpriteFrameCache = nullptr;
}

ArmatureSpriteFrameCache::~ArmatureSpriteFrameCache()
{
    // The frames are released here too, or every retained frame would outlive teardown.
    for (auto& sheet : _sheets)
        releaseSpriteFrames(sheet.second);
    _sheets.clear();
}

void ArmatureSpriteFrameCache::addSpriteFrameFromFile(std::string_view plistPath, std::string_view imagePath)
{
    // Must come first: retainSpriteFrames finds the frames by name in the engine's cache.
    ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plistPath, imagePath, kPlistSheetFormat);
    retainSpriteFrames(plistPath);
}

void ArmatureSpriteFrameCache::removeSpriteFrameFromFile(std::string_view plistPath)
{
    ax::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(plistPath);
    auto it = _sheets.find(plistPath);
    if (it == _sheets.end())
        return;
    releaseSpriteFrames(it->second);
    _sheets.erase(it);
}

// The pointer stays valid until the sheet is removed or the cache purged.
const std::vector<ax::SpriteFrame*>*
ArmatureSpriteFrameCache::getSpriteFrames(std::string_view plistPath) const
{
    auto it = _sheets.find(plistPath);
    return it == _sheets.end() ? nullptr : &it->second;
}

void ArmatureSpriteFrameCache::retainSpriteFrames(std::string_view plistPath)
{
    // A sheet already listed is not retained again, so one removal balances any number of adds.
    if (_sheets.find(plistPath) != _sheets.end())
        return;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    // The plist is read here just for its frame names, the keys of its "frames" map.
    const ax::ValueMap dict = files->getValueMapFromFile(files->fullPathForFilename(plistPath));
    std::vector<ax::SpriteFrame*> frames;
    auto found = dict.find("frames");
    if (found != dict.end() && found->second.getType() == ax::Value::Type::MAP)
    {
        ax::SpriteFrameCache* engineCache = ax::SpriteFrameCache::getInstance();
        for (const auto& entry : found->second.asValueMap())
        {
            ax::SpriteFrame* frame = engineCache->findFrame(entry.first);
            if (frame != nullptr)
                frame->retain();
            frames.push_back(frame);
        }
    }
    // A plist without a "frames" map is stored too, with an empty list, so it is not read again on
    // the next add.
    _sheets.emplace(std::string(plistPath), std::move(frames));
}

void ArmatureSpriteFrameCache::releaseSpriteFrames(std::vector<ax::SpriteFrame*>& frames)
{
    for (ax::SpriteFrame* frame : frames)
    {
        if (frame != nullptr)
            frame->release();
    }
    // Emptying the list keeps a second pass from releasing the same references twice.
    frames.clear();
}

} // namespace axstudio
