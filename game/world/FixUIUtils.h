#pragma once

namespace ax
{
class Node;
}

// Fits node trees loaded from the UI editor's layout files to the window. Stateless; main
// thread only. A null node, or one without the "__ui_layout" component, is left alone.
class FixUIUtils
{
public:
    // The node's direct children named "background" (centred) and "content" (laid out again)
    // take the visible size; other children and grandchildren are not touched.
    static void fixCSB(ax::Node* node);
    // Width or height stretching of the node's layout component, applied at once.
    static void stretchWidth(ax::Node* node);
    static void stretchHeight(ax::Node* node);
};
