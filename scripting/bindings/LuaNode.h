#pragma once

#include "engine/2d/Node.h"

// A node that scripts draw: each draw pass calls its kind-20 Lua handler (registered with
// ax.LuaNode:registerScriptDrawHandler) with the node's transform as a 16-element table in
// storage order and its global z order. Without a handler it draws nothing and calls no
// script. Its Lua type is "ax.LuaNode", below "ax.Node".
class LuaNode : public ax::Node
{
public:
    static LuaNode* create();

    LuaNode() = default;
    ~LuaNode() override;

    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
};
