#pragma once

#include "engine/ui/AbstractCheckButton.h"

#include <functional>

namespace ax
{
namespace ui
{

// A check box: each completed tap flips it, after the touch and click callbacks, and reports
// 0 (selected) or 1 (unselected) to its listener and its studio callback.
class CheckBox : public AbstractCheckButton
{
public:
    enum class EventType : int
    {
        SELECTED = 0,
        UNSELECTED = 1,
    };
    using ccCheckBoxCallback = std::function<void(Object*, EventType)>;

    static CheckBox* create();
    static CheckBox* create(std::string_view backGround, std::string_view backGroundSelected,
                            std::string_view cross, std::string_view backGroundDisabled,
                            std::string_view frontCrossDisabled,
                            TextureResType texType = TextureResType::LOCAL);
    static CheckBox* create(std::string_view backGround, std::string_view cross,
                            TextureResType texType = TextureResType::LOCAL);
    // The creator the object factory registers under "CheckBox".
    static Object* createInstance();

    CheckBox();
    ~CheckBox() override;

    std::string getDescription() const override;
    void onTouchEnded(Touch* touch, Event* event) override;

    void addEventListener(const ccCheckBoxCallback& callback) { _checkBoxEventCallback = callback; }

protected:
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void dispatchSelectionEvent(bool selected) override;

    ccCheckBoxCallback _checkBoxEventCallback;
};

} // namespace ui
} // namespace ax
