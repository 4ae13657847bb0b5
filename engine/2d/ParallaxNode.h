#pragma once

#include "engine/2d/Node.h"
#include "engine/base/Vector.h"

namespace ax
{

// The ratio and offset of one parallax child.
class PointObject : public Object
{
public:
    static PointObject* create(const Vec2& ratio, const Vec2& offset);

    const Vec2& getRatio() const { return _ratio; }
    void setRatio(const Vec2& ratio) { _ratio = ratio; }
    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset) { _offset = offset; }
    Node* getChild() const { return _child; }
    void setChild(Node* child) { _child = child; }

private:
    Vec2 _ratio;
    Vec2 _offset;
    Node* _child = nullptr;
};

// Moves each child by its own ratio of the node's absolute movement.
//
// - Children enter only through addChild (child, z, ratio, offset); the plain addChild
//   forms add nothing. A null child or one that has a parent is refused with one line.
// - Children are re-placed in visit, when the absolute position (the sum of the positions
//   of the node and its ancestors) changed since the last time.
class ParallaxNode : public Node
{
public:
    static ParallaxNode* create();

    ParallaxNode();
    ~ParallaxNode() override;

    void addChild(Node* child, int z, const Vec2& ratio, const Vec2& offset);

    // Add nothing: a parallax child needs its ratio and offset.
    void addChild(Node* child) override;
    void addChild(Node* child, int zOrder) override;
    void addChild(Node* child, int zOrder, int tag) override;
    void addChild(Node* child, int zOrder, std::string_view name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

    const Vector<PointObject*>& getParallaxArray() const { return _parallaxArray; }

protected:
    Vec2 absolutePosition() const;

    Vec2 _lastPosition{-100.0f, -100.0f};
    Vector<PointObject*> _parallaxArray;
};

} // namespace ax
