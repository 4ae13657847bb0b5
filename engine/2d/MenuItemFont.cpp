/*
 * Makes label items from system-font text and keeps the font name and size that new items start
 * with. Those two defaults are shared by the whole class: initWithString copies them into the
 * item, so a later setFontSize or setFontName leaves existing items alone, while setFontSizeObj
 * and setFontNameObj change one item.
 */
#include "engine/2d/MenuItemFont.h"

#include "engine/fonts/Label.h"

namespace ax
{

namespace
{

std::string& menuItemFontDefaultName()
{
    // A function-local static is built at first use, so static initialisers in other source files
    // can already read or set the name.
    static std::string name = "Marker Felt";
    return name;
}

int menuItemFontDefaultSize = 32;

} // namespace

MenuItemFont* MenuItemFont::create(std::string_view value)
{
    return create(value, ccMenuCallback());
}

MenuItemFont* MenuItemFont::create(std::string_view value, const ccMenuCallback& callback)
{
    auto* item = new MenuItemFont();
    item->initWithString(value, callback);
    item->autorelease();
    return item;
}

void MenuItemFont::setFontSize(int size)
{
    menuItemFontDefaultSize = size;
}

int MenuItemFont::getFontSize()
{
    return menuItemFontDefaultSize;
}

void MenuItemFont::setFontName(std::string_view name)
{
    menuItemFontDefaultName() = name;
}

const std::string& MenuItemFont::getFontName()
{
    return menuItemFontDefaultName();
}

MenuItemFont::~MenuItemFont() = default;

bool MenuItemFont::initWithString(std::string_view value, const ccMenuCallback& callback)
{
    _fontName = menuItemFontDefaultName();
    _fontSize = menuItemFontDefaultSize;
    Label* label = Label::createWithSystemFont(value, _fontName, static_cast<float>(_fontSize), Size(),
                                               TextHAlignment::LEFT, TextVAlignment::TOP);
    initWithLabel(label, callback);
    return true;
}

void MenuItemFont::setFontSizeObj(int size)
{
    _fontSize = size;
    // The label may be null or, after setLabel, another kind of node; the new size is then only
    // stored.
    if (auto* label = dynamic_cast<Label*>(getLabel()))
    {
        label->setSystemFontSize(static_cast<float>(size));
        setContentSize(label->getContentSize());
    }
}

void MenuItemFont::setFontNameObj(std::string_view name)
{
    _fontName = name;
    if (auto* label = dynamic_cast<Label*>(getLabel()))
    {
        label->setSystemFontName(name);
        setContentSize(label->getContentSize());
    }
}

} // namespace ax
