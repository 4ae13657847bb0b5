/*
 * Keeps a list of full-size pages and tracks which page lies at the view's centre in
 * _currentPageIndex. Container movement recomputes that index, so it follows a drag or an
 * auto-scroll and need not be the page where the touch began; a press saves that page separately
 * in _previousPageIndex. A release either snaps to the nearest page or scrolls to a neighbour, and
 * when the auto-scroll ends the installed callback compares the two indices to decide whether to
 * report a turn. An optional indicator is told the page count when the item list changes and the
 * current index after layouts and moves.
 */
#include "engine/ui/PageView.h"

#include "engine/base/Log.h"
#include "engine/ui/PageViewIndicator.h"

#include <algorithm>

namespace ax
{
namespace ui
{

namespace
{

constexpr float kPageViewSwipeSpeed = 500.0f;

} // namespace

PageView* PageView::create()
{
    auto* view = new PageView();
    if (view->init())
    {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

Object* PageView::createInstance()
{
    return create();
}

PageView::PageView() = default;

PageView::~PageView()
{
    // The view hands the indicator to its protected children and holds a plain pointer without a
    // reference of its own, so there is nothing to release here.
    _indicator = nullptr;
}

std::string PageView::getDescription() const
{
    return "PageView";
}

bool PageView::init()
{
    if (!ListView::init())
        return false;
    setDirection(Direction::Horizontal);
    setMagneticType(MagneticType::Center);
    setScrollBarEnabled(false);
    return true;
}

// A change to horizontal or vertical also resets the indicator's relative position, so a custom
// position has to be set after the direction. Other directions leave the position as it was.
void PageView::setDirection(Direction direction)
{
    ListView::setDirection(direction);
    if (direction == Direction::Horizontal)
        _indicatorPositionAsAnchorPoint = Vec2(0.5f, 0.1f);
    else if (direction == Direction::Vertical)
        _indicatorPositionAsAnchorPoint = Vec2(0.1f, 0.5f);
    if (_indicator)
    {
        _indicator->setDirection(direction);
        placeIndicator();
    }
}

void PageView::onSizeChanged()
{
    ListView::onSizeChanged();
    if (_indicator)
        placeIndicator();
}

// Callers check _indicator first, because it is dereferenced here unconditionally. The stored
// position is a fraction of the view: (0.5, 0.1) in a 400 x 300 view puts the indicator at (200,
// 30).
void PageView::placeIndicator()
{
    const Size size = getContentSize();
    _indicator->setPosition(Vec2(size.width * _indicatorPositionAsAnchorPoint.x,
                                 size.height * _indicatorPositionAsAnchorPoint.y));
}

void PageView::onItemListChanged()
{
    ListView::onItemListChanged();
    if (_indicator)
        _indicator->reset(static_cast<ssize_t>(_items.size()));
}

// Disabling destroys the indicator together with its colours, opacities, scale, spacing and
// texture; enabling again starts from a new one. The relative position survives because the page
// view itself holds it.
void PageView::setIndicatorEnabled(bool enabled)
{
    if (enabled == (_indicator != nullptr))
        return;
    if (!enabled)
    {
        removeProtectedChild(_indicator, true);
        _indicator = nullptr;
        return;
    }
    _indicator = PageViewIndicator::create();
    // Creation fails when the indicator's init fails. The pointer then stays null, so the view
    // goes on as if the indicator were disabled.
    if (!_indicator)
        return;
    _indicator->setDirection(_direction);
    addProtectedChild(_indicator, 10000);
    _indicator->setSelectedIndexColor(Color3B(100, 100, 255));
    placeIndicator();
}

void PageView::setIndicatorPositionAsAnchorPoint(const Vec2& positionAsAnchorPoint)
{
    _indicatorPositionAsAnchorPoint = positionAsAnchorPoint;
    if (_indicator)
        placeIndicator();
}

// The point is also stored as a fraction of the present size, so that onSizeChanged can place it
// again in proportion. For example, (200, 30) in a 400 x 300 view is kept as (0.5, 0.1) and
// becomes (400, 60) at 800 x 600.
void PageView::setIndicatorPosition(const Vec2& position)
{
    if (!_indicator)
        return;
    const Size size = getContentSize();
    _indicatorPositionAsAnchorPoint = Vec2(position.x / size.width, position.y / size.height);
    _indicator->setPosition(position);
}

Vec2 PageView::getIndicatorPosition() const
{
    return _indicator ? _indicator->getPosition() : Vec2();
}

void PageView::setIndicatorSpaceBetweenIndexNodes(float space)
{
    if (_indicator)
        _indicator->setSpaceBetweenIndexNodes(space);
}

float PageView::getIndicatorSpaceBetweenIndexNodes() const
{
    // This fallback repeats the initial value in PageViewIndicator; the two must change together,
    // as must the fallbacks of the getters below.
    return _indicator ? _indicator->getSpaceBetweenIndexNodes() : 23.0f;
}

void PageView::setIndicatorSelectedIndexColor(const Color3B& color)
{
    if (_indicator)
        _indicator->setSelectedIndexColor(color);
}

Color3B PageView::getIndicatorSelectedIndexColor() const
{
    return _indicator ? _indicator->getSelectedIndexColor() : Color3B(255, 255, 255);
}

void PageView::setIndicatorSelectedIndexOpacity(uint8_t opacity)
{
    if (_indicator)
        _indicator->setSelectedIndexOpacity(opacity);
}

uint8_t PageView::getIndicatorSelectedIndexOpacity() const
{
    return _indicator ? _indicator->getSelectedIndexOpacity() : 255;
}

void PageView::setIndicatorIndexNodesColor(const Color3B& color)
{
    if (_indicator)
        _indicator->setIndexNodesColor(color);
}

Color3B PageView::getIndicatorIndexNodesColor() const
{
    return _indicator ? _indicator->getIndexNodesColor() : Color3B(255, 255, 255);
}

void PageView::setIndicatorIndexNodesOpacity(uint8_t opacity)
{
    if (_indicator)
        _indicator->setIndexNodesOpacity(opacity);
}

uint8_t PageView::getIndicatorIndexNodesOpacity() const
{
    return _indicator ? _indicator->getIndexNodesOpacity() : 76;
}

void PageView::setIndicatorIndexNodesScale(float scale)
{
    if (!_indicator)
        return;
    _indicator->setIndexNodesScale(scale);
    _indicator->indicate(_currentPageIndex);
}

float PageView::getIndicatorIndexNodesScale() const
{
    return _indicator ? _indicator->getIndexNodesScale() : 1.0f;
}

void PageView::setIndicatorIndexNodesTexture(std::string_view texName, Widget::TextureResType texType)
{
    if (!_indicator)
        return;
    _indicator->setIndexNodesTexture(texName, texType);
    _indicator->indicate(_currentPageIndex);
}

// Overwrites whatever size the page had with the view's own size before the list view sets up its
// layout parameters.
void PageView::remedyLayoutParameter(Widget* item)
{
    item->setContentSize(getContentSize());
    ListView::remedyLayoutParameter(item);
}

void PageView::doLayout()
{
    if (!_innerContainerDoLayoutDirty)
        return;
    ListView::doLayout();
    if (_indicator)
    {
        _currentPageIndex = getIndex(getCenterItemInCurrentView());
        _indicator->indicate(_currentPageIndex);
    }
    // While this flag is clear, further calls return at once and getCurrentPageIndex answers the
    // stored index.
    _innerContainerDoLayoutDirty = false;
}

void PageView::moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack)
{
    ListView::moveInnerContainer(deltaMove, canStartBounceBack);
    _currentPageIndex = getIndex(getCenterItemInCurrentView());
    if (_indicator)
        _indicator->indicate(_currentPageIndex);
}

void PageView::scrollToPage(ssize_t index)
{
    scrollToItem(index);
}

void PageView::scrollToPage(ssize_t index, float timeInSec)
{
    scrollToItem(index, timeInSec);
}

void PageView::scrollToItem(ssize_t index)
{
    // A pending layout is finished first, so the destination is computed from up-to-date page
    // positions. The two (0.5, 0.5) anchors bring the page's centre to the view's centre.
    if (_innerContainerDoLayoutDirty)
        forceDoLayout();
    ListView::scrollToItem(index, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
}

void PageView::scrollToItem(ssize_t index, float timeInSec)
{
    if (_innerContainerDoLayoutDirty)
        forceDoLayout();
    // A negative time selects _scrollDuration; zero is passed on as zero.
    ListView::scrollToItem(index, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f),
                           timeInSec >= 0.0f ? timeInSec : _scrollDuration);
}

void PageView::setCurrentPageIndex(ssize_t index)
{
    jumpToItem(index, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
}

ssize_t PageView::getCurrentPageIndex()
{
    if (_innerContainerDoLayoutDirty)
        _currentPageIndex = getIndex(getCenterItemInCurrentView());
    return _currentPageIndex;
}

void PageView::addEventListener(const ccPageViewCallback& callback)
{
    _pageEventCallback = callback;
    installTurnCallback();
}

void PageView::installTurnCallback()
{
    // The lambda captures this view as a raw pointer, so it must not be shared with another view.
    // Scroll events other than the end of an auto-scroll are ignored, as is an end on the page
    // where the press began.
    ScrollView::addEventListener(
        [this](Object*, ScrollView::EventType type)
        {
            if (type != ScrollView::EventType::AutoscrollEnded || _previousPageIndex == _currentPageIndex)
                return;
            // A callback may drop the last outside reference to the view; this one keeps it alive
            // until _pageTurnPending has been written.
            retain();
            if (_pageEventCallback)
                _pageEventCallback(this, EventType::Turning);
            if (_ccEventCallback)
                _ccEventCallback(this, static_cast<int>(EventType::Turning));
            _pageTurnPending = false;
            release();
        });
}

void PageView::handlePressLogic(Touch* touch)
{
    ScrollView::handlePressLogic(touch);
    // While a turn is pending, a new press keeps the page of the earlier press as the starting
    // page. Catching the view in mid-scroll therefore does not shift the page that the turn is
    // measured from.
    if (!_pageTurnPending)
    {
        _currentPageIndex = getIndex(getCenterItemInCurrentView());
        _previousPageIndex = _currentPageIndex;
        _pageTurnPending = true;
    }
}

void PageView::handleReleaseLogic(Touch* touch)
{
    ScrollView::handleReleaseLogic(touch);
    if (_items.empty())
        return;
    const Vec2 v = flattenVectorByDirection(calculateTouchMoveVelocity());
    if (v.length() < kPageViewSwipeSpeed)
    {
        startMagneticScroll();
        return;
    }
    Widget* current = getItem(_currentPageIndex);
    if (!current)
    {
        // The page under the press is gone: snap to the nearest one instead.
        startMagneticScroll();
        return;
    }
    // d is the way the container still has to travel to centre the current page. If the swipe
    // points the same way, snapping completes that movement, and stepping on would skip a page.
    // With pages 300 wide and no margins, a drag from page 0 to container x -200 makes page 1
    // current; d.x is -100, so a swipe at -800 settles on page 1 and not on page 2.
    const Vec2 d = flattenVectorByDirection(
        calculateItemDestination(Vec2(0.5f, 0.5f), current, Vec2(0.5f, 0.5f)) - getInnerContainerPosition());
    if (v.x * d.x > 0.0f || v.y * d.y > 0.0f)
    {
        startMagneticScroll();
        return;
    }
    // Negative x or positive y velocity goes to the next page, anything else to the previous one.
    ssize_t index = _currentPageIndex + ((v.x < 0.0f || v.y > 0.0f) ? 1 : -1);
    // At either end the index stays put: with five pages, 4 + 1 is held to 4 and the last page is
    // centred again. The earlier check for an empty list keeps the upper bound from falling below
    // 0.
    index = std::clamp<ssize_t>(index, 0, static_cast<ssize_t>(_items.size()) - 1);
    _currentPageIndex = index;
    scrollToItem(_currentPageIndex);
}

Widget* PageView::createCloneInstance()
{
    return create();
}

void PageView::copySpecialProperties(Widget* widget)
{
    // A model of another type copies nothing. A clone gets the indicator's relative position but
    // no indicator, even if the model has one enabled.
    auto* model = dynamic_cast<PageView*>(widget);
    if (!model)
        return;
    ListView::copySpecialProperties(widget);
    _pageEventCallback = model->_pageEventCallback;
    _autoScrollStopEpsilon = model->_autoScrollStopEpsilon;
    _indicatorPositionAsAnchorPoint = model->_indicatorPositionAsAnchorPoint;
    _currentPageIndex = model->_currentPageIndex;
    // The copied scroll-view callback would be bound to the model: bind the turn report to
    // the clone, around the copied page-event callback.
    if (model->_pageEventCallback)
        installTurnCallback();
}

} // namespace ui
} // namespace ax
