#pragma once

#include "engine/ui/Layout.h"
#include "game/world/JWCustomUIBase.h"

// The custom-UI "Layout" element as an ax::ui::Layout.
class JWCustomUILayout : public ax::ui::Layout, public JWCustomUIBase
{
public:
    static JWCustomUILayout* create();

    ax::ui::Widget* GetWidget() override { return this; }
    bool Apply() override;

    void AddLinkEvent();
};
