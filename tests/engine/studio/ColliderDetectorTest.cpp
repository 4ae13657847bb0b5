/*
 * Checks how collider bodies follow a transform and who holds references in the detector and the
 * display slot. Contours go in as a list, each gets a body with its own calculated vertices, and
 * updateTransform writes those vertices only after setActive(true). Both tests read reference
 * counts, so the autorelease pool's reference and the test's own retain are part of the expected
 * numbers.
 */
#include "engine/studio/ColliderDetector.h"
#include "engine/2d/Node.h"
#include "engine/base/Mat4.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/DecorativeDisplay.h"

#include <gtest/gtest.h>

namespace
{

using axstudio::ColliderDetector;
using axstudio::ContourData;

// The contour comes from create() and is autoreleased, so a caller that needs it past the next
// pool clear must retain it or put it in a container that does.
ContourData* contourOf(std::initializer_list<ax::Vec2> vertices)
{
    ContourData* contour = ContourData::create();
    for (const ax::Vec2& v : vertices)
        contour->addVertex(v);
    return contour;
}

TEST(ColliderDetectorTest, BodiesFollowTheTransformOnlyWhileActive)
{
    ax::Vector<ContourData*> contours;
    // Lengths 3 and 5 differ so that a body sized from the wrong contour would show.
    contours.pushBack(contourOf({{1, 0}, {0, 1}, {1, 1}}));
    contours.pushBack(contourOf({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}));
    ColliderDetector* detector = ColliderDetector::create(nullptr);
    ASSERT_NE(detector, nullptr);
    detector->retain();
    detector->addContourDataList(contours);
    ASSERT_EQ(detector->getColliderBodyList().size(), 2u);
    EXPECT_EQ(detector->getColliderBodyList().at(0)->getCalculatedVertexList().size(), 3u);
    EXPECT_EQ(detector->getColliderBodyList().at(1)->getCalculatedVertexList().size(), 5u);
    // The pool, the list and the body.
    EXPECT_EQ(contours.at(0)->getReferenceCount(), 3u) << "the body holds its contour";

    ax::Mat4 t;
    // Elements 12 and 13 are the x and y translation of the column-major matrix, so an active body
    // moves by (10, 20).
    t.m[12] = 10.0f;
    t.m[13] = 20.0f;
    detector->updateTransform(t);
    for (const axstudio::ColliderBody* body : detector->getColliderBodyList())
        for (const ax::Vec2& v : body->getCalculatedVertexList())
            EXPECT_EQ(v, ax::Vec2(0.0f, 0.0f)) << "a new detector is inactive";

    detector->setActive(true);
    // A contour that grew after its body was made: the update stops at the body's end.
    contours.at(0)->addVertex(ax::Vec2(7, 7));
    detector->updateTransform(t);
    const auto& first = detector->getColliderBodyList().at(0)->getCalculatedVertexList();
    ASSERT_EQ(first.size(), 3u);
    // The contour's (1, 0) moved by (10, 20) gives (11, 20), and its third vertex (1, 1) gives
    // (11, 21).
    EXPECT_EQ(first[0], ax::Vec2(11.0f, 20.0f));
    EXPECT_EQ(first[2], ax::Vec2(11.0f, 21.0f));
    EXPECT_EQ(detector->getColliderBodyList().at(1)->getCalculatedVertexList()[4], ax::Vec2(15.0f, 26.0f));

    detector->removeAll();
    EXPECT_TRUE(detector->getColliderBodyList().empty());
    EXPECT_EQ(contours.at(0)->getReferenceCount(), 2u);
    detector->release();
}

TEST(ColliderDetectorTest, TheSlotHoldsOneReferencePerObject)
{
    auto* slot = new axstudio::DecorativeDisplay();
    ax::Node* node = ax::Node::create();
    node->retain();
    slot->setDisplay(node);
    // One reference from create(), one from the test's retain and one from the slot.
    EXPECT_EQ(node->getReferenceCount(), 3u);
    slot->setDisplay(node);
    EXPECT_EQ(node->getReferenceCount(), 3u) << "the same node twice";
    ColliderDetector* detector = ColliderDetector::create(nullptr);
    detector->retain();
    slot->setColliderDetector(detector);
    axstudio::DisplayData* data = axstudio::DisplayData::create();
    data->retain();
    slot->setDisplayData(data);
    slot->setDisplay(nullptr);
    EXPECT_EQ(node->getReferenceCount(), 2u);
    EXPECT_EQ(slot->getDisplay(), nullptr);
    // The slot has only the reference from new, so this destroys it while it still holds the
    // detector and the display data, which it must give back.
    slot->release();
    // The pool's and the test's.
    EXPECT_EQ(detector->getReferenceCount(), 2u);
    EXPECT_EQ(data->getReferenceCount(), 2u);
    node->release();
    detector->release();
    data->release();
}

} // namespace
