/*
 * Turns the text of one element into a control: readElement names the type and splits out the
 * items, the matching create makes the widget, and SetData loads it. The widget stays unconfigured
 * until Apply is called.
 */
#include "game/world/JWCustomUIControls.h"

#include "game/world/CustomUIText.h"
#include "game/world/JWCustomUIButton.h"
#include "game/world/JWCustomUIImage.h"
#include "game/world/JWCustomUILayout.h"
#include "game/world/JWCustomUIListView.h"

#include <vector>

JWCustomUIBase* createCustomControl(const std::string& element)
{
    std::vector<std::string> list;
    JWCustomUIBase* control = nullptr;
    switch (CustomUIText::readElement(element, list))
    {
    case CustomUIText::kTypeImg:
        control = JWCustomUIImage::create();
        break;
    case CustomUIText::kTypeLayout:
        control = JWCustomUILayout::create();
        break;
    case CustomUIText::kTypeButton:
        control = JWCustomUIButton::create();
        break;
    case CustomUIText::kTypeListView:
        control = JWCustomUIListView::create();
        break;
    default:
        return nullptr;
    }
    // A create that failed leaves null here, which is returned just like an unknown type.
    if (control)
        control->SetData(list);
    return control;
}
