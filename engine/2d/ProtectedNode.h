#pragma once

#include "engine/2d/Node.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ax
{

class Mat4;
class Renderer;

// A node with a second list of children that the ordinary child operations never see.
//
// - Protected children are retained, take part in the lifecycle, the camera mask and the
//   visit, and always follow this node's displayed colour and opacity.
// - Visit order: ordinary children below z 0, protected below 0, this node, protected at
//   0 and above, ordinary at 0 and above.
// - The destructor cleans up every protected child and clears its parent link before
//   releasing it.
class ProtectedNode : public Node
{
public:
    static ProtectedNode* create();

    ProtectedNode();
    ~ProtectedNode() override;

    void setGlobalZOrder(float globalZOrder) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    void cleanup() override;
    using Node::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    using Node::setCameraMask;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

    virtual void addProtectedChild(Node* child, int localZOrder, int tag);
    virtual void addProtectedChild(Node* child, int localZOrder);
    virtual void addProtectedChild(Node* child);
    virtual Node* getProtectedChildByTag(int tag);
    virtual Node* getProtectedChildByName(std::string_view name);
    virtual void removeProtectedChild(Node* child, bool cleanup = true);
    virtual void removeProtectedChildByTag(int tag, bool cleanup = true);
    virtual void removeAllProtectedChildren();
    virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
    virtual void reorderProtectedChild(Node* child, int localZOrder);
    virtual void sortAllProtectedChildren();

    const std::vector<Node*>& getProtectedChildren() const { return _protectedChildren; }
    const std::vector<Node*>* getWalkedProtectedChildren() const override { return &_protectedChildren; }

protected:
    std::vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;

private:
    enum class ProtectedCleanup
    {
        None,
        All,
        // Only the children that outlive this node's reference.
        HeldElsewhere,
    };
    // Takes every protected child out, each exited while this node runs and cleaned up as
    // `cleanup` says, and drops the list's references.
    void dropProtectedChildren(ProtectedCleanup cleanup);
};

} // namespace ax
