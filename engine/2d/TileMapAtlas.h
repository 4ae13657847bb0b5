#pragma once

#include "engine/2d/AtlasNode.h"
#include "engine/base/Value.h"

#include <string_view>

namespace ax
{

struct TgaImage;

// A tile map read from a 24-bit TGA image: the red byte of each pixel names the tile (0 is
// no tile), and the map is drawn as the tiles' quads of one atlas node.
//
// - create returns null, with one line naming the file, unless the map is a readable
//   24-bit true-colour TGA (raw or run-length).
// - getTileAt and setTile refuse positions outside the image, and any use after releaseMap.
// - Cells are walked column by column; the map from the text "x,y" to the quad index
//   follows that order.
class TileMapAtlas : public AtlasNode
{
public:
    static TileMapAtlas* create(std::string_view tile, std::string_view mapFile, int tileWidth,
                                int tileHeight);

    TileMapAtlas() = default;
    ~TileMapAtlas() override;

    bool initWithTileFile(std::string_view tile, std::string_view mapFile, int tileWidth, int tileHeight);

    // The pixel's three bytes; (0, 0, 0) for a position outside the map.
    Color3B getTileAt(const Vec2& position) const;
    void setTile(const Color3B& tile, const Vec2& position);
    // Frees the map image; the tiles stay drawn.
    void releaseMap();

    TgaImage* getTGAInfo() const { return _tgaInfo; }
    const ValueMap& getPositionToAtlasIndex() const { return _posToAtlasIndex; }
    int getItemsToRender() const { return _itemsToRender; }

    void updateAtlasValues() override;

protected:
    bool loadTGAfile(std::string_view file);
    // The pixel index of a position inside the map, or -1 (with a line naming the caller).
    int64_t pixelIndex(const Vec2& position, const char* operation) const;
    void updateAtlasValueAt(int x, int y, const Color3B& value, int index);

    ValueMap _posToAtlasIndex;
    int _itemsToRender = 0;
    TgaImage* _tgaInfo = nullptr;
    // The keys hold the quad order of the current set of tiled cells: until a cell turns
    // empty or tiled, a new layout gives every key the index it already has.
    bool _indexMapCurrent = false;
};

} // namespace ax
