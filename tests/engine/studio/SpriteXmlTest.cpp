/*
 * Turns small XML elements into FlatBuffers tables, through the sprite reader and the helpers for
 * resources and blend functions, and checks what comes out. For whole sprite tables the path is
 * convert, which builds in the serialiser's builder and saves the bytes, then check, which decodes
 * the saved files with flatc and compares them with JSON fragments. The helpers are called
 * directly and their results read in memory. The serialiser is a singleton whose open builder,
 * sheet list and simulator flag are shared by the tests, so the fixture resets them around each
 * one. The last test goes the other way, from a finished file reference to the call of an image
 * setter.
 */
#include "engine/2d/SpriteFrame.h"
#include "engine/renderer/Texture2D.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/SpriteReader.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/Flatc.h"
#include "tests/support/LogCapture.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <utility>
#include <vector>

namespace
{

using axstudio::XmlLayoutSerializer;
using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// The expected text names just the fields a case is about: the comparison asks whether the decoded
// JSON contains it, so further fields in the output do not fail the case.
struct SpriteXmlCase
{
    const char* xml;
    const char* expected;
};

class SpriteXmlTest : public vorn::test::StudioTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base returns from the base's SetUp alone; the macro makes this
        // one return too, before it goes on with a fixture that is half set up.
        ASSERT_NO_FATAL_FAILURE(StudioTest::SetUp());
        serializer->_isSimulator = false;
    }
    void TearDown() override
    {
        // The serialiser outlives the test, so a builder left open by a failed assertion, or on
        // purpose as in the sheet list test, has to be closed here before the next test opens its
        // own.
        serializer->releaseBuilder();
        serializer->_isSimulator = false;
        StudioTest::TearDown();
    }

    // The sheet list of the open build, as text.
    std::vector<std::string> sheets() const
    {
        std::vector<std::string> names;
        // The list holds offsets, not text, so it can be read just while the builder they belong
        // to is open. The temporary pointer is good until the builder grows, which is why each
        // name is copied into a string at once.
        for (const auto& offset : serializer->_plistFiles)
            names.push_back(flatbuffers::GetTemporaryPointer(*serializer->_builder, offset)->str());
        return names;
    }

    // Writes the finished buffer under a name of its own (case0.bin, case1.bin and so on), so that
    // the files of several conversions can wait side by side until check decodes them. The size is
    // passed along because the bytes may contain zeros.
    std::string save(flatbuffers::FlatBufferBuilder& builder)
    {
        return dir.write(
            "case" + std::to_string(_cases++) + ".bin",
            std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize()));
    }

    // The sprite reader's table for one element, finished as the root of its own buffer in
    // the serialiser's builder; the sheet list of that build goes to `sheetList`.
    std::string convert(const std::string& xml, std::vector<std::string>* sheetList = nullptr)
    {
        pugi::xml_document document;
        document.load_string(xml.c_str());
        flatbuffers::FlatBufferBuilder* builder = serializer->createBuilderForTest();
        // The argument is evaluated first, so the whole options table is written before Finish
        // makes it the root.
        builder->Finish(
            axstudio::SpriteReader::getInstance()->createOptionsFromXml(document.first_child(), builder));
        // Has to come before releaseBuilder below, since sheets() resolves its offsets in the open
        // builder.
        if (sheetList != nullptr)
            *sheetList = sheets();
        // The bytes go to disk while the builder still holds them; after the release the file is
        // all that is left of the conversion.
        const std::string path = save(*builder);
        serializer->releaseBuilder();
        return path;
    }

    // Decodes the binaries in one batch and pairs them with the cases by index, so both lists must
    // have the same order. An assertion that fails here ends this method, not the test that called
    // it.
    void check(const std::vector<std::string>& binaries, const std::vector<SpriteXmlCase>& cases,
               const char* rootType = "axstudio.fbs.SpriteOptions")
    {
        std::string error;
        const std::vector<std::string> decoded = vorn::test::flatcJson(dir, binaries, rootType, error);
        // Guards the indexing below: were flatc to fail on a file, there could be fewer results
        // than cases.
        ASSERT_EQ(decoded.size(), cases.size()) << error;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string listing;
        for (size_t i = 0; i < cases.size(); ++i)
        {
            pairs.emplace_back(decoded[i], cases[i].expected);
            // Collected for each case in advance, because the comparison gives one verdict for the
            // whole batch and the message must show which input led to which output.
            listing += "case " + std::to_string(i) + ": " + cases[i].xml + "\n" + decoded[i] + "\n";
        }
        EXPECT_TRUE(vorn::test::jsonContains(pairs, error)) << error << listing;
    }

    XmlLayoutSerializer* serializer = XmlLayoutSerializer::getInstance();
    // Goes up with each saved file and is never reset within a test, so no binary overwrites an
    // earlier one.
    int _cases = 0;
};

TEST_F(SpriteXmlTest, SpriteOptionsFromTheEditorsElement)
{
    // A repeated element replaces the earlier one as a whole instead of merging with it: after HSV
    // X="1x" and then HSV Y="2" the triple is 0, 2, 0, the first X being lost. Text that is no
    // number, such as Z="abc", reads as 0, and attributes that are missing fall back to the
    // defaults of the first case.
    const std::vector<SpriteXmlCase> cases = {
        // Nothing given: both triples, the blend function and an empty reference are written.
        {"<AbstractNodeData/>",
         R"({"nodeOptions": {"name": "", "visible": true}, "intelliShadingEnabled": false,
             "fileNameData": {"path": "", "plistFile": "", "resourceType": 0},
             "blendFunc": {"src": 1, "dst": 771}, "hsv": {"x": 0.0, "y": 0.0, "z": 0.0},
             "filterRGB": {"x": 0.0, "y": 0.0, "z": 0.0}})"},
        // Only the first "IntelliShadingEnabled" counts, and only "True" is true.
        {R"(<O IntelliShadingEnabled="True" IntelliShadingEnabled="False"/>)",
         R"({"intelliShadingEnabled": true})"},
        {R"(<O IntelliShadingEnabled="true" IntelliShadingEnabled="True"/>)",
         R"({"intelliShadingEnabled": false})"},
        {R"(<O Name="s" FlipX="True"><FileData Type="Normal" Path="a.png" Plist=""/>
               <BlendFunc Src="770" Dst="1"/><HSV X="0.5" Y="-1" Z="abc"/><FilterRGB Z="2.5"/></O>)",
         R"({"nodeOptions": {"name": "s", "flipX": true}, "fileNameData": {"path": "a.png", "resourceType": 0},
             "blendFunc": {"src": 770, "dst": 1}, "hsv": {"x": 0.5, "y": -1.0, "z": 0.0},
             "filterRGB": {"x": 0.0, "y": 0.0, "z": 2.5}})"},
        // A later element of the same name wins; text in numbers reads as the C library does.
        {R"(<O><FileData Path="a.png"/><FileData Type="PlistSubImage" Path="f" Plist="s.plist"/>
               <HSV X="1x"/><HSV Y="2"/></O>)",
         R"({"fileNameData": {"path": "f", "plistFile": "s.plist", "resourceType": 1},
             "hsv": {"x": 0.0, "y": 2.0, "z": 0.0}})"},
        // Elements without attributes.
        {"<O><FileData/><BlendFunc/><HSV/><FilterRGB/></O>",
         R"({"fileNameData": {"path": "", "resourceType": 0}, "blendFunc": {"src": 1, "dst": 771}})"},
    };
    std::vector<std::string> binaries;
    for (const SpriteXmlCase& c : cases)
        binaries.push_back(convert(c.xml));
    check(binaries, cases);
}

TEST_F(SpriteXmlTest, ResourceElementsAndTheSheetList)
{
    // Type names are matched with their case: "Normal" gives 0, while "normal" and "Whatever" end
    // as 1 like a sheet image. A missing Type gives 0. Type 1 lists a sheet even when Plist is
    // absent, hence the rows that expect one empty name. "MarkedSubImage" depends on the flag: 1
    // with its sheet normally, 0 and no sheet in the simulator.
    struct Row
    {
        const char* element;
        bool simulator;
        int type;
        std::vector<std::string> sheets;
    } rows[] = {
        {R"(<FileData Type="Normal" Path="p" Plist="n.plist"/>)", false, 0, {}},
        {R"(<FileData Type="Default" Path="p" Plist="d.plist"/>)", false, 0, {}},
        {R"(<FileData Type="MarkedSubImage" Path="p" Plist="m.plist"/>)", false, 1, {"m.plist"}},
        {R"(<FileData Type="MarkedSubImage" Path="p" Plist="m.plist"/>)", true, 0, {}},
        {R"(<FileData Type="PlistSubImage" Path="p" Plist="s.plist"/>)", false, 1, {"s.plist"}},
        {R"(<FileData Type="normal" Path="p"/>)", true, 1, {""}},
        {R"(<FileData Path="p" Plist="x.plist"/>)", false, 0, {}},
        {R"(<FileData Type="Whatever" Path="p"/>)", false, 1, {""}},
        {"<FileData/>", false, 0, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.element) + (row.simulator ? " (simulator)" : ""));
        // Set anew for each row because the flag stays on the singleton. The last row leaves it
        // false, which is the state the checks after the loop run with.
        serializer->_isSimulator = row.simulator;
        pugi::xml_document document;
        document.load_string(row.element);
        flatbuffers::FlatBufferBuilder* builder = serializer->createBuilderForTest();
        const auto offset = axstudio::createResourceFromXml(document.first_child(), builder, true);
        // At once, before anything else is written.
        EXPECT_EQ(sheets(), row.sheets);
        builder->Finish(offset);
        // Points into the builder's own memory, so the resource may be read only until
        // releaseBuilder at the end of the row.
        const auto* resource =
            flatbuffers::GetRoot<axstudio::fbs::FileReference>(builder->GetBufferPointer());
        EXPECT_EQ(resource->resourceType(), row.type);
        // pugixml gives an empty string for an attribute that is missing, so the bare FileData row
        // expects an empty path.
        EXPECT_EQ(resource->path()->str(), document.first_child().attribute("Path").value());
        serializer->releaseBuilder();
    }
    // A reader that does not list its sheets.
    pugi::xml_document document;
    document.load_string(R"(<FileData Type="PlistSubImage" Path="p" Plist="s.plist"/>)");
    // The builder stays open after this call, as sheets() on the next line needs it.
    axstudio::createResourceFromXml(document.first_child(), serializer->createBuilderForTest(), false);
    EXPECT_TRUE(sheets().empty());

    // The sprite's element lists its sheet in the serialiser's build.
    std::vector<std::string> listed;
    // The second FileData comes later and has no sheet to list, yet the sheet of the first stays
    // in the list: an element is listed when it is read, not when it turns out to be the one that
    // counts.
    convert(
        R"(<O><FileData Type="PlistSubImage" Path="f" Plist="a.plist"/><FileData Type="Normal" Path="b"/></O>)",
        &listed);
    EXPECT_EQ(listed, std::vector<std::string>{"a.plist"});
}

TEST_F(SpriteXmlTest, BlendFunctionsRoundTripThroughTheRenderer)
{
    // Each side is judged alone. Src="5" falls back to 1 while its Dst stays 771, and Src="-1"
    // falls back to 1 as well. "junk" reads as 0, which is accepted like the Src="0" of the third
    // row, so Dst becomes 0 and not the 771 of a missing attribute.
    struct Row
    {
        const char* element;
        int src;
        int dst;
    } rows[] = {
        {R"(<BlendFunc Src="770" Dst="771"/>)", 770, 771},
        {R"(<BlendFunc Src="5" Dst="771"/>)", 1, 771},
        {R"(<BlendFunc Src="0" Dst="32773"/>)", 0, 32773},
        {R"(<BlendFunc Src="-1" Dst="junk"/>)", 1, 0},
        {R"(<BlendFunc Dst="774"/>)", 1, 774},
        {"<BlendFunc/>", 1, 771},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.element);
        pugi::xml_document document;
        document.load_string(row.element);
        const axstudio::fbs::BlendFuncRecord blend = axstudio::blendFuncFromXml(document.first_child());
        EXPECT_EQ(blend.src(), row.src);
        EXPECT_EQ(blend.dst(), row.dst);
    }
    // An empty node handle stands for an element that is not there and gives the same pair as one
    // without attributes.
    const axstudio::fbs::BlendFuncRecord none = axstudio::blendFuncFromXml(pugi::xml_node());
    EXPECT_EQ(none.src(), 1);
    EXPECT_EQ(none.dst(), 771);
}

TEST_F(SpriteXmlTest, TheImageRuleCallsTheSetterOnlyForWhatIsThere)
{
    ASSERT_EQ(runCommand("convert -size 8x8 xc:red " + shellQuote(dir.file("here.png"))).status, 0);
    // A cached frame whose texture is made in memory: nothing names a sheet file.
    auto* texture = new ax::Texture2D();
    // Four by four pixels of four bytes each, 64 bytes in all.
    const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    ASSERT_TRUE(texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                                      ax::backend::PixelFormat::RGBA8, 4, 4));
    ax::SpriteFrameCache::getInstance()->addSpriteFrame(
        ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 4, 4)), "cached.png");
    // Gives up the reference that came from new, now that the frame made from the texture is in
    // the cache.
    texture->release();

    // Type 0 needs a file of that name and type 1 a cached frame of that name; the two are not
    // mixed, so "here.png" with type 1 calls nothing although the file exists. Types 2 and -1 call
    // nothing either. An empty text in the last column means that no call is expected.
    struct Row
    {
        const char* path;
        int type;
        const char* call;
    } rows[] = {
        {"here.png", 0, "here.png 0"}, {"gone.png", 0, ""},   {"cached.png", 1, "cached.png 1"},
        {"here.png", 1, ""},           {"cached.png", 2, ""}, {"here.png", -1, ""},
    };
    vorn::test::LogCapture log;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.path) + " " + std::to_string(row.type));
        flatbuffers::FlatBufferBuilder builder;
        // Both strings are complete before the table is begun, since FlatBuffers does not allow
        // one object to be built inside another.
        builder.Finish(axstudio::fbs::CreateFileReference(builder, builder.CreateString(row.path),
                                                          builder.CreateString("sheet.plist"), row.type));
        std::string call;
        const bool called = axstudio::applyResourceImage(
            flatbuffers::GetRoot<axstudio::fbs::FileReference>(builder.GetBufferPointer()),
            [&](std::string_view path, int32_t type)
            { call = std::string(path) + " " + std::to_string(type); });
        EXPECT_EQ(call, row.call);
        // The return value has to agree with what the setter saw: true exactly when it was called.
        EXPECT_EQ(called, !call.empty());
    }
    EXPECT_FALSE(axstudio::applyResourceImage(nullptr, [](std::string_view, int32_t) { FAIL(); }));
    // No sheet was loaded for the type-1 rows.
    EXPECT_EQ(ax::SpriteFrameCache::getInstance()->findFrame("here.png"), nullptr);
    // The reference of each row names sheet.plist, which this test never writes; the name turning
    // up in the log would show that something had tried to use it.
    EXPECT_FALSE(log.contains("sheet.plist")) << log.text();
}

} // namespace
