#pragma once

#include "engine/ui/Button.h"
#include "game/world/JWCustomUIBase.h"

// The custom-UI "Button" element as an ax::ui::Button.
class JWCustomUIButton : public ax::ui::Button, public JWCustomUIBase
{
public:
    static JWCustomUIButton* create();

    ax::ui::Widget* GetWidget() override { return this; }
    bool Apply() override;

    void AddLinkEvent();
};
