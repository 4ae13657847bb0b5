/*
 * Builds an image from its element's items and, if asked, lets the user drag it. Apply loads the
 * picture first, then sets size and anchor, then a preset screen place, and last the explicit
 * position, so each later step can rely on or override the earlier ones.
 */
#include "game/world/JWCustomUIImage.h"

#include "engine/base/Director.h"

JWCustomUIImage* JWCustomUIImage::create()
{
    auto* control = new JWCustomUIImage();
    if (!control->ImageView::init())
    {
        delete control;
        return nullptr;
    }
    control->autorelease();
    return control;
}

bool JWCustomUIImage::Apply()
{
    if (!loaded)
        return false;
    // A missing "img" reads as an empty string and so falls back to the default picture.
    std::string image = item("img").asString();
    if (image.empty())
        image = "official/res/public/1900000677.png";
    loadTexture(image, TextureResType::LOCAL);
    applyGeometry(false);
    // 0 to 3 choose top left, top right, bottom left and bottom right, 4 the middle; another value
    // changes nothing. For an image of 100 by 40 on a visible area of 800 by 600, 1 sets the
    // position to (750, 580).
    if (has("show"))
    {
        const ax::Size visible = ax::Director::getInstance()->getVisibleSize();
        const ax::Size size = getContentSize();
        switch (item("show").asInt())
        {
        case 0:
            setPosition(size.width / 2, visible.height - size.height / 2);
            break;
        case 1:
            setPosition(visible.width - size.width / 2, visible.height - size.height / 2);
            break;
        case 2:
            setPosition(size.width / 2, size.height / 2);
            break;
        case 3:
            setPosition(visible.width - size.width / 2, size.height / 2);
            break;
        case 4:
            setPosition(visible.width / 2, visible.height / 2);
            break;
        default:
            break;
        }
    }
    // Runs after "show", so an explicit "x" or "y" replaces the preset on its own axis alone.
    applyPosition();
    if (has("move") && item("move").asInt() != 0)
        SetControlMoveAble();
    return true;
}

void JWCustomUIImage::SetControlMoveAble()
{
    setTouchEnabled(true);
    addTouchEventListener(
        [this](ax::Object*, TouchEventType event)
        {
            // Each move is worked out from the stored start, not from the last position, so
            // rounding does not add up during a drag.
            if (event == TouchEventType::BEGAN)
                dragStart = getPosition();
            else if (event == TouchEventType::MOVED)
                setPosition(dragStart + (getTouchMovePosition() - getTouchBeganPosition()));
        });
}
