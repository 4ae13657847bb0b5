#pragma once

#include "engine/2d/Component.h"

#include <string_view>

namespace ax
{
class Node;
}

namespace axstudio
{

// Holds the render node of a scene's game object (sprite, tile map, particle system,
// armature or UI widget tree) and attaches it to its owner.
//
// - The render node is retained from `setNode` (or `serialize`) until it is replaced or the
//   component is destroyed.
// - On enter and on add the node becomes the owner's child unless it already has a parent;
//   exit and remove leave it where it is (the owner's removeChild with cleanup removes it).
class ComRender : public ax::Component
{
public:
    static constexpr const char* kComponentName = "AXComRender";

    static ComRender* create();
    static ComRender* create(ax::Node* node, std::string_view name);
    // The object factory's creator.
    static ax::Object* createInstance();

    ComRender();
    ~ComRender() override;

    // Makes the render node from the entry's legacy class name and file; false when none is made.
    bool serialize(void* data) override;
    void onEnter() override;
    void onExit() override {}
    void onAdd() override;
    void onRemove() override {}

    virtual ax::Node* getNode() const { return _render; }
    virtual void setNode(ax::Node* node);

private:
    void attachToOwner();

    ax::Node* _render = nullptr;
};

} // namespace axstudio
