/*
 * Feeds single XML elements straight to the option readers and checks the tables they write. Each
 * case is parsed, converted into a builder of its own and saved as a binary file; flatc then
 * decodes the files of a group in one run, and the JSON is compared with the expected members. The
 * serializer takes no part, so no state passes from case to case. The expected texts pin down the
 * readers' defaults, number parsing and handling of duplicates.
 */
#include "engine/studio/ComAudioReader.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/ProjectNodeReader.h"
#include "engine/studio/SingleNodeReader.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/Flatc.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace
{

using vorn::test::TempDir;

// One element and the members its decoded table must have. Both pointers refer to string literals,
// so copying a case is cheap and nothing has to be freed.
struct XmlCase
{
    const char* xml;
    const char* expected;
};

// Fixture for readers alone. convert() saves one table, check() compares a whole group, and
// written() shows which fields are really stored.
class XmlOptionsTest : public vorn::test::StudioTest
{
protected:
    // The reader's table for one object element, finished as the root of its own buffer.
    std::string convert(axstudio::NodeReaderProtocol* reader, const std::string& xml)
    {
        // Must live until the reader has returned, because the element passed on is a handle into
        // it.
        pugi::xml_document document;
        // Damaged XML hands its first element, or an empty one, to the reader.
        document.load_string(xml.c_str());
        flatbuffers::FlatBufferBuilder builder;
        // The reader's table becomes the root itself, and the buffer does not record its type.
        // This is why the caller has to name the matching root type for flatc.
        builder.Finish(reader->createOptionsFromXml(document.first_child(), &builder));
        // Returns the path of the file, not the bytes; the builder can then go. The counter runs
        // across groups, so a later check() in the same test does not overwrite earlier files.
        return dir.write(
            "case" + std::to_string(_cases++) + ".bin",
            std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize()));
    }

    // Every case decoded by flatc (one run) and compared by Python's json (one run).
    void check(axstudio::NodeReaderProtocol* reader, const char* rootType, const std::vector<XmlCase>& cases)
    {
        std::vector<std::string> binaries;
        for (const XmlCase& c : cases)
            binaries.push_back(convert(reader, c.xml));
        std::string error;
        const std::vector<std::string> decoded = vorn::test::flatcJson(dir, binaries, rootType, error);
        // Fatal, since the loop below pairs texts and cases by index.
        ASSERT_EQ(decoded.size(), cases.size()) << error;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string listing;
        for (size_t i = 0; i < cases.size(); ++i)
        {
            pairs.emplace_back(decoded[i], cases[i].expected);
            // Gathered for all cases in advance, but printed only when the comparison fails.
            listing += "case " + std::to_string(i) + ": " + cases[i].xml + "\n" + decoded[i] + "\n";
        }
        EXPECT_TRUE(vorn::test::jsonContains(pairs, error)) << error << listing;
    }

    // One case decoded without the defaults: what the table really holds.
    std::string written(axstudio::NodeReaderProtocol* reader, const char* rootType, const char* xml)
    {
        std::string error;
        // The last argument turns off the printing of defaults, so a field that was not stored is
        // absent from the text.
        const std::vector<std::string> decoded =
            vorn::test::flatcJson(dir, {convert(reader, xml)}, rootType, error, false);
        EXPECT_EQ(decoded.size(), 1u) << error;
        // The check above is non-fatal, so an empty result must not be indexed here.
        return decoded.empty() ? std::string() : decoded[0];
    }

    int _cases = 0;
};

TEST_F(XmlOptionsTest, NodeOptionsFromTheEditorsElement)
{
    // Sets a locale with a decimal comma for the whole test. Parsing that followed it would read
    // "1.5" as 1; the expected 1.5, and 2 for "2,5", show that it must not.
    vorn::test::CommaLocale comma;
    // Narrow fields wrap: Alpha 300 becomes 300 - 256 = 44, and ActionTag 4294967297, which is
    // 2^32 + 1, becomes 1. A repeated element replaces the earlier one as a whole: after X="3"
    // alone, y is 0 and not the 2 given before. A missing part takes its own default, as with
    // scale y at 1 and blue at 255.
    const std::vector<XmlCase> cases = {
        // Nothing given: the mapping table's defaults, a layout table, no callback fields.
        {"<AbstractNodeData/>",
         R"({"name": "", "actionTag": 0, "rotationSkew": {"x": 0.0, "y": 0.0}, "zOrder": 0, "visible": true,
             "alpha": 255, "tag": 0, "position": {"x": 0.0, "y": 0.0}, "scale": {"x": 1.0, "y": 1.0},
             "anchorPoint": {"x": 0.0, "y": 0.0}, "color": {"a": 255, "r": 255, "g": 255, "b": 255},
             "size": {"x": 0.0, "y": 0.0}, "ignoreSize": false, "frameEvent": "", "customProperty": "",
             "layoutComponent": {"horizontalEdge": "", "verticalEdge": "", "leftMargin": 0.0}})"},
        // The anchor point reads "ScaleX" and "ScaleY" only.
        {R"(<O><AnchorPoint X="0.5" Y="0.5"/></O>)", R"({"anchorPoint": {"x": 0.0, "y": 0.0}})"},
        {R"(<O><AnchorPoint ScaleX="0.5" ScaleY="1.25"/></O>)", R"({"anchorPoint": {"x": 0.5, "y": 1.25}})"},
        // Only "True" is true; "Visible" is ignored, "VisibleForFrame" gives visible.
        {R"(<O VisibleForFrame="true" Visible="True" FlipX="True" FlipY="true" TouchEnable="True"/>)",
         R"({"visible": false, "flipX": true, "flipY": false, "touchEnabled": true})"},
        {R"(<O VisibleForFrame="True"/>)", R"({"visible": true})"},
        // Numbers follow the C rules whatever the locale: a comma ends a float.
        {R"(<O ActionTag="12abc" Tag=" -7" ZOrder="+3" Alpha="300" RotationSkewX="1.5" RotationSkewY="2,5"
               Rotation="90"/>)",
         R"({"actionTag": 12, "tag": -7, "zOrder": 3, "alpha": 44, "rotationSkew": {"x": 1.5, "y": 2.0}})"},
        {R"(<O ActionTag="4294967297" Tag="junk"/>)", R"({"actionTag": 1, "tag": 0})"},
        // Attributes before elements; a later duplicate wins.
        {R"(<O Name="n" UserData="u" FrameEvent="f" CascadeColorEnabled="True" CascadeOpacityEnabled="True">
               <Position X="1" Y="2"/><Position X="3"/><Scale ScaleX="2"/><Size X="5" Y="6"/>
               <CColor A="10" R="20" G="30"/></O>)",
         R"({"name": "n", "customProperty": "u", "frameEvent": "f", "cascadeColorEnabled": true,
             "cascadeOpacityEnabled": true, "position": {"x": 3.0, "y": 0.0}, "scale": {"x": 2.0, "y": 1.0},
             "size": {"x": 5.0, "y": 6.0}, "color": {"a": 10, "r": 20, "g": 30, "b": 255}})"},
        {R"(<O PositionPercentXEnabled="True" PercentHeightEnabled="True" StretchWidthEnable="True"
               HorizontalEdge="BothEdge" VerticalEdge="x" LeftMargin="1.25" BottomMargin="-2">
               <PrePosition X="0.5" Y="0.25"/><PreSize X="0.75"/></O>)",
         R"({"layoutComponent": {"positionXPercentEnabled": true, "positionYPercentEnabled": false,
             "sizeYPercentEnabled": true, "stretchHorizontalEnabled": true, "horizontalEdge": "BothEdge",
             "verticalEdge": "x", "leftMargin": 1.25, "bottomMargin": -2.0, "positionXPercent": 0.5,
             "positionYPercent": 0.25, "sizeXPercent": 0.75, "sizeYPercent": 0.0}})"},
        // Damaged XML gives the defaults.
        {"<<<", R"({"name": "", "visible": true, "alpha": 255})"},
    };
    check(axstudio::NodeReader::getInstance(), "axstudio.fbs.NodeOptions", cases);
    // The node reader writes no callback fields.
    const std::string plain =
        written(axstudio::NodeReader::getInstance(), "axstudio.fbs.NodeOptions", "<O/>");
    // Looks at the stored fields, because a comparison of expected members would pass even if
    // extra ones were there.
    EXPECT_EQ(plain.find("callBack"), std::string::npos) << plain;

    // This reader wraps the plain node options in a table of its own, so the name is found one
    // level deeper.
    check(axstudio::SingleNodeReader::getInstance(), "axstudio.fbs.SingleNodeOptions",
          {{R"(<O Name="single"/>)", R"({"nodeOptions": {"name": "single", "visible": true}})"}});
}

TEST_F(XmlOptionsTest, ProjectNodeAndAudioOptions)
{
    // The path is cut at its dot and ".csb" is added, even if the dot is in a directory name:
    // "a.b/c" becomes "a.csb". A path without a dot just gains the ending. Of two speeds the first
    // counts.
    auto* project = axstudio::ProjectNodeReader::getInstance();
    check(project, "axstudio.fbs.ProjectNodeOptions",
          {
              {R"(<O><FileData Type="Normal" Path="ui/bag.csd" Plist="x"/></O>)",
               R"({"fileName": "ui/bag.csb", "innerActionSpeed": 1.0})"},
              {R"(<O><FileData Path="a.b/c"/></O>)", R"({"fileName": "a.csb"})"},
              {R"(<O><FileData Path="plain"/></O>)", R"({"fileName": "plain.csb"})"},
              {R"(<O Name="p" InnerActionSpeed="0.5" InnerActionSpeed="2"/>)",
               R"({"fileName": "", "innerActionSpeed": 0.5, "nodeOptions": {"name": "p"}})"},
              {R"(<O InnerActionSpeed="0"/>)", R"({"innerActionSpeed": 0.0})"},
          });
    // A speed of 0 is the default: it is not written, and reads back as 0.
    const std::string zero =
        written(project, "axstudio.fbs.ProjectNodeOptions", R"(<O InnerActionSpeed="0"/>)");
    // A missing attribute and a zero differ: the first stores 1, the second stores nothing, and
    // the schema's default supplies the 0.
    EXPECT_EQ(zero.find("innerActionSpeed"), std::string::npos) << zero;

    // The volume is read as a floating-point number and then made whole by dropping the fraction,
    // so 0.9 gives 0 and 75.6 gives 75. Values beyond the int range end at its limits, and "nan"
    // gives 0. The audio file has resource type 0 even when its element says "PlistSubImage".
    check(
        axstudio::ComAudioReader::getInstance(), "axstudio.fbs.ComAudioOptions",
        {
            {R"(<O Name="bgm" Loop="True" Volume="0.9"><FileData Type="PlistSubImage" Path="s.wav" Plist="p"/></O>)",
             R"({"name": "bgm", "loop": true, "volume": 0, "enabled": false,
             "fileNameData": {"path": "s.wav", "plistFile": "p", "resourceType": 0}})"},
            {R"(<O Loop="true" Volume="75.6"/>)", R"({"loop": false, "volume": 75, "name": ""})"},
            {R"(<O Volume="1e20"/>)", R"({"volume": 2147483647})"},
            {R"(<O Volume="-1e20"/>)", R"({"volume": -2147483648})"},
            {R"(<O Volume="nan"/>)", R"({"volume": 0})"},
        });
}

} // namespace
