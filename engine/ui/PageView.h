#pragma once

#include "engine/ui/ListView.h"

#include <functional>
#include <string>
#include <string_view>

namespace ax
{
namespace ui
{

class PageViewIndicator;

// A list view of pages, each resized to the page view's own size, that scrolls horizontally
// by default and snaps to a page on release.
//
// - A slow release snaps to the page nearest the centre; a swipe of 500 per second or more
//   turns one page (unless it points back towards the current page's centred position).
// - Turning is reported only through the callback that addEventListener installs, once, when
//   the auto-scroll ends on another page than the one under the press.
class PageView : public ListView
{
public:
    enum class EventType : int
    {
        Turning = 0,
    };

    using ccPageViewCallback = std::function<void(Object*, EventType)>;

    static PageView* create();
    static Object* createInstance();

    PageView();
    ~PageView() override;

    std::string getDescription() const override;
    bool init() override;

    // ---- Pages ----
    void addPage(Widget* page) { pushBackCustomItem(page); }
    void insertPage(Widget* page, int index) { insertCustomItem(page, index); }
    void removePage(Widget* page) { removeItem(getIndex(page)); }
    void removePageAtIndex(ssize_t index) { removeItem(index); }
    void removeAllPages() { removeAllItems(); }

    void scrollToPage(ssize_t index);
    void scrollToPage(ssize_t index, float timeInSec);
    void scrollToItem(ssize_t index);
    void scrollToItem(ssize_t index, float timeInSec);
    void setCurrentPageIndex(ssize_t index);
    ssize_t getCurrentPageIndex();

    void setAutoScrollStopEpsilon(float epsilon) { _autoScrollStopEpsilon = epsilon; }
    float getAutoScrollStopEpsilon() const override { return _autoScrollStopEpsilon; }

    void addEventListener(const ccPageViewCallback& callback);
    using ListView::addEventListener;

    // ---- Indicator ----
    // Setters do nothing while the indicator is disabled; getters then answer the
    // indicator's defaults.
    void setIndicatorEnabled(bool enabled);
    bool getIndicatorEnabled() const { return _indicator != nullptr; }
    void setIndicatorPositionAsAnchorPoint(const Vec2& positionAsAnchorPoint);
    const Vec2& getIndicatorPositionAsAnchorPoint() const { return _indicatorPositionAsAnchorPoint; }
    void setIndicatorPosition(const Vec2& position);
    Vec2 getIndicatorPosition() const;
    void setIndicatorSpaceBetweenIndexNodes(float space);
    float getIndicatorSpaceBetweenIndexNodes() const;
    void setIndicatorSelectedIndexColor(const Color3B& color);
    Color3B getIndicatorSelectedIndexColor() const;
    void setIndicatorSelectedIndexOpacity(uint8_t opacity);
    uint8_t getIndicatorSelectedIndexOpacity() const;
    void setIndicatorIndexNodesColor(const Color3B& color);
    Color3B getIndicatorIndexNodesColor() const;
    void setIndicatorIndexNodesOpacity(uint8_t opacity);
    uint8_t getIndicatorIndexNodesOpacity() const;
    void setIndicatorIndexNodesScale(float scale);
    float getIndicatorIndexNodesScale() const;
    void setIndicatorIndexNodesTexture(std::string_view texName,
                                       Widget::TextureResType texType = Widget::TextureResType::LOCAL);

    void setDirection(Direction direction) override;
    void onSizeChanged() override;
    void doLayout() override;

protected:
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void remedyLayoutParameter(Widget* item) override;
    void onItemListChanged() override;
    void moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack) override;
    void handlePressLogic(Touch* touch) override;
    void handleReleaseLogic(Touch* touch) override;

    // Installs the scroll-view callback that reports a finished turn, bound to this view.
    void installTurnCallback();

    void placeIndicator();

    PageViewIndicator* _indicator = nullptr;
    Vec2 _indicatorPositionAsAnchorPoint{0.5f, 0.1f};
    ssize_t _currentPageIndex = -1;
    ccPageViewCallback _pageEventCallback;
    float _autoScrollStopEpsilon = 0.001f;
    ssize_t _previousPageIndex = -1;
    bool _pageTurnPending = false;
};

} // namespace ui
} // namespace ax
