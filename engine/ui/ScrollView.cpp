/*
 * Shows a window onto an inner container that may be larger than the view, and lets touches, jumps
 * and timed scrolls move it. The container and the scroll bars are protected children, while the
 * ordinary child and layout calls are forwarded to the container. Drags reach scrollChildren,
 * jumps go through jumpToDestination and timed scrolls advance in update; these paths meet in
 * moveInnerContainer, which places the container, tells the bars and may start a bounce back. The
 * vector from getHowMuchOutOfBoundary steers clamping, drag resistance, braking and bouncing. A
 * release hands over to auto-scroll, either to return from past an edge or to coast on.
 */
#include "engine/ui/ScrollView.h"

#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/Touch.h"
#include "engine/base/Utils.h"
#include "engine/fonts/Device.h"
#include "engine/ui/ScrollViewBar.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ax
{
namespace ui
{

namespace
{

// Largest distance per axis, in view units, that still counts as inside the boundaries, so float
// residue starts neither a bounce nor braking.
constexpr float kScrollViewNearZero = 0.0001f;
// Used twice while an auto-scroll brakes past an edge: its clock runs 1 / 0.05 = 20 times faster,
// and the distance beyond the braking start shrinks to 5 percent.
constexpr float kScrollViewBrakingFactor = 0.05f;
constexpr float kScrollViewBounceBackTime = 1.0f;
// Number of latest move samples kept for the release velocity; older ones are dropped so that only
// the end of the gesture counts.
constexpr size_t kScrollViewTouchMoveSteps = 5;
// Scales a release velocity in units per second to a coasting distance: 1000 units per second
// becomes a coast of 700 units.
constexpr float kScrollViewInertiaFactor = 0.7f;

// Both axes must be within the tolerance, bounds included; an excess on one axis alone is enough
// to count as out.
bool scrollViewIsNearZero(const Vec2& v)
{
    return std::fabs(v.x) <= kScrollViewNearZero && std::fabs(v.y) <= kScrollViewNearZero;
}

// Compares without tolerance because it also picks the cached answer in getHowMuchOutOfBoundary,
// where even a tiny addition must be computed.
bool scrollViewIsExactlyZero(const Vec2& v)
{
    return v.x == 0.0f && v.y == 0.0f;
}

// A view made by new has no inner container until init: it answers these and keeps its
// children as a plain layout.
const Size scrollViewNoSize;
// These two live as long as the program because the getters return them by reference; a local
// value there would leave the caller with a dangling reference.
const Vec2 scrollViewNoPosition;

} // namespace

// The returned view is autoreleased, so a caller that wants to keep it must retain it or add it to
// a parent. A failed init deletes the view and yields null.
ScrollView* ScrollView::create()
{
    auto* view = new ScrollView();
    if (view->init())
    {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

Object* ScrollView::createInstance()
{
    return create();
}

ScrollView::ScrollView()
{
    setTouchEnabled(true);
    setPropagateTouchEvents(false);
}

// The bars were handed over as protected children, so only the pointers are dropped here and
// nothing is released.
ScrollView::~ScrollView()
{
    _verticalScrollBar = nullptr;
    _horizontalScrollBar = nullptr;
    _eventCallback = nullptr;
}

std::string ScrollView::getDescription() const
{
    return "ScrollView";
}

// Relies on Layout::init having led to initRenderer, since _innerContainer is used right after it
// without a check. Bars come last, once the container is there.
bool ScrollView::init()
{
    if (!Layout::init())
        return false;
    setClippingEnabled(true);
    // Keeps the container from taking touches itself, so a press on empty content is left to the
    // view, which does the dragging.
    _innerContainer->setTouchEnabled(false);
    if (_scrollBarEnabled)
        initScrollBar();
    return true;
}

// Builds the container as a protected child, because the overridden addChild would forward to the
// container itself. Its z order of 1 puts it beneath the scroll bars, which are added with 2.
void ScrollView::initRenderer()
{
    Layout::initRenderer();
    _innerContainer = Layout::create();
    _innerContainer->setColor(Color3B(255, 255, 255));
    _innerContainer->setOpacity(255);
    // With both cascades on, a colour or opacity set on the container carries through to the
    // content inside it.
    _innerContainer->setCascadeColorEnabled(true);
    _innerContainer->setCascadeOpacityEnabled(true);
    addProtectedChild(_innerContainer, 1, 1);
}

// ---- Children go to the inner container ----

void ScrollView::addChild(Node* child)
{
    // Must come before the forwarding call, which reads the z order and tag from the child.
    if (!child)
        return;
    addChild(child, child->getLocalZOrder(), child->getTag());
}

void ScrollView::addChild(Node* child, int localZOrder)
{
    if (!child)
        return;
    addChild(child, localZOrder, child->getTag());
}

// Before init the child goes to the plain layout, afterwards to the container. Both shorter
// overloads end here, so this is where a child added by tag takes over the view's global z order.
void ScrollView::addChild(Node* child, int localZOrder, int tag)
{
    if (_innerContainer == nullptr)
        return Layout::addChild(child, localZOrder, tag);
    if (!child)
        return;
    child->setGlobalZOrder(_globalZOrder);
    _innerContainer->addChild(child, localZOrder, tag);
}

// Repeats the steps of the tag overload instead of calling it, so a change to how children are
// adopted has to be made in both.
void ScrollView::addChild(Node* child, int localZOrder, std::string_view name)
{
    if (_innerContainer == nullptr)
        return Layout::addChild(child, localZOrder, name);
    if (!child)
        return;
    child->setGlobalZOrder(_globalZOrder);
    _innerContainer->addChild(child, localZOrder, name);
}

Node* ScrollView::getChildByTag(int tag) const
{
    if (_innerContainer == nullptr)
        return Layout::getChildByTag(tag);
    return _innerContainer->getChildByTag(tag);
}

Node* ScrollView::getChildByName(std::string_view name) const
{
    if (_innerContainer == nullptr)
        return Layout::getChildByName(name);
    return _innerContainer->getChildByName(name);
}

// Returns the container's own list, not a copy, so the bars and the container itself do not appear
// in it.
std::vector<Node*>& ScrollView::getChildren()
{
    if (_innerContainer == nullptr)
        return Layout::getChildren();
    return _innerContainer->getChildren();
}

const std::vector<Node*>& ScrollView::getChildren() const
{
    if (_innerContainer == nullptr)
        return Layout::getChildren();
    // The cast picks the const overload on the container, matching the const list this method
    // returns.
    return static_cast<const Layout*>(_innerContainer)->getChildren();
}

size_t ScrollView::getChildrenCount() const
{
    if (_innerContainer == nullptr)
        return Layout::getChildrenCount();
    return _innerContainer->getChildrenCount();
}

void ScrollView::removeChild(Node* child, bool cleanup)
{
    if (_innerContainer == nullptr)
        return Layout::removeChild(child, cleanup);
    _innerContainer->removeChild(child, cleanup);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup)
{
    if (_innerContainer == nullptr)
        return Layout::removeAllChildrenWithCleanup(cleanup);
    _innerContainer->removeAllChildrenWithCleanup(cleanup);
}

// Sets how the container arranges its children; the view itself arranges nothing, as doLayout
// shows. getLayoutType reads the same place, so the pair agrees.
void ScrollView::setLayoutType(Type type)
{
    if (_innerContainer == nullptr)
        return Layout::setLayoutType(type);
    _innerContainer->setLayoutType(type);
}

Layout::Type ScrollView::getLayoutType() const
{
    if (_innerContainer == nullptr)
        return Layout::getLayoutType();
    return _innerContainer->getLayoutType();
}

// Only clears the flag: the content is laid out by the container, and running the base layout here
// would have the view arrange children it doesn't hold.
void ScrollView::doLayout()
{
    _doLayoutDirty = false;
}

// With a linear layout the container searches among its children, which are the focus candidates.
// Other layout types, and a view without a container, use the plain widget search.
Widget* ScrollView::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    if (_innerContainer == nullptr)
        return Widget::findNextFocusedWidget(direction, current);
    const Type type = getLayoutType();
    if (type == Type::VERTICAL || type == Type::HORIZONTAL)
        return _innerContainer->findNextFocusedWidget(direction, current);
    return Widget::findNextFocusedWidget(direction, current);
}

// ---- Lifecycle ----

void ScrollView::onEnter()
{
    Layout::onEnter();
    scheduleUpdate();
}

// Ends a drag or auto-scroll still under way when the view leaves the scene, so listeners receive
// the matching end events.
void ScrollView::onExit()
{
    Layout::onExit();
    stopOverallScroll();
}

void ScrollView::update(float dt)
{
    if (_autoScrolling)
        processAutoScrolling(dt);
}

// ---- Geometry ----

void ScrollView::onSizeChanged()
{
    Layout::onSizeChanged();
    if (!_innerContainer)
        return;
    const Size view = getContentSize();
    // The top and right limits follow the view's size and must be set before the container is
    // moved, because that move measures itself against them.
    _topBoundary = view.height;
    _rightBoundary = view.width;
    const Size inner = _innerContainer->getContentSize();
    _innerContainer->setContentSize(
        Size(std::max(view.width, inner.width), std::max(view.height, inner.height)));
    setInnerContainerPosition(Vec2(0.0f, view.height - _innerContainer->getContentSize().height));
    barsScrolled(getHowMuchOutOfBoundary());
}

const Size& ScrollView::getInnerContainerSize() const
{
    if (_innerContainer == nullptr)
        return scrollViewNoSize;
    return _innerContainer->getContentSize();
}

const Vec2& ScrollView::getInnerContainerPosition() const
{
    if (_innerContainer == nullptr)
        return scrollViewNoPosition;
    return _innerContainer->getPosition();
}

// Keeps the container at least as large as the view, then aligns it to the top: a 300 high
// container in a 100 high view goes to y = -200. The horizontal position is kept unless the new
// size leaves a gap on the right.
void ScrollView::setInnerContainerSize(const Size& size)
{
    if (_innerContainer == nullptr)
        return;
    const Size view = getContentSize();
    _innerContainer->setContentSize(
        Size(std::max(size.width, view.width), std::max(size.height, view.height)));

    Vec2 position = _innerContainer->getPosition();
    const Rect box = _innerContainer->getBoundingBox();
    const Size inner = _innerContainer->getContentSize();
    const Vec2& anchor = _innerContainer->getAnchorPoint();
    // The right edge falls short of the view. A wider container is moved until the edges meet:
    // with view 100, width 300 and anchor 0, x becomes 100 - 300 = -200. Otherwise the left edge
    // goes to 0, with the anchor share of the width added.
    if (view.width > box.origin.x + box.size.width)
    {
        if (box.size.width > view.width)
            position.x = view.width - (1.0f - anchor.x) * inner.width;
        else
            position.x = inner.width * anchor.x;
    }
    position.y = view.height - inner.height;
    setInnerContainerPosition(position);
    // A zero vector tells the bars to redraw for the new size as if the container were within its
    // limits.
    barsScrolled(Vec2());
}

// The other methods move the container through here, which keeps the cached out-of-boundary amount
// and the events in step with it. Setting the position it already has does nothing and sends no
// event.
void ScrollView::setInnerContainerPosition(const Vec2& position)
{
    if (_innerContainer == nullptr)
        return;
    const Vec2& current = _innerContainer->getPosition();
    if (position.x == current.x && position.y == current.y)
        return;
    _innerContainer->setPosition(position);
    // Must be raised before the bounce checks below, or they would read the amount that belonged
    // to the previous position.
    _outOfBoundaryAmountDirty = true;

    // With bounce on, each move that leaves the container past an edge sends the matching bounce
    // event, so a long overscroll reports it repeatedly. The amount is asked for again before each
    // check, so a listener that moves the container affects the checks that follow.
    if (_bounceEnabled)
    {
        if (getHowMuchOutOfBoundary().y > 0.0f)
            dispatchEvent(EventType::BounceTop);
        if (getHowMuchOutOfBoundary().y < 0.0f)
            dispatchEvent(EventType::BounceBottom);
        if (getHowMuchOutOfBoundary().x < 0.0f)
            dispatchEvent(EventType::BounceLeft);
        if (getHowMuchOutOfBoundary().x > 0.0f)
            dispatchEvent(EventType::BounceRight);
    }
    dispatchEvent(EventType::ContainerMoved);
}

// Returns the correction that would bring the container back inside once addition is applied, not
// the overshoot itself. If its bottom edge sits at 20 with a bottom limit of 0, y is -20; if its
// top edge is at 70 with a top limit of 100, y is 30. Zero on an axis means that axis is within
// its limits.
Vec2 ScrollView::getHowMuchOutOfBoundary(const Vec2& addition)
{
    if (_innerContainer == nullptr)
        return Vec2();
    // Only the answer for the current position is cached. A trial move is computed afresh and
    // leaves the cache alone.
    const bool zero = scrollViewIsExactlyZero(addition);
    if (zero && !_outOfBoundaryAmountDirty)
        return _outOfBoundaryAmount;

    Vec2 result;
    const float left = _innerContainer->getLeftBoundary();
    const float right = _innerContainer->getRightBoundary();
    const float top = _innerContainer->getTopBoundary();
    const float bottom = _innerContainer->getBottomBoundary();
    // Each axis reports one side at most, and the left and top edges are tested first.
    if (left + addition.x > _leftBoundary)
        result.x = _leftBoundary - (left + addition.x);
    else if (right + addition.x < _rightBoundary)
        result.x = _rightBoundary - (right + addition.x);
    if (top + addition.y < _topBoundary)
        result.y = _topBoundary - (top + addition.y);
    else if (bottom + addition.y > _bottomBoundary)
        result.y = _bottomBoundary - (bottom + addition.y);

    if (zero)
    {
        _outOfBoundaryAmount = result;
        _outOfBoundaryAmountDirty = false;
    }
    return result;
}

// Drops the axis that the direction doesn't scroll; every direction other than Vertical and
// Horizontal keeps both.
Vec2 ScrollView::flattenVectorByDirection(const Vec2& vector) const
{
    Vec2 result = vector;
    if (_direction == Direction::Vertical)
        result.x = 0.0f;
    else if (_direction == Direction::Horizontal)
        result.y = 0.0f;
    return result;
}

// Common end of drags, jumps and auto-scroll steps. canStartBounceBack is false while a finger
// holds the content and during a running auto-scroll, so the container isn't pulled back too
// early.
void ScrollView::moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack)
{
    if (_innerContainer == nullptr)
        return;
    const Vec2 delta = flattenVectorByDirection(deltaMove);
    const Vec2& p = _innerContainer->getPosition();
    // The container rests on whole units. From y = -200 a delta of 30.6 gives -169.4, which is
    // stored as -169.
    setInnerContainerPosition(Vec2(std::roundf(p.x + delta.x), std::roundf(p.y + delta.y)));
    barsScrolled(getHowMuchOutOfBoundary());
    if (_bounceEnabled && canStartBounceBack)
        startBounceBackIfNeeded();
}

// ---- Direction ----

void ScrollView::setDirection(Direction direction)
{
    _direction = direction;
    if (_scrollBarEnabled)
    {
        removeScrollBar();
        initScrollBar();
    }
}

// ---- Jumps ----

void ScrollView::jumpToDestination(const Vec2& destination)
{
    _autoScrolling = false;
    moveInnerContainer(destination - getInnerContainerPosition(), true);
}

// y = 0 puts the container's lower edge on the view's, and the view height less the container
// height lines up the tops; the other jumps and scrolls combine these two and their horizontal
// counterparts.
void ScrollView::jumpToBottom()
{
    jumpToDestination(Vec2(getInnerContainerPosition().x, 0.0f));
}

void ScrollView::jumpToTop()
{
    jumpToDestination(
        Vec2(getInnerContainerPosition().x, getContentSize().height - getInnerContainerSize().height));
}

void ScrollView::jumpToLeft()
{
    jumpToDestination(Vec2(0.0f, getInnerContainerPosition().y));
}

void ScrollView::jumpToRight()
{
    jumpToDestination(
        Vec2(getContentSize().width - getInnerContainerSize().width, getInnerContainerPosition().y));
}

// The corner jumps need both axes and do nothing in any other direction, rather than moving along
// one axis.
void ScrollView::jumpToTopLeft()
{
    if (_direction != Direction::Both)
        return;
    jumpToDestination(Vec2(0.0f, getContentSize().height - getInnerContainerSize().height));
}

void ScrollView::jumpToTopRight()
{
    if (_direction != Direction::Both)
        return;
    jumpToDestination(Vec2(getContentSize().width - getInnerContainerSize().width,
                           getContentSize().height - getInnerContainerSize().height));
}

void ScrollView::jumpToBottomLeft()
{
    if (_direction != Direction::Both)
        return;
    jumpToDestination(Vec2(0.0f, 0.0f));
}

void ScrollView::jumpToBottomRight()
{
    if (_direction != Direction::Both)
        return;
    jumpToDestination(Vec2(getContentSize().width - getInnerContainerSize().width, 0.0f));
}

// Zero percent is the top and 100 the bottom. With a view height of 100 and a container height of
// 300, m is -200, so 75 percent gives -200 + 150 = -50. The percentage isn't clamped here, so
// values outside 0 to 100 aim past an edge.
void ScrollView::jumpToPercentVertical(float percent)
{
    const float m = getContentSize().height - getInnerContainerSize().height;
    jumpToDestination(Vec2(getInnerContainerPosition().x, m - m * percent / 100.0f));
}

// Zero percent is the left edge. With widths of 100 and 300, w is 200 and 25 percent gives x =
// -50.
void ScrollView::jumpToPercentHorizontal(float percent)
{
    const float w = getInnerContainerSize().width - getContentSize().width;
    jumpToDestination(Vec2(-(w * percent / 100.0f), getInnerContainerPosition().y));
}

void ScrollView::jumpToPercentBothDirection(const Vec2& percent)
{
    if (_direction != Direction::Both)
        return;
    const float m = getContentSize().height - getInnerContainerSize().height;
    const float w = getInnerContainerSize().width - getContentSize().width;
    jumpToDestination(Vec2(-(w * percent.x / 100.0f), m - m * percent.y / 100.0f));
}

// ---- Timed scrolls ----

void ScrollView::startAutoScrollToDestination(const Vec2& destination, float timeInSec, bool attenuated)
{
    startAutoScroll(destination - getInnerContainerPosition(), timeInSec, attenuated);
}

void ScrollView::scrollToBottom(float timeInSec, bool attenuated)
{
    startAutoScrollToDestination(Vec2(getInnerContainerPosition().x, 0.0f), timeInSec, attenuated);
}

void ScrollView::scrollToTop(float timeInSec, bool attenuated)
{
    startAutoScrollToDestination(
        Vec2(getInnerContainerPosition().x, getContentSize().height - getInnerContainerSize().height),
        timeInSec, attenuated);
}

void ScrollView::scrollToLeft(float timeInSec, bool attenuated)
{
    startAutoScrollToDestination(Vec2(0.0f, getInnerContainerPosition().y), timeInSec, attenuated);
}

void ScrollView::scrollToRight(float timeInSec, bool attenuated)
{
    startAutoScrollToDestination(
        Vec2(getContentSize().width - getInnerContainerSize().width, getInnerContainerPosition().y),
        timeInSec, attenuated);
}

void ScrollView::scrollToTopLeft(float timeInSec, bool attenuated)
{
    if (_direction != Direction::Both)
        return;
    startAutoScrollToDestination(Vec2(0.0f, getContentSize().height - getInnerContainerSize().height),
                                 timeInSec, attenuated);
}

void ScrollView::scrollToTopRight(float timeInSec, bool attenuated)
{
    if (_direction != Direction::Both)
        return;
    startAutoScrollToDestination(Vec2(getContentSize().width - getInnerContainerSize().width,
                                      getContentSize().height - getInnerContainerSize().height),
                                 timeInSec, attenuated);
}

void ScrollView::scrollToBottomLeft(float timeInSec, bool attenuated)
{
    if (_direction != Direction::Both)
        return;
    startAutoScrollToDestination(Vec2(0.0f, 0.0f), timeInSec, attenuated);
}

void ScrollView::scrollToBottomRight(float timeInSec, bool attenuated)
{
    if (_direction != Direction::Both)
        return;
    startAutoScrollToDestination(Vec2(getContentSize().width - getInnerContainerSize().width, 0.0f),
                                 timeInSec, attenuated);
}

void ScrollView::scrollToPercentVertical(float percent, float timeInSec, bool attenuated)
{
    const float m = getContentSize().height - getInnerContainerSize().height;
    startAutoScrollToDestination(Vec2(getInnerContainerPosition().x, m - m * percent / 100.0f), timeInSec,
                                 attenuated);
}

void ScrollView::scrollToPercentHorizontal(float percent, float timeInSec, bool attenuated)
{
    const float w = getInnerContainerSize().width - getContentSize().width;
    startAutoScrollToDestination(Vec2(-(w * percent / 100.0f), getInnerContainerPosition().y), timeInSec,
                                 attenuated);
}

void ScrollView::scrollToPercentBothDirection(const Vec2& percent, float timeInSec, bool attenuated)
{
    if (_direction != Direction::Both)
        return;
    const float m = getContentSize().height - getInnerContainerSize().height;
    const float w = getInnerContainerSize().width - getContentSize().width;
    startAutoScrollToDestination(Vec2(-(w * percent.x / 100.0f), m - m * percent.y / 100.0f), timeInSec,
                                 attenuated);
}

// Inverse of jumpToPercentVertical: with d = 100 - 300 = -200, y = -200 gives 0, y = -50 gives 75
// and y = 0 gives 100. Past an edge the result leaves that range.
float ScrollView::getScrolledPercentVertical() const
{
    const double d = static_cast<double>(getContentSize().height) - getInnerContainerSize().height;
    // Equal heights would mean dividing by zero, so -1 reports that there is nothing to scroll.
    // Callers must test for it before using the value as a percentage.
    if (d >= -0.000006 && d <= 0.000006)
        return -1.0f;
    return static_cast<float>((1.0 - getInnerContainerPosition().y / d) * 100.0);
}

float ScrollView::getScrolledPercentHorizontal() const
{
    // Equal widths leave nothing to scroll: answered like the vertical twin.
    const double d = static_cast<double>(getContentSize().width) - getInnerContainerSize().width;
    if (d >= -0.000006 && d <= 0.000006)
        return -1.0f;
    // Both terms are negative when scrolled, so x = -50 with d = -200 gives 25.
    return static_cast<float>(getInnerContainerPosition().x / d * 100.0);
}

Vec2 ScrollView::getScrolledPercentBothDirection() const
{
    return Vec2(getScrolledPercentHorizontal(), getScrolledPercentVertical());
}

// Finds a point on the item in its parent's coordinates: anchor (0.5, 0.5) on a 40 by 40 item with
// its origin at (20, 400) gives (40, 420). A null item yields zero.
Vec2 ScrollView::calculateItemPositionWithAnchor(Widget* item, const Vec2& itemAnchorPoint)
{
    if (item == nullptr)
        return Vec2();
    const Vec2 origin = item->getBoundingBox().origin;
    const Size size = item->getContentSize();
    return origin + Vec2(size.width * itemAnchorPoint.x, size.height * itemAnchorPoint.y);
}

// Finds the container position that brings the item's point to a given fraction of the view. For a
// 100 by 200 view, ratio (0.5, 0.5) and item point (40, 420), it is (50 - 40, 100 - 420) = (10,
// -320). It isn't clamped to the scroll limits.
Vec2 ScrollView::calculateItemDestination(const Vec2& positionRatioInView, Widget* item,
                                          const Vec2& itemAnchorPoint)
{
    const Size view = getContentSize();
    return Vec2(view.width * positionRatioInView.x, view.height * positionRatioInView.y) -
           calculateItemPositionWithAnchor(item, itemAnchorPoint);
}

void ScrollView::scrollToItem(Widget* item, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint)
{
    scrollToItem(item, positionRatioInView, itemAnchorPoint, _scrollDuration);
}

void ScrollView::scrollToItem(Widget* item, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                              float timeInSec)
{
    if (!item)
        return;
    startAutoScrollToDestination(calculateItemDestination(positionRatioInView, item, itemAnchorPoint),
                                 timeInSec, true);
}

void ScrollView::setScrollDuration(float seconds)
{
    // A negative duration, or one that isn't a number, fails this test and the earlier value
    // stays.
    if (seconds >= 0.0f)
        _scrollDuration = seconds;
}

// ---- Auto-scroll ----

float ScrollView::getAutoScrollStopEpsilon() const
{
    return FLT_EPSILON;
}

// Derives the duration from the release speed as the fourth root of speed / 5, so faster flicks
// coast longer but only mildly so: 80 units per second gives 2 seconds, 1280 gives 4.
void ScrollView::startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity)
{
    const double speed = std::sqrt(static_cast<double>(initialVelocity.x) * initialVelocity.x +
                                   static_cast<double>(initialVelocity.y) * initialVelocity.y);
    const float time = static_cast<float>(std::sqrt(std::sqrt(speed / 5.0)));
    startAutoScroll(deltaMove, time, true);
}

// Records a new auto-scroll, replacing any still running without an end event. Position is
// computed in processAutoScrolling from the start, the delta and the elapsed time, so all of these
// are reset together.
void ScrollView::startAutoScroll(const Vec2& deltaMove, float timeInSec, bool attenuated)
{
    const Vec2 d = flattenVectorByDirection(deltaMove);
    _autoScrollTargetDelta = d;
    _autoScrollAttenuate = attenuated;
    _autoScrolling = true;
    _autoScrollStartPosition = getInnerContainerPosition();
    // A negative time would keep the progress negative for ever; it ends on the next update.
    _autoScrollTotalTime = timeInSec < 0.0f ? 0.0f : timeInSec;
    _autoScrollAccumulatedTime = 0.0f;
    // Zero start and no braking make the scaling in processAutoScrolling leave the position
    // unchanged, so both must be cleared here.
    _autoScrollBraking = false;
    _autoScrollBrakingStartPosition = Vec2();

    const Vec2 c = getHowMuchOutOfBoundary();
    if (!scrollViewIsNearZero(c))
    {
        _autoScrollCurrentlyOutOfBoundary = true;
        const Vec2 a = getHowMuchOutOfBoundary(d);
        // Equal signs mean the target lies past the same edge, so braking begins at once. With c.y
        // = -20, a move of 30 gives a.y = -50 and brakes, while a bounce back of -20 gives 0 and
        // runs at full pace.
        if (c.x * a.x > 0.0f || c.y * a.y > 0.0f)
        {
            _autoScrollBraking = true;
            // Measured from where the container is now, as braking found later is.
            _autoScrollBrakingStartPosition = getInnerContainerPosition();
        }
    }
}

// The out-of-boundary vector is itself the move that brings the container back, so it serves as
// the delta. Returns true only when a bounce was started.
bool ScrollView::startBounceBackIfNeeded()
{
    if (!_bounceEnabled)
        return false;
    const Vec2 a = getHowMuchOutOfBoundary();
    if (scrollViewIsNearZero(a))
        return false;
    startAutoScroll(a, kScrollViewBounceBackTime, true);
    return true;
}

// Advances the auto-scroll by one frame: it decides whether to brake, turns elapsed time into
// progress, limits the position and moves the container. Ending is settled before the move,
// because the move may start a bounce back.
void ScrollView::processAutoScrolling(float dt)
{
    float factor = 1.0f;
    if (_autoScrollBraking)
        factor = kScrollViewBrakingFactor;
    else
    {
        const Vec2 a = getHowMuchOutOfBoundary();
        if (scrollViewIsNearZero(a))
            _autoScrollCurrentlyOutOfBoundary = false;
        else if (!_autoScrollCurrentlyOutOfBoundary)
        {
            _autoScrollCurrentlyOutOfBoundary = true;
            _autoScrollBraking = true;
            _autoScrollBrakingStartPosition = getInnerContainerPosition();
            factor = kScrollViewBrakingFactor;
        }
    }

    _autoScrollAccumulatedTime += dt * (1.0f / factor);
    float r = 1.0f;
    // A total time of zero gives infinity or not-a-number, neither of which is below 1, so
    // progress stays at 1 and the scroll ends on this step.
    const float quotient = _autoScrollAccumulatedTime / _autoScrollTotalTime;
    if (quotient < 1.0f)
        r = quotient;
    if (_autoScrollAttenuate)
    {
        const float t = r - 1.0f;
        // Fast start and soft landing: halfway through the time, t is -0.5 and r is 1 - 0.03125,
        // so about 97 percent of the distance is done.
        r = 1.0f + t * t * t * t * t;
    }

    const Vec2 p = getInnerContainerPosition();
    Vec2 n = _autoScrollStartPosition + _autoScrollTargetDelta * r;
    // The easing flattens so much near its end that r comes within the tolerance at roughly 96
    // percent of the total time.
    bool ended = std::fabs(r - 1.0f) <= getAutoScrollStopEpsilon();
    // Replaces the computed position by the exact target, so the tolerance leaves no remainder.
    if (ended)
        n = _autoScrollStartPosition + _autoScrollTargetDelta;

    // While braking, only 5 percent of the way past the braking start is kept: from 10 towards 110
    // the container stops at 15. Without braking the start is zero and the factor 1, which changes
    // nothing.
    if (_bounceEnabled)
        n = _autoScrollBrakingStartPosition + (n - _autoScrollBrakingStartPosition) * factor;
    else
    {
        // Without bounce the step is cut at the edge and the scroll ends there. If it would carry
        // the bottom edge 12 units too far, a.y is -12 and puts it back on the limit.
        const Vec2 a = getHowMuchOutOfBoundary(n - p);
        if (!scrollViewIsNearZero(a))
        {
            n = n + a;
            ended = true;
        }
    }

    if (ended)
    {
        // Must be cleared before moveInnerContainer, which may start a bounce back that sets it
        // again; clearing it afterwards would cancel that bounce.
        _autoScrolling = false;
        dispatchEvent(EventType::AutoscrollEnded);
    }
    moveInnerContainer(n - p, ended);
}

// Halts the container where it is. It returns early when nothing runs, so AutoscrollEnded is sent
// once per stop.
void ScrollView::stopAutoScroll()
{
    if (!_autoScrolling)
        return;
    barsTouchEnded();
    _autoScrolling = false;
    _autoScrollAttenuate = true;
    _autoScrollTotalTime = 0.0f;
    _autoScrollAccumulatedTime = 0.0f;
    dispatchEvent(EventType::AutoscrollEnded);
}

// Ends a drag from code. Clearing _bePressed makes later moves and the release of the same touch
// do nothing until a new press.
void ScrollView::stopScroll()
{
    if (!_scrolling)
        return;
    barsTouchEnded();
    _scrolling = false;
    _bePressed = false;
    startBounceBackIfNeeded();
    dispatchEvent(EventType::ScrollingEnded);
}

// The order matters: stopScroll may start a bounce back, which stopAutoScroll then ends as well,
// so no auto-scroll is left running by this view.
void ScrollView::stopOverallScroll()
{
    stopScroll();
    stopAutoScroll();
}

// ---- Touch ----

int64_t ScrollView::now() const
{
    return _clock ? _clock() : utils::getTimeInMilliseconds();
}

bool ScrollView::onTouchBegan(Touch* touch, Event* event)
{
    const bool pass = Layout::onTouchBegan(touch, event);
    // Once a child's touch has been intercepted, interceptTouchEvent has already handled this
    // press, and a second one would discard its samples.
    if (!_isInterceptTouch && _hitted)
        handlePressLogic(touch);
    return pass;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event)
{
    Layout::onTouchMoved(touch, event);
    if (!_isInterceptTouch)
        handleMoveLogic(touch);
}

// For an intercepted touch the release was handled in interceptTouchEvent, so only the flag is
// cleared, ready for the next touch. onTouchCancelled does the same.
void ScrollView::onTouchEnded(Touch* touch, Event* event)
{
    Layout::onTouchEnded(touch, event);
    if (_isInterceptTouch)
    {
        _isInterceptTouch = false;
        return;
    }
    handleReleaseLogic(touch);
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event)
{
    Layout::onTouchCancelled(touch, event);
    if (_isInterceptTouch)
    {
        _isInterceptTouch = false;
        return;
    }
    handleReleaseLogic(touch);
}

bool ScrollView::calculateCurrAndPrevTouchPoints(Touch* touch, Vec3* currPt, Vec3* prevPt)
{
    if (!_hittedByCamera)
        return false;
    // A finger that leaves the view's rectangle stops dragging it.
    return hitTest(touch->getLocation(), _hittedByCamera, currPt) &&
           hitTest(touch->getPreviousLocation(), _hittedByCamera, prevPt);
}

// Measures physical distance so the drag threshold feels alike on different screens. With a scale
// of 2 and 160 dots per inch, 8 points are 16 pixels, or 0.1 inch. Without a view the scale counts
// as 1.
float ScrollView::convertDistanceFromPointToInch(const Vec2& distance) const
{
    float sx = 1.0f;
    float sy = 1.0f;
    if (GLView* view = Director::getInstance()->getGLView())
    {
        sx = view->getScaleX();
        sy = view->getScaleY();
    }
    const float dpi = static_cast<float>(Device::getDPI());
    return Vec2(distance.x * sx / dpi, distance.y * sy / dpi).length();
}

// Starts a fresh gesture. Old samples are cleared and the timestamp is taken now, so the first
// move is timed from the press and an earlier flick can't add to the velocity.
void ScrollView::handlePressLogic(Touch* /*touch*/)
{
    _bePressed = true;
    // A press stops a running auto-scroll without AutoscrollEnded.
    _autoScrolling = false;
    _touchMovePreviousTimestamp = now();
    _touchMoveDisplacements.clear();
    _touchMoveTimeDeltas.clear();
    barsTouchBegan();
}

void ScrollView::handleMoveLogic(Touch* touch)
{
    if (!_bePressed)
        return;
    Vec3 current;
    Vec3 previous;
    if (!calculateCurrAndPrevTouchPoints(touch, &current, &previous))
        return;
    const Vec2 delta(current.x - previous.x, current.y - previous.y);
    // The content moves by the raw finger delta and the sample keeps that same delta, so
    // resistance past an edge doesn't lower the release velocity.
    scrollChildren(delta);
    gatherTouchMove(delta);
}

// Keeps displacements and durations as parallel lists of at most five entries; they are trimmed
// and extended together so each index describes one move.
void ScrollView::gatherTouchMove(const Vec2& delta)
{
    while (_touchMoveDisplacements.size() >= kScrollViewTouchMoveSteps)
    {
        _touchMoveDisplacements.erase(_touchMoveDisplacements.begin());
        _touchMoveTimeDeltas.erase(_touchMoveTimeDeltas.begin());
    }
    _touchMoveDisplacements.push_back(delta);
    const int64_t timestamp = now();
    // Stored in seconds, so the velocity comes out in units per second.
    _touchMoveTimeDeltas.push_back(static_cast<float>(timestamp - _touchMovePreviousTimestamp) / 1000.0f);
    _touchMovePreviousTimestamp = timestamp;
}

// Average velocity over the kept samples: five moves of 10 units, 16 milliseconds each, give 50 /
// 0.08 = 625 units per second.
Vec2 ScrollView::calculateTouchMoveVelocity() const
{
    float total = 0.0f;
    for (float t : _touchMoveTimeDeltas)
        total += t;
    // A zero total would divide by zero. A total at or over the threshold means the finger was
    // slow or paused, so the release doesn't coast.
    if (total == 0.0f || total >= _touchTotalTimeThreshold)
        return Vec2();
    Vec2 sum;
    for (const Vec2& d : _touchMoveDisplacements)
        sum += d;
    return Vec2(sum.x / total, sum.y / total);
}

// Ends a press by picking what follows: a return from past an edge comes first, and coasting is
// considered only otherwise. _bePressed lets a press be released only once, even if the release
// arrives by two routes.
void ScrollView::handleReleaseLogic(Touch* touch)
{
    if (!_bePressed)
        return;
    Vec3 current;
    Vec3 previous;
    // The last piece of movement, and the time since the previous sample, count towards the
    // velocity; a pause before lifting thus lengthens the total and can suppress coasting.
    if (calculateCurrAndPrevTouchPoints(touch, &current, &previous))
        gatherTouchMove(Vec2(current.x - previous.x, current.y - previous.y));
    _bePressed = false;

    const Vec2 a = getHowMuchOutOfBoundary();
    if (_bounceEnabled && !scrollViewIsNearZero(a))
        startAutoScroll(a, kScrollViewBounceBackTime, true);
    else if (_inertiaScrollEnabled)
    {
        const Vec2 v = calculateTouchMoveVelocity();
        if (!scrollViewIsExactlyZero(v))
            startAttenuatingAutoScroll(v * kScrollViewInertiaFactor, v);
    }
    barsTouchEnded();

    if (_scrolling)
    {
        _scrolling = false;
        dispatchEvent(EventType::ScrollingEnded);
    }
}

// Applies a finger move: it adjusts the delta for the edges, notes which edges it reaches, moves
// the container and then reports.
void ScrollView::scrollChildren(const Vec2& deltaMove)
{
    if (_innerContainer == nullptr)
        return;
    Vec2 m = deltaMove;
    if (_bounceEnabled)
    {
        // A container already pulled past an edge follows the finger at half speed.
        const Vec2 a = getHowMuchOutOfBoundary();
        if (a.x != 0.0f)
            m.x *= 0.5f;
        if (a.y != 0.0f)
            m.y *= 0.5f;
    }
    else
        m = m + getHowMuchOutOfBoundary(m);

    bool toBottom = false;
    bool toTop = false;
    bool toRight = false;
    bool toLeft = false;
    // Must be worked out before the move, since m is added to the current edges. Moving up brings
    // the container's bottom into view, hence a positive y checks the bottom. Landing exactly on
    // the limit counts as reached.
    if (m.y > 0.0f)
        toBottom = _innerContainer->getBottomBoundary() + m.y >= _bottomBoundary;
    else if (m.y < 0.0f)
        toTop = _innerContainer->getTopBoundary() + m.y <= _topBoundary;
    if (m.x < 0.0f)
        toRight = _innerContainer->getRightBoundary() + m.x <= _rightBoundary;
    else if (m.x > 0.0f)
        toLeft = _innerContainer->getLeftBoundary() + m.x >= _leftBoundary;

    // No bounce back while the finger is down; handleReleaseLogic starts it on release.
    moveInnerContainer(m, false);

    if (!scrollViewIsExactlyZero(m))
    {
        // ScrollingBegan is sent on the first real movement, not on the press, so a plain tap
        // sends neither it nor ScrollingEnded.
        if (!_scrolling)
        {
            _scrolling = true;
            dispatchEvent(EventType::ScrollingBegan);
        }
        dispatchEvent(EventType::Scrolling);
    }
    if (toBottom)
        dispatchEvent(EventType::ScrollToBottom);
    if (toTop)
        dispatchEvent(EventType::ScrollToTop);
    if (toLeft)
        dispatchEvent(EventType::ScrollToLeft);
    if (toRight)
        dispatchEvent(EventType::ScrollToRight);
}

// Receives touches that landed on a child widget, so a drag begun on a button can still scroll the
// view. A press is recorded at once, but the content moves only after the finger has gone far
// enough.
void ScrollView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    if (!isTouchEnabled())
    {
        Layout::interceptTouchEvent(event, sender, touch);
        return;
    }
    // A touch forwarded from a script may come without its touch or its sender.
    if (_direction == Direction::None || touch == nullptr || sender == nullptr)
        return;
    switch (event)
    {
    case TouchEventType::BEGAN:
        // Tells the view's own touch handlers to leave this touch alone, so it isn't processed
        // twice.
        _isInterceptTouch = true;
        _touchBeganPosition = touch->getLocation();
        handlePressLogic(touch);
        break;
    case TouchEventType::MOVED:
    {
        _touchMovePosition = touch->getLocation();
        const Vec2 b = sender->getTouchBeganPosition();
        const Vec2 t = touch->getLocation();
        Vec2 offset;
        // Only distance along the scrolling axis counts, so a sideways slip on a child in a
        // vertical view doesn't turn into a drag.
        if (_direction == Direction::Vertical)
            offset = Vec2(0.0f, std::fabs(b.y - t.y));
        else if (_direction == Direction::Horizontal)
            offset = Vec2(std::fabs(b.x - t.x), 0.0f);
        else
            offset = b - t;
        // Past the threshold the gesture belongs to the view: the child loses its highlight and
        // the drag is applied. Distance is measured from where the child was pressed, so coming
        // back near that point pauses the drag.
        if (convertDistanceFromPointToInch(offset) > _childFocusCancelOffsetInInch)
        {
            sender->setHighlighted(false);
            handleMoveLogic(touch);
        }
        break;
    }
    case TouchEventType::CANCELED:
    case TouchEventType::ENDED:
        _touchEndPosition = touch->getLocation();
        handleReleaseLogic(touch);
        // If the sender doesn't swallow touches, the flag stays up for this view's onTouchEnded or
        // onTouchCancelled, which clears it and skips a second release.
        if (sender->isSwallowTouches())
            _isInterceptTouch = false;
        break;
    default:
        break;
    }
}

// ---- Scroll bars ----

void ScrollView::setScrollBarEnabled(bool enabled)
{
    if (_scrollBarEnabled == enabled)
        return;
    if (_scrollBarEnabled)
        removeScrollBar();
    _scrollBarEnabled = enabled;
    if (_scrollBarEnabled)
        initScrollBar();
}

// Creates only the bars the direction calls for and that are missing, so a repeated call adds no
// duplicates. A bar that can't be created stays null, and the bar methods below check for that.
void ScrollView::initScrollBar()
{
    if (_direction != Direction::Horizontal && !_verticalScrollBar)
    {
        _verticalScrollBar = ScrollViewBar::create(this, Direction::Vertical);
        if (_verticalScrollBar)
            addProtectedChild(_verticalScrollBar, 2);
    }
    if (_direction != Direction::Vertical && !_horizontalScrollBar)
    {
        _horizontalScrollBar = ScrollViewBar::create(this, Direction::Horizontal);
        if (_horizontalScrollBar)
            addProtectedChild(_horizontalScrollBar, 2);
    }
}

void ScrollView::removeScrollBar()
{
    if (_verticalScrollBar)
    {
        removeProtectedChild(_verticalScrollBar, true);
        // Removal may free the bar, and a null pointer is how the other methods know there is
        // none.
        _verticalScrollBar = nullptr;
    }
    if (_horizontalScrollBar)
    {
        removeProtectedChild(_horizontalScrollBar, true);
        _horizontalScrollBar = nullptr;
    }
}

void ScrollView::barsScrolled(const Vec2& outOfBoundary)
{
    if (_verticalScrollBar)
        _verticalScrollBar->onScrolled(outOfBoundary);
    if (_horizontalScrollBar)
        _horizontalScrollBar->onScrolled(outOfBoundary);
}

void ScrollView::barsTouchBegan()
{
    if (_verticalScrollBar)
        _verticalScrollBar->onTouchBegan();
    if (_horizontalScrollBar)
        _horizontalScrollBar->onTouchBegan();
}

void ScrollView::barsTouchEnded()
{
    if (_verticalScrollBar)
        _verticalScrollBar->onTouchEnded();
    if (_horizontalScrollBar)
        _horizontalScrollBar->onTouchEnded();
}

// Uses the same direction tests as initScrollBar, so it reaches exactly the bars that a direction
// can have.
void ScrollView::setScrollBarPositionFromCorner(const Vec2& positionFromCorner)
{
    if (_direction != Direction::Horizontal)
        setScrollBarPositionFromCornerForVertical(positionFromCorner);
    if (_direction != Direction::Vertical)
        setScrollBarPositionFromCornerForHorizontal(positionFromCorner);
}

void ScrollView::setScrollBarPositionFromCornerForVertical(const Vec2& positionFromCorner)
{
    if (_verticalScrollBar)
        _verticalScrollBar->setPositionFromCorner(positionFromCorner);
}

Vec2 ScrollView::getScrollBarPositionFromCornerForVertical() const
{
    return _verticalScrollBar ? _verticalScrollBar->getPositionFromCorner() : Vec2();
}

void ScrollView::setScrollBarPositionFromCornerForHorizontal(const Vec2& positionFromCorner)
{
    if (_horizontalScrollBar)
        _horizontalScrollBar->setPositionFromCorner(positionFromCorner);
}

Vec2 ScrollView::getScrollBarPositionFromCornerForHorizontal() const
{
    return _horizontalScrollBar ? _horizontalScrollBar->getPositionFromCorner() : Vec2();
}

// Goes to the bars that exist now and isn't remembered by the view, so it has no effect while the
// bars are off. The other bar setters work the same way.
void ScrollView::setScrollBarWidth(float width)
{
    if (_verticalScrollBar)
        _verticalScrollBar->setWidth(width);
    if (_horizontalScrollBar)
        _horizontalScrollBar->setWidth(width);
}

// The vertical bar answers first, then the horizontal one, then a fixed default; the other shared
// bar getters follow this order. It reflects both bars only while they are set together.
float ScrollView::getScrollBarWidth() const
{
    if (_verticalScrollBar)
        return _verticalScrollBar->getWidth();
    if (_horizontalScrollBar)
        return _horizontalScrollBar->getWidth();
    return 0.0f;
}

void ScrollView::setScrollBarColor(const Color3B& color)
{
    if (_verticalScrollBar)
        _verticalScrollBar->setColor(color);
    if (_horizontalScrollBar)
        _horizontalScrollBar->setColor(color);
}

const Color3B& ScrollView::getScrollBarColor() const
{
    // Static because the method returns a reference, which has to outlive the call.
    static const Color3B kNoBarColor(255, 255, 255);
    if (_verticalScrollBar)
        return _verticalScrollBar->getColor();
    if (_horizontalScrollBar)
        return _horizontalScrollBar->getColor();
    return kNoBarColor;
}

void ScrollView::setScrollBarOpacity(uint8_t opacity)
{
    if (_verticalScrollBar)
        _verticalScrollBar->setOpacity(opacity);
    if (_horizontalScrollBar)
        _horizontalScrollBar->setOpacity(opacity);
}

uint8_t ScrollView::getScrollBarOpacity() const
{
    if (_verticalScrollBar)
        return _verticalScrollBar->getOpacity();
    if (_horizontalScrollBar)
        return _horizontalScrollBar->getOpacity();
    return 255;
}

void ScrollView::setScrollBarAutoHideEnabled(bool autoHideEnabled)
{
    if (_verticalScrollBar)
        _verticalScrollBar->setAutoHideEnabled(autoHideEnabled);
    if (_horizontalScrollBar)
        _horizontalScrollBar->setAutoHideEnabled(autoHideEnabled);
}

bool ScrollView::isScrollBarAutoHideEnabled() const
{
    if (_verticalScrollBar)
        return _verticalScrollBar->isAutoHideEnabled();
    if (_horizontalScrollBar)
        return _horizontalScrollBar->isAutoHideEnabled();
    return false;
}

void ScrollView::setScrollBarAutoHideTime(float autoHideTime)
{
    if (_verticalScrollBar)
        _verticalScrollBar->setAutoHideTime(autoHideTime);
    if (_horizontalScrollBar)
        _horizontalScrollBar->setAutoHideTime(autoHideTime);
}

float ScrollView::getScrollBarAutoHideTime() const
{
    if (_verticalScrollBar)
        return _verticalScrollBar->getAutoHideTime();
    if (_horizontalScrollBar)
        return _horizontalScrollBar->getAutoHideTime();
    return 0.0f;
}

// ---- Events ----

void ScrollView::addEventListener(const ccScrollViewCallback& callback)
{
    _eventCallback = callback;
}

void ScrollView::dispatchEvent(EventType type)
{
    // Holds a reference while the listeners run, so one that drops the last outside reference
    // doesn't destroy the view before the second callback is reached.
    retain();
    if (_eventCallback)
        _eventCallback(this, type);
    if (_ccEventCallback)
        _ccEventCallback(this, static_cast<int>(type));
    release();
}

// ---- Cloning ----

Widget* ScrollView::createCloneInstance()
{
    return create();
}

void ScrollView::copyClonedWidgetChildren(Widget* model)
{
    Layout::copyClonedWidgetChildren(model);
}

// Copies settings and scroll state from another ScrollView; any other widget type is ignored. The
// order matters: direction decides which bars exist, and bar settings need bars to go to, so they
// come last.
void ScrollView::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<ScrollView*>(widget);
    if (!model)
        return;
    Layout::copySpecialProperties(widget);
    setDirection(model->_direction);
    setInnerContainerPosition(model->getInnerContainerPosition());
    setInnerContainerSize(model->getInnerContainerSize());
    _topBoundary = model->_topBoundary;
    _bottomBoundary = model->_bottomBoundary;
    _leftBoundary = model->_leftBoundary;
    _rightBoundary = model->_rightBoundary;
    _bePressed = model->_bePressed;
    _childFocusCancelOffsetInInch = model->_childFocusCancelOffsetInInch;
    _touchMoveDisplacements = model->_touchMoveDisplacements;
    _touchMoveTimeDeltas = model->_touchMoveTimeDeltas;
    _touchMovePreviousTimestamp = model->_touchMovePreviousTimestamp;
    _scrolling = model->_scrolling;
    // A scroll under way is copied with its start, delta and elapsed time, so the clone's update
    // carries on from the same point.
    _autoScrolling = model->_autoScrolling;
    _autoScrollAttenuate = model->_autoScrollAttenuate;
    _autoScrollStartPosition = model->_autoScrollStartPosition;
    _autoScrollTargetDelta = model->_autoScrollTargetDelta;
    _autoScrollTotalTime = model->_autoScrollTotalTime;
    _autoScrollAccumulatedTime = model->_autoScrollAccumulatedTime;
    _autoScrollCurrentlyOutOfBoundary = model->_autoScrollCurrentlyOutOfBoundary;
    _autoScrollBraking = model->_autoScrollBraking;
    _autoScrollBrakingStartPosition = model->_autoScrollBrakingStartPosition;
    _inertiaScrollEnabled = model->_inertiaScrollEnabled;
    _bounceEnabled = model->_bounceEnabled;
    // Copied after the container has been positioned and sized, so the moves above don't reach the
    // model's listener on behalf of the clone.
    _eventCallback = model->_eventCallback;
    _ccEventCallback = model->_ccEventCallback;
    // Must come before the bar setters, which skip bars that don't exist.
    setScrollBarEnabled(model->_scrollBarEnabled);
    if (_scrollBarEnabled)
    {
        if (_direction != Direction::Horizontal)
            setScrollBarPositionFromCornerForVertical(model->getScrollBarPositionFromCornerForVertical());
        if (_direction != Direction::Vertical)
            setScrollBarPositionFromCornerForHorizontal(model->getScrollBarPositionFromCornerForHorizontal());
        setScrollBarWidth(model->getScrollBarWidth());
        setScrollBarColor(model->getScrollBarColor());
        setScrollBarAutoHideEnabled(model->isScrollBarAutoHideEnabled());
        setScrollBarAutoHideTime(model->getScrollBarAutoHideTime());
    }
}

} // namespace ui
} // namespace ax
