/*
 * Keeps a row or column of tab headers along one docked side of a control and shows the container
 * of the selected tab in the remaining area. Each tab is a heap-allocated record pairing a header
 * with a container, and the selection is a pointer to one of these records, so the selected index
 * is looked up on demand. Header events and the select calls meet in one dispatch function, which
 * swaps the active tab and then notifies the callback. Layout is split in two: one pass places the
 * headers, the other works out a single rectangle shared by all containers. Both depend on the
 * dock side, the header size and the content size.
 */
#include "engine/ui/TabControl.h"

#include "engine/base/Log.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TabHeader.h"

#include <cfloat>
#include <cmath>

namespace ax
{
namespace ui
{

namespace
{

// Header sizes are kept in whole pixels and come from scripts: a size the int cannot hold
// (NaN, an infinity, past 2^31) is refused and the old one stays.
bool tabControlTakesHeaderSize(float size, const char* operation)
{
    // Both comparisons are false for NaN, so it falls through to the refusal. The bounds are
    // strict because 2147483648 is itself a float but one more than an int can hold.
    if (size > -2147483648.0f && size < 2147483648.0f)
        return true;
    AXLOGW("{}TabControl::{}: refused size {}: a finite size within the int range is expected\n", operation,
           size);
    return false;
}

} // namespace

TabControl* TabControl::create()
{
    auto* control = new TabControl();
    if (control->init())
    {
        control->autorelease();
        return control;
    }
    delete control;
    return nullptr;
}

TabControl::TabControl()
{
    _contentSize = Size(200, 200);
}

TabControl::~TabControl()
{
    // Headers may be held elsewhere: none may keep reporting into a control that is gone.
    for (TabItem* item : _tabItems)
    {
        if (item->header)
        {
            item->header->_tabView = nullptr;
            item->header->_tabSelectedEvent = nullptr;
        }
        // Only the pairing record is deleted here; the header and container nodes are not.
        delete item;
    }
    _tabItems.clear();
    _selectedItem = nullptr;
}

// The anchor is the middle of the header edge that touches the container, so the positions in
// initTabHeadersPos lie on the line between headers and container. The two functions must agree
// for each dock side.
Vec2 TabControl::getHeaderAnchorWithDock() const
{
    switch (_headerDockPlace)
    {
    case Dock::LEFT:
        return Vec2(1.0f, 0.5f);
    case Dock::BOTTOM:
        return Vec2(0.5f, 1.0f);
    case Dock::RIGHT:
        return Vec2(0.0f, 0.5f);
    default:
        return Vec2(0.5f, 0.0f);
    }
}

// Places the headers from startIndex on and leaves earlier ones alone, since an insert or removal
// shifts only the tabs after it. With TOP, 50 by 20 headers and a 200 high control, header 2 gets
// x = 2 * 50 + 25 = 125 and y = 200 - 20 = 180; its bottom-centre anchor makes it fill the strip
// up to the top edge.
void TabControl::initTabHeadersPos(int startIndex)
{
    const int count = static_cast<int>(_tabItems.size());
    // Reached when the last tab has just been removed, as its old index then equals the count.
    if (startIndex >= count)
        return;
    const float hw = static_cast<float>(_headerWidth);
    const float hh = static_cast<float>(_headerHeight);
    const float w = _contentSize.width;
    const float h = _contentSize.height;
    for (int i = std::max(0, startIndex); i < count; ++i)
    {
        const float fi = static_cast<float>(i);
        Vec2 position;
        switch (_headerDockPlace)
        {
        case Dock::TOP:
            position = Vec2(fi * hw + hw * 0.5f, h - hh);
            break;
        case Dock::LEFT:
            position = Vec2(hw, h - hh * 0.5f - fi * hh);
            break;
        case Dock::BOTTOM:
            position = Vec2(fi * hw + hw * 0.5f, hh);
            break;
        case Dock::RIGHT:
            position = Vec2(w - hw, h - hh * 0.5f - fi * hh);
            break;
        default:
            position = Vec2(hw * 0.5f, h - hh);
            break;
        }
        _tabItems[static_cast<size_t>(i)]->header->setPosition(position);
    }
}

// Cuts the header strip off the content area and gives the rest to every container, hidden ones
// included, so that switching tabs needs no new layout. A 200 by 200 control with 20 high headers
// on top leaves 200 by 180 at the origin; docked at the bottom, the same area starts at y = 20.
void TabControl::initContainers()
{
    const float hw = static_cast<float>(_headerWidth);
    const float hh = static_cast<float>(_headerHeight);
    const float w = _contentSize.width;
    const float h = _contentSize.height;
    switch (_headerDockPlace)
    {
    case Dock::TOP:
        _containerPosition = Vec2(0, 0);
        _containerSize = Size(w, h - hh);
        break;
    case Dock::LEFT:
        _containerPosition = Vec2(hw, 0);
        _containerSize = Size(w - hw, h);
        break;
    case Dock::BOTTOM:
        _containerPosition = Vec2(0, hh);
        _containerSize = Size(w, h - hh);
        break;
    case Dock::RIGHT:
        _containerPosition = Vec2(0, 0);
        _containerSize = Size(w - hw, h);
        break;
    default:
        break;
    }
    for (TabItem* item : _tabItems)
    {
        item->container->setPosition(_containerPosition);
        item->container->setContentSize(_containerSize);
    }
}

void TabControl::onSizeChanged()
{
    initTabHeadersPos(0);
    initContainers();
}

namespace
{
void tabControlRescaleHeader(TabHeader* header)
{
    header->adaptBackGroundSelectedRenderer();
    header->adaptFrontCrossRenderer();
    header->adaptBackGroundDisabledRenderer();
    header->adaptFrontCrossDisabledRenderer();
}
} // namespace

void TabControl::insertTab(int index, TabHeader* header, Layout* container)
{
    const int count = static_cast<int>(_tabItems.size());
    // An index equal to the count is valid and appends.
    if (index < 0 || index > count)
    {
        AXLOGW("{}insert index error\n");
        return;
    }
    if (!header || !container)
    {
        AXLOGW("{}TabControl::insertTab: a tab needs a header and a container\n");
        return;
    }
    // The container goes below all headers: containers use order -3, idle headers -2 and the
    // selected header -1.
    addProtectedChild(container, -3, -1);
    addProtectedChild(header, -2, -1);
    auto* item = new TabItem{header, container};
    _tabItems.insert(_tabItems.begin() + index, item);
    header->_tabView = this;
    // The handler captures this control, so removeTab and the destructor must clear it before the
    // header can outlive the tab or the control.
    header->_tabSelectedEvent = [this](int tabIndex, TabHeader::EventType type)
    { dispatchSelectedTabChanged(tabIndex, static_cast<int>(type)); };

    // The first tab is selected at once, which also runs the tab-changed callback during the
    // insert. Later tabs start hidden and leave the selection as it is.
    if (_tabItems.size() == 1)
        dispatchSelectedTabChanged(0, 0);
    else
        deactiveTabItem(item);

    header->setContentSize(Size(static_cast<float>(_headerWidth), static_cast<float>(_headerHeight)));
    header->setAnchorPoint(getHeaderAnchorWithDock());
    // The header's flag is meant to be the opposite of the control's, so equal values mean the
    // header still has to be switched over.
    if (header->isIgnoreContentAdaptWithSize() == _ignoreHeaderTextureSize)
    {
        header->ignoreContentAdaptWithSize(!_ignoreHeaderTextureSize);
        if (_ignoreHeaderTextureSize)
            header->setContentSize(Size(static_cast<float>(_headerWidth), static_cast<float>(_headerHeight)));
        header->adaptBackgroundTextureRenderer();
        tabControlRescaleHeader(header);
    }
    initAfterInsert(index);
}

void TabControl::initAfterInsert(int index)
{
    initTabHeadersPos(index);
    // A container rectangle of zero size has not been worked out yet, so it is computed now for
    // all tabs. Otherwise only the new container needs the stored one.
    if (std::fabs(_containerSize.width) < FLT_EPSILON && std::fabs(_containerSize.height) < FLT_EPSILON)
    {
        initContainers();
        return;
    }
    Layout* container = _tabItems[static_cast<size_t>(index)]->container;
    container->setPosition(_containerPosition);
    container->setContentSize(_containerSize);
}

void TabControl::removeTab(int index)
{
    const int count = static_cast<int>(_tabItems.size());
    if (count == 0 || index < 0 || index >= count)
    {
        AXLOGW("{}no tab or remove index error\n");
        return;
    }
    TabItem* item = _tabItems[static_cast<size_t>(index)];
    // Must come before the delete, or the selection would point to a freed record. Removing the
    // selected tab leaves nothing selected, and no neighbour takes its place.
    if (item == _selectedItem)
        _selectedItem = nullptr;
    TabHeader* header = item->header;
    Layout* container = item->container;
    delete item;
    _tabItems.erase(_tabItems.begin() + index);
    // Detached before the children are removed, because the header may live on elsewhere and must
    // no longer report here.
    header->_tabSelectedEvent = nullptr;
    header->_tabView = nullptr;
    removeProtectedChild(header, true);
    removeProtectedChild(container, true);
    initTabHeadersPos(index);
}

// Leaves _selectedItem untouched: insertTab also calls this for a tab that was never selected, so
// callers that end a selection reset the pointer themselves.
void TabControl::deactiveTabItem(TabItem* item)
{
    item->header->setLocalZOrder(-2);
    item->header->setScale(1.0f);
    item->header->setSelected(false);
    item->container->setVisible(false);
    _reorderProtectedChildDirty = true;
}

void TabControl::activeTabItem(TabItem* item)
{
    item->header->setLocalZOrder(-1);
    item->header->setScale(1.0f + _currentHeaderZoom);
    item->header->setSelected(true);
    item->container->setVisible(true);
    _reorderProtectedChildDirty = true;
    _selectedItem = item;
}

// Event 0 selects the tab at tabIndex, and an index out of range, such as -1, clears the
// selection. Event 1 deselects, but only if that tab is the selected one.
void TabControl::dispatchSelectedTabChanged(int tabIndex, int eventType)
{
    const int count = static_cast<int>(_tabItems.size());
    const bool inRange = tabIndex >= 0 && tabIndex < count;
    if (eventType == 0)
    {
        if (_selectedItem)
            deactiveTabItem(_selectedItem);
        if (inRange)
            activeTabItem(_tabItems[static_cast<size_t>(tabIndex)]);
        else
            _selectedItem = nullptr;
    }
    else if (eventType == 1)
    {
        if (inRange && _tabItems[static_cast<size_t>(tabIndex)] == _selectedItem)
        {
            deactiveTabItem(_selectedItem);
            _selectedItem = nullptr;
        }
    }
    // Runs last so the listener sees the final state, and also when the selection did not change.
    // The index passed is -1 if nothing is selected.
    if (_tabChangedCallback)
        _tabChangedCallback(getSelectedTabIndex(), EventType::SELECT_CHANGED);
}

void TabControl::setSelectTab(int index)
{
    dispatchSelectedTabChanged(index, 0);
}

// Unlike the index overload, selecting the current header again does nothing and sends no
// callback. A header that is not in this control gives index -1 and so clears the selection.
void TabControl::setSelectTab(TabHeader* tabHeader)
{
    if (_selectedItem && _selectedItem->header == tabHeader)
        return;
    dispatchSelectedTabChanged(indexOfTabHeader(tabHeader), 0);
}

// Searched anew on each call because inserts and removals move tabs: with tab 0 selected,
// inserting another at 0 makes this return 1.
int TabControl::getSelectedTabIndex() const
{
    return _selectedItem ? indexOfTabHeader(_selectedItem->header) : -1;
}

TabHeader* TabControl::getTabHeader(int index) const
{
    if (index < 0 || index >= static_cast<int>(_tabItems.size()))
        return nullptr;
    return _tabItems[static_cast<size_t>(index)]->header;
}

Layout* TabControl::getTabContainer(int index) const
{
    if (index < 0 || index >= static_cast<int>(_tabItems.size()))
        return nullptr;
    return _tabItems[static_cast<size_t>(index)]->container;
}

int TabControl::indexOfTabHeader(const TabHeader* tabCell) const
{
    for (size_t i = 0; i < _tabItems.size(); ++i)
    {
        if (_tabItems[i]->header == tabCell)
            return static_cast<int>(i);
    }
    return -1;
}

void TabControl::setHeaderDockPlace(Dock dockPlace)
{
    if (_headerDockPlace == dockPlace)
        return;
    _headerDockPlace = dockPlace;
    initTabHeadersPos(0);
    initContainers();
    const Vec2 anchor = getHeaderAnchorWithDock();
    for (TabItem* item : _tabItems)
        item->header->setAnchorPoint(anchor);
}

void TabControl::setHeaderHeight(float headerHeight)
{
    if (!tabControlTakesHeaderSize(headerHeight, "setHeaderHeight"))
        return;
    // The cast drops the fraction, so 40.9 is kept as 40; the range check above is what makes it
    // well defined.
    _headerHeight = static_cast<int>(headerHeight);
    if (_headerDockPlace == Dock::LEFT || _headerDockPlace == Dock::RIGHT)
        initTabHeadersPos(0);
    if (_headerDockPlace == Dock::TOP || _headerDockPlace == Dock::BOTTOM)
        initContainers();
}

void TabControl::setHeaderWidth(float headerWidth)
{
    if (!tabControlTakesHeaderSize(headerWidth, "setHeaderWidth"))
        return;
    _headerWidth = static_cast<int>(headerWidth);
    if (_headerDockPlace == Dock::TOP || _headerDockPlace == Dock::BOTTOM)
        initTabHeadersPos(0);
    if (_headerDockPlace == Dock::LEFT || _headerDockPlace == Dock::RIGHT)
        initContainers();
}

void TabControl::setHeaderSelectedZoom(float zoom)
{
    if (_currentHeaderZoom == zoom)
        return;
    _currentHeaderZoom = zoom;
    if (_selectedItem)
        _selectedItem->header->setScale(1.0f + _currentHeaderZoom);
}

// Applies the setting to the tabs already present; insertTab brings later ones in line.
void TabControl::ignoreHeadersTextureSize(bool ignore)
{
    if (_ignoreHeaderTextureSize == ignore)
        return;
    _ignoreHeaderTextureSize = ignore;
    for (TabItem* item : _tabItems)
    {
        TabHeader* header = item->header;
        header->ignoreContentAdaptWithSize(!ignore);
        if (ignore)
            header->setContentSize(Size(static_cast<float>(_headerWidth), static_cast<float>(_headerHeight)));
        header->adaptBackgroundTextureRenderer();
        tabControlRescaleHeader(header);
    }
}

// Tabs and the selection are not copied. The fields are assigned directly, so no layout runs here.
void TabControl::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<TabControl*>(model);
    if (!source)
        return;
    _headerWidth = source->_headerWidth;
    _headerHeight = source->_headerHeight;
    _headerDockPlace = source->_headerDockPlace;
    _currentHeaderZoom = source->_currentHeaderZoom;
    _tabChangedCallback = source->_tabChangedCallback;
}

} // namespace ui
} // namespace ax
