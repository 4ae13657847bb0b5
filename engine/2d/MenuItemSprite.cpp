/*
 * Keeps up to three image nodes as children and shows the one that fits the item's state. The
 * setters swap children, and refreshImageVisibility chooses between the normal and the disabled
 * image from _enabled. The selected image is shown by selected() alone, and unselected() goes back
 * to the refreshed state.
 */
#include "engine/2d/MenuItemSprite.h"

namespace ax
{

MenuItemSprite* MenuItemSprite::create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite)
{
    return create(normalSprite, selectedSprite, disabledSprite, ccMenuCallback());
}

MenuItemSprite* MenuItemSprite::create(Node* normalSprite, Node* selectedSprite,
                                       const ccMenuCallback& callback)
{
    return create(normalSprite, selectedSprite, nullptr, callback);
}

MenuItemSprite* MenuItemSprite::create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                       const ccMenuCallback& callback)
{
    auto* item = new MenuItemSprite();
    item->initWithNormalSprite(normalSprite, selectedSprite, disabledSprite, callback);
    item->autorelease();
    return item;
}

MenuItemSprite::~MenuItemSprite() = default;

bool MenuItemSprite::initWithNormalSprite(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                          const ccMenuCallback& callback)
{
    // Has to come first: it sets _enabled, which the refresh inside the image setters reads.
    MenuItem::initWithCallback(callback);
    setNormalImage(normalSprite);
    setSelectedImage(selectedSprite);
    setDisabledImage(disabledSprite);
    if (_normalImage)
        setContentSize(_normalImage->getContentSize());
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItemSprite::setNormalImage(Node* image)
{
    // Going on with the node already held would add it a second time and then remove it.
    if (image == _normalImage)
        return;
    if (image)
    {
        addChild(image);
        image->setAnchorPoint(Vec2(0.0f, 0.0f));
    }
    if (_normalImage)
        removeChild(_normalImage, true);
    _normalImage = image;
    if (_normalImage)
        setContentSize(_normalImage->getContentSize());
    refreshImageVisibility();
}

void MenuItemSprite::replaceImage(Node*& slot, Node* image)
{
    if (image == _normalImage)
        return;
    if (image)
    {
        addChild(image);
        image->setAnchorPoint(Vec2(0.0f, 0.0f));
    }
    if (slot)
        removeChild(slot, true);
    // slot refers to _selectedImage or _disabledImage itself, so this updates the member; it must
    // precede the refresh, which reads the members.
    slot = image;
    refreshImageVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image)
{
    replaceImage(_selectedImage, image);
}

void MenuItemSprite::setDisabledImage(Node* image)
{
    replaceImage(_disabledImage, image);
}

void MenuItemSprite::refreshImageVisibility()
{
    // A disabled item with a disabled image gives false: normal hides, disabled shows. Without a
    // disabled image it gives true, and the normal one stays.
    const bool normalShown = _enabled || !_disabledImage;
    if (_normalImage)
        _normalImage->setVisible(normalShown);
    // A refresh during a press therefore ends the pressed look until selected() runs again.
    if (_selectedImage)
        _selectedImage->setVisible(false);
    if (_disabledImage)
        _disabledImage->setVisible(!normalShown);
}

void MenuItemSprite::selected()
{
    MenuItem::selected();
    if (!_normalImage)
        return;
    if (_disabledImage)
        _disabledImage->setVisible(false);
    if (_selectedImage)
    {
        _normalImage->setVisible(false);
        _selectedImage->setVisible(true);
    }
    else
    {
        // With no selected image the normal one serves as the pressed look, even on an item whose
        // disabled image was showing.
        _normalImage->setVisible(true);
    }
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    refreshImageVisibility();
}

void MenuItemSprite::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    // The flag has to change before the refresh, which chooses the image from it.
    MenuItem::setEnabled(enabled);
    refreshImageVisibility();
}

} // namespace ax
