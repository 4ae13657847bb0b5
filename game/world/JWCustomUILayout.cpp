/*
 * Builds a plain coloured panel from its element's items; Apply gives it a translucent solid
 * background, the shared geometry and, with a "link" item, a click that reports the link.
 */
#include "game/world/JWCustomUILayout.h"

JWCustomUILayout* JWCustomUILayout::create()
{
    auto* control = new JWCustomUILayout();
    if (!control->Layout::init())
    {
        delete control;
        return nullptr;
    }
    control->autorelease();
    return control;
}

bool JWCustomUILayout::Apply()
{
    if (!loaded)
        return false;
    setBackGroundColorType(BackGroundColorType::SOLID);
    setBackGroundColor(ax::Color3B(255, 0, 255));
    setOpacity(100);
    applyGeometry();
    if (has("link"))
        AddLinkEvent();
    return true;
}

void JWCustomUILayout::AddLinkEvent()
{
    // A layout gets no touches by default, so without this the click listener would not fire.
    setTouchEnabled(true);
    addClickEventListener([this](ax::Object*) { reportLink(); });
}
