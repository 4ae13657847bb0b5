#pragma once

#include "engine/2d/MenuItemLabel.h"

#include <string>
#include <string_view>

namespace ax
{

// A label item whose label is a system-font label. The class-wide font name and size are the
// defaults of items made afterwards; each item keeps its own copy.
class MenuItemFont : public MenuItemLabel
{
public:
    static MenuItemFont* create(std::string_view value);
    static MenuItemFont* create(std::string_view value, const ccMenuCallback& callback);

    static void setFontSize(int size);
    static int getFontSize();
    static void setFontName(std::string_view name);
    static const std::string& getFontName();

    MenuItemFont() = default;
    ~MenuItemFont() override;

    bool initWithString(std::string_view value, const ccMenuCallback& callback);

    // Change this item's label; the item takes the label's new content size.
    void setFontSizeObj(int size);
    int getFontSizeObj() const { return _fontSize; }
    void setFontNameObj(std::string_view name);
    const std::string& getFontNameObj() const { return _fontName; }

private:
    int _fontSize = 0;
    std::string _fontName;
};

} // namespace ax
