#pragma once

#include "engine/2d/Node.h"

#include <functional>
#include <string>

namespace ax
{

// The base of the items a menu hit-tests, highlights and triggers.
//
// - activate runs the callback with the item and sends the script a menu-clicked event;
//   a disabled item does neither.
// - The callback is copied into the item and dies with it.
class MenuItem : public Node
{
public:
    using ccMenuCallback = std::function<void(Object*)>;

    static MenuItem* create();
    static MenuItem* create(const ccMenuCallback& callback);

    MenuItem() = default;
    ~MenuItem() override;

    bool initWithCallback(const ccMenuCallback& callback);

    // The item's rectangle in its parent, from the anchor point alone.
    Rect rect() const;
    void setCallback(const ccMenuCallback& callback) { _callback = callback; }

    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    virtual bool isSelected() const { return _selected; }

    std::string getDescription() const override;

protected:
    bool _selected = false;
    bool _enabled = false;
    ccMenuCallback _callback;
};

} // namespace ax
