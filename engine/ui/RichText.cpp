/*
 * Manages the content, settings and links of a rich text widget. Content is a list of retained
 * elements, changed one by one or replaced by setString, which wraps mark-up in a font tag built
 * from the defaults and parses it with a visitor bound to this widget. Settings live in one map of
 * keyed values, read through typed helpers with fallbacks. Changes to the element list, wrap mode
 * or alignment set a dirty flag that marks the formatted text as stale. A link goes to the
 * widget's own handler if there is one, otherwise to the application after a scheme check.
 */
#include "engine/ui/RichText.h"

#include "engine/base/Application.h"
#include "engine/base/Log.h"
#include "engine/base/SAXParser.h"
#include "engine/ui/MyXMLVisitor.h"
#include "engine/ui/RichElement.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ax
{
namespace ui
{

namespace
{
// One list shared by all rich texts in the process, built on first use. Its entries must be lower
// case, because openUrl compares them exactly with a lower-cased scheme.
std::vector<std::string>& richTextOpenUrlSchemes()
{
    static std::vector<std::string> schemes = {"http", "https"};
    return schemes;
}

// Changes A to Z only and ignores the locale, so the bytes of multi-byte characters pass through
// untouched.
char richTextLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares ranges directly, so a byte above 127, which is negative where char is signed, is simply
// not a letter.
bool richTextIsAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The scheme of an absolute URL, lower-cased: a letter, then letters, digits, "+", "-" or
// ".", up to the first ":". Empty when the URL has none.
std::string richTextUrlScheme(std::string_view url)
{
    if (url.empty() || !richTextIsAlpha(url[0]))
        return "";
    std::string scheme;
    for (char c : url)
    {
        if (c == ':')
            return scheme;
        // A character that no scheme may hold ends the search, so a colon further on does not
        // count: "a/b:c" stops at the slash and has no scheme.
        if (!richTextIsAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return "";
        scheme.push_back(richTextLower(c));
    }
    // The text ran out without a colon, as in a relative link such as "page".
    return "";
}
} // namespace

RichText* RichText::create()
{
    auto* widget = new RichText();
    if (widget->init())
    {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

RichText* RichText::createWithXML(std::string_view xml, const ValueMap& defaults,
                                  const OpenUrlHandler& handleOpenUrl)
{
    auto* widget = new RichText();
    // Also false when setString fails, so mark-up that the parser rejects gives the caller null
    // rather than an empty widget.
    if (widget->initWithXML(xml, defaults, handleOpenUrl))
    {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

void RichText::setOpenUrlSchemes(std::vector<std::string> schemes)
{
    // Lower-cased here to match what richTextUrlScheme returns. Entries are bare names such as
    // "https", without the colon.
    for (std::string& scheme : schemes)
        for (char& c : scheme)
            c = richTextLower(c);
    // Replaces the whole list for every rich text, the built-in entries included. With an empty
    // list, no link gets past the check in openUrl.
    richTextOpenUrlSchemes() = std::move(schemes);
}

RichText::RichText()
{
    // Seeds the settings that should always have a value. The outline, shadow and glow details are
    // left out on purpose of the map's lookups: their getters supply a fallback while the key is
    // missing.
    defaultSlot(KEY_VERTICAL_SPACE) = 0.0f;
    defaultSlot(KEY_WRAP_MODE) = static_cast<int>(WRAP_PER_WORD);
    defaultSlot(KEY_HORIZONTAL_ALIGNMENT) = static_cast<int>(HorizontalAlignment::LEFT);
    defaultSlot(KEY_VERTICAL_ALIGNMENT) = static_cast<int>(VerticalAlignment::BOTTOM);
    defaultSlot(KEY_FONT_COLOR_STRING) = "#ffffff";
    defaultSlot(KEY_FONT_SIZE) = 12.0f;
    defaultSlot(KEY_FONT_FACE) = "Verdana";
    defaultSlot(KEY_ANCHOR_FONT_COLOR_STRING) = "#0000FF";
    defaultSlot(KEY_ANCHOR_TEXT_BOLD) = false;
    defaultSlot(KEY_ANCHOR_TEXT_ITALIC) = false;
    defaultSlot(KEY_ANCHOR_TEXT_LINE) = VALUE_TEXT_LINE_NONE;
    defaultSlot(KEY_ANCHOR_TEXT_STYLE) = VALUE_TEXT_STYLE_NONE;
}

RichText::~RichText()
{
    // Moved to a local list first, so code that runs while an element is freed finds this widget's
    // list already empty.
    std::vector<RichElement*> elements;
    elements.swap(_richElements);
    // A custom element may hold a rich text with elements of its own: they go in the loop that
    // frees nodes.
    for (RichElement* element : elements)
        releaseHeld(element);
    releaseLineRenderers();
}

std::string RichText::getDescription() const
{
    return "RichText";
}

bool RichText::init()
{
    return Widget::init();
}

void RichText::ignoreContentAdaptWithSize(bool ignore)
{
    // Setting the current mode again returns early and does not force a new format pass.
    if (_ignoreSize == ignore)
        return;
    _formatTextDirty = true;
    Widget::ignoreContentAdaptWithSize(ignore);
}

bool RichText::initWithXML(std::string_view xml, const ValueMap& defaults,
                           const OpenUrlHandler& handleOpenUrl)
{
    if (!Widget::init())
        return false;
    // The defaults must be in place before setString, which copies font face, size and colour into
    // the mark-up it parses.
    setDefaults(defaults);
    _handleOpenUrl = handleOpenUrl;
    return setString(xml);
}

// ---- Content ------------------------------------------------------------------------------

bool RichText::setString(std::string_view text)
{
    // Text equal to the current one is not parsed again, so elements added by hand stay, and
    // changed font defaults enter the mark-up only with a different text.
    if (text == _text)
        return true;
    _formatTextDirty = true;
    removeAllElements();
    _text = text;
    _xmlText.clear();

    // The float in its shortest form that reads back the same: 12 and 12.5.
    const float fontSize = defaultFloat(KEY_FONT_SIZE, 12.0f);
    // The outer font tag gives the document the single root that XML requires, so plain text or
    // several tags side by side can be parsed. With the constructor's settings it carries face
    // Verdana, size 12 and colour #ffffff. The text goes in unescaped, since it is mark-up itself.
    _xmlText =
        fmt::format("<font face=\"{}\" size=\"{}\" color=\"{}\">{}</font>", defaultString(KEY_FONT_FACE),
                    fontSize, defaultString(KEY_FONT_COLOR_STRING), _text);

    // The parser writes into its buffer, which ends with the NUL it overwrites.
    std::vector<char> buffer(_xmlText.begin(), _xmlText.end());
    buffer.push_back('\0');
    // The visitor and the parser live on the stack, so parsing has to finish within this call.
    MyXMLVisitor visitor(this);
    SAXParser parser;
    parser.setDelegator(&visitor);
    // The size passed includes the closing NUL: 80 bytes of mark-up give 81. Parsing works on the
    // copy, so _xmlText keeps the full source.
    return parser.parseInPlace(buffer.data(), buffer.size(), SAXParser::TextMode::KEEP);
}

void RichText::pushBackElement(RichElement* element)
{
    if (!element)
    {
        AXLOGW("{}RichText::pushBackElement: null element refused\n");
        return;
    }
    // The list's own reference, given back when the element is removed or the widget is destroyed.
    element->retain();
    _richElements.push_back(element);
    _formatTextDirty = true;
}

void RichText::insertElement(RichElement* element, int index)
{
    if (!element)
    {
        AXLOGW("{}RichText::insertElement: null element refused\n");
        return;
    }
    // An index equal to the size is allowed and appends: three elements accept 0 to 3. The
    // negative test comes first, because a negative int cast to size_t becomes a huge number.
    if (index < 0 || static_cast<size_t>(index) > _richElements.size())
    {
        AXLOGW("{}RichText::insertElement: index {} is outside 0..{}\n", index, _richElements.size());
        return;
    }
    element->retain();
    _richElements.insert(_richElements.begin() + index, element);
    _formatTextDirty = true;
}

void RichText::removeElement(int index)
{
    // Unlike insertion, the size itself is refused: three elements accept 0 to 2.
    if (index < 0 || static_cast<size_t>(index) >= _richElements.size())
    {
        AXLOGW("{}RichText::removeElement: index {} is outside the {} elements\n", index,
               _richElements.size());
        return;
    }
    // Taken out of the list before the release, so if that destroys the element the list no longer
    // points at it.
    RichElement* element = _richElements[static_cast<size_t>(index)];
    _richElements.erase(_richElements.begin() + index);
    element->release();
    _formatTextDirty = true;
}

void RichText::removeElement(RichElement* element)
{
    // Removes the first match only; an element listed twice keeps its second place and reference.
    // An element that is not listed is passed over without a log line.
    for (auto it = _richElements.begin(); it != _richElements.end(); ++it)
    {
        if (*it == element)
        {
            _richElements.erase(it);
            element->release();
            // The loop must stop here, because erase has invalidated the iterator.
            break;
        }
    }
    _formatTextDirty = true;
}

void RichText::removeAllElements()
{
    // Detached first: a release may destroy a custom node whose destructor reaches this widget.
    std::vector<RichElement*> elements;
    elements.swap(_richElements);
    for (RichElement* element : elements)
        element->release();
    _formatTextDirty = true;
}

// ---- Settings -----------------------------------------------------------------------------

Value& RichText::defaultSlot(std::string_view key)
{
    // Creates an empty value when the key is missing, so this is the way to write a setting. The
    // map needs an owned string as its key, hence the copy.
    return _defaults[std::string(key)];
}

float RichText::defaultFloat(std::string_view key, float fallback) const
{
    // Searches without inserting, unlike defaultSlot, so a read can be const and a missing key
    // stays missing.
    auto it = _defaults.find(key);
    return it == _defaults.end() ? fallback : it->second.asFloat();
}

int RichText::defaultInt(std::string_view key, int fallback) const
{
    auto it = _defaults.find(key);
    return it == _defaults.end() ? fallback : it->second.asInt();
}

std::string RichText::defaultString(std::string_view key) const
{
    auto it = _defaults.find(key);
    // A missing key reads as an empty string, which color3BWithString in turn reads as white.
    return it == _defaults.end() ? std::string() : it->second.asString();
}

void RichText::setWrapMode(int wrapMode)
{
    // The comparison uses the getter, so a missing key counts as per-word wrapping.
    if (getWrapMode() == wrapMode)
        return;
    defaultSlot(KEY_WRAP_MODE) = wrapMode;
    _formatTextDirty = true;
}

int RichText::getWrapMode() const
{
    return defaultInt(KEY_WRAP_MODE, WRAP_PER_WORD);
}

void RichText::setHorizontalAlignment(int alignment)
{
    if (getHorizontalAlignment() == alignment)
        return;
    defaultSlot(KEY_HORIZONTAL_ALIGNMENT) = alignment;
    _formatTextDirty = true;
}

int RichText::getHorizontalAlignment() const
{
    return defaultInt(KEY_HORIZONTAL_ALIGNMENT, static_cast<int>(HorizontalAlignment::LEFT));
}

void RichText::setVerticalAlignment(int alignment)
{
    if (getVerticalAlignment() == alignment)
        return;
    defaultSlot(KEY_VERTICAL_ALIGNMENT) = alignment;
    _formatTextDirty = true;
}

int RichText::getVerticalAlignment() const
{
    return defaultInt(KEY_VERTICAL_ALIGNMENT, static_cast<int>(VerticalAlignment::BOTTOM));
}

void RichText::setVerticalSpace(float space)
{
    defaultSlot(KEY_VERTICAL_SPACE) = space;
}

void RichText::setFontColor(std::string_view color)
{
    // Changes the setting only. Elements already listed keep their colour, and the new one enters
    // the mark-up when setString next wraps a different text.
    defaultSlot(KEY_FONT_COLOR_STRING) = color;
}

std::string RichText::getFontColor() const
{
    return defaultString(KEY_FONT_COLOR_STRING);
}

Color3B RichText::getFontColor3B() const
{
    return color3BWithString(getFontColor());
}

void RichText::setFontSize(float size)
{
    // Read back by setString for the size attribute; the size of existing elements does not
    // change.
    defaultSlot(KEY_FONT_SIZE) = size;
}

float RichText::getFontSize() const
{
    return defaultFloat(KEY_FONT_SIZE, 12.0f);
}

void RichText::setFontFace(std::string_view face)
{
    defaultSlot(KEY_FONT_FACE) = face;
}

std::string RichText::getFontFace() const
{
    return defaultString(KEY_FONT_FACE);
}

void RichText::setAnchorFontColor(std::string_view color)
{
    defaultSlot(KEY_ANCHOR_FONT_COLOR_STRING) = color;
}

std::string RichText::getAnchorFontColor()
{
    return defaultString(KEY_ANCHOR_FONT_COLOR_STRING);
}

Color3B RichText::getAnchorFontColor3B()
{
    return color3BWithString(getAnchorFontColor());
}

void RichText::setAnchorTextBold(bool enable)
{
    defaultSlot(KEY_ANCHOR_TEXT_BOLD) = enable;
}

bool RichText::isAnchorTextBoldEnabled()
{
    // Reads through defaultSlot, which may insert the key; that is why this getter is not const.
    return defaultSlot(KEY_ANCHOR_TEXT_BOLD).asBool();
}

void RichText::setAnchorTextItalic(bool enable)
{
    defaultSlot(KEY_ANCHOR_TEXT_ITALIC) = enable;
}

bool RichText::isAnchorTextItalicEnabled()
{
    return defaultSlot(KEY_ANCHOR_TEXT_ITALIC).asBool();
}

void RichText::setAnchorTextDel(bool enable)
{
    // Strikethrough and underline share this one value, so turning one on replaces the other.
    // Turning one off clears the value only if it is the one set: with underline on,
    // setAnchorTextDel(false) leaves the underline.
    Value& line = defaultSlot(KEY_ANCHOR_TEXT_LINE);
    if (enable)
        line = VALUE_TEXT_LINE_DEL;
    else if (line.asString() == VALUE_TEXT_LINE_DEL)
        line = VALUE_TEXT_LINE_NONE;
}

bool RichText::isAnchorTextDelEnabled()
{
    return defaultSlot(KEY_ANCHOR_TEXT_LINE).asString() == VALUE_TEXT_LINE_DEL;
}

void RichText::setAnchorTextUnderline(bool enable)
{
    // Works on the same slot as setAnchorTextDel, so both can never be on together.
    Value& line = defaultSlot(KEY_ANCHOR_TEXT_LINE);
    if (enable)
        line = VALUE_TEXT_LINE_UNDER;
    else if (line.asString() == VALUE_TEXT_LINE_UNDER)
        line = VALUE_TEXT_LINE_NONE;
}

bool RichText::isAnchorTextUnderlineEnabled()
{
    return defaultSlot(KEY_ANCHOR_TEXT_LINE).asString() == VALUE_TEXT_LINE_UNDER;
}

void RichText::setAnchorTextOutline(bool enable, const Color3B& outlineColor, int outlineSize)
{
    // Outline, shadow and glow share this one value, so the last one enabled wins. Disabling an
    // effect that is not the current one leaves the current one in place.
    Value& style = defaultSlot(KEY_ANCHOR_TEXT_STYLE);
    if (enable)
        style = VALUE_TEXT_STYLE_OUTLINE;
    else if (style.asString() == VALUE_TEXT_STYLE_OUTLINE)
        style = VALUE_TEXT_STYLE_NONE;
    // Stored even when the effect is being turned off, so the getters return the values of the
    // latest call whatever the state.
    defaultSlot(KEY_ANCHOR_TEXT_OUTLINE_COLOR) = stringWithColor3B(outlineColor);
    defaultSlot(KEY_ANCHOR_TEXT_OUTLINE_SIZE) = outlineSize;
}

bool RichText::isAnchorTextOutlineEnabled()
{
    return defaultSlot(KEY_ANCHOR_TEXT_STYLE).asString() == VALUE_TEXT_STYLE_OUTLINE;
}

Color3B RichText::getAnchorTextOutlineColor3B()
{
    auto it = _defaults.find(KEY_ANCHOR_TEXT_OUTLINE_COLOR);
    // Black stands in until setAnchorTextOutline or setDefaults has stored a colour, as the
    // constructor does not seed this key.
    return it == _defaults.end() ? Color3B(0, 0, 0) : color3BWithString(it->second.asString());
}

int RichText::getAnchorTextOutlineSize()
{
    // The fallback of -1 is the same as the default outline size of a text element.
    return defaultInt(KEY_ANCHOR_TEXT_OUTLINE_SIZE, -1);
}

void RichText::setAnchorTextShadow(bool enable, const Color3B& shadowColor, const Size& offset,
                                   int blurRadius)
{
    // Enabling the shadow ends an outline or glow, but their stored colours and sizes stay in the
    // map.
    Value& style = defaultSlot(KEY_ANCHOR_TEXT_STYLE);
    if (enable)
        style = VALUE_TEXT_STYLE_SHADOW;
    else if (style.asString() == VALUE_TEXT_STYLE_SHADOW)
        style = VALUE_TEXT_STYLE_NONE;
    defaultSlot(KEY_ANCHOR_TEXT_SHADOW_COLOR) = stringWithColor3B(shadowColor);
    // The map holds single values, so the offset is split over two keys and joined again in
    // getAnchorTextShadowOffset.
    defaultSlot(KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH) = offset.width;
    defaultSlot(KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT) = offset.height;
    defaultSlot(KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS) = blurRadius;
}

bool RichText::isAnchorTextShadowEnabled()
{
    return defaultSlot(KEY_ANCHOR_TEXT_STYLE).asString() == VALUE_TEXT_STYLE_SHADOW;
}

Color3B RichText::getAnchorTextShadowColor3B()
{
    auto it = _defaults.find(KEY_ANCHOR_TEXT_SHADOW_COLOR);
    return it == _defaults.end() ? Color3B(0, 0, 0) : color3BWithString(it->second.asString());
}

Vec2 RichText::getAnchorTextShadowOffset()
{
    // Each half falls back on its own: if only the width was given as 5, the result is (5, -2).
    return Vec2(defaultFloat(KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH, 2.0f),
                defaultFloat(KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT, -2.0f));
}

int RichText::getAnchorTextShadowBlurRadius()
{
    return defaultInt(KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS, 0);
}

void RichText::setAnchorTextGlow(bool enable, const Color3B& glowColor)
{
    // Same shared slot as outline and shadow: with a shadow on, setAnchorTextGlow(false) changes
    // only the stored glow colour.
    Value& style = defaultSlot(KEY_ANCHOR_TEXT_STYLE);
    if (enable)
        style = VALUE_TEXT_STYLE_GLOW;
    else if (style.asString() == VALUE_TEXT_STYLE_GLOW)
        style = VALUE_TEXT_STYLE_NONE;
    defaultSlot(KEY_ANCHOR_TEXT_GLOW_COLOR) = stringWithColor3B(glowColor);
}

bool RichText::isAnchorTextGlowEnabled()
{
    return defaultSlot(KEY_ANCHOR_TEXT_STYLE).asString() == VALUE_TEXT_STYLE_GLOW;
}

Color3B RichText::getAnchorTextGlowColor3B()
{
    auto it = _defaults.find(KEY_ANCHOR_TEXT_GLOW_COLOR);
    return it == _defaults.end() ? Color3B(0, 0, 0) : color3BWithString(it->second.asString());
}

void RichText::setDefaults(const ValueMap& defaults)
{
    // The type each setting is stored as, whatever type the caller's value had, so the typed
    // getters find what they expect.
    enum class Kind
    {
        Float,
        Int,
        String,
        Bool,
    };
    // Acts as the list of accepted keys: a key in the caller's map that is missing here is
    // ignored. A new setting needs a row here to be settable through setDefaults.
    static constexpr std::pair<std::string_view, Kind> keys[] = {
        {KEY_VERTICAL_SPACE, Kind::Float},
        {KEY_WRAP_MODE, Kind::Int},
        {KEY_HORIZONTAL_ALIGNMENT, Kind::Int},
        {KEY_VERTICAL_ALIGNMENT, Kind::Int},
        {KEY_FONT_COLOR_STRING, Kind::String},
        {KEY_FONT_SIZE, Kind::Float},
        {KEY_FONT_FACE, Kind::String},
        {KEY_ANCHOR_FONT_COLOR_STRING, Kind::String},
        {KEY_ANCHOR_TEXT_BOLD, Kind::Bool},
        {KEY_ANCHOR_TEXT_ITALIC, Kind::Bool},
        {KEY_ANCHOR_TEXT_LINE, Kind::String},
        {KEY_ANCHOR_TEXT_STYLE, Kind::String},
        {KEY_ANCHOR_TEXT_OUTLINE_COLOR, Kind::String},
        {KEY_ANCHOR_TEXT_OUTLINE_SIZE, Kind::Int},
        {KEY_ANCHOR_TEXT_SHADOW_COLOR, Kind::String},
        {KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH, Kind::Float},
        {KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT, Kind::Float},
        {KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS, Kind::Int},
        {KEY_ANCHOR_TEXT_GLOW_COLOR, Kind::String},
    };
    for (const auto& [key, kind] : keys)
    {
        // Keys the caller left out keep their current value, so a partial map changes only what it
        // names.
        auto it = defaults.find(key);
        if (it == defaults.end())
            continue;
        switch (kind)
        {
        case Kind::Float:
            defaultSlot(key) = it->second.asFloat();
            break;
        case Kind::Int:
            defaultSlot(key) = it->second.asInt();
            break;
        case Kind::String:
            defaultSlot(key) = it->second.asString();
            break;
        case Kind::Bool:
            defaultSlot(key) = it->second.asBool();
            break;
        }
    }
}

ValueMap RichText::getDefaults() const
{
    return ValueMap();
}

Color3B RichText::color3BWithString(std::string_view color) const
{
    // The leading byte is skipped whatever it is; channels that do not parse stay 0.
    const std::string text(color);
    unsigned int r = 0;
    unsigned int g = 0;
    unsigned int b = 0;
    unsigned int a = 0;
    // The length, leading byte included, picks the format: 4 for one digit per channel, 7 for two,
    // 9 for two with alpha.
    switch (color.size())
    {
    case 4:
        // Multiplying by 17 doubles the hex digit, so 0 to 15 spreads over 0 to 255. "#f80" reads
        // 15, 8 and 0 and gives 255, 136 and 0.
        std::sscanf(text.c_str(), "%*c%1x%1x%1x", &r, &g, &b);
        return Color3B(static_cast<uint8_t>(r * 17), static_cast<uint8_t>(g * 17),
                       static_cast<uint8_t>(b * 17));
    case 7:
        std::sscanf(text.c_str(), "%*c%2x%2x%2x", &r, &g, &b);
        return Color3B(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    case 9:
        // The alpha pair is read but dropped, as the result has no alpha: "#ff800040" gives 255,
        // 128 and 0.
        std::sscanf(text.c_str(), "%*c%2x%2x%2x%2x", &r, &g, &b, &a);
        return Color3B(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    // Any other length, the empty string included, gives white.
    default:
        return Color3B(255, 255, 255);
    }
}

std::string RichText::stringWithColor3B(const Color3B& color) const
{
    // Always two digits per channel, zero-padded, so the result has the 7 characters that
    // color3BWithString expects: (255, 8, 0) becomes "#ff0800" and reads back the same.
    return fmt::format("#{:02x}{:02x}{:02x}", static_cast<int>(color.r), static_cast<int>(color.g),
                       static_cast<int>(color.b));
}

std::string RichText::stringWithColor4B(const Color4B& color) const
{
    // Nine characters with alpha last. Reading it back with color3BWithString keeps the colour and
    // loses the alpha.
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", static_cast<int>(color.r), static_cast<int>(color.g),
                       static_cast<int>(color.b), static_cast<int>(color.a));
}

// ---- Links ----------------------------------------------------------------------------

void RichText::openUrl(std::string_view url)
{
    // A handler receives the link as it is, even when it is empty or of another scheme; the checks
    // below apply only to the path without a handler.
    if (_handleOpenUrl)
    {
        // The handler may destroy this widget, and with it the handler and the URL's owner.
        const OpenUrlHandler handler = _handleOpenUrl;
        const std::string target(url);
        handler(target);
        return;
    }
    if (url.empty())
        return;
    // Links come from mark-up that other players may write: only allowed schemes reach the
    // desktop's opener. The URL itself is not logged, as it may carry tokens.
    const std::string scheme = richTextUrlScheme(url);
    const auto& allowed = richTextOpenUrlSchemes();
    // A link without a scheme, such as a relative path, is dropped like one of a scheme that is
    // not listed. The match is on the whole name, so "http" in the list does not admit "https".
    if (scheme.empty() || std::find(allowed.begin(), allowed.end(), scheme) == allowed.end())
    {
        AXLOGW("{}RichText::openUrl: link of scheme \"{}\" dropped: not an allowed scheme\n", scheme);
        return;
    }
    // There may be no application object, in which case the link is dropped with a log line.
    Application* application = Application::getInstance();
    if (!application)
    {
        AXLOGW("{}RichText::openUrl: no application to open a link of scheme \"{}\"\n", scheme);
        return;
    }
    application->openURL(url);
}

} // namespace ui
} // namespace ax
