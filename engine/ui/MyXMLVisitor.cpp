/*
 * Turns parsed markup into rich text elements. startElement looks the tag up in a shared table,
 * runs its enter handler on the attributes and, for font tags, pushes the resulting style on a
 * stack; endElement pops it and may append a closing element. textHandler and the getters read
 * that stack from the top down, so an inner tag overrides an outer one and inherits what it leaves
 * unset. The built-in handlers only return a style map or an element: styleFromMap translates the
 * map, and the visitor appends the element to the rich text.
 */
#include "engine/ui/MyXMLVisitor.h"

#include "engine/base/HashLookup.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "engine/ui/RichElement.h"
#include "engine/ui/RichText.h"

#include <tsl/robin_map.h>

#include <array>
#include <cmath>

namespace ax
{
namespace ui
{

namespace
{
using MarkupTagTable =
    tsl::robin_map<std::string, MyXMLVisitor::TagBehavior, hlookup::string_hash, hlookup::equal_to>;

// Shared by every visitor and every rich text of the process (main thread only).
MarkupTagTable& markupTagTable()
{
    static MarkupTagTable table;
    return table;
}

// Returns null for a missing key. The pointer refers into the map, so it holds only as long as
// that entry does.
const Value* markupFind(const ValueMap& map, std::string_view key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Copies the attribute, when the tag has it, into the style map under the key.
void markupCopy(const ValueMap& attributes, std::string_view name, ValueMap& style, std::string_view key)
{
    // A missing attribute leaves the key out altogether, which styleFromMap reads as "not set
    // here" and the getters then inherit from an outer tag.
    if (const Value* value = markupFind(attributes, name))
        style[std::string(key)] = value->asString();
}

// The integer value of the leading digits before a trailing "%" ("12.5%" gives 12).
int markupPercentDigits(std::string_view text)
{
    int value = 0;
    for (char c : text)
    {
        // Digits are taken only while the value is below 100000000, so the largest result is
        // 99999999 * 10 + 9 = 999999999, which fits a 32-bit int. Text that does not start with a
        // digit gives 0.
        if (c < '0' || c > '9')
            break;
        // Long digit runs saturate instead of overflowing.
        if (value < 100000000)
            value = value * 10 + (c - '0');
    }
    return value;
}

// The "img" tag: an image element, or none without a source.
std::pair<ValueMap, RichElement*> markupImage(const ValueMap& attributes)
{
    std::string src;
    // -1 stands for "not given": only sizes of 0 or more are passed to the image below.
    int height = -1;
    int width = -1;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    Widget::TextureResType type = Widget::TextureResType::LOCAL;

    if (const Value* value = markupFind(attributes, "src"))
        src = value->asString();
    if (const Value* value = markupFind(attributes, "height"))
    {
        // A percentage becomes a scale and leaves the pixel size unset: "50%" gives scaleY 0.5
        // with height still -1, while "50" gives height 50 and scaleY 1.
        const std::string text = value->asString();
        if (!text.empty() && text.back() == '%')
            scaleY = static_cast<float>(markupPercentDigits(text)) / 100.0f;
        else
            height = value->asInt();
    }
    if (const Value* value = markupFind(attributes, "width"))
    {
        const std::string text = value->asString();
        if (!text.empty() && text.back() == '%')
            scaleX = static_cast<float>(markupPercentDigits(text)) / 100.0f;
        else
            width = value->asInt();
    }
    // The order of these reads sets the priority: scaleX and scaleY replace a scale that came from
    // a percentage, and a plain scale replaces both.
    if (const Value* value = markupFind(attributes, "scaleX"))
        scaleX = value->asFloat();
    if (const Value* value = markupFind(attributes, "scaleY"))
        scaleY = value->asFloat();
    if (const Value* value = markupFind(attributes, "scale"))
        scaleX = scaleY = value->asFloat();
    if (const Value* value = markupFind(attributes, "type"))
        type = value->asInt() != 0 ? Widget::TextureResType::PLIST : Widget::TextureResType::LOCAL;

    // Without an element startElement appends nothing, so the tag leaves no trace in the text.
    if (src.empty())
        return {ValueMap(), nullptr};
    RichElementImage* image = RichElementImage::create(0, Color3B(255, 255, 255), 255, src, "", type);
    if (!image)
        return {ValueMap(), nullptr};
    if (width >= 0)
        image->setWidth(width);
    if (height >= 0)
        image->setHeight(height);
    image->setScaleX(scaleX);
    image->setScaleY(scaleY);
    if (const Value* value = markupFind(attributes, "id"))
        image->setId(value->asString());
    return {ValueMap(), image};
}

// Shared by the "font" and "p" tags. Values stay as text here; styleFromMap resolves relative
// sizes and colors because it can see the surrounding styles.
ValueMap markupFontStyle(const ValueMap& attributes)
{
    ValueMap style;
    markupCopy(attributes, "size", style, RichText::KEY_FONT_SIZE);
    markupCopy(attributes, "color", style, RichText::KEY_FONT_COLOR_STRING);
    markupCopy(attributes, "face", style, RichText::KEY_FONT_FACE);
    return style;
}

// Exit handler of "p" and the headings. endElement appends its result as it is, so this line break
// stays white, unlike one returned by an enter handler, which startElement recolors.
RichElement* markupParagraphEnd()
{
    return RichElementNewLine::create(0, 2, Color3B(255, 255, 255), 255);
}

// One style key set to a constant value, for the tags that read no attribute.
template <class T>
MyXMLVisitor::VisitEnterHandler markupFlag(std::string_view key, T value)
{
    // The closure keeps a view of the key and lives in the shared table, so the key must be a
    // constant that lasts as long as the table. styleFromMap checks the bold, italic, small and
    // big keys for presence only; for the line key it also reads the value.
    return [key, value](const ValueMap&) -> std::pair<ValueMap, RichElement*>
    {
        ValueMap style;
        style[std::string(key)] = Value(value);
        return {std::move(style), nullptr};
    };
}

void markupRegisterBuiltInTags()
{
    // The second argument tells whether the tag pushes a style level. It is false for "img" and
    // "br", which only produce an element, so any style map they returned would be ignored.
    MyXMLVisitor::setTagDescription("font", true,
                                    [](const ValueMap& attributes) -> std::pair<ValueMap, RichElement*> {
                                        return {markupFontStyle(attributes), nullptr};
                                    });
    MyXMLVisitor::setTagDescription("b", true, markupFlag(RichText::KEY_TEXT_BOLD, true));
    MyXMLVisitor::setTagDescription("i", true, markupFlag(RichText::KEY_TEXT_ITALIC, true));
    MyXMLVisitor::setTagDescription("del", true,
                                    markupFlag(RichText::KEY_TEXT_LINE, RichText::VALUE_TEXT_LINE_DEL));
    MyXMLVisitor::setTagDescription("u", true,
                                    markupFlag(RichText::KEY_TEXT_LINE, RichText::VALUE_TEXT_LINE_UNDER));
    MyXMLVisitor::setTagDescription("small", true, markupFlag(RichText::KEY_FONT_SMALL, true));
    MyXMLVisitor::setTagDescription("big", true, markupFlag(RichText::KEY_FONT_BIG, true));
    MyXMLVisitor::setTagDescription("img", false, markupImage);
    MyXMLVisitor::setTagDescription("a", true,
                                    [](const ValueMap& attributes) -> std::pair<ValueMap, RichElement*>
                                    {
                                        ValueMap style;
                                        markupCopy(attributes, "href", style, RichText::KEY_URL);
                                        markupCopy(attributes, "id", style, RichText::KEY_ID);
                                        return {std::move(style), nullptr};
                                    });
    MyXMLVisitor::setTagDescription(
        "br", false,
        [](const ValueMap&) -> std::pair<ValueMap, RichElement*> {
            return {ValueMap(), RichElementNewLine::create(0, Color3B(255, 255, 255), 255)};
        });
    MyXMLVisitor::setTagDescription(
        "p", true,
        [](const ValueMap& attributes) -> std::pair<ValueMap, RichElement*>
        {
            ValueMap style = markupFontStyle(attributes);
            markupCopy(attributes, "id", style, RichText::KEY_ID);
            return {std::move(style), nullptr};
        },
        markupParagraphEnd);

    // Sizes in em multiply the surrounding font size: with the default of 12, "h1" gives 24 and
    // "h2" gives 21.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> headings = {{
        {"h1", "2em"},
        {"h2", "1.75em"},
        {"h3", "1.5em"},
        {"h4", "1.25em"},
        {"h5", "1.125em"},
        {"h6", "1em"},
    }};
    for (const auto& [tag, defaultSize] : headings)
    {
        // The handler copies this view and outlives the loop. That works because the view refers
        // to a string literal, which lasts for the whole run.
        const std::string_view size = defaultSize;
        MyXMLVisitor::setTagDescription(
            tag, true,
            [size](const ValueMap& attributes) -> std::pair<ValueMap, RichElement*>
            {
                ValueMap style;
                // A size attribute replaces the heading's default; the two are not multiplied
                // together.
                if (const Value* value = markupFind(attributes, "size"))
                    style[std::string(RichText::KEY_FONT_SIZE)] = value->asString();
                else
                    style[std::string(RichText::KEY_FONT_SIZE)] = Value(size);
                markupCopy(attributes, "color", style, RichText::KEY_FONT_COLOR_STRING);
                markupCopy(attributes, "face", style, RichText::KEY_FONT_FACE);
                style[std::string(RichText::KEY_TEXT_BOLD)] = Value(true);
                markupCopy(attributes, "id", style, RichText::KEY_ID);
                return {std::move(style), nullptr};
            },
            markupParagraphEnd);
    }

    MyXMLVisitor::setTagDescription(
        "outline", true,
        [](const ValueMap& attributes) -> std::pair<ValueMap, RichElement*>
        {
            ValueMap style;
            // The style key is set even without attributes, so a bare tag still turns the effect
            // on with the default settings of the style level.
            style[std::string(RichText::KEY_TEXT_STYLE)] = Value(RichText::VALUE_TEXT_STYLE_OUTLINE);
            markupCopy(attributes, "color", style, RichText::KEY_TEXT_OUTLINE_COLOR);
            markupCopy(attributes, "size", style, RichText::KEY_TEXT_OUTLINE_SIZE);
            return {std::move(style), nullptr};
        });
    MyXMLVisitor::setTagDescription(
        "shadow", true,
        [](const ValueMap& attributes) -> std::pair<ValueMap, RichElement*>
        {
            ValueMap style;
            style[std::string(RichText::KEY_TEXT_STYLE)] = Value(RichText::VALUE_TEXT_STYLE_SHADOW);
            markupCopy(attributes, "color", style, RichText::KEY_TEXT_SHADOW_COLOR);
            // styleFromMap uses the offset only when both parts are present. With one of them
            // alone the default offset stays.
            markupCopy(attributes, "offsetWidth", style, RichText::KEY_TEXT_SHADOW_OFFSET_WIDTH);
            markupCopy(attributes, "offsetHeight", style, RichText::KEY_TEXT_SHADOW_OFFSET_HEIGHT);
            markupCopy(attributes, "blurRadius", style, RichText::KEY_TEXT_SHADOW_BLUR_RADIUS);
            return {std::move(style), nullptr};
        });
    MyXMLVisitor::setTagDescription("glow", true,
                                    [](const ValueMap& attributes) -> std::pair<ValueMap, RichElement*>
                                    {
                                        ValueMap style;
                                        style[std::string(RichText::KEY_TEXT_STYLE)] =
                                            Value(RichText::VALUE_TEXT_STYLE_GLOW);
                                        markupCopy(attributes, "color", style, RichText::KEY_TEXT_GLOW_COLOR);
                                        return {std::move(style), nullptr};
                                    });
}

bool markupIsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

MyXMLVisitor::MyXMLVisitor(RichText* richText) : _richText(richText)
{
    // Runs for every visitor. Entries are replaced by name, so the table does not grow, and a
    // built-in name gets its built-in behavior again.
    markupRegisterBuiltInTags();
}

MyXMLVisitor::~MyXMLVisitor() = default;

void MyXMLVisitor::setTagDescription(std::string_view tag, bool isFontElement,
                                     VisitEnterHandler handleVisitEnter, VisitExitHandler handleVisitExit)
{
    // Registering a tag that is already known replaces its whole behavior, including an exit
    // handler that the new call leaves out.
    TagBehavior behavior;
    behavior.isFontElement = isFontElement;
    behavior.handleVisitEnter = std::move(handleVisitEnter);
    behavior.handleVisitExit = std::move(handleVisitExit);
    markupTagTable()[std::string(tag)] = std::move(behavior);
}

// The same language as the pattern ([0-9]*(?:\.[0-9]+)?)(%|em)$ matched as a whole, in one
// pass: a pattern engine that recurses per character overflows the stack on long sizes.
std::optional<MyXMLVisitor::RelativeSize> MyXMLVisitor::matchRelativeSize(std::string_view text)
{
    RelativeSize result;
    std::string_view unit;
    // The number is what remains once the unit is removed: "12.5em" gives "12.5" and "80%" gives
    // "80" with percent set.
    if (text.size() >= 1 && text.back() == '%')
    {
        result.percent = true;
        unit = text.substr(0, text.size() - 1);
    }
    else if (text.size() >= 2 && text.substr(text.size() - 2) == "em")
        unit = text.substr(0, text.size() - 2);
    else
        return std::nullopt;

    // Digits before the point are optional, so ".5em" passes. A bare "em" or "%" passes as well,
    // with an empty number that the caller has to check for.
    size_t i = 0;
    while (i < unit.size() && markupIsDigit(unit[i]))
        ++i;
    if (i < unit.size())
    {
        if (unit[i] != '.')
            return std::nullopt;
        size_t fraction = i + 1;
        size_t j = fraction;
        while (j < unit.size() && markupIsDigit(unit[j]))
            ++j;
        // A point needs at least one digit after it and nothing beyond those digits: "5.%" and
        // "1.5x%" are both refused.
        if (j == fraction || j != unit.size())
            return std::nullopt;
    }
    // This is a view into the caller's text, so that text must outlive the result.
    result.number = unit;
    return result;
}

float MyXMLVisitor::getFontSize() const
{
    // -1 marks a level that sets no size. With levels of 20, -1 and -1 from the outside in, the
    // answer is 20; with no size at all it is 12.
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it)
        if (it->fontSize != -1.0f)
            return it->fontSize;
    return 12.0f;
}

Color3B MyXMLVisitor::getColor() const
{
    // A separate flag marks whether a level has a color, since white, the fallback, is also a
    // color a tag may ask for.
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it)
        if (it->hasColor)
            return it->color;
    return Color3B(255, 255, 255);
}

std::string MyXMLVisitor::getFace() const
{
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it)
        if (!it->face.empty())
            return it->face;
    return "fonts/Marker Felt.ttf";
}

std::string MyXMLVisitor::getURL() const
{
    // The innermost link that has an address wins, so text in a bold tag inside a link still
    // belongs to that link.
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it)
        if (!it->url.empty())
            return it->url;
    return "";
}

std::string MyXMLVisitor::getId() const
{
    // An id also reaches the text in nested tags, until one of them brings its own.
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it)
        if (!it->id.empty())
            return it->id;
    return "";
}

// Puts the rich text's link settings on one style level. The color is always replaced, while the
// switches only add: one that is off leaves what the map had set.
void MyXMLVisitor::applyLinkRules(Attributes& style) const
{
    style.color = _richText->getAnchorFontColor3B();
    style.hasColor = true;
    if (_richText->isAnchorTextBoldEnabled())
        style.bold = true;
    if (_richText->isAnchorTextItalicEnabled())
        style.italics = true;
    // One level holds a single line kind, 1 for underline and 2 for strikethrough. With both
    // switches on, the strikethrough stays because it is set last.
    if (_richText->isAnchorTextUnderlineEnabled())
        style.line = 1;
    if (_richText->isAnchorTextDelEnabled())
        style.line = 2;
    // A level likewise holds one effect: 1 outline, 2 shadow, 3 glow. The last enabled one wins,
    // so a link with both outline and glow shows the glow.
    if (_richText->isAnchorTextOutlineEnabled())
    {
        style.effect = 1;
        style.outlineColor = _richText->getAnchorTextOutlineColor3B();
        style.outlineSize = _richText->getAnchorTextOutlineSize();
    }
    if (_richText->isAnchorTextShadowEnabled())
    {
        style.effect = 2;
        style.shadowColor = _richText->getAnchorTextShadowColor3B();
        style.shadowOffset = _richText->getAnchorTextShadowOffset();
        style.shadowBlurRadius = _richText->getAnchorTextShadowBlurRadius();
    }
    if (_richText->isAnchorTextGlowEnabled())
    {
        style.effect = 3;
        style.glowColor = _richText->getAnchorTextGlowColor3B();
    }
}

// Builds one style level from a handler's map. It must run before that level is pushed, because
// getFontSize has to return the surrounding size as the base for relative sizes.
MyXMLVisitor::Attributes MyXMLVisitor::styleFromMap(const ValueMap& map) const
{
    Attributes style;
    if (const Value* value = markupFind(map, RichText::KEY_FONT_SIZE))
    {
        const std::string text = value->asString();
        const auto relative = matchRelativeSize(text);
        // With a surrounding size of 20, "1.5em" and "150%" both give 30. Text that is not
        // relative, or that has a unit without a number, is read as an absolute size below.
        if (relative && !relative->number.empty())
        {
            // The view ends before the unit and has no terminator of its own, so it is copied to
            // get a C string.
            const std::string number(relative->number);
            float size = getFontSize() * static_cast<float>(utils::atof(number.c_str()));
            if (relative->percent)
                size /= 100.0f;
            style.fontSize = size;
        }
        else
            style.fontSize = static_cast<float>(utils::atof(text.c_str()));
    }
    // Small and big scale the surrounding size, not a size from the same map: inside 20 they give
    // 16 and 25. Nested tags compound, so small within small gives 12.8.
    if (markupFind(map, RichText::KEY_FONT_SMALL))
        style.fontSize = getFontSize() * 0.8f;
    if (markupFind(map, RichText::KEY_FONT_BIG))
        style.fontSize = getFontSize() * 1.25f;
    if (const Value* value = markupFind(map, RichText::KEY_FONT_COLOR_STRING))
    {
        style.color = _richText->color3BWithString(value->asString());
        style.hasColor = true;
    }
    if (const Value* value = markupFind(map, RichText::KEY_FONT_FACE))
        style.face = value->asString();
    if (markupFind(map, RichText::KEY_TEXT_BOLD))
        style.bold = true;
    if (markupFind(map, RichText::KEY_TEXT_ITALIC))
        style.italics = true;
    if (const Value* value = markupFind(map, RichText::KEY_TEXT_LINE))
    {
        const std::string line = value->asString();
        if (line == RichText::VALUE_TEXT_LINE_DEL)
            style.line = 2;
        else if (line == RichText::VALUE_TEXT_LINE_UNDER)
            style.line = 1;
    }

    const Value* url = markupFind(map, RichText::KEY_URL);
    // The presence of the key decides, not its content. An empty address still gets the link look,
    // but getURL skips it and the text is not flagged as a link.
    if (url)
    {
        style.url = url->asString();
        applyLinkRules(style);
    }
    if (const Value* value = markupFind(map, RichText::KEY_TEXT_STYLE))
    {
        const std::string textStyle = value->asString();
        if (textStyle == RichText::VALUE_TEXT_STYLE_OUTLINE)
        {
            style.effect = 1;
            // Settings missing from the map keep the defaults of the style level. They are not
            // taken from an outer tag with the same effect.
            if (const Value* color = markupFind(map, RichText::KEY_TEXT_OUTLINE_COLOR))
                style.outlineColor = _richText->color3BWithString(color->asString());
            if (const Value* size = markupFind(map, RichText::KEY_TEXT_OUTLINE_SIZE))
                style.outlineSize = size->asInt();
        }
        else if (textStyle == RichText::VALUE_TEXT_STYLE_SHADOW)
        {
            style.effect = 2;
            if (const Value* color = markupFind(map, RichText::KEY_TEXT_SHADOW_COLOR))
                style.shadowColor = _richText->color3BWithString(color->asString());
            const Value* width = markupFind(map, RichText::KEY_TEXT_SHADOW_OFFSET_WIDTH);
            const Value* height = markupFind(map, RichText::KEY_TEXT_SHADOW_OFFSET_HEIGHT);
            if (width && height)
                style.shadowOffset = Vec2(width->asFloat(), height->asFloat());
            if (const Value* blur = markupFind(map, RichText::KEY_TEXT_SHADOW_BLUR_RADIUS))
                style.shadowBlurRadius = blur->asInt();
        }
        else if (textStyle == RichText::VALUE_TEXT_STYLE_GLOW)
        {
            style.effect = 3;
            if (const Value* color = markupFind(map, RichText::KEY_TEXT_GLOW_COLOR))
                style.glowColor = _richText->color3BWithString(color->asString());
        }
    }
    // A link's own settings win over a style given in the same map.
    if (url)
        applyLinkRules(style);
    if (const Value* value = markupFind(map, RichText::KEY_ID))
        style.id = value->asString();
    return style;
}

void MyXMLVisitor::startElement(void* /*ctx*/, const char* elementName, const char** atts)
{
    const MarkupTagTable& table = markupTagTable();
    auto it = table.find(std::string_view(elementName));
    // Unknown tags are skipped without an error. Text inside them still reaches textHandler and
    // takes the surrounding style.
    if (it == table.end() || !it->second.handleVisitEnter)
        return;
    // A handler may register tags itself, which can move the table's entries.
    const bool isFontElement = it->second.isFontElement;
    const VisitEnterHandler enter = it->second.handleVisitEnter;

    ValueMap attributes;
    // The list alternates names and values and ends at a null name. The list itself may be null,
    // and if a name comes twice the last value is kept.
    for (const char** att = atts; att && att[0]; att += 2)
    {
        if (att[1])
            attributes[att[0]] = Value(att[1]);
    }
    auto [style, element] = enter(attributes);

    if (isFontElement)
    {
        // One level is pushed even when the style map is empty, because endElement pops one for
        // each closing tag of this kind.
        Attributes fontStyle = styleFromMap(style);
        // Relative sizes multiply with each nested tag: ten nested 2em headings would turn 12 into
        // 12288. Limiting every level before it is pushed also bounds the base of the next one.
        if (std::fabs(fontStyle.fontSize) > kMaxMarkupFontSize)
        {
            // The sign is kept, so a large negative size is held at the negative limit.
            const float held = std::copysign(kMaxMarkupFontSize, fontStyle.fontSize);
            // The flag keeps markup with many oversized tags from filling the log; only the first
            // one is reported.
            if (!_heldSizeLogged)
            {
                _heldSizeLogged = true;
                AXLOGW("{}RichText: <{}> font size {} held to {}\n", elementName, fontStyle.fontSize, held);
            }
            fontStyle.fontSize = held;
        }
        _fontElements.push_back(std::move(fontStyle));
    }

    if (!element)
        return;
    // The tag's own style is already on the stack, so the color and link read here include it.
    // Elements of other types are appended with the look their handler gave them.
    if (element->equalType(RichElement::Type::IMAGE))
    {
        auto* image = static_cast<RichElementImage*>(element);
        image->setColor(getColor());
        image->setUrl(getURL());
    }
    else if (element->equalType(RichElement::Type::NEWLINE))
        element->setColor(getColor());
    _richText->pushBackElement(element);
}

void MyXMLVisitor::endElement(void* /*ctx*/, const char* elementName)
{
    const MarkupTagTable& table = markupTagTable();
    auto it = table.find(std::string_view(elementName));
    if (it == table.end())
        return;
    // Copied for the same reason as in startElement: the handler may register tags and so move the
    // entry it came from.
    const VisitExitHandler exit = it->second.handleVisitExit;
    // This mirrors the push condition in startElement: a font tag without an enter handler pushed
    // nothing, so popping for it would remove an outer tag's style.
    if (it->second.isFontElement && it->second.handleVisitEnter && !_fontElements.empty())
        _fontElements.pop_back();
    if (!exit)
        return;
    // The tag's style is gone by now, so the closing element comes after it in the text and is not
    // affected by it.
    if (RichElement* element = exit())
        _richText->pushBackElement(element);
}

void MyXMLVisitor::textHandler(void* /*ctx*/, const char* str, size_t len)
{
    uint32_t flags = 0;
    Color3B outlineColor(255, 255, 255);
    // These values are passed along when no level on the stack has the effect; the flags tell
    // which effects are on.
    int outlineSize = -1;
    Color3B shadowColor(0, 0, 0);
    Vec2 shadowOffset(2.0f, -2.0f);
    int shadowBlurRadius = 0;
    Color3B glowColor(255, 255, 255);
    bool outlineFound = false;
    bool shadowFound = false;
    bool glowFound = false;
    // From the top down, so each effect takes its settings from the topmost tag that has it.
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it)
    {
        // Flags add up over the whole stack: italic text inside a bold tag gets both. Underline
        // and strikethrough can also meet this way when they come from different levels.
        if (it->italics)
            flags |= RichElementText::ITALICS_FLAG;
        if (it->bold)
            flags |= RichElementText::BOLD_FLAG;
        if (it->line == 1)
            flags |= RichElementText::UNDERLINE_FLAG;
        if (it->line == 2)
            flags |= RichElementText::STRIKETHROUGH_FLAG;
        // Each kind of effect is taken once, together with all its settings. With a red outline
        // tag around a blue one the text is outlined in blue, and a shadow from a third tag is
        // still added.
        if (it->effect == 1 && !outlineFound)
        {
            outlineFound = true;
            flags |= RichElementText::OUTLINE_FLAG;
            outlineColor = it->outlineColor;
            outlineSize = it->outlineSize;
        }
        if (it->effect == 2 && !shadowFound)
        {
            shadowFound = true;
            flags |= RichElementText::SHADOW_FLAG;
            shadowColor = it->shadowColor;
            shadowOffset = it->shadowOffset;
            shadowBlurRadius = it->shadowBlurRadius;
        }
        if (it->effect == 3 && !glowFound)
        {
            glowFound = true;
            flags |= RichElementText::GLOW_FLAG;
            glowColor = it->glowColor;
        }
    }
    const std::string url = getURL();
    if (!url.empty())
        flags |= RichElementText::URL_FLAG;

    // The text is passed with its length, so it needs no terminator. Outside any tag it gets size
    // 12, white and the default face.
    RichElementText* element = RichElementText::create(
        0, getColor(), 255, std::string_view(str, len), getFace(), getFontSize(), flags, url, outlineColor,
        outlineSize, shadowColor, shadowOffset, shadowBlurRadius, glowColor, getId());
    if (element)
        _richText->pushBackElement(element);
}

} // namespace ui
} // namespace ax
