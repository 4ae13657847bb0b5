#pragma once

#include "engine/ui/ScrollView.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ax
{
namespace ui
{

// A scroll view whose children are items placed one after another along the direction.
//
// - Every widget added to the list becomes an item; the list retains its items and its model.
// - Changes only mark the list dirty; the next visit, a jump or forceDoLayout lays it out once.
// - The selection index follows inserts and removals; an insert index outside 0..count is
//   refused with a warning.
// - With a magnetic type a release or a fling comes to rest with an item at the snap point.
class ListView : public ScrollView
{
public:
    enum class Gravity : int
    {
        Left = 0,
        Right = 1,
        CenterHorizontal = 2,
        Top = 3,
        Bottom = 4,
        CenterVertical = 5,
    };

    enum class MagneticType : int
    {
        None = 0,
        Center = 1,
        BothEnd = 2,
        Left = 3,
        Right = 4,
        Top = 5,
        Bottom = 6,
    };

    enum class EventType : int
    {
        OnSelectedItemStart = 0,
        OnSelectedItemEnd = 1,
    };

    using ccListViewCallback = std::function<void(Object*, EventType)>;

    static ListView* create();
    static Object* createInstance();

    ListView();
    ~ListView() override;

    std::string getDescription() const override;
    bool init() override;

    // ---- Items ----
    void setItemModel(Widget* model);
    void pushBackDefaultItem();
    void insertDefaultItem(ssize_t index);
    void pushBackCustomItem(Widget* item);
    void insertCustomItem(Widget* item, ssize_t index);
    void removeLastItem();
    void removeItem(ssize_t index);
    void removeAllItems();
    Widget* getItem(ssize_t index) const;
    std::vector<Widget*>& getItems() { return _items; }
    ssize_t getIndex(Widget* item) const;

    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, std::string_view name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // ---- Layout settings ----
    void setGravity(Gravity gravity);
    void setItemsMargin(float margin);
    float getItemsMargin() const { return _itemsMargin; }
    void setPadding(float l, float t, float r, float b);
    void setLeftPadding(float l);
    void setTopPadding(float t);
    void setRightPadding(float r);
    void setBottomPadding(float b);
    float getLeftPadding() const { return _leftPadding; }
    float getTopPadding() const { return _topPadding; }
    float getRightPadding() const { return _rightPadding; }
    float getBottomPadding() const { return _bottomPadding; }
    void requestDoLayout() override;
    void doLayout() override;
    void onSizeChanged() override;
    void setDirection(Direction direction) override;

    // ---- Magnetic scrolling ----
    void setMagneticType(MagneticType type);
    MagneticType getMagneticType() const { return _magneticType; }
    void setMagneticAllowedOutOfBoundary(bool allowed) { _magneticAllowedOutOfBoundary = allowed; }
    bool getMagneticAllowedOutOfBoundary() const { return _magneticAllowedOutOfBoundary; }

    // ---- Selection ----
    void addEventListener(const ccListViewCallback& callback);
    using ScrollView::addEventListener;
    ssize_t getCurSelectedIndex() const { return _curSelectedIndex; }
    void setCurSelectedIndex(int index);

    // ---- Queries ----
    Widget* getClosestItemToPosition(const Vec2& targetPosition, const Vec2& itemAnchorPoint) const;
    Widget* getClosestItemToPositionInCurrentView(const Vec2& positionRatioInView,
                                                  const Vec2& itemAnchorPoint) const;
    Widget* getCenterItemInCurrentView() const;
    Widget* getLeftmostItemInCurrentView() const;
    Widget* getRightmostItemInCurrentView() const;
    Widget* getTopmostItemInCurrentView() const;
    Widget* getBottommostItemInCurrentView() const;

    // ---- Moving to items ----
    void jumpToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                      float timeInSec);

    void jumpToBottom() override;
    void jumpToTop() override;
    void jumpToLeft() override;
    void jumpToRight() override;
    void jumpToTopLeft() override;
    void jumpToTopRight() override;
    void jumpToBottomLeft() override;
    void jumpToBottomRight() override;
    void jumpToPercentVertical(float percent) override;
    void jumpToPercentHorizontal(float percent) override;
    void jumpToPercentBothDirection(const Vec2& percent) override;

    Vec2 getHowMuchOutOfBoundary(const Vec2& addition = Vec2()) override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;

protected:
    virtual void onItemListChanged();
    virtual void remedyLayoutParameter(Widget* item);

    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;
    void startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity) override;
    void handleReleaseLogic(Touch* touch) override;

    void appendItem(Node* child);
    void selectedItemEvent(TouchEventType event);
    void startMagneticScroll();
    static Vec2 getAnchorPointByMagneticType(MagneticType type);

    Widget* _model = nullptr;
    std::vector<Widget*> _items;
    Gravity _gravity = Gravity::CenterVertical;
    MagneticType _magneticType = MagneticType::None;
    bool _magneticAllowedOutOfBoundary = true;
    float _itemsMargin = 0.0f;
    float _leftPadding = 0.0f;
    float _topPadding = 0.0f;
    float _rightPadding = 0.0f;
    float _bottomPadding = 0.0f;
    ssize_t _curSelectedIndex = -1;
    bool _innerContainerDoLayoutDirty = true;
    // Set while an insert adds its item, which is already in the list.
    bool _inserting = false;
    // The item index a layout pass is at, -1 outside a pass.
    ssize_t _layoutIndexHint = -1;
    ccListViewCallback _listEventCallback;
};

} // namespace ui
} // namespace ax
