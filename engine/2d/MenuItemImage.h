/*
 * Declares the item that makes its own images, from files through create and initWithNormalImage
 * or from sprite frames through three setters.
 */
#pragma once

#include "engine/2d/MenuItemSprite.h"

#include <string_view>

namespace ax
{

class SpriteFrame;

// A sprite item whose images are loaded from files or sprite frames. An empty file name
// gives no image for that role.
class MenuItemImage : public MenuItemSprite
{
public:
    // Gives an enabled item without images, ready for the sprite-frame setters.
    static MenuItemImage* create();
    static MenuItemImage* create(std::string_view normalImage, std::string_view selectedImage);
    static MenuItemImage* create(std::string_view normalImage, std::string_view selectedImage,
                                 std::string_view disabledImage);
    // Without a disabled image the normal one stays visible while the item is disabled.
    static MenuItemImage* create(std::string_view normalImage, std::string_view selectedImage,
                                 const ccMenuCallback& callback);
    static MenuItemImage* create(std::string_view normalImage, std::string_view selectedImage,
                                 std::string_view disabledImage, const ccMenuCallback& callback);

    MenuItemImage() = default;
    ~MenuItemImage() override;

    bool init() override;
    bool initWithNormalImage(std::string_view normalImage, std::string_view selectedImage,
                             std::string_view disabledImage, const ccMenuCallback& callback);

    // Replaces the image of one role on an existing item; of the three, only the normal image also
    // sets the item's content size.
    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
    void setDisabledSpriteFrame(SpriteFrame* frame);
};

} // namespace ax
