/*
 * Exercises the bone and skeleton readers from both ends: object elements in XML become option
 * tables, and option tables become nodes. For the first, each table is written to its own file,
 * flatc decodes the files in one run, and the JSON is compared with what each case expects. For
 * the second, tables come from a FlatBuffers builder or from a JSON layout compiled with a schema,
 * and the resulting nodes are inspected. Both readers work on the same BoneOptions table, so the
 * same input can be sent through either and the results set side by side.
 */
#include "engine/studio/BoneNodeReader.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/SkeletonNode.h"
#include "engine/studio/SkeletonNodeReader.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Flatc.h"
#include "tests/support/LogCapture.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace
{

using axstudio::timeline::BoneNode;
using axstudio::timeline::SkeletonNode;
using BF = ax::backend::BlendFactor;

class BoneNodeReaderTest : public vorn::test::StudioTest
{
protected:
    // The reader's table for one object element, finished as the root of its own buffer.
    std::string convert(axstudio::NodeReaderProtocol* reader, const std::string& xml)
    {
        // The element handed to the reader is a handle into this document, which therefore has to
        // stay alive until the conversion is done.
        pugi::xml_document document;
        document.load_string(xml.c_str());
        flatbuffers::FlatBufferBuilder builder;
        builder.Finish(reader->createOptionsFromXml(document.first_child(), &builder));
        // The bytes are copied with an explicit length because a FlatBuffer contains zero bytes,
        // and because the builder's memory goes away on return. The result of the write is what
        // flatc is later given as input.
        return dir.write(
            "case" + std::to_string(_cases++) + ".bin",
            std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize()));
    }

    // Numbers the files, case0.bin, case1.bin and so on. The files are decoded together after the
    // last conversion, so a reused name would overwrite an earlier case.
    int _cases = 0;
};

TEST_F(BoneNodeReaderTest, XmlConvertsTheLengthAndTheBlendPairThroughTheRenderersFactors)
{
    // An expected text names only the fields its case is about. Without a BlendFunc element the
    // pair is 1 and 771; a Src of 5 comes out as 1; and when two elements each carry one
    // attribute, both count, giving 774 and 0.
    struct Case
    {
        const char* xml;
        const char* expected;
    } cases[] = {
        {R"(<O Name="arm" Length="12.5"/>)",
         R"({"length": 12.5, "blendFunc": {"src": 1, "dst": 771}, "nodeOptions": {"name": "arm"}})"},
        {R"(<O><BlendFunc Src="770" Dst="771"/></O>)",
         R"({"length": 0.0, "blendFunc": {"src": 770, "dst": 771}})"},
        {R"(<O><BlendFunc Src="5" Dst="1"/></O>)", R"({"blendFunc": {"src": 1, "dst": 1}})"},
        {R"(<O><BlendFunc Dst="0"/><BlendFunc Src="774"/></O>)", R"({"blendFunc": {"src": 774, "dst": 0}})"},
    };
    std::vector<std::string> binaries;
    // The casts give both list entries one pointer type, which the loop needs to deduce the list.
    // The four bone results come first and the four skeleton results follow in the same case
    // order.
    for (auto* reader : {static_cast<BoneNodeReader*>(BoneNodeReader::getInstance()),
                         static_cast<BoneNodeReader*>(SkeletonNodeReader::getInstance())})
        for (const Case& c : cases)
            binaries.push_back(convert(reader, c.xml));
    std::string error;
    const std::vector<std::string> decoded =
        vorn::test::flatcJson(dir, binaries, "axstudio.fbs.BoneOptions", error);
    // A short result would make the loop below skip cases without failing, so the test stops here
    // and shows the error from flatc.
    ASSERT_EQ(decoded.size(), binaries.size()) << error;
    std::vector<std::pair<std::string, std::string>> pairs;
    const size_t n = std::size(cases);
    for (size_t i = 0; i < decoded.size(); ++i)
    {
        // With four cases, index 5 is the skeleton's result for case 1: it is matched with that
        // case's expected text and must also equal decoded[1] in full.
        pairs.emplace_back(decoded[i], cases[i % n].expected);
        // A skeleton root converts exactly as a bone.
        if (i >= n)
        {
            EXPECT_EQ(decoded[i], decoded[i - n]) << cases[i % n].xml;
        }
    }
    EXPECT_TRUE(vorn::test::jsonContains(pairs, error)) << error;
}

TEST_F(BoneNodeReaderTest, OptionsApplyLengthAndBlendButNotTheNodeOptions)
{
    flatbuffers::FlatBufferBuilder builder;
    // FlatBuffers does not allow a string to be created while a table is being built, so the name
    // is made before the options builder starts.
    const auto name = builder.CreateString("arm");
    axstudio::fbs::NodeOptionsBuilder nodeOptions(builder);
    nodeOptions.add_name(name);
    const auto node = nodeOptions.Finish();
    // A struct is stored inline in its table, so it is passed by address and needs no offset of
    // its own.
    const axstudio::fbs::BlendFuncRecord blend(770, 1);
    builder.Finish(axstudio::fbs::CreateBoneOptions(builder, node, 12.5f, &blend));
    // Points into the builder's memory, so the builder must outlive each use of the table below.
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer());

    BoneNode* bone = BoneNode::create();
    BoneNodeReader::getInstance()->applyOptions(bone, table);
    EXPECT_FLOAT_EQ(bone->getDebugDrawLength(), 12.5f);
    EXPECT_EQ(bone->getBlendFunc(), (ax::BlendFunc{BF::SRC_ALPHA, BF::ONE}));
    // The table does carry the name "arm"; applying it to an existing bone leaves the name alone,
    // while creating a node from it, as below, sets the name.
    EXPECT_EQ(bone->getName(), "");

    auto* made = dynamic_cast<BoneNode*>(BoneNodeReader::getInstance()->createNodeFromOptions(table));
    ASSERT_NE(made, nullptr);
    // The table does not say which class to make: this reader builds a plain bone, and the
    // skeleton reader builds a skeleton from the same bytes.
    EXPECT_EQ(dynamic_cast<SkeletonNode*>(made), nullptr);
    EXPECT_EQ(made->getName(), "arm");
    EXPECT_NE(dynamic_cast<SkeletonNode*>(SkeletonNodeReader::getInstance()->createNodeFromOptions(table)),
              nullptr);

    // A table without fields: length 0, blend left as it was.
    BoneNodeReader::getInstance()->applyOptions(bone, axstudio::emptyOptionsTable());
    // An absent float reads as its default, so the earlier 12.5 is overwritten with 0. An absent
    // struct has no value to read, so the blend pair stays.
    EXPECT_FLOAT_EQ(bone->getDebugDrawLength(), 0.0f);
    EXPECT_EQ(bone->getBlendFunc(), (ax::BlendFunc{BF::SRC_ALPHA, BF::ONE}));

    vorn::test::LogCapture log;
    // A node that is not a bone has to be answered with a log line naming the function.
    BoneNodeReader::getInstance()->applyOptions(ax::Node::create(), table);
    EXPECT_TRUE(log.contains("BoneNodeReader::applyOptions")) << log.text();
}

TEST_F(BoneNodeReaderTest, ASkeletonFileLoadsWithItsBonesInTheMap)
{
    // The factory must hand back the shared reader instances, not new ones.
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("BoneNodeReader"),
              BoneNodeReader::getInstance());
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("SkeletonNodeReader"),
              SkeletonNodeReader::getInstance());
    const std::string schema = vorn::test::layoutTreeSchema(
        {"axstudio.fbs.BoneOptions", "axstudio.fbs.BoneOptions", "axstudio.fbs.BoneOptions"});
    layout("skeleton.csb",
           R"({"nodeTree": {"classname": "SkeletonNode", "options": {"data": {"nodeOptions": {"name": "root"},
             "length": 7}}, "children": [
             {"classname": "BoneNode", "options": {"data": {"nodeOptions": {"name": "arm"}, "length": 30,
               "blendFunc": {"src": 1, "dst": 1}}}, "children": [
               {"classname": "BoneNode", "options": {"data": {"nodeOptions": {"name": "hand"}, "length": 10}}}]},
             {"classname": "BoneNode", "options": {"data": {"nodeOptions": {"name": "leg"}}}}]}})",
           schema);
    auto* skeleton = dynamic_cast<SkeletonNode*>(ax::CSLoader::createNode("skeleton.csb"));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->getName(), "root");
    EXPECT_FLOAT_EQ(skeleton->getDebugDrawLength(), 7.0f);
    // The count is arm, hand and leg: bones below other bones are included, the skeleton itself is
    // not.
    EXPECT_EQ(skeleton->getAllSubBonesMap().size(), 3u);
    BoneNode* arm = skeleton->getBoneNode("arm");
    BoneNode* hand = skeleton->getBoneNode("hand");
    ASSERT_NE(arm, nullptr);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->getParent(), arm);
    // The parent is the nearest bone, whereas the root is the skeleton at the top, even two levels
    // up.
    EXPECT_EQ(hand->getRootSkeletonNode(), skeleton);
    EXPECT_FLOAT_EQ(arm->getDebugDrawLength(), 30.0f);
    EXPECT_EQ(arm->getBlendFunc(), (ax::BlendFunc{BF::ONE, BF::ONE}));
    EXPECT_NE(skeleton->getBoneNode("leg"), nullptr);

    // A bone table whose blend slot holds other bytes reads as some pair, never past the file.
    std::string bad = vorn::test::layoutTreeSchema({"fixture_bad.BadBone"});
    // The explicit ids keep the field order of the real table, so the slot that normally holds the
    // inline pair now holds an offset to a string.
    bad.insert(bad.find('\n') + 1,
               "namespace fixture_bad;\ntable BadBone { nodeOptions: axstudio.fbs.NodeOptions "
               "(id: 0); length: float (id: 1); blendFunc: string (id: 2); }\n");
    layout(
        "bad.csb",
        R"({"nodeTree": {"classname": "BoneNode", "options": {"data": {"length": 3, "blendFunc": "ab"}}}})",
        bad);
    // Refusing the file and building a bone are both accepted. If a bone is built, its length must
    // still be 3, since only the blend slot is damaged.
    ax::Node* damaged = ax::CSLoader::createNode("bad.csb");
    if (auto* bone = dynamic_cast<BoneNode*>(damaged))
    {
        EXPECT_FLOAT_EQ(bone->getDebugDrawLength(), 3.0f);
    }
}

} // namespace
