#pragma once

#include "engine/2d/Sprite.h"
#include "engine/base/Mat4.h"
#include "engine/base/WeakRef.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/studio/ArmatureData.h"

#include <string>
#include <string_view>

namespace axstudio
{

class Armature;
class Bone;

// A bone's image: a sprite placed in bone space. The armature draws it; the skin is no
// scene child.
//
// - Main thread only. Holds its bone and the bone's armature without references, through
//   weak links: a skin kept after either goes reaches neither.
// - Its node-to-parent transform is the bone-to-armature transform times the skin
//   transform, refreshed by updateArmatureTransform when the bone or the armature moved.
// - draw uses the Director's current model-view matrix, which the armature's visit loaded.
class Skin : public ax::Sprite
{
public:
    static Skin* create();
    static Skin* create(std::string_view fileName);
    static Skin* createWithSpriteFrameName(std::string_view spriteFrameName);

    Skin() = default;
    ~Skin() override;

    virtual void setSkinData(const BaseData& data);
    virtual const BaseData& getSkinData() const { return _skinData; }
    virtual void setBone(Bone* bone);
    virtual Bone* getBone() const { return _bone.get(); }
    virtual const std::string& getDisplayName() const { return _displayName; }

    bool initWithSpriteFrameName(std::string_view spriteFrameName) override;
    bool initWithFile(std::string_view fileName) override;
    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
    void updateTransform() override;
    ax::Mat4 getNodeToWorldTransform() const override;
    ax::Mat4 getNodeToWorldTransformAR() const;

    void updateArmatureTransform();
    const ax::Mat4& getSkinTransform() const { return _skinTransform; }
    const ax::QuadCommand& getQuadCommand() const { return _quadCommand; }

protected:
    BaseData _skinData;
    ax::WeakRef<Bone> _bone;
    ax::WeakRef<Armature> _armature;
    ax::Mat4 _skinTransform;
    std::string _displayName;
    ax::QuadCommand _quadCommand;
};

} // namespace axstudio
