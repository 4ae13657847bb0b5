/*
 * Loads armature configuration files through DataReaderHelper and keeps armature, animation and
 * texture data by name. A load call first makes sure the path has a record, sets the sprite sheet
 * flag, then has the file read at once or queued. Adding data or a sheet notes its name in the
 * record of its path, and removeArmatureFileInfo uses that record to take everything out again.
 * The mutex covers the armature map alone, the one map the reader's worker copies from.
 */
#include "engine/studio/ArmatureDataManager.h"

#include "engine/base/Log.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureSpriteFrameCache.h"
#include "engine/studio/DataReaderHelper.h"

#include <new>

namespace axstudio
{
namespace
{
ArmatureDataManager* s_armatureDataManager = nullptr;
} // namespace

// Creates the manager on first use. A failed init leaves the static null again, so the caller gets
// null and the next call makes a new attempt.
ArmatureDataManager* ArmatureDataManager::getInstance()
{
    if (s_armatureDataManager == nullptr)
    {
        s_armatureDataManager = new ArmatureDataManager();
        if (!s_armatureDataManager->init())
        {
            delete s_armatureDataManager;
            s_armatureDataManager = nullptr;
        }
    }
    return s_armatureDataManager;
}

void ArmatureDataManager::destroyInstance()
{
    // Both helpers are purged outside the null check, because they can exist even when no manager
    // was ever made.
    ArmatureSpriteFrameCache::purge();
    DataReaderHelper::purge();
    if (s_armatureDataManager != nullptr)
    {
        ArmatureDataManager* manager = s_armatureDataManager;
        // The static is cleared before the release, so code that runs during destruction and asks
        // for the instance cannot reach a half-destroyed manager.
        s_armatureDataManager = nullptr;
        manager->release();
    }
}

ArmatureDataManager::~ArmatureDataManager()
{
    // Keeps copyBoneParentsLocked out while the map empties. The guard is local to the body, so it
    // unlocks before the mutex member itself is destroyed.
    std::lock_guard<std::mutex> lock(_armatureMapMutex);
    _armatureDatas.clear();
    _animationDatas.clear();
    _textureDatas.clear();
    _relativeDatas.clear();
}

bool ArmatureDataManager::init()
{
    {
        std::lock_guard<std::mutex> lock(_armatureMapMutex);
        _armatureDatas.clear();
    }
    _animationDatas.clear();
    _textureDatas.clear();
    return true;
}

namespace
{

// Loads the configuration now. A file whose records do not fit in memory is as one that decodes
// nothing: what it published goes, and its path stays known (empty) as after a failed parse.
void armatureDataLoadNow(ArmatureDataManager* manager, std::string_view configFilePath)
{
    try
    {
        DataReaderHelper::getInstance()->loadConfigFile(configFilePath);
        // Success leaves here; everything below the handler is the out-of-memory path. Exceptions
        // of other types pass through to the caller.
        return;
    }
    catch (const std::bad_alloc&)
    {
    }
    // The order matters: the removal also erases the path's record, so the empty one has to be
    // added afterwards.
    manager->removeArmatureFileInfo(configFilePath);
    manager->addRelativeData(configFilePath);
    // Formatting the message may need memory too; a second failure is swallowed so that it does
    // not escape from the recovery.
    try
    {
        AXLOGE("{}ArmatureDataManager::addArmatureFileInfo: out of memory decoding \"{}\"; nothing of it is "
               "loaded\n",
               configFilePath);
    }
    catch (const std::bad_alloc&)
    {
    }
}

} // namespace

// Undoes what was recorded under the path. For an unknown path getRelativeData makes an empty
// record, the loops do nothing, and that record is erased again below.
void ArmatureDataManager::removeArmatureFileInfo(std::string_view configFilePath)
{
    // Copied out: releasing data may run code that records under the same path.
    const RelativeData data = *getRelativeData(configFilePath);
    {
        std::lock_guard<std::mutex> lock(_armatureMapMutex);
        for (const std::string& name : data.armatures)
            _armatureDatas.erase(name);
    }
    for (const std::string& name : data.animations)
        _animationDatas.erase(name);
    for (const std::string& name : data.textures)
        _textureDatas.erase(name);
    for (const std::string& plist : data.plistFiles)
        ArmatureSpriteFrameCache::getInstance()->removeSpriteFrameFromFile(plist);

    // Looked up afresh rather than through the earlier pointer, since the releases above may have
    // changed the records.
    auto it = _relativeDatas.find(configFilePath);
    if (it != _relativeDatas.end())
        _relativeDatas.erase(it);
    DataReaderHelper::getInstance()->removeConfigFile(configFilePath);
}

void ArmatureDataManager::addArmatureData(std::string_view id, ArmatureData* armatureData,
                                          std::string_view configFilePath)
{
    // Recorded outside the lock, as the worker never reads the path records. The name is copied
    // into a string, so the view need not outlive the call.
    getRelativeData(configFilePath)->armatures.emplace_back(id);
    std::lock_guard<std::mutex> lock(_armatureMapMutex);
    _armatureDatas.insert(id, armatureData);
}

ArmatureData* ArmatureDataManager::getArmatureData(std::string_view id)
{
    // Needs no lock: changes come from the main thread, which is also the caller here, and the
    // worker just reads. The caller gets a borrowed pointer, which the map's reference no longer
    // protects once the name is removed or replaced.
    return _armatureDatas.at(id);
}

// The name stays in its path's record, so unloading that file later erases it again, even if it
// was added anew in between.
void ArmatureDataManager::removeArmatureData(std::string_view id)
{
    std::lock_guard<std::mutex> lock(_armatureMapMutex);
    _armatureDatas.erase(id);
}

bool ArmatureDataManager::copyBoneParentsLocked(std::string_view id,
                                                std::unordered_map<std::string, std::string>& parents)
{
    std::lock_guard<std::mutex> lock(_armatureMapMutex);
    const ArmatureData* data = _armatureDatas.at(id);
    if (data == nullptr)
        return false;
    // Bones without a parent are left out: if "arm" has parent "body" and "body" has none, the
    // result gains just arm -> body. Since emplace does not overwrite, a key already in the
    // caller's map keeps its value.
    for (const auto& entry : data->bones)
        if (!entry.second->parentName.empty())
            parents.emplace(entry.first, entry.second->parentName);
    return true;
}

void ArmatureDataManager::addAnimationData(std::string_view id, AnimationData* animationData,
                                           std::string_view configFilePath)
{
    // Same scheme as addArmatureData, without the lock because this map belongs to the main
    // thread.
    getRelativeData(configFilePath)->animations.emplace_back(id);
    _animationDatas.insert(id, animationData);
}

AnimationData* ArmatureDataManager::getAnimationData(std::string_view id)
{
    return _animationDatas.at(id);
}

void ArmatureDataManager::removeAnimationData(std::string_view id)
{
    _animationDatas.erase(id);
}

void ArmatureDataManager::addTextureData(std::string_view id, TextureData* textureData,
                                         std::string_view configFilePath)
{
    getRelativeData(configFilePath)->textures.emplace_back(id);
    _textureDatas.insert(id, textureData);
}

TextureData* ArmatureDataManager::getTextureData(std::string_view id)
{
    return _textureDatas.at(id);
}

void ArmatureDataManager::removeTextureData(std::string_view id)
{
    _textureDatas.erase(id);
}

void ArmatureDataManager::addArmatureFileInfo(std::string_view configFilePath)
{
    addRelativeData(configFilePath);
    // Set before the load, so that code asking isAutoLoadSpriteFile while the file is read sees
    // the choice made for it.
    _autoLoadSpriteFile = true;
    armatureDataLoadNow(this, configFilePath);
}

void ArmatureDataManager::addArmatureFileInfo(std::string_view imagePath, std::string_view plistPath,
                                              std::string_view configFilePath)
{
    addRelativeData(configFilePath);
    _autoLoadSpriteFile = false;
    armatureDataLoadNow(this, configFilePath);
    // Comes after the load on purpose: a load that runs out of memory unloads the path, which
    // would take this sheet out too if it were already recorded.
    addSpriteFrameFromFile(plistPath, imagePath, configFilePath);
}

void ArmatureDataManager::addArmatureFileInfoAsync(std::string_view configFilePath, ax::Object* target,
                                                   ax::Selector selector)
{
    addRelativeData(configFilePath);
    _autoLoadSpriteFile = true;
    DataReaderHelper::getInstance()->queueAsyncLoad("", "", configFilePath, target, selector);
}

void ArmatureDataManager::addArmatureFileInfoAsync(std::string_view imagePath, std::string_view plistPath,
                                                   std::string_view configFilePath, ax::Object* target,
                                                   ax::Selector selector)
{
    addRelativeData(configFilePath);
    _autoLoadSpriteFile = false;
    DataReaderHelper::getInstance()->queueAsyncLoad(imagePath, plistPath, configFilePath, target, selector);
    // Runs at once on the calling thread, without waiting for the queued file to be read.
    addSpriteFrameFromFile(plistPath, imagePath, configFilePath);
}

// An existing record is left untouched, so loading a path twice keeps the names noted the first
// time.
void ArmatureDataManager::addRelativeData(std::string_view configFilePath)
{
    if (_relativeDatas.find(configFilePath) == _relativeDatas.end())
        _relativeDatas.emplace(std::string(configFilePath), RelativeData{});
}

// Never returns null, as a missing record is created. The pointer survives later insertions,
// because unordered_map does not move its elements, but not the erase in removeArmatureFileInfo.
RelativeData* ArmatureDataManager::getRelativeData(std::string_view configFilePath)
{
    auto it = _relativeDatas.find(configFilePath);
    if (it == _relativeDatas.end())
        it = _relativeDatas.emplace(std::string(configFilePath), RelativeData{}).first;
    return &it->second;
}

void ArmatureDataManager::addSpriteFrameFromFile(std::string_view plistPath, std::string_view imagePath,
                                                 std::string_view configFilePath)
{
    getRelativeData(configFilePath)->plistFiles.emplace_back(plistPath);
    ArmatureSpriteFrameCache::getInstance()->addSpriteFrameFromFile(plistPath, imagePath);
}

} // namespace axstudio
