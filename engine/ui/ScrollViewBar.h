#pragma once

#include "engine/2d/ProtectedNode.h"
#include "engine/ui/ScrollView.h"

namespace ax
{

class Sprite;

namespace ui
{

// The thin bar with round caps a scroll view shows along its right (vertical) or bottom
// (horizontal) edge. Its length shows the visible share of the container, its position where
// that share lies; by default it shows while the view scrolls and fades out after.
//
// - The scroll view creates, configures and feeds the bar; it does not retain its view.
// - getOpacity/setOpacity are the opacity the bar shows at; what is on screen is the displayed
//   opacity, which starts at 0 (hidden).
class ScrollViewBar : public ProtectedNode
{
public:
    static ScrollViewBar* create(ScrollView* parent, ScrollView::Direction direction);

    ScrollViewBar(ScrollView* parent, ScrollView::Direction direction);
    ~ScrollViewBar() override;

    void onEnter() override;
    void update(float dt) override;
    uint8_t getOpacity() const override { return _opacity; }
    void setOpacity(uint8_t opacity) override { _opacity = opacity; }
    bool init() override;

    void setPositionFromCorner(const Vec2& positionFromCorner);
    Vec2 getPositionFromCorner() const;
    void setWidth(float width);
    float getWidth() const;
    void setAutoHideEnabled(bool autoHideEnabled);
    bool isAutoHideEnabled() const { return _autoHideEnabled; }
    void setAutoHideTime(float autoHideTime) { _autoHideTime = autoHideTime; }
    float getAutoHideTime() const { return _autoHideTime; }

    void onTouchBegan();
    void onTouchEnded();
    // Moves and resizes the bar after a container move; outOfBoundary is the view's
    // out-of-boundary amount.
    virtual void onScrolled(const Vec2& outOfBoundary);

private:
    void setDisplayedOpacity(uint8_t opacity);
    void setLength(float length);

    ScrollView* _parent = nullptr;
    ScrollView::Direction _direction = ScrollView::Direction::Vertical;
    Sprite* _upperHalfCircle = nullptr;
    Sprite* _lowerHalfCircle = nullptr;
    Sprite* _body = nullptr;
    uint8_t _opacity = 102;
    float _marginFromBoundary = 20.0f;
    float _marginForLength = 20.0f;
    bool _touching = false;
    bool _autoHideEnabled = true;
    float _autoHideTime = 0.2f;
    float _autoHideRemainingTime = 0.0f;
};

} // namespace ui
} // namespace ax
