#pragma once

#include "engine/2d/MenuItemLabel.h"

#include <string_view>

namespace ax
{

// A label item whose label is a character-grid label.
class MenuItemAtlasFont : public MenuItemLabel
{
public:
    static MenuItemAtlasFont* create(std::string_view value, std::string_view charMapFile, int itemWidth,
                                     int itemHeight, char startCharMap);
    static MenuItemAtlasFont* create(std::string_view value, std::string_view charMapFile, int itemWidth,
                                     int itemHeight, char startCharMap, const ccMenuCallback& callback);

    MenuItemAtlasFont() = default;
    ~MenuItemAtlasFont() override;

    // A character map that does not load leaves the item without a label (one line).
    bool initWithString(std::string_view value, std::string_view charMapFile, int itemWidth, int itemHeight,
                        char startCharMap, const ccMenuCallback& callback);
};

} // namespace ax
