#pragma once

#include "engine/base/HashLookup.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ax
{
class SpriteFrame;
}

namespace axstudio
{

// Keeps the frames of each sprite sheet an armature configuration loaded for as long as
// the configuration stays loaded, even while the engine's frame cache would drop them.
//
// - Main thread only.
// - Each non-null frame in a sheet's list holds one reference of this cache; a frame the
//   engine's cache did not hold is listed as null and skipped on release.
// - purge releases every frame still held and deletes the instance.
class ArmatureSpriteFrameCache
{
public:
    static ArmatureSpriteFrameCache* getInstance();
    static void purge();

    void addSpriteFrameFromFile(std::string_view plistPath, std::string_view imagePath);
    void removeSpriteFrameFromFile(std::string_view plistPath);

    // The retained list of a sheet, or null when the sheet is not held.
    const std::vector<ax::SpriteFrame*>* getSpriteFrames(std::string_view plistPath) const;

private:
    ArmatureSpriteFrameCache() = default;
    ~ArmatureSpriteFrameCache();

    void retainSpriteFrames(std::string_view plistPath);
    static void releaseSpriteFrames(std::vector<ax::SpriteFrame*>& frames);

    std::unordered_map<std::string, std::vector<ax::SpriteFrame*>, hlookup::string_hash, hlookup::equal_to>
        _sheets;
};

} // namespace axstudio
