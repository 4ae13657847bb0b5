#pragma once

#include "game/world/CombatWalker.h"
#include "game/world/WalkRegions.h"

#include <cstdint>
#include <memory>
#include <vector>

// The A* record of one cell.
struct PathNode
{
    int16_t parentRow;
    int16_t parentColumn;
    int32_t f;
    int32_t g;
    // '0' new, '1' closed, '2' open; 0 in a slot that holds no record.
    char state;
};

// One open cell in the open list.
struct OpenEntry
{
    int16_t row;
    int16_t column;
    int32_t f;
    char state;
};

struct WalkSearch;

// The logical map that movement works on: one flag byte per cell, a zone label per cell,
// an A* search with an optional distance limit, the search for a reachable cell near a spot
// and the proposal of the next combat position.
//
// - Every call takes grid coordinates (row, column), row 0 at the top; init alone takes
//   (columns, rows). A cell outside the grid is blocked, not free, and left unchanged.
// - init sizes the grid (at most kMaxSide in each direction); the map's blocking comes in
//   through setWalkable and computeZones labels the 8-connected walkable regions. Zone
//   marks and the mask never re-run the labelling.
// - searchAround keeps regions of its own between calls, as marks and the mask block the
//   cells: labelled on its first call (about the cost of one computeZones), then mended by
//   each edit where it touches, so that a call tries only cells the start can reach. An edit
//   too costly to mend (a cut whose sides are both large) leaves them stale; each later call
//   then labels a slice of the grid anew and its searches share a budget of
//   kStaleSearchCells cells. A call whose searches take the budget before they tell its
//   answer finishes the labelling and searches again on exact regions: every answer is the one
//   a search of the grid as it blocks now gives, and that call costs one labelling of the grid.
// - findPath first compares the zone labels of start and goal; a search that runs empties
//   the node table and the path, and on success leaves the cells from the goal back to the
//   start in the path.
// - The zone labels and the zone ring live inside the object (about 20 MB): allocate few,
//   and on the heap. The first search after init adds a node table of 16 bytes a cell;
//   reset frees it. Main thread only.
class WalkGrid
{
public:
    static constexpr int32_t kMaxSide = 2000;
    static constexpr uint32_t kRingSize = 4000000;
    // The parent of the start: outside every grid.
    static constexpr int16_t kNoParent = -1;
    static constexpr int32_t kStraightCost = 10;
    static constexpr int32_t kCrowdedCost = 17;
    // searchAround looks this far from its centre, in cells.
    static constexpr int32_t kSearchRadius = 15;
    // While the regions are stale: the cells one searchAround labels anew, and the cells its
    // searches may take.
    static constexpr size_t kRelabelCellsPerCall = 131072;
    static constexpr size_t kStaleSearchCells = 8192;

    // The cell byte.
    static constexpr uint8_t kCellSized = 0x01;
    static constexpr uint8_t kCellBlocked = 0x02;
    static constexpr uint8_t kMarkTwo = 0x04;
    static constexpr uint8_t kMarkStar = 0x08;
    static constexpr uint8_t kMarkDollar = 0x10;
    static constexpr uint8_t kMarkAmpersand = 0x20;
    static constexpr uint8_t kMarkPercent = 0x40;

    WalkGrid();
    ~WalkGrid();
    WalkGrid(const WalkGrid&) = delete;
    WalkGrid& operator=(const WalkGrid&) = delete;

    // False, with the grid reset, for a side of 0 or beyond kMaxSide.
    bool init(int32_t columns, int32_t rows);
    void reset();
    void setWalkable(int32_t row, int32_t column, bool walkable);
    bool isBlocked(int32_t row, int32_t column) const;
    bool isZoneFree(int32_t row, int32_t column) const;
    // mode 1 leaves a cell that already has '*', '$', '&' or '%' alone.
    void setZoneMark(int32_t row, int32_t column, int32_t character, int32_t mode);
    void setConfigMask(int32_t mask, int32_t flags);
    void computeZones();
    // limit 0 searches without a distance limit.
    bool findPath(int32_t startRow, int32_t startColumn, int32_t goalRow, int32_t goalColumn,
                  int32_t limit = 0);
    bool searchAround(int32_t startRow, int32_t startColumn, int32_t centreRow, int32_t centreColumn);
    bool nextCombatPos(int32_t row, int32_t column);
    void startWalker(int32_t row, int32_t column);
    // The g the search would give a step from (row, column) to the neighbour.
    int32_t stepCost(int32_t row, int32_t column, int32_t toRow, int32_t toColumn) const;

    // Row in the low, column in the high 16 bits of each entry; the goal first.
    const std::vector<uint32_t>& path() const { return _path; }
    static int32_t pathRow(uint32_t entry) { return static_cast<int16_t>(entry & 0xFFFF); }
    static int32_t pathColumn(uint32_t entry) { return static_cast<int16_t>(entry >> 16); }

    bool isInitialised() const { return _initialised != 0; }
    int32_t rows() const { return _rows; }
    int32_t columns() const { return _columns; }
    bool contains(int32_t row, int32_t column) const
    {
        return row >= 0 && row < _rows && column >= 0 && column < _columns;
    }
    // The cell byte; 0 outside the grid.
    uint8_t cell(int32_t row, int32_t column) const;
    // The zone label; 0 outside the grid.
    uint8_t zoneLabel(int32_t row, int32_t column) const;
    // searchAround's region of a cell (labelling the grid first when needed): equal for two
    // open cells exactly when one can walk to the other; 0 for a blocked cell.
    uint32_t walkRegion(int32_t row, int32_t column);
    uint16_t zoneMask() const { return _zoneMask; }
    uint16_t maskFlags() const { return _maskFlags; }
    bool lastSearchFound() const { return _lastSearchFound != 0; }
    // The cells the last search that ran recorded.
    size_t nodeCount() const;
    CombatWalker& walker() { return _walker; }

private:
    // kStraightCost, or kCrowdedCost when the 2 x 2 block ending at the cell holds a
    // blocked one.
    int32_t blockCost(int32_t row, int32_t column) const;
    // isBlocked for a cell's byte: bit 1, or its marks under the zone mask.
    bool isBlockedByte(uint8_t value) const { return blockedUnder(value, _zoneMask, _maskFlags); }
    static bool blockedUnder(uint8_t value, uint16_t mask, uint16_t flags);
    // The cell's blocking went from `wasBlocked` to what its byte says now: the regions follow.
    void blockingChanged(int32_t row, int32_t column, bool wasBlocked);
    WalkRegions::RowReader regionRows();
    // findPath taking one cell from the open list per unit of the budget; false once it is spent.
    bool searchPath(int32_t startRow, int32_t startColumn, int32_t goalRow, int32_t goalColumn, int32_t limit,
                    size_t& budget);
    void pushOpen(const OpenEntry& entry);
    OpenEntry popOpen();
    void clearSearch();
    // Past this many cells whose blocking a mask change turns, the regions are labelled anew.
    static constexpr size_t kMaskEditsMended = 65536;

    uint8_t _initialised = 0;
    int16_t _rows = 0;
    int16_t _columns = 0;
    uint16_t _zoneMask = 0;
    uint16_t _maskFlags = 0;
    uint8_t _lastSearchFound = 0;
    bool _staleBudgetLogged = false;
    CombatWalker _walker;
    WalkRegions _regions;
    // Cells that have held a mark the mask decides on (some may no longer): a mask change
    // turns the blocking of these only.
    std::vector<uint32_t> _maskedCells;
    std::vector<std::vector<uint8_t>> _cells;
    std::unique_ptr<WalkSearch> _search;
    std::vector<uint32_t> _path;
    uint32_t _ringHead = 0;
    uint32_t _ringTail = 0;
    uint8_t _zones[kMaxSide][kMaxSide];
    uint32_t _ring[kRingSize];
};
