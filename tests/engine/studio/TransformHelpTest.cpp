// The bone transform helpers against the same formulas computed by Python's math in double
// precision.
#include "engine/studio/TransformHelp.h"

#include "engine/base/AffineTransform.h"
#include "engine/base/Mat4.h"
#include "engine/studio/ArmatureData.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using axstudio::BaseData;
using axstudio::TransformHelp;

// Node data: x, y, skew x, skew y, scale x, scale y.
struct NodeRow
{
    float x, y, skewX, skewY, scaleX, scaleY;
};

// Records are not copied: the node is filled in place.
struct Node : BaseData
{
    explicit Node(const NodeRow& row)
    {
        x = row.x;
        y = row.y;
        skewX = row.skewX;
        skewY = row.skewY;
        scaleX = row.scaleX;
        scaleY = row.scaleY;
    }
};

std::string pythonRow(const NodeRow& row)
{
    std::ostringstream out;
    out.precision(9);
    out << "(" << row.x << ", " << row.y << ", " << row.skewX << ", " << row.skewY << ", " << row.scaleX
        << ", " << row.scaleY << ")";
    return out.str();
}

// Runs the reference script on the rows; each output line holds the numbers of one row.
std::vector<std::vector<double>> pythonReference(const std::string& body, const std::string& rows)
{
    vorn::test::TempDir dir;
    const std::string script =
        dir.write("reference.py",
                  "import math\n"
                  "def matrix(n):\n"
                  "    x, y, kx, ky, sx, sy = n\n"
                  "    return (math.cos(ky) * sx, math.sin(ky) * sx,\n"
                  "            math.sin(kx) * sy, math.cos(kx) * sy, x, y)\n"
                  "def node(m):\n"
                  "    a, b, c, d, tx, ty = m\n"
                  "    return (tx, ty, -(math.atan2(d, c) - math.pi / 2),\n"
                  "            math.atan2(b, a), math.hypot(a, b), math.hypot(c, d))\n"
                  "def concat(t1, t2):\n"
                  "    a1, b1, c1, d1, x1, y1 = t1\n"
                  "    a2, b2, c2, d2, x2, y2 = t2\n"
                  "    return (a1 * a2 + b1 * c2, a1 * b2 + b1 * d2, c1 * a2 + d1 * c2,\n"
                  "            c1 * b2 + d1 * d2, x1 * a2 + y1 * c2 + x2, x1 * b2 + y1 * d2 + y2)\n"
                  "def invert(t):\n"
                  "    a, b, c, d, x, y = t\n"
                  "    k = 1 / (a * d - b * c)\n"
                  "    return (k * d, -k * b, -k * c, k * a, k * (c * y - d * x), k * (b * x - a * y))\n"
                  "rows = [" +
                      rows + "]\n" + body);
    const vorn::test::CommandResult result =
        vorn::test::runCommand("python3 " + vorn::test::shellQuote(script) + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::vector<double>> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream numbers(line);
        std::vector<double> values;
        for (double v; numbers >> v;)
            values.push_back(v);
        lines.push_back(values);
    }
    return lines;
}

// Float formulas against double ones: a few float steps of the largest magnitude in play.
constexpr double kTransformTolerance = 2e-5;

TEST(TransformHelp, NodeToMatrixFollowsTheGeneralFormulaAndItsRotationBranch)
{
    const std::vector<NodeRow> rows = {
        {5, -7, 0.3f, -0.3f, 2, 3},     // pure rotation: the two-call branch
        {1, 2, 0.2f, 0.7f, 1.5f, 0.5f}, // a general skew
        {0, 0, -2.5f, 2.5f, 1, 1},      // pure rotation past a quarter turn
        {-3, 4, 0.3f, -0.30001f, 2, 3}, // nearly, but not exactly, a rotation
    };
    std::string python;
    for (const NodeRow& row : rows)
        python += pythonRow(row) + ", ";
    const auto expected = pythonReference("for n in rows:\n    print(*matrix(n))\n", python);
    ASSERT_EQ(expected.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i));
        ASSERT_EQ(expected[i].size(), 6u);
        ax::Mat4 m;
        m.m[2] = 9; // the matrix starts from identity
        TransformHelp::nodeToMatrix(Node(rows[i]), m);
        const int at[6] = {0, 1, 4, 5, 12, 13};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(m.m[at[k]], expected[i][k], kTransformTolerance) << "element " << at[k];
        EXPECT_EQ(m.m[2], 0.0f);
        EXPECT_EQ(m.m[10], 1.0f);
        EXPECT_EQ(m.m[15], 1.0f);

        ax::AffineTransform t;
        TransformHelp::nodeToMatrix(Node(rows[i]), t);
        const float affine[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(affine[k], m.m[at[k]]) << "affine " << k;
    }
}

TEST(TransformHelp, MatrixToNodeRoundTripsSkewsWithinHalfATurnAndPositiveScales)
{
    const std::vector<NodeRow> rows = {
        {5, -7, 0.3f, -0.3f, 2, 3},
        {1, 2, 0.2f, 0.7f, 1.5f, 0.5f},
        {-10, 0.5f, -3.0f, 3.0f, 0.25f, 4},
        {0, 0, 1.2f, -2.9f, 1, 1},
        {0, 0, 0, 0, 1, 1},
    };
    std::string python;
    for (const NodeRow& row : rows)
        python += pythonRow(row) + ", ";
    const auto expected = pythonReference("for n in rows:\n    print(*node(matrix(n)))\n", python);
    ASSERT_EQ(expected.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i));
        ASSERT_EQ(expected[i].size(), 6u);
        ax::Mat4 m;
        TransformHelp::nodeToMatrix(Node(rows[i]), m);
        BaseData back;
        TransformHelp::matrixToNode(m, back);
        const float got[6] = {back.x, back.y, back.skewX, back.skewY, back.scaleX, back.scaleY};
        const float given[6] = {rows[i].x,     rows[i].y,      rows[i].skewX,
                                rows[i].skewY, rows[i].scaleX, rows[i].scaleY};
        for (int k = 0; k < 6; ++k)
        {
            EXPECT_NEAR(got[k], expected[i][k], kTransformTolerance) << "field " << k;
            // Skews come back as the same angle, possibly a full turn away.
            const double turn = k == 2 || k == 3 ? 2 * M_PI : 0;
            double difference = double(got[k]) - given[k];
            if (turn != 0)
                difference = std::remainder(difference, turn);
            EXPECT_NEAR(difference, 0, kTransformTolerance) << "field " << k;
        }
        // The affine form gives the same node.
        ax::AffineTransform t;
        TransformHelp::nodeToMatrix(Node(rows[i]), t);
        BaseData fromAffine;
        TransformHelp::matrixToNode(t, fromAffine);
        EXPECT_EQ(fromAffine.skewX, back.skewX);
        EXPECT_EQ(fromAffine.scaleY, back.scaleY);
    }
}

TEST(TransformHelp, ConcatAndSubAddAndTakeTheSixFields)
{
    Node target({1, 2, 0.5f, -0.5f, 2, 3});
    target.zOrder = 7;
    target.a = 10;
    const Node source({0.5f, -1, 0.25f, 0.125f, 1, -1});
    TransformHelp::nodeConcat(target, source);
    EXPECT_FLOAT_EQ(target.x, 1.5f);
    EXPECT_FLOAT_EQ(target.y, 1.0f);
    EXPECT_FLOAT_EQ(target.skewX, 0.75f);
    EXPECT_FLOAT_EQ(target.skewY, -0.375f);
    EXPECT_FLOAT_EQ(target.scaleX, 3.0f);
    EXPECT_FLOAT_EQ(target.scaleY, 2.0f);
    EXPECT_EQ(target.zOrder, 7) << "only the six transform fields move";
    EXPECT_EQ(target.a, 10);
    TransformHelp::nodeSub(target, source);
    EXPECT_FLOAT_EQ(target.x, 1.0f);
    EXPECT_FLOAT_EQ(target.y, 2.0f);
    EXPECT_FLOAT_EQ(target.skewX, 0.5f);
    EXPECT_FLOAT_EQ(target.skewY, -0.5f);
    EXPECT_FLOAT_EQ(target.scaleX, 2.0f);
    EXPECT_FLOAT_EQ(target.scaleY, 3.0f);
}

TEST(TransformHelp, TransformFromParentEqualsTheAffineComputation)
{
    // (node, parent) pairs.
    const std::vector<std::pair<NodeRow, NodeRow>> rows = {
        {{10, 20, 0.5f, 0.5f, 1, 1}, {3, -4, 0.25f, -0.25f, 1, 1}},
        {{-5, 7, 1.0f, -0.2f, 2, 0.5f}, {1, 1, 0.3f, 0.6f, 1.5f, 2}},
        {{0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1}},
    };
    std::string python;
    for (const auto& [node, parent] : rows)
        python += "(" + pythonRow(node) + ", " + pythonRow(parent) + "), ";
    const auto expected = pythonReference(
        "for n, p in rows:\n    print(*node(concat(matrix(n), invert(matrix(p)))))\n", python);
    ASSERT_EQ(expected.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i));
        ASSERT_EQ(expected[i].size(), 6u);
        Node node(rows[i].first);
        TransformHelp::transformFromParent(node, Node(rows[i].second));
        const float got[6] = {node.x, node.y, node.skewX, node.skewY, node.scaleX, node.scaleY};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(got[k], expected[i][k], 1e-4) << "field " << k;
    }
}

} // namespace
