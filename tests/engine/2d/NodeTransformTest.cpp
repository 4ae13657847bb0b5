/*
 * Checks how a node turns position, rotation, scale, skew, anchor and content size into its local
 * matrix, and how that matrix feeds the inverse, world conversions, hit tests and bounding box.
 * Expected matrices are mostly rebuilt independently with glm, or worked out by hand where one
 * element is enough. Plain nodes serve where results alone matter; journal nodes serve where the
 * dirty flags must be read or reset. Matrices are computed on read, so tests on caching set a
 * value, look at the flags, then call a getter.
 */
#include "engine/2d/Node.h"

#include "tests/engine/2d/NodeTestSupport.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{

using vorn::test::JournalNode;
using vorn::test::newNode;
using vorn::test::Owned;

// Degrees to radians: the node setters take degrees, while glm and the cmath functions take
// radians.
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

void expectMatNear(const ax::Mat4& actual, const glm::mat4& expected, float tolerance, const char* what = "")
{
    // glm stores its four columns one after another, so a flat walk matches the engine's m[16],
    // with the translation at elements 12 to 14 in both.
    const float* e = &expected[0][0];
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], e[i], tolerance) << what << " element " << i;
}

// A tolerance of 0 is used by some callers and then demands equal elements; a NaN on either side
// fails at any tolerance.
void expectMatNear(const ax::Mat4& actual, const ax::Mat4& expected, float tolerance, const char* what = "")
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << what << " element " << i;
}

Owned<JournalNode> makeProbe()
{
    // The node keeps only a pointer to the journal, so the vector must outlive the returned probe.
    // Being static, it is shared by the probes made here and keeps growing; these tests read
    // flags, not its entries.
    static std::vector<std::string> journal;
    return JournalNode::make(&journal, "probe");
}

// The anchor shifts the content by anchor times size: 10 - 0.5 * 100 = -40 and 20 - 0.5 * 50 = -5.
TEST(NodeTransform, AnchorPointExample)
{
    Owned<ax::Node> node = newNode();
    node->setPosition(10, 20);
    node->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
    node->setContentSize(ax::Size(100, 50));
    const ax::Mat4& m = node->getNodeToParentTransform();
    EXPECT_FLOAT_EQ(m.m[12], -40.0f);
    EXPECT_FLOAT_EQ(m.m[13], -5.0f);
    EXPECT_EQ(node->getAnchorPointInPoints(), ax::Vec2(50, 25));

    // With the anchor ignored for position, the shift drops out and the translation is the plain
    // position again, although the anchor itself is still set.
    node->setIgnoreAnchorPointForPosition(true);
    const ax::Mat4& ignored = node->getNodeToParentTransform();
    EXPECT_FLOAT_EQ(ignored.m[12], 10.0f);
    EXPECT_FLOAT_EQ(ignored.m[13], 20.0f);
}

TEST(NodeTransform, MatchesGlmForPositionRotationScaleAndAnchor)
{
    struct Case
    {
        ax::Vec3 position;
        ax::Vec3 rotation3D;
        ax::Vec3 scale;
        ax::Vec2 anchor;
        ax::Size size;
    };
    // The rows go from the identity with an empty size, through an in-plane turn with uneven
    // scale, to tilts on all three axes and a mirrored x scale.
    const std::vector<Case> cases = {
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0}, {0, 0}},
        {{10, -20, 3}, {0, 0, 30}, {2, 0.5f, 1}, {0.5f, 0.5f}, {100, 40}},
        {{-7, 8, 0}, {15, -25, 70}, {1.5f, 1.5f, 3}, {0.25f, 1}, {64, 32}},
        {{1, 2, -5}, {90, 0, 0}, {-1, 1, 1}, {1, 0}, {10, 10}},
    };
    for (const Case& c : cases)
    {
        Owned<ax::Node> node = newNode();
        node->setPosition3D(c.position);
        node->setRotation3D(c.rotation3D);
        node->setScaleX(c.scale.x);
        node->setScaleY(c.scale.y);
        node->setScaleZ(c.scale.z);
        node->setContentSize(c.size);
        node->setAnchorPoint(c.anchor);

        // The in-plane angle turns clockwise; the Euler order matches glm's quaternion.
        const glm::quat q(glm::vec3(c.rotation3D.x * kDeg, c.rotation3D.y * kDeg, -c.rotation3D.z * kDeg));
        // Built as translate, rotate, scale, anchor shift, multiplying on the right, so a point
        // meets the anchor shift first and the translation last. Changing the order changes the
        // matrix once scale is uneven or a rotation is present.
        glm::mat4 expected =
            glm::translate(glm::mat4(1.0f), glm::vec3(c.position.x, c.position.y, c.position.z));
        expected *= glm::mat4_cast(q);
        expected = glm::scale(expected, glm::vec3(c.scale.x, c.scale.y, c.scale.z));
        // The shift is in unscaled content units. In the second case it is (-50, -20), which the
        // scale (2, 0.5) turns into (-100, -10) before the rotation applies.
        expected =
            glm::translate(expected, glm::vec3(-c.anchor.x * c.size.width, -c.anchor.y * c.size.height, 0));
        expectMatNear(node->getNodeToParentTransform(), expected, 1e-4f);
    }
}

TEST(NodeTransform, SkewMultipliesOnTheRight)
{
    Owned<ax::Node> node = newNode();
    node->setPosition(5, 6);
    node->setSkewX(20);
    node->setSkewY(-10);
    node->setScale(2);
    glm::mat4 skew(1.0f);
    // glm indexes by column, then row, so [0][1] is flat element 1 (y gained from x, driven by
    // skew Y) and [1][0] is element 4 (x gained from y, driven by skew X).
    skew[0][1] = std::tan(-10 * kDeg);
    skew[1][0] = std::tan(20 * kDeg);
    glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(5, 6, 0));
    expected = glm::scale(expected, glm::vec3(2, 2, 2));
    // Skew comes after scale in the product, so the factor 2 also multiplies the skew terms:
    // element 4 is 2 * tan(20°), about 0.728.
    expected *= skew;
    expectMatNear(node->getNodeToParentTransform(), expected, 1e-5f);
}

TEST(NodeTransform, UnequalSkewRotationsTurnTheColumns)
{
    Owned<ax::Node> node = newNode();
    // This sets both in-plane angles to 30; the next call then moves only the Y one to 40, so the
    // order of the two calls matters.
    node->setRotation(30);
    node->setRotationSkewY(40);
    // With the two in-plane angles apart, the quaternion carries no rotation at all here.
    const ax::Quaternion q = node->getRotationQuat();
    EXPECT_FLOAT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    EXPECT_FLOAT_EQ(q.z, 0.0f);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    const ax::Mat4& m = node->getNodeToParentTransform();
    // The first column follows the Y angle (40) and the second the X angle (30), both negated
    // because positive angles turn clockwise. The columns come to about (0.766, -0.643) and (0.5,
    // 0.866).
    EXPECT_NEAR(m.m[0], std::cos(-40 * kDeg), 1e-6f);
    EXPECT_NEAR(m.m[1], std::sin(-40 * kDeg), 1e-6f);
    EXPECT_NEAR(m.m[4], -std::sin(-30 * kDeg), 1e-6f);
    EXPECT_NEAR(m.m[5], std::cos(-30 * kDeg), 1e-6f);
    // The plain rotation getter reports the X angle even while the two differ.
    EXPECT_FLOAT_EQ(node->getRotation(), 30.0f);
}

TEST(NodeTransform, RotationQuatRoundTrip)
{
    Owned<ax::Node> source = newNode();
    source->setRotation3D(ax::Vec3(10, 20, 30));
    Owned<ax::Node> copy = newNode();
    copy->setRotationQuat(source->getRotationQuat());
    const ax::Vec3 r = copy->getRotation3D();
    EXPECT_NEAR(r.x, 10, 1e-3f);
    EXPECT_NEAR(r.y, 20, 1e-3f);
    EXPECT_NEAR(r.z, 30, 1e-3f);
    // Setting a quaternion must write both in-plane angles; if only one were updated, they would
    // differ and the node would take the unequal-angle path.
    EXPECT_NEAR(copy->getRotationSkewY(), 30, 1e-3f);
}

TEST(NodeTransform, SettersMarkTheTransformOnlyOnChange)
{
    Owned<JournalNode> node = makeProbe();
    // Reading both matrices clears the two dirty flags. The updated flag is reset by hand, so
    // whatever a step shows afterwards comes from its setter alone.
    auto settle = [&]
    {
        node->getNodeToParentTransform();
        node->getParentToNodeTransform();
        node->_transformUpdated = false;
    };
    struct Step
    {
        const char* what;
        std::function<void(ax::Node*)> set;
        bool changes;
    };
    // The steps run in order on one node, and the "same" steps rely on values left by earlier
    // ones. NaN compares unequal even to itself, so it counts as a change. The quaternion step
    // writes back the current rotation yet still expects a change: that setter marks the node
    // without comparing.
    const std::vector<Step> steps = {
        {"anchor", [](ax::Node* n) { n->setAnchorPoint(ax::Vec2(0.5f, 0.5f)); }, true},
        {"same anchor", [](ax::Node* n) { n->setAnchorPoint(ax::Vec2(0.5f, 0.5f)); }, false},
        {"anchor within epsilon", [](ax::Node* n) { n->setAnchorPoint(ax::Vec2(0.5f + 1e-8f, 0.5f)); },
         false},
        {"position", [](ax::Node* n) { n->setPosition(1, 2); }, true},
        {"same position", [](ax::Node* n) { n->setPositionX(1); }, false},
        {"NaN always changes", [](ax::Node* n) { n->setPositionY(std::numeric_limits<float>::quiet_NaN()); },
         true},
        {"size", [](ax::Node* n) { n->setContentSize(ax::Size(3, 4)); }, true},
        {"same size", [](ax::Node* n) { n->setContentSize(ax::Size(3, 4)); }, false},
        {"scale", [](ax::Node* n) { n->setScale(2); }, true},
        {"same scale", [](ax::Node* n) { n->setScale(2, 2); }, false},
        {"rotation", [](ax::Node* n) { n->setRotation(15); }, true},
        {"same rotation", [](ax::Node* n) { n->setRotation3D(ax::Vec3(0, 0, 15)); }, false},
        {"quaternion", [](ax::Node* n) { n->setRotationQuat(n->getRotationQuat()); }, true},
        {"skew", [](ax::Node* n) { n->setSkewX(3); }, true},
        {"same skew", [](ax::Node* n) { n->setSkewX(3); }, false},
        {"z", [](ax::Node* n) { n->setPositionZ(9); }, true},
        {"ignore anchor", [](ax::Node* n) { n->setIgnoreAnchorPointForPosition(true); }, true},
        {"same ignore anchor", [](ax::Node* n) { n->setIgnoreAnchorPointForPosition(true); }, false},
    };
    for (const Step& step : steps)
    {
        settle();
        step.set(node.get());
        EXPECT_EQ(node->_transformDirty, step.changes) << step.what;
        EXPECT_EQ(node->_inverseDirty, step.changes) << step.what;
        EXPECT_EQ(node->_transformUpdated, step.changes) << step.what;
    }
}

TEST(NodeTransform, ContentSizeKeepsTheAnchorInPoints)
{
    Owned<JournalNode> node = makeProbe();
    node->setAnchorPoint(ax::Vec2(0.5f, 0.25f));
    // Cleared by hand so that the flag seen below can only come from the size setter.
    node->_contentSizeDirty = false;
    node->setContentSize(ax::Size(40, 80));
    // The anchor was set before there was a size, so its value in points has to be recomputed when
    // the size arrives: 0.5 * 40 = 20 and 0.25 * 80 = 20.
    EXPECT_EQ(node->getAnchorPointInPoints(), ax::Vec2(20, 20));
    EXPECT_TRUE(node->_contentSizeDirty);
}

TEST(NodeTransform, AdditionalTransformAndItsRemoval)
{
    Owned<JournalNode> node = makeProbe();
    node->setPosition(3, 4);
    // Taken by value, so it stays a fixed baseline while the node's matrix changes below.
    const ax::Mat4 plain = node->getNodeToParentTransform();
    ax::Mat4 extra;
    ax::Mat4::createTranslation(100, 0, 0, &extra);
    node->setAdditionalTransform(extra);
    EXPECT_TRUE(node->_additionalTransformDirty);
    // The extra transform has its own flag; the node's own geometry is not marked as changed, and
    // the next read folds the extra in.
    EXPECT_FALSE(node->_transformDirty);
    const ax::Mat4 combined = node->getNodeToParentTransform();
    EXPECT_FALSE(node->_additionalTransformDirty);
    EXPECT_FLOAT_EQ(combined.m[12], 103.0f);
    EXPECT_FLOAT_EQ(combined.m[13], 4.0f);
    // The inverse follows the combined transform.
    EXPECT_FLOAT_EQ(node->getParentToNodeTransform().m[12], -103.0f);

    // The extra transform survives a geometry change.
    node->setPosition(5, 4);
    EXPECT_FLOAT_EQ(node->getNodeToParentTransform().m[12], 105.0f);

    // A null pointer removes the extra transform, bringing x from 105 back to 5.
    node->setAdditionalTransform(nullptr);
    const ax::Mat4 restored = node->getNodeToParentTransform();
    EXPECT_FLOAT_EQ(restored.m[12], 5.0f);
    node->setPosition(3, 4);
    // Back at the first position, the matrix must equal the baseline exactly, so no trace of the
    // extra transform may remain.
    expectMatNear(node->getNodeToParentTransform(), plain, 0.0f);

    // The affine form converts to the same matrix.
    node->setAdditionalTransform(ax::AffineTransform{1, 0, 0, 1, 0, 50});
    EXPECT_FLOAT_EQ(node->getNodeToParentTransform().m[13], 54.0f);
}

TEST(NodeTransform, SetNodeToParentTransformOverridesTheCache)
{
    Owned<JournalNode> node = makeProbe();
    ax::Mat4 m;
    ax::Mat4::createTranslation(7, 8, 9, &m);
    node->setNodeToParentTransform(m);
    // A clean flag is what protects the matrix set by hand: the next read returns it instead of
    // rebuilding one from the node's position. The updated flag still reports the change.
    EXPECT_FALSE(node->_transformDirty);
    EXPECT_TRUE(node->_transformUpdated);
    expectMatNear(node->getNodeToParentTransform(), m, 0.0f);
}

TEST(NodeTransform, WorldAndNodeSpaceConversions)
{
    Owned<ax::Node> root = newNode();
    root->setPosition(100, 50);
    root->setScale(2);
    ax::Node* child = new ax::Node();
    root->addChild(child);
    // Drops the reference from new; the parent holds its own from addChild, so the raw pointer
    // stays valid while root lives.
    child->release();
    child->setPosition(10, 0);
    child->setRotation(90);
    child->setContentSize(ax::Size(20, 10));
    child->setAnchorPoint(ax::Vec2(0.5f, 0.5f));

    glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(100, 50, 0));
    world = glm::scale(world, glm::vec3(2, 2, 2));
    world = glm::translate(world, glm::vec3(10, 0, 0));
    world = glm::rotate(world, -90 * kDeg, glm::vec3(0, 0, 1));
    world = glm::translate(world, glm::vec3(-10, -5, 0));
    expectMatNear(child->getNodeToWorldTransform(), world, 1e-4f);
    expectMatNear(child->getWorldToNodeTransform(), glm::inverse(world), 1e-4f);
    // Asking for the transform up to a given ancestor stops there, so with the direct parent it
    // equals the local matrix.
    expectMatNear(child->getNodeToParentTransform(root.get()), child->getNodeToParentTransform(), 0.0f);

    const ax::AffineTransform affine = child->getNodeToWorldAffineTransform();
    EXPECT_NEAR(affine.tx, world[3][0], 1e-4f);
    EXPECT_NEAR(affine.ty, world[3][1], 1e-4f);
    const ax::AffineTransform back = child->getWorldToNodeAffineTransform();
    const ax::Vec2 there = ax::PointApplyAffineTransform(ax::Vec2(3, 4), affine);
    const ax::Vec2 again = ax::PointApplyAffineTransform(there, back);
    EXPECT_NEAR(again.x, 3, 1e-3f);
    EXPECT_NEAR(again.y, 4, 1e-3f);

    // Traced: (3, 4) less the anchor (10, 5) is (-7, -1), turned 90 degrees clockwise is (-1, 7),
    // moved by (10, 0) is (9, 7), then doubled and offset by root gives (118, 64).
    const glm::vec4 p = world * glm::vec4(3, 4, 0, 1);
    const ax::Vec2 w = child->convertToWorldSpace(ax::Vec2(3, 4));
    EXPECT_NEAR(w.x, p.x, 1e-4f);
    EXPECT_NEAR(w.y, p.y, 1e-4f);
    const ax::Vec2 n = child->convertToNodeSpace(w);
    EXPECT_NEAR(n.x, 3, 1e-4f);
    EXPECT_NEAR(n.y, 4, 1e-4f);
    // The AR variants measure from the anchor, (10, 5) in points, rather than from the content's
    // corner.
    const ax::Vec2 ar = child->convertToNodeSpaceAR(w);
    EXPECT_NEAR(ar.x, 3 - 10, 1e-4f);
    EXPECT_NEAR(ar.y, 4 - 5, 1e-4f);
    const ax::Vec2 wAr = child->convertToWorldSpaceAR(ax::Vec2(0, 0));
    const ax::Vec2 anchorWorld = child->getWorldPosition();
    EXPECT_NEAR(wAr.x, anchorWorld.x, 1e-4f);
    EXPECT_NEAR(wAr.y, anchorWorld.y, 1e-4f);
    // The anchor sits at the child's position in the parent: (100 + 2 * 10, 50).
    EXPECT_NEAR(anchorWorld.x, 120, 1e-4f);
    EXPECT_NEAR(anchorWorld.y, 50, 1e-4f);

    // The world position is taken back through the parent: (140 - 100) / 2 = 20 and (70 - 50) / 2
    // = 10.
    child->setWorldPosition(ax::Vec2(140, 70));
    EXPECT_NEAR(child->getPosition().x, 20, 1e-4f);
    EXPECT_NEAR(child->getPosition().y, 10, 1e-4f);
    // Without a parent, world and local positions are the same, so the value is stored unchanged.
    root->setWorldPosition(ax::Vec2(1, 2));
    EXPECT_EQ(root->getPosition(), ax::Vec2(1, 2));
}

TEST(NodeTransform, HitTestIncludesTheBorder)
{
    Owned<ax::Node> node = newNode();
    node->setPosition(10, 10);
    node->setContentSize(ax::Size(20, 10));
    struct Case
    {
        ax::Vec2 point;
        bool hit;
    };
    // The box spans x 10 to 30 and y 10 to 20. The first row holds two opposite corners and the
    // centre; the second lies just past the left, right and top edges.
    const std::vector<Case> cases = {
        {{10, 10}, true},     {{30, 20}, true},      {{20, 15}, true},
        {{9.99f, 15}, false}, {{30.01f, 15}, false}, {{20, 20.01f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(node->hitTest(c.point), c.hit) << c.point.x << "," << c.point.y;
}

TEST(NodeTransform, BoundingBoxOfARotatedNode)
{
    Owned<ax::Node> node = newNode();
    node->setContentSize(ax::Size(20, 10));
    node->setPosition(5, 5);
    node->setRotation(90);
    // A clockwise quarter turn maps (x, y) to (y, -x), so the 20 by 10 content covers x 0 to 10
    // and y -20 to 0. Adding the position (5, 5) puts the origin at (5, -15), with width and
    // height swapped.
    const ax::Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.origin.x, 5, 1e-4f);
    EXPECT_NEAR(box.origin.y, -15, 1e-4f);
    EXPECT_NEAR(box.size.width, 10, 1e-4f);
    EXPECT_NEAR(box.size.height, 20, 1e-4f);
}

TEST(NodeTransform, ScreenPointInLocalRectNeedsACameraAndAnArea)
{
    Owned<ax::Node> node = newNode();
    // Starts at a recognisable non-zero value, so the check after the call shows that a null
    // camera leaves the output point untouched.
    ax::Vec3 hit(9, 9, 9);
    EXPECT_FALSE(
        ax::isScreenPointInLocalRect(ax::Vec2(1, 1), nullptr, ax::Mat4(), ax::Rect(0, 0, 10, 10), &hit));
    EXPECT_EQ(hit, ax::Vec3(9, 9, 9));
}

} // namespace
