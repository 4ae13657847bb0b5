/*
 * Builds a check box on AbstractCheckButton and reports each flip. When a touch ends, the base
 * class handles it first; then onTouchEnded flips the selection and passes the new value to
 * dispatchSelectionEvent, which calls the typed listener before the integer callback. Clones are
 * made by createCloneInstance and filled by copySpecialProperties, so a copy reports to the same
 * two callbacks.
 */
#include "engine/ui/CheckBox.h"

namespace ax
{
namespace ui
{

CheckBox* CheckBox::create()
{
    auto* box = new CheckBox();
    if (box->init())
    {
        box->autorelease();
        return box;
    }
    delete box;
    return nullptr;
}

CheckBox* CheckBox::create(std::string_view backGround, std::string_view backGroundSelected,
                           std::string_view cross, std::string_view backGroundDisabled,
                           std::string_view frontCrossDisabled, TextureResType texType)
{
    auto* box = new CheckBox();
    if (box->init(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType))
    {
        box->autorelease();
        return box;
    }
    delete box;
    return nullptr;
}

CheckBox* CheckBox::create(std::string_view backGround, std::string_view cross, TextureResType texType)
{
    return create(backGround, "", cross, "", "", texType);
}

Object* CheckBox::createInstance()
{
    return create();
}

CheckBox::CheckBox() = default;
CheckBox::~CheckBox() = default;

std::string CheckBox::getDescription() const
{
    return "CheckBox";
}

void CheckBox::onTouchEnded(Touch* touch, Event* event)
{
    // Sampled before the base handler runs, so nothing it or its callbacks do to the flag can
    // change whether this touch counts.
    const bool highlighted = _highlight;
    // The callbacks may remove the box: it stays alive until the flip is reported.
    retain();
    AbstractCheckButton::onTouchEnded(touch, event);
    if (highlighted)
    {
        // Read after the base call, so the flip starts from the selection its callbacks left
        // behind.
        const bool selected = !_isSelected;
        setSelected(selected);
        dispatchSelectionEvent(selected);
    }
    release();
}

void CheckBox::dispatchSelectionEvent(bool selected)
{
    const auto type = selected ? EventType::SELECTED : EventType::UNSELECTED;
    // The first callback may drop the last reference, and _ccEventCallback is read after it.
    retain();
    if (_checkBoxEventCallback)
        _checkBoxEventCallback(this, type);
    if (_ccEventCallback)
        _ccEventCallback(this, static_cast<int>(type));
    release();
}

Widget* CheckBox::createCloneInstance()
{
    return create();
}

void CheckBox::copySpecialProperties(Widget* model)
{
    // A model of another type copies nothing, not even the base properties.
    auto* source = dynamic_cast<CheckBox*>(model);
    if (!source)
        return;
    AbstractCheckButton::copySpecialProperties(model);
    _checkBoxEventCallback = source->_checkBoxEventCallback;
    _ccEventCallback = source->_ccEventCallback;
}

} // namespace ui
} // namespace ax
