#pragma once

#include "game/shell/MapFileBound.h"
#include "game/world/WalkGrid.h"

#include <cstdint>
#include <string>
#include <utility>

namespace ax
{
class Data;
}

// One decoded cell of a map file.
struct MapCellInfo
{
    uint16_t tile;
    uint8_t hasTile;
    uint8_t walkable;
    uint16_t smallTile;
    uint8_t hasSmallTile;
    uint16_t object;
    uint8_t hasObject;
    uint8_t objectPassable;
    uint8_t doorIndex;
    uint8_t hasDoorOffset;
    uint16_t doorOffset;
    uint8_t doorFlag;
    uint8_t animFrames;
    uint8_t animBlend;
    uint8_t isAnimated;
    uint8_t animTick;
    uint8_t objectFile;
    uint8_t tileFile;
    uint8_t smallTileFile;
    uint8_t light;
    int32_t x;
    // The row from the top + 1.
    int32_t rowsFromTop;

    // True for a cell that carries a drawn tile: even column, even row from the top.
    bool isTileAnchor() const { return hasTile && x % 2 == 0 && rowsFromTop % 2 == 1; }
};

// What the scripts read of one cell: the tile of its even-aligned cell and its own object,
// all still + 1 encoded, and its animation byte.
struct MapNodeInfo
{
    uint16_t tile;
    uint16_t object;
    uint8_t animation;
};

// The header and cells of one ".map" file, and the walk grid filled from them.
//
// - load keeps a pointer to the caller's bytes, which must outlive the map (the map-data
//   cache keeps them while the map is current); it refuses data too short for its header and
//   cells and a side beyond the walk grid's limit, and is then reset.
// - cellInfo takes map cell coordinates (x, y from the bottom) and returns one shared record
//   that the next call overwrites; nodeInfo takes (column, row from the top). Outside the
//   grid, or with no map loaded, both give zeros.
// - applyBlocking fills the walk grid from the cells and labels its zones.
// - About 20 MB with its walk grid: allocate on the heap. Main thread only.
class MapInfo
{
public:
    static constexpr size_t kHeaderSize = 52;
    static constexpr int32_t kCellWidth = 48;
    static constexpr int32_t kCellHeight = 32;
    // The widest cell record of any map kind, and with it the largest file a map needs:
    // a decompressed map past this is no map the reader could use.
    static constexpr int32_t kMaxCellSize = 36;
    static constexpr uint64_t kMaxFileBytes =
        kHeaderSize + uint64_t{WalkGrid::kMaxSide} * WalkGrid::kMaxSide * kMaxCellSize;
    static_assert(kMaxFileBytes == kLargestMapFileBytes, "the bound of downloaded maps is this format's");

    MapInfo();
    ~MapInfo();
    MapInfo(const MapInfo&) = delete;
    MapInfo& operator=(const MapInfo&) = delete;

    bool load(const ax::Data& data);
    void applyBlocking();
    const MapCellInfo& cellInfo(int32_t x, int32_t y);
    MapNodeInfo nodeInfo(int32_t column, int32_t row) const;
    void reset();

    bool isLoaded() const { return _loaded != 0; }
    bool isBlockingApplied() const { return _blockingApplied != 0; }
    int32_t pixelWidth() const { return _pixelWidth; }
    int32_t pixelHeight() const { return _pixelHeight; }
    uint16_t width() const { return _width; }
    uint16_t height() const { return _height; }
    int32_t originX() const { return _originX; }
    int32_t originY() const { return _originY; }
    int32_t cellSize() const { return _cellSize; }
    const ax::Data* data() const { return _data; }
    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    WalkGrid& walkGrid() { return _walkGrid; }
    const WalkGrid& walkGrid() const { return _walkGrid; }

private:
    // The record of grid cell (row from the top, column); null outside the grid.
    const uint8_t* record(int32_t row, int32_t column) const;

    uint8_t _loaded = 0;
    uint8_t _blockingApplied = 0;
    int32_t _pixelWidth = 0;
    int32_t _pixelHeight = 0;
    uint16_t _width = 0;
    uint16_t _height = 0;
    int32_t _originX = 0;
    int32_t _originY = 0;
    int32_t _cellSize = 0;
    const ax::Data* _data = nullptr;
    const uint8_t* _cells = nullptr;
    std::string _name;
    WalkGrid _walkGrid;
    MapCellInfo _cellInfo{};
};
