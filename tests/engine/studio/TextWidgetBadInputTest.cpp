/*
 * Loads a Button holding a Text from damaged bytes, extreme numbers and missing files, and checks
 * that the layout is refused or gives usable widgets. The tree helper writes both option tables
 * into one layout, CSLoader builds it, and textIn finds the text inside the button. Two of the
 * tests start themselves again in a child process with capped memory, so a crash or a failure
 * there reaches the parent as an exit status and output.
 */
#include "engine/2d/Scene.h"
#include "engine/fonts/Label.h"
#include "engine/studio/ButtonReader.h"
#include "engine/studio/TextReader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "tests/engine/studio/TextWidgetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{

using ax::ui::Button;
using ax::ui::Text;

// A button holding a text: both readers' tables in one layout.
const std::string kTextWidgetTreeSchema =
    vorn::test::layoutTreeSchema({"axstudio.fbs.ButtonOptions", "axstudio.fbs.TextOptions"});

// A test that needs the memory cap begins with inChild: the parent only launches the child and
// returns, and the child runs the body.
class TextWidgetBadInputTest : public vorn::test::TextWidgetTest
{
protected:
    // The cases run in a child whose address space is capped, so that a size taken from the
    // data cannot reach for memory it does not have.
    bool inChild() const { return std::getenv("VORN_TEXT_WIDGET_CHILD") != nullptr; }

    // The name has to match the test exactly, as it becomes part of the filter for the child.
    void runInChild(const char* test)
    {
        const auto child =
            vorn::test::runSelf("VORN_TEXT_WIDGET_CHILD=1", std::string("TextWidgetBadInputTest.") + test);
        EXPECT_EQ(child.status, 0) << child.output;
        // The status alone is not enough: a filter that matches no test also exits with 0.
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    }

    // Both arguments are pasted in as they stand, so each must be a complete JSON object with its
    // braces. Returns the path of the layout file.
    std::string tree(const std::string& button, const std::string& text)
    {
        return layout(
            "tree" + std::to_string(_trees++) + ".csb",
            R"({"version": "10.0.3000.0", "nodeTree": {"classname": "Button", "options": {"data": )" +
                button + R"(}, "children": [{"classname": "Text", "options": {"data": )" + text + "}}]}}",
            kTextWidgetTreeSchema);
    }

    // One frame of the widget on the running scene.
    void draw(ax::Node* node)
    {
        ax::Scene* scene = ax::Scene::create();
        // The scene holds the node and the director holds the scene, so both outlive the release
        // of autoreleased objects at the end of a loop.
        scene->addChild(node);
        director->runWithScene(scene);
        director->mainLoop(1.0f / 60.0f);
        director->mainLoop(1.0f / 60.0f);
    }

    // Looks at direct children only and returns null when there is no Text, so callers assert on
    // the result.
    static Text* textIn(Button* button)
    {
        for (ax::Node* child : button->getChildren())
        {
            if (auto* text = dynamic_cast<Text*>(child))
                return text;
        }
        return nullptr;
    }

    int _trees = 0;
};

TEST_F(TextWidgetBadInputTest, DamagedLayoutsAreBuiltOrRefusedNeverMisread)
{
    if (!inChild())
        return runInChild("DamagedLayoutsAreBuiltOrRefusedNeverMisread");
    // Every byte turned over in turn: the loader builds the tree or refuses it with its line;
    // a table that fails its reader's verifier is never read (the sanitizer run checks).
    const std::string good = vorn::test::TempDir::read(tree(
        R"({"nodeOptions": {"name": "b", "size": {"x": 10, "y": 10}}, "normalData": {"path": "none.png"},
            "pressedData": {"path": "p", "resourceType": 1}, "text": "Go", "fontName": "Sans",
            "fontResource": {"path": "none.ttf"}, "textColor": {"a": 1, "r": 2, "g": 3, "b": 4},
            "capInsets": {"x": 1, "y": 2, "width": 3, "height": 4}, "scale9Size": {"x": 5, "y": 6},
            "scale9Enabled": true, "outlineEnabled": true, "outlineColor": {"a": 1, "r": 2, "g": 3, "b": 4},
            "isLocalized": true, "boldEnabled": true})",
        R"({"nodeOptions": {"name": "t", "color": {"a": 1, "r": 2, "g": 3, "b": 4}}, "text": "Hi",
            "fontResource": {"path": "none.ttf"}, "fontName": "Sans", "areaWidth": 3, "hAlignment": 1,
            "shadowEnabled": true, "shadowColor": {"a": 1, "r": 2, "g": 3, "b": 4}, "underlineEnabled": true})"));
    // Set once the layout is written, so that the cap of 512 MiB bears on the loading.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));
    vorn::test::LogCapture log;
    int refused = 0;
    for (size_t i = 0; i < good.size(); ++i)
    {
        std::string damaged = good;
        // Flipping all eight bits is sure to change the byte, 0x12 to 0xed for instance, and the
        // new copy keeps the damage to one byte per round.
        damaged[i] = static_cast<char>(damaged[i] ^ 0xff);
        ax::Data data;
        data.copy(reinterpret_cast<const uint8_t*>(damaged.data()), static_cast<ssize_t>(damaged.size()));
        log.clear();
        if (ax::CSLoader::createNode(data) == nullptr)
        {
            ++refused;
            EXPECT_GE(log.lines().size(), 1u) << i;
        }
        // No main loop runs here, so nodes from successful builds would pile up under the cap.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // Without this, a loader that refused nothing would pass and the log check would never run.
    EXPECT_GT(refused, 0);
}

TEST_F(TextWidgetBadInputTest, ExtremeValuesAreAppliedAndDrawn)
{
    if (!inChild())
        return runInChild("ExtremeValuesAreAppliedAndDrawn");
    copyIn(vorn::test::kTextWidgetFont, "font.ttf");
    // The integers are the ends of the 32-bit range, and 99 and -7 lie outside the alignment
    // enums. The schema compiler accepts bare nan and inf, which plain JSON does not.
    const std::string file = tree(
        R"({"text": "Go", "fontSize": 2147483647, "fontResource": {"path": "font.ttf"}, "outlineEnabled": true,
            "outlineColor": {"a": 255, "r": 0, "g": 0, "b": 0}, "outlineSize": 2147483647, "shadowEnabled": true,
            "shadowColor": {"a": 255, "r": 0, "g": 0, "b": 0}, "shadowOffsetX": nan, "shadowOffsetY": inf,
            "shadowBlurRadius": -2147483648, "scale9Enabled": true, "normalData": {"path": "none.png"},
            "capInsets": {"x": nan, "y": -inf, "width": inf, "height": 1e38},
            "scale9Size": {"x": inf, "y": nan}, "glowEnabled": true,
            "glowColor": {"a": 255, "r": 0, "g": 0, "b": 0}})",
        R"({"text": "Hi", "fontSize": -2147483648, "fontName": "Sans", "areaWidth": 2147483647,
            "areaHeight": -2147483648, "hAlignment": 99, "vAlignment": -7, "outlineEnabled": true,
            "outlineColor": {"a": 255, "r": 0, "g": 0, "b": 0}, "outlineSize": -5, "shadowEnabled": true,
            "shadowColor": {"a": 255, "r": 0, "g": 0, "b": 0}, "shadowBlurRadius": 2147483647,
            "isCustomSize": true, "nodeOptions": {"size": {"x": nan, "y": inf}}})");
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(1) << 30));
    // Capturing starts before loading, when the refusal is logged. The message says 2147483600
    // because the size is a float by then: 2147483647 rounds to 2147483648, shortened to eight
    // digits.
    vorn::test::LogCapture log;
    auto* button = dynamic_cast<Button*>(ax::CSLoader::createNode(file));
    // Only the values are extreme and the tables are well formed, so the layout must be built.
    ASSERT_NE(button, nullptr);
    // The font atlas refuses the size and the title label starts over blank, as labels do.
    EXPECT_EQ(log.count("refused font size 2147483600 of 'font.ttf'"), 1u) << log.text();
    EXPECT_EQ(button->getNormalFile().file, "");
    // The infinite scale9Size width arrives unclamped.
    EXPECT_TRUE(std::isinf(button->getContentSize().width));
    Text* text = textIn(button);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "Hi");
    // No enumerator has this value; it is passed on as it is, so the drawing below has to cope
    // with it.
    EXPECT_EQ(static_cast<int>(text->getTextHorizontalAlignment()), 99);
    draw(button);
}

TEST_F(TextWidgetBadInputTest, MissingFilesAndUnknownTypesLoadNothing)
{
    // A type-1 name not in the cache, a type past 1, missing fonts and images: each state
    // stays unloaded and the rest of the table still applies.
    auto* button = dynamic_cast<Button*>(ax::CSLoader::createNode(tree(
        R"({"normalData": {"path": "none.png", "resourceType": 1}, "pressedData": {"path": "none.png"},
            "disabledData": {"path": "none.png", "resourceType": 3}, "fontResource": {"path": "none.ttf"},
            "fontName": "", "text": "Go", "fontSize": 12})",
        R"({"fontResource": {"path": "none.ttf"}, "text": "Hi", "fontSize": 12})")));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getNormalFile().file, "");
    EXPECT_EQ(button->getPressedFile().file, "");
    EXPECT_EQ(button->getDisabledFile().file, "");
    EXPECT_EQ(button->getTitleText(), "Go");
    // With neither a font file nor a font name, the title becomes a system-font label, drawn as
    // one texture.
    EXPECT_EQ(button->getTitleRenderer()->getLabelType(), ax::LabelType::STRING_TEXTURE);
    Text* text = textIn(button);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "Hi");
    EXPECT_EQ(text->getType(), Text::Type::SYSTEM);
    // The missing path must not end up as the font's name.
    EXPECT_EQ(text->getFontName(), "");
    draw(button);
}

} // namespace
