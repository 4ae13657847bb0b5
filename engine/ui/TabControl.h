#pragma once

#include "engine/ui/Widget.h"

#include <functional>
#include <vector>

namespace ax
{
namespace ui
{

class Layout;
class TabHeader;

// A strip of tab headers docked on one side and, beside it, the container of the selected tab.
//
// - The first inserted tab is selected at once; later ones start deactivated.
// - The listener hears (selected index or -1, 0) after every selection dispatch.
// - Bad indices are refused with a warning and change nothing.
// - Destroying the control clears the owner and tab-select function of every header, so a
//   header kept alive elsewhere reports to no one.
// - Clones are plain widgets.
class TabControl : public Widget
{
public:
    enum class Dock : int
    {
        TOP = 0,
        LEFT = 1,
        BOTTOM = 2,
        RIGHT = 3,
    };
    enum class EventType : int
    {
        SELECT_CHANGED = 0,
    };
    using ccTabControlCallback = std::function<void(int, EventType)>;

    static TabControl* create();

    TabControl();
    ~TabControl() override;

    void onSizeChanged() override;

    void insertTab(int index, TabHeader* header, Layout* container);
    void removeTab(int index);
    void setSelectTab(int index);
    void setSelectTab(TabHeader* tabHeader);
    int getSelectedTabIndex() const;
    TabHeader* getTabHeader(int index) const;
    Layout* getTabContainer(int index) const;
    int getTabCount() const { return static_cast<int>(_tabItems.size()); }
    int indexOfTabHeader(const TabHeader* tabCell) const;
    void setTabChangedEventListener(const ccTabControlCallback& callback) { _tabChangedCallback = callback; }

    void setHeaderDockPlace(Dock dockPlace);
    Dock getHeaderDockPlace() const { return _headerDockPlace; }
    void setHeaderHeight(float headerHeight);
    int getHeaderHeight() const { return _headerHeight; }
    void setHeaderWidth(float headerWidth);
    int getHeaderWidth() const { return _headerWidth; }
    void setHeaderSelectedZoom(float zoom);
    float getHeaderSelectedZoom() const { return _currentHeaderZoom; }
    void ignoreHeadersTextureSize(bool ignore);
    bool isIgnoreHeadersTextureSize() const { return _ignoreHeaderTextureSize; }

protected:
    struct TabItem
    {
        TabHeader* header = nullptr;
        Layout* container = nullptr;
    };

    void copySpecialProperties(Widget* model) override;

    void dispatchSelectedTabChanged(int tabIndex, int eventType);
    void initTabHeadersPos(int startIndex);
    void initContainers();
    void initAfterInsert(int index);
    void activeTabItem(TabItem* item);
    void deactiveTabItem(TabItem* item);
    Vec2 getHeaderAnchorWithDock() const;

    ccTabControlCallback _tabChangedCallback;
    TabItem* _selectedItem = nullptr;
    int _headerHeight = 20;
    int _headerWidth = 50;
    Dock _headerDockPlace = Dock::TOP;
    Vec2 _containerPosition;
    Size _containerSize;
    float _currentHeaderZoom = 0.1f;
    bool _ignoreHeaderTextureSize = true;
    std::vector<TabItem*> _tabItems;
};

} // namespace ui
} // namespace ax
