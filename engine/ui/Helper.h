#pragma once

#include "engine/base/Geometry.h"

#include <string>
#include <string_view>

namespace ax
{

class Node;

namespace ui
{

class Widget;

// Class operations shared by the widgets: searches of a widget tree, a UTF-8 substring, the
// clamping of nine-slice cap insets, a node's box in window pixels, and the switch of the
// component layout system.
class Helper
{
public:
    // Depth-first, child order, through widget children only; root itself is tested first.
    static Widget* seekWidgetByTag(Widget* root, int tag);
    static Widget* seekWidgetByName(Widget* root, std::string_view name);
    static Widget* seekActionWidgetByActionTag(Widget* root, int tag);

    // At most length characters (code points) from character start; empty, with one error
    // line, for text that is not UTF-8 or a start beyond the end.
    static std::string getSubStringOfUTF8String(std::string_view text, std::string::size_type start,
                                                std::string::size_type length);

    // Re-applies the layout component of every child of node; nothing while the layout
    // system is switched off.
    static void doLayout(Node* rootNode);
    static void changeLayoutSystemActiveState(bool active) { _activeLayout = active; }
    static bool isLayoutSystemActive() { return _activeLayout; }

    // Cap insets wider (higher) than the texture shrink to a 1-point centre column (row).
    static Rect restrictCapInsetRect(const Rect& capInsets, const Size& textureSize);

    // The node's box in window pixels, origin at the top left of the window.
    static Rect convertBoundingBoxToScreen(Node* node);

private:
    static bool _activeLayout;
};

} // namespace ui
} // namespace ax
