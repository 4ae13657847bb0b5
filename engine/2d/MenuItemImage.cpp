/*
 * Turns file names and sprite frames into Sprite nodes and passes them to the sprite item it
 * derives from, which does the showing and hiding. The file-name factories funnel into the
 * four-argument create, and both init paths end in initWithNormalSprite, where null stands for a
 * missing image.
 */
#include "engine/2d/MenuItemImage.h"

#include "engine/2d/Sprite.h"

namespace ax
{

MenuItemImage* MenuItemImage::create()
{
    auto* item = new MenuItemImage();
    // Autorelease comes only after init succeeds; until then the factory is the sole owner and
    // deletes the item directly.
    if (item->init())
    {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItemImage* MenuItemImage::create(std::string_view normalImage, std::string_view selectedImage)
{
    return create(normalImage, selectedImage, std::string_view(), ccMenuCallback());
}

MenuItemImage* MenuItemImage::create(std::string_view normalImage, std::string_view selectedImage,
                                     std::string_view disabledImage)
{
    return create(normalImage, selectedImage, disabledImage, ccMenuCallback());
}

MenuItemImage* MenuItemImage::create(std::string_view normalImage, std::string_view selectedImage,
                                     const ccMenuCallback& callback)
{
    return create(normalImage, selectedImage, std::string_view(), callback);
}

MenuItemImage* MenuItemImage::create(std::string_view normalImage, std::string_view selectedImage,
                                     std::string_view disabledImage, const ccMenuCallback& callback)
{
    auto* item = new MenuItemImage();
    if (item->initWithNormalImage(normalImage, selectedImage, disabledImage, callback))
    {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItemImage::~MenuItemImage() = default;

bool MenuItemImage::init()
{
    // Null images are accepted: the result is an enabled item without image children, whose images
    // can be set later.
    return initWithNormalSprite(nullptr, nullptr, nullptr, ccMenuCallback());
}

bool MenuItemImage::initWithNormalImage(std::string_view normalImage, std::string_view selectedImage,
                                        std::string_view disabledImage, const ccMenuCallback& callback)
{
    // The sprite's create writes the line for a file that does not load.
    Node* normal = normalImage.empty() ? nullptr : Sprite::create(normalImage);
    // An empty name skips the load, so a role left out on purpose writes no log line.
    Node* selected = selectedImage.empty() ? nullptr : Sprite::create(selectedImage);
    Node* disabled = disabledImage.empty() ? nullptr : Sprite::create(disabledImage);
    return initWithNormalSprite(normal, selected, disabled, callback);
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame)
{
    // The sprite is a new node, so the previous normal image is replaced even when the same frame
    // is given again.
    setNormalImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame)
{
    setSelectedImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame)
{
    setDisabledImage(Sprite::createWithSpriteFrame(frame));
}

} // namespace ax
