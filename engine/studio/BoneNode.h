#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/base/Color.h"
#include "engine/base/Vector.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/ShaderModule.h"

namespace axstudio::timeline
{

class SkeletonNode;

// One vertex of a debug rack: position, then colour (28 bytes, the position-colour layout).
struct RackVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// One bone of an editor skeleton: its child nodes are further bones or skins (any other
// node), kept in two lists beside the node's children.
//
// - Children enter the lists through addChild and leave them through removeChild only;
//   other ways of removing a child leave the lists (and the skeleton) as they were.
// - The lists retain their nodes; the bone releases them when it goes.
// - Inside a skeleton the bone registers itself and its sub-bones in the skeleton's bone
//   map by name (the first bone of a name keeps it); the skeleton draws the skins and the
//   racks, and the bone draws neither.
// - Skin switching only changes visibility; a skin is never removed by it.
class BoneNode : public ax::Node, public ax::BlendProtocol
{
public:
    static BoneNode* create();
    static BoneNode* create(int length);

    ~BoneNode() override;

    virtual const ax::Vector<BoneNode*>& getChildBones() const { return _childBones; }
    virtual ax::Vector<BoneNode*>& getChildBones() { return _childBones; }
    virtual SkeletonNode* getRootSkeletonNode() const { return _rootSkeleton; }
    virtual void addSkin(ax::Node* skin, bool display, bool hideOthers);
    virtual void addSkin(ax::Node* skin, bool display);
    virtual void displaySkin(std::string_view skinName, bool hideOthers);
    virtual void displaySkin(ax::Node* skin, bool hideOthers);
    virtual ax::Vector<ax::Node*> getVisibleSkins() const;
    virtual const ax::Vector<ax::Node*>& getSkins() const { return _skins; }
    virtual ax::Vector<ax::Node*>& getSkins() { return _skins; }
    virtual void setDebugDrawEnabled(bool enabled) { _debugDrawEnabled = enabled; }
    virtual bool isDebugDrawEnabled() const { return _debugDrawEnabled; }
    virtual void setDebugDrawLength(float length);
    virtual float getDebugDrawLength() const { return _debugDrawLength; }
    virtual void setDebugDrawWidth(float width);
    virtual float getDebugDrawWidth() const { return _debugDrawWidth; }
    virtual void setDebugDrawColor(const ax::Color4F& color);
    virtual const ax::Color4F& getDebugDrawColor() const { return _debugDrawColor; }
    // The union of the visible skins' boxes in this bone's space; the zero rect without a
    // visible non-empty skin.
    virtual ax::Rect getVisibleSkinsRect() const;

    void setBlendFunc(const ax::BlendFunc& blendFunc) override;
    const ax::BlendFunc& getBlendFunc() const override { return _blendFunc; }

    void setLocalZOrder(int localZOrder) override;
    void setAnchorPoint(const ax::Vec2& anchorPoint) override;
    void setContentSize(const ax::Size& contentSize) override;
    void setVisible(bool visible) override;
    // The shorter forms end in the name form, so every child is registered.
    void addChild(ax::Node* child) override;
    void addChild(ax::Node* child, int localZOrder) override;
    void addChild(ax::Node* child, int localZOrder, std::string_view name) override;
    void addChild(ax::Node* child, int localZOrder, int tag) override;
    void removeChild(ax::Node* child, bool cleanup = true) override;
    void sortAllChildren() override;
    void setName(std::string_view name) override;
    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
    using ax::Node::visit;
    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override;
    ax::Rect getBoundingBox() const override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const ax::Color3B& parentColor) override;
    bool init() override;
    void disableCascadeOpacity() override;
    void disableCascadeColor() override;
    void updateColor() override;

    // Every bone below this one, depth first with siblings in reverse list order.
    ax::Vector<BoneNode*> getAllSubBones() const;
    // The skins of getAllSubBones, in that order; not this bone's own.
    ax::Vector<ax::Node*> getAllSubSkins() const;
    static void setRootSkeleton(BoneNode* bone, SkeletonNode* skeleton);

    const ax::CustomCommand& getRackCommand() const { return _rackCommand; }
    const RackVertex* getRackVertices() const { return _rackVertices; }
    const ax::Vec2* getRackPoints() const { return _rackPoints; }

protected:
    virtual void registerChild(ax::Node* child);
    virtual void unregisterChild(ax::Node* child);
    virtual void addChildBone(BoneNode* bone);
    virtual void removeChildBone(BoneNode* bone);
    virtual void addSkinEntry(ax::Node* skin);
    virtual void removeSkinEntry(ax::Node* skin);
    virtual void updateRackVertices();
    // Into the root skeleton's batched racks: this bone's rack, when the camera sees it.
    virtual void appendBoneRack(BoneNode* bone);
    virtual void drawBoneSkins(ax::Renderer* renderer, BoneNode* bone);

    // The position-colour program state, owned by the node, and the rack command's buffers.
    void initRackDrawing(size_t vertexCapacity, const uint16_t* indices, size_t indexCount);
    // The children sorted, those below zero, the rack (when drawRack), then the others;
    // with a root skeleton the skins are left to it.
    void visitBoneChildren(ax::Renderer* renderer, uint32_t flags, bool drawRack);
    void markSkeletonDirty(bool list) const;
    // Every component within the float epsilon of zero.
    static bool isZeroRect(const ax::Rect& rect);
    static ax::Rect uniteRects(const ax::Rect& a, const ax::Rect& b);

    ax::BlendFunc _blendFunc{ax::backend::BlendFactor::SRC_ALPHA,
                             ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    bool _debugDrawEnabled = false;
    ax::Color4F _debugDrawColor{1.0f, 1.0f, 1.0f, 1.0f};
    float _debugDrawLength = 50.0f;
    float _debugDrawWidth = 20.0f;
    ax::Vector<BoneNode*> _childBones;
    ax::Vector<ax::Node*> _skins;
    SkeletonNode* _rootSkeleton = nullptr;
    // A bone uses four points, a skeleton's marker eight.
    int _rackPointCount = 4;
    ax::Vec2 _rackPoints[8];
    RackVertex _rackVertices[8];
    ax::CustomCommand _rackCommand;
    ax::backend::UniformLocation _mvpLocation;
};

} // namespace axstudio::timeline
