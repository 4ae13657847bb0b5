#include "game/world/WalkGrid.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

// The neighbour order of the zone labelling and of searchAround.
constexpr int32_t kWalkRingOffsets[8][2] = {{-1, 0}, {-1, 1}, {0, 1},  {1, 1},
                                            {1, 0},  {1, -1}, {0, -1}, {-1, -1}};

uint32_t walkPack(int32_t row, int32_t column)
{
    return static_cast<uint32_t>(static_cast<uint16_t>(row)) |
           (static_cast<uint32_t>(static_cast<uint16_t>(column)) << 16);
}

// Moves the hole up while its parent's f is strictly greater, then puts the entry there.
void walkSiftUp(std::vector<OpenEntry>& heap, size_t hole, const OpenEntry& entry)
{
    while (hole > 0)
    {
        const size_t parent = (hole - 1) / 2;
        if (heap[parent].f <= entry.f)
            break;
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole] = entry;
}

} // namespace

// The node table, one slot a cell of the grid (state 0: no record), with the slots the last
// search filled, so that the next one clears only those; and the open list.
struct WalkSearch
{
    std::vector<PathNode> nodes;
    std::vector<uint32_t> filled;
    std::vector<OpenEntry> open;
};

WalkGrid::WalkGrid() : _search(std::make_unique<WalkSearch>())
{
    // Labels are read by the zone check even before the first labelling.
    std::memset(_zones, 0, sizeof(_zones));
}

WalkGrid::~WalkGrid() = default;

bool WalkGrid::init(int32_t columns, int32_t rows)
{
    reset();
    if (columns <= 0 || rows <= 0 || columns > kMaxSide || rows > kMaxSide)
    {
        AXLOGW("{}WalkGrid::init: a grid of {} columns and {} rows is outside 1 to {}\n", columns, rows,
               kMaxSide);
        return false;
    }
    _rows = static_cast<int16_t>(rows);
    _columns = static_cast<int16_t>(columns);
    _cells.assign(static_cast<size_t>(rows), std::vector<uint8_t>(static_cast<size_t>(columns), kCellSized));
    _initialised = 1;
    return true;
}

void WalkGrid::reset()
{
    _initialised = 0;
    _rows = 0;
    _columns = 0;
    _zoneMask = 0;
    _maskFlags = 0;
    _cells.clear();
    WalkSearch().nodes.swap(_search->nodes);
    WalkSearch().filled.swap(_search->filled);
    _search->open.clear();
    _path.clear();
    _regions.reset();
    std::vector<uint32_t>().swap(_maskedCells);
}

uint8_t WalkGrid::cell(int32_t row, int32_t column) const
{
    return contains(row, column) ? _cells[row][column] : 0;
}

uint8_t WalkGrid::zoneLabel(int32_t row, int32_t column) const
{
    return contains(row, column) ? _zones[row][column] : 0;
}

size_t WalkGrid::nodeCount() const
{
    return _search->filled.size();
}

WalkRegions::RowReader WalkGrid::regionRows()
{
    // The blocking of every cell byte under the mask of now: a labelling reads each cell once.
    std::array<uint8_t, 256> table{};
    for (size_t value = 0; value < table.size(); ++value)
        table[value] = isBlockedByte(static_cast<uint8_t>(value)) ? 1 : 0;
    return [this, table](int32_t row, uint8_t* blocked)
    {
        const uint8_t* cells = _cells[row].data();
        for (int32_t column = 0; column < _columns; ++column)
            blocked[column] = table[cells[column]];
    };
}

uint32_t WalkGrid::walkRegion(int32_t row, int32_t column)
{
    if (!_regions.exact() && _initialised)
        _regions.build(_rows, _columns, regionRows());
    return _regions.region(row, column);
}

void WalkGrid::blockingChanged(int32_t row, int32_t column, bool wasBlocked)
{
    const bool blocked = isBlocked(row, column);
    if (blocked == wasBlocked)
        return;
    if (blocked)
        _regions.cellClosed(row, column);
    else
        _regions.cellOpened(row, column);
}

void WalkGrid::setWalkable(int32_t row, int32_t column, bool walkable)
{
    if (!contains(row, column))
        return;
    const bool wasBlocked = isBlocked(row, column);
    uint8_t& value = _cells[row][column];
    value = walkable ? 0 : static_cast<uint8_t>(value | kCellBlocked);
    blockingChanged(row, column, wasBlocked);
}

bool WalkGrid::isBlocked(int32_t row, int32_t column) const
{
    return !contains(row, column) || isBlockedByte(_cells[row][column]);
}

bool WalkGrid::blockedUnder(uint8_t value, uint16_t mask, uint16_t flags)
{
    if (value & kCellBlocked)
        return true;
    const uint8_t marks = value & ~kCellSized;
    if (marks == 0)
        return false;
    if ((marks & 0xBF) == 0)
        return true;
    if ((flags & 1) && !(mask & 0x08))
        return false;
    return ((marks >> 3) & mask & 7) != 0;
}

bool WalkGrid::isZoneFree(int32_t row, int32_t column) const
{
    return contains(row, column) && _cells[row][column] == 0;
}

void WalkGrid::setZoneMark(int32_t row, int32_t column, int32_t character, int32_t mode)
{
    if (!contains(row, column))
        return;
    uint8_t& value = _cells[row][column];
    if (value & kCellBlocked)
        return;
    if (mode == 1 && (value & 0x78))
        return;
    const bool wasBlocked = isBlockedByte(value);
    constexpr uint8_t kMaskedMarks = kMarkTwo | kMarkStar | kMarkDollar | kMarkAmpersand;
    const bool wasMasked = (value & kMaskedMarks) != 0;
    switch (character)
    {
    case '#':
        if (value < 2)
            value |= kCellBlocked;
        break;
    case '$':
        value |= kMarkDollar;
        break;
    case '%':
        value |= kMarkPercent;
        break;
    case '&':
        value |= kMarkAmpersand;
        break;
    case '*':
        value |= kMarkStar;
        break;
    case '2':
        value |= kMarkTwo;
        break;
    case '1':
        value = 0;
        break;
    default:
        break;
    }
    if (!wasMasked && (value & kMaskedMarks) != 0)
    {
        const size_t cells = static_cast<size_t>(_rows) * _columns;
        // Cells cleared and marked again come back: the list is kept to the cells marked now.
        if (_maskedCells.size() >= 2 * cells)
            std::erase_if(_maskedCells, [&](uint32_t slot)
                          { return (_cells[slot / _columns][slot % _columns] & kMaskedMarks) == 0; });
        _maskedCells.push_back(static_cast<uint32_t>(row) * _columns + column);
    }
    blockingChanged(row, column, wasBlocked);
}

void WalkGrid::setConfigMask(int32_t mask, int32_t flags)
{
    const uint16_t oldMask = _zoneMask;
    const uint16_t oldFlags = _maskFlags;
    _zoneMask = static_cast<uint8_t>(mask);
    _maskFlags = static_cast<uint16_t>(flags);
    if (oldMask == _zoneMask && oldFlags == _maskFlags)
        return;
    if (!_regions.valid())
    {
        // A labelling anew under way read rows under the old mask.
        _regions.invalidate();
        return;
    }
    // Only marked cells change; a cell listed twice is mended once, the second time finding
    // its region already as it is.
    std::vector<uint32_t> turned;
    for (const uint32_t slot : _maskedCells)
    {
        const uint8_t value = _cells[slot / _columns][slot % _columns];
        if (blockedUnder(value, oldMask, oldFlags) != isBlockedByte(value))
            turned.push_back(slot);
        if (turned.size() > kMaskEditsMended)
        {
            _regions.invalidate();
            return;
        }
    }
    for (const uint32_t slot : turned)
    {
        const int32_t row = static_cast<int32_t>(slot / _columns);
        const int32_t column = static_cast<int32_t>(slot % _columns);
        if (isBlocked(row, column))
            _regions.cellClosed(row, column);
        else
            _regions.cellOpened(row, column);
    }
}

void WalkGrid::computeZones()
{
    for (int32_t row = 0; row < _rows; ++row)
        std::memset(_zones[row], 0, static_cast<size_t>(_columns));
    uint8_t label = 1;
    for (int32_t row = 0; row < _rows; ++row)
        for (int32_t column = 0; column < _columns; ++column)
        {
            if (_zones[row][column] != 0 || (_cells[row][column] & kCellBlocked))
                continue;
            const uint8_t seedBlocked = _cells[row][column] & kCellBlocked;
            _ringHead = _ringTail = 0;
            _zones[row][column] = label;
            _ring[_ringTail++] = walkPack(row, column);
            while (_ringHead != _ringTail)
            {
                const uint32_t entry = _ring[_ringHead];
                _ringHead = (_ringHead + 1) % kRingSize;
                const int32_t r = pathRow(entry);
                const int32_t c = pathColumn(entry);
                for (const auto& offset : kWalkRingOffsets)
                {
                    const int32_t nr = r + offset[0];
                    const int32_t nc = c + offset[1];
                    if (!contains(nr, nc) || _zones[nr][nc] != 0 ||
                        (_cells[nr][nc] & kCellBlocked) != seedBlocked)
                        continue;
                    _zones[nr][nc] = label;
                    if ((_ringTail + 1) % kRingSize == _ringHead)
                        continue;
                    _ring[_ringTail] = walkPack(nr, nc);
                    _ringTail = (_ringTail + 1) % kRingSize;
                }
            }
            // Labels are one byte and 0 means unlabelled: past 255 they start again at 1, so
            // two regions may share one (the search itself still fails between them).
            label = label == 255 ? 1 : static_cast<uint8_t>(label + 1);
        }
}

int32_t WalkGrid::blockCost(int32_t row, int32_t column) const
{
    const int32_t lastRow = std::min<int32_t>(row, _rows - 1);
    const int32_t lastColumn = std::min<int32_t>(column, _columns - 1);
    for (int32_t r = std::max(row - 1, 0); r <= lastRow; ++r)
        for (int32_t c = std::max(column - 1, 0); c <= lastColumn; ++c)
            if (isBlockedByte(_cells[r][c]))
                return kCrowdedCost;
    return kStraightCost;
}

int32_t WalkGrid::stepCost(int32_t row, int32_t column, int32_t toRow, int32_t toColumn) const
{
    int32_t base = 0;
    if (contains(row, column))
    {
        const size_t slot = static_cast<size_t>(row) * _columns + column;
        if (slot < _search->nodes.size() && _search->nodes[slot].state != 0)
            base = _search->nodes[slot].g;
    }
    return base + blockCost(toRow, toColumn);
}

void WalkGrid::pushOpen(const OpenEntry& entry)
{
    std::vector<OpenEntry>& heap = _search->open;
    heap.push_back(entry);
    walkSiftUp(heap, heap.size() - 1, entry);
}

OpenEntry WalkGrid::popOpen()
{
    std::vector<OpenEntry>& heap = _search->open;
    const OpenEntry top = heap.front();
    const OpenEntry last = heap.back();
    heap.pop_back();
    const size_t size = heap.size();
    if (size == 0)
        return top;
    // The hole goes all the way down, taking the smaller child (the right one on a tie)...
    size_t hole = 0;
    for (;;)
    {
        const size_t left = 2 * hole + 1;
        if (left >= size)
            break;
        const size_t right = left + 1;
        const size_t child = right < size && heap[right].f <= heap[left].f ? right : left;
        heap[hole] = heap[child];
        hole = child;
    }
    // ...and the last entry climbs back from there.
    walkSiftUp(heap, hole, last);
    return top;
}

void WalkGrid::clearSearch()
{
    std::vector<PathNode>& nodes = _search->nodes;
    const size_t cells = static_cast<size_t>(_rows) * _columns;
    if (nodes.size() != cells)
        nodes.assign(cells, PathNode{});
    else
        for (const uint32_t slot : _search->filled)
            nodes[slot].state = 0;
    _search->filled.clear();
    _search->open.clear();
    _path.clear();
}

bool WalkGrid::findPath(int32_t startRow, int32_t startColumn, int32_t goalRow, int32_t goalColumn,
                        int32_t limit)
{
    size_t unbounded = SIZE_MAX;
    return searchPath(startRow, startColumn, goalRow, goalColumn, limit, unbounded);
}

bool WalkGrid::searchPath(int32_t startRow, int32_t startColumn, int32_t goalRow, int32_t goalColumn,
                          int32_t limit, size_t& budget)
{
    if (!contains(startRow, startColumn) || !contains(goalRow, goalColumn))
    {
        AXLOGW(
            "{}WalkGrid::findPath: start ({}, {}) or goal ({}, {}) lies outside the grid of {} rows and {} "
            "columns\n",
            startRow, startColumn, goalRow, goalColumn, _rows, _columns);
        return false;
    }
    if (_zones[startRow][startColumn] != _zones[goalRow][goalColumn])
        return false;
    clearSearch();
    std::vector<PathNode>& nodes = _search->nodes;
    std::vector<uint32_t>& filled = _search->filled;
    const int32_t columns = _columns;
    const auto slotOf = [columns](int32_t row, int32_t column)
    { return static_cast<uint32_t>(row * columns + column); };

    const auto heuristic = [goalRow, goalColumn](int32_t row, int32_t column)
    {
        const int32_t dr = std::abs(row - goalRow);
        const int32_t dc = std::abs(column - goalColumn);
        return 10 * (dr + dc) - 6 * std::min(dr, dc);
    };
    const int32_t startF = heuristic(startRow, startColumn);
    const uint32_t startSlot = slotOf(startRow, startColumn);
    nodes[startSlot] = {kNoParent, kNoParent, startF, 0, '0'};
    filled.push_back(startSlot);
    pushOpen({static_cast<int16_t>(startRow), static_cast<int16_t>(startColumn), startF, '0'});

    while (!_search->open.empty())
    {
        if (budget == 0)
            return false;
        --budget;
        const OpenEntry taken = popOpen();
        const int32_t row = taken.row;
        const int32_t column = taken.column;
        if (row == goalRow && column == goalColumn)
        {
            int32_t atRow = row;
            int32_t atColumn = column;
            // Parents always lead to cells closed earlier; the bound only keeps a broken
            // table from looping.
            for (size_t steps = 0; steps <= filled.size(); ++steps)
            {
                _path.push_back(walkPack(atRow, atColumn));
                const PathNode& node = nodes[slotOf(atRow, atColumn)];
                if (node.parentRow == kNoParent && node.parentColumn == kNoParent)
                    return true;
                atRow = node.parentRow;
                atColumn = node.parentColumn;
            }
            _path.clear();
            return false;
        }
        if (limit > 0)
        {
            const double dr = row - startRow;
            const double dc = column - startColumn;
            if (std::floor(std::sqrt(dr * dr + dc * dc)) > limit)
                return false;
        }
        PathNode& current = nodes[slotOf(row, column)];
        current.state = '1';
        const int32_t base = current.g;

        for (int32_t r = row - 1; r <= row + 1; ++r)
            for (int32_t c = column - 1; c <= column + 1; ++c)
            {
                if (!contains(r, c) || isBlockedByte(_cells[r][c]))
                    continue;
                const uint32_t slot = slotOf(r, c);
                PathNode& node = nodes[slot];
                if (node.state == '1')
                    continue;
                const int32_t cost = base + blockCost(r, c);
                if (node.state == '2')
                {
                    if (cost < node.g)
                    {
                        node.g = cost;
                        node.parentRow = taken.row;
                        node.parentColumn = taken.column;
                    }
                    continue;
                }
                const int32_t f = cost + heuristic(r, c);
                node = {taken.row, taken.column, f, cost, '2'};
                filled.push_back(slot);
                pushOpen({static_cast<int16_t>(r), static_cast<int16_t>(c), f, '0'});
            }
    }
    return false;
}

bool WalkGrid::searchAround(int32_t startRow, int32_t startColumn, int32_t centreRow, int32_t centreColumn)
{
    if (!contains(startRow, startColumn))
    {
        AXLOGW("{}WalkGrid::searchAround: start ({}, {}) lies outside the grid of {} rows and {} columns\n",
               startRow, startColumn, _rows, _columns);
        return false;
    }
    // The regions: labelled whole on the first call; after edits that left them stale, labelled
    // anew a slice a call while they serve as they are.
    if (_regions.unlabelled())
        _regions.build(_rows, _columns, regionRows());
    else if (!_regions.exact())
        _regions.relabel(_rows, _columns, regionRows(), kRelabelCellsPerCall);
    const bool exact = _regions.exact();
    const bool labelled = _regions.valid();
    // The regions a search from the start walks in: its own, or, for a blocked start, those of
    // the open cells it steps to. A window cell in none of them is passed over without the
    // search that would run out of the start's whole region (behind a '%' wall, or sharing a
    // zone label that wrapped past 255). Stale regions still pass over cells that cannot be
    // reached, but may let through some that cannot: the searches then share a budget of
    // cells, so that one that runs out of a region does not run out of all of it.
    uint32_t reachable[8];
    size_t reachableCount = 0;
    if (const uint32_t own = _regions.region(startRow, startColumn); own != 0)
        reachable[reachableCount++] = own;
    else
        for (const auto& offset : kWalkRingOffsets)
            if (const uint32_t next = _regions.region(startRow + offset[0], startColumn + offset[1]);
                next != 0)
                reachable[reachableCount++] = next;
    const auto canReach = [&](uint32_t region)
    {
        return !labelled ||
               std::find(reachable, reachable + reachableCount, region) != reachable + reachableCount;
    };
    size_t budget = exact ? SIZE_MAX : kStaleSearchCells;
    constexpr int32_t kSide = 2 * kSearchRadius + 3;
    constexpr int32_t kHalf = kSide / 2;
    bool marked[kSide][kSide] = {};
    // Every window cell is queued at most once.
    int32_t queue[kSide * kSide][2];
    size_t head = 0;
    size_t tail = 0;
    marked[kHalf][kHalf] = true;
    queue[tail][0] = 0;
    queue[tail][1] = 0;
    ++tail;
    // A failed search to a cell of the start's zone would have left the path empty.
    bool pathEmptied = false;
    while (head < tail)
    {
        const int32_t dr = queue[head][0];
        const int32_t dc = queue[head][1];
        ++head;
        const int32_t row = centreRow + dr;
        const int32_t column = centreColumn + dc;
        if (!isBlocked(row, column))
        {
            if (canReach(_regions.region(row, column)) &&
                searchPath(startRow, startColumn, row, column, 0, budget))
                return true;
            pathEmptied |= zoneLabel(row, column) == _zones[startRow][startColumn];
            if (budget == 0)
            {
                // The budget ran out on a cell the stale regions could not rule out: "no cell"
                // would be a guess. The labelling is finished now and the search runs again on
                // exact regions, so that the answer is the one a search of the grid gives.
                if (!_staleBudgetLogged)
                    AXLOGW(
                        "{}WalkGrid::searchAround: from ({}, {}) near ({}, {}): the searches took their "
                        "budget of {} cells while the walk regions were being labelled anew; the labelling "
                        "is finished in this call (once until the regions are exact again)\n",
                        startRow, startColumn, centreRow, centreColumn, kStaleSearchCells);
                _staleBudgetLogged = true;
                _regions.relabel(_rows, _columns, regionRows(), SIZE_MAX);
                return searchAround(startRow, startColumn, centreRow, centreColumn);
            }
        }
        for (const auto& offset : kWalkRingOffsets)
        {
            const int32_t nr = dr + offset[0];
            const int32_t nc = dc + offset[1];
            if (std::sqrt(static_cast<double>(nr * nr + nc * nc)) > kSearchRadius)
                continue;
            if (marked[nr + kHalf][nc + kHalf])
                continue;
            marked[nr + kHalf][nc + kHalf] = true;
            queue[tail][0] = nr;
            queue[tail][1] = nc;
            ++tail;
        }
    }
    if (exact)
        _staleBudgetLogged = false;
    if (pathEmptied)
        _path.clear();
    return false;
}

void WalkGrid::startWalker(int32_t row, int32_t column)
{
    if (!contains(row, column))
    {
        AXLOGW("{}WalkGrid::startWalker: ({}, {}) lies outside the grid of {} rows and {} columns\n", row,
               column, _rows, _columns);
        return;
    }
    _walker.build(_rows, _columns);
    _walker.restart(row, column);
    _lastSearchFound = 1;
}

bool WalkGrid::nextCombatPos(int32_t row, int32_t column)
{
    if (!contains(row, column))
    {
        AXLOGW("{}WalkGrid::nextCombatPos: ({}, {}) lies outside the grid of {} rows and {} columns\n", row,
               column, _rows, _columns);
        return false;
    }
    const size_t points = _walker.points().size();
    int32_t proposalRow = -1;
    int32_t proposalColumn = -1;
    // A player shut in where no lattice point has a reachable cell would keep the walk
    // going for ever: every point gets one proposal at most, each failure marked.
    for (size_t proposal = 0; proposal < points; ++proposal)
    {
        size_t rewinds = 0;
        bool proposed;
        while (!(proposed = _walker.next(proposalRow, proposalColumn, _lastSearchFound != 0)) &&
               rewinds++ < points)
            _walker.rewind();
        if (!proposed)
            break;
        const bool found = searchAround(row, column, proposalRow, proposalColumn);
        _lastSearchFound = found ? 1 : 0;
        if (found)
            return true;
    }
    AXLOGW("{}WalkGrid::nextCombatPos: no reachable cell near any of {} lattice points from ({}, {})\n",
           points, row, column);
    return false;
}
