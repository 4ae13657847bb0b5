/*
 * Wraps a label node in a menu item: press and release start scale actions that share one tag, and
 * disabling swaps the item's colour for a grey. The item copies its label's size, so setLabel and
 * setString both refresh the content size. Colour cascades from the item to the label, which is
 * how setColor on the item reaches the text.
 */
#include "engine/2d/MenuItemLabel.h"

#include "engine/2d/ActionTransform.h"
#include "engine/base/Log.h"
#include "engine/fonts/LabelProtocol.h"

namespace ax
{

MenuItemLabel* MenuItemLabel::create(Node* label)
{
    return create(label, ccMenuCallback());
}

MenuItemLabel* MenuItemLabel::create(Node* label, const ccMenuCallback& callback)
{
    auto* item = new MenuItemLabel();
    item->initWithLabel(label, callback);
    item->autorelease();
    return item;
}

MenuItemLabel::~MenuItemLabel() = default;

bool MenuItemLabel::initWithLabel(Node* label, const ccMenuCallback& callback)
{
    // Sets _enabled directly rather than through the virtual setEnabled, so no colour is swapped
    // before _colorBackup has its value.
    MenuItem::initWithCallback(callback);
    _originalScale = 1.0f;
    _colorBackup = Color3B(255, 255, 255);
    _disabledColor = Color3B(126, 126, 126);
    setLabel(label);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItemLabel::setLabel(Node* label)
{
    // Adding the label it already shows would be refused, and the removal below would then
    // free it.
    if (label && label == _label)
        return;
    if (label)
    {
        label->setAnchorPoint(Vec2(0.0f, 0.0f));
        setContentSize(label->getContentSize());
        addChild(label);
    }
    if (_label)
        removeChild(_label, true);
    _label = label;
}

void MenuItemLabel::setString(std::string_view text)
{
    auto* protocol = dynamic_cast<LabelProtocol*>(_label);
    if (!protocol)
    {
        AXLOGE("{}MenuItemLabel::setString: the item has {}\n",
               _label ? "a label that shows no text" : "no label");
        return;
    }
    protocol->setString(text);
    setContentSize(_label->getContentSize());
}

std::string MenuItemLabel::getString() const
{
    auto* protocol = dynamic_cast<LabelProtocol*>(_label);
    if (!protocol)
    {
        AXLOGE("{}MenuItemLabel::getString: the item has {}\n",
               _label ? "a label that shows no text" : "no label");
        return {};
    }
    return std::string(protocol->getString());
}

void MenuItemLabel::activate()
{
    if (!_enabled)
        return;
    // Ends a running press zoom, along with the item's other actions, so the callback sees the
    // item at its resting scale.
    stopAllActions();
    setScale(_originalScale);
    MenuItem::activate();
}

void MenuItemLabel::selected()
{
    if (!_enabled)
        return;
    MenuItem::selected();
    // A zoom still running means the current scale is an in-between value, so _originalScale is
    // kept. Taking 1.1 from a half-finished zoom would make the next target 1.32 instead of 1.2.
    if (Action* running = getActionByTag(kZoomActionTag))
        stopAction(running);
    else
        _originalScale = getScale();
    Action* zoom = ScaleTo::create(0.1f, _originalScale * 1.2f);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}

void MenuItemLabel::unselected()
{
    if (!_enabled)
        return;
    MenuItem::unselected();
    stopActionByTag(kZoomActionTag);
    Action* zoom = ScaleTo::create(0.1f, _originalScale);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}

void MenuItemLabel::setEnabled(bool enabled)
{
    // Without this return a second disabling call would save the grey as the colour to restore.
    if (_enabled == enabled)
        return;
    if (enabled)
    {
        setColor(_colorBackup);
    }
    else
    {
        _colorBackup = getColor();
        setColor(_disabledColor);
    }
    MenuItem::setEnabled(enabled);
}

} // namespace ax
