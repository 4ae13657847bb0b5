#pragma once

#include "engine/base/Color.h"
#include "engine/base/Value.h"
#include "engine/base/Vec2.h"
#include "engine/ui/Widget.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Label;
class Node;

namespace StringUtils
{
class StringUTF8;
}

namespace ui
{

class RichElement;

// A flow of styled text runs, images and nodes broken into lines inside one widget.
//
// - Content is a list of retained elements, built one by one or by setString from mark-up
//   (MyXMLVisitor). Every change only marks the widget dirty: the next visit (or formatText)
//   turns the elements into labels and sprites, breaks them into lines and places them as
//   protected children, removing every protected child of the last formatting first.
// - A new rich text ignores its custom size (single flow: lines break only at line feeds and
//   new-line elements, and the widget takes its content's size). ignoreContentAdaptWithSize
//   (false) and a content size select wrapping at the custom width.
// - Link taps go to the open-URL handler when one is set, with every URL unchanged; without
//   one only URLs whose scheme is in the allow-list reach the desktop's opener.
// - Main thread only; the mark-up tag table behind setString is shared and not locked.
class RichText : public Widget
{
public:
    enum WrapMode : int
    {
        WRAP_PER_WORD = 0,
        WRAP_PER_CHAR = 1,
    };

    enum class HorizontalAlignment : int
    {
        LEFT = 0,
        CENTER = 1,
        RIGHT = 2,
    };

    enum class VerticalAlignment : int
    {
        TOP = 0,
        CENTER = 1,
        BOTTOM = 2,
    };

    using OpenUrlHandler = std::function<void(std::string_view url)>;

    // Keys of the defaults dictionary.
    static constexpr std::string_view KEY_VERTICAL_SPACE = "KEY_VERTICAL_SPACE";
    static constexpr std::string_view KEY_WRAP_MODE = "KEY_WRAP_MODE";
    static constexpr std::string_view KEY_HORIZONTAL_ALIGNMENT = "KEY_HORIZONTAL_ALIGNMENT";
    static constexpr std::string_view KEY_VERTICAL_ALIGNMENT = "KEY_VERTICAL_ALIGNMENT";
    static constexpr std::string_view KEY_FONT_COLOR_STRING = "KEY_FONT_COLOR_STRING";
    static constexpr std::string_view KEY_FONT_SIZE = "KEY_FONT_SIZE";
    static constexpr std::string_view KEY_FONT_FACE = "KEY_FONT_FACE";
    static constexpr std::string_view KEY_ANCHOR_FONT_COLOR_STRING = "KEY_ANCHOR_FONT_COLOR_STRING";
    static constexpr std::string_view KEY_ANCHOR_TEXT_BOLD = "KEY_ANCHOR_TEXT_BOLD";
    static constexpr std::string_view KEY_ANCHOR_TEXT_ITALIC = "KEY_ANCHOR_TEXT_ITALIC";
    static constexpr std::string_view KEY_ANCHOR_TEXT_LINE = "KEY_ANCHOR_TEXT_LINE";
    static constexpr std::string_view KEY_ANCHOR_TEXT_STYLE = "KEY_ANCHOR_TEXT_STYLE";
    static constexpr std::string_view KEY_ANCHOR_TEXT_OUTLINE_COLOR = "KEY_ANCHOR_TEXT_OUTLINE_COLOR";
    static constexpr std::string_view KEY_ANCHOR_TEXT_OUTLINE_SIZE = "KEY_ANCHOR_TEXT_OUTLINE_SIZE";
    static constexpr std::string_view KEY_ANCHOR_TEXT_SHADOW_COLOR = "KEY_ANCHOR_TEXT_SHADOW_COLOR";
    static constexpr std::string_view KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH =
        "KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH";
    static constexpr std::string_view KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT =
        "KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT";
    static constexpr std::string_view KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS =
        "KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS";
    static constexpr std::string_view KEY_ANCHOR_TEXT_GLOW_COLOR = "KEY_ANCHOR_TEXT_GLOW_COLOR";

    // Keys of the attribute maps that the mark-up's tags return.
    static constexpr std::string_view KEY_FONT_SMALL = "KEY_FONT_SMALL";
    static constexpr std::string_view KEY_FONT_BIG = "KEY_FONT_BIG";
    static constexpr std::string_view KEY_TEXT_BOLD = "KEY_TEXT_BOLD";
    static constexpr std::string_view KEY_TEXT_ITALIC = "KEY_TEXT_ITALIC";
    static constexpr std::string_view KEY_TEXT_LINE = "KEY_TEXT_LINE";
    static constexpr std::string_view KEY_TEXT_STYLE = "KEY_TEXT_STYLE";
    static constexpr std::string_view KEY_TEXT_OUTLINE_COLOR = "KEY_TEXT_OUTLINE_COLOR";
    static constexpr std::string_view KEY_TEXT_OUTLINE_SIZE = "KEY_TEXT_OUTLINE_SIZE";
    static constexpr std::string_view KEY_TEXT_SHADOW_COLOR = "KEY_TEXT_SHADOW_COLOR";
    static constexpr std::string_view KEY_TEXT_SHADOW_OFFSET_WIDTH = "KEY_TEXT_SHADOW_OFFSET_WIDTH";
    static constexpr std::string_view KEY_TEXT_SHADOW_OFFSET_HEIGHT = "KEY_TEXT_SHADOW_OFFSET_HEIGHT";
    static constexpr std::string_view KEY_TEXT_SHADOW_BLUR_RADIUS = "KEY_TEXT_SHADOW_BLUR_RADIUS";
    static constexpr std::string_view KEY_TEXT_GLOW_COLOR = "KEY_TEXT_GLOW_COLOR";
    static constexpr std::string_view KEY_URL = "KEY_URL";
    static constexpr std::string_view KEY_ID = "KEY_ID";

    static constexpr std::string_view VALUE_TEXT_LINE_NONE = "VALUE_TEXT_LINE_NONE";
    static constexpr std::string_view VALUE_TEXT_LINE_DEL = "VALUE_TEXT_LINE_DEL";
    static constexpr std::string_view VALUE_TEXT_LINE_UNDER = "VALUE_TEXT_LINE_UNDER";
    static constexpr std::string_view VALUE_TEXT_STYLE_NONE = "VALUE_TEXT_STYLE_NONE";
    static constexpr std::string_view VALUE_TEXT_STYLE_OUTLINE = "VALUE_TEXT_STYLE_OUTLINE";
    static constexpr std::string_view VALUE_TEXT_STYLE_SHADOW = "VALUE_TEXT_STYLE_SHADOW";
    static constexpr std::string_view VALUE_TEXT_STYLE_GLOW = "VALUE_TEXT_STYLE_GLOW";

    // An autoreleased rich text, or nullptr when init fails.
    static RichText* create();
    // Also nullptr when the mark-up does not parse.
    static RichText* createWithXML(std::string_view xml, const ValueMap& defaults = ValueMap(),
                                   const OpenUrlHandler& handleOpenUrl = nullptr);

    // Replaces the URL schemes that openUrl hands to the desktop when no handler is set
    // ("http" and "https" at start); compared without case. Process-wide.
    static void setOpenUrlSchemes(std::vector<std::string> schemes);

    RichText();
    ~RichText() override;

    std::string getDescription() const override;
    bool init() override;
    void ignoreContentAdaptWithSize(bool ignore) override;

    bool initWithXML(std::string_view xml, const ValueMap& defaults = ValueMap(),
                     const OpenUrlHandler& handleOpenUrl = nullptr);

    // ---- Content ----
    // Parses the text inside an outer font tag of the default face, size and colour; the text
    // is mark-up ("<" and "&" included). The same text again returns true and parses nothing.
    bool setString(std::string_view text);
    void pushBackElement(RichElement* element);
    // Index 0 up to the element count; a larger one is refused with a log line.
    void insertElement(RichElement* element, int index);
    // Index 0 up to count - 1; any other is refused with a log line.
    void removeElement(int index);
    void removeElement(RichElement* element);
    void removeAllElements();
    void formatText(bool force = false);
    // The widest line of the last wrapping layout; 0 after a single-flow one.
    float get_AllNodeWidth() const { return _allNodesWidth; }

    // ---- Settings ----
    void setWrapMode(int wrapMode);
    int getWrapMode() const;
    void setHorizontalAlignment(int alignment);
    int getHorizontalAlignment() const;
    void setVerticalAlignment(int alignment);
    int getVerticalAlignment() const;
    void setVerticalSpace(float space);
    // The three font setters act only through the next new text of setString.
    void setFontColor(std::string_view color);
    std::string getFontColor() const;
    Color3B getFontColor3B() const;
    void setFontSize(float size);
    float getFontSize() const;
    void setFontFace(std::string_view face);
    std::string getFontFace() const;
    void setAnchorFontColor(std::string_view color);
    std::string getAnchorFontColor();
    Color3B getAnchorFontColor3B();
    void setAnchorTextBold(bool enable);
    bool isAnchorTextBoldEnabled();
    void setAnchorTextItalic(bool enable);
    bool isAnchorTextItalicEnabled();
    void setAnchorTextDel(bool enable);
    bool isAnchorTextDelEnabled();
    void setAnchorTextUnderline(bool enable);
    bool isAnchorTextUnderlineEnabled();
    void setAnchorTextOutline(bool enable, const Color3B& outlineColor = Color3B(255, 255, 255),
                              int outlineSize = -1);
    bool isAnchorTextOutlineEnabled();
    Color3B getAnchorTextOutlineColor3B();
    int getAnchorTextOutlineSize();
    void setAnchorTextShadow(bool enable, const Color3B& shadowColor = Color3B(0, 0, 0),
                             const Size& offset = Size(2.0f, -2.0f), int blurRadius = 0);
    bool isAnchorTextShadowEnabled();
    Color3B getAnchorTextShadowColor3B();
    Vec2 getAnchorTextShadowOffset();
    int getAnchorTextShadowBlurRadius();
    void setAnchorTextGlow(bool enable, const Color3B& glowColor = Color3B(255, 255, 255));
    bool isAnchorTextGlowEnabled();
    Color3B getAnchorTextGlowColor3B();
    void setDefaults(const ValueMap& defaults);
    // Always empty.
    ValueMap getDefaults() const;

    Color3B color3BWithString(std::string_view color) const;
    std::string stringWithColor3B(const Color3B& color) const;
    std::string stringWithColor4B(const Color4B& color) const;

    // ---- Links ----
    void setOpenUrlHandler(const OpenUrlHandler& handleOpenUrl) { _handleOpenUrl = handleOpenUrl; }
    void openUrl(std::string_view url);

protected:
    void adaptRenderers() override;

    // Formatting and line breaking.
    void handleTextRenderer(std::string_view text, std::string_view fontName, float fontSize,
                            const Color3B& color, uint8_t opacity, uint32_t flags, std::string_view url,
                            const Color3B& outlineColor, int outlineSize, const Color3B& shadowColor,
                            const Vec2& shadowOffset, int shadowBlurRadius, const Color3B& glowColor,
                            std::string_view id);
    void handleImageRenderer(std::string_view filePath, Widget::TextureResType textureType,
                             const Color3B& color, uint8_t opacity, int width, int height,
                             std::string_view url, float scaleX, float scaleY, std::string_view id);
    void handleCustomRenderer(Node* renderer, std::string_view id);
    void addNewLine(int quantity = 1);
    void pushToContainer(Node* renderer);
    int findSplitPositionForWord(Label* label, const StringUtils::StringUTF8& text, int estimatedIdx,
                                 float originalLeftSpaceWidth, float newlineWidth);
    int findSplitPositionForChar(Label* label, const StringUtils::StringUTF8& text, int estimatedIdx,
                                 float originalLeftSpaceWidth, float newlineWidth);
    static int getNextWordPos(const StringUtils::StringUTF8& text, int idx);
    static int getPrevWordPos(const StringUtils::StringUTF8& text, int idx);

    // Line placement.
    void formatRenderers();
    void doHorizontalAlignment(const std::vector<Node*>& row, float rowWidth);
    float stripTrailingWhitespace(const std::vector<Node*>& row);

    std::vector<RichElement*> _richElements;
    std::vector<std::vector<Node*>> _elementRenders;
    std::vector<float> _lineHeights;
    float _leftSpaceWidth = 0.0f;
    float _allNodesWidth = 0.0f;
    // Passes of the last formatting that laid out all the text left of a piece; the others
    // took its width from the label of the whole piece or measured a prefix of about a line.
    size_t _restLayouts = 0;
    // Layouts of prefixes the splits of the last formatting measured.
    size_t _splitLayouts = 0;
    // The last text label placed and a maker of labels in its style: a closing mark that
    // begins the next element takes that label's last characters to the next line with it.
    Node* _lastTextLabel = nullptr;
    std::function<Label*(std::string_view)> _lastTextMaker;
    bool _formatTextDirty = true;
    ValueMap _defaults;
    OpenUrlHandler _handleOpenUrl;
    std::string _text;
    std::string _xmlText;

private:
    // The custom width as the width lines break at.
    float lineWidth() const;
    // Where the line-break rules forbid a break between the last text label of the line and
    // the next character, the characters (per word, the word) before the break leave that
    // label: returned in a label of their own for the next line, or the whole label taken
    // off the line. Null when the break is allowed or nothing would stay on the line.
    Label* carryMarkedTail(const std::string& next, bool perWord);
    // The label of one run: TrueType when the name is a file, else a system font, styled.
    Label* makeTextLabel(std::string_view text, bool ttf, std::string_view fontName, float fontSize,
                         const Color3B& color, uint32_t flags, std::string_view url,
                         const Color3B& outlineColor, int outlineSize, const Color3B& shadowColor,
                         const Vec2& shadowOffset, int shadowBlurRadius, const Color3B& glowColor);
    void addUrlComponent(Node* renderer, std::string_view url);
    void releaseLineRenderers();
    float defaultFloat(std::string_view key, float fallback) const;
    int defaultInt(std::string_view key, int fallback) const;
    std::string defaultString(std::string_view key) const;
    Value& defaultSlot(std::string_view key);
};

} // namespace ui
} // namespace ax
