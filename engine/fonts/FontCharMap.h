#pragma once

#include "engine/fonts/Font.h"

#include <cstdint>
#include <string_view>

namespace ax
{

class Texture2D;

// A font cut from one image in a grid of equal cells, one character a cell, in consecutive
// codes from the first character, left to right and top to bottom.
//
// - The font does not retain its texture: the texture cache or the creator keeps it alive
//   until the atlas (which retains it as page 0) is made.
// - Created through the atlas cache; main thread only.
class FontCharMap : public Font
{
public:
    // Grids with more cells give no atlas.
    static constexpr int64_t MaxCells = 65536;

    static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    // Null when the image does not load.
    static FontCharMap* create(std::string_view charMapFile, int itemWidth, int itemHeight, int startCharMap);
    // A property list with "textureFilename" (relative to the list's folder), "itemWidth",
    // "itemHeight" and "firstChar".
    static FontCharMap* create(std::string_view plistFile);

    using Font::createFontAtlas;
    FontAtlas* createFontAtlas() override;

    Texture2D* getTexture() const { return _texture; }

private:
    FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    Texture2D* _texture;
    int _mapStartChar;
    int _itemWidth;
    int _itemHeight;
};

} // namespace ax
