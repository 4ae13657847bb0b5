/*
 * Holds the state and entry points of a layout that can be dragged, scrolled over time or moved in
 * one step. The touch handlers, the timed scrolls and the jumps are separate routes to the same
 * result, a new container position. They share the container, the boundary fields and the
 * auto-scroll fields, so a change to one route has to leave those consistent for the others. The
 * optional bars do not keep a copy of the scroll position: they read the container and the view
 * size back through the public getters.
 */
#pragma once

#include "engine/ui/Layout.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ax
{
namespace ui
{

// Declared by name only, because ScrollViewBar.h includes this header for ScrollView::Direction
// and including it back would form a cycle. The two bar pointers need no more than the name.
class ScrollViewBar;

// A layout that shows a window onto a larger inner container.
//
// - Every child added to the view goes into the inner container; lookups, counts and removals
//   are answered by the container, whose layout type decides how the children are arranged.
// - The container is never smaller than the view and rests on whole units.
// - Jumps move at once and raise ContainerMoved (and the bounce events when bounce is on);
//   scrolls run an auto-scroll driven by the per-frame update and end with AutoscrollEnded.
// - Corner and both-way operations do nothing unless the direction is Both.
class ScrollView : public Layout
{
public:
    // The values combine as bits: Vertical 1 and Horizontal 2 make Both 3. A bar, in contrast,
    // compares for one exact value, so it has to be created with Vertical or Horizontal; with Both
    // it would get no length and no position.
    enum class Direction : int
    {
        None = 0,
        Vertical = 1,
        Horizontal = 2,
        Both = 3,
    };

    // The numbers are written out, so a new event needs an unused number of its own for the
    // existing ones to keep their meaning.
    enum class EventType : int
    {
        ScrollToTop = 0,
        ScrollToBottom = 1,
        ScrollToLeft = 2,
        ScrollToRight = 3,
        Scrolling = 4,
        BounceTop = 5,
        BounceBottom = 6,
        BounceLeft = 7,
        BounceRight = 8,
        ContainerMoved = 9,
        ScrollingBegan = 10,
        ScrollingEnded = 11,
        AutoscrollEnded = 12,
    };

    using ccScrollViewCallback = std::function<void(Object*, EventType)>;

    static ScrollView* create();
    static Object* createInstance();

    ScrollView();
    ~ScrollView() override;

    // ---- Node ----
    std::string getDescription() const override;
    // The four forms are overridden together. Overriding one alone would hide the others from
    // callers that hold a ScrollView, and a form left out would not lead to the inner container.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, std::string_view name) override;
    Node* getChildByTag(int tag) const override;
    Node* getChildByName(std::string_view name) const override;
    // Hands out a reference, not a copy, so adding or removing children while looping over the
    // result can invalidate the loop's iterators.
    std::vector<Node*>& getChildren() override;
    const std::vector<Node*>& getChildren() const override;
    size_t getChildrenCount() const override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    bool init() override;

    // ---- Touch ----
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;
    // The millisecond clock that times the drag steps; empty restores the steady clock.
    void setClock(std::function<int64_t()> clock) { _clock = std::move(clock); }

    // ---- Widget and layout ----
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;
    void onSizeChanged() override;
    void setLayoutType(Type type) override;
    Type getLayoutType() const override;
    void doLayout() override;

    // ---- Direction and container ----
    virtual void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    // The pointer starts as null, and ScrollViewBar::onScrolled tests the result before reading a
    // size from it.
    Layout* getInnerContainer() const { return _innerContainer; }
    // Returned by reference, like the position below; keep a copy to compare the values before and
    // after a move.
    const Size& getInnerContainerSize() const;
    // Becomes negative as a larger container moves down or left. For a view 100 high and a
    // container 400 high, the bar reads y = 0 as the bottom being shown and y = -300 as the top.
    const Vec2& getInnerContainerPosition() const;
    void setInnerContainerSize(const Size& size);
    void setInnerContainerPosition(const Vec2& position);
    bool isScrolling() const { return _scrolling; }
    bool isAutoScrolling() const { return _autoScrolling; }

    // ---- Stopping ----
    virtual void stopScroll();
    virtual void stopAutoScroll();
    virtual void stopOverallScroll();

    // ---- Timed scrolls ----
    virtual void scrollToBottom(float timeInSec, bool attenuated);
    virtual void scrollToTop(float timeInSec, bool attenuated);
    virtual void scrollToLeft(float timeInSec, bool attenuated);
    virtual void scrollToRight(float timeInSec, bool attenuated);
    virtual void scrollToTopLeft(float timeInSec, bool attenuated);
    virtual void scrollToTopRight(float timeInSec, bool attenuated);
    virtual void scrollToBottomLeft(float timeInSec, bool attenuated);
    virtual void scrollToBottomRight(float timeInSec, bool attenuated);
    virtual void scrollToPercentVertical(float percent, float timeInSec, bool attenuated);
    virtual void scrollToPercentHorizontal(float percent, float timeInSec, bool attenuated);
    virtual void scrollToPercentBothDirection(const Vec2& percent, float timeInSec, bool attenuated);

    // ---- Jumps ----
    virtual void jumpToBottom();
    virtual void jumpToTop();
    virtual void jumpToLeft();
    virtual void jumpToRight();
    virtual void jumpToTopLeft();
    virtual void jumpToTopRight();
    virtual void jumpToBottomLeft();
    virtual void jumpToBottomRight();
    virtual void jumpToPercentVertical(float percent);
    virtual void jumpToPercentHorizontal(float percent);
    virtual void jumpToPercentBothDirection(const Vec2& percent);

    float getScrolledPercentVertical() const;
    float getScrolledPercentHorizontal() const;
    Vec2 getScrolledPercentBothDirection() const;

    // Static, since the answer rests on the item and the anchor alone; calculateItemDestination,
    // which also needs the view, is a member.
    static Vec2 calculateItemPositionWithAnchor(Widget* item, const Vec2& itemAnchorPoint);
    void scrollToItem(Widget* item, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItem(Widget* item, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                      float timeInSec);

    // ---- Settings ----
    void setBounceEnabled(bool enabled) { _bounceEnabled = enabled; }
    bool isBounceEnabled() const { return _bounceEnabled; }
    void setInertiaScrollEnabled(bool enabled) { _inertiaScrollEnabled = enabled; }
    bool isInertiaScrollEnabled() const { return _inertiaScrollEnabled; }
    void setTouchTotalTimeThreshold(float seconds) { _touchTotalTimeThreshold = seconds; }
    float getTouchTotalTimeThreshold() const { return _touchTotalTimeThreshold; }
    void setScrollDuration(float seconds);
    float getScrollDuration() const { return _scrollDuration; }

    // ---- Scroll bars ----
    // Setters act on the bars that exist; getters ask the vertical bar, else the horizontal one,
    // else answer the default.
    void setScrollBarEnabled(bool enabled);
    // Answers the setting, not whether a bar exists: the flag starts true while both bar pointers
    // start null.
    bool isScrollBarEnabled() const { return _scrollBarEnabled; }
    // The two bars read the vector differently. Given (5, 30), a vertical bar stays 5 from the
    // right edge with 30 free at its ends, while a horizontal bar stays 30 above the bottom with 5
    // free at its ends.
    void setScrollBarPositionFromCorner(const Vec2& positionFromCorner);
    void setScrollBarPositionFromCornerForVertical(const Vec2& positionFromCorner);
    Vec2 getScrollBarPositionFromCornerForVertical() const;
    void setScrollBarPositionFromCornerForHorizontal(const Vec2& positionFromCorner);
    Vec2 getScrollBarPositionFromCornerForHorizontal() const;
    void setScrollBarWidth(float width);
    float getScrollBarWidth() const;
    void setScrollBarColor(const Color3B& color);
    // Returns a reference, so the default given when there is no bar must be an object that
    // outlives the call.
    const Color3B& getScrollBarColor() const;
    void setScrollBarOpacity(uint8_t opacity);
    uint8_t getScrollBarOpacity() const;
    void setScrollBarAutoHideEnabled(bool autoHideEnabled);
    bool isScrollBarAutoHideEnabled() const;
    // This is the length of the fade itself, in seconds. The bar has no extra waiting time before
    // the fade begins.
    void setScrollBarAutoHideTime(float autoHideTime);
    float getScrollBarAutoHideTime() const;

    // ---- Events ----
    virtual void addEventListener(const ccScrollViewCallback& callback);

    // ---- Out of bounds ----
    // The correction that would bring the container, moved by addition, back inside the view.
    virtual Vec2 getHowMuchOutOfBoundary(const Vec2& addition = Vec2());
    virtual float getAutoScrollStopEpsilon() const;

protected:
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;
    void initRenderer() override;

    virtual void initScrollBar();
    virtual void removeScrollBar();
    virtual void moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack);
    virtual void startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity);
    virtual void scrollChildren(const Vec2& deltaMove);
    virtual void handlePressLogic(Touch* touch);
    virtual void handleMoveLogic(Touch* touch);
    virtual void handleReleaseLogic(Touch* touch);

    int64_t now() const;
    void gatherTouchMove(const Vec2& delta);
    Vec2 calculateTouchMoveVelocity() const;
    bool calculateCurrAndPrevTouchPoints(Touch* touch, Vec3* currPt, Vec3* prevPt);
    float convertDistanceFromPointToInch(const Vec2& distance) const;

    void dispatchEvent(EventType type);
    // The bars use the size of the amount and not its sign, so both ends of an axis shrink a bar
    // alike.
    void barsScrolled(const Vec2& outOfBoundary);
    void barsTouchBegan();
    void barsTouchEnded();
    void jumpToDestination(const Vec2& destination);
    Vec2 flattenVectorByDirection(const Vec2& vector) const;
    Vec2 calculateItemDestination(const Vec2& positionRatioInView, Widget* item, const Vec2& itemAnchorPoint);
    void startAutoScroll(const Vec2& deltaMove, float timeInSec, bool attenuated);
    void startAutoScrollToDestination(const Vec2& destination, float timeInSec, bool attenuated);
    bool startBounceBackIfNeeded();
    void processAutoScrolling(float dt);

    Layout* _innerContainer = nullptr;
    Direction _direction = Direction::Vertical;
    float _topBoundary = 0.0f;
    float _bottomBoundary = 0.0f;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    bool _bePressed = false;
    // Kept in inches, so a drag distance has to go through convertDistanceFromPointToInch before
    // it is compared with this.
    float _childFocusCancelOffsetInInch = 0.04375f;
    // Distances and times of the same drag steps: a velocity needs both, so entries have to be
    // added and dropped in pairs.
    std::vector<Vec2> _touchMoveDisplacements;
    std::vector<float> _touchMoveTimeDeltas;
    long long _touchMovePreviousTimestamp = 0;
    float _touchTotalTimeThreshold = 0.5f;
    bool _scrolling = false;
    bool _autoScrolling = false;
    bool _autoScrollAttenuate = true;
    // Start, planned travel, planned time and time spent describe one auto-scroll. A new scroll
    // has to replace all four, or time left over from the last one would make it begin partway.
    Vec2 _autoScrollStartPosition;
    Vec2 _autoScrollTargetDelta;
    float _autoScrollTotalTime = 0.0f;
    float _autoScrollAccumulatedTime = 0.0f;
    bool _autoScrollCurrentlyOutOfBoundary = false;
    bool _autoScrollBraking = false;
    Vec2 _autoScrollBrakingStartPosition;
    bool _inertiaScrollEnabled = true;
    bool _bounceEnabled = false;
    // A cached amount that counts only while the dirty flag below is false. The flag starts true
    // because nothing has been worked out yet.
    Vec2 _outOfBoundaryAmount;
    bool _outOfBoundaryAmountDirty = true;
    bool _scrollBarEnabled = true;
    // ScrollViewBar::create can answer null, so either pointer may be null even with bars enabled.
    // A bar points back to this view without retaining it and must not use it after the view is
    // gone.
    ScrollViewBar* _verticalScrollBar = nullptr;
    ScrollViewBar* _horizontalScrollBar = nullptr;
    ccScrollViewCallback _eventCallback;
    float _scrollDuration = 1.0f;
    // Counts milliseconds, while the durations in this class are float seconds: a step of 250 here
    // is 0.25 there.
    std::function<int64_t()> _clock;
};

} // namespace ui
} // namespace ax
