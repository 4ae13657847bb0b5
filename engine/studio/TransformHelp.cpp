/*
 * Converts node data (position, skews, scales) to 2D matrices and back, for both AffineTransform
 * and Mat4. The two matrix types share one helper per direction, so they give the same numbers.
 * transformFromParent chains the directions: node and parent become matrices, are combined, and
 * the result is split into node data again.
 */
#include "engine/studio/TransformHelp.h"

#include "engine/base/AffineTransform.h"
#include "engine/base/Mat4.h"
#include "engine/studio/ArmatureData.h"

#include <cmath>

namespace axstudio
{
namespace
{

// The tool's quarter turn as a float.
constexpr float kTransformHelpHalfPi = 1.5707964f;

// Scratch for transformFromParent, one pair per thread: the armature reader's worker and a
// synchronous load on the main thread may both be re-expressing frames at once.
thread_local ax::AffineTransform transformHelpNodeMatrix;
thread_local ax::AffineTransform transformHelpParentMatrix;

// The 2 by 2 part of the matrix: a and b are the image of the x axis, c and d that of the y axis.
struct TransformHelpLinear
{
    float a, b, c, d;
};

TransformHelpLinear transformHelpLinearOf(const BaseData& node)
{
    // A pure rotation needs two trigonometric calls instead of four.
    if (node.skewX == -node.skewY)
    {
        const float sine = std::sin(node.skewX);
        const float cosine = std::cos(node.skewX);
        // Equals the general case below, since here sin(skewY) is -sin(skewX) and the cosines are
        // the same.
        return {node.scaleX * cosine, -node.scaleX * sine, node.scaleY * sine, node.scaleY * cosine};
    }
    return {std::cos(node.skewY) * node.scaleX, std::sin(node.skewY) * node.scaleX,
            std::sin(node.skewX) * node.scaleY, std::cos(node.skewX) * node.scaleY};
}

// Reverses transformHelpLinearOf. The square roots are never negative, so a mirrored axis returns
// as a turn: scaleX -1 without skew comes back as scaleX 1 with skewY pi.
void transformHelpToNode(float a, float b, float c, float d, float tx, float ty, BaseData& node)
{
    node.skewX = -(std::atan2(d, c) - kTransformHelpHalfPi);
    node.skewY = std::atan2(b, a);
    node.scaleX = std::sqrt(a * a + b * b);
    node.scaleY = std::sqrt(c * c + d * d);
    node.x = tx;
    node.y = ty;
}

} // namespace

void TransformHelp::nodeToMatrix(const BaseData& node, ax::AffineTransform& matrix)
{
    const TransformHelpLinear linear = transformHelpLinearOf(node);
    matrix.a = linear.a;
    matrix.b = linear.b;
    matrix.c = linear.c;
    matrix.d = linear.d;
    matrix.tx = node.x;
    matrix.ty = node.y;
}

void TransformHelp::nodeToMatrix(const BaseData& node, ax::Mat4& matrix)
{
    // Only six of the sixteen elements are written below; the identity supplies the rest. Storage
    // is by column, so the translation sits at 12 and 13.
    matrix.setIdentity();
    const TransformHelpLinear linear = transformHelpLinearOf(node);
    matrix.m[0] = linear.a;
    matrix.m[1] = linear.b;
    matrix.m[4] = linear.c;
    matrix.m[5] = linear.d;
    matrix.m[12] = node.x;
    matrix.m[13] = node.y;
}

void TransformHelp::matrixToNode(const ax::AffineTransform& matrix, BaseData& node)
{
    transformHelpToNode(matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty, node);
}

void TransformHelp::matrixToNode(const ax::Mat4& matrix, BaseData& node)
{
    transformHelpToNode(matrix.m[0], matrix.m[1], matrix.m[4], matrix.m[5], matrix.m[12], matrix.m[13], node);
}

void TransformHelp::nodeConcat(BaseData& target, const BaseData& source)
{
    target.x += source.x;
    target.y += source.y;
    target.skewX += source.skewX;
    target.skewY += source.skewY;
    // Scales are added, not multiplied: 1 and 0.5 give 1.5.
    target.scaleX += source.scaleX;
    target.scaleY += source.scaleY;
}

void TransformHelp::nodeSub(BaseData& target, const BaseData& source)
{
    target.x -= source.x;
    target.y -= source.y;
    target.skewX -= source.skewX;
    target.skewY -= source.skewY;
    target.scaleX -= source.scaleX;
    target.scaleY -= source.scaleY;
}

void TransformHelp::transformFromParent(BaseData& node, const BaseData& parent)
{
    nodeToMatrix(node, transformHelpNodeMatrix);
    nodeToMatrix(parent, transformHelpParentMatrix);
    // The parent needs non-zero scales to have an inverse. Without skews, a parent at x 10 with
    // scaleX 2 turns a node at x 30 with scaleX 1 into x 10 with scaleX 0.5.
    transformHelpParentMatrix = ax::AffineTransformInvert(transformHelpParentMatrix);
    transformHelpNodeMatrix = ax::AffineTransformConcat(transformHelpNodeMatrix, transformHelpParentMatrix);
    matrixToNode(transformHelpNodeMatrix, node);
}

} // namespace axstudio
