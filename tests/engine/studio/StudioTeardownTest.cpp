/*
 * Checks what destroyStudioSingletons takes down and how the timeline holders count references.
 * The first test notes the singletons' object ids, runs the teardown under a log capture, then
 * calls the getters again and expects new ids and one message for each reader whose teardown is
 * not built. The second moves a node from its parent into an ActionTimelineNode and follows its
 * reference count through the move. Both run on StudioTest, whose TearDown calls
 * destroyStudioSingletons once more, so in the first test the teardown runs twice.
 */
#include "engine/studio/ActionManagerEx.h"
#include "engine/studio/ActionTimelineData.h"
#include "engine/studio/ActionTimelineNode.h"
#include "engine/studio/ButtonReader.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/CheckBoxReader.h"
#include "engine/studio/ComAudioReader.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/ProjectNodeReader.h"
#include "engine/studio/SingleNodeReader.h"
#include "engine/studio/SpriteReader.h"
#include "engine/studio/StudioSingletons.h"
#include "engine/studio/TextAtlasReader.h"
#include "engine/studio/TextBMFontReader.h"
#include "engine/studio/TextFieldReader.h"
#include "engine/studio/TextReader.h"
#include "engine/studio/WidgetReader.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/ActionTimelineCache.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class StudioTeardownTest : public vorn::test::StudioTest
{
};

// The order is checked only through the messages captured at the end; the ids show that the
// objects were replaced, not when.
TEST_F(StudioTeardownTest, SingletonsGoInTheirOrder)
{
    // Ids are kept instead of pointers because a new singleton may be allocated at the address of
    // the freed one. The position in this array is the index used in the checks below, so the two
    // have to change together.
    const uint32_t ids[] = {axstudio::NodeReader::getInstance()->getObjectId(),
                            axstudio::SingleNodeReader::getInstance()->getObjectId(),
                            axstudio::ProjectNodeReader::getInstance()->getObjectId(),
                            axstudio::ComAudioReader::getInstance()->getObjectId(),
                            axstudio::SpriteReader::getInstance()->getObjectId(),
                            axstudio::WidgetReader::getInstance()->getObjectId(),
                            axstudio::GUIReader::getInstance()->getObjectId(),
                            axstudio::ButtonReader::getInstance()->getObjectId(),
                            axstudio::TextReader::getInstance()->getObjectId(),
                            axstudio::CheckBoxReader::getInstance()->getObjectId(),
                            axstudio::TextBMFontReader::getInstance()->getObjectId(),
                            axstudio::TextFieldReader::getInstance()->getObjectId(),
                            axstudio::TextAtlasReader::getInstance()->getObjectId(),
                            axstudio::ActionManagerEx::getInstance()->getObjectId()};
    ax::CSLoader* loader = ax::CSLoader::getInstance();
    ASSERT_NE(loader, nullptr);
    // The loader's step lets the timeline cache go with its masters.
    auto* master = axstudio::timeline::ActionTimelineCache::getInstance()->loadAnimationActionWithContent(
        "a.json", "{}");
    // Without this reference the teardown could free the master, and reading its count afterwards
    // would touch freed memory. The count is measured, not assumed, so that just the difference
    // matters: exactly one reference has to go.
    master->retain();
    const uint32_t held = master->getReferenceCount();
    // Starts after the first getters and the load, so their messages stay out; the getters called
    // again below still run inside it and must log nothing.
    vorn::test::LogCapture capture;
    axstudio::destroyStudioSingletons();
    EXPECT_EQ(master->getReferenceCount(), held - 1);
    master->release();

    // Later getters make new singletons.
    EXPECT_NE(axstudio::NodeReader::getInstance()->getObjectId(), ids[0]);
    EXPECT_NE(axstudio::SingleNodeReader::getInstance()->getObjectId(), ids[1]);
    EXPECT_NE(axstudio::ProjectNodeReader::getInstance()->getObjectId(), ids[2]);
    EXPECT_NE(axstudio::ComAudioReader::getInstance()->getObjectId(), ids[3]);
    EXPECT_NE(axstudio::SpriteReader::getInstance()->getObjectId(), ids[4]);
    EXPECT_NE(axstudio::WidgetReader::getInstance()->getObjectId(), ids[5]);
    EXPECT_NE(axstudio::GUIReader::getInstance()->getObjectId(), ids[6]);
    EXPECT_NE(axstudio::ButtonReader::getInstance()->getObjectId(), ids[7]);
    EXPECT_NE(axstudio::TextReader::getInstance()->getObjectId(), ids[8]);
    EXPECT_NE(axstudio::CheckBoxReader::getInstance()->getObjectId(), ids[9]);
    EXPECT_NE(axstudio::TextBMFontReader::getInstance()->getObjectId(), ids[10]);
    EXPECT_NE(axstudio::TextFieldReader::getInstance()->getObjectId(), ids[11]);
    EXPECT_NE(axstudio::TextAtlasReader::getInstance()->getObjectId(), ids[12]);
    EXPECT_NE(axstudio::ActionManagerEx::getInstance()->getObjectId(), ids[13]);

    // What is not built says so, in the teardown's order.
    const std::vector<std::string> order = {"ParticleReader::", "GameMapReader::", "ArmatureNodeReader::",
                                            "Node3DReader::", "UserCameraReader::"};
    const auto lines = capture.lines();
    // The count is exact, so an extra message fails as well; stopping here also keeps lines[i] in
    // range.
    ASSERT_EQ(lines.size(), order.size()) << capture.text();
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_NE(lines[i].text.find(order[i] + "destroyInstance is not run"), std::string::npos)
            << i << ": " << lines[i].text;
}

TEST_F(StudioTeardownTest, TimelineHolders)
{
    auto* data = axstudio::timeline::ActionTimelineData::create(12);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getActionTag(), 12);
    data->setActionTag(3);
    EXPECT_EQ(data->getActionTag(), 3);

    // The old parent holds the root's last reference when the pair takes the root over.
    ax::Node* parent = ax::Node::create();
    // create() leaves the node to the autorelease pool, so the clear below would free the parent
    // without this.
    parent->retain();
    ax::Node* root = ax::Node::create();
    // The root now has two references, the pool's and the parent's; the clear takes the first away
    // and leaves 1.
    parent->addChild(root);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(root->getReferenceCount(), 1u);
    // Leaving the old parent drops the root's last reference, so create has to hold the root
    // itself across the move.
    auto* holder = axstudio::timeline::ActionTimelineNode::create(root, nullptr);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    ASSERT_EQ(holder->getChildrenCount(), 1u);
    EXPECT_EQ(holder->getChildren().at(0), root);
    EXPECT_EQ(holder->getRoot(), root);
    // Still 1: being both child and getRoot() of the holder costs a single reference.
    EXPECT_EQ(root->getReferenceCount(), 1u);
    parent->release();

    auto* action = axstudio::timeline::ActionTimeline::create();
    // A null root is accepted: the holder has no children but keeps its timeline.
    auto* empty = axstudio::timeline::ActionTimelineNode::create(nullptr, action);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getChildrenCount(), 0u);
    EXPECT_EQ(empty->getActionTimeline(), action);
}

} // namespace
