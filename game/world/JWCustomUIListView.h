/*
 * A list view control whose type value 5 tells JWCustomView to add children as list items, not
 * plain child nodes.
 */
#pragma once

#include "engine/ui/ListView.h"
#include "game/world/JWCustomUIBase.h"

// The custom-UI "ListView" element as an ax::ui::ListView.
class JWCustomUIListView : public ax::ui::ListView, public JWCustomUIBase
{
public:
    static JWCustomUIListView* create();

    ax::ui::Widget* GetWidget() override { return this; }
    bool Apply() override;

    JWCustomUIListView() { type = 5; }
};
