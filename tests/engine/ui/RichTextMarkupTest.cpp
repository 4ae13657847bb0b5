/*
 * Checks a rich text widget by feeding it markup strings and reading back what the parse left
 * behind. Each string goes through setString, which wraps it in an outer font tag built from the
 * widget's current defaults and turns it into a list of text, image and new line elements. A probe
 * widget exposes that list, the wrapped markup and the dirty flag, so fonts, flags, colours and
 * links can be compared directly. Other tests work on the setters, the element list and the colour
 * helpers without parsing. Two use an outside reference: Python's expat for character data and
 * std::regex for relative sizes.
 */
#include "engine/ui/MyXMLVisitor.h"
#include "platform/shellopen/ShellOpen.h"
#include "tests/engine/ui/RichTextTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace
{

using ax::ui::RichElement;
using ax::ui::RichElementImage;
using ax::ui::RichElementNewLine;
using ax::ui::RichElementText;
using ax::ui::RichText;
using vorn::test::RichTextProbe;

// Tests that need settings in place before the parse create the probe themselves and call
// setString afterwards, because changing a default does not restyle elements that already exist.
class RichTextMarkupTest : public vorn::test::SimpleWidgetTest
{
protected:
    // The widget is returned even when the parse fails: EXPECT_TRUE records the failure, with the
    // markup as its message, and lets the caller go on. The fatal ASSERT form cannot be used in a
    // function that returns a value.
    RichTextProbe* parsed(const std::string& text)
    {
        RichTextProbe* widget = RichTextProbe::create();
        EXPECT_TRUE(widget->setString(text)) << text;
        return widget;
    }
};

TEST_F(RichTextMarkupTest, NewWidgetHoldsTheTwelveConstructorDefaults)
{
    RichTextProbe* widget = RichTextProbe::create();
    const ax::ValueMap& defaults = widget->dictionary();
    EXPECT_EQ(defaults.size(), 12u);
    // Looks a key up and dereferences the result unchecked, so it may be used only with keys that
    // the dictionary holds.
    auto value = [&](std::string_view key) { return defaults.find(key)->second; };
    EXPECT_EQ(value(RichText::KEY_VERTICAL_SPACE).asFloat(), 0.0f);
    EXPECT_EQ(value(RichText::KEY_WRAP_MODE).asInt(), 0);
    EXPECT_EQ(value(RichText::KEY_HORIZONTAL_ALIGNMENT).asInt(), 0);
    EXPECT_EQ(value(RichText::KEY_VERTICAL_ALIGNMENT).asInt(), 2);
    EXPECT_EQ(value(RichText::KEY_FONT_COLOR_STRING).asString(), "#ffffff");
    EXPECT_EQ(value(RichText::KEY_FONT_SIZE).asFloat(), 12.0f);
    EXPECT_EQ(value(RichText::KEY_FONT_FACE).asString(), "Verdana");
    EXPECT_EQ(value(RichText::KEY_ANCHOR_FONT_COLOR_STRING).asString(), "#0000FF");
    EXPECT_FALSE(value(RichText::KEY_ANCHOR_TEXT_BOLD).asBool());
    EXPECT_FALSE(value(RichText::KEY_ANCHOR_TEXT_ITALIC).asBool());
    EXPECT_EQ(value(RichText::KEY_ANCHOR_TEXT_LINE).asString(), "VALUE_TEXT_LINE_NONE");
    EXPECT_EQ(value(RichText::KEY_ANCHOR_TEXT_STYLE).asString(), "VALUE_TEXT_STYLE_NONE");
    EXPECT_TRUE(widget->getDefaults().empty());

    // Values are converted on reading, not matched by type: the string "20" comes back as 20.0f,
    // and 3.7f read as an int is cut to 3. The outline size is not one of the twelve defaults
    // above and is still accepted, while "UNRELATED" is dropped, so a key is not judged by whether
    // the dictionary already holds it.
    ax::ValueMap given;
    given["KEY_FONT_SIZE"] = ax::Value("20");
    given["KEY_ANCHOR_TEXT_OUTLINE_SIZE"] = ax::Value(3.7f);
    given["UNRELATED"] = ax::Value(1);
    widget->setDefaults(given);
    EXPECT_TRUE(widget->getDefaults().empty());
    EXPECT_EQ(widget->getFontSize(), 20.0f);
    EXPECT_EQ(widget->getAnchorTextOutlineSize(), 3);
    EXPECT_EQ(defaults.count("UNRELATED"), 0u);
    EXPECT_EQ(widget->getDescription(), "RichText");
    // init switches the ignore-size flag on: single flow.
    EXPECT_TRUE(widget->isIgnoreContentAdaptWithSize());
}

TEST_F(RichTextMarkupTest, SetStringWrapsTheTextInTheOuterFontTagAndParsesOnce)
{
    RichTextProbe* widget = parsed("Hello");
    // The size is written without trailing zeros, 12.0f as "12" and further down 12.5f as "12.5",
    // so the exact string comparison depends on that number format.
    EXPECT_EQ(widget->markup(), "<font face=\"Verdana\" size=\"12\" color=\"#ffffff\">Hello</font>");
    ASSERT_EQ(widget->elements().size(), 1u);
    RichElementText* text = widget->element<RichElementText>(0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText(), "Hello");
    EXPECT_EQ(text->getFontName(), "Verdana");
    EXPECT_EQ(text->getFontSize(), 12.0f);
    EXPECT_EQ(text->getColor(), ax::Color3B(255, 255, 255));
    EXPECT_EQ(text->getFlags(), 0u);
    EXPECT_EQ(text->getOpacity(), 255);

    // The same text again parses nothing, even after the defaults changed.
    widget->clean();
    // Only the text decides whether to parse again. The new size waits in the defaults until a
    // different text arrives, and the pointer comparison below shows that the element was kept and
    // not rebuilt with equal content.
    widget->setFontSize(20.0f);
    EXPECT_TRUE(widget->setString("Hello"));
    ASSERT_EQ(widget->elements().size(), 1u);
    EXPECT_EQ(widget->elements()[0], text);
    EXPECT_FALSE(widget->dirty());

    // A different text does parse, and now picks up the size 20 set earlier.
    EXPECT_TRUE(widget->setString("Hi"));
    EXPECT_TRUE(widget->dirty());
    EXPECT_EQ(widget->markup(), "<font face=\"Verdana\" size=\"20\" color=\"#ffffff\">Hi</font>");
    widget->setFontSize(12.5f);
    widget->setFontFace("Tahoma");
    widget->setFontColor("#112233");
    EXPECT_TRUE(widget->setString("x"));
    EXPECT_EQ(widget->markup(), "<font face=\"Tahoma\" size=\"12.5\" color=\"#112233\">x</font>");
    EXPECT_EQ(widget->getFontColor3B(), ax::Color3B(0x11, 0x22, 0x33));
}

TEST_F(RichTextMarkupTest, FontSizesFollowTheEnclosingSize)
{
    struct Case
    {
        std::string markup;
        float size;
    };
    // Relative sizes start from the default of 12: 150% gives 18, 2em gives 24, and a unit with no
    // number counts as 0. "small" multiplies by 0.8 (20 to 16), "big" by 1.25 (20 to 25), h1 by 2
    // and h2 by 1.75, while a heading's own size attribute replaces its factor. The bound of 512
    // applies at every level: 3400 is first held to 512, and "small" then gives 512 * 0.8 = 409.6.
    // Holding only the final value would turn 2720 into 512 instead.
    const std::vector<Case> cases = {
        {"<font size=\"150%\">x</font>", 18.0f},
        {"<font size=\"2em\">x</font>", 24.0f},
        {"<font size=\".5em\">x</font>", 6.0f},
        {"<font size=\"em\">x</font>", 0.0f},
        {"<font size=\"20\">x</font>", 20.0f},
        {"<font size=\"20px\">x</font>", 20.0f},
        {"<font size=\"20\"><small>x</small></font>", 16.0f},
        {"<font size=\"20\"><big>x</big></font>", 25.0f},
        {"<font size=\"30\"><small>x</small></font>", 24.0f},
        {"<h1>x</h1>", 24.0f},
        {"<h2>x</h2>", 21.0f},
        {"<h6>x</h6>", 12.0f},
        {"<h3 size=\"10\">x</h3>", 10.0f},
        // Sizes past the bound are held to it, from any tag, nesting or sign.
        {"<font size=\"512\">x</font>", 512.0f},
        {"<font size=\"3400\">x</font>", 512.0f},
        {"<font size=\"-1e30\">x</font>", -512.0f},
        {"<font size=\"200\"><font size=\"400%\">x</font></font>", 512.0f},
        {"<font size=\"500\"><big>x</big></font>", 512.0f},
        {"<font size=\"3400\"><small>x</small></font>", 409.6f},
        {"<h1 size=\"9999\">x</h1>", 512.0f},
    };
    for (const Case& c : cases)
    {
        RichTextProbe* widget = parsed(c.markup);
        // At least one, not exactly one: a heading such as h2 also adds a new line element after
        // its text. The text is still element 0.
        ASSERT_GE(widget->elements().size(), 1u) << c.markup;
        RichElementText* text = widget->element<RichElementText>(0);
        ASSERT_NE(text, nullptr) << c.markup;
        // Compared with a float tolerance because 409.6 has no exact binary form.
        EXPECT_FLOAT_EQ(text->getFontSize(), c.size) << c.markup;
    }
}

TEST_F(RichTextMarkupTest, TagsStyleTheirTextAndMakeElements)
{
    // h2: bold, then a new line of quantity 2 at its end.
    RichTextProbe* heading = parsed("<h2>Title</h2>");
    ASSERT_EQ(heading->elements().size(), 2u);
    EXPECT_EQ(heading->element<RichElementText>(0)->getFlags(), RichElementText::BOLD_FLAG);
    ASSERT_NE(heading->element<RichElementNewLine>(1), nullptr);
    EXPECT_EQ(heading->element<RichElementNewLine>(1)->getQuantity(), 2);

    // "p" is not bold, and its end is a new line of 2 too; "br" is one of 1.
    RichTextProbe* paragraph = parsed("<p>a</p>b<br/>c");
    // The five elements are "a", the new line from the end of "p", "b", the new line from "br",
    // and "c", which is why the new lines sit at 1 and 3.
    ASSERT_EQ(paragraph->elements().size(), 5u);
    EXPECT_EQ(paragraph->element<RichElementText>(0)->getFlags(), 0u);
    EXPECT_EQ(paragraph->element<RichElementNewLine>(1)->getQuantity(), 2);
    EXPECT_EQ(paragraph->element<RichElementNewLine>(3)->getQuantity(), 1);

    RichTextProbe* nested = parsed("<i><b>x</b></i>");
    // 0x03 is the italic and the bold bit together: the inner tag adds its flag to those of the
    // enclosing tag.
    EXPECT_EQ(nested->element<RichElementText>(0)->getFlags(), 0x03u);

    // Nested effects add up; each takes its settings from its own tag.
    RichTextProbe* effects =
        parsed("<outline color=\"#ff0000\" size=\"2\"><shadow color=\"#00ff00\" offsetWidth=\"3\" "
               "offsetHeight=\"-4\" blurRadius=\"1\"><glow color=\"#0000ff\">x</glow></shadow>"
               "</outline>");
    RichElementText* styled = effects->element<RichElementText>(0);
    // Equality, not a bit test, so a flag set by mistake would fail here too.
    EXPECT_EQ(styled->getFlags(),
              RichElementText::OUTLINE_FLAG | RichElementText::SHADOW_FLAG | RichElementText::GLOW_FLAG);
    EXPECT_EQ(styled->getOutlineColor(), ax::Color3B(255, 0, 0));
    EXPECT_EQ(styled->getOutlineSize(), 2);
    EXPECT_EQ(styled->getShadowColor(), ax::Color3B(0, 255, 0));
    // The offset keeps its sign; a negative height is not clamped.
    EXPECT_EQ(styled->getShadowOffset(), ax::Vec2(3.0f, -4.0f));
    EXPECT_EQ(styled->getShadowBlurRadius(), 1);
    EXPECT_EQ(styled->getGlowColor(), ax::Color3B(0, 0, 255));

    // An unknown tag keeps the enclosing style; references are decoded.
    RichTextProbe* unknown = parsed("<font color=\"#102030\" face=\"Mono\"><q>a &lt; b &amp; c</q></font>");
    // The unknown "q" neither fails the parse nor resets anything, so colour and face still come
    // from the font tag around it.
    RichElementText* kept = unknown->element<RichElementText>(0);
    EXPECT_EQ(kept->getText(), "a < b & c");
    EXPECT_EQ(kept->getColor(), ax::Color3B(0x10, 0x20, 0x30));
    EXPECT_EQ(kept->getFontName(), "Mono");

    // Whitespace-only runs between tags are not delivered: the words run together.
    RichTextProbe* joined = parsed("<b>one</b> <i>two</i>");
    ASSERT_EQ(joined->elements().size(), 2u);
    EXPECT_EQ(joined->element<RichElementText>(0)->getText(), "one");
    EXPECT_EQ(joined->element<RichElementText>(1)->getText(), "two");

    // Underline and strike-through.
    EXPECT_EQ(parsed("<u>x</u>")->element<RichElementText>(0)->getFlags(), RichElementText::UNDERLINE_FLAG);
    EXPECT_EQ(parsed("<del>x</del>")->element<RichElementText>(0)->getFlags(),
              RichElementText::STRIKETHROUGH_FLAG);
}

TEST_F(RichTextMarkupTest, LinksTakeTheAnchorStyleTwice)
{
    RichTextProbe* plain = parsed("<a href=\"https://example.com/\" id=\"l1\">link</a>");
    RichElementText* link = plain->element<RichElementText>(0);
    // The link names no colour, so it gets the default anchor colour "#0000FF". The other anchor
    // defaults are off or none, which leaves the URL flag alone in the flags.
    EXPECT_EQ(link->getColor(), ax::Color3B(0, 0, 255));
    EXPECT_EQ(link->getUrl(), "https://example.com/");
    EXPECT_EQ(link->getId(), "l1");
    EXPECT_EQ(link->getFlags(), RichElementText::URL_FLAG);

    RichTextProbe* underlined = RichTextProbe::create();
    underlined->setAnchorTextUnderline(true);
    underlined->setAnchorTextGlow(true, ax::Color3B(1, 2, 3));
    // The text sits in a font tag inside the link, so the link's flags and glow have to reach it
    // through one more level of nesting.
    ASSERT_TRUE(underlined->setString("<a href=\"u\"><font color=\"#ff0000\">x</font></a>"));
    RichElementText* styled = underlined->element<RichElementText>(0);
    EXPECT_EQ(styled->getFlags(),
              RichElementText::URL_FLAG | RichElementText::UNDERLINE_FLAG | RichElementText::GLOW_FLAG);
    EXPECT_EQ(styled->getGlowColor(), ax::Color3B(1, 2, 3));
    // The inner font tag's own colour is the topmost.
    EXPECT_EQ(styled->getColor(), ax::Color3B(255, 0, 0));
}

TEST_F(RichTextMarkupTest, ImagesTakeSizesScalesAndTheEnclosingLink)
{
    RichTextProbe* percent =
        parsed("<a href=\"h\"><img src=\"p.png\" width=\"50%\" height=\"12.5%\" id=\"pic\"/></a>");
    // The image takes its url and its colour from the enclosing link, in the same way as text
    // does.
    RichElementImage* image = percent->element<RichElementImage>(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getFilePath(), "p.png");
    EXPECT_FLOAT_EQ(image->getScaleX(), 0.5f);
    // Percentages are cut to whole numbers before the division: 12.5% becomes 12 and then 0.12,
    // not 0.125.
    EXPECT_FLOAT_EQ(image->getScaleY(), 0.12f);
    // A percentage sets the scale and leaves the absolute size at -1, the value that stands for no
    // size given.
    EXPECT_EQ(image->getWidth(), -1);
    EXPECT_EQ(image->getHeight(), -1);
    EXPECT_EQ(image->getUrl(), "h");
    EXPECT_EQ(image->getColor(), ax::Color3B(0, 0, 255));
    EXPECT_EQ(image->getId(), "pic");

    RichElementImage* scaled =
        parsed("<img src=\"p.png\" width=\"50%\" scale=\"2\" type=\"1\"/>")->element<RichElementImage>(0);
    // "scale" wins over a percentage width: X would be 0.5 from the width alone, but both axes end
    // at 2.
    EXPECT_FLOAT_EQ(scaled->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(scaled->getScaleY(), 2.0f);
    EXPECT_EQ(scaled->getTextureType(), ax::ui::Widget::TextureResType::PLIST);

    RichElementImage* sized =
        parsed("<img src=\"p.png\" width=\"30\" height=\"-4\"/>")->element<RichElementImage>(0);
    // A plain number is an absolute size. The negative height is not taken over, so it reads as
    // -1, the same as when none is given.
    EXPECT_EQ(sized->getWidth(), 30);
    EXPECT_EQ(sized->getHeight(), -1);

    // Without a "src" no element is made, yet the parse itself still succeeds, as parsed()
    // expects.
    EXPECT_TRUE(parsed("<img width=\"3\"/>")->elements().empty());
}

TEST_F(RichTextMarkupTest, ColourStrings)
{
    RichTextProbe* widget = RichTextProbe::create();
    struct Case
    {
        std::string text;
        ax::Color3B color;
    };
    // Three digits are doubled, so "f00" is ff, 00, 00. Eight digits use the first three pairs and
    // ignore the fourth: 11, 22, 33 give 17, 34, 51. Other lengths give white. The first character
    // is skipped whatever it is, so "xabc" reads as aa, bb, cc. A digit that is not hexadecimal
    // turns the whole colour black, including the pairs that are valid.
    const std::vector<Case> cases = {
        {"#f00", {255, 0, 0}},    {"#0A0B0C", {10, 11, 12}},   {"#11223344", {17, 34, 51}},
        {"#12", {255, 255, 255}}, {"#12345", {255, 255, 255}}, {"xabc", {170, 187, 204}},
        {"#zz1122", {0, 0, 0}},   {"", {255, 255, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widget->color3BWithString(c.text), c.color) << c.text;
    // The output is lower case with two digits per channel, so 10 is written as "0a"; the
    // four-channel form puts alpha last.
    EXPECT_EQ(widget->stringWithColor3B(ax::Color3B(255, 0, 10)), "#ff000a");
    EXPECT_EQ(widget->stringWithColor4B(ax::Color4B(1, 2, 3, 4)), "#01020304");
}

TEST_F(RichTextMarkupTest, AnchorLineAndStyleSetters)
{
    RichTextProbe* widget = RichTextProbe::create();
    widget->setAnchorTextDel(true);
    // Underline and strike-through share one setting. Switching off the one that is not active
    // leaves the other alone, whereas switching one on replaces the other.
    widget->setAnchorTextUnderline(false);
    EXPECT_TRUE(widget->isAnchorTextDelEnabled());
    widget->setAnchorTextUnderline(true);
    EXPECT_TRUE(widget->isAnchorTextUnderlineEnabled());
    EXPECT_FALSE(widget->isAnchorTextDelEnabled());

    // These settings are not among the twelve constructor defaults, so the getters answer with
    // fallbacks of their own: black, -1 and (2, -2).
    EXPECT_EQ(widget->getAnchorTextGlowColor3B(), ax::Color3B(0, 0, 0));
    EXPECT_EQ(widget->getAnchorTextOutlineSize(), -1);
    EXPECT_EQ(widget->getAnchorTextShadowOffset(), ax::Vec2(2.0f, -2.0f));
    widget->setAnchorTextOutline(true, ax::Color3B(9, 8, 7), 3);
    // Passing false still stores the colour, and it does not disturb the outline, which stays the
    // active style.
    widget->setAnchorTextGlow(false, ax::Color3B(1, 2, 3));
    EXPECT_TRUE(widget->isAnchorTextOutlineEnabled());
    EXPECT_EQ(widget->getAnchorTextGlowColor3B(), ax::Color3B(1, 2, 3));
    // The style too is a single setting, so the shadow replaces the outline. The outline's colour
    // is stored separately and survives the switch.
    widget->setAnchorTextShadow(true, ax::Color3B(4, 5, 6), ax::Size(7.0f, 8.0f), 9);
    EXPECT_TRUE(widget->isAnchorTextShadowEnabled());
    EXPECT_FALSE(widget->isAnchorTextOutlineEnabled());
    EXPECT_EQ(widget->getAnchorTextOutlineColor3B(), ax::Color3B(9, 8, 7));
    EXPECT_EQ(widget->getAnchorTextShadowOffset(), ax::Vec2(7.0f, 8.0f));
    EXPECT_EQ(widget->getAnchorTextShadowBlurRadius(), 9);
    EXPECT_EQ(widget->getAnchorTextShadowColor3B(), ax::Color3B(4, 5, 6));
    // None of the anchor setters marks the widget dirty.
    widget->clean();
    widget->setAnchorTextBold(true);
    widget->setAnchorFontColor("#010203");
    EXPECT_FALSE(widget->dirty());
    EXPECT_EQ(widget->getAnchorFontColor3B(), ax::Color3B(1, 2, 3));
}

TEST_F(RichTextMarkupTest, ElementListOperationsAndDirtyFlag)
{
    RichTextProbe* widget = RichTextProbe::create();
    auto* a = RichElementText::create(1, ax::Color3B(), 255, "a", "Verdana", 12.0f);
    auto* b = RichElementText::create(2, ax::Color3B(), 255, "b", "Verdana", 12.0f);
    auto* stranger = RichElementNewLine::create(3, ax::Color3B(), 255);
    widget->pushBackElement(a);
    // Inserting at 0 puts b in front, so the list is b, a from here on.
    widget->insertElement(b, 0);
    ASSERT_EQ(widget->elements().size(), 2u);
    EXPECT_EQ(widget->elements()[0], b);

    widget->clean();
    // Removing by pointer marks the widget dirty even if the element is not in the list. Removing
    // by a bad index, tested next, does not.
    widget->removeElement(stranger);
    EXPECT_TRUE(widget->dirty());
    EXPECT_EQ(widget->elements().size(), 2u);

    widget->clean();
    vorn::test::LogCapture log;
    // With two elements an insert accepts 0 to 2, where 2 appends, but a removal accepts only 0
    // and 1. Index 2 is therefore refused for removal and works for the insert further down.
    widget->insertElement(stranger, 3);
    widget->removeElement(2);
    widget->removeElement(-1);
    EXPECT_FALSE(widget->dirty());
    EXPECT_EQ(widget->elements().size(), 2u);
    EXPECT_TRUE(log.contains("RichText::insertElement: index 3 is outside 0..2")) << log.text();
    EXPECT_TRUE(log.contains("RichText::removeElement: index 2 is outside the 2 elements")) << log.text();
    EXPECT_TRUE(log.contains("RichText::removeElement: index -1 is outside the 2 elements")) << log.text();

    widget->insertElement(stranger, 2);
    EXPECT_EQ(widget->elements().back(), stranger);
    // The list was b, a, stranger; taking out the first leaves a at index 0.
    widget->removeElement(0);
    EXPECT_EQ(widget->elements()[0], a);

    widget->clean();
    // Wrap mode, both alignments and the ignore-size flag are given the values they already hold,
    // which is no change. Vertical space and font size do change here, but their setters never
    // touch the flag, so the widget stays clean.
    widget->setWrapMode(RichText::WRAP_PER_WORD);
    widget->setHorizontalAlignment(0);
    widget->setVerticalAlignment(2);
    widget->setVerticalSpace(4.0f);
    widget->setFontSize(30.0f);
    widget->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(widget->dirty());
    widget->setWrapMode(RichText::WRAP_PER_CHAR);
    EXPECT_TRUE(widget->dirty());
    EXPECT_EQ(widget->getWrapMode(), 1);
    widget->clean();
    // Initialisation switched this flag on, so switching it off is a real change and marks the
    // widget dirty.
    widget->ignoreContentAdaptWithSize(false);
    EXPECT_TRUE(widget->dirty());

    widget->removeAllElements();
    EXPECT_TRUE(widget->elements().empty());
}

TEST_F(RichTextMarkupTest, RejectedMarkupKeepsWhatCameBefore)
{
    vorn::test::LogCapture log;
    RichTextProbe* widget = RichTextProbe::create();
    // The "<" followed by a space starts no valid tag and stops the parse. Elements completed
    // before that point stay in the list.
    EXPECT_FALSE(widget->setString("before <b>bold</b> 1 < 2"));
    EXPECT_TRUE(log.contains("SAXParser: Error parsing xml")) << log.text();
    // A lower bound, so the test does not depend on whether the text just before the error, " 1 ",
    // becomes an element.
    ASSERT_GE(widget->elements().size(), 2u);
    EXPECT_EQ(widget->element<RichElementText>(0)->getText(), "before ");
    EXPECT_EQ(widget->element<RichElementText>(1)->getText(), "bold");
    EXPECT_TRUE(widget->dirty());

    // A numeric reference with no closing semicolon is an error, unlike the lone ampersand
    // accepted below.
    EXPECT_FALSE(widget->setString("&#65 no semicolon"));
    // The factory returns null when its markup is rejected, so a caller has to check the result.
    EXPECT_EQ(RichText::createWithXML("a <b"), nullptr);
    RichText* made = RichText::createWithXML("<b>ok</b>", ax::ValueMap(), nullptr);
    ASSERT_NE(made, nullptr);
    // A stray ampersand that is no reference stays as written.
    ASSERT_TRUE(made->setString("fish & chips"));
    // The same text is parsed again through a probe, since the widget made by the factory is held
    // as a plain RichText, without the probe's access to the elements.
    RichTextProbe* stray = parsed("fish & chips");
    EXPECT_EQ(stray->element<RichElementText>(0)->getText(), "fish & chips");
}

// Python's expat reads the same documents: our text elements are its character-data runs,
// joined per run, without the runs of white space alone.
TEST_F(RichTextMarkupTest, TextElementsMatchExpatsCharacterData)
{
    // Every entry must be well-formed once it is wrapped, because expat raises an error otherwise
    // and the script exits with a failure. A stray "&", which the widget accepts, cannot be added
    // here. The \x sequences are UTF-8 bytes, which checks that multi-byte text passes through
    // unchanged.
    const std::vector<std::string> corpus = {
        "Hello",
        "<b>one</b> <i>two</i>",
        "a &lt; b &amp; c &#65;&#x42; &quot;q&quot; &apos;s &gt;",
        "  lead and trail  ",
        "<font color=\"#ff0000\">red <u>under</u> tail</font>\n",
        "line1\nline2\n\n<br/>after",
        "<p>para</p><h1>head</h1><img src=\"x.png\"/>text",
        "multi\tspace\t here",
        "\xe6\xb1\x89\xe5\xad\x97 <b>\xe6\xb7\xb7\xe5\x90\x88</b> text",
        "<a href=\"u?a=1&amp;b=2\">link</a>",
        "x<q>unknown</q>y<br></br>z",
        "\n  \n<b>x</b>\n  \n",
        "caf\xc3\xa9 &#x4e2d;&#20013;",
    };
    // Expat may deliver one run in several calls, so the script collects the pieces and closes the
    // run at each start or end tag. Runs are printed in hex because they can contain spaces and
    // line breaks, which separate runs and documents in the output. A document with no runs prints
    // "-", so there is still one line for each document.
    const std::string script = dir.write("runs.py", R"(import sys, xml.parsers.expat
for path in sys.argv[1:]:
    runs = []
    current = []
    def flush():
        text = ''.join(current)
        current.clear()
        if text.strip(' \t\r\n'):
            runs.append(text.encode('utf-8').hex())
    parser = xml.parsers.expat.ParserCreate('UTF-8')
    parser.StartElementHandler = lambda name, attributes: flush()
    parser.EndElementHandler = lambda name: flush()
    parser.CharacterDataHandler = lambda data: current.append(data)
    parser.Parse(open(path, 'rb').read(), True)
    flush()
    print(' '.join(runs) if runs else '-')
)");
    std::vector<std::vector<std::string>> ours;
    std::string arguments;
    for (size_t i = 0; i < corpus.size(); ++i)
    {
        RichTextProbe* widget = parsed(corpus[i]);
        // Added for every document, even one without text, so that index i means the same document
        // in both results.
        ours.emplace_back();
        // The cast skips images and new lines, which have no counterpart in character data.
        for (RichElement* element : widget->elements())
            if (auto* text = dynamic_cast<RichElementText*>(element))
                ours.back().push_back(text->getText());
        // The file holds the wrapped markup, not the corpus entry. The outer font tag gives expat
        // the single root element XML requires; a bare "Hello" would be refused.
        arguments +=
            " " + vorn::test::shellQuote(dir.write("doc" + std::to_string(i) + ".xml", widget->markup()));
    }
    // Error output is merged in so that a Python traceback appears in the assertion message.
    const auto result =
        vorn::test::runCommand("python3 " + vorn::test::shellQuote(script) + arguments + " 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> lines = vorn::test::splitLines(result.output);
    ASSERT_EQ(lines.size(), corpus.size()) << result.output;
    for (size_t i = 0; i < corpus.size(); ++i)
    {
        std::vector<std::string> theirs;
        std::string hex;
        // Runs one step past the end so that the last run is closed as if a space followed it. For
        // example "6f6e65 74776f" gives "one" and "two". A line of "-" skips the loop and leaves
        // the list empty.
        for (size_t at = 0; lines[i] != "-" && at <= lines[i].size(); ++at)
        {
            if (at == lines[i].size() || lines[i][at] == ' ')
            {
                std::string bytes;
                // Two hex digits make one byte: "6f" is 111, the letter o.
                for (size_t k = 0; k + 1 < hex.size(); k += 2)
                    bytes.push_back(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
                theirs.push_back(bytes);
                hex.clear();
            }
            else
                hex.push_back(lines[i][at]);
        }
        EXPECT_EQ(ours[i], theirs) << corpus[i];
    }
}

TEST_F(RichTextMarkupTest, RelativeSizeMatcherAgreesWithThePattern)
{
    // Group 1 is the number, which may be empty, and group 2 the unit. A dot needs a digit after
    // it, so ".5em" matches and "1.em" does not. No sign is allowed, which rules out "-5%".
    // regex_match covers the whole text, so "12.5%x" fails as well.
    const std::regex pattern("([0-9]*(?:\\.[0-9]+)?)(%|em)$", std::regex::ECMAScript);
    const std::vector<std::string> texts = {
        "150%", "2em",    ".5em", "em", "%",     "20", "20px",   "1.em", "1.5",  "1.25%", "a%",      "5 %",
        "05em", "1..2em", "e",    "m",  "1e3em", "",   "12.5%x", "-5%",  "+2em", "3.%",   "9999999%"};
    for (const std::string& text : texts)
    {
        std::smatch match;
        const bool matched = std::regex_match(text, match, pattern);
        const auto ours = ax::ui::MyXMLVisitor::matchRelativeSize(text);
        // Must be fatal: the lines below dereference the optional whenever the pattern matched, so
        // both sides have to agree first.
        ASSERT_EQ(ours.has_value(), matched) << text;
        if (matched)
        {
            EXPECT_EQ(std::string(ours->number), match[1].str()) << text;
            EXPECT_EQ(ours->percent, match[2].str() == "%") << text;
        }
    }
}

TEST_F(RichTextMarkupTest, HugeSizeValuesParseWithoutOverflowingTheStack)
{
    // One hundred thousand digits: a recursive pattern engine overflows the stack here.
    // The infinite size is held to the bound, with one line.
    vorn::test::LogCapture log;
    RichTextProbe* digits = parsed("<font size=\"" + std::string(100000, '9') + "%\">x</font>");
    ASSERT_EQ(digits->elements().size(), 1u);
    EXPECT_EQ(digits->element<RichElementText>(0)->getFontSize(), 512.0f);
    EXPECT_EQ(log.count("RichText: <font> font size inf held to 512"), 1u) << log.text();

    // With no "%" or "em" at the end this is read as a plain number, and no leading digits means
    // 0. By the same rule "20px" gives 20 in the size table.
    RichTextProbe* letters = parsed("<font size=\"" + std::string(100000, 'a') + "\">x</font>");
    EXPECT_EQ(letters->element<RichElementText>(0)->getFontSize(), 0.0f);
}

} // namespace
