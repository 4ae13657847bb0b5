/*
 * Checks that WidgetReader gives a Widget the same properties from editor XML, a flatbuffers
 * table, a JSON options object and the binary form of that JSON. XML is converted to a table
 * before a widget is made from it, the csb form goes through CSLoader, and the two JSON-era forms
 * are applied to a widget that already exists. The tests then read the widget back through its
 * getters and compare, patching the expected values where the forms differ by design. A reader
 * keeps pending values between binary passes, so tests that depend on those values, or would leave
 * odd ones behind, use a reader of their own.
 */
#include "engine/studio/WidgetReader.h"
#include "engine/base/JsonReader.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/ui/LayoutComponent.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Widget.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/Flatc.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

using ax::ui::Widget;
using axstudio::AxonLoader;
using axstudio::WidgetReader;

// What a widget shows of the common properties.
struct WidgetState
{
    // Filled by position in stateOf and in the expected value of OneWidgetInFourForms. A field
    // that is added or moved must change in both, because a swap of two ints such as tag and
    // actionTag still compiles.
    std::string name;
    int tag, actionTag, zOrder;
    bool touch, visible, flipX, ignoreSize;
    // Compared exactly, so inputs should be values a float holds without rounding, such as 0.5 and
    // 0.25.
    float x, y, scaleX, scaleY, skewX, skewY, width, height, anchorX, anchorY;
    // Kept as int so that operator<< prints numbers; a byte type would be streamed as a character.
    int opacity, r, g, b;
    std::string callbackType, callbackName;

    bool operator==(const WidgetState&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show both states when
// EXPECT_EQ fails; without it the message would be a dump of bytes.
std::ostream& operator<<(std::ostream& out, const WidgetState& s)
{
    return out << "name " << s.name << " tag " << s.tag << " actionTag " << s.actionTag << " z " << s.zOrder
               << " touch " << s.touch << " visible " << s.visible << " flipX " << s.flipX << " ignoreSize "
               << s.ignoreSize << " pos " << s.x << "," << s.y << " scale " << s.scaleX << "," << s.scaleY
               << " skew " << s.skewX << "," << s.skewY << " size " << s.width << "x" << s.height
               << " anchor " << s.anchorX << "," << s.anchorY << " opacity " << s.opacity << " rgb " << s.r
               << "," << s.g << "," << s.b << " callback " << s.callbackType << "/" << s.callbackName;
}

// The widget must not be null, so callers assert that first. The order of the getters is the field
// order of WidgetState.
WidgetState stateOf(Widget* w)
{
    return {w->getName(),
            w->getTag(),
            w->getActionTag(),
            w->getLocalZOrder(),
            w->isTouchEnabled(),
            w->isVisible(),
            w->isFlippedX(),
            w->isIgnoreContentAdaptWithSize(),
            w->getPositionX(),
            w->getPositionY(),
            w->getScaleX(),
            w->getScaleY(),
            w->getRotationSkewX(),
            w->getRotationSkewY(),
            w->getContentSize().width,
            w->getContentSize().height,
            w->getAnchorPoint().x,
            w->getAnchorPoint().y,
            w->getOpacity(),
            w->getColor().r,
            w->getColor().g,
            w->getColor().b,
            w->getCallbackType(),
            w->getCallbackName()};
}

class WidgetReaderTest : public vorn::test::StudioTest
{
protected:
    // Writes the JSON to a file, has the Python script turn it into the binary form and returns
    // the bytes of the result. The flags go to the shell unquoted, so one string can carry several
    // options.
    std::string axonOf(const std::string& json, const std::string& flags = "")
    {
        const std::string in = dir.write("doc" + std::to_string(_files) + ".json", json);
        // The counter moves on only here, so input and output share a number: the first call uses
        // doc0.json and doc0.csb, the second doc1.json and doc1.csb.
        const std::string out = dir.file("doc" + std::to_string(_files++) + ".csb");
        const auto result = vorn::test::runCommand(
            "python3 " + vorn::test::shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio/axon_writer.py") +
            " " + in + " " + out + " " + flags + " 2>&1");
        // EXPECT is used because ASSERT needs a function that returns void. The script's error
        // text is merged into the output by 2>&1, so it appears in the failure message.
        EXPECT_EQ(result.status, 0) << result.output;
        return vorn::test::TempDir::read(out);
    }

    // The binary twin of a JSON-era options object, applied by `reader`.
    void applyBinary(Widget* widget, const std::string& json,
                     WidgetReader* reader = WidgetReader::getInstance())
    {
        // Declared before the loader so that the bytes outlive it, whatever the loader keeps of
        // the pointer it is given.
        const std::string file = axonOf(json);
        AxonLoader loader;
        // A failure here leaves only this helper; the calling test goes on with a widget the pass
        // never touched.
        ASSERT_TRUE(loader.attachBuffer(file.data(), file.size()));
        reader->applyBinaryOptions(widget, &loader, loader.getRootNode());
    }

    // Returns the document by value. Callers keep it in a local, because values looked up in it
    // are references into its storage.
    static ax::JsonDocument parse(const std::string& json)
    {
        ax::JsonDocument document;
        document.Parse(json.c_str());
        EXPECT_FALSE(document.HasParseError()) << json;
        return document;
    }

    // The widget reader's table for one element, as the root of its own buffer.
    std::string convert(const std::string& xml)
    {
        pugi::xml_document document;
        document.load_string(xml.c_str());
        flatbuffers::FlatBufferBuilder builder;
        // The inner call has to finish writing the table and its strings before Finish records
        // that table as the root, which is where GetRoot looks for it.
        builder.Finish(WidgetReader::getInstance()->createOptionsFromXml(document.first_child(), &builder));
        // Copied with an explicit size because the buffer can hold zero bytes, and copied at all
        // because the builder frees its memory on return.
        return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
    }

    Widget* fromXml(const std::string& xml)
    {
        // Stored in the fixture first, so the table pointer taken below refers to bytes that live
        // as long as the test.
        _buffers.push_back(convert(xml));
        const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(_buffers.back().data());
        return static_cast<Widget*>(WidgetReader::getInstance()->createNodeFromOptions(table));
    }

    // Takes the full loading path: the options are wrapped in a node tree with classname Widget,
    // written as a csb file and loaded by CSLoader. The result is null if loading fails or gives a
    // node that is not a Widget, so callers assert on it.
    Widget* fromCsb(const std::string& nodeOptionsJson)
    {
        const std::string schema = vorn::test::layoutTreeSchema({"axstudio.fbs.NodeOptions"});
        const std::string name = "w" + std::to_string(_files++) + ".csb";
        layout(name,
               R"({"version": "10.0.3000.0", "nodeTree": {"classname": "Widget", "options": {"data": )" +
                   nodeOptionsJson + "}}}",
               schema);
        return dynamic_cast<Widget*>(ax::CSLoader::createNode(name));
    }

    // Owns the converted tables for the whole test. A push can move the strings, so take data()
    // pointers only after the last push that precedes their use.
    std::vector<std::string> _buffers;
    // Shared by axonOf and fromCsb, so no call overwrites a file that an earlier call in the same
    // test wrote.
    int _files = 0;
};

// The same values in each form's own spelling, for example ActionTag, actionTag and actiontag,
// must end in the same state. Paired values such as width and height differ where the form allows
// it, so a swapped pair shows up.
TEST_F(WidgetReaderTest, OneWidgetInFourForms)
{
    const char* xml = R"(<AbstractNodeData Name="panel" ActionTag="7" Tag="12" ZOrder="3" TouchEnable="True"
        VisibleForFrame="True" Alpha="200" FlipX="True" RotationSkewX="10" RotationSkewY="10"
        CallBackType="Click" CallBackName="onPress" FrameEvent="ev" UserData="custom">
        <Size X="100" Y="50"/><Position X="30" Y="40"/><Scale ScaleX="2" ScaleY="3"/>
        <AnchorPoint ScaleX="0.5" ScaleY="0.25"/><CColor A="255" R="10" G="20" B="30"/></AbstractNodeData>)";
    // The visible key is left out on purpose: the expected state still has visible true, which
    // must come from the default.
    const char* csb = R"({"name": "panel", "actionTag": 7, "tag": 12, "zOrder": 3, "touchEnabled": true,
        "alpha": 200, "flipX": true, "rotationSkew": {"x": 10, "y": 10}, "callBackType": "Click",
        "callBackName": "onPress", "size": {"x": 100, "y": 50}, "position": {"x": 30, "y": 40},
        "scale": {"x": 2, "y": 3}, "anchorPoint": {"x": 0.5, "y": 0.25},
        "color": {"a": 255, "r": 10, "g": 20, "b": 30}, "layoutComponent": {}})";
    // A single rotation of 10 stands for both skews here, while the other two texts give X and Y
    // separately.
    const std::string json =
        R"({"ignoreSize": false, "name": "panel", "actiontag": 7, "tag": 12, "ZOrder": 3, "touchAble": true,
        "visible": true, "opacity": 200, "flipX": true, "rotation": 10, "width": 100, "height": 50, "x": 30,
        "y": 40, "scaleX": 2, "scaleY": 3, "anchorPointX": 0.5, "anchorPointY": 0.25, "colorR": 10,
        "colorG": 20, "colorB": 30})";

    // In field order: tag 12, actionTag 7, zOrder 3, then touch, visible and flipX true with
    // ignoreSize false, then position, scale, skew, size and anchor, then opacity and colour.
    const WidgetState expected{"panel", 12, 7,   3,  true, true,  true, false, 30, 40, 2,       3,
                               10,      10, 100, 50, 0.5f, 0.25f, 200,  10,    20, 30, "Click", "onPress"};

    Widget* fromXmlWidget = fromXml(xml);
    ASSERT_NE(fromXmlWidget, nullptr);
    EXPECT_EQ(stateOf(fromXmlWidget), expected) << "XML";

    Widget* fromCsbWidget = fromCsb(csb);
    ASSERT_NE(fromCsbWidget, nullptr);
    EXPECT_EQ(stateOf(fromCsbWidget), expected) << "csb";

    Widget* jsonWidget = Widget::create();
    const ax::JsonDocument document = parse(json);
    WidgetReader::getInstance()->applyJsonOptions(jsonWidget, document);
    WidgetReader::getInstance()->applyJsonColorOptions(jsonWidget, document);
    WidgetState jsonExpected = expected;
    jsonExpected.callbackType = jsonExpected.callbackName = ""; // the JSON era has no callbacks
    EXPECT_EQ(stateOf(jsonWidget), jsonExpected) << "JSON";

    // WidgetReader's own binary pass carries no colour keys: white, opacity and anchor as they
    // were, no flip.
    Widget* binaryWidget = Widget::create();
    // Read before the pass, since the expected anchor is whatever a new widget starts with, not a
    // number fixed by this test.
    const ax::Vec2 anchor = binaryWidget->getAnchorPoint();
    applyBinary(binaryWidget, json);
    WidgetState binaryExpected = jsonExpected;
    binaryExpected.opacity = 255;
    binaryExpected.r = binaryExpected.g = binaryExpected.b = 255;
    binaryExpected.anchorX = anchor.x;
    binaryExpected.anchorY = anchor.y;
    binaryExpected.flipX = false;
    EXPECT_EQ(stateOf(binaryWidget), binaryExpected) << "binary";

    // UserData and the action tag also go into a component on the widget, which WidgetState does
    // not cover, so they are checked separately.
    auto* extension = dynamic_cast<axstudio::ComExtensionData*>(
        fromXmlWidget->getComponent(axstudio::ComExtensionData::kComponentName));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getCustomProperty(), "custom");
    EXPECT_EQ(extension->getActionTag(), 7);
}

TEST_F(WidgetReaderTest, XmlConversionWritesEveryTextAndTheLayoutTable)
{
    // Each pair is an XML element and the part of the decoded table that matters for it. In the
    // last case Tag "12x" gives 12, because the number ends at the first character that is not a
    // digit.
    const std::vector<std::pair<const char*, const char*>> cases = {
        // Nothing given: every text written empty, the layout table present, ignoreSize false.
        {"<AbstractNodeData/>",
         R"({"name": "", "frameEvent": "", "customProperty": "", "callBackType": "", "callBackName": "",
             "ignoreSize": false, "touchEnabled": false, "layoutComponent": {"horizontalEdge": ""}})"},
        // Only "True" is true; text in a number attribute reads 0.
        {R"(<AbstractNodeData TouchEnable="true" Tag="abc" FlipX="TRUE" CallBackName="go" FrameEvent="f"/>)",
         R"({"touchEnabled": false, "tag": 0, "flipX": false, "callBackName": "go", "callBackType": "",
             "frameEvent": "f"})"},
        {R"(<AbstractNodeData TouchEnable="True" Tag="12x"><PreSize X="0.5" Y="0.25"/></AbstractNodeData>)",
         R"({"touchEnabled": true, "tag": 12, "layoutComponent": {"sizeXPercent": 0.5, "sizeYPercent": 0.25}})"},
    };
    std::vector<std::string> binaries;
    // Files are numbered by the current length of the list, so binaries, decoded texts and cases
    // share one index.
    for (const auto& c : cases)
        binaries.push_back(dir.write("case" + std::to_string(binaries.size()) + ".bin", convert(c.first)));
    std::string error;
    const std::vector<std::string> decoded =
        vorn::test::flatcJson(dir, binaries, "axstudio.fbs.NodeOptions", error, false);
    // Checked before decoded[0] is read below; a failed flatc run would otherwise lead to an
    // access past the end.
    ASSERT_EQ(decoded.size(), cases.size()) << error;
    // Without the defaults flatc shows what the table holds; defaults come from the schema.
    std::vector<std::pair<std::string, std::string>> pairs;
    // Flatbuffers normally leaves out a scalar equal to its default, so touchEnabled false would
    // be absent from the plain output. This second decoding fills such fields in for the
    // comparison.
    const std::vector<std::string> withDefaults =
        vorn::test::flatcJson(dir, binaries, "axstudio.fbs.NodeOptions", error, true);
    ASSERT_EQ(withDefaults.size(), cases.size()) << error;
    for (size_t i = 0; i < cases.size(); ++i)
        pairs.emplace_back(withDefaults[i], cases[i].second);
    EXPECT_TRUE(vorn::test::jsonContains(pairs, error)) << error;
    // Searches the output without defaults, where a key appears only if the table stores it. That
    // tells an empty text that was written from one that is missing. The quotes make the search
    // match a whole key.
    for (const char* text : {"\"callBackType\"", "\"callBackName\"", "\"frameEvent\"", "\"customProperty\"",
                             "\"name\"", "\"layoutComponent\""})
        EXPECT_NE(decoded[0].find(text), std::string::npos) << text << " in " << decoded[0];
}

TEST_F(WidgetReaderTest, EveryStepOfTheTableRunsInItsOrder)
{
    // ignoreSize true still ends false, with the stored size; the anchor is the stored one.
    Widget* sized =
        fromCsb(R"({"ignoreSize": true, "size": {"x": 64, "y": 32}, "anchorPoint": {"x": 1, "y": 1}})");
    ASSERT_NE(sized, nullptr);
    EXPECT_FALSE(sized->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(sized->getContentSize(), ax::Size(64, 32));
    EXPECT_EQ(sized->getAnchorPoint(), ax::Vec2(1, 1));
    // With no layoutComponent in the table the widget is still switched to layout component mode,
    // but no component is attached. The next widget has the table and gets one.
    EXPECT_TRUE(sized->isLayoutComponentEnabled());
    EXPECT_EQ(sized->getComponent(ax::ui::LayoutComponent::kComponentName), nullptr);

    // Without an anchor the widget keeps step 2's (0, 0); visible false, opacity, flips all run.
    Widget* plain =
        fromCsb(R"({"visible": false, "alpha": 0, "layoutComponent": {"horizontalEdge": "RightEdge"}})");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getAnchorPoint(), ax::Vec2(0, 0));
    EXPECT_FALSE(plain->isVisible());
    // An alpha of 0 is a real value and must not be taken for a missing one.
    EXPECT_EQ(plain->getOpacity(), 0);
    auto* component =
        dynamic_cast<ax::ui::LayoutComponent*>(plain->getComponent(ax::ui::LayoutComponent::kComponentName));
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getHorizontalEdge(), ax::ui::LayoutComponent::HorizontalEdge::Right);

    // Twice: one extension component, holding the latest values.
    _buffers.push_back(convert(R"(<AbstractNodeData ActionTag="1" UserData="first"/>)"));
    // Both buffers are pushed before either data() is read, because this push may move the first
    // string.
    _buffers.push_back(convert(R"(<AbstractNodeData ActionTag="2" UserData="second"/>)"));
    Widget* twice = Widget::create();
    // Covers exactly the two buffers just pushed, in order, so "second" is applied last.
    for (size_t i = _buffers.size() - 2; i < _buffers.size(); ++i)
        WidgetReader::getInstance()->applyOptions(
            twice, flatbuffers::GetRoot<flatbuffers::Table>(_buffers[i].data()));
    auto* extension = dynamic_cast<axstudio::ComExtensionData*>(
        twice->getComponent(axstudio::ComExtensionData::kComponentName));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getCustomProperty(), "second");
    EXPECT_EQ(extension->getActionTag(), 2);
    // Removed once, none is left.
    twice->removeComponent(axstudio::ComExtensionData::kComponentName);
    EXPECT_EQ(twice->getComponent(axstudio::ComExtensionData::kComponentName), nullptr);
}

// A derived reader reached through a WidgetReader pointer runs its own applyOptions.
class DerivedWidgetReader : public WidgetReader
{
public:
    // Counts the call and leaves the work to the shared instance. The other methods are inherited,
    // so an object of this class also serves as a plain reader with its own pending state.
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override
    {
        ++applied;
        WidgetReader::getInstance()->applyOptions(node, options);
    }
    int applied = 0;
};

TEST_F(WidgetReaderTest, RegisteredByNameAndDerivedReadersKeepTheirSteps)
{
    // The start-up list registers it once a process; the loader's constructor again.
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    // The name must lead to the one shared instance. A factory that built a new reader would
    // return another pointer, and with it separate pending state.
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("WidgetReader"), WidgetReader::getInstance());
    EXPECT_EQ(dynamic_cast<WidgetReader*>(ax::ObjectFactory::getInstance()->createByName("WidgetReader")),
              WidgetReader::getInstance());

    DerivedWidgetReader derived;
    WidgetReader* base = &derived;
    _buffers.push_back(convert(R"(<AbstractNodeData Name="d"/>)"));
    ax::Node* node =
        base->createNodeFromOptions(flatbuffers::GetRoot<flatbuffers::Table>(_buffers.back().data()));
    ASSERT_NE(node, nullptr);
    // Exactly one call: createNodeFromOptions must reach the override through virtual dispatch and
    // must not apply the options a second time.
    EXPECT_EQ(derived.applied, 1);
    EXPECT_EQ(node->getName(), "d");
}

// Each row is one JSON text applied in both forms to fresh widgets. Its check gets the JSON widget
// first and the binary one second, and spells out where the two agree or differ.
TEST_F(WidgetReaderTest, JsonEraFormsAndTheirDocumentedDifferences)
{
    WidgetReader* reader = WidgetReader::getInstance();
    struct Row
    {
        const char* trace;
        const char* json;
        std::function<void(Widget* json, Widget* binary)> check;
    };
    const Row rows[] = {
        {"name absent or empty", R"({"name": ""})",
         [](Widget* j, Widget* b)
         {
             EXPECT_EQ(j->getName(), ""); // present: kept
             // The same empty name counts as missing in the binary form.
             EXPECT_EQ(b->getName(), "default");
         }},
        {"no name", R"({"tag": 1})", [](Widget* j, Widget*) { EXPECT_EQ(j->getName(), "default"); }},
        {"True is not 1", R"({"touchAble": "True", "visible": "0"})",
         [](Widget* j, Widget* b)
         {
             EXPECT_FALSE(j->isTouchEnabled());
             EXPECT_FALSE(b->isTouchEnabled());
             EXPECT_FALSE(b->isVisible());
         }},
        {"1 is true in binary only", R"({"touchAble": 1})",
         [](Widget* j, Widget* b)
         {
             EXPECT_FALSE(j->isTouchEnabled());
             EXPECT_TRUE(b->isTouchEnabled());
         }},
        {"linear", R"({"layoutParameter": {"type": 1, "gravity": 3, "marginLeft": 1, "marginTop": 2,
                        "marginRight": 3, "marginDown": 4}})",
         [](Widget* j, Widget* b)
         {
             for (Widget* w : {j, b})
             {
                 auto* p = dynamic_cast<ax::ui::LinearLayoutParameter*>(w->getLayoutParameter());
                 // ASSERT leaves only the row's lambda, so the remaining rows still run.
                 ASSERT_NE(p, nullptr);
                 EXPECT_EQ(p->getGravity(), ax::ui::LinearLayoutParameter::LinearGravity::RIGHT);
                 // Margin takes left, top, right and bottom, so marginDown is the fourth number.
                 EXPECT_TRUE(p->getMargin().equals(ax::ui::Margin(1, 2, 3, 4)));
             }
         }},
        {"relative", R"({"layoutParameter": {"type": 2, "relativeName": "me", "align": 2, "marginDown": 5}})",
         [](Widget* j, Widget* b)
         {
             for (Widget* w : {j, b})
             {
                 auto* p = dynamic_cast<ax::ui::RelativeLayoutParameter*>(w->getLayoutParameter());
                 ASSERT_NE(p, nullptr);
                 EXPECT_EQ(p->getRelativeName(), "me");
                 // No target widget is named in this row, and the result is an empty text rather
                 // than "default".
                 EXPECT_EQ(p->getRelativeToWidgetName(), "");
                 EXPECT_EQ(int(p->getAlign()), 2);
                 EXPECT_TRUE(p->getMargin().equals(ax::ui::Margin(0, 0, 0, 5)));
             }
         }},
        {"no type", R"({"layoutParameter": {"gravity": 3}})",
         [](Widget* j, Widget* b)
         {
             // Gravity alone is not enough: without a type neither form creates a parameter
             // object.
             EXPECT_EQ(j->getLayoutParameter(), nullptr);
             EXPECT_EQ(b->getLayoutParameter(), nullptr);
         }},
        {"layoutParameter of another kind", R"({"layoutParameter": 5})",
         [](Widget* j, Widget* b)
         {
             EXPECT_EQ(j->getLayoutParameter(), nullptr);
             EXPECT_EQ(b->getLayoutParameter(), nullptr);
         }},
        // Members of the wrong kind: the JSON defaults; the binary form converts the texts.
        {"wrong kinds", R"({"name": 5, "x": "abc", "tag": [1], "scaleX": {}, "visible": 1, "ZOrder": "4"})",
         [](Widget* j, Widget* b)
         {
             // In JSON a member of the wrong kind counts as missing, and the fallback depends on
             // the property: "default" for the name, 0 for x and tag, 1 for the scale.
             EXPECT_EQ(j->getName(), "default");
             EXPECT_EQ(j->getPositionX(), 0.0f);
             EXPECT_EQ(j->getTag(), 0);
             EXPECT_EQ(j->getScaleX(), 1.0f);
             EXPECT_FALSE(j->isVisible());
             EXPECT_EQ(j->getLocalZOrder(), 0);
             // The number 5 becomes the name "5" and the text "4" a z-order of 4, while the array
             // and the object hold no number of their own and give 0, for the scale too.
             EXPECT_EQ(b->getName(), "5");
             EXPECT_EQ(b->getTag(), 0);
             EXPECT_EQ(b->getScaleX(), 0.0f);
             EXPECT_TRUE(b->isVisible());
             EXPECT_EQ(b->getLocalZOrder(), 4);
         }},
        {"only anchorPointY", R"({"anchorPointY": 0.75})",
         [](Widget* j, Widget*) { EXPECT_EQ(j->getAnchorPoint(), ax::Vec2(0.125f, 0.75f)); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.trace);
        Widget* jsonWidget = Widget::create();
        // A colour other than white, so that finding white afterwards proves the pass set it.
        jsonWidget->setColor(ax::Color3B(1, 2, 3));
        // The x of 0.125 is a marker: the row that gives only anchorPointY expects it to survive
        // beside the new y of 0.75.
        jsonWidget->setAnchorPoint(ax::Vec2(0.125f, 0.5f));
        const ax::JsonDocument document = parse(row.json);
        reader->applyJsonOptions(jsonWidget, document);
        reader->applyJsonColorOptions(jsonWidget, document);
        // Without colour keys the colour is still set: white.
        EXPECT_EQ(jsonWidget->getColor(), ax::Color3B(255, 255, 255));
        Widget* binaryWidget = Widget::create();
        binaryWidget->setColor(ax::Color3B(1, 2, 3));
        // Also a marker, but for the opposite result: the binary pass must leave the opacity
        // alone.
        binaryWidget->setOpacity(99);
        // Uses the shared reader, which can carry sizes from row to row, so the rows check no
        // sizes.
        applyBinary(binaryWidget, row.json);
        EXPECT_EQ(binaryWidget->getColor(), ax::Color3B(255, 255, 255));
        EXPECT_EQ(binaryWidget->getOpacity(), 99);
        row.check(jsonWidget, binaryWidget);
    }
}

TEST_F(WidgetReaderTest, BinaryPassesCarrySizesFromOneWidgetToTheNext)
{
    // Each reader class has its own pending state; a fresh reader starts at zero.
    DerivedWidgetReader fresh;
    Widget* first = Widget::create();
    applyBinary(first, R"({"x": 5, "ignoreSize": 0})", &fresh);
    EXPECT_EQ(first->getContentSize(), ax::Size(0, 0));
    EXPECT_EQ(first->getPosition(), ax::Vec2(5, 0));

    Widget* sized = Widget::create();
    applyBinary(sized, R"({"width": 80, "height": 20, "sizePercentX": 0.5, "ignoreSize": 0})", &fresh);
    EXPECT_EQ(sized->getContentSize(), ax::Size(80, 20));
    Widget* next = Widget::create();
    applyBinary(next, R"({"name": "next", "ignoreSize": 0})", &fresh);
    // This object names no size, so 80 by 20 and the 0.5 percentage are what the previous pass
    // left in the reader.
    EXPECT_EQ(next->getContentSize(), ax::Size(80, 20));
    EXPECT_FLOAT_EQ(next->getSizePercent().x, 0.5f);
    // The position is the widget's own, taken at the start of the pass.
    EXPECT_EQ(next->getPosition(), ax::Vec2(0, 0));

    // The adapt-screen flag (set by the layout reader's pass) makes the window the size.
    fresh.pendingAdaptScreen = true;
    Widget* screen = Widget::create();
    applyBinary(screen, R"({"width": 1, "ignoreSize": 0})", &fresh);
    EXPECT_EQ(screen->getContentSize(), director->getWinSize());

    // A widget whose size follows its renderer keeps it.
    fresh.pendingAdaptScreen = false;
    Widget* ignoring = Widget::create();
    applyBinary(ignoring, R"({"ignoreSize": 1, "width": 300, "height": 300})", &fresh);
    // Rules out only the stored 300 by 300; the actual size depends on the renderer.
    EXPECT_NE(ignoring->getContentSize(), ax::Size(300, 300));
}

TEST_F(WidgetReaderTest, HugeAndNotANumberValuesAreAppliedAsConverted)
{
    // The texts convert as atoi and atof do, whatever their size; nothing asserts.
    Widget* binary = Widget::create();
    // Needed for the stored width to reach the content size that is checked below.
    binary->ignoreContentAdaptWithSize(false);
    // The JSON supplies plain members and the flags give them raw texts, because JSON has no way
    // to write nan or inf.
    const std::string file =
        axonOf(R"({"width": 1, "height": 1, "x": 1, "tag": 1, "ZOrder": 1, "rotation": 1})",
               "--member width=6:1e39 --member height=6:-1e39 --member x=6:nan "
               "--member tag=6:99999999999 --member ZOrder=6:-99999999999999999999999 "
               "--member rotation=6:inf");
    AxonLoader loader;
    ASSERT_TRUE(loader.attachBuffer(file.data(), file.size()));
    // The infinite size stays pending in the reader that ran the pass, so a separate one keeps it
    // out of the shared instance and later tests.
    DerivedWidgetReader fresh;
    fresh.applyBinaryOptions(binary, &loader, loader.getRootNode());
    // 1e39 is above the largest float, about 3.4e38, and so becomes infinity.
    EXPECT_TRUE(std::isinf(binary->getContentSize().width));
    EXPECT_TRUE(std::isnan(binary->getPositionX()));
    // Only the low 32 bits remain: 99999999999 less 23 times 4294967296 is 1215752191.
    EXPECT_EQ(binary->getTag(), int32_t(99999999999 & 0xFFFFFFFF));
    EXPECT_TRUE(std::isinf(binary->getRotationSkewX()));

    Widget* json = Widget::create();
    const ax::JsonDocument document = parse(R"({"width": 1e39, "tag": 1e300, "ZOrder": -1e300})");
    WidgetReader::getInstance()->applyJsonOptions(json, document);
    EXPECT_TRUE(std::isinf(json->getCustomSize().width));
    // Unlike the binary form, JSON numbers outside the int range are clamped to its nearest end
    // instead of wrapped.
    EXPECT_EQ(json->getTag(), INT32_MAX);
    EXPECT_EQ(json->getLocalZOrder(), INT32_MIN);
}

TEST_F(WidgetReaderTest, ResourcePathsOfBothForms)
{
    WidgetReader* reader = WidgetReader::getInstance();
    // The path is put in front of the file name as it stands, so it needs its final slash. It is
    // set on a process-wide instance.
    axstudio::GUIReader::getInstance()->setFilePath("ui/panel/");
    const ax::JsonDocument document = parse(R"({"file": {"path": "img.png"}, "short": {"path": "ab"}})");
    const ax::JsonValue& file = document["file"];
    EXPECT_EQ(reader->resolveResourcePath(file, "path", 0), "ui/panel/img.png");
    EXPECT_EQ(reader->resolveResourcePath(file, "path", 1), "img.png");
    // Type 0 adds the file path and type 1 returns the bare name; another type gives an empty
    // text, as does a missing key.
    EXPECT_EQ(reader->resolveResourcePath(file, "path", 2), "");
    EXPECT_EQ(reader->resolveResourcePath(file, "missing", 1), "");
    EXPECT_EQ(reader->resolveResourcePath(document["short"], "path", 1), "ab");

    const std::string binary = axonOf(R"({"long": {"path": "img.png", "plistFile": "", "resourceType": 0},
        "two": {"path": "ab", "plistFile": "", "resourceType": 1}, "few": {"path": "img.png", "resourceType": 1}})");
    AxonLoader loader;
    ASSERT_TRUE(loader.attachBuffer(binary.data(), binary.size()));
    // The children come in the order written above: long, two, few.
    axstudio::stExpAxonNode* members = loader.getRootNode()->getChildArray(&loader);
    EXPECT_EQ(reader->resolveResourcePath(&loader, &members[0], 0), "ui/panel/img.png");
    // The type passed in decides the result, not the resourceType of 0 stored in the object.
    EXPECT_EQ(reader->resolveResourcePath(&loader, &members[0], 1), "img.png");
    EXPECT_EQ(reader->resolveResourcePath(&loader, &members[0], 7), "");
    // The two-character path "ab" resolves in the JSON form above but gives an empty text here for
    // each type.
    for (int type : {0, 1, 2})
        EXPECT_EQ(reader->resolveResourcePath(&loader, &members[1], type), "") << type;
    // The path is the same as in the first object, but plistFile is absent, and the binary form
    // then finds nothing.
    EXPECT_EQ(reader->resolveResourcePath(&loader, &members[2], 1), "");
}

} // namespace
