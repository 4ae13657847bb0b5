/*
 * Builds a scrolling list from its element's items. Apply sets geometry, direction, bounce and
 * margin; the view adds the entries itself and forces the list's layout once the controls are
 * configured.
 */
#include "game/world/JWCustomUIListView.h"

JWCustomUIListView* JWCustomUIListView::create()
{
    auto* control = new JWCustomUIListView();
    if (!control->ListView::init())
    {
        delete control;
        return nullptr;
    }
    control->autorelease();
    return control;
}

bool JWCustomUIListView::Apply()
{
    if (!loaded)
        return false;
    applyGeometry();
    // Without the item the direction is 1.
    setDirection(static_cast<Direction>(has("direction") ? item("direction").asInt() : 1));
    setBounceEnabled(has("bounce") && item("bounce").asInt() > 0);
    setItemsMargin(static_cast<float>(has("margin") ? item("margin").asInt() : 0));
    return true;
}
