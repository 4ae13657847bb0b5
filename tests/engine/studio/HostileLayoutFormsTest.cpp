#include "engine/2d/ParticleSystemQuad.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/StudioRegistrations.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/ActionTimelineCache.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

using ax::CSLoader;

// JSON and editor XML layouts with hostile sizes, numbers and shapes, in a child whose address
// space is capped: a size taken from the text cannot reach for memory it does not have.
class HostileLayoutFormsTest : public vorn::test::StudioTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StudioTest::SetUp());
        axstudio::registerStudioCreators();
    }

    void TearDown() override
    {
        axstudio::XmlLayoutSerializer::getInstance()->_isSimulator = false;
        StudioTest::TearDown();
    }

    bool inChild() const { return std::getenv("VORN_HOSTILE_FORMS_CHILD") != nullptr; }

    void runInChild(const char* test)
    {
        const auto child =
            vorn::test::runSelf("VORN_HOSTILE_FORMS_CHILD=1", std::string("HostileLayoutFormsTest.") + test);
        EXPECT_EQ(child.status, 0) << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    }
};

TEST_F(HostileLayoutFormsTest, JsonLayoutsWithHugeNumbersCountsAndShapes)
{
    if (!inChild())
        return runInChild("JsonLayoutsWithHugeNumbersCountsAndShapes");
    CSLoader* loader = CSLoader::getInstance();
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));

    // Numbers past every range a key's type holds.
    vorn::test::LogCapture log;
    ax::Node* root = loader->loadNodeWithContent(R"({"nodeTree": {"classname": "Node", "options": {
        "x": 1e308, "y": -1e308, "scaleX": 1e-320, "width": 1e308, "height": -5, "ZOrder": 1e12,
        "opacity": 1e12, "colorR": -1e9, "tag": -1e30, "actionTag": 4294967296, "visible": "yes"},
      "children": [
        {"classname": "Particle", "options": {"plistFile": "missing.plist", "particleNum": 2000000000}},
        {"classname": "Particle", "options": {"plistFile": "missing.plist", "particleNum": -1}},
        {"classname": "Sprite", "options": {"fileName": 5, "flipX": "true"}},
        {"classname": "SubGraph", "options": {"fileName": ""}},
        {"classname": "ImageView", "options": {"classname": "ImageView", "x": 1e308, "width": 1e308}},
        {"classname": "Node", "options": {"components": {"componentType": "ComAudio"}}},
        {"classname": "Node", "options": {"components": [5, "ComAudio", {"componentType": 7}]}},
        {"classname": ["Node"]}, {"options": []}, 5, null]}})");
    ASSERT_NE(root, nullptr) << log.text();
    EXPECT_EQ(root->getChildrenCount(), 7u);
    for (ax::Node* child : root->getChildren())
    {
        if (auto* particle = dynamic_cast<ax::ParticleSystemQuad*>(child))
        {
            EXPECT_LE(particle->getTotalParticles(), ax::ParticleSystem::kMaxParticles);
        }
    }

    // Many siblings and many sheet names, each sheet missing.
    std::string siblings;
    for (int i = 0; i < 20000; ++i)
        siblings += std::string(i ? "," : "") + R"({"classname": "Node", "options": {}})";
    std::string sheets;
    for (int i = 0; i < 300; ++i)
        sheets += fmt::format("{}\"missing{}.plist\"", i ? "," : "", i);
    root = loader->loadNodeWithContent(R"({"textures": [)" + sheets + R"(], "texturesPng": [],
        "nodeTree": {"classname": "Node", "options": {}, "children": [)" +
                                       siblings + "]}}");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getChildrenCount(), 20000u);

    // Deep nesting of objects and arrays: the parser holds no stack for it, the walk stops at
    // its bound.
    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += R"({"classname": "Node", "options": {}, "children": [)";
    for (int i = 0; i < 50000; ++i)
        deep += "]}";
    log.clear();
    root = loader->loadNodeWithContent(R"({"nodeTree": )" + deep + "}");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(log.count("nested deeper than 128 levels are left out"), 1u) << log.text();
    EXPECT_EQ(loader->loadNodeWithContent(std::string(500000, '{')), nullptr);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST_F(HostileLayoutFormsTest, EditorXmlWithTextNumbersNansAndHugeCounts)
{
    if (!inChild())
        return runInChild("EditorXmlWithTextNumbersNansAndHugeCounts");
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));

    std::string timelines;
    for (int i = 0; i < 2000; ++i)
        timelines +=
            R"(<Timeline ActionTag="abc" Property="Position"><PointFrame FrameIndex="inf" X="nan" Y="-inf"/>)"
            R"(<PointFrame FrameIndex="99999999999999999999" Tween="yes" X="1e999"/></Timeline>)";
    std::string infos;
    for (int i = 0; i < 20000; ++i)
        infos += R"(<AnimationInfo Name="x" StartIndex="-99999999999" EndIndex="1e9"/>)";
    dir.write("hostile.csd",
              "<GameFile><Content ctype=\"x\"><Content><Animation Duration=\"-5\" Speed=\"nan\">" +
                  timelines + "</Animation><AnimationList>" + infos +
                  "</AnimationList><ObjectData Tag=\"1e99\" ctype=\"\"><Size X=\"nan\" Y=\"inf\"/>"
                  "<Children><AbstractNodeData ctype=\"SpriteObjectData\"><FileData Type=\"\" "
                  "Path=\"\"/><BlendFunc Src=\"nan\" Dst=\"-1\"/></AbstractNodeData>"
                  "</Children></ObjectData></Content></Content></GameFile>");
    vorn::test::LogCapture log;
    auto* action =
        axstudio::timeline::ActionTimelineCache::getInstance()->createActionWithFlatBuffersForSimulator(
            "hostile.csd");
    ASSERT_NE(action, nullptr) << log.text();
    EXPECT_EQ(action->getTimelines().size(), 2000u);
    // The root's class type is empty: no reader, no node.
    EXPECT_EQ(CSLoader::getInstance()->createNodeWithFlatBuffersForSimulator("hostile.csd"), nullptr);

    // Not XML, binary noise, and a document of nothing but nesting.
    dir.write("noise.csd", std::string("\xff\xfe<\x00C\x00", 6) + std::string(1000, '\x01'));
    dir.write("deep.csd", std::string(100000, '<') + "Content>");
    std::string nested = "<GameFile>";
    for (int i = 0; i < 100000; ++i)
        nested += "<A>";
    dir.write("nested.csd", nested + "<Content><ObjectData/></Content>");
    for (const char* name : {"noise.csd", "deep.csd"})
        EXPECT_EQ(axstudio::XmlLayoutSerializer::getInstance()->buildLayoutFromXmlFile(name), nullptr)
            << name;
    // The walk goes down without a stack of its own: a content element far down is still found.
    EXPECT_NE(axstudio::XmlLayoutSerializer::getInstance()->buildLayoutFromXmlFile("nested.csd"), nullptr);
    axstudio::XmlLayoutSerializer::getInstance()->releaseBuilder();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace
