#pragma once

#include "engine/2d/Node.h"

namespace axstudio::timeline
{

class ActionTimeline;

// A loaded layout's root held as the only child, together with the timeline action made for
// it, so that scripts hold both as one object. Neither pointer is retained by its field (the
// root is held as a child); the node never runs the action itself.
class ActionTimelineNode : public ax::Node
{
public:
    static ActionTimelineNode* create(ax::Node* root, ActionTimeline* action);

    bool init() override;
    // Moves the root from its parent to this node.
    virtual bool init(ax::Node* root, ActionTimeline* action);

    virtual void setRoot(ax::Node* root) { _root = root; }
    virtual ax::Node* getRoot() const { return _root; }
    virtual void setActionTimeline(ActionTimeline* action) { _actionTimeline = action; }
    virtual ActionTimeline* getActionTimeline() const { return _actionTimeline; }

private:
    ax::Node* _root = nullptr;
    ActionTimeline* _actionTimeline = nullptr;
};

} // namespace axstudio::timeline
