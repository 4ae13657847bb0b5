#pragma once

#include "engine/2d/Node.h"
#include "engine/base/Value.h"
#include "engine/base/Vector.h"

#include <string>

namespace ax
{

class Camera;
class Event;
class MenuItem;
class Touch;

// A window-sized node of menu items that tracks one touch at a time: it highlights the item
// under the finger and activates the one the touch ends on.
//
// - Hit tests use the camera visiting while the touch began; the first hit in child order
//   wins. A touch is not claimed while the menu or an ancestor is invisible, while the menu
//   is disabled, or outside every enabled visible item.
// - The selected item is a weak pointer; removing it from the menu forgets it.
// - The column and row layouts take one count per row (or column). Counts that do not add
//   up to the children stop the layout at the last count with one line; the remaining
//   children stay where they are.
class Menu : public Node
{
public:
    enum class State
    {
        WAITING = 0,
        TRACKING_TOUCH = 1,
    };

    static Menu* create();
    // A null-terminated list.
    static Menu* create(MenuItem* item, ...);
    static Menu* createWithArray(const Vector<MenuItem*>& items);
    static Menu* createWithItem(MenuItem* item);

    Menu() = default;
    ~Menu() override;

    bool init() override;
    bool initWithArray(const Vector<MenuItem*>& items);

    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);

    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);
    void alignItemsInColumns(const ValueVector& rows);
    void alignItemsInRows(const ValueVector& columns);

    State getState() const { return _state; }
    MenuItem* getSelectedItem() const { return _selectedItem; }

    std::string getDescription() const override;
    void addChild(Node* child) override;
    void addChild(Node* child, int zOrder) override;
    void addChild(Node* child, int zOrder, int tag) override;
    void addChild(Node* child, int zOrder, std::string_view name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void onEnter() override;
    void onExit() override;

protected:
    virtual MenuItem* itemForTouch(Touch* touch, Camera* camera);

    bool _enabled = false;
    State _state = State::WAITING;
    MenuItem* _selectedItem = nullptr;
    Camera* _selectedWithCamera = nullptr;
};

} // namespace ax
