#pragma once

#include "engine/base/Color.h"
#include "engine/base/SAXParser.h"
#include "engine/base/Value.h"
#include "engine/base/Vec2.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ax
{
namespace ui
{

class RichElement;
class RichText;

// Reads rich-text mark-up for one parse and appends its elements to one rich text.
//
// - Open font tags stack their styles; every run of character data becomes one text
//   element styled by the whole stack, so nested effects add up.
// - What a tag means comes from a process-wide table; constructing a visitor rewrites the
//   twenty built-in tags and leaves tags registered under other names alone.
// - The rich text is not retained: the visitor lives only during one parse, on the main thread.
class MyXMLVisitor : public SAXDelegator
{
public:
    // The style of one open font tag; unset fields keep these values.
    struct Attributes
    {
        std::string face;
        std::string url;
        float fontSize = -1.0f;
        Color3B color;
        bool hasColor = false;
        bool bold = false;
        bool italics = false;
        // 0 none, 1 underline, 2 strike-through.
        int line = 0;
        // 0 none, 1 outline, 2 shadow, 3 glow.
        int effect = 0;
        Color3B outlineColor;
        int outlineSize = 0;
        Color3B shadowColor;
        Vec2 shadowOffset;
        int shadowBlurRadius = 0;
        Color3B glowColor;
        std::string id;
    };

    // Takes the tag's attributes (name to value, as strings) and returns the attribute map of
    // the tag's style (keys of RichText) and an element to append, or none.
    using VisitEnterHandler = std::function<std::pair<ValueMap, RichElement*>(const ValueMap& attributes)>;
    using VisitExitHandler = std::function<RichElement*()>;

    struct TagBehavior
    {
        bool isFontElement = false;
        VisitEnterHandler handleVisitEnter;
        VisitExitHandler handleVisitExit;
    };

    // Font sizes from mark-up are held to this magnitude, whatever the tag or the nesting
    // of relative sizes: chat chooses them, and each glyph's texture grows with the square.
    static constexpr float kMaxMarkupFontSize = 512.0f;

    explicit MyXMLVisitor(RichText* richText);
    ~MyXMLVisitor() override;

    // Registers or replaces the behaviour of one tag for every visitor.
    static void setTagDescription(std::string_view tag, bool isFontElement,
                                  VisitEnterHandler handleVisitEnter,
                                  VisitExitHandler handleVisitExit = nullptr);

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* s, size_t len) override;

    // The number part of a relative size: digits, an optional "." with at least one digit,
    // then "%" or "em" at the end. Nothing when the text is not of that form; the number part
    // may be empty ("em").
    struct RelativeSize
    {
        std::string_view number;
        bool percent = false;
    };
    static std::optional<RelativeSize> matchRelativeSize(std::string_view text);

private:
    Attributes styleFromMap(const ValueMap& map) const;
    void applyLinkRules(Attributes& style) const;
    float getFontSize() const;
    Color3B getColor() const;
    std::string getFace() const;
    std::string getURL() const;
    std::string getId() const;

    std::vector<Attributes> _fontElements;
    RichText* _richText;
    // One line a parse for the sizes held to the maximum.
    bool _heldSizeLogged = false;
};

} // namespace ui
} // namespace ax
