/*
 * Declares the shared store of named animations, in which adding, looking up and loading from
 * property lists all work on one map.
 */
#pragma once

#include "engine/base/HashLookup.h"
#include "engine/base/Value.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ax
{

class Animation;

// Frame animations by name, and their loading from animation property lists.
class AnimationCache
{
public:
    static AnimationCache* getInstance();
    static void destroyInstance();

    AnimationCache() = default;
    ~AnimationCache();
    AnimationCache(const AnimationCache&) = delete;
    AnimationCache& operator=(const AnimationCache&) = delete;

    bool init() { return true; }

    void addAnimation(Animation* animation, std::string_view name);
    void removeAnimation(std::string_view name);
    Animation* getAnimation(std::string_view name);

    // Parsed animations always go to the shared instance.
    void addAnimationsWithDictionary(const ValueMap& dictionary, std::string_view plist);
    void addAnimationsWithFile(std::string_view plist);

private:
    void parseVersion1(const ValueMap& animations);
    void parseVersion2(const ValueMap& animations);

    // Holds one reference per entry, taken in addAnimation and released on replacement, removal or
    // destruction. The hash and comparison types let find() take a string_view without building a
    // std::string.
    tsl::robin_map<std::string, Animation*, hlookup::string_hash, hlookup::equal_to> _animations;
};

} // namespace ax
