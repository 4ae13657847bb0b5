/*
 * Implements a check button that a tap can select but not unselect, and that may belong to a
 * group. A tap sets the selected state first and then dispatches the event to the button's
 * callbacks and its group. The button and the group refer to each other, so membership changes go
 * through setGroupReference, which informs both the old and the new group.
 */
#include "engine/ui/RadioButton.h"

#include "engine/ui/RadioButtonGroup.h"

namespace ax
{
namespace ui
{

RadioButton* RadioButton::create()
{
    auto* button = new RadioButton();
    if (button->init())
    {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

RadioButton* RadioButton::create(std::string_view backGround, std::string_view backGroundSelected,
                                 std::string_view cross, std::string_view backGroundDisabled,
                                 std::string_view frontCrossDisabled, TextureResType texType)
{
    auto* button = new RadioButton();
    if (button->init(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType))
    {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

RadioButton* RadioButton::create(std::string_view backGround, std::string_view cross, TextureResType texType)
{
    return create(backGround, "", cross, "", "", texType);
}

Object* RadioButton::createInstance()
{
    return create();
}

RadioButton::RadioButton() = default;

RadioButton::~RadioButton()
{
    // Tells the group that this button is going away while the object still exists.
    setGroupReference(nullptr);
}

std::string RadioButton::getDescription() const
{
    return "RadioButton";
}

void RadioButton::setGroupReference(RadioButtonGroup* group)
{
    // Setting the same group twice must not register the button twice. The group is held as a
    // plain pointer, without a reference.
    if (_group == group)
        return;
    if (_group)
        _group->forgetReference(this);
    _group = group;
    if (_group)
        _group->noteReference(this);
}

void RadioButton::releaseUpEvent()
{
    // The base handler or a callback may release the button; this reference keeps it valid to the
    // end.
    retain();
    AbstractCheckButton::releaseUpEvent();
    if (!_isSelected)
    {
        setSelected(true);
        dispatchSelectionEvent(true);
    }
    release();
}

void RadioButton::dispatchSelectionEvent(bool selected)
{
    const auto type = selected ? EventType::SELECTED : EventType::UNSELECTED;
    retain();
    if (_radioButtonEventCallback)
        _radioButtonEventCallback(this, type);
    if (_ccEventCallback)
        _ccEventCallback(this, static_cast<int>(type));
    // The group hears of selections only, and last. _group is read after the callbacks, so a
    // callback that moves the button to another group decides which one is told.
    if (selected && _group)
        _group->onChangedRadioButtonSelect(this);
    release();
}

Widget* RadioButton::createCloneInstance()
{
    return create();
}

void RadioButton::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<RadioButton*>(model);
    if (!source)
        return;
    AbstractCheckButton::copySpecialProperties(model);
    _radioButtonEventCallback = source->_radioButtonEventCallback;
    _ccEventCallback = source->_ccEventCallback;
    // The clone joins the model's group through the setter so that the group learns of it; copying
    // the pointer alone would skip noteReference.
    setGroupReference(source->_group);
}

} // namespace ui
} // namespace ax
