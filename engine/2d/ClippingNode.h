#pragma once

#include "engine/2d/Node.h"

#include <memory>
#include <unordered_map>

namespace ax
{

class StencilStateManager;

namespace backend
{
class ProgramState;
}

// Draws its children only where its stencil node drew (or, inverted, everywhere else).
//
// - The stencil is retained, entered and exited with this node, and drawn into one bit of
//   the stencil buffer per clipping level; nothing is drawn, not even the stencil, while the
//   node has no children.
// - An alpha threshold below 1 puts the alpha-test program on the whole stencil subtree; the
//   program states it replaced are kept (with a reference) and come back when the threshold
//   returns to 1.
// - Main thread only.
class ClippingNode : public Node
{
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);

    ClippingNode();
    ~ClippingNode() override;

    bool init() override;
    virtual bool init(Node* stencil);
    virtual bool hasContent() const;

    Node* getStencil() const { return _stencil; }
    void setStencil(Node* stencil, bool uniqueStencilProgramStates = false);
    float getAlphaThreshold() const;
    void setAlphaThreshold(float alphaThreshold);
    bool isInverted() const;
    void setInverted(bool inverted);

    void setGlobalZOrder(float globalZOrder) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

private:
    void applyAlphaTest(Node* node, backend::ProgramState* programState);
    void restoreProgramStates();
    void clearProgramStates();

    bool _uniqueStencilProgramStates = false;
    Node* _stencil = nullptr;
    std::unique_ptr<StencilStateManager> _stencilStateManager;
    // Each node and its former program state hold a reference while recorded.
    std::unordered_map<Node*, backend::ProgramState*> _originalStencilProgramState;
};

} // namespace ax
