#pragma once

#include "engine/2d/Node.h"

#include <string_view>

namespace axstudio
{

// Gathers the render commands of consecutive armature children into render groups.
//
// - Main thread only. Every group its draw opens is closed again within the same draw, so
//   the renderer's group stack is as the batch node found it.
class BatchNode : public ax::Node
{
public:
    static BatchNode* create();

    BatchNode() = default;
    ~BatchNode() override = default;

    bool init() override;
    // Every form registers an armature child with this batch node.
    void addChild(ax::Node* child) override;
    void addChild(ax::Node* child, int localZOrder) override;
    void addChild(ax::Node* child, int localZOrder, int tag) override;
    void addChild(ax::Node* child, int localZOrder, std::string_view name) override;
    using ax::Node::removeChild;
    void removeChild(ax::Node* child, bool cleanup = true) override;
    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override;
    using ax::Node::draw;
    using ax::Node::visit;
};

} // namespace axstudio
