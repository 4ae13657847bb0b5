#pragma once

#include "engine/2d/MenuItem.h"
#include "engine/base/Vector.h"

#include <cstdint>

namespace ax
{

// An item that shows one of its sub items at a time and moves to the next one (wrapping) on
// activation, before its callback runs: the callback sees the new index.
//
// - Sub items are retained by the list; only the shown one is a child. An item that would lead
//   back to the toggle (the toggle itself, an ancestor, or one holding it) is refused.
// - Without sub items nothing is shown and activate runs only the base part. The index is
//   0xFFFFFFFF until one is shown; getSelectedItem is then null. setSelectedIndex outside
//   the list writes one line and changes nothing.
class MenuItemToggle : public MenuItem
{
public:
    static MenuItemToggle* create();
    static MenuItemToggle* create(MenuItem* item);
    static MenuItemToggle* createWithCallback(const ccMenuCallback& callback,
                                              const Vector<MenuItem*>& menuItems);
    // A null-terminated list.
    static MenuItemToggle* createWithCallback(const ccMenuCallback& callback, MenuItem* item, ...);

    MenuItemToggle() = default;
    ~MenuItemToggle() override;

    bool initWithItem(MenuItem* item);
    bool initWithCallback(const ccMenuCallback& callback, const Vector<MenuItem*>& menuItems);

    void addSubItem(MenuItem* item);
    const Vector<MenuItem*>& getSubItems() const { return _subItems; }
    // Each item that would lead back to this toggle is left out, with one line.
    void setSubItems(const Vector<MenuItem*>& items);

    unsigned int getSelectedIndex() const { return _selectedIndex; }
    void setSelectedIndex(unsigned int index);
    MenuItem* getSelectedItem() const { return _subItems.at(_selectedIndex); }

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    void cleanup() override;

protected:
    // Cleanup and selection walk on into the sub items, shown or not: one that reaches this
    // toggle is refused (false, one line naming the operation); the others are recorded.
    bool holdSubItem(MenuItem* item, std::string_view operation);
    void releaseSubItems();

    unsigned int _selectedIndex = 0;
    MenuItem* _selectedItem = nullptr;
    Vector<MenuItem*> _subItems;
};

} // namespace ax
