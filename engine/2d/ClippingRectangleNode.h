#pragma once

#include "engine/2d/Node.h"

namespace ax
{

// Clips its subtree to an axis-aligned rectangle of its own coordinates with the scissor test.
//
// - The scissor box takes the scales of the node and every ancestor; rotation is not followed.
// - With clipping disabled the scissor state is left untouched.
// - Main thread only.
class ClippingRectangleNode : public Node
{
public:
    static ClippingRectangleNode* create();
    static ClippingRectangleNode* create(const Rect& clippingRegion);

    const Rect& getClippingRegion() const { return _clippingRegion; }
    void setClippingRegion(const Rect& clippingRegion) { _clippingRegion = clippingRegion; }
    bool isClippingEnabled() const { return _clippingEnabled; }
    void setClippingEnabled(bool enabled) { _clippingEnabled = enabled; }

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

private:
    void onBeforeVisitScissor();
    void onAfterVisitScissor();

    Rect _clippingRegion;
    bool _clippingEnabled = true;
    bool _scissorOldState = false;
};

} // namespace ax
