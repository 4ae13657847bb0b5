/*
 * Lets rich text tests look at both sides of formatting: the elements that went in and the
 * renderer nodes that came out. RichTextProbe reads the inherited element list, defaults, markup
 * and dirty flag directly. richTextLines works from outside on the widget's protected children,
 * and richTextLineTexts reduces its result to strings. Both read whatever children exist at the
 * moment of the call, so the text has to be formatted first.
 */
#pragma once

#include "engine/2d/Node.h"
#include "engine/fonts/Label.h"
#include "engine/ui/RichElement.h"
#include "engine/ui/RichText.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vorn::test
{

// A rich text whose elements, dictionary and dirty flag a test can read.
class RichTextProbe : public ax::ui::RichText
{
public:
    static RichTextProbe* create()
    {
        auto* widget = new RichTextProbe();
        widget->init();
        widget->autorelease();
        return widget;
    }

    const std::vector<ax::ui::RichElement*>& elements() const { return _richElements; }
    const ax::ValueMap& dictionary() const { return _defaults; }
    const std::string& markup() const { return _xmlText; }
    bool dirty() const { return _formatTextDirty; }
    void clean() { _formatTextDirty = false; }
    size_t restLayouts() const { return _restLayouts; }
    size_t splitLayouts() const { return _splitLayouts; }

    // Gives null both for an index past the end and for an element of another type, so one null
    // check in a test covers both.
    template <class T>
    T* element(size_t index) const
    {
        return index < _richElements.size() ? dynamic_cast<T*>(_richElements[index]) : nullptr;
    }
};

// Renderers of a formatted rich text, grouped into lines by their y position (top line first).
struct RichTextRenderer
{
    ax::Node* node;
    std::string text; // a label's string, else empty
};

inline std::vector<std::vector<RichTextRenderer>> richTextLines(ax::ui::RichText* widget)
{
    // The key is the exact float y, so only renderers at an identical height share a line.
    // std::greater puts the largest y, the top line, first.
    std::map<float, std::vector<RichTextRenderer>, std::greater<float>> byY;
    for (ax::Node* node : widget->getProtectedChildren())
    {
        auto* label = dynamic_cast<ax::Label*>(node);
        byY[node->getPositionY()].push_back({node, label ? label->getString() : std::string()});
    }
    std::vector<std::vector<RichTextRenderer>> lines;
    for (auto& [y, line] : byY)
    {
        // Sorting by x makes each line read left to right, whatever the order of the children.
        std::sort(line.begin(), line.end(),
                  [](const RichTextRenderer& a, const RichTextRenderer& b)
                  { return a.node->getPositionX() < b.node->getPositionX(); });
        lines.push_back(line);
    }
    return lines;
}

// The label strings of each line.
inline std::vector<std::vector<std::string>> richTextLineTexts(ax::ui::RichText* widget)
{
    std::vector<std::vector<std::string>> texts;
    for (const auto& line : richTextLines(widget))
    {
        texts.emplace_back();
        // A renderer that is not a label adds an empty string, so it still holds its place in the
        // line.
        for (const auto& renderer : line)
            texts.back().push_back(renderer.text);
    }
    return texts;
}

inline ax::Node* fixedNode(float width, float height)
{
    ax::Node* node = ax::Node::create();
    node->setContentSize(ax::Size(width, height));
    return node;
}

constexpr const char* kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

} // namespace vorn::test
