/*
 * Applies NodeOptions tables to nodes through NodeReader and checks two things: which setters ran,
 * and what state and components the node ended with. JSON goes through flatc into a binary buffer,
 * the fixture keeps that buffer, and the reader gets the root table inside it. A journal node is
 * used where the point is that a setter was not called, which the final state cannot show. Layout
 * data is checked on the component that the reader attaches to the node.
 */
#include "engine/studio/NodeReader.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/ui/LayoutComponent.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Flatc.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using axstudio::ComExtensionData;
using axstudio::NodeReader;
using vorn::test::TempDir;

// A node that writes down the setters that applying options must call only sometimes.
class SetterJournalNode : public ax::Node
{
public:
    // The result is autoreleased, so the caller has nothing to release. Setters run by init would
    // enter the journal too; the exact comparisons below rely on there being none.
    static SetterJournalNode* create()
    {
        auto* node = new SetterJournalNode();
        node->init();
        node->autorelease();
        return node;
    }
    // Each override writes its line first and then forwards to ax::Node, so the node behaves as
    // usual and the journal keeps the order of the calls.
    void setScaleX(float v) override
    {
        note("setScaleX", v);
        ax::Node::setScaleX(v);
    }
    void setScaleY(float v) override
    {
        note("setScaleY", v);
        ax::Node::setScaleY(v);
    }
    void setRotationSkewX(float v) override
    {
        note("setRotationSkewX", v);
        ax::Node::setRotationSkewX(v);
    }
    void setRotationSkewY(float v) override
    {
        note("setRotationSkewY", v);
        ax::Node::setRotationSkewY(v);
    }
    void setLocalZOrder(int v) override
    {
        calls.push_back(fmt::format("setLocalZOrder {}", v));
        ax::Node::setLocalZOrder(v);
    }
    void setVisible(bool v) override
    {
        calls.push_back(fmt::format("setVisible {}", v));
        ax::Node::setVisible(v);
    }
    void setOpacity(uint8_t v) override
    {
        // fmt prints a uint8_t as a number, not as a character: 128 becomes "setOpacity 128".
        calls.push_back(fmt::format("setOpacity {}", v));
        ax::Node::setOpacity(v);
    }
    void setColor(const ax::Color3B& c) override
    {
        calls.push_back(fmt::format("setColor {} {} {}", c.r, c.g, c.b));
        ax::Node::setColor(c);
    }

    // Lines pile up in call order and are never cleared, so a case needs a node of its own.
    std::vector<std::string> calls;

private:
    // The plain {} of fmt gives the shortest text that reads back as the same float: 1.0001, -30
    // without a decimal point, nan, inf. The expected texts depend on that form.
    void note(const char* name, float v) { calls.push_back(fmt::format("{} {}", name, v)); }
};

class NodeReaderTest : public vorn::test::StudioTest
{
protected:
    // A NodeOptions table made by flatc from JSON, as the root of its own buffer.
    const flatbuffers::Table* options(const std::string& json, const std::string& flags = "")
    {
        std::string error;
        // The number of buffers kept so far makes the file name unique within a test: options0,
        // then options1. The wrapper schema sets NodeOptions as the root type.
        const std::string path = vorn::test::flatcBinary(
            dir, "options" + std::to_string(_buffers.size()), json,
            "include \"LayoutFile.fbs\";\nroot_type axstudio.fbs.NodeOptions;\n", error, flags);
        // EXPECT, because a gtest ASSERT returns without a value and does not compile in a
        // function that has a result.
        EXPECT_FALSE(path.empty()) << error;
        _buffers.push_back(TempDir::read(path));
        // The table points into the stored bytes and copies nothing. When the vector grows it
        // moves its strings, and a long string keeps its heap block on a move, so tables handed
        // out earlier stay usable.
        return flatbuffers::GetRoot<flatbuffers::Table>(_buffers.back().data());
    }

    std::vector<std::string> _buffers;
};

TEST_F(NodeReaderTest, ApplyCallsTheConditionalSettersOnlyWhenTheValuesAskForThem)
{
    struct Case
    {
        const char* json;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        // Defaults only: no scale, skew, z order, visibility or opacity call; the colour always.
        {R"({"scale": {"x": 1, "y": 1}, "rotationSkew": {"x": 0, "y": 0},
             "color": {"a": 255, "r": 255, "g": 255, "b": 255}})",
         {"setColor 255 255 255"}},
        {R"({"scale": {"x": 1.0001, "y": 1}})", {"setScaleX 1.0001"}},
        {R"({"scale": {"x": 1, "y": 0.5}})", {"setScaleY 0.5"}},
        {R"({"rotationSkew": {"x": 0, "y": -30}})", {"setRotationSkewY -30"}},
        {R"({"rotationSkew": {"x": 15, "y": 0}})", {"setRotationSkewX 15"}},
        {R"({"zOrder": -2})", {"setLocalZOrder -2"}},
        {R"({"visible": false})", {"setVisible false"}},
        {R"({"visible": true})", {}},
        {R"({"alpha": 128})", {"setOpacity 128"}},
        {R"({"alpha": 255})", {}},
        // The alpha byte of the colour is never used.
        {R"({"color": {"a": 7, "r": 1, "g": 2, "b": 3}})", {"setColor 1 2 3"}},
        // NaN is not 1 or 0: the setters get it as it is.
        {R"({"scale": {"x": nan, "y": 1}, "rotationSkew": {"x": inf, "y": 0}})",
         {"setScaleX nan", "setRotationSkewX inf"}},
    };
    // flatc leaves out a scalar equal to its schema default unless --force-defaults is given.
    // Running both ways shows that a stored default acts like an absent field: with the flag the
    // zOrder row also stores the other scalars, yet setLocalZOrder is still the only call.
    for (const char* flags : {"", "--force-defaults"})
    {
        for (const Case& c : cases)
        {
            SetterJournalNode* node = SetterJournalNode::create();
            NodeReader::getInstance()->applyOptions(node, options(c.json, flags));
            // Vector equality also fixes the order: in the NaN row setScaleX must come before
            // setRotationSkewX.
            EXPECT_EQ(node->calls, c.calls) << c.json << " " << flags;
        }
    }
}

TEST_F(NodeReaderTest, ApplySetsTheCommonProperties)
{
    const flatbuffers::Table* table = options(R"({
        "name": "panel", "actionTag": 42, "tag": 9, "position": {"x": 10, "y": -4},
        "anchorPoint": {"x": 0.25, "y": 1}, "size": {"x": 30, "y": 40}, "customProperty": "hp=3",
        "cascadeColorEnabled": true, "cascadeOpacityEnabled": true})");
    ax::Node* node = ax::Node::create();
    // Hidden first, so that a setVisible(true) from the reader would show up below.
    node->setVisible(false);
    NodeReader::getInstance()->applyOptions(node, table);
    EXPECT_EQ(node->getName(), "panel");
    EXPECT_EQ(node->getTag(), 9);
    EXPECT_EQ(node->getPosition(), ax::Vec2(10, -4));
    EXPECT_EQ(node->getAnchorPoint(), ax::Vec2(0.25f, 1));
    EXPECT_EQ(node->getContentSize(), ax::Size(30, 40));
    EXPECT_TRUE(node->isCascadeColorEnabled());
    EXPECT_TRUE(node->isCascadeOpacityEnabled());
    // visible true never shows a hidden node again.
    EXPECT_FALSE(node->isVisible());
    auto* extension = dynamic_cast<ComExtensionData*>(node->getComponent("ComExtensionData"));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getActionTag(), 42);
    EXPECT_EQ(extension->getCustomProperty(), "hp=3");
    // No layout table, no layout component.
    EXPECT_EQ(node->getComponent(ax::ui::LayoutComponent::kComponentName), nullptr);

    // A second application replaces the component: exactly one, the second one's.
    NodeReader::getInstance()->applyOptions(node, options(R"({"actionTag": 7})"));
    auto* second = dynamic_cast<ComExtensionData*>(node->getComponent("ComExtensionData"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, extension);
    EXPECT_EQ(second->getActionTag(), 7);
    // The second table has neither customProperty nor name. Absent strings read as empty, and the
    // node's earlier name "panel" is overwritten.
    EXPECT_EQ(second->getCustomProperty(), "");
    EXPECT_EQ(node->getName(), "");
    // One removal leaves nothing under that name, so the second application did not stack a
    // component on the first.
    EXPECT_TRUE(node->removeComponent("ComExtensionData"));
    EXPECT_EQ(node->getComponent("ComExtensionData"), nullptr);

    // createNodeFromOptions makes a new node with them.
    ax::Node* made = NodeReader::getInstance()->createNodeFromOptions(table);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getName(), "panel");
}

TEST_F(NodeReaderTest, LayoutStepMapsTheEdgeTexts)
{
    using H = ax::ui::LayoutComponent::HorizontalEdge;
    using V = ax::ui::LayoutComponent::VerticalEdge;
    struct Case
    {
        const char* horizontal;
        const char* vertical;
        H h;
        V v;
    };
    // Matching is exact in case and separate for each axis: "bothedge" and a horizontal "TopEdge"
    // both give None. "BothEdge" maps to Center.
    const Case cases[] = {
        {"LeftEdge", "TopEdge", H::Left, V::Top},       {"RightEdge", "BottomEdge", H::Right, V::Bottom},
        {"BothEdge", "BothEdge", H::Center, V::Center}, {"bothedge", "BOTHEDGE", H::None, V::None},
        {"TopEdge", "LeftEdge", H::None, V::None},      {nullptr, nullptr, H::None, V::None},
    };
    for (const Case& c : cases)
    {
        // Only the horizontal text is tested for null, so a row must give both texts or neither.
        const std::string edges =
            c.horizontal
                ? fmt::format(R"("horizontalEdge": "{}", "verticalEdge": "{}")", c.horizontal, c.vertical)
                : std::string();
        ax::Node* node = ax::Node::create();
        NodeReader::getInstance()->applyOptions(node, options("{\"layoutComponent\": {" + edges + "}}"));
        auto* component = dynamic_cast<ax::ui::LayoutComponent*>(
            node->getComponent(ax::ui::LayoutComponent::kComponentName));
        // Even with no edge keys the JSON holds an empty layoutComponent table, and the table's
        // presence alone is enough to attach the component.
        ASSERT_NE(component, nullptr);
        const std::string label = c.horizontal ? c.horizontal : "absent";
        EXPECT_EQ(component->getHorizontalEdge(), c.h) << label;
        EXPECT_EQ(component->getVerticalEdge(), c.v) << label;
    }

    // The scalars reach their setters.
    ax::Node* node = ax::Node::create();
    NodeReader::getInstance()->applyOptions(node,
                                            options(R"({"layoutComponent": {"positionXPercentEnabled": true,
        "positionYPercent": 0.5, "sizeXPercentEnabled": true, "sizeXPercent": 0.25, "sizeYPercent": 0.75,
        "stretchVerticalEnabled": true, "leftMargin": 1, "rightMargin": 2, "topMargin": 3, "bottomMargin": 4}})"));
    auto* component =
        dynamic_cast<ax::ui::LayoutComponent*>(node->getComponent(ax::ui::LayoutComponent::kComponentName));
    ASSERT_NE(component, nullptr);
    // Flags and values travel separately: positionYPercent 0.5 arrives although its enabling flag
    // is absent and reads false, and sizeXPercent 0.25 arrives next to a flag that is true.
    EXPECT_TRUE(component->isPositionPercentXEnabled());
    EXPECT_FALSE(component->isPositionPercentYEnabled());
    EXPECT_FLOAT_EQ(component->getPositionPercentY(), 0.5f);
    EXPECT_TRUE(component->isPercentWidthEnabled());
    EXPECT_FALSE(component->isPercentHeightEnabled());
    EXPECT_FLOAT_EQ(component->getPercentWidth(), 0.25f);
    EXPECT_FLOAT_EQ(component->getPercentHeight(), 0.75f);
    EXPECT_FALSE(component->isStretchWidthEnabled());
    EXPECT_TRUE(component->isStretchHeightEnabled());
    EXPECT_FLOAT_EQ(component->getLeftMargin(), 1);
    EXPECT_FLOAT_EQ(component->getRightMargin(), 2);
    EXPECT_FLOAT_EQ(component->getTopMargin(), 3);
    EXPECT_FLOAT_EQ(component->getBottomMargin(), 4);
}

} // namespace
