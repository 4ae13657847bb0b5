/*
 * Gives widgets a set of stateless operations plus one process-wide flag that decides whether
 * doLayout does anything. The three seek methods differ only in the predicate they pass to a
 * shared recursive template. The substring goes through UTF-32 and back so that positions count
 * code points. The geometry methods work on plain values, and the screen conversion also reads the
 * frame, design size and scale from the director's GL view.
 */
#include "engine/ui/Helper.h"

#include "engine/2d/Node.h"
#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"
#include "engine/ui/LayoutComponent.h"
#include "engine/ui/Widget.h"

#include <string>

namespace ax
{
namespace ui
{

bool Helper::_activeLayout = true;

namespace
{

template <class Match>
Widget* helperSeekWidget(Widget* root, const Match& match)
{
    if (!root)
        return nullptr;
    if (match(root))
        return root;
    for (Node* child : root->getChildren())
    {
        // A child that is not a widget is skipped together with its subtree, so a widget hanging
        // below a plain node is not found.
        if (auto* widget = dynamic_cast<Widget*>(child))
        {
            if (Widget* found = helperSeekWidget(widget, match))
                return found;
        }
    }
    return nullptr;
}

} // namespace

Widget* Helper::seekWidgetByTag(Widget* root, int tag)
{
    return helperSeekWidget(root, [tag](Widget* w) { return w->getTag() == tag; });
}

Widget* Helper::seekWidgetByName(Widget* root, std::string_view name)
{
    return helperSeekWidget(root, [name](Widget* w) { return w->getName() == name; });
}

Widget* Helper::seekActionWidgetByActionTag(Widget* root, int tag)
{
    return helperSeekWidget(root, [tag](Widget* w) { return w->getActionTag() == tag; });
}

std::string Helper::getSubStringOfUTF8String(std::string_view text, std::string::size_type start,
                                             std::string::size_type length)
{
    std::u32string utf32;
    if (!StringUtils::UTF8ToUTF32(text, utf32))
    {
        AXLOGE("{}Can't convert string to UTF-32: {}\n", text);
        return "";
    }
    // A start equal to the length passes and gives an empty string; a larger one would make substr
    // throw std::out_of_range.
    if (start > utf32.size())
    {
        AXLOGE("{}'start' is out of range: {}, {}\n", start, text);
        return "";
    }
    std::string result;
    // Positions are code points here, not bytes: start 1 and length 2 of "héllo" give "él", which
    // is three bytes of UTF-8.
    if (!StringUtils::UTF32ToUTF8(std::u32string_view(utf32).substr(start, length), result))
    {
        AXLOGE("{}Can't convert internal UTF-32 string to UTF-8: {}\n", text);
        return "";
    }
    return result;
}

void Helper::doLayout(Node* rootNode)
{
    if (!_activeLayout || !rootNode)
        return;
    // A refresh may reshape the child list: walk a retained copy.
    std::vector<Node*> children = rootNode->getChildren();
    for (Node* child : children)
        child->retain();
    for (Node* child : children)
    {
        if (auto* component =
                dynamic_cast<LayoutComponent*>(child->getComponent(LayoutComponent::kComponentName)))
            component->refreshLayout();
    }
    // Balances the retains above, and comes after the whole walk because a refresh may drop a
    // child that is still to be visited.
    for (Node* child : children)
        child->release();
}

// Each axis is handled apart. A 20-wide inset on a 10-wide texture becomes x 5, width 1; on a
// texture of width 0 it becomes x 0, width 0. An inset as wide as the texture is kept.
Rect Helper::restrictCapInsetRect(const Rect& capInsets, const Size& textureSize)
{
    float x = capInsets.origin.x;
    float y = capInsets.origin.y;
    float width = capInsets.size.width;
    float height = capInsets.size.height;
    if (textureSize.width < width)
    {
        x = textureSize.width / 2.0f;
        width = textureSize.width > 0.0f ? 1.0f : 0.0f;
    }
    if (textureSize.height < height)
    {
        y = textureSize.height / 2.0f;
        height = textureSize.height > 0.0f ? 1.0f : 0.0f;
    }
    return Rect(x, y, width, height);
}

Rect Helper::convertBoundingBoxToScreen(Node* node)
{
    if (!node)
        return Rect();
    Director* director = node->getDirector() ? node->getDirector() : Director::getInstance();
    GLView* view = director ? director->getGLView() : nullptr;
    if (!view)
    {
        AXLOGW("{}Helper::convertBoundingBoxToScreen: no GL view\n");
        return Rect();
    }
    const Size frameSize = view->getFrameSize();
    const Size designSize = view->getDesignResolutionSize();
    const float scaleX = view->getScaleX();
    const float scaleY = view->getScaleY();
    const Size& size = node->getContentSize();
    const Vec2 leftBottom = node->convertToWorldSpace(Vec2(0.0f, 0.0f));
    const Vec2 rightTop = node->convertToWorldSpace(Vec2(size.width, size.height));
    // World y grows upward and window y downward, so the top edge comes from rightTop.y,
    // subtracted. With a frame of 800x600, a design size of 400x300 and scale 2, a 100x50 node at
    // the world origin gives x 0, y 300 - (50 - 150) * 2 = 500, width 200, height 100.
    return Rect(frameSize.width / 2.0f + (leftBottom.x - designSize.width / 2.0f) * scaleX,
                frameSize.height / 2.0f - (rightTop.y - designSize.height / 2.0f) * scaleY,
                (rightTop.x - leftBottom.x) * scaleX, (rightTop.y - leftBottom.y) * scaleY);
}

} // namespace ui
} // namespace ax
