/*
 * Checks the readers for 3D nodes, cameras, scene roots and lights in both directions: editor XML
 * into option tables, and option tables into live nodes. The XML tests compare the tables field by
 * field, while the node tests mostly compile JSON into a layout and load it through CSLoader. The
 * scene root reader keeps one sky box brush that outlives the load: a scene root sets or clears
 * it, and cameras loaded later fall back to it. The order of loads within a test therefore
 * matters, and the fixture clears the brush after each test.
 */
#include "engine/studio/Node3DReader.h"
#include "engine/2d/Camera.h"
#include "engine/renderer/AmbientLight.h"
#include "engine/renderer/CameraBackgroundBrush.h"
#include "engine/renderer/DirectionLight.h"
#include "engine/renderer/PointLight.h"
#include "engine/renderer/SpotLight.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/GameNode3DReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/Light3DReader.h"
#include "engine/studio/UserCameraReader.h"
#include "tests/engine/studio/TextWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using axstudio::GameNode3DReader;
using axstudio::Light3DReader;
using axstudio::Node3DReader;
using axstudio::UserCameraReader;

// Six Adwaita icons of one size (scripts/install-deps: adwaita-icon-theme).
const char* const kSkyFaces[] = {"audio-headphones", "audio-headset", "computer",
                                 "drive-harddisk",   "input-gaming",  "media-optical"};

class Node3DReaderTest : public vorn::test::TextWidgetTest
{
protected:
    // An options table without the sky box flag makes the scene reader drop its shared brush, so
    // applying an empty one to a throwaway node is enough to clear it. This also keeps one test's
    // brush from reaching the cameras of the next.
    void TearDown() override
    {
        // The shared brush holds textures: it goes while the context stands.
        GameNode3DReader::getInstance()->applyOptions(ax::Node::create(), axstudio::emptyOptionsTable());
        TextWidgetTest::TearDown();
    }

    // The six faces copied in as "<prefix>0.png" … "<prefix>5.png"; a JSON list of the six
    // file references under the given field names, leaving out face `missing`.
    std::string skyBox(const std::vector<std::string>& fields, int missing = -1)
    {
        // The list starts with a comma so that it can follow another field. A caller with nothing
        // before it cuts that comma off with substr(1).
        std::string json;
        for (size_t i = 0; i < 6; ++i)
        {
            const std::string name = "sky/" + std::to_string(i) + ".png";
            copyIn(("/usr/share/icons/Adwaita/32x32/devices/" + std::string(kSkyFaces[i]) + ".png").c_str(),
                   name);
            // A missing face is still named in the JSON, but its path points at "sky/none.png",
            // which is not among the files copied here. The tests thus cover a reference that
            // can't be loaded, not a field that is left out.
            json += ", \"" + fields[i] + "\": {\"path\": \"" + (int(i) == missing ? "sky/none.png" : name) +
                    "\"}";
        }
        return json;
    }

    // The order of the names gives `missing` its meaning: 0 is left, 3 is down and 5 is back. The
    // scene root's list below keeps the same order under its own field names.
    std::string cameraSky(int missing = -1)
    {
        return skyBox({"leftFileData", "rightFileData", "upFileData", "downFileData", "forwardFileData",
                       "backFileData"},
                      missing);
    }

    std::string sceneSky(int missing = -1)
    {
        return skyBox({"leftImage", "rightImage", "upImage", "downImage", "forwardImage", "backImage"},
                      missing);
    }

    // Loading a scene root also changes the shared brush, so a call to this helper affects the
    // cameras loaded after it, even if the returned node is not used.
    ax::Node* sceneRoot(const std::string& json)
    {
        return ax::CSLoader::createNode(csbOf("GameNode3D", "axstudio.fbs.GameNode3DOptions", json));
    }

    // Null if the load fails or gives a node that is not a camera, so callers assert on the result
    // before using it.
    ax::Camera* camera(const std::string& json)
    {
        return dynamic_cast<ax::Camera*>(
            ax::CSLoader::createNode(csbOf("UserCamera", "axstudio.fbs.UserCameraOptions", json)));
    }
};

TEST_F(Node3DReaderTest, Node3DTablesFromXml)
{
    // The 3D elements also fill the 2D fields of the nested node options, with other defaults. In
    // the second row Position3D (1, 2, 3) gives position (1, 2) as well. Scale3D with X="2" alone
    // gives the 2D scale (2, 1), where the missing Y is 1, but the 3D scale (2, 0, 0), where it is
    // 0.
    expectTables(
        Node3DReader::getInstance(),
        {// Everything fixed or default; the missing scale element is (0, 0, 0).
         {"<O/>", R"({"nodeOptions": {"name": "", "actionTag": 0, "visible": true, "alpha": 255, "tag": 0,
                               "rotationSkew": {"x": 0.0, "y": 0.0}, "zOrder": 0, "position": {"x": 0.0, "y": 0.0},
                               "scale": {"x": 1.0, "y": 1.0}, "anchorPoint": {"x": 0.0, "y": 0.0},
                               "size": {"x": 0.0, "y": 0.0}, "color": {"a": 255, "r": 255, "g": 255, "b": 255},
                               "flipX": false, "ignoreSize": false, "touchEnabled": false,
                               "frameEvent": "", "customProperty": "",
                               "layoutComponent": {"horizontalEdge": "", "verticalEdge": "",
                                                   "positionXPercentEnabled": false, "leftMargin": 0.0}},
                               "position3D": {"x": 0.0, "y": 0.0, "z": 0.0}, "rotation3D": {"x": 0.0, "y": 0.0, "z": 0.0},
                               "scale3D": {"x": 0.0, "y": 0.0, "z": 0.0}, "cameraMask": 0})"},
         // The reduced set: "ZOrder", "AnchorPoint", "Size" and "TouchEnable" are not read.
         {R"(<O Name="n" ActionTag="12" VisibleForFrame="False" Alpha="100" Tag="3" UserData="u"
                        FrameEvent="e" ZOrder="5" TouchEnable="True" CameraFlagMode="6">
                        <Position3D X="1" Y="2" Z="3"/><Rotation3D Y="45"/><Scale3D X="2"/>
                        <CColor A="10" R="20" G="30" B="40"/><AnchorPoint ScaleX="1"/><Size X="5"/></O>)",
          R"({"nodeOptions": {"name": "n", "actionTag": 12, "visible": false, "alpha": 100, "tag": 3,
                       "customProperty": "u", "frameEvent": "e", "zOrder": 0, "touchEnabled": false,
                       "position": {"x": 1.0, "y": 2.0}, "scale": {"x": 2.0, "y": 1.0},
                       "anchorPoint": {"x": 0.0, "y": 0.0}, "size": {"x": 0.0, "y": 0.0},
                       "color": {"a": 10, "r": 20, "g": 30, "b": 40}},
                       "position3D": {"x": 1.0, "y": 2.0, "z": 3.0}, "rotation3D": {"x": 0.0, "y": 45.0, "z": 0.0},
                       "scale3D": {"x": 2.0, "y": 0.0, "z": 0.0}, "cameraMask": 6})"},
         // One-letter names, exact.
         {R"(<O><Position3D x="1" X="4" Zed="2"/></O>)",
          R"({"position3D": {"x": 4.0, "y": 0.0, "z": 0.0}})"}},
        "axstudio.fbs.Node3DOptions");
}

TEST_F(Node3DReaderTest, CameraTablesFromXml)
{
    std::vector<std::string> sheets;
    // The camera flag comes from CameraFlagData if that is not 0, whichever attribute is written
    // first: 16 beside "USER2" stays 16. With 0 the name decides, so "DEFAULT" gives 1 and "USER2"
    // gives 4. Names are matched by case, and "user1" gives 0. For the sky box, a SkyBoxValid of
    // "False" or even "true" turns it off, while leaving the attribute out keeps SkyBoxEnabled's
    // value.
    expectTables(
        UserCameraReader::getInstance(),
        {{"<O/>",
          R"({"fov": 60.0, "nearClip": 1.0, "farClip": 1000.0, "cameraFlag": 0, "skyBoxEnabled": false,
                      "node3DOptions": {"scale3D": {"x": 0.0, "y": 0.0, "z": 0.0}, "cameraMask": 0}})"},
         {R"(<O UserCameraFlagMode="USER2" Fov="45"/>)", R"({"cameraFlag": 4, "fov": 45.0})"},
         {R"(<O UserCameraFlagMode="USER2" CameraFlagData="16"/>)", R"({"cameraFlag": 16})"},
         {R"(<O CameraFlagData="16" UserCameraFlagMode="USER2"/>)", R"({"cameraFlag": 16})"},
         {R"(<O CameraFlagData="0" UserCameraFlagMode="DEFAULT"/>)", R"({"cameraFlag": 1})"},
         {R"(<O UserCameraFlagMode="user1"/>)", R"({"cameraFlag": 0})"},
         {R"(<O SkyBoxEnabled="True" SkyBoxValid="False"/>)", R"({"skyBoxEnabled": false})"},
         {R"(<O SkyBoxEnabled="True"/>)", R"({"skyBoxEnabled": true})"},
         {R"(<O SkyBoxEnabled="True" SkyBoxValid="true"/>)", R"({"skyBoxEnabled": false})"},
         // A clip plane element without an attribute gives 0 for it.
         {R"(<O><ClipPlane X="5"/></O>)", R"({"nearClip": 5.0, "farClip": 0.0})"},
         {R"(<O><LeftImage Path="l.png" Type="Normal"/><BackImage Path="b" Plist="s.plist" Type="PlistSubImage"/></O>)",
          R"({"leftFileData": {"path": "l.png", "resourceType": 0},
              "backFileData": {"path": "b", "plistFile": "s.plist", "resourceType": 1}})"}},
        "axstudio.fbs.UserCameraOptions");
    // Converting also collects the sprite sheets the layout depends on. Only the face of type
    // PlistSubImage adds its sheet; the Normal one adds nothing.
    convert(
        UserCameraReader::getInstance(),
        R"(<O><UpImage Path="u" Plist="a.plist" Type="PlistSubImage"/><DownImage Path="d" Type="Normal"/></O>)",
        &sheets);
    EXPECT_EQ(sheets, std::vector<std::string>{"a.plist"});
}

TEST_F(Node3DReaderTest, SceneAndLightTablesFromXml)
{
    std::vector<std::string> sheets;
    // What an image field is expected to hold when its element is absent: empty strings and type
    // 0.
    const char* emptyImage = R"({"path": "", "plistFile": "", "resourceType": 0})";
    // The mask attribute starts with a small letter: "skyBoxMask" is read as 3, while "SkyBoxMask"
    // is ignored and leaves the default 1.
    expectTables(
        GameNode3DReader::getInstance(),
        {{"<O/>",
          std::string(R"({"name": "", "skyBoxMask": 1, "skyBoxEnabled": false, "useDefaultLight": false,
                                  "userData": "", "frameEvent": "", "leftImage": )") +
              emptyImage + R"(, "backImage": )" + emptyImage + "}"},
         {R"(<O SkyBoxMask="5"/>)", R"({"skyBoxMask": 1})"},
         {R"(<O skyBoxMask="3" Name="scene" UserData="u" FrameEvent="f" UseDefaultLight="True"/>)",
          R"({"skyBoxMask": 3, "name": "scene", "userData": "u", "frameEvent": "f", "useDefaultLight": true})"},
         {R"(<O SkyBoxEnabled="True" SkyBoxValid="yes"/>)", R"({"skyBoxEnabled": false})"},
         {R"(<O SkyBoxEnabled="True"><ForwardImage Path="f.png"/></O>)",
          R"({"skyBoxEnabled": true, "forwardImage": {"path": "f.png", "resourceType": 0}})"}},
        "axstudio.fbs.GameNode3DOptions");
    // A MarkedSubImage face names its sheet as a dependency too, as PlistSubImage does for the
    // camera.
    convert(GameNode3DReader::getInstance(),
            R"(<O><RightImage Path="r" Plist="r.plist" Type="MarkedSubImage"/></O>)", &sheets);
    EXPECT_EQ(sheets, std::vector<std::string>{"r.plist"});

    // Light types are matched by exact name, and an unknown one such as "Spot" falls to 0, the
    // directional light. A flag name LIGHTn becomes the bit 1 << n: LIGHT0 gives 1 and LIGHT12
    // gives 4096. LIGHT13 is past the end and gives 0, as does the lower-case "light3". Without an
    // Enable attribute the light is on.
    expectTables(
        Light3DReader::getInstance(),
        {{R"(<O Type="SPOT"/>)", R"({"type": 2, "enabled": true, "flag": 0, "intensity": 1.0, "range": 5.0,
                                    "outerAngle": 30.0, "node3DOptions": {"cameraMask": 0}})"},
         {R"(<O Type="Spot" Flag="LIGHT12"/>)", R"({"type": 0, "flag": 4096})"},
         {R"(<O Type="AMBIENT" Flag="LIGHT0"/>)", R"({"type": 3, "flag": 1})"},
         {R"(<O Type="POINT" Flag="LIGHT13" Enable="False" Intensity="0.5" Range="7" OuterAngle="90"/>)",
          R"({"type": 1, "flag": 0, "enabled": false, "intensity": 0.5, "range": 7.0, "outerAngle": 90.0})"},
         {R"(<O Flag="light3" Enable="True"/>)", R"({"flag": 0, "enabled": true})"}},
        "axstudio.fbs.Light3DOptions");
}

TEST_F(Node3DReaderTest, Node3DOptionsOnNodes)
{
    ax::Node* node = ax::CSLoader::createNode(
        csbOf("Node3D", "axstudio.fbs.Node3DOptions",
              R"({"position3D": {"x": 1, "y": 2, "z": 3}, "rotation3D": {"x": 10, "y": 20, "z": 30},
                  "scale3D": {"x": 2, "y": 3, "z": 4}, "cameraMask": 6, "nodeOptions": {"tag": 7}})"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getPosition3D(), ax::Vec3(1, 2, 3));
    EXPECT_NEAR(node->getRotation3D().y, 20.0f, 1e-4f);
    EXPECT_EQ(node->getScaleX(), 2.0f);
    EXPECT_EQ(node->getScaleY(), 3.0f);
    EXPECT_EQ(node->getScaleZ(), 4.0f);
    EXPECT_EQ(node->getCameraMask(), 6);
    // The tag sits in the nested node options, so this shows that the 2D part is applied along
    // with the 3D fields.
    EXPECT_EQ(node->getTag(), 7);

    // From an element without "CameraFlagMode": masked 0, and the children with it.
    node = ax::Node::create();
    // The child has to be there before the options are applied, since the mask is handed down to
    // the children present at that moment.
    node->addChild(ax::Node::create());
    pugi::xml_document document;
    document.load_string("<O/>");
    flatbuffers::FlatBufferBuilder* builder = serializer->createBuilderForTest();
    // The buffer must be finished before its pointer is read. The table is a view into the
    // builder's memory, so the builder has to stay untouched while the options are applied.
    builder->Finish(Node3DReader::getInstance()->createOptionsFromXml(document.first_child(), builder));
    Node3DReader::getInstance()->applyOptions(
        node, flatbuffers::GetRoot<flatbuffers::Table>(builder->GetBufferPointer()));
    EXPECT_EQ(node->getCameraMask(), 0);
    EXPECT_EQ(node->getChildren().at(0)->getCameraMask(), 0);
    // The scale was missing from the XML too, and its table value of 0 reaches the node instead of
    // leaving the scale at 1.
    EXPECT_EQ(node->getScaleZ(), 0.0f);
}

TEST_F(Node3DReaderTest, CamerasAndTheirSkyBoxes)
{
    // An empty table leaves the schema defaults to supply the lens values, and they match those
    // the XML path gives for an empty element.
    ax::Camera* plain = camera("{}");
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->getFOV(), 60.0f);
    EXPECT_FLOAT_EQ(plain->getNearPlane(), 1.0f);
    EXPECT_FLOAT_EQ(plain->getFarPlane(), 1000.0f);
    EXPECT_EQ(plain->getCameraFlag(), 0u);
    // The window's width over its height.
    const ax::Mat4& projection = plain->getProjectionMatrix();
    // In a perspective matrix m[5] is the focal factor and m[0] is that factor divided by the
    // aspect ratio. The field of view cancels out of the quotient, which leaves 480 / 320 = 1.5.
    EXPECT_NEAR(projection.m[5] / projection.m[0], 480.0f / 320.0f, 1e-4f);
    // What a camera's brush is before the reader touches it.
    auto brushType = [](ax::Camera* c)
    { return c->getBackgroundBrush() ? int(c->getBackgroundBrush()->getBrushType()) : -1; };
    // Taken from a camera made without the reader, so the test needs no fixed idea of the engine's
    // default. The helper gives -1 for a camera with no brush, which keeps that case comparable.
    const int original = brushType(ax::Camera::createPerspective(60, 1.5f, 1, 1000));

    // The flag and the mask get different values, 4 and 2, so that mixing up the two fields would
    // show.
    ax::Camera* flagged = camera(R"({"fov": 45, "nearClip": 2, "farClip": 50, "cameraFlag": 4,
                                     "node3DOptions": {"position3D": {"x": 0, "y": 0, "z": 9}, "cameraMask": 2}})");
    ASSERT_NE(flagged, nullptr);
    EXPECT_FLOAT_EQ(flagged->getFOV(), 45.0f);
    EXPECT_FLOAT_EQ(flagged->getFarPlane(), 50.0f);
    EXPECT_EQ(flagged->getCameraFlag(), 4u);
    EXPECT_EQ(flagged->getPosition3D(), ax::Vec3(0, 0, 9));
    EXPECT_EQ(flagged->getCameraMask(), 2);

    // All six faces: the camera's own sky box.
    ax::Camera* sky = camera(R"({"skyBoxEnabled": true)" + cameraSky() + "}");
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(sky->getBackgroundBrush(), nullptr);
    EXPECT_EQ(sky->getBackgroundBrush()->getBrushType(), ax::CameraBackgroundBrush::BrushType::SKYBOX);

    // One face missing and no scene brush yet: the camera's brush stays as it was.
    ASSERT_EQ(GameNode3DReader::sharedSkyBoxBrush(), nullptr);
    // Face 3 is the down face. This has to run before a scene root is loaded below, because from
    // then on such a camera takes the shared brush instead of keeping its own.
    ax::Camera* lacking = camera(R"({"skyBoxEnabled": true)" + cameraSky(3) + "}");
    ASSERT_NE(lacking, nullptr);
    EXPECT_EQ(brushType(lacking), original);

    // With a scene root's brush, a camera without a usable sky box of its own takes it.
    ax::Node* root =
        sceneRoot(R"({"name": "scene", "userData": "u", "skyBoxEnabled": true)" + sceneSky() + "}");
    ASSERT_NE(root, nullptr);
    ax::CameraBackgroundBrush* shared = GameNode3DReader::sharedSkyBoxBrush();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getBrushType(), ax::CameraBackgroundBrush::BrushType::SKYBOX);
    // Three ways to have no usable sky box: the flag with the back face missing, no sky box fields
    // at all, and all six faces without the flag.
    for (const std::string& json : {R"({"skyBoxEnabled": true)" + cameraSky(5) + "}", std::string("{}"),
                                    "{" + cameraSky().substr(1) + "}"})
    {
        SCOPED_TRACE(json);
        ax::Camera* fallback = camera(json);
        ASSERT_NE(fallback, nullptr);
        // Compared by pointer: the camera uses the very brush the scene reader holds, not one
        // built like it.
        EXPECT_EQ(fallback->getBackgroundBrush(), shared);
    }
    ax::Camera* own = camera(R"({"skyBoxEnabled": true)" + cameraSky() + "}");
    ASSERT_NE(own, nullptr);
    // A complete sky box of the camera's own wins even while a shared brush exists.
    EXPECT_NE(own->getBackgroundBrush(), shared);
}

TEST_F(Node3DReaderTest, SceneRootsAndTheSharedBrush)
{
    ax::Node* root = sceneRoot(
        R"({"name": "scene", "userData": "u", "skyBoxMask": 4, "skyBoxEnabled": true)" + sceneSky() + "}");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "scene");
    // The user data lands in an extension component on the node, found by its fixed component
    // name.
    auto* extension = dynamic_cast<axstudio::ComExtensionData*>(
        root->getComponent(axstudio::ComExtensionData::kComponentName));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getCustomProperty(), "u");
    ASSERT_NE(GameNode3DReader::sharedSkyBoxBrush(), nullptr);

    // Applied again onto the same node: one extension component, the new user data.
    GameNode3DReader::getInstance()->applyOptions(
        root, options("axstudio.fbs.GameNode3DOptions", R"({"name": "again", "userData": "v"})"));
    EXPECT_EQ(root->getName(), "again");
    // The component is looked up afresh, as applying the options may have replaced it.
    extension = dynamic_cast<axstudio::ComExtensionData*>(
        root->getComponent(axstudio::ComExtensionData::kComponentName));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getCustomProperty(), "v");
    // The second table has no sky box flag, so applying it cleared the brush made by the first.
    // The reader follows the last scene root applied, even when that is the same node.
    EXPECT_EQ(GameNode3DReader::sharedSkyBoxBrush(), nullptr);

    // Five of six faces: no brush, and the earlier one is not kept.
    ASSERT_NE(sceneRoot(R"({"skyBoxEnabled": true)" + sceneSky() + "}"), nullptr);
    ASSERT_NE(GameNode3DReader::sharedSkyBoxBrush(), nullptr);
    // Each face is left out in turn. The first round starts with the complete brush made just
    // above and shows that a failed sky box drops it; the later rounds start with none and show
    // that no five faces are enough.
    for (int missing = 0; missing < 6; ++missing)
    {
        SCOPED_TRACE(missing);
        ASSERT_NE(sceneRoot(R"({"skyBoxEnabled": true)" + sceneSky(missing) + "}"), nullptr);
        EXPECT_EQ(GameNode3DReader::sharedSkyBoxBrush(), nullptr);
    }
    // Faces without the flag make no brush.
    ASSERT_NE(sceneRoot("{" + sceneSky().substr(1) + "}"), nullptr);
    EXPECT_EQ(GameNode3DReader::sharedSkyBoxBrush(), nullptr);
}

TEST_F(Node3DReaderTest, LightsInTheirHolders)
{
    // The editor's defaults for a spot light, through the reader's own table.
    pugi::xml_document document;
    // Only the type and the position are written, so the values checked below come from the
    // defaults the reader puts into the table.
    document.load_string(R"(<O Type="SPOT"><Position3D X="1" Y="2" Z="3"/></O>)");
    flatbuffers::FlatBufferBuilder* builder = serializer->createBuilderForTest();
    builder->Finish(Light3DReader::getInstance()->createOptionsFromXml(document.first_child(), builder));
    ax::Node* holder = Light3DReader::getInstance()->createNodeFromOptions(
        flatbuffers::GetRoot<flatbuffers::Table>(builder->GetBufferPointer()));
    ASSERT_NE(holder, nullptr);
    // A light is not the loaded node itself but the single child of a plain holder node.
    ASSERT_EQ(holder->getChildrenCount(), 1u);
    auto* spot = dynamic_cast<ax::SpotLight*>(holder->getChildren().at(0));
    ASSERT_NE(spot, nullptr);
    EXPECT_FLOAT_EQ(spot->getIntensity(), 1.0f);
    EXPECT_FLOAT_EQ(spot->getRange(), 5.0f);
    // The table holds the full cone in degrees and the light takes half of it in radians: 30
    // degrees become 15, and 15 * pi / 180 is 0.2617994.
    EXPECT_NEAR(spot->getOuterAngle(), 0.2617994f, 1e-6f);
    EXPECT_FLOAT_EQ(spot->getInnerAngle(), 0.0f);
    EXPECT_TRUE(spot->isEnabled());
    EXPECT_EQ(spot->getLightFlag(), 0u);
    EXPECT_EQ(spot->getDisplayedColor(), ax::Color3B(255, 255, 255));
    // The 3D options go to the holder, not to the light.
    EXPECT_EQ(holder->getPosition3D(), ax::Vec3(1, 2, 3));
    // Had the position gone to the light as well, the offset would count twice, once through the
    // holder and once on the child.
    EXPECT_EQ(spot->getPosition3D(), ax::Vec3(0, 0, 0));

    struct Row
    {
        const char* table;
        ax::LightType type;
    } rows[] = {
        {R"({"type": 0, "intensity": 0.5, "flag": 4096})", ax::LightType::DIRECTIONAL},
        {R"({"type": 1, "range": 9, "enabled": false})", ax::LightType::POINT},
        {R"({"type": 3})", ax::LightType::AMBIENT},
    };
    // The common base class is enough to check that each number picks the right kind of light; the
    // values special to a kind are checked after the loop.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.table);
        ax::Node* node = ax::CSLoader::createNode(csbOf("Light3D", "axstudio.fbs.Light3DOptions", row.table));
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->getChildrenCount(), 1u);
        auto* light = dynamic_cast<ax::BaseLight*>(node->getChildren().at(0));
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->getLightType(), row.type);
    }
    auto* directional = dynamic_cast<ax::BaseLight*>(
        ax::CSLoader::createNode(csbOf("Light3D", "axstudio.fbs.Light3DOptions", rows[0].table))
            ->getChildren()
            .at(0));
    EXPECT_FLOAT_EQ(directional->getIntensity(), 0.5f);
    EXPECT_EQ(directional->getLightFlag(), 4096u);
    // The XML path differs here: there a missing Enable attribute is written into the table as
    // true, so a light converted from XML is on while this bare table gives one that is off.
    EXPECT_FALSE(directional->isEnabled()) << "the table's enabled is false unless written";
    auto* point = dynamic_cast<ax::PointLight*>(
        ax::CSLoader::createNode(csbOf("Light3D", "axstudio.fbs.Light3DOptions", rows[1].table))
            ->getChildren()
            .at(0));
    ASSERT_NE(point, nullptr);
    // The range is not in the base light's checks above, hence the cast to the point light's own
    // type.
    EXPECT_FLOAT_EQ(point->getRange(), 9.0f);

    // Type 7: the holder alone, with its 3D options.
    ax::Node* empty = ax::CSLoader::createNode(csbOf(
        "Light3D", "axstudio.fbs.Light3DOptions",
        R"({"type": 7, "node3DOptions": {"position3D": {"x": 4, "y": 5, "z": 6}, "nodeOptions": {"tag": 3}}})"));
    // A type outside 0 to 3 is no load failure: the layout keeps its node, and the position and
    // tag still apply, but no light is added.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getChildrenCount(), 0u);
    EXPECT_EQ(empty->getPosition3D(), ax::Vec3(4, 5, 6));
    EXPECT_EQ(empty->getTag(), 3);
}

TEST_F(Node3DReaderTest, DamagedTablesAreRefusedBeforeTheReadersReadThem)
{
    namespace fbs = axstudio::fbs;
    // Each row names a field that FlatBuffers stores as an offset to a string or to another table,
    // where a damaged offset could lead a reader out of the buffer. The JSON has to set that
    // field, because one that is not written has no offset in the table. `field` is its slot in
    // the vtable.
    struct Row
    {
        const char* className;
        const char* table;
        const char* json;
        flatbuffers::voffset_t field;
    } rows[] = {
        {"Particle", "axstudio.fbs.ParticleSystemOptions", R"({"fileNameData": {"path": "p.plist"}})",
         fbs::ParticleSystemOptions::VT_FILENAMEDATA},
        {"GameMap", "axstudio.fbs.GameMapOptions", R"({"fileNameData": {"path": "m.tmx"}})",
         fbs::GameMapOptions::VT_FILENAMEDATA},
        {"ArmatureNode", "axstudio.fbs.ArmatureNodeOptions", R"({"fileData": {"path": "a.json"}})",
         fbs::ArmatureNodeOptions::VT_FILEDATA},
        {"ArmatureNode", "axstudio.fbs.ArmatureNodeOptions", R"({"currentAnimationName": "walk"})",
         fbs::ArmatureNodeOptions::VT_CURRENTANIMATIONNAME},
        {"Node3D", "axstudio.fbs.Node3DOptions", R"({"nodeOptions": {"name": "n"}})",
         fbs::Node3DOptions::VT_NODEOPTIONS},
        {"UserCamera", "axstudio.fbs.UserCameraOptions", R"({"backFileData": {"path": "b.png"}})",
         fbs::UserCameraOptions::VT_BACKFILEDATA},
        {"UserCamera", "axstudio.fbs.UserCameraOptions", R"({"node3DOptions": {"cameraMask": 2}})",
         fbs::UserCameraOptions::VT_NODE3DOPTIONS},
        {"GameNode3D", "axstudio.fbs.GameNode3DOptions", R"({"upImage": {"path": "u.png"}})",
         fbs::GameNode3DOptions::VT_UPIMAGE},
        {"GameNode3D", "axstudio.fbs.GameNode3DOptions", R"({"userData": "u"})",
         fbs::GameNode3DOptions::VT_USERDATA},
        {"Light3D", "axstudio.fbs.Light3DOptions", R"({"node3DOptions": {"cameraMask": 2}})",
         fbs::Light3DOptions::VT_NODE3DOPTIONS},
    };
    // Options with more than one kind of such field get a row for each: the armature's file table
    // and its animation name, for example, or the scene root's image and its user data.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.className) + " " + row.json);
        expectFarFieldRefused(row.className, row.table, row.json, row.field);
    }
}

TEST_F(Node3DReaderTest, RegisteredByNameAndTornDown)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    auto* factory = ax::ObjectFactory::getInstance();
    // The factory hands out the shared instance, not a new object for each call, so the pointers
    // must be equal.
    EXPECT_EQ(factory->createByName("Node3DReader"), Node3DReader::getInstance());
    EXPECT_EQ(factory->createByName("UserCameraReader"), UserCameraReader::getInstance());
    EXPECT_EQ(factory->createByName("GameNode3DReader"), GameNode3DReader::getInstance());
    EXPECT_EQ(factory->createByName("Light3DReader"), Light3DReader::getInstance());
    // The object ids are kept, not the addresses, since a new reader could be given the memory of
    // the destroyed one and look like the same object. They have to be read before the teardown.
    const uint32_t node3D = Node3DReader::getInstance()->getObjectId();
    const uint32_t camera = UserCameraReader::getInstance()->getObjectId();
    const uint32_t scene = GameNode3DReader::getInstance()->getObjectId();
    const uint32_t light = Light3DReader::getInstance()->getObjectId();
    axstudio::destroyStudioSingletons();
    // Asking for the instance after the teardown makes a new reader, which shows as a new id.
    EXPECT_NE(Node3DReader::getInstance()->getObjectId(), node3D);
    EXPECT_NE(UserCameraReader::getInstance()->getObjectId(), camera);
    // The 3D scene and light readers stay.
    EXPECT_EQ(GameNode3DReader::getInstance()->getObjectId(), scene);
    EXPECT_EQ(Light3DReader::getInstance()->getObjectId(), light);
}

} // namespace
