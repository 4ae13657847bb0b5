#pragma once

namespace ax
{
class Mat4;
struct AffineTransform;
} // namespace ax

namespace axstudio
{

class BaseData;

// Conversions between a bone's node data (position, skews in radians, scales) and transform
// matrices, and node arithmetic.
//
// - Any thread: transformFromParent works on scratch transforms of the calling thread (the
//   armature reader's worker calls it while the main thread may load synchronously).
// - No call allocates.
class TransformHelp
{
public:
    static void nodeToMatrix(const BaseData& node, ax::AffineTransform& matrix);
    static void nodeToMatrix(const BaseData& node, ax::Mat4& matrix);
    static void matrixToNode(const ax::AffineTransform& matrix, BaseData& node);
    static void matrixToNode(const ax::Mat4& matrix, BaseData& node);

    // Adds (or subtracts) source's position, skews and scales to (from) target's.
    static void nodeConcat(BaseData& target, const BaseData& source);
    static void nodeSub(BaseData& target, const BaseData& source);

    // Re-expresses node, given in the space that holds parent, in parent's own space.
    static void transformFromParent(BaseData& node, const BaseData& parent);
};

} // namespace axstudio
