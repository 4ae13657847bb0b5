/*
 * Makes a label item from a character-map file: both factories lead to initWithString, which
 * builds the LabelAtlas and hands it to the base class's initWithLabel.
 */
#include "engine/2d/MenuItemAtlasFont.h"

#include "engine/fonts/LabelAtlas.h"

namespace ax
{

MenuItemAtlasFont* MenuItemAtlasFont::create(std::string_view value, std::string_view charMapFile,
                                             int itemWidth, int itemHeight, char startCharMap)
{
    return create(value, charMapFile, itemWidth, itemHeight, startCharMap, ccMenuCallback());
}

MenuItemAtlasFont* MenuItemAtlasFont::create(std::string_view value, std::string_view charMapFile,
                                             int itemWidth, int itemHeight, char startCharMap,
                                             const ccMenuCallback& callback)
{
    auto* item = new MenuItemAtlasFont();
    item->initWithString(value, charMapFile, itemWidth, itemHeight, startCharMap, callback);
    item->autorelease();
    return item;
}

MenuItemAtlasFont::~MenuItemAtlasFont() = default;

bool MenuItemAtlasFont::initWithString(std::string_view value, std::string_view charMapFile, int itemWidth,
                                       int itemHeight, char startCharMap, const ccMenuCallback& callback)
{
    // The cast keeps a start character above 127 positive where char is signed: -56 becomes 200.
    LabelAtlas* label = LabelAtlas::create(value, charMapFile, itemWidth, itemHeight,
                                           static_cast<unsigned char>(startCharMap));
    // The label may be null here; setLabel then adds no child, and the item still gets its
    // callback, enabled flag and colours.
    initWithLabel(label, callback);
    return true;
}

} // namespace ax
