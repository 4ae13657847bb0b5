/*
 * Keeps animations by name in one lazily created shared cache and fills it from property lists. A
 * file is read into a dictionary, whose "properties" decide which sprite sheets to load and which
 * of two layouts to parse. The sheets have to be loaded first, because both parsers look their
 * frames up by name in the SpriteFrameCache. Each parsed animation is then stored through
 * addAnimation, which takes one reference per entry; removal, replacement and destruction give it
 * back.
 */
#include "engine/2d/AnimationCache.h"

#include "engine/2d/Animation.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <string>

namespace ax
{

namespace
{

// Null until the first getInstance() call, and again after destroyInstance().
AnimationCache* s_animationCacheInstance = nullptr;

// Returns a pointer into the map, so it is valid only while the map lives and the entry stays in
// place. A missing key gives null, which the two helpers below accept.
const Value* animationCacheFind(const ValueMap& map, std::string_view key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// A null value or one of another type reads as an empty list, so callers can loop without checking
// types. The empty list is static because a reference to it is returned.
const ValueVector& animationCacheVector(const Value* value)
{
    static const ValueVector empty;
    return value != nullptr && value->getType() == Value::Type::VECTOR ? value->asValueVector() : empty;
}

// Does the same for dictionaries: lookups in a malformed entry simply find no keys.
const ValueMap& animationCacheMap(const Value* value)
{
    static const ValueMap empty;
    return value != nullptr && value->getType() == Value::Type::MAP ? value->asValueMap() : empty;
}

void animationCacheMissingKey(std::string_view animationName, std::string_view key)
{
    AXLOGW("{}AnimationCache: Animation '{}' has no key '{}' - cannot add to animation cache.\n",
           animationName, key);
}

} // namespace

AnimationCache* AnimationCache::getInstance()
{
    if (s_animationCacheInstance == nullptr)
    {
        s_animationCacheInstance = new AnimationCache();
        s_animationCacheInstance->init();
    }
    return s_animationCacheInstance;
}

// Does nothing harmful when no instance exists, since deleting null is allowed. A later
// getInstance() starts with a new, empty cache.
void AnimationCache::destroyInstance()
{
    delete s_animationCacheInstance;
    s_animationCacheInstance = nullptr;
}

AnimationCache::~AnimationCache()
{
    // The entries are moved out and the member is cleared before the first release, so code run by
    // a destroyed animation finds no half-released entries in this map.
    auto animations = std::move(_animations);
    _animations.clear();
    for (auto& entry : animations)
    {
        entry.second->release();
    }
}

void AnimationCache::addAnimation(Animation* animation, std::string_view name)
{
    if (animation == nullptr)
    {
        AXLOGW("{}AnimationCache::addAnimation: null animation for name '{}'\n", name);
        return;
    }
    // Retaining comes before the old entry is released, so adding the same animation again under
    // its own name doesn't destroy it.
    animation->retain();
    auto it = _animations.find(name);
    if (it != _animations.end())
    {
        Animation* old = it->second;
        // The entry leaves the map before its reference is dropped, so the map never holds a
        // pointer to an animation that the release may have destroyed.
        _animations.erase(it);
        old->release();
    }
    _animations.emplace(std::string(name), animation);
}

// Empty and unknown names are ignored. The animation itself lives on if someone else still holds a
// reference.
void AnimationCache::removeAnimation(std::string_view name)
{
    if (name.empty())
    {
        return;
    }
    auto it = _animations.find(name);
    if (it != _animations.end())
    {
        Animation* old = it->second;
        _animations.erase(it);
        old->release();
    }
}

// Returns the stored pointer without retaining it, or null for an unknown name. A caller that
// needs it beyond the life of the cache entry must retain it.
Animation* AnimationCache::getAnimation(std::string_view name)
{
    auto it = _animations.find(name);
    return it == _animations.end() ? nullptr : it->second;
}

void AnimationCache::addAnimationsWithFile(std::string_view plist)
{
    if (plist.empty())
    {
        AXLOGE("{}{} error:file name is empty!\n", "ax::AnimationCache::addAnimationsWithFile");
        return;
    }
    ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(plist);
    if (dict.empty())
    {
        AXLOGE("{}AnimationCache::addAnimationsWithFile error:{} not exist!\n", plist);
    }
    addAnimationsWithDictionary(dict, plist);
}

// The plist name serves to resolve sheet paths and to word the warning. A dictionary without
// "properties" is read in the version 1 layout and loads no sheets; once "properties" is present,
// both "format" and "spritesheets" are required.
void AnimationCache::addAnimationsWithDictionary(const ValueMap& dictionary, std::string_view plist)
{
    const Value* animations = animationCacheFind(dictionary, "animations");
    if (animations == nullptr)
    {
        AXLOGW("{}axon: AnimationCache: No animations were found in provided dictionary.\n");
        return;
    }
    const Value* properties = animationCacheFind(dictionary, "properties");
    if (properties == nullptr)
    {
        parseVersion1(animationCacheMap(animations));
        return;
    }
    const ValueMap& props = animationCacheMap(properties);
    const Value* format = animationCacheFind(props, "format");
    const Value* sheets = animationCacheFind(props, "spritesheets");
    if (format == nullptr || sheets == nullptr)
    {
        AXLOGW("{}AnimationCache::addAnimationsWithDictionary: no key '{}' in \"properties\" of '{}'\n",
               format == nullptr ? "format" : "spritesheets", plist);
        return;
    }

    FileUtils* files = FileUtils::getInstance();
    for (const Value& sheet : animationCacheVector(sheets))
    {
        // Sheet names are resolved relative to the property list, so the two can be moved
        // together.
        std::string path = files->fullPathFromRelativeFile(sheet.asString(), plist);
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path, 1);
    }

    // Any other format number adds no animations and logs nothing, though the sheets above have
    // been loaded by then.
    switch (format->asInt())
    {
    case 1:
        parseVersion1(animationCacheMap(animations));
        break;
    case 2:
        parseVersion2(animationCacheMap(animations));
        break;
    default:
        break;
    }
}

// Reads entries that hold a list of frame names and one delay. Every frame lasts 1 unit, so
// "delay" is the seconds per frame: 4 names with a delay of 0.1 give 4 units and 0.4 seconds. A
// bad entry is skipped without stopping the others.
void AnimationCache::parseVersion1(const ValueMap& animations)
{
    SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
    for (const auto& entry : animations)
    {
        const std::string& name = entry.first;
        const ValueMap& animationDict = animationCacheMap(&entry.second);
        const Value* frameNames = animationCacheFind(animationDict, "frames");
        const Value* delay = animationCacheFind(animationDict, "delay");
        if (frameNames == nullptr || delay == nullptr)
        {
            // If both keys are missing, only "frames" is reported.
            animationCacheMissingKey(name, frameNames == nullptr ? "frames" : "delay");
            continue;
        }
        // A "frames" value that isn't an array arrives here as an empty list and is rejected
        // below.
        const ValueVector& names = animationCacheVector(frameNames);
        if (names.empty())
        {
            AXLOGW("{}axon: AnimationCache: Animation '{}' found in dictionary without any frames - cannot "
                   "add to "
                   "animation cache.\n",
                   name);
            continue;
        }

        Vector<AnimationFrame*> frames;
        frames.reserve(names.size());
        for (const Value& frameName : names)
        {
            std::string spriteFrameName = frameName.asString();
            SpriteFrame* spriteFrame = frameCache->findFrame(spriteFrameName);
            if (spriteFrame == nullptr)
            {
                AXLOGW("{}axon:AnimationCache: Animation '{}' refers to frame '{}' which is not currently in "
                       "the "
                       "SpriteFrameCache. This frame will not be added to the animation.\n",
                       name, spriteFrameName);
                // A skipped frame also shortens the animation: with 1 of 4 names unknown and a
                // delay of 0.1, it lasts 0.3 seconds.
                continue;
            }
            frames.pushBack(AnimationFrame::create(spriteFrame, 1.0f, ValueMap()));
        }

        if (frames.empty())
        {
            AXLOGW("{}axon:AnimationCache: None of the frames for animation '{}' were found in the "
                   "SpriteFrameCache. "
                   "Animation is not being added to the Animation Cache.\n",
                   name);
            continue;
        }
        // Some names were found but not all; the animation is still added with the frames that
        // remain, in their listed order.
        if (frames.size() != names.size())
        {
            AXLOGW("{}axon:AnimationCache: An animation in your dictionary refers to a frame which is not in "
                   "the "
                   "SpriteFrameCache. Some or all of the frames for the animation '{}' may be missing.\n",
                   name);
        }
        Animation* animation = Animation::create(frames, delay->asFloat(), 1);
        AnimationCache::getInstance()->addAnimation(animation, name);
    }
}

void AnimationCache::parseVersion2(const ValueMap& animations)
{
    SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
    for (const auto& entry : animations)
    {
        const std::string& name = entry.first;
        const ValueMap& animationDict = animationCacheMap(&entry.second);
        const Value* loopsValue = animationCacheFind(animationDict, "loops");
        const Value* delayPerUnit = animationCacheFind(animationDict, "delayPerUnit");
        const Value* restore = animationCacheFind(animationDict, "restoreOriginalFrame");
        const ValueVector& frameArray = animationCacheVector(animationCacheFind(animationDict, "frames"));

        if (frameArray.empty())
        {
            AXLOGW("{}axon:AnimationCache: Animation '{}' found in dictionary without any frames - cannot "
                   "add to "
                   "animation cache.\n",
                   name);
            continue;
        }

        Vector<AnimationFrame*> frames;
        frames.reserve(frameArray.size());
        for (const Value& frameValue : frameArray)
        {
            // An entry that is not a dictionary is looked up like one without "spriteframe".
            const ValueMap& frameDict = animationCacheMap(&frameValue);
            const Value* spriteFrameName = animationCacheFind(frameDict, "spriteframe");
            std::string spriteFrameKey =
                spriteFrameName != nullptr ? spriteFrameName->asString() : std::string();
            SpriteFrame* spriteFrame = frameCache->findFrame(spriteFrameKey);
            if (spriteFrame == nullptr)
            {
                AXLOGW("{}axon:AnimationCache: Animation '{}' refers to frame '{}' which is not currently in "
                       "the "
                       "SpriteFrameCache. This frame will not be added to the animation.\n",
                       name, spriteFrameKey);
                continue;
            }
            const Value* delayUnits = animationCacheFind(frameDict, "delayUnits");
            // The "notification" dictionary becomes the frame's user info, and it is empty when
            // the key is absent. The frame copies it, so it doesn't depend on the parsed
            // dictionary afterwards.
            const ValueMap& userInfo = animationCacheMap(animationCacheFind(frameDict, "notification"));
            frames.pushBack(AnimationFrame::create(
                spriteFrame, delayUnits != nullptr ? delayUnits->asFloat() : 0.0f, userInfo));
        }

        // Without "loops" the animation plays once. The cast wraps negative numbers, so -1 becomes
        // the largest unsigned int.
        unsigned int loops = loopsValue != nullptr ? static_cast<unsigned int>(loopsValue->asInt()) : 1u;
        Animation* animation =
            Animation::create(frames, delayPerUnit != nullptr ? delayPerUnit->asFloat() : 0.0f, loops);
        animation->setRestoreOriginalFrame(restore != nullptr && restore->asBool());
        AnimationCache::getInstance()->addAnimation(animation, name);
    }
}

} // namespace ax
