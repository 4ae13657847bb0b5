#pragma once

#include "engine/base/HashLookup.h"
#include "engine/base/Map.h"
#include "engine/base/Object.h"
#include "engine/base/Scheduler.h"

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace axstudio
{

class AnimationData;
class ArmatureData;
class TextureData;

// What one armature configuration file brought in, in the order it was added.
struct RelativeData
{
    std::vector<std::string> plistFiles;
    std::vector<std::string> armatures;
    std::vector<std::string> animations;
    std::vector<std::string> textures;
};

// The process-wide registry of loaded armature data, keyed by name, with a record of what
// came from which configuration file.
//
// - Main thread only. The reader's worker never calls in here; it reads the armature map
//   only through copyBoneParentsLocked, which takes the lock every change of that map takes.
// - The maps hold one reference per value; adding under a taken name releases the old value.
// - Names are recorded under the configuration path before they are inserted, so unloading
//   a file removes every name it recorded, even one another file has replaced since.
// - destroyInstance purges the armature frame cache and the reader, then deletes the manager.
class ArmatureDataManager : public ax::Object
{
public:
    static ArmatureDataManager* getInstance();
    static void destroyInstance();

    ~ArmatureDataManager() override;

    virtual bool init();
    virtual void removeArmatureFileInfo(std::string_view configFilePath);

    void addArmatureData(std::string_view id, ArmatureData* armatureData,
                         std::string_view configFilePath = "");
    ArmatureData* getArmatureData(std::string_view id);
    void removeArmatureData(std::string_view id);

    void addAnimationData(std::string_view id, AnimationData* animationData,
                          std::string_view configFilePath = "");
    AnimationData* getAnimationData(std::string_view id);
    void removeAnimationData(std::string_view id);

    void addTextureData(std::string_view id, TextureData* textureData, std::string_view configFilePath = "");
    TextureData* getTextureData(std::string_view id);
    void removeTextureData(std::string_view id);

    void addArmatureFileInfo(std::string_view configFilePath);
    void addArmatureFileInfo(std::string_view imagePath, std::string_view plistPath,
                             std::string_view configFilePath);
    void addArmatureFileInfoAsync(std::string_view configFilePath, ax::Object* target, ax::Selector selector);
    void addArmatureFileInfoAsync(std::string_view imagePath, std::string_view plistPath,
                                  std::string_view configFilePath, ax::Object* target, ax::Selector selector);

    void addRelativeData(std::string_view configFilePath);
    RelativeData* getRelativeData(std::string_view configFilePath);

    void addSpriteFrameFromFile(std::string_view plistPath, std::string_view imagePath,
                                std::string_view configFilePath = "");

    bool isAutoLoadSpriteFile() const { return _autoLoadSpriteFile; }

    const ax::Map<ArmatureData*>& getArmatureDatas() const { return _armatureDatas; }
    const ax::Map<AnimationData*>& getAnimationDatas() const { return _animationDatas; }
    const ax::Map<TextureData*>& getTextureDatas() const { return _textureDatas; }

    // For the reader's worker: copies, under the lock, the parent name of each bone of the
    // armature under the name that has a parent, keyed by bone name; false when there is no
    // such armature. No reference count is touched: the main thread changes those unlocked.
    bool copyBoneParentsLocked(std::string_view id, std::unordered_map<std::string, std::string>& parents);

private:
    ArmatureDataManager() = default;

    ax::Map<ArmatureData*> _armatureDatas;
    ax::Map<AnimationData*> _animationDatas;
    ax::Map<TextureData*> _textureDatas;
    bool _autoLoadSpriteFile = false;
    std::unordered_map<std::string, RelativeData, hlookup::string_hash, hlookup::equal_to> _relativeDatas;
    // Guards the armature map against the reader's worker; the other maps are main-thread only.
    std::mutex _armatureMapMutex;
};

} // namespace axstudio
