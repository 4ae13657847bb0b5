// Labels, character-grid labels, menus and menu items from scripts: the generated tables,
// the hand-written creates, tap handlers and layouts, and the font conversions.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/base/RefPtr.h"
#include "engine/fonts/Device.h"
#include "engine/fonts/Font.h"
#include "engine/fonts/FontDefinition.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "scripting/lua/LuaValueConversions.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include "lauxlib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::ManualFixture;

// The same path serves twice: requireDejaVu checks that the file exists, and SetUp copies it into
// the Lua global DEJAVU so that script snippets can name the font without repeating it.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One Lua chunk and the text eval must give for it. Several results are joined with "|", and a
// number that reaches Lua as a float keeps its ".0", so a chunk returning true and the float 5 is
// written "true|5.0".
struct ScriptCase
{
    const char* code;
    const char* expected;
};

// Adds to the manual fixture what the label and menu tests share: a font path for scripts,
// generated images, a pixel counter for drawn labels and a loop over script tables.
class LabelMenuBindings : public ManualFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp only returns from that function. The macro turns
        // it into a return here as well, so eval is not run on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(ManualFixture::SetUp());
        eval(std::string("DEJAVU = '") + kDejaVu + "'");
    }

    void requireDejaVu()
    {
        if (!files->isFileExist(kDejaVu))
            GTEST_SKIP() << kDejaVu << " is missing (Debian package fonts-dejavu-core)";
    }

    // An image made by ImageMagick inside the temp folder.
    void makeImage(const std::string& name, const std::string& size)
    {
        // The picture is solid white, so a glyph cell cut from it is fully lit and shows up in
        // litPixels. The size is ImageMagick's width x height form: "80x8" gives ten cells of 8 x
        // 8. The path is quoted because it passes through a shell.
        const auto result = vorn::test::runCommand("convert -size " + size + " xc:white " +
                                                   vorn::test::shellQuote(dir.file(name)));
        ASSERT_EQ(result.status, 0) << "ImageMagick's convert failed";
    }

    // Draws the label (the named global) at (20, 20) into a 200 x 100 render texture on black
    // and counts the lit pixels inside its bounding box and outside it (a one-pixel margin
    // left out for the rasteriser's edge).
    void litPixels(const char* global, int* inside, int* outside)
    {
        *inside = *outside = -1;
        lua_getglobal(L, global);
        // The raw pointer is used after the stack slot is popped and across two frames, so the
        // caller must hold a reference to the label. LabelsMadeByScriptsDrawInsideTheirBounds does
        // this with retain().
        auto* label = static_cast<ax::Label*>(axlua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        ASSERT_NE(label, nullptr) << global;
        // With the anchor at the bottom left corner the position is also the origin of the
        // bounding box. Starting at 20 leaves a dark strip on the left and below, where glyphs
        // drawn outside the box can be seen.
        label->setAnchorPoint(ax::Vec2(0, 0));
        label->setPosition(ax::Vec2(20, 20));
        ax::RenderTexture* rt = ax::RenderTexture::create(200, 100);
        ASSERT_NE(rt, nullptr);
        // With automatic drawing on, the render texture draws its children while the scene is
        // visited, so no explicit begin and end are needed around the label.
        rt->setAutoDraw(true);
        rt->setClearFlags(ax::backend::TargetBufferFlags::COLOR0);
        // The background must be black, since the count below takes every bright pixel for a part
        // of the label.
        rt->setClearColor(ax::Color4F(0, 0, 0, 1));
        rt->addChild(label);
        scene->addChild(rt);
        director->mainLoop(0.016f);
        director->mainLoop(0.016f);
        std::vector<uint8_t> pixels;
        // The callback fills a local vector through a reference, and the size check right after
        // the call reads it. This works only because the callback has run by the time newImage
        // returns.
        rt->newImage(
            [&](ax::RefPtr<ax::Image> image)
            {
                // Without an image the vector stays empty, and the size check then reports the
                // failure. The bytes are copied so that they can be read after the callback has
                // let go of the image.
                if (image)
                    pixels.assign(image->pixelData(), image->pixelData() + image->pixelDataLength());
            },
            true);
        // Four bytes a pixel make 80000 bytes. The loop relies on this size: its last pixel starts
        // at (99 * 200 + 199) * 4 = 79996. Until this check has passed both counts stay at -1,
        // which tells a failed read from a label that drew nothing.
        ASSERT_EQ(pixels.size(), 200u * 100u * 4u);
        // The label is a direct child of the render texture, so its bounding box is already in
        // texture coordinates and can be compared with pixel positions without a conversion.
        const ax::Rect box = label->getBoundingBox();
        *inside = *outside = 0;
        // The eager read is bottom row first, as the node coordinates are.
        for (int y = 0; y < 100; ++y)
        {
            for (int x = 0; x < 200; ++x)
            {
                const uint8_t* p =
                    pixels.data() + (static_cast<size_t>(y) * 200 + static_cast<size_t>(x)) * 4;
                // A pixel is dark only if all three colour channels are under half, so a label in
                // one strong colour would count too. Faint antialiased edges drop out, and alpha
                // is not looked at.
                if (p[0] < 128 && p[1] < 128 && p[2] < 128)
                    continue;
                // Pixels are judged by their centres. With the box starting at x = 20, pixel 20
                // (centre 20.5) is inside, pixel 19 (19.5) falls in the margin and is counted
                // nowhere, and pixel 18 (18.5) is outside.
                const float cx = static_cast<float>(x) + 0.5f;
                const float cy = static_cast<float>(y) + 0.5f;
                if (cx >= box.origin.x && cx <= box.origin.x + box.size.width && cy >= box.origin.y &&
                    cy <= box.origin.y + box.size.height)
                    ++*inside;
                else if (cx < box.origin.x - 1 || cx > box.origin.x + box.size.width + 1 ||
                         cy < box.origin.y - 1 || cy > box.origin.y + box.size.height + 1)
                    ++*outside;
            }
        }
        // Takes the render texture out of the scene again, so that the frames run for the next
        // label do not draw this one as well.
        scene->removeChild(rt);
    }

    // Taking the array by reference lets the compiler deduce its length, so tables of different
    // sizes need no separate count. A plain pointer would lose it.
    template <size_t N>
    void runCases(const ScriptCase (&cases)[N])
    {
        // EXPECT_EQ lets the remaining cases run after a mismatch, and the printed chunk tells
        // which case failed.
        for (const ScriptCase& c : cases)
            EXPECT_EQ(eval(c.code), c.expected) << c.code;
    }
};

// The exact texts of the wrong counts, generated and hand-written.
const ScriptCase kCountTexts[] = {
    {"return select(2, pcall(ax.Label.createWithBMFont, ax.Label, 1, 2, 3, 4, 5, 6, 7))",
     "ax.Label:createWithBMFont has wrong number of arguments: 7, was expecting 5"},
    {"local l = ax.Label:create() return select(2, pcall(l.initWithTTF, l, 1, 2, 3, 4, 5, 6, 7))",
     "ax.Label:initWithTTF has wrong number of arguments: 7, was expecting 3 \n"},
    {"return select(2, pcall(ax.Label.createWithSystemFont, ax.Label, 'a', 'b'))",
     "ax.Label:createWithSystemFont has wrong number of arguments: 2, was expecting 3\n "},
    {"return select(2, pcall(ax.Label.createWithSystemFont, ax.Label, 'a', 'b', 1, {}, 0, 0, 0))",
     "ax.Label:createWithSystemFont has wrong number of arguments: 7, was expecting 3\n "},
    {"local i = ax.MenuItemAtlasFont:new() return select(2, pcall(i.initWithString, i, 'a', 'b', 1, 2, 3))",
     "ax.MenuItemAtlasFont:initWithString has wrong number of arguments: 5, was expecting 6 \n"},
    {"local m = ax.Menu:create() return select(2, pcall(m.alignItemsInColumns, m))",
     "'alignItemsInColumns' has wrong number of arguments in toaxlua_Menu_alignItemsInColumns: 0, was "
     "expecting 1\n"},
    {"local m = ax.Menu:create() return select(2, pcall(m.alignItemsInRows, m))",
     "'alignItemsInRows' has wrong number of arguments in toaxlua_Menu_alignItemsInRows: 0, was expecting "
     "1\n"},
    {"return select(2, pcall(ax.Menu.create))", "create wrong number of arguments: 0, was expecting 0\n"},
    {"return select(2, pcall(ax.Label.createWithTTF, ax.Label, 'x'))",
     "ax.Label:createWithTTF has wrong number of arguments: 1, was expecting 2\n "},
    {"return select(2, pcall(ax.LabelAtlas._create, ax.LabelAtlas, 'a', 'b', 1))",
     "ax.LabelAtlas:create has wrong number of arguments: 3, was expecting 5"},
    {"return select(2, pcall(ax.MenuItemImage.create, ax.MenuItemImage, 'a'))",
     "ax.MenuItemImage:create has wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(ax.MenuItemSprite.create, ax.MenuItemSprite, ax.Node:create()))",
     "ax.MenuItemSprite:create has wrong number of arguments: 1, was expecting 3\n"},
    {"return select(2, pcall(ax.MenuItemToggle.create, ax.MenuItemToggle))",
     "ax.MenuItemToggle:create has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(ax.MenuItemFont.create, ax.MenuItemFont))",
     "ax.MenuItemFont:create has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(ax.MenuItemLabel.create, ax.MenuItemLabel))",
     "ax.MenuItemLabel:create has wrong number of arguments: 0, was expecting 1\n"},
    {"local i = ax.MenuItem:new() return select(2, pcall(i.registerScriptTapHandler, i))",
     "ax.MenuItem:registerScriptTapHandler has wrong number of arguments: 0, was expecting 1\n"},
    {"local i = ax.MenuItem:new() return select(2, pcall(i.unregisterScriptTapHandler, i, 1))",
     "ax.MenuItem:unregisterScriptTapHandler has wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(ax.MenuItemFont.getFontSize, ax.MenuItemFont, 1))",
     "ax.MenuItemFont:getFontSize has wrong number of arguments: 1, was expecting 0\n "},
};

TEST_F(LabelMenuBindings, WrongCountsGiveTheirExactTexts)
{
    runCases(kCountTexts);
}

TEST_F(LabelMenuBindings, TrueTypeLabelsFromAConfigurationOrAFontFile)
{
    requireDejaVu();
    EXPECT_EQ(
        eval("local l = ax.Label:create() "
             "return l:initWithTTF({fontFilePath = DEJAVU, fontSize = 24}, 'Hello'), l:getStringLength()"),
        "true|5.0");
    // Sets a configuration and reads it back as a table. The font size returns as a float (18.0),
    // while glyphs and outlineSize return as integers. The script names no glyphs value, so the 1
    // is the default, and customGlyphs survives next to it.
    EXPECT_EQ(eval("local l = ax.Label:create() l:setTTFConfig({fontFilePath = DEJAVU, fontSize = 18, "
                   "outlineSize = 1, customGlyphs = 'ab'}) local c = l:getTTFConfig() "
                   "return c.fontFilePath == DEJAVU, c.fontSize, c.glyphs, c.customGlyphs, "
                   "c.distanceFieldEnabled, c.outlineSize"),
              "true|18.0|1|ab|false|1");
    // A string first: the font-file form, the number is the size.
    EXPECT_EQ(
        eval("local l = ax.Label:create() return l:initWithTTF('Hi', DEJAVU, 20), l:getTTFConfig().fontSize"),
        "true|20.0");
    // A configuration with three or four arguments: the numbers are the alignment and the
    // maximum line width, never the size.
    EXPECT_EQ(eval("local l = ax.Label:create() return l:initWithTTF({fontFilePath = DEJAVU, fontSize = 20}, "
                   "'Hi', 2), l:getTTFConfig().fontSize"),
              "true|20.0");
    // The fourth argument, 50, must come back as the maximum line width. Together with the case
    // above, where the size stays 20 although a 2 is passed, this pins down which number goes
    // where.
    EXPECT_EQ(eval("local l = ax.Label:create() return l:initWithTTF({fontFilePath = DEJAVU, fontSize = 20}, "
                   "'Hi', 0, 50), l:getMaxLineWidth()"),
              "true|50.0");
    // A font that can't be loaded gives a plain false from the init method, not a script error.
    EXPECT_EQ(
        eval("local l = ax.Label:create() return l:initWithTTF({fontFilePath = 'missing.ttf', fontSize = "
             "20}, 'Hi')"),
        "false");
    // createWithTTF: the font-file form, then the configuration form with alignment 1.
    EXPECT_EQ(eval("local l = ax.Label:createWithTTF('abc', DEJAVU, 16) return l:getString(), "
                   "l:getTTFConfig().fontSize"),
              "abc|16.0");
    EXPECT_EQ(eval("local l = ax.Label:createWithTTF({fontFilePath = DEJAVU, fontSize = 16}, 'abc') "
                   "return l:getString(), l:getHorizontalAlignment()"),
              "abc|1.0");
    // A first argument that is neither a string nor a configuration table gives no result at all.
    // select('#') is needed to see this, because a returned nil would count as 1.
    EXPECT_EQ(eval("return select('#', ax.Label:createWithTTF(7, 'abc'))"), "0");
}

TEST_F(LabelMenuBindings, ShorterFormsGiveTheFullFormsDefaults)
{
    requireDejaVu();
    // Locals end with their chunk, so the helper functions are kept as source text and put in
    // front of each script that needs them.
    const std::string make = "local function make() return ax.Label:createWithTTF('ab', DEJAVU, 16) end ";
    // Joins all the shadow settings into one string, so that a single comparison of two labels
    // covers every one of them.
    const std::string shadow =
        "local function s(l) local c, o = l:getShadowColor(), l:getShadowOffset() "
        "return table.concat({tostring(l:isShadowEnabled()), c.r, c.g, c.b, c.a, o.x, o.y, "
        "l:getShadowBlurRadius()}, ' ') end ";
    // One label uses the short form and the other spells out the values. Colours go in as 0 to 255
    // and come out as 0 to 1, so the alpha of 255 is read as 1.0.
    EXPECT_EQ(eval(make + shadow +
                   "local a, b = make(), make() a:enableShadow() "
                   "b:enableShadow({r = 0, g = 0, b = 0, a = 255}, {x = 2, y = -2}, 0) "
                   "return s(a) == s(b), s(a)"),
              "true|true 0.0 0.0 0.0 1.0 2.0 -2.0 0.0");
    EXPECT_EQ(eval(make + "local a, b = make(), make() a:enableOutline({r = 255, g = 0, b = 0, a = 255}) "
                          "b:enableOutline({r = 255, g = 0, b = 0, a = 255}, -1) "
                          "return a:getOutlineSize() == b:getOutlineSize(), "
                          "a:getLabelEffectType() == b:getLabelEffectType()"),
              "true|true");
    // The one-argument form changes only the horizontal alignment: after (1, 2) and then (2), the
    // vertical value is still the 2 from the first call.
    EXPECT_EQ(eval(make + "local a = make() a:setAlignment(1, 2) a:setAlignment(2) "
                          "return a:getTextAlignment(), a:getVerticalAlignment()"),
              "2.0|2.0");
    // Leaving out the last three arguments must equal passing a zero size and zero for both
    // alignments.
    EXPECT_EQ(eval("local a = ax.Label:createWithSystemFont('hi', 'Arial', 20) "
                   "local b = ax.Label:createWithSystemFont('hi', 'Arial', 20, {x = 0, y = 0}, 0, 0) "
                   "return a:getSystemFontName(), a:getSystemFontSize(), a:getDimensions().x, "
                   "a:getHorizontalAlignment() == b:getHorizontalAlignment(), "
                   "a:getVerticalAlignment() == b:getVerticalAlignment()"),
              "Arial|20.0|0.0|true|true");
}

TEST_F(LabelMenuBindings, BitmapFontsAndCharacterMapsShowTheirCells)
{
    makeImage("page.png", "16x8");
    makeImage("digits.png", "80x8");
    // The cell of B is 6 x 7, smaller than both the line height and the cell of A. The rectangle
    // expected below can therefore come only from the character's own entry, not from a fixed
    // grid.
    dir.write("two.fnt",
              "info face=\"two\" size=8 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=0 "
              "aa=1 padding=0,0,0,0 spacing=0,0\n"
              "common lineHeight=8 base=7 scaleW=16 scaleH=8 pages=1 packed=0\n"
              "page id=0 file=\"page.png\"\n"
              "chars count=2\n"
              "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8 page=0 chnl=0\n"
              "char id=66 x=8 y=0 width=6 height=7 xoffset=0 yoffset=0 xadvance=8 page=0 chnl=0\n");
    const std::string rect = "local function r(s) local t = s:getTextureRect() "
                             "return table.concat({t.x, t.y, t.width, t.height}, ' ') end ";
    EXPECT_EQ(eval(rect + "local l = ax.Label:createWithBMFont('two.fnt', 'AB') "
                          "return r(l:getLetter(0)), r(l:getLetter(1))"),
              "0.0 0.0 8.0 8.0|8.0 0.0 6.0 7.0");
    // 48 is the code of '0', the first cell of the image. '1' has code 49 and lies one cell
    // further, at x = 8, and '2' lies at x = 16.
    EXPECT_EQ(eval(rect + "local l = ax.Label:createWithCharMap('digits.png', 8, 8, 48) l:setString('12') "
                          "return r(l:getLetter(0)), r(l:getLetter(1))"),
              "8.0 0.0 8.0 8.0|16.0 0.0 8.0 8.0");
    EXPECT_EQ(eval("local a = ax.LabelAtlas:_create('12', 'digits.png', 8, 8, 48) "
                   "return axlua.type(a), a:getString()"),
              "ax.LabelAtlas|12");
    EXPECT_EQ(eval("local a = ax.LabelAtlas:_create() return axlua.type(a), a:getString()"),
              "ax.LabelAtlas|");
    vorn::test::LogCapture log;
    // Files that are missing give nil as a real result. Of these three failures only the
    // LabelAtlas one has its log text checked.
    EXPECT_EQ(eval("return ax.Label:createWithBMFont('missing.fnt', 'AB')"), "nil");
    EXPECT_EQ(eval("return ax.Label:createWithCharMap('missing.png', 8, 8, 48)"), "nil");
    EXPECT_EQ(eval("return ax.LabelAtlas:_create('1', 'missing.png', 8, 8, 48)"), "nil");
    EXPECT_TRUE(log.contains("LabelAtlas: can't load the character map \"missing.png\"")) << log.text();
}

// Covers how menus collect items and how their layouts place them. Lists from scripts may hold
// values that are not items: initWithArray passes over 'x' and 7 and keeps two children, a nil in
// the middle of Menu:create does not end the list, and the toggle item ignores the 3 between its
// two items.
TEST_F(LabelMenuBindings, MenusHoldTheirItemsAndLayThemOut)
{
    // The layout numbers follow from items 10 units high and wide. The vertical layout gives 7.5
    // and -7.5, a distance of 15: the item's 10 plus a gap of 5. The horizontal layout with
    // padding 5 gives the same distance along x and puts y back to 0. alignItemsInColumns(2, 3)
    // makes rows of two and three items, so items 1 and 2 share a height above items 3 and 5. The
    // font name is set on the class, not on one item, so that case puts the old name back.
    const ScriptCase cases[] = {
        {"local a, b = ax.MenuItem:new(), ax.MenuItem:new() local m = ax.Menu:new() "
         "return m:initWithArray({a, 'x', 7, b}), m:getChildrenCount()",
         "true|2.0"},
        {"local m = ax.Menu:create(ax.MenuItem:new(), nil, ax.MenuItem:new()) return m:getChildrenCount()",
         "2.0"},
        {"return ax.Menu:create():getChildrenCount()", "0.0"},
        {"local m = ax.Menu:create() for i = 1, 5 do local it = ax.MenuItem:new() it:setContentSize({width = "
         "10, height = 10}) m:addChild(it) end m:alignItemsInColumns(2, 3) local c = m:getChildren() "
         "return c[1]:getPositionY() == c[2]:getPositionY(), c[3]:getPositionY() == c[5]:getPositionY(), "
         "c[1]:getPositionY() > c[3]:getPositionY()",
         "true|true|true"},
        {"local m = ax.Menu:create() for i = 1, 2 do local it = ax.MenuItem:new() it:setContentSize({width = "
         "10, height = 10}) m:addChild(it) end m:alignItemsVertically() local c = m:getChildren() "
         "local y = {c[1]:getPositionY(), c[2]:getPositionY()} m:alignItemsHorizontallyWithPadding(5) "
         "return y[1], y[2], c[1]:getPositionX(), c[2]:getPositionX(), c[1]:getPositionY()",
         "7.5|-7.5|-7.5|7.5|0.0"},
        {"local f = ax.MenuItemFont:getFontName() ax.MenuItemFont:setFontName('Liberation Serif') "
         "ax.MenuItemFont:setFontSize(30) local n, s = ax.MenuItemFont:getFontName(), "
         "ax.MenuItemFont:getFontSize() ax.MenuItemFont:setFontName(f) return n, s",
         "Liberation Serif|30.0"},
        {"local t = ax.MenuItemToggle:create(ax.MenuItem:new(), 3, ax.MenuItem:new()) "
         "return t:getSelectedIndex(), t:getSelectedItem() ~= nil",
         "0.0|true"},
        {"local t = ax.MenuItemToggle:create(ax.MenuItem:new()) t:setSubItems({}) "
         "local s = t:getSelectedItem() t:activate() return tostring(s)",
         "nil"},
        {"local i = ax.MenuItemFont:new() return i:initWithString('go', function() error('called') end), "
         "select('#', i:activate()), i:getString()",
         "true|1|go"},
        {"local i = ax.MenuItemSprite:create(ax.Node:create(), ax.Node:create()) "
         "return axlua.type(i), tostring(i:getDisabledImage())",
         "ax.MenuItemSprite|nil"},
        {"local i = ax.MenuItemLabel:create(ax.Label:create()) return axlua.type(i), i:getLabel() ~= nil",
         "ax.MenuItemLabel|true"},
        {"return select('#', ax.MenuItemLabel:create(5))", "0"},
        {"local i = ax.MenuItemImage:create() return axlua.type(i), i:isEnabled()", "ax.MenuItemImage|true"},
    };
    runCases(cases);
}

TEST_F(LabelMenuBindings, TapHandlerGetsTheTagAndTheItemUntilUnregistered)
{
    makeImage("normal.png", "20x20");
    makeImage("selected.png", "20x20");
    setGlobal("scene", scene, "ax.Scene");
    // taps and item are globals because later chunks read them, while the menu can be local once
    // the scene holds it. Moving the menu to (0, 0) makes the item's position a scene position, so
    // a press at (100, 100) meets it.
    eval("taps = {} item = ax.MenuItemImage:create('normal.png', 'selected.png') item:setTag(42) "
         "item:setPosition(100, 100) local menu = ax.Menu:create(item) menu:setPosition(0, 0) "
         "scene:addChild(menu) item:registerScriptTapHandler(function(tag, sender) "
         "taps[#taps + 1] = tostring(tag) .. ' ' .. tostring(sender == item) end)");
    // A press and release on the item through the view's touch entry points (y grows
    // downwards there; the view is 640 high).
    const auto press = [this](float x, float y)
    {
        // Begin and end carry the same id, so the release is matched with the press before it.
        intptr_t ids[] = {1};
        float xs[] = {x};
        // Turns a scene height into a view height: y = 100 becomes 540.
        float ys[] = {640.0f - y};
        director->getGLView()->handleTouchesBegin(1, ids, xs, ys, 0);
        director->getGLView()->handleTouchesEnd(1, ids, xs, ys, 0);
    };
    press(100.0f, 100.0f);
    // The tag arrives as an integer, so it prints as 42 and not 42.0. The sender compares equal to
    // the item, which means that the handler gets the same script object that registered it.
    EXPECT_EQ(eval("return #taps, taps[1]"), "1|42 true");
    // A press away from the item must leave the count at 1, so the handler depends on the touch
    // position and not on just any touch.
    press(300.0f, 300.0f);
    EXPECT_EQ(eval("return #taps"), "1");
    eval("item:unregisterScriptTapHandler()");
    // The item is still in the scene and is pressed at the same point as the first time, so an
    // unchanged count can only come from the removed handler.
    press(100.0f, 100.0f);
    EXPECT_EQ(eval("return #taps"), "1");
}

TEST_F(LabelMenuBindings, DeviceBindingsReturnTheClassTableOrTheirValue)
{
    vorn::test::LogCapture log;
    // Bindings with nothing to return hand back the class table they were called on, which the
    // comparisons with ax.Device check.
    EXPECT_EQ(eval("return ax.Device:vibrate(1) == ax.Device, ax.Device:setKeepScreenOn(true) == ax.Device, "
                   "ax.Device:selectionChanged() == ax.Device, ax.Device:impactOccurred(2) == ax.Device, "
                   "ax.Device:setAccelerometerInterval(0.5) == ax.Device"),
              "true|true|true|true|true");
    EXPECT_EQ(log.text(), "") << "the empty operations write nothing";
    EXPECT_EQ(eval("return ax.Device:getPixelRatio()"), "1.0");
    // The value is an integer in C++ but reaches Lua as a float, so a DPI of 160, for example,
    // would be expected as "160.0".
    EXPECT_EQ(eval("return ax.Device:getDPI()"), std::to_string(ax::Device::getDPI()) + ".0");
    EXPECT_EQ(eval("return select(2, pcall(ax.Device.vibrate, ax.Device))"),
              "ax.Device:vibrate has wrong number of arguments: 0, was expecting 1\n ");
    // An argument of the wrong type with the right count gives a different text, which names the
    // binding function and not the script method.
    EXPECT_EQ(eval("return select(2, pcall(ax.Device.setAccelerometerInterval, ax.Device, 'x'))"),
              "invalid arguments in function 'lua_ax_base_Device_setAccelerometerInterval'");
}

TEST_F(LabelMenuBindings, LabelsMadeByScriptsDrawInsideTheirBounds)
{
    requireDejaVu();
    makeImage("page.png", "16x8");
    makeImage("digits.png", "80x8");
    // Both glyphs are 8 pixels wide but advance by 9, which leaves a dark column between them. The
    // entries also leave out several fields that the longer description in the bitmap font test
    // has.
    dir.write("two.fnt", "info face=\"two\" size=8\ncommon lineHeight=8 base=7 scaleW=16 scaleH=8 pages=1\n"
                         "page id=0 file=\"page.png\"\nchars count=2\n"
                         "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=9 page=0\n"
                         "char id=66 x=8 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=9 page=0\n");
    // Labels from the create functions are autoreleased, and the frames run by litPixels empty the
    // autorelease pool. Without retain() the labels still waiting for their turn would be
    // destroyed while the globals go on naming them.
    eval("ttf = ax.Label:createWithTTF('Hello', DEJAVU, 24) ttf:retain() "
         "bm = ax.Label:createWithBMFont('two.fnt', 'AB') bm:retain() "
         "grid = ax.Label:createWithCharMap('digits.png', 8, 8, 48) grid:setString('12') grid:retain() "
         "sys = ax.Label:createWithSystemFont('hi', 'Arial', 20) sys:retain()");
    for (const char* global : {"ttf", "bm", "grid", "sys"})
    {
        int inside = 0;
        int outside = 0;
        // A failed assertion in the helper ends only the helper. The macro ends the test too,
        // before counts that were never filled in are compared.
        ASSERT_NO_FATAL_FAILURE(litPixels(global, &inside, &outside));
        // The limit is low so that the thin strokes of the outline fonts pass as well. The bitmap
        // label, with two white cells of 8 x 8, can light up to 128 pixels.
        EXPECT_GT(inside, 20) << global;
        EXPECT_EQ(outside, 0) << global;
    }
    eval("ttf:release() bm:release() grid:release() sys:release()");
}

TEST_F(LabelMenuBindings, OverloadFormsAreTriedInTheirOrder)
{
    makeImage("page.png", "16x8");
    makeImage("digits.png", "80x8");
    dir.write("two.fnt", "info face=\"two\" size=8\ncommon lineHeight=8 base=7 scaleW=16 scaleH=8 pages=1\n"
                         "page id=0 file=\"page.png\"\nchars count=1\n"
                         "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=9 page=0\n");
    ax::Texture2D* texture = director->getTextureCache()->addImage(dir.file("digits.png"));
    ASSERT_NE(texture, nullptr);
    // As a global the texture can be passed where other cases pass a file name, so the same method
    // is reached with both kinds of first argument.
    setGlobal("tex", texture, "ax.Texture2D");
    // Where several forms share an argument count, the argument types decide between them. If no
    // form fits, the error is still worded as a wrong count: setCharMap with a table as its first
    // argument reports 4 although four arguments are allowed. With the texture, '3' is the fourth
    // cell, so its rectangle starts at 3 * 8 = 24.
    const ScriptCase cases[] = {
        // Two arguments: a number, or a string of digits, is the font size.
        {"local l = ax.Label:create() return l:setBMFontFilePath('two.fnt', 12), l:getBMFontSize()",
         "true|12.0"},
        {"local l = ax.Label:create() return l:setBMFontFilePath('two.fnt', '14'), l:getBMFontSize()",
         "true|14.0"},
        {"local l = ax.Label:create() return l:setBMFontFilePath('two.fnt'), l:getBMFontFilePath()",
         "true|two.fnt"},
        // Three arguments: the rectangle form first.
        {"local l = ax.Label:create() return l:setBMFontFilePath('two.fnt', {x = 0, y = 0, width = 16, "
         "height = "
         "8}, false), l:getBMFontFilePath()",
         "true|two.fnt"},
        {"local l = ax.Label:create() return select(2, pcall(l.setBMFontFilePath, l, 'two.fnt', {}, {}))",
         "ax.Label:setBMFontFilePath has wrong number of arguments: 3, was expecting 2 \n"},
        // Four arguments: the texture form, then the image file.
        {"local l = ax.Label:createWithCharMap(tex, 8, 8, 48) l:setString('3') "
         "return l:getLabelType(), l:getLetter(0):getTextureRect().x",
         "2.0|24.0"},
        {"local l = ax.Label:create() return l:setCharMap(tex, 8, 8, 48), l:setCharMap('digits.png', 8, 8, "
         "48)",
         "true|true"},
        {"local l = ax.Label:create() return select(2, pcall(l.setCharMap, l, {}, 8, 8, 48))",
         "ax.Label:setCharMap has wrong number of arguments: 4, was expecting 1 \n"},
        {"local a = ax.LabelAtlas:_create('12', tex, 8, 8, 48) return axlua.type(a), a:getString()",
         "ax.LabelAtlas|12"},
        {"local a = ax.LabelAtlas:new() return a:initWithString('7', 'digits.png', 8, 8, 48), a:getString()",
         "true|7"},
        {"local l = ax.Label:create() l:enableShadow() l:disableEffect() return l:isShadowEnabled()",
         "false"},
    };
    runCases(cases);
}

TEST_F(LabelMenuBindings, BadTextIsHarmless)
{
    requireDejaVu();
    setGlobal("scene", scene, "ax.Scene");
    // The doubled backslashes leave the escapes for Lua to decode. Bytes ff and fe never occur in
    // UTF-8, and c3 opens a two-byte sequence that is cut short. A very long text and an empty one
    // follow on the same label, which must end with length 0.
    EXPECT_EQ(eval("local l = ax.Label:createWithTTF('', DEJAVU, 16) l:setString('\\xff\\xfe\\xc3') "
                   "l:setString(string.rep('x', 10000)) l:setString('') return l:getStringLength()"),
              "0.0");
    // Items and labels without a font are visited in a frame, then destroyed.
    EXPECT_EQ(
        eval("local p = ax.Node:create() p:addChild(ax.MenuItemFont:new()) p:addChild(ax.Label:create()) "
             "p:addChild(ax.MenuItemLabel:new()) p:addChild(ax.Menu:new()) p:addChild(ax.LabelAtlas:new()) "
             "scene:addChild(p) return 'ok'"),
        "ok");
    director->mainLoop(0.016f);
    EXPECT_EQ(eval("scene:removeAllChildren() return 'ok'"), "ok");
    // One more frame after the removal, so that anything still pointing at the destroyed nodes
    // would be used here.
    director->mainLoop(0.016f);
}

// The three font conversions, read straight from the stack.
class FontConversions : public ::testing::Test
{
protected:
    // A bare state without the standard libraries or the engine's bindings is enough, since the
    // tests only build tables and call the conversions directly.
    void SetUp() override { L = luaL_newstate(); }
    void TearDown() override { lua_close(L); }
    // Evaluates a Lua expression and leaves its value on top of the stack, where the conversions
    // read it at index -1.
    void push(const char* table)
    {
        ASSERT_EQ(luaL_dostring(L, (std::string("return ") + table).c_str()), LUA_OK);
    }
    lua_State* L = nullptr;
};

TEST_F(FontConversions, FontDefinitionDefaultsAndSwitches)
{
    push("{}");
    ax::FontDefinition def;
    // Set beforehand to show that converting a table without dimensions leaves the old ones alone,
    // unlike the name and size, which get defaults.
    def.fontDimensions = ax::Size(3, 4);
    ASSERT_TRUE(luaval_to_fontdefinition(L, -1, &def));
    EXPECT_EQ(def.fontName, "Arial");
    EXPECT_EQ(def.fontSize, 32);
    EXPECT_EQ(def.fontAlignmentH, ax::TextHAlignment::LEFT);
    EXPECT_EQ(def.fontAlignmentV, ax::TextVAlignment::TOP);
    EXPECT_EQ(def.fontFillColor, ax::Color3B(255, 255, 255));
    EXPECT_FALSE(def.shadow.shadowEnabled);
    EXPECT_FALSE(def.stroke.strokeEnabled);
    EXPECT_EQ(def.fontDimensions.width, 3.0f);
    // Only the pushed table may remain. A conversion that left fields behind would shift the stack
    // of the binding calling it.
    EXPECT_EQ(lua_gettop(L), 1);

    // Giving details does not switch an effect on: the blur is stored while the shadow stays off,
    // and a stroke colour alone enables no stroke. The size 20.7 is cut to 20, where rounding
    // would give 21, and the number 12 is accepted as a name.
    push("{shadowEnabled = false, shadowBlur = 3, strokeColor = {r = 1}, fontSize = 20.7, fontName = 12}");
    ASSERT_TRUE(luaval_to_fontdefinition(L, -1, &def));
    EXPECT_FALSE(def.shadow.shadowEnabled);
    EXPECT_EQ(def.shadow.shadowBlur, 3.0f);
    EXPECT_FALSE(def.stroke.strokeEnabled);
    EXPECT_EQ(def.fontSize, 20);
    EXPECT_EQ(def.fontName, "12");

    // def still holds the blur of 3 and the name "12" from the table before. Reading 1 and an
    // empty name afterwards proves that they are replaced and not kept. A colour table naming only
    // g gets 0 for the other channels.
    push("{shadowEnabled = true, strokeEnabled = true, strokeSize = 2, fontFillColor = {g = 7}, fontName = "
         "{}}");
    ASSERT_TRUE(luaval_to_fontdefinition(L, -1, &def));
    EXPECT_TRUE(def.shadow.shadowEnabled);
    EXPECT_EQ(def.shadow.shadowOffset.width, 5.0f);
    EXPECT_EQ(def.shadow.shadowBlur, 1.0f);
    EXPECT_EQ(def.shadow.shadowOpacity, 1.0f);
    EXPECT_TRUE(def.stroke.strokeEnabled);
    EXPECT_EQ(def.stroke.strokeColor, ax::Color3B(0, 0, 255));
    EXPECT_EQ(def.stroke.strokeSize, 2.0f);
    EXPECT_EQ(def.fontFillColor, ax::Color3B(0, 7, 0));
    EXPECT_EQ(def.fontName, "");

    lua_pushinteger(L, 5);
    EXPECT_FALSE(luaval_to_fontdefinition(L, -1, &def));
}

TEST_F(FontConversions, TTFConfigRulesAndTheWayBack)
{
    // A table and the fields expected after its conversion.
    struct Case
    {
        const char* table;
        float fontSize;
        int glyphs;
        int outline;
        bool distance;
    };
    // Numbers must be whole: 24.5 and an outline of 1.5 become 0, while the string '12' is
    // converted to 12. For glyphs a missing or non-numeric value gives 1, but 0.5 is a number and
    // gives 0. Only a real boolean turns the distance field on, so 1 leaves it off.
    const Case cases[] = {
        {"{fontSize = 24.5}", 0.0f, 1, 0, false},
        {"{fontSize = 24, glyphs = 2, outlineSize = 1.5, distanceFieldEnabled = 1}", 24.0f, 2, 0, false},
        {"{fontSize = '12', glyphs = 0.5, outlineSize = 3, distanceFieldEnabled = true}", 12.0f, 0, 3, true},
        {"{fontSize = 'big', glyphs = 'x'}", 0.0f, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        push(c.table);
        // Starts from values that no case expects, so a field that was left alone differs from one
        // that was reset: the path must become empty and the size must change, while italics has
        // to stay true.
        ax::TTFConfig config("keep.ttf", 9.0f);
        config.italics = true;
        ASSERT_TRUE(luaval_to_ttfconfig(L, -1, &config)) << c.table;
        EXPECT_EQ(config.fontSize, c.fontSize) << c.table;
        EXPECT_EQ(static_cast<int>(config.glyphs), c.glyphs) << c.table;
        EXPECT_EQ(config.outlineSize, c.outline) << c.table;
        EXPECT_EQ(config.distanceFieldEnabled, c.distance) << c.table;
        EXPECT_EQ(config.fontFilePath, "") << c.table;
        EXPECT_TRUE(config.italics) << "fields it does not name keep their values";
        lua_settop(L, 0);
    }
    ax::TTFConfig config("a.ttf", 24.0f);
    // The explicit length is needed because a plain literal would end at the zero byte. The
    // comparison after the round trip shows that all three bytes pass through Lua.
    config.customGlyphs = std::string("x\0y", 3);
    config.outlineSize = 2;
    ttfconfig_to_luaval(L, config);
    ax::TTFConfig back;
    ASSERT_TRUE(luaval_to_ttfconfig(L, -1, &back));
    EXPECT_EQ(back.fontFilePath, "a.ttf");
    EXPECT_EQ(back.fontSize, 24.0f);
    EXPECT_EQ(back.customGlyphs, config.customGlyphs);
    EXPECT_EQ(back.outlineSize, 2);
    EXPECT_EQ(back.glyphs, config.glyphs);
}

} // namespace
