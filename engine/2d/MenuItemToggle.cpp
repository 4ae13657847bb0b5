/*
 * Cycles through a list of sub items, attaching the chosen one as a child. Both init methods empty
 * the list, refill it through holdSubItem and select index 0; activate steps the index before the
 * base class runs the callback. holdSubItem and releaseSubItems are a pair: the link recorded for
 * an item by the first is withdrawn by the second, so the list has to be changed through them.
 */
#include "engine/2d/MenuItemToggle.h"

#include "engine/base/Log.h"

#include <cstdarg>
#include <vector>

namespace ax
{

MenuItemToggle* MenuItemToggle::create()
{
    return create(nullptr);
}

MenuItemToggle* MenuItemToggle::create(MenuItem* item)
{
    auto* toggle = new MenuItemToggle();
    toggle->initWithItem(item);
    toggle->autorelease();
    return toggle;
}

MenuItemToggle* MenuItemToggle::createWithCallback(const ccMenuCallback& callback,
                                                   const Vector<MenuItem*>& menuItems)
{
    auto* toggle = new MenuItemToggle();
    toggle->initWithCallback(callback, menuItems);
    toggle->autorelease();
    return toggle;
}

MenuItemToggle* MenuItemToggle::createWithCallback(const ccMenuCallback& callback, MenuItem* item, ...)
{
    Vector<MenuItem*> items;
    va_list args;
    va_start(args, item);
    // The first item is a named parameter and va_arg fetches the rest. Without a closing null
    // pointer the loop would read past the arguments; a null first item gives an empty list.
    for (MenuItem* next = item; next; next = va_arg(args, MenuItem*))
        items.pushBack(next);
    va_end(args);
    return createWithCallback(callback, items);
}

MenuItemToggle::~MenuItemToggle()
{
    releaseSubItems();
}

bool MenuItemToggle::holdSubItem(MenuItem* item, std::string_view operation)
{
    // The check comes before the list is touched, so a refused item leaves it as it was.
    if (refuseLoop(this, item, operation))
        return false;
    linkWalked(this, item);
    _subItems.pushBack(item);
    return true;
}

void MenuItemToggle::releaseSubItems()
{
    std::vector<Node*> items;
    items.reserve(_subItems.size());
    for (MenuItem* item : _subItems)
    {
        unlinkWalked(this, item);
        // This extra reference keeps the item alive across clear(), which drops the list's own;
        // the array then goes to releaseHeld with the list already empty.
        item->retain();
        items.push_back(item);
    }
    _subItems.clear();
    releaseHeld(items.data(), items.size());
}

bool MenuItemToggle::initWithItem(MenuItem* item)
{
    MenuItem::initWithCallback(ccMenuCallback());
    releaseSubItems();
    if (item)
        holdSubItem(item, "MenuItemToggle::initWithItem");
    // If the index were already 0, setSelectedIndex(0) would return early and show nothing; an
    // index no list reaches forces the selection through. With an empty list it stays at this
    // value.
    _selectedIndex = UINT32_MAX;
    setSelectedIndex(0);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

bool MenuItemToggle::initWithCallback(const ccMenuCallback& callback, const Vector<MenuItem*>& menuItems)
{
    MenuItem::initWithCallback(callback);
    const Vector<MenuItem*> wanted = menuItems;
    releaseSubItems();
    for (MenuItem* item : wanted)
        if (item)
            holdSubItem(item, "MenuItemToggle::initWithCallback");
    _selectedIndex = UINT32_MAX;
    setSelectedIndex(0);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItemToggle::addSubItem(MenuItem* item)
{
    if (!item)
    {
        AXLOGE("{}MenuItemToggle::addSubItem: refused a null item\n");
        return;
    }
    holdSubItem(item, "MenuItemToggle::addSubItem");
}

void MenuItemToggle::setSubItems(const Vector<MenuItem*>& items)
{
    // A copy: the list given may be this one, and its items must outlive the release.
    const Vector<MenuItem*> wanted = items;
    releaseSubItems();
    for (MenuItem* item : wanted)
        if (item)
            holdSubItem(item, "MenuItemToggle::setSubItems");
}

void MenuItemToggle::setSelectedIndex(unsigned int index)
{
    if (index == _selectedIndex || _subItems.empty())
        return;
    if (index >= _subItems.size())
    {
        AXLOGE("{}MenuItemToggle::setSelectedIndex: refused index {}: the toggle holds {} items\n", index,
               _subItems.size());
        return;
    }
    _selectedIndex = index;
    // No cleanup here: the item stays in the list and may be shown again, so its actions and
    // schedules are kept.
    if (_selectedItem)
        _selectedItem->removeFromParentAndCleanup(false);
    _selectedItem = _subItems.at(index);
    addChild(_selectedItem);
    const Size s = _selectedItem->getContentSize();
    setContentSize(s);
    // Menu items are anchored at their centre by default, so half the size lays the sub item
    // exactly over the toggle: 80 x 30 gives (40, 15).
    _selectedItem->setPosition(s.width / 2.0f, s.height / 2.0f);
}

void MenuItemToggle::activate()
{
    // With three items, index 2 gives (2 + 1) % 3 = 0. From UINT32_MAX the unsigned sum wraps to
    // 0, so a toggle filled after an empty start shows its first item.
    if (_enabled && !_subItems.empty())
        setSelectedIndex((_selectedIndex + 1u) % static_cast<unsigned int>(_subItems.size()));
    MenuItem::activate();
}

void MenuItemToggle::selected()
{
    MenuItem::selected();
    if (MenuItem* item = getSelectedItem())
        item->selected();
}

void MenuItemToggle::unselected()
{
    MenuItem::unselected();
    if (MenuItem* item = getSelectedItem())
        item->unselected();
}

void MenuItemToggle::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    MenuItem::setEnabled(enabled);
    // Sub items not shown are updated too, so one that appears later already matches the toggle.
    for (MenuItem* item : _subItems)
        item->setEnabled(enabled);
}

void MenuItemToggle::cleanup()
{
    // A loop the edits did not see ends at the second meeting.
    LinkedWalkScope walk(this, LinkedWalk::Cleanup, "MenuItemToggle::cleanup");
    if (!walk)
        return;
    // Sub items that are not shown are no children, so the base cleanup alone would miss them.
    for (MenuItem* item : _subItems)
        item->cleanup();
    MenuItem::cleanup();
}

} // namespace ax
