#pragma once

#include "engine/ui/ImageView.h"
#include "game/world/JWCustomUIBase.h"

// The custom-UI "Img" element as an ax::ui::ImageView.
class JWCustomUIImage : public ax::ui::ImageView, public JWCustomUIBase
{
public:
    static JWCustomUIImage* create();

    ax::ui::Widget* GetWidget() override { return this; }
    bool Apply() override;

    // Lets the user drag the image, relative to where the drag began.
    void SetControlMoveAble();

private:
    ax::Vec2 dragStart;
};
