/*
 * Ties a node's position and size to its parent's size, one axis at a time, by rules held in a
 * component on that node. The calls that move or resize the owner also record the outcome as
 * fractions of the parent and as margins to its sides. refreshLayout runs the other way: it
 * rebuilds position and size from those records, as the edge, percent and stretch flags direct,
 * then passes the layout on below the owner. An edge or flag change moves nothing by itself and
 * shows at the next refresh. Without a parent there is nothing to measure against, so values go to
 * the owner unchanged and the records stay as they were.
 */
#include "engine/ui/LayoutComponent.h"

#include "engine/2d/Node.h"
#include "engine/ui/Helper.h"
#include "engine/ui/PageView.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace ax
{
namespace ui
{

namespace
{
// What a component on no node answers for the owner's anchor, position and size.
const Vec2 layoutNoPoint;
const Size layoutNoSize;
} // namespace

LayoutComponent::LayoutComponent()
{
    _name = kComponentName;
}

bool LayoutComponent::init()
{
    if (!Component::init())
        return false;
    _name = kComponentName;
    return true;
}

// The result is autoreleased, so a caller that keeps it must retain it or add it to a node.
LayoutComponent* LayoutComponent::create()
{
    auto* component = new LayoutComponent();
    if (!component->init())
    {
        delete component;
        return nullptr;
    }
    component->autorelease();
    return component;
}

// Safe to repeat on one node: a component of this class already stored under kComponentName is
// returned with its settings intact. When the node refuses the new component the result is null,
// and the autorelease pool disposes of the component.
LayoutComponent* LayoutComponent::bindLayoutComponent(Node* node)
{
    if (!node)
        return nullptr;
    if (auto* existing = dynamic_cast<LayoutComponent*>(node->getComponent(kComponentName)))
        return existing;
    LayoutComponent* component = create();
    if (!component)
        return nullptr;
    if (!node->addComponent(component))
        return nullptr;
    return component;
}

// Null both without an owner and without a parent. Callers rely on this: a non-null result also
// proves that _owner can be dereferenced.
Node* LayoutComponent::getOwnerParent() const
{
    return _owner ? _owner->getParent() : nullptr;
}

// ---- Margins ------------------------------------------------------------------------------

void LayoutComponent::refreshHorizontalMargin()
{
    Node* parent = getOwnerParent();
    if (!parent)
        return;
    const Vec2& position = _owner->getPosition();
    const Vec2& anchor = _owner->getAnchorPoint();
    const Size& size = _owner->getContentSize();
    const Size& parentSize = parent->getContentSize();
    // The position is that of the anchor point, so the part of the width on each side of the
    // anchor is taken off. With a parent 200 wide and an owner 50 wide, anchored at 0.5 and placed
    // at 60, the left margin is 60 - 25 = 35 and the right one 200 - (25 + 60) = 115. Margins and
    // width add up to the parent's width, and a margin is negative when the owner sticks out on
    // that side.
    _leftMargin = position.x - anchor.x * size.width;
    _rightMargin = parentSize.width - ((1.0f - anchor.x) * size.width + position.x);
}

void LayoutComponent::refreshVerticalMargin()
{
    Node* parent = getOwnerParent();
    if (!parent)
        return;
    const Vec2& position = _owner->getPosition();
    const Vec2& anchor = _owner->getAnchorPoint();
    const Size& size = _owner->getContentSize();
    const Size& parentSize = parent->getContentSize();
    _bottomMargin = position.y - anchor.y * size.height;
    _topMargin = parentSize.height - ((1.0f - anchor.y) * size.height + position.y);
}

// ---- Position -----------------------------------------------------------------------------

void LayoutComponent::setHorizontalEdge(HorizontalEdge edge)
{
    // An edge and a position percentage would both decide x, so choosing an edge switches the
    // percentage off. The stored percentage itself survives, and the Center edge still reads it.
    _horizontalEdge = edge;
    if (_horizontalEdge != HorizontalEdge::None)
        _usingPositionPercentX = false;
}

void LayoutComponent::setVerticalEdge(VerticalEdge edge)
{
    _verticalEdge = edge;
    if (_verticalEdge != VerticalEdge::None)
        _usingPositionPercentY = false;
}

void LayoutComponent::setPositionPercentXEnabled(bool enable)
{
    // The reverse of setHorizontalEdge: turning the percentage on drops the edge, while turning it
    // off leaves the edge alone.
    _usingPositionPercentX = enable;
    if (enable)
        _horizontalEdge = HorizontalEdge::None;
}

void LayoutComponent::setPositionPercentYEnabled(bool enable)
{
    _usingPositionPercentY = enable;
    if (enable)
        _verticalEdge = VerticalEdge::None;
}

void LayoutComponent::setPositionPercentX(float percentMargin)
{
    // Stored even when it can't be applied yet, so a later refresh can use it. Center counts as
    // percent-driven here because refreshLayout places an unstretched centred owner by this value.
    _positionPercentX = percentMargin;
    Node* parent = getOwnerParent();
    if ((_usingPositionPercentX || _horizontalEdge == HorizontalEdge::Center) && parent)
    {
        _owner->setPositionX(parent->getContentSize().width * _positionPercentX);
        refreshHorizontalMargin();
    }
}

void LayoutComponent::setPositionPercentY(float percentMargin)
{
    _positionPercentY = percentMargin;
    Node* parent = getOwnerParent();
    if ((_usingPositionPercentY || _verticalEdge == VerticalEdge::Center) && parent)
    {
        _owner->setPositionY(parent->getContentSize().height * _positionPercentY);
        refreshVerticalMargin();
    }
}

// Returns a reference, so the ownerless case needs an object that outlives the call rather than a
// temporary.
const Vec2& LayoutComponent::getAnchorPosition() const
{
    if (_owner == nullptr)
        return layoutNoPoint;
    return _owner->getAnchorPoint();
}

const Vec2& LayoutComponent::getPosition() const
{
    if (_owner == nullptr)
        return layoutNoPoint;
    return _owner->getPosition();
}

// Changes the anchor without moving the node on screen. For an unscaled node 100 wide at x 0,
// going from anchor 0 to 0.5 shifts its box left by 50, so the position is raised by 50 to make up
// for it.
void LayoutComponent::setAnchorPosition(const Vec2& point)
{
    if (_owner == nullptr)
        return;
    // Must be read before the anchor changes, as the difference between the two boxes is the
    // correction.
    const Rect oldRect = _owner->getBoundingBox();
    _owner->setAnchorPoint(point);
    const Rect newRect = _owner->getBoundingBox();
    const Vec2 offset(oldRect.origin.x - newRect.origin.x, oldRect.origin.y - newRect.origin.y);
    const Vec2& position = _owner->getPosition();
    // Goes through this class's setPosition so that the percentages and margins follow the
    // corrected position.
    setPosition(Vec2(position.x + offset.x, position.y + offset.y));
}

void LayoutComponent::setPosition(const Vec2& position)
{
    if (_owner == nullptr)
        return;
    Node* parent = getOwnerParent();
    if (!parent)
    {
        _owner->setPosition(position);
        return;
    }
    Vec2 result = position;
    const Size& parentSize = parent->getContentSize();
    if (parentSize.width != 0.0f)
    {
        // Recorded whether or not the percentage is in use, so enabling it later keeps the owner
        // in place: x 50 in a parent 200 wide gives 0.25.
        _positionPercentX = position.x / parentSize.width;
    }
    else
    {
        // A parent without width would mean dividing by zero. A percent-driven x becomes 0, the
        // same value refreshLayout would compute, while other owners keep the requested x.
        _positionPercentX = 0.0f;
        if (_usingPositionPercentX || _horizontalEdge == HorizontalEdge::Center)
            result.x = 0.0f;
    }
    if (parentSize.height != 0.0f)
    {
        _positionPercentY = position.y / parentSize.height;
    }
    else
    {
        _positionPercentY = 0.0f;
        if (_usingPositionPercentY || _verticalEdge == VerticalEdge::Center)
            result.y = 0.0f;
    }
    _owner->setPosition(result);
    // The margins are read back from the owner, so they can be refreshed only after the new
    // position is set.
    refreshHorizontalMargin();
    refreshVerticalMargin();
}

// ---- Size ------------------------------------------------------------------------------------

const Size& LayoutComponent::getSize() const
{
    if (_owner == nullptr)
        return layoutNoSize;
    return _owner->getContentSize();
}

float LayoutComponent::getSizeWidth() const
{
    if (_owner == nullptr)
        return 0.0f;
    return _owner->getContentSize().width;
}

float LayoutComponent::getSizeHeight() const
{
    if (_owner == nullptr)
        return 0.0f;
    return _owner->getContentSize().height;
}

// Records the size as fractions of the parent before applying it. The position is left alone, so
// both pairs of margins change with the size and are measured again at the end.
void LayoutComponent::setSize(const Size& size)
{
    if (_owner == nullptr)
        return;
    Node* parent = getOwnerParent();
    if (!parent)
    {
        _owner->setContentSize(size);
        return;
    }
    Size result = size;
    const Size& parentSize = parent->getContentSize();
    if (parentSize.width != 0.0f)
    {
        _percentWidth = size.width / parentSize.width;
    }
    else
    {
        _percentWidth = 0.0f;
        // Percent and stretch widths are normally parent width times _percentWidth, which is 0
        // here. A stretched Center owner is the exception: refreshLayout sizes it from its
        // margins, so the requested width is kept.
        if (_usingPercentWidth || (_horizontalEdge != HorizontalEdge::Center && _usingStretchWidth))
            result.width = 0.0f;
    }
    if (parentSize.height != 0.0f)
    {
        _percentHeight = size.height / parentSize.height;
    }
    else
    {
        _percentHeight = 0.0f;
        if (_usingPercentHeight || (_verticalEdge != VerticalEdge::Center && _usingStretchHeight))
            result.height = 0.0f;
    }
    _owner->setContentSize(result);
    refreshHorizontalMargin();
    refreshVerticalMargin();
}

void LayoutComponent::setSizeWidth(float width)
{
    if (_owner == nullptr)
        return;
    // A copy, so the height goes back unchanged when the whole size is set.
    Size size = _owner->getContentSize();
    size.width = width;
    Node* parent = getOwnerParent();
    if (parent)
    {
        const Size& parentSize = parent->getContentSize();
        if (parentSize.width != 0.0f)
        {
            _percentWidth = width / parentSize.width;
        }
        else
        {
            _percentWidth = 0.0f;
            if (_usingPercentWidth)
                size.width = 0.0f;
        }
    }
    _owner->setContentSize(size);
    refreshHorizontalMargin();
}

void LayoutComponent::setSizeHeight(float height)
{
    if (_owner == nullptr)
        return;
    Size size = _owner->getContentSize();
    size.height = height;
    Node* parent = getOwnerParent();
    if (parent)
    {
        const Size& parentSize = parent->getContentSize();
        if (parentSize.height != 0.0f)
        {
            _percentHeight = height / parentSize.height;
        }
        else
        {
            _percentHeight = 0.0f;
            if (_usingPercentHeight)
                size.height = 0.0f;
        }
    }
    _owner->setContentSize(size);
    refreshVerticalMargin();
}

void LayoutComponent::setUsingPercentContentSize(bool enable)
{
    // Leaves the stretch flags alone, unlike the single-axis switches. Where both are on,
    // refreshLayout tests stretch first for the None and Center edges.
    _usingPercentWidth = enable;
    _usingPercentHeight = enable;
}

void LayoutComponent::setPercentContentSize(const Vec2& percent)
{
    setPercentWidth(percent.x);
    setPercentHeight(percent.y);
}

void LayoutComponent::setPercentWidthEnabled(bool enable)
{
    // Percent and stretch are alternative ways to size an axis, so enabling one here disables the
    // other. Disabling restores neither.
    _usingPercentWidth = enable;
    if (enable)
        _usingStretchWidth = false;
}

void LayoutComponent::setPercentHeightEnabled(bool enable)
{
    _usingPercentHeight = enable;
    if (enable)
        _usingStretchHeight = false;
}

void LayoutComponent::setStretchWidthEnabled(bool enable)
{
    _usingStretchWidth = enable;
    if (enable)
        _usingPercentWidth = false;
}

void LayoutComponent::setStretchHeightEnabled(bool enable)
{
    _usingStretchHeight = enable;
    if (enable)
        _usingPercentHeight = false;
}

void LayoutComponent::setPercentWidth(float percentWidth)
{
    // Kept for later when percent sizing is off or there is no parent; otherwise the owner is
    // resized at once and its horizontal margins measured again.
    _percentWidth = percentWidth;
    Node* parent = getOwnerParent();
    if (_usingPercentWidth && parent)
    {
        Size size = _owner->getContentSize();
        size.width = parent->getContentSize().width * _percentWidth;
        _owner->setContentSize(size);
        refreshHorizontalMargin();
    }
}

void LayoutComponent::setPercentHeight(float percentHeight)
{
    _percentHeight = percentHeight;
    Node* parent = getOwnerParent();
    if (_usingPercentHeight && parent)
    {
        Size size = _owner->getContentSize();
        size.height = parent->getContentSize().height * _percentHeight;
        _owner->setContentSize(size);
        refreshVerticalMargin();
    }
}

// ---- Refresh ----------------------------------------------------------------------------------

void LayoutComponent::refreshLayout()
{
    // An inactive component stops the pass here, so the nodes below are not laid out through it
    // either.
    if (!_actived || !_owner)
        return;
    Node* parent = getOwnerParent();
    if (!parent)
        return;

    const Size parentSize = parent->getContentSize();
    const Vec2 anchor = _owner->getAnchorPoint();
    // Position and size start from the owner's present values, so whatever the rules below don't
    // touch stays as it is.
    Size size = _owner->getContentSize();
    Vec2 position = _owner->getPosition();

    switch (_horizontalEdge)
    {
    case HorizontalEdge::None:
        // Stretch without an edge scales the width and holds the left margin. With a parent 400
        // wide, a fraction of 0.5, a left margin of 20 and anchor 0.5, the width is 200 and x is
        // 20 + 100 = 120. In percent-only mode the margin is ignored and the plain percentages
        // below apply.
        if (_usingStretchWidth && !_isPercentOnly)
        {
            size.width = parentSize.width * _percentWidth;
            position.x = _leftMargin + anchor.x * size.width;
        }
        else
        {
            if (_usingPositionPercentX)
                position.x = parentSize.width * _positionPercentX;
            if (_usingPercentWidth)
                size.width = parentSize.width * _percentWidth;
        }
        break;
    case HorizontalEdge::Left:
        // Percent-only mode skips every rule that depends on an edge, leaving this axis unchanged.
        if (_isPercentOnly)
            break;
        // The width has to be settled first, because the position that holds the margin depends on
        // it.
        if (_usingPercentWidth || _usingStretchWidth)
            size.width = parentSize.width * _percentWidth;
        position.x = _leftMargin + anchor.x * size.width;
        break;
    case HorizontalEdge::Right:
        if (_isPercentOnly)
            break;
        if (_usingPercentWidth || _usingStretchWidth)
            size.width = parentSize.width * _percentWidth;
        // Measured back from the parent's right side: with a parent 400 wide, a right margin of
        // 30, a width of 100 and anchor 0.5, x is 400 - (30 + 50) = 320, which puts the owner's
        // right side at 370.
        position.x = parentSize.width - (_rightMargin + (1.0f - anchor.x) * size.width);
        break;
    case HorizontalEdge::Center:
        if (_isPercentOnly)
            break;
        if (_usingStretchWidth)
        {
            // Both margins are held and the width takes what remains: 400 - 20 - 30 = 350. The
            // lower bound of 0 prevents a negative width once the parent is narrower than the two
            // margins together.
            size.width = std::max(0.0f, parentSize.width - _leftMargin - _rightMargin);
            position.x = _leftMargin + anchor.x * size.width;
        }
        else
        {
            if (_usingPercentWidth)
                size.width = parentSize.width * _percentWidth;
            // Centre means the stored fraction of the parent, not always its middle: a fraction of
            // 0.25 keeps the anchor point at a quarter of the width.
            position.x = parentSize.width * _positionPercentX;
        }
        break;
    default:
        break;
    }

    // The same rules for the other axis, with the bottom margin in the role of the left one and
    // the top margin in that of the right. A change to one switch normally needs its twin in the
    // other.
    switch (_verticalEdge)
    {
    case VerticalEdge::None:
        if (_usingStretchHeight && !_isPercentOnly)
        {
            size.height = parentSize.height * _percentHeight;
            position.y = _bottomMargin + anchor.y * size.height;
        }
        else
        {
            if (_usingPositionPercentY)
                position.y = parentSize.height * _positionPercentY;
            if (_usingPercentHeight)
                size.height = parentSize.height * _percentHeight;
        }
        break;
    case VerticalEdge::Bottom:
        if (_isPercentOnly)
            break;
        if (_usingPercentHeight || _usingStretchHeight)
            size.height = parentSize.height * _percentHeight;
        position.y = _bottomMargin + anchor.y * size.height;
        break;
    case VerticalEdge::Top:
        if (_isPercentOnly)
            break;
        if (_usingPercentHeight || _usingStretchHeight)
            size.height = parentSize.height * _percentHeight;
        position.y = parentSize.height - (_topMargin + (1.0f - anchor.y) * size.height);
        break;
    case VerticalEdge::Center:
        if (_isPercentOnly)
            break;
        if (_usingStretchHeight)
        {
            size.height = std::max(0.0f, parentSize.height - _topMargin - _bottomMargin);
            position.y = _bottomMargin + anchor.y * size.height;
        }
        else
        {
            if (_usingPercentHeight)
                size.height = parentSize.height * _percentHeight;
            position.y = parentSize.height * _positionPercentY;
        }
        break;
    default:
        break;
    }

    // Written straight to the owner rather than through setPosition and setSize, which would
    // record new margins and percentages. Those records are the input of the next refresh, and a
    // parent that shrinks below its margins and grows again must find them unchanged.
    _owner->setPosition(position);
    _owner->setContentSize(size);

    // A page view (the exact class) lays its pages out first, then each page's subtree.
    if (typeid(*_owner) == typeid(PageView))
    {
        auto* pageView = static_cast<PageView*>(_owner.get());
        // The pages need their new places and sizes before anything inside them is measured
        // against them.
        pageView->forceDoLayout();
        // Works on a copy of the list and holds a reference to each page, so a page removed while
        // another is being laid out stays valid until the loops are done.
        std::vector<Widget*> pages = pageView->getItems();
        for (Widget* page : pages)
            page->retain();
        for (Widget* page : pages)
            Helper::doLayout(page);
        // Released in a separate loop, after the last layout call, so that no page can go away
        // while one is still running.
        for (Widget* page : pages)
            page->release();
    }
    else
        Helper::doLayout(_owner);
}

} // namespace ui
} // namespace ax
