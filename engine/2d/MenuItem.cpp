/*
 * Holds the state shared by menu items (callback, enabled flag, selected flag) and triggers them.
 * Both factories end in initWithCallback, which enables the item and centres its anchor, and
 * return it autoreleased, so a caller that keeps the item has to retain it or give it a parent.
 */
#include "engine/2d/MenuItem.h"

#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"

#include <fmt/core.h>

namespace ax
{

MenuItem* MenuItem::create()
{
    return create(ccMenuCallback());
}

MenuItem* MenuItem::create(const ccMenuCallback& callback)
{
    auto* item = new MenuItem();
    item->initWithCallback(callback);
    item->autorelease();
    return item;
}

MenuItem::~MenuItem() = default;

bool MenuItem::initWithCallback(const ccMenuCallback& callback)
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = callback;
    _enabled = true;
    _selected = false;
    return true;
}

Rect MenuItem::rect() const
{
    // With position (100, 50), size 40 x 20 and anchor (0.5, 0.5) the origin is (80, 40); scale
    // and rotation do not enter.
    return Rect(_position.x - _contentSize.width * _anchorPoint.x,
                _position.y - _contentSize.height * _anchorPoint.y, _contentSize.width, _contentSize.height);
}

void MenuItem::activate()
{
    if (!_enabled)
        return;
    if (_callback)
        _callback(this);
    ScriptObjectData data{this, nullptr};
    ScriptEvent event{ScriptEventType::MenuClicked, &data};
    ScriptEngineManager::sendEventToScript(event);
}

void MenuItem::selected()
{
    _selected = true;
}

void MenuItem::unselected()
{
    _selected = false;
}

std::string MenuItem::getDescription() const
{
    return fmt::format("<MenuItem | tag = {}>", _tag);
}

} // namespace ax
