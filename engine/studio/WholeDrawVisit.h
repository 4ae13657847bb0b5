#pragma once

#include <cstdint>

namespace ax
{
class Mat4;
class Node;
class Renderer;
} // namespace ax

namespace axstudio
{

// The visit of a node that draws its children itself (an armature its bones, a batch node its
// armatures): its own transform and camera test, its children sorted, then one draw under its
// model-view matrix. The children get no visit of their own.
void visitAsOneDraw(ax::Node& node, ax::Renderer* renderer, const ax::Mat4& parentTransform,
                    uint32_t parentFlags);

} // namespace axstudio
