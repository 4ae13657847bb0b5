/*
 * Resizes the named children of a loaded tree to the visible size, and switches on stretching
 * through a node's layout component.
 */
#include "game/world/FixUIUtils.h"

#include "engine/2d/Node.h"
#include "engine/base/Director.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutComponent.h"

#include <vector>

namespace
{

ax::ui::LayoutComponent* fixUILayoutComponent(ax::Node* node)
{
    if (!node)
        return nullptr;
    // The cast turns a component of another class into null, which both stretch methods treat like
    // a missing one.
    return dynamic_cast<ax::ui::LayoutComponent*>(
        node->getComponent(ax::ui::LayoutComponent::kComponentName));
}

} // namespace

void FixUIUtils::fixCSB(ax::Node* node)
{
    if (!node)
        return;
    // A copy, each child held: the layout may change the tree during the walk.
    std::vector<ax::Node*> children(node->getChildren().begin(), node->getChildren().end());
    for (ax::Node* child : children)
        child->retain();
    const ax::Size visible = ax::Director::getInstance()->getVisibleSize();
    for (ax::Node* child : children)
    {
        const std::string& name = child->getName();
        if (name == "background")
        {
            child->setContentSize(visible);
            // Half the visible size, (640, 360) for 1280 by 720, centres a node whose anchor is
            // its middle.
            child->setPosition(visible.width * 0.5f, visible.height * 0.5f);
        }
        else if (name == "content")
        {
            child->setContentSize(visible);
            // Runs after the resize, because the child's contents are laid out against its new
            // size.
            ax::ui::Helper::doLayout(child);
        }
    }
    // May free a child that the layout removed, so nothing uses the list afterwards.
    for (ax::Node* child : children)
        child->release();
}

void FixUIUtils::stretchWidth(ax::Node* node)
{
    if (auto* layout = fixUILayoutComponent(node))
    {
        layout->setStretchWidthEnabled(true);
        layout->refreshLayout();
    }
}

void FixUIUtils::stretchHeight(ax::Node* node)
{
    if (auto* layout = fixUILayoutComponent(node))
    {
        layout->setStretchHeightEnabled(true);
        layout->refreshLayout();
    }
}
