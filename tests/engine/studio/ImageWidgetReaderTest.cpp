#include "engine/2d/SpriteFrame.h"
#include "engine/renderer/Texture2D.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/ImageViewReader.h"
#include "engine/studio/LoadingBarReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/SliderReader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/Slider.h"
#include "tests/engine/studio/WidgetFormsSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using ax::ui::ImageView;
using ax::ui::LoadingBar;
using ax::ui::Slider;
using axstudio::ImageViewReader;
using axstudio::LoadingBarReader;
using axstudio::SliderReader;

class ImageWidgetReaderTest : public vorn::test::WidgetFormsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WidgetFormsTest::SetUp());
        // A 16x16 image by ImageMagick, and a cached frame of the same size.
        image = dir.file("img.png");
        const auto made = vorn::test::runCommand("convert -size 16x16 xc:blue " + image + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
        auto* texture = new ax::Texture2D();
        std::vector<uint8_t> pixels(16 * 16 * 4, 255);
        texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                              ax::backend::PixelFormat::RGBA8, 16, 16, false);
        ax::SpriteFrameCache::getInstance()->addSpriteFrame(
            ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 16, 16)), "frame.png");
        texture->release();
        axstudio::GUIReader::getInstance()->setFilePath(dir.path());
    }

    std::string image;
};

TEST_F(ImageWidgetReaderTest, XmlElementsIntoTheirTables)
{
    expectXmlRows(
        ImageViewReader::getInstance(), "axstudio.fbs.ImageViewOptions",
        {{"<AbstractNodeData/>",
          R"({"scale9Enabled": false, "capInsets": {"x": 0, "y": 0, "width": 0, "height": 0},
              "scale9Size": {"x": 0, "y": 0}, "fileNameData": {"path": "", "plistFile": "", "resourceType": 0}})"},
         // Not scale-9: insets still written, the "Size" child skipped.
         {R"(<AbstractNodeData Scale9Enable="true" Scale9OriginX="1" Scale9OriginY="2" Scale9Width="3"
              Scale9Height="4"><Size X="30" Y="20"/></AbstractNodeData>)",
          R"({"scale9Enabled": false, "capInsets": {"x": 1, "y": 2, "width": 3, "height": 4},
              "scale9Size": {"x": 0, "y": 0}})"},
         {R"(<AbstractNodeData Scale9Enable="True"><Size X="30" Y="20"/>
              <FileData Type="Normal" Path="img.png" Plist=""/></AbstractNodeData>)",
          R"({"scale9Enabled": true, "scale9Size": {"x": 30, "y": 20},
              "fileNameData": {"path": "img.png", "resourceType": 0}, "nodeOptions": {"size": {"x": 30, "y": 20}}})"}});

    expectXmlRows(
        LoadingBarReader::getInstance(), "axstudio.fbs.LoadingBarOptions",
        {{"<AbstractNodeData/>",
          R"({"percent": 80, "direction": 0, "textureData": {"path": "", "resourceType": 0}})"},
         {R"(<AbstractNodeData ProgressType="left_to_right" ProgressInfo="55"/>)",
          R"({"percent": 55, "direction": 1})"},
         {R"(<AbstractNodeData ProgressType="Left_To_Right"><ImageFileData Path="bar.png" Type="Normal"/>
                        </AbstractNodeData>)",
          R"({"direction": 0, "textureData": {"path": "bar.png", "resourceType": 0}})"},
         {R"(<AbstractNodeData ProgressType="Right_To_Left"/>)", R"({"direction": 1})"}});

    const char* const sliderTextures = R"(<AbstractNodeData DisplayState="False" PercentInfo="30">
        <BackGroundData Path="bar.png" Type="PlistSubImage" Plist="s1.plist"/>
        <BallNormalData Path="n.png" Type="Normal" Plist="s2.plist"/>
        <BallPressedData Path="p.png" Type="PlistSubImage" Plist="s3.plist"/>
        <BallDisabledData Path="d.png" Type="PlistSubImage" Plist="s4.plist"/>
        <ProgressBarData Path="g.png" Type="PlistSubImage" Plist="s5.plist"/></AbstractNodeData>)";
    expectXmlRows(
        SliderReader::getInstance(), "axstudio.fbs.SliderOptions",
        {{"<AbstractNodeData/>",
          R"({"percent": 0, "displayState": true, "barFileNameData": {"path": ""},
                        "ballNormalData": {"path": ""}, "ballPressedData": {"path": ""},
                        "ballDisabledData": {"path": ""}, "progressBarData": {"path": ""}})"},
         {sliderTextures,
          R"({"percent": 30, "displayState": false, "barFileNameData": {"path": "bar.png", "resourceType": 1},
                        "ballNormalData": {"path": "n.png", "resourceType": 0},
                        "ballPressedData": {"path": "p.png", "resourceType": 1},
                        "ballDisabledData": {"path": "d.png", "resourceType": 1},
                        "progressBarData": {"path": "g.png", "resourceType": 1}})"}});

    // The slider's 0 is written out (the table says 50); the bar's 80 is not.
    std::string error;
    const auto stored =
        vorn::test::flatcJson(dir, {convert(SliderReader::getInstance(), "<AbstractNodeData/>")},
                              "axstudio.fbs.SliderOptions", error, false);
    ASSERT_EQ(stored.size(), 1u) << error;
    EXPECT_NE(stored[0].find("\"percent\": 0"), std::string::npos) << stored[0];
    const auto bar =
        vorn::test::flatcJson(dir, {convert(LoadingBarReader::getInstance(), "<AbstractNodeData/>")},
                              "axstudio.fbs.LoadingBarOptions", error, false);
    ASSERT_EQ(bar.size(), 1u) << error;
    EXPECT_EQ(bar[0].find("\"percent\""), std::string::npos) << bar[0];

    // Type-1 textures put their sheets on the list, one per element.
    std::vector<std::string> sheets;
    convert(SliderReader::getInstance(), sliderTextures, &sheets);
    EXPECT_EQ(sheets, (std::vector<std::string>{"s1.plist", "s3.plist", "s4.plist", "s5.plist"}));
}

TEST_F(ImageWidgetReaderTest, LayoutFilesOntoTheWidgets)
{
    const std::string file = R"({"path": ")" + image + R"("})";
    // Image views: the common size whatever the adaptation flag, or the scale-9 size and insets.
    auto* plain = dynamic_cast<ImageView*>(
        fromCsb("ImageView", "axstudio.fbs.ImageViewOptions",
                R"({"fileNameData": )" + file +
                    R"(, "nodeOptions": {"ignoreSize": true, "size": {"x": 40, "y": 30}}})"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getRenderFile().file, image);
    EXPECT_EQ(plain->getContentSize(), ax::Size(40, 30));
    auto* nine = dynamic_cast<ImageView*>(
        fromCsb("ImageView", "axstudio.fbs.ImageViewOptions",
                R"({"fileNameData": )" + file + R"(, "scale9Enabled": true, "scale9Size": {"x": 50, "y": 60},
                    "capInsets": {"x": 2, "y": 3, "width": 4, "height": 5}, "nodeOptions": {"size": {"x": 1, "y": 1}}})"));
    ASSERT_NE(nine, nullptr);
    EXPECT_TRUE(nine->isScale9Enabled());
    EXPECT_FALSE(nine->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(nine->getContentSize(), ax::Size(50, 60));
    EXPECT_EQ(nine->getCapInsets(), ax::Rect(2, 3, 4, 5));
    for (const char* missing : {R"({"path": "frame.png", "resourceType": 7})", R"({"path": "nothere.png"})",
                                R"({"path": "nothere.png", "resourceType": 1})"})
    {
        auto* none = dynamic_cast<ImageView*>(fromCsb("ImageView", "axstudio.fbs.ImageViewOptions",
                                                      std::string(R"({"fileNameData": )") + missing + "}"));
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->getRenderFile().file, "") << missing;
    }

    // Loading bars: a type-0 name that is a cached frame loads the frame; type 1 needs the
    // frame; the table's 80 percent; the common options last.
    struct BarRow
    {
        std::string json;
        std::string file;
        int type;
        float percent;
        int direction;
    };
    const BarRow bars[] = {
        {R"({"textureData": {"path": "frame.png"}})", "frame.png", 1, 80, 0},
        {R"({"textureData": {"path": ")" + image + R"("}, "percent": 250, "direction": 1})", image, 0, 100,
         1},
        {R"({"textureData": {"path": "nothere.png", "resourceType": 1}, "percent": -5})", "", 0, 0, 0},
        {R"({"textureData": {"path": ")" + image + R"(", "resourceType": 3}, "direction": 9})", "", 0, 80, 9},
    };
    for (const BarRow& row : bars)
    {
        SCOPED_TRACE(row.json);
        auto* bar =
            dynamic_cast<LoadingBar*>(fromCsb("LoadingBar", "axstudio.fbs.LoadingBarOptions", row.json));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->getRenderFile().file, row.file);
        if (!row.file.empty())
        {
            EXPECT_EQ(bar->getRenderFile().type, row.type);
        }
        EXPECT_FLOAT_EQ(bar->getPercent(), row.percent);
        EXPECT_EQ(bar->getDirection(), row.direction);
    }
    auto* anchored =
        dynamic_cast<LoadingBar*>(fromCsb("LoadingBar", "axstudio.fbs.LoadingBarOptions",
                                          R"({"nodeOptions": {"anchorPoint": {"x": 1, "y": 1}}})"));
    ASSERT_NE(anchored, nullptr);
    EXPECT_EQ(anchored->getAnchorPoint(), ax::Vec2(1, 1));

    // Sliders: a table without the percent gives 50; textures load one by one; the display
    // state disables and darkens.
    auto* slider = dynamic_cast<Slider*>(fromCsb(
        "Slider", "axstudio.fbs.SliderOptions",
        R"({"barFileNameData": )" + file + R"(, "ballNormalData": {"path": "frame.png", "resourceType": 1},
            "ballPressedData": {"path": "frame.png"}, "progressBarData": )" +
            file + R"(, "displayState": false})"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getPercent(), 50);
    EXPECT_EQ(slider->getBackFile().file, image);
    EXPECT_EQ(slider->getProgressBarFile().file, image);
    EXPECT_EQ(slider->getBallNormalFile().file, "frame.png");
    // No fallback from a missing file to a frame.
    EXPECT_EQ(slider->getBallPressedFile().file, "");
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_FALSE(slider->isBright());
    auto* clamped = dynamic_cast<Slider*>(fromCsb("Slider", "axstudio.fbs.SliderOptions",
                                                  R"({"percent": 300, "barFileNameData": )" + file + "}"));
    ASSERT_NE(clamped, nullptr);
    EXPECT_EQ(clamped->getPercent(), 100);
    EXPECT_TRUE(clamped->isEnabled());
    EXPECT_TRUE(clamped->isBright());
}

TEST_F(ImageWidgetReaderTest, JsonEraFormsAndTheirDocumentedDifferences)
{
    // Image views. JSON: scale-9 defaults 80 x 80 and (0, 0, 1, 1); 1 is not true; an empty
    // path loads nothing.
    ImageView* jsonNine = ImageView::create();
    applyJson(ImageViewReader::getInstance(), jsonNine,
              R"({"fileNameData": {"path": "img.png", "resourceType": 0}, "scale9Enable": true})");
    EXPECT_EQ(jsonNine->getRenderFile().file, image);
    EXPECT_EQ(jsonNine->getContentSize(), ax::Size(80, 80));
    EXPECT_EQ(jsonNine->getCapInsets(), ax::Rect(0, 0, 1, 1));
    ImageView* jsonOne = ImageView::create();
    jsonOne->loadTexture(image);
    applyJson(ImageViewReader::getInstance(), jsonOne,
              R"({"fileNameData": {"path": ""}, "scale9Enable": 1})");
    EXPECT_FALSE(jsonOne->isScale9Enabled());
    EXPECT_EQ(jsonOne->getRenderFile().file, image);

    // Binary: the size keys resize at once even without scale-9; insets only when scale-9 ends
    // on, zero by default; the frame by name.
    ImageView* binaryPlain = ImageView::create();
    binaryPlain->ignoreContentAdaptWithSize(false);
    applyBinary(
        ImageViewReader::getInstance(), binaryPlain,
        R"({"ignoreSize": 1, "fileNameData": {"path": "frame.png", "plistFile": "", "resourceType": 1},
                    "scale9Width": 33, "capInsetsX": 3})");
    // Its size follows the image (16 x 16), so the pass leaves the width key's size as its own.
    EXPECT_EQ(binaryPlain->getCustomSize(), ax::Size(33, 16));
    EXPECT_EQ(binaryPlain->getRenderFile().file, "frame.png");
    EXPECT_EQ(binaryPlain->getCapInsets(), ax::Rect(0, 0, 0, 0));
    ImageView* binaryNine = ImageView::create();
    applyBinary(
        ImageViewReader::getInstance(), binaryNine,
        R"({"fileNameData": {"path": "img.png", "plistFile": "", "resourceType": 0}, "scale9Enable": 1,
                    "capInsetsWidth": 2})");
    EXPECT_EQ(binaryNine->getRenderFile().file, image);
    EXPECT_EQ(binaryNine->getCapInsets(), ax::Rect(0, 0, 2, 0));
    // A resource node shorter than three members loads nothing.
    ImageView* shortNode = ImageView::create();
    applyBinary(ImageViewReader::getInstance(), shortNode,
                R"({"fileNameData": {"path": "img.png", "resourceType": 0}})");
    EXPECT_EQ(shortNode->getRenderFile().file, "");

    // Loading bars: JSON full by default; the binary form keeps the bar's percent and reads
    // its text as atoi does.
    LoadingBar* jsonBar = LoadingBar::create();
    jsonBar->setPercent(20);
    applyJson(
        LoadingBarReader::getInstance(), jsonBar,
        R"({"textureData": {"path": "img.png"}, "scale9Enable": true, "width": 30, "height": 8, "direction": 1})");
    EXPECT_FLOAT_EQ(jsonBar->getPercent(), 100);
    EXPECT_EQ(jsonBar->getRenderFile().file, image);
    EXPECT_TRUE(jsonBar->isScale9Enabled());
    EXPECT_EQ(jsonBar->getCapInsets(), ax::Rect(0, 0, 1, 1));
    EXPECT_EQ(jsonBar->getDirection(), 1);
    LoadingBar* binaryBar = LoadingBar::create();
    binaryBar->setPercent(37.9f);
    applyBinary(LoadingBarReader::getInstance(), binaryBar, R"({"direction": 1, "colorR": 9})");
    EXPECT_FLOAT_EQ(binaryBar->getPercent(), 37);
    EXPECT_EQ(binaryBar->getDirection(), 1);
    EXPECT_EQ(binaryBar->getColor(), ax::Color3B(9, 255, 255));
    applyBinary(
        LoadingBarReader::getInstance(), binaryBar,
        R"({"percent": "45.7", "textureData": {"path": "frame.png", "plistFile": "", "resourceType": 1}})");
    EXPECT_FLOAT_EQ(binaryBar->getPercent(), 45);
    EXPECT_EQ(binaryBar->getRenderFile().file, "frame.png");

    // Sliders: JSON length 290 and percent 0 by default; the binary form 0 and the current
    // percent; it runs no full common pass first.
    Slider* jsonSlider = Slider::create();
    jsonSlider->setPercent(70);
    applyJson(SliderReader::getInstance(), jsonSlider,
              R"({"scale9Enable": true, "barFileNameData": {"path": "img.png"}, "height": 12, "width": 5,
                  "ballNormalData": {"path": "frame.png", "resourceType": 1}})");
    EXPECT_EQ(jsonSlider->getPercent(), 0);
    EXPECT_FLOAT_EQ(jsonSlider->getContentSize().width, 290);
    EXPECT_FLOAT_EQ(jsonSlider->getContentSize().height, 12);
    EXPECT_EQ(jsonSlider->getBackFile().file, image);
    EXPECT_EQ(jsonSlider->getBallNormalFile().file, "frame.png");
    Slider* binarySlider = Slider::create();
    binarySlider->setPercent(70);
    applyBinary(
        SliderReader::getInstance(), binarySlider,
        R"({"scale9Enable": 1, "height": 12, "barFileNameData": {"path": "img.png", "plistFile": "", "resourceType": 0},
                    "ballNormalData": {"path": "frame.png", "resourceType": 1}})");
    EXPECT_EQ(binarySlider->getPercent(), 70);
    EXPECT_FLOAT_EQ(binarySlider->getContentSize().width, 0);
    EXPECT_EQ(binarySlider->getBackFile().file, image);
    EXPECT_EQ(binarySlider->getBallNormalFile().file, "");
    applyBinary(SliderReader::getInstance(), binarySlider, R"({"percent": 140})");
    EXPECT_EQ(binarySlider->getPercent(), 100);
}

// With every key present the two JSON-era forms agree.
TEST_F(ImageWidgetReaderTest, BothJsonEraFormsOfTheSameObjectAgree)
{
    struct State
    {
        std::string file;
        float width, height, percent;
        bool scale9, flipX;
        ax::Rect insets;
        ax::Color3B color;
        int opacity;
        bool operator==(const State&) const = default;
    };
    struct Row
    {
        const char* json;
        std::function<ax::ui::Widget*()> make;
        axstudio::WidgetReader* reader;
        std::function<State(ax::ui::Widget*)> state;
    };
    const char* const common = R"("width": 60, "height": 20, "colorR": 10, "colorG": 20, "colorB": 30,
        "opacity": 99, "flipX": true, "capInsetsX": 1, "capInsetsY": 2, "capInsetsWidth": 3, "capInsetsHeight": 4)";
    const Row rows[] = {
        {R"("fileNameData": {"path": "img.png", "plistFile": "", "resourceType": 0}, "scale9Enable": true,
            "scale9Width": 60, "scale9Height": 20)",
         [] { return ImageView::create(); }, ImageViewReader::getInstance(),
         [](ax::ui::Widget* w)
         {
             auto* v = static_cast<ImageView*>(w);
             return State{v->getRenderFile().file,
                          v->getContentSize().width,
                          v->getContentSize().height,
                          0,
                          v->isScale9Enabled(),
                          v->isFlippedX(),
                          v->getCapInsets(),
                          v->getColor(),
                          v->getOpacity()};
         }},
        {R"("textureData": {"path": "frame.png", "plistFile": "", "resourceType": 1}, "scale9Enable": true,
            "direction": 1, "percent": 42)",
         [] { return LoadingBar::create(); }, LoadingBarReader::getInstance(),
         [](ax::ui::Widget* w)
         {
             auto* b = static_cast<LoadingBar*>(w);
             return State{b->getRenderFile().file,
                          b->getContentSize().width,
                          b->getContentSize().height,
                          b->getPercent() + 1000.0f * b->getDirection(),
                          b->isScale9Enabled(),
                          b->isFlippedX(),
                          b->getCapInsets(),
                          b->getColor(),
                          b->getOpacity()};
         }},
        {R"("barFileNameData": {"path": "img.png", "plistFile": "", "resourceType": 0},
            "ballNormalData": {"path": "frame.png", "plistFile": "", "resourceType": 1},
            "progressBarData": {"path": "img.png", "plistFile": "", "resourceType": 0}, "percent": 42,
            "length": 60)",
         [] { return Slider::create(); }, SliderReader::getInstance(),
         [](ax::ui::Widget* w)
         {
             auto* s = static_cast<Slider*>(w);
             return State{s->getBackFile().file + "|" + s->getBallNormalFile().file + "|" +
                              s->getProgressBarFile().file,
                          s->getContentSize().width,
                          s->getContentSize().height,
                          static_cast<float>(s->getPercent()),
                          s->isScale9Enabled(),
                          s->isFlippedX(),
                          ax::Rect(),
                          s->getColor(),
                          s->getOpacity()};
         }},
    };
    for (const Row& row : rows)
    {
        const std::string json = std::string("{") + common + ", " + row.json + "}";
        SCOPED_TRACE(json);
        ax::ui::Widget* fromJson = row.make();
        applyJson(row.reader, fromJson, json);
        ax::ui::Widget* fromBinary = row.make();
        applyBinary(row.reader, fromBinary, json);
        const State jsonState = row.state(fromJson);
        EXPECT_EQ(jsonState, row.state(fromBinary));
        EXPECT_EQ(jsonState.color, ax::Color3B(10, 20, 30));
        EXPECT_TRUE(jsonState.flipX);
        EXPECT_FALSE(jsonState.file.empty());
    }
}

TEST_F(ImageWidgetReaderTest, RegisteredByNameAndTornDown)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    ax::ObjectFactory* factory = ax::ObjectFactory::getInstance();
    EXPECT_EQ(factory->createByName("ImageViewReader"), ImageViewReader::getInstance());
    EXPECT_EQ(factory->createByName("LoadingBarReader"), LoadingBarReader::getInstance());
    EXPECT_EQ(factory->createByName("SliderReader"), SliderReader::getInstance());
    const uint32_t ids[] = {ImageViewReader::getInstance()->getObjectId(),
                            LoadingBarReader::getInstance()->getObjectId(),
                            SliderReader::getInstance()->getObjectId()};
    axstudio::destroyStudioSingletons();
    EXPECT_NE(ImageViewReader::getInstance()->getObjectId(), ids[0]);
    EXPECT_NE(LoadingBarReader::getInstance()->getObjectId(), ids[1]);
    EXPECT_NE(SliderReader::getInstance()->getObjectId(), ids[2]);
}

} // namespace
