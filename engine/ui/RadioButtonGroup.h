#pragma once

#include "engine/ui/Widget.h"

#include <functional>
#include <vector>

namespace ax
{
namespace ui
{

class RadioButton;

// Keeps at most one of its radio buttons selected and reports selection changes.
//
// - Members are retained, in insertion order. The first member added while a selection is
//   required (allowed-no-selection false) is selected without any event.
// - setSelectedButton always ends with the group callback, even when nothing changed; the
//   WithoutEvent forms send only the old button's unselected event.
// - Buttons that are not members, and indices outside the list, are refused with a log line.
// - Destroying the group clears the group reference of every button that names it, members
//   and clones alike.
class RadioButtonGroup : public Widget
{
public:
    enum class EventType : int
    {
        SELECT_CHANGED = 0,
    };
    using ccRadioButtonGroupCallback = std::function<void(RadioButton*, int, EventType)>;

    static RadioButtonGroup* create();

    RadioButtonGroup();
    ~RadioButtonGroup() override;

    std::string getDescription() const override;

    virtual int getSelectedButtonIndex() const;
    virtual void setSelectedButton(int index);
    virtual void setSelectedButton(RadioButton* radioButton);
    virtual void setSelectedButtonWithoutEvent(int index);
    virtual void setSelectedButtonWithoutEvent(RadioButton* radioButton);
    virtual void addRadioButton(RadioButton* radioButton);
    virtual void removeRadioButton(RadioButton* radioButton);
    virtual void removeAllRadioButtons();

    int getNumberOfRadioButtons() const { return static_cast<int>(_radioButtons.size()); }
    RadioButton* getRadioButtonByIndex(int index) const;
    void setAllowedNoSelection(bool allowedNoSelection);
    bool isAllowedNoSelection() const { return _allowedNoSelection; }
    void addEventListener(const ccRadioButtonGroupCallback& callback)
    {
        _radioButtonGroupEventCallback = callback;
    }

protected:
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    // The selection-change step a selected member reports.
    void onChangedRadioButtonSelect(RadioButton* radioButton);
    int indexOf(const RadioButton* radioButton) const;
    bool isMember(const RadioButton* radioButton) const { return indexOf(radioButton) >= 0; }
    // A member index that exists; logs the out-of-range line and answers false otherwise.
    bool checkIndex(int index) const;

    void noteReference(RadioButton* radioButton);
    void forgetReference(RadioButton* radioButton);

    std::vector<RadioButton*> _radioButtons;
    // Every button whose group reference names this group: members and clones of them.
    std::vector<RadioButton*> _referencingButtons;
    ccRadioButtonGroupCallback _radioButtonGroupEventCallback;
    RadioButton* _selectedRadioButton = nullptr;
    bool _allowedNoSelection = false;

    friend class RadioButton;
};

} // namespace ui
} // namespace ax
