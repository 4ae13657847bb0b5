#pragma once

#include "engine/ui/AbstractCheckButton.h"

#include <functional>

namespace ax
{
namespace ui
{

class RadioButtonGroup;

// A radio button: a tap turns it on (never off) and reports 0 (selected) or 1 (unselected);
// a selected member of a group then tells its group, which unselects the previous one.
//
// - The group reference is not retained. The group clears it when it is destroyed, so a
//   button that outlives its group simply has none.
// - A clone shares the source's group reference without joining the group's list.
class RadioButton : public AbstractCheckButton
{
public:
    enum class EventType : int
    {
        SELECTED = 0,
        UNSELECTED = 1,
    };
    using ccRadioButtonCallback = std::function<void(RadioButton*, EventType)>;

    static RadioButton* create();
    static RadioButton* create(std::string_view backGround, std::string_view backGroundSelected,
                               std::string_view cross, std::string_view backGroundDisabled,
                               std::string_view frontCrossDisabled,
                               TextureResType texType = TextureResType::LOCAL);
    static RadioButton* create(std::string_view backGround, std::string_view cross,
                               TextureResType texType = TextureResType::LOCAL);
    // The creator the object factory registers under "RadioButton".
    static Object* createInstance();

    RadioButton();
    ~RadioButton() override;

    std::string getDescription() const override;

    void addEventListener(const ccRadioButtonCallback& callback) { _radioButtonEventCallback = callback; }
    RadioButtonGroup* getGroup() const { return _group; }

protected:
    void releaseUpEvent() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void dispatchSelectionEvent(bool selected) override;

    // Every change of the reference goes through here, so the named group can track it.
    void setGroupReference(RadioButtonGroup* group);

    ccRadioButtonCallback _radioButtonEventCallback;
    RadioButtonGroup* _group = nullptr;

    friend class RadioButtonGroup;
};

} // namespace ui
} // namespace ax
