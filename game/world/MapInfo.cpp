/*
 * Checks a map file's header and length, then decodes cells on demand straight from the caller's
 * bytes. The cells can be read only after load succeeds; applyBlocking then carries their blocked
 * bits into the walk grid. Records lie column by column from the top row down, and record turns a
 * row and column into an address for the other readers.
 */
#include "game/world/MapInfo.h"

#include "engine/base/Data.h"
#include "engine/base/Log.h"

namespace
{

// Low byte first, joined byte by byte, so neither the alignment of the pointer nor the host's byte
// order matters: 0x34 0x12 gives 0x1234.
uint16_t mapReadU16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The top bit of the tile value or of the object value blocks the cell. The record must not be
// null.
bool mapCellWalkable(const uint8_t* record)
{
    return (mapReadU16(record) & 0x8000) == 0 && (mapReadU16(record + 4) & 0x8000) == 0;
}

constexpr size_t kMapKindOffset = 28;

} // namespace

MapInfo::MapInfo() = default;

MapInfo::~MapInfo() = default;

bool MapInfo::load(const ax::Data& data)
{
    _blockingApplied = 0;
    _data = &data;
    const uint8_t* bytes = data.getBytes();
    // A null buffer counts as size 0, so one test refuses both.
    const uint64_t size = bytes ? data.getSize() : 0;
    if (size == 0)
    {
        // Each failure logs before reset, because reset clears the name.
        AXLOGW("{}MapInfo::load: the data of map \"{}\" is empty\n", _name);
        reset();
        return false;
    }
    if (size < kHeaderSize)
    {
        AXLOGW("{}MapInfo::load: map \"{}\" has {} bytes, fewer than its {}-byte header\n", _name, size,
               kHeaderSize);
        reset();
        return false;
    }
    const uint16_t width = mapReadU16(bytes);
    const uint16_t height = mapReadU16(bytes + 2);
    if (width == 0 || height == 0 || width > WalkGrid::kMaxSide || height > WalkGrid::kMaxSide)
    {
        AXLOGW("{}MapInfo::load: map \"{}\" of {} x {} cells is outside 1 to {} in a direction\n", _name,
               width, height, WalkGrid::kMaxSide);
        reset();
        return false;
    }
    const uint8_t kind = bytes[kMapKindOffset];
    const int32_t cellSize = kind == 2 ? 14 : kind == 6 ? kMaxCellSize : 12;
    // Computed in 64 bits before any cell is touched. A 100 x 100 map of 12-byte cells needs 52 +
    // 120000 = 120052 bytes; longer data is accepted.
    const uint64_t needed = kHeaderSize + uint64_t{width} * height * static_cast<uint64_t>(cellSize);
    if (size < needed)
    {
        AXLOGW(
            "{}MapInfo::load: map \"{}\" has {} bytes, fewer than the {} of its {} x {} cells of {} bytes\n",
            _name, size, needed, width, height, cellSize);
        reset();
        return false;
    }
    _width = width;
    _height = height;
    _cellSize = cellSize;
    _pixelWidth = width * kCellWidth;
    _pixelHeight = height * kCellHeight;
    if (!_walkGrid.init(width, height))
    {
        reset();
        return false;
    }
    _loaded = 1;
    _cells = bytes + kHeaderSize;
    return true;
}

void MapInfo::applyBlocking()
{
    // record cannot give null here: both loops stay inside the sizes, which are 0 until a map is
    // loaded.
    for (int32_t x = 0; x < _width; ++x)
        for (int32_t row = 0; row < _height; ++row)
            _walkGrid.setWalkable(row, x, mapCellWalkable(record(row, x)));
    _blockingApplied = 1;
    _walkGrid.computeZones();
}

const uint8_t* MapInfo::record(int32_t row, int32_t column) const
{
    if (!_loaded || row < 0 || row >= _height || column < 0 || column >= _width)
        return nullptr;
    // In a map 100 cells high, column 2 and row 5 is record 205, which with 12-byte cells starts
    // 2460 bytes after the header.
    return _cells + (static_cast<size_t>(column) * _height + static_cast<size_t>(row)) * _cellSize;
}

const MapCellInfo& MapInfo::cellInfo(int32_t x, int32_t y)
{
    // Cleared first, so a refused cell returns zeros and not the previous call's values.
    _cellInfo = MapCellInfo{};
    // y is checked first: the row from the top is computed from it.
    const uint8_t* cell = y >= 0 && y < _height ? record(_height - 1 - y, x) : nullptr;
    if (!cell)
        return _cellInfo;
    MapCellInfo& info = _cellInfo;
    // With a height of 100, y 0 reads row 99 and gets rowsFromTop 100.
    info.x = x;
    info.rowsFromTop = _height - y;

    // The low 15 bits hold the index + 1, with 0 for no tile: 5 means tile 4.
    if (const uint16_t tile = mapReadU16(cell) & 0x7FFF)
    {
        info.tile = static_cast<uint16_t>(tile - 1);
        info.hasTile = 1;
    }
    if (const uint16_t smallTile = mapReadU16(cell + 2) & 0x7FFF)
    {
        info.smallTile = static_cast<uint16_t>(smallTile - 1);
        info.hasSmallTile = 1;
    }
    const uint16_t object = mapReadU16(cell + 4);
    if (object & 0x7FFF)
    {
        // The value 1 in a cell of object file 0 is how the editor writes "no object".
        if (object != 1 || cell[10] != 0)
        {
            info.hasObject = 1;
            info.object = static_cast<uint16_t>((object & 0x7FFF) - 1);
        }
    }
    info.walkable = mapCellWalkable(cell) ? 1 : 0;
    info.objectPassable = (object & 0x8000) ? 0 : 1;
    info.doorIndex = cell[6] & 0x7F;
    info.doorFlag = (cell[6] & 0x80) ? 1 : 0;
    info.hasDoorOffset = cell[7] != 0 ? 1 : 0;
    info.doorOffset = cell[7];
    if (const uint8_t frames = cell[8] & 0x7F)
    {
        info.animFrames = frames;
        info.isAnimated = 1;
        // An animated cell is reported through isAnimated alone, but info.object keeps its index,
        // which the terrain still uses to find the atlas.
        info.hasObject = 0;
        info.animBlend = (cell[8] & 0x80) ? 1 : 0;
    }
    info.animTick = cell[9];
    info.objectFile = cell[10] != 0 ? static_cast<uint8_t>(cell[10] + 1) : 0;
    info.light = cell[11];
    // In a 12-byte record, bytes 12 and 13 would already belong to the next cell.
    if (_cellSize >= 14)
    {
        info.tileFile = cell[12] != 0 ? static_cast<uint8_t>(cell[12] + 1) : 0;
        info.smallTileFile = cell[13] != 0 ? static_cast<uint8_t>(cell[13] + 1) : 0;
    }
    return info;
}

MapNodeInfo MapInfo::nodeInfo(int32_t column, int32_t row) const
{
    MapNodeInfo info{};
    const uint8_t* cell = record(row, column);
    if (!cell)
        return info;
    // Only even-aligned cells carry a tile; the others show their anchor's.
    const uint8_t* anchor = (column % 2 || row % 2) ? record(row & ~1, column & ~1) : cell;
    // Clearing the low bits can't leave the grid: column 3, row 5 reads the tile of column 2, row
    // 4.
    info.tile = mapReadU16(anchor) & 0x7FFF;
    info.object = mapReadU16(cell + 4) & 0x7FFF;
    info.animation = cell[8];
    return info;
}

// Drops the pointers without freeing the bytes. The name goes too, so it has to be set again
// before the next load.
void MapInfo::reset()
{
    _walkGrid.reset();
    _data = nullptr;
    _cells = nullptr;
    _name.clear();
    _loaded = 0;
    _blockingApplied = 0;
    _pixelWidth = 0;
    _pixelHeight = 0;
    _width = 0;
    _height = 0;
    _cellSize = 0;
}
