#pragma once

#include "engine/2d/Action.h"
#include "engine/base/Geometry.h"
#include "engine/base/Vec2.h"

namespace ax
{

class Node;

// Moves the node that runs it so that the followed node stays at one screen point (the
// window centre plus the offsets), optionally confined to a world rectangle so that the
// view never shows anything outside it.
//
// - The followed node is retained; its position is read in its parent's coordinates, so
//   it is expected to be a child of the running node.
// - An all-zero rectangle means no boundary. A world no larger than the window in both
//   directions leaves the running node where it is.
// - Done as soon as the followed node stops running.
class Follow : public Action
{
public:
    // nullptr, with a log line, for a null node.
    static Follow* create(Node* followedNode, const Rect& rect = Rect());
    static Follow* createWithOffset(Node* followedNode, float xOffset, float yOffset,
                                    const Rect& rect = Rect());

    Follow() = default;
    ~Follow() override;

    bool initWithTarget(Node* followedNode, const Rect& rect = Rect());
    bool initWithTargetAndOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect = Rect());

    bool isBoundarySet() const { return _boundarySet; }
    void setBoundarySet(bool value) { _boundarySet = value; }

    Follow* clone() const override;
    Follow* reverse() const override;
    bool isDone() const override;
    // Places the running node; the delta time is not used.
    void step(float dt) override;

protected:
    Node* _followedNode = nullptr;
    bool _boundarySet = false;
    bool _boundaryFullyCovered = false;
    Vec2 _halfScreenSize;
    Size _fullScreenSize;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    float _topBoundary = 0.0f;
    float _bottomBoundary = 0.0f;
    float _offsetX = 0.0f;
    float _offsetY = 0.0f;
    Rect _worldRect;
};

} // namespace ax
