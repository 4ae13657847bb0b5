/*
 * Holds an ordered list of radio buttons and moves one selection among them. Two lists are kept:
 * the members, which are retained, and unretained entries for buttons whose group reference names
 * this group, which the destructor walks to clear those references. The quiet selection path
 * changes the state; the event path runs it and then the group callbacks. While a selection is
 * required, adding or removing a button, or turning the requirement on, picks a member if nothing
 * is selected.
 */
#include "engine/ui/RadioButtonGroup.h"

#include "engine/base/Log.h"
#include "engine/ui/RadioButton.h"

#include <algorithm>

namespace ax
{
namespace ui
{

RadioButtonGroup* RadioButtonGroup::create()
{
    auto* group = new RadioButtonGroup();
    if (group->init())
    {
        group->autorelease();
        return group;
    }
    delete group;
    return nullptr;
}

RadioButtonGroup::RadioButtonGroup() = default;

// The references are cleared by direct assignment: setGroupReference lets the group track changes,
// so calling it here could edit the list under the loop.
RadioButtonGroup::~RadioButtonGroup()
{
    // No button may keep naming a group that is gone, whether it is a member or a clone.
    for (RadioButton* button : _referencingButtons)
        button->_group = nullptr;
    _referencingButtons.clear();
    _selectedRadioButton = nullptr;
    // The list is emptied before the releases, so a button destroyed by one of them cannot reach a
    // half-released member list.
    std::vector<RadioButton*> members;
    members.swap(_radioButtons);
    for (RadioButton* button : members)
        button->release();
}

std::string RadioButtonGroup::getDescription() const
{
    return "RadioButtonGroup";
}

void RadioButtonGroup::noteReference(RadioButton* radioButton)
{
    // Not retained: the entry lets the group find the button later and does not keep it alive.
    _referencingButtons.push_back(radioButton);
}

void RadioButtonGroup::forgetReference(RadioButton* radioButton)
{
    // Takes out one entry per call, which pairs with one noteReference; an unknown button is
    // ignored.
    auto found = std::find(_referencingButtons.begin(), _referencingButtons.end(), radioButton);
    if (found != _referencingButtons.end())
        _referencingButtons.erase(found);
}

int RadioButtonGroup::indexOf(const RadioButton* radioButton) const
{
    // Null gives -1, because addRadioButton never lists a null. That is how getSelectedButtonIndex
    // answers -1 while nothing is selected.
    auto found = std::find(_radioButtons.begin(), _radioButtons.end(), radioButton);
    return found == _radioButtons.end() ? -1 : static_cast<int>(found - _radioButtons.begin());
}

bool RadioButtonGroup::checkIndex(int index) const
{
    // The size is cast to int so that both sides compare as signed. Three members accept 0 to 2;
    // an empty list refuses every index.
    if (index >= 0 && index < static_cast<int>(_radioButtons.size()))
        return true;
    AXLOGE("{}Out of array index! length={}, requestedIndex={}\n", _radioButtons.size(), index);
    return false;
}

RadioButton* RadioButtonGroup::getRadioButtonByIndex(int index) const
{
    return checkIndex(index) ? _radioButtons[static_cast<size_t>(index)] : nullptr;
}

int RadioButtonGroup::getSelectedButtonIndex() const
{
    return indexOf(_selectedRadioButton);
}

void RadioButtonGroup::onChangedRadioButtonSelect(RadioButton* radioButton)
{
    // Taken when a button reports its own selection. Coming from setSelectedButton the two are
    // already equal, so the old button is not told twice.
    if (_selectedRadioButton != radioButton)
    {
        if (_selectedRadioButton)
        {
            RadioButton* previous = _selectedRadioButton;
            previous->setSelected(false);
            previous->dispatchSelectionEvent(false);
        }
        _selectedRadioButton = radioButton;
    }
    // Held across the callbacks: either may drop the last outside reference to this group, and its
    // members are still read afterwards.
    retain();
    if (_radioButtonGroupEventCallback)
        _radioButtonGroupEventCallback(_selectedRadioButton, indexOf(_selectedRadioButton),
                                       EventType::SELECT_CHANGED);
    if (_ccEventCallback)
        _ccEventCallback(this, static_cast<int>(EventType::SELECT_CHANGED));
    release();
}

void RadioButtonGroup::setSelectedButtonWithoutEvent(RadioButton* radioButton)
{
    // Null means "select nothing" and counts only while that is allowed. It also passes the
    // membership test below, which looks at real buttons only.
    if (!_allowedNoSelection && !radioButton)
        return;
    if (_selectedRadioButton == radioButton)
        return;
    if (radioButton && !isMember(radioButton))
    {
        AXLOGE("{}The radio button does not belong to this group!\n");
        return;
    }
    if (_selectedRadioButton)
    {
        RadioButton* previous = _selectedRadioButton;
        previous->setSelected(false);
        previous->dispatchSelectionEvent(false);
    }
    _selectedRadioButton = radioButton;
    if (_selectedRadioButton)
        _selectedRadioButton->setSelected(true);
}

void RadioButtonGroup::setSelectedButtonWithoutEvent(int index)
{
    // An index outside the list changes nothing (it is not taken as "no selection").
    if (!checkIndex(index))
        return;
    setSelectedButtonWithoutEvent(_radioButtons[static_cast<size_t>(index)]);
}

void RadioButtonGroup::setSelectedButton(RadioButton* radioButton)
{
    setSelectedButtonWithoutEvent(radioButton);
    // Passes the stored selection, not the argument: if the request was refused, the callbacks
    // report the selection that still stands.
    onChangedRadioButtonSelect(_selectedRadioButton);
}

void RadioButtonGroup::setSelectedButton(int index)
{
    if (!checkIndex(index))
        return;
    setSelectedButton(_radioButtons[static_cast<size_t>(index)]);
}

void RadioButtonGroup::addRadioButton(RadioButton* radioButton)
{
    if (!radioButton)
        return;
    radioButton->setGroupReference(this);
    radioButton->retain();
    _radioButtons.push_back(radioButton);
    if (!_allowedNoSelection && !_selectedRadioButton)
        setSelectedButtonWithoutEvent(radioButton);
}

void RadioButtonGroup::removeRadioButton(RadioButton* radioButton)
{
    const int index = indexOf(radioButton);
    if (index < 0)
    {
        AXLOGE("{}The radio button does not belong to this group!\n");
        return;
    }
    // Held for the whole step: the release below may be the last reference.
    radioButton->retain();
    // Cleared before the unselect step, so the button no longer names this group while its
    // unselected event goes out.
    radioButton->setGroupReference(nullptr);
    if (radioButton == _selectedRadioButton)
    {
        radioButton->setSelected(false);
        radioButton->dispatchSelectionEvent(false);
        _selectedRadioButton = nullptr;
    }
    // The index is looked up again because the event above can run code that changes the list. If
    // C was at 2 and a listener removed A, C is now at 1.
    _radioButtons.erase(_radioButtons.begin() + indexOf(radioButton));
    radioButton->release();
    // The literal 0 matches the int overload exactly, so this selects the first remaining member
    // rather than passing a null button.
    if (!_allowedNoSelection && !_selectedRadioButton && !_radioButtons.empty())
        setSelectedButtonWithoutEvent(0);
    radioButton->release();
}

void RadioButtonGroup::removeAllRadioButtons()
{
    // While a selection is required, removing the selected front button selects the next one, so
    // each button in turn may be selected and unselected as the list drains.
    while (!_radioButtons.empty())
        removeRadioButton(_radioButtons.front());
}

void RadioButtonGroup::setAllowedNoSelection(bool allowedNoSelection)
{
    _allowedNoSelection = allowedNoSelection;
    // Uses the form with events, so listeners hear of this forced selection; the picks made on add
    // and remove are quiet.
    if (!_allowedNoSelection && !_selectedRadioButton && !_radioButtons.empty())
        setSelectedButton(_radioButtons.front());
}

Widget* RadioButtonGroup::createCloneInstance()
{
    return create();
}

void RadioButtonGroup::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<RadioButtonGroup*>(model);
    if (!source)
        return;
    _radioButtonGroupEventCallback = source->_radioButtonGroupEventCallback;
    _ccEventCallback = source->_ccEventCallback;
    _selectedRadioButton = source->_selectedRadioButton;
    _allowedNoSelection = source->_allowedNoSelection;
    for (RadioButton* button : _radioButtons)
        button->release();
    _radioButtons.clear();
    for (RadioButton* button : source->_radioButtons)
    {
        // The same button objects are shared, not cloned. Each entry takes its own reference,
        // which the destructor gives back.
        button->retain();
        _radioButtons.push_back(button);
    }
}

} // namespace ui
} // namespace ax
