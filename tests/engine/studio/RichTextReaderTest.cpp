/*
 * Checks the rich text reader from the editor's XML to the finished widget. The first test looks
 * at the table the XML turns into, the second at what layout files make of such tables, including
 * mark-up that is refused inside a larger tree, and the third at the lookup by name and the
 * teardown.
 */
#include "engine/studio/RichTextReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/schema/LayoutFile_generated.h"
#include "engine/ui/RichText.h"
#include "tests/engine/studio/TextWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using ax::ui::RichText;
using axstudio::RichTextReader;

class RichTextReaderTest : public vorn::test::TextWidgetTest
{
};

TEST_F(RichTextReaderTest, XmlElementsIntoTheirTables)
{
    // Without the attribute the conversion writes the text "RichText". The XML parser has already
    // resolved the entities, so the table holds plain mark-up.
    expectTables(RichTextReader::getInstance(),
                 {{"<O/>", R"({"xmlDefinition": "RichText"})"},
                  {R"(<O XmlDefinition="&lt;b&gt;Hi&lt;/b&gt;"/>)", R"({"xmlDefinition": "<b>Hi</b>"})"}},
                 "axstudio.fbs.RichTextOptions");
    // pugixml keeps both of two equal attributes; the first one counts.
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("O");
    element.append_attribute("XmlDefinition") = "first";
    element.append_attribute("XmlDefinition") = "second";
    flatbuffers::FlatBufferBuilder* builder = serializer->createBuilderForTest();
    // flatbuffers gives out the buffer pointer only after Finish(). The table read below points
    // into the builder's buffer and owns nothing.
    builder->Finish(RichTextReader::getInstance()->createOptionsFromXml(element, builder));
    const auto* table = flatbuffers::GetRoot<axstudio::fbs::RichTextOptions>(builder->GetBufferPointer());
    ASSERT_NE(table->xmlDefinition(), nullptr);
    EXPECT_EQ(table->xmlDefinition()->str(), "first");
}

TEST_F(RichTextReaderTest, LayoutFilesMakeTheWidget)
{
    auto* shown = fromCsb<RichText>("RichText", "axstudio.fbs.RichTextOptions",
                                    R"({"xmlDefinition": "<b>Hi</b> there", "widgetOptions": {"tag": 8}})");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getTag(), 8);
    // A table without mark-up makes a rich text of the empty text.
    EXPECT_NE(fromCsb<RichText>("RichText", "axstudio.fbs.RichTextOptions", "{}"), nullptr);

    // Refused mark-up gives no node; the loader goes on without that subtree.
    const std::string name = "tree.csb";
    // Three rich texts are in the tree. "<b>open" never closes its tag, so its node is refused and
    // its child "x" goes with it; the sibling with tag 3 is the one child left.
    layout(name,
           R"({"version": "10.0.3000.0", "nodeTree": {"classname": "Node", "options": {"data": {"tag": 1}},
               "children": [{"classname": "RichText", "options": {"data": {"xmlDefinition": "<b>open"}},
                             "children": [{"classname": "RichText", "options": {"data": {"xmlDefinition": "x"}}}]},
                            {"classname": "RichText", "options": {"data": {"xmlDefinition": "kept",
                              "widgetOptions": {"tag": 3}}}}]}})",
           vorn::test::layoutTreeSchema({"axstudio.fbs.NodeOptions", "axstudio.fbs.RichTextOptions"}));
    ax::Node* root = ax::CSLoader::createNode(name);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getChildrenCount(), 1u);
    EXPECT_EQ(root->getChildren().at(0)->getTag(), 3);

    // The protocol's apply leaves a given node as it is.
    RichText* given = RichText::create();
    given->setTag(5);
    // The variable hides the method of the same name from its own initialiser on, so the call
    // needs `this->`.
    const flatbuffers::Table* options = this->options(
        "axstudio.fbs.RichTextOptions", R"({"xmlDefinition": "y", "widgetOptions": {"tag": 9}})");
    RichTextReader::getInstance()->applyOptions(static_cast<ax::Node*>(given), options);
    // Tag 9 from the options does not arrive.
    EXPECT_EQ(given->getTag(), 5);
}

TEST_F(RichTextReaderTest, RegisteredByNameAndKeptByTheTeardown)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("RichTextReader"),
              RichTextReader::getInstance());
    // The id is taken before the teardown, so that a reader made anew would show.
    const uint32_t id = RichTextReader::getInstance()->getObjectId();
    axstudio::destroyStudioSingletons();
    // Only the other readers register it: the teardown keeps it.
    EXPECT_EQ(RichTextReader::getInstance()->getObjectId(), id);
}

} // namespace
