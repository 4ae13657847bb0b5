#include "game/world/WalkRegions.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace
{

constexpr int32_t kRegionRing[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
// Past this many labels for the cells (each cut makes new ones) the next search labels anew.
constexpr size_t kRegionLabelsPerCell = 2;
constexpr uint16_t kRegionMaxStamp = 0x3FFF;
// The cells the floods of all cuts since the last labelling may take, as a share of the grid:
// floods that meet again only far round a loop would otherwise cost a region each, and a mask
// change or a run of marks on thin corridors many of them. Past it the next search labels anew.
constexpr size_t kRegionFloodShare = 8;

} // namespace

namespace
{

uint32_t regionRoot(std::vector<uint32_t>& parents, uint32_t label)
{
    while (parents[label] != label)
    {
        parents[label] = parents[parents[label]];
        label = parents[label];
    }
    return label;
}

} // namespace

void WalkRegions::labelRows(std::vector<uint32_t>& labels, std::vector<uint32_t>& parents, int32_t from,
                            int32_t to, const RowReader& readRow)
{
    // One raster pass over runs of open cells: a run joins the regions of the open cells above
    // it and one column beyond either end (8 neighbours), and all its cells take one label, so
    // that an open map costs little more than reading it. The roots are the regions.
    std::vector<uint8_t> blocked(static_cast<size_t>(_columns));
    const size_t columns = static_cast<size_t>(_columns);
    for (int32_t row = from; row < to; ++row)
    {
        readRow(row, blocked.data());
        uint32_t* line = labels.data() + static_cast<size_t>(row) * columns;
        const uint32_t* above = row > 0 ? line - columns : nullptr;
        size_t column = 0;
        while (column < columns)
        {
            if (blocked[column])
            {
                line[column++] = 0;
                continue;
            }
            size_t end = column + 1;
            while (end < columns && !blocked[end])
                ++end;
            uint32_t label = 0;
            if (above != nullptr)
            {
                uint32_t last = 0;
                const size_t first = column > 0 ? column - 1 : 0;
                const size_t stop = std::min(columns, end + 1);
                for (size_t c = first; c < stop; ++c)
                {
                    const uint32_t other = above[c];
                    if (other == 0 || other == last)
                        continue;
                    last = other;
                    const uint32_t root = regionRoot(parents, other);
                    if (label == 0)
                    {
                        label = root;
                    }
                    else if (root != label)
                    {
                        const uint32_t low = std::min(root, label);
                        parents[std::max(root, label)] = low;
                        label = low;
                    }
                }
            }
            if (label == 0)
            {
                label = static_cast<uint32_t>(parents.size());
                parents.push_back(label);
            }
            std::fill(line + column, line + end, label);
            column = end;
        }
    }
}

void WalkRegions::build(int32_t rows, int32_t columns, const RowReader& readRow)
{
    _rows = rows;
    _columns = columns;
    const size_t cells = static_cast<size_t>(_rows) * _columns;
    _labels.assign(cells, 0);
    _parents.assign(1, 0);
    labelRows(_labels, _parents, 0, _rows, readRow);
    clearBridge();
    _pending.clear();
    // What a cut's floods and a labelling anew use is made here, with the labels, so that the
    // edit that first needs it does not pay for the memory within a frame.
    if (_seen.size() != cells)
    {
        _seen.assign(cells, 0);
        _stamp = 0;
    }
    _nextLabels.assign(cells, 0);
    _nextParents.clear();
    _nextRow = 0;
    _floodSteps = 0;
    _valid = true;
    _exact = true;
}

bool WalkRegions::relabel(int32_t rows, int32_t columns, const RowReader& readRow, size_t cells)
{
    if (exact())
        return true;
    if (rows != _rows || columns != _columns)
    {
        _rows = rows;
        _columns = columns;
        _nextRow = 0;
    }
    const size_t total = static_cast<size_t>(_rows) * _columns;
    if (_nextRow == 0)
    {
        // Every cell of a labelled row is written, and a row reads only the rows before it.
        if (_nextLabels.size() != total)
            _nextLabels.assign(total, 0);
        _nextParents.assign(1, 0);
    }
    const size_t slice = std::max<size_t>(1, cells / static_cast<size_t>(std::max(1, _columns)));
    const auto to = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(_rows), _nextRow + slice));
    const bool tracked = _pending.size() < kPendingCells;
    labelRows(_nextLabels, _nextParents, _nextRow, to,
              [&](int32_t row, uint8_t* blocked)
              {
                  readRow(row, blocked);
                  if (tracked)
                      for (const PendingCell& cell : _pending)
                          if (cell.slot / static_cast<uint32_t>(_columns) == static_cast<uint32_t>(row))
                              blocked[cell.slot % static_cast<uint32_t>(_columns)] = 1;
              });
    _nextRow = to;
    if (_nextRow < _rows)
        return false;
    // The old labels are the buffers of the next labelling anew.
    _labels.swap(_nextLabels);
    _parents.swap(_nextParents);
    _nextRow = 0;
    _floodSteps = 0;
    _valid = true;
    _exact = true;
    clearBridge();
    std::vector<PendingCell> pending;
    pending.swap(_pending);
    if (tracked)
        for (const PendingCell& cell : pending)
            if (cell.open)
                cellOpened(static_cast<int32_t>(cell.slot / static_cast<uint32_t>(_columns)),
                           static_cast<int32_t>(cell.slot % static_cast<uint32_t>(_columns)));
    return true;
}

void WalkRegions::edited(int32_t row, int32_t column, bool opened)
{
    if (exact())
        return;
    // While labelling anew, an edited cell is read as blocked and joined at the end if open
    // then: a door toggled under way costs nothing. A cell that closes after its row was read
    // open sends the labelling back to the start.
    const auto slot = static_cast<uint32_t>(static_cast<size_t>(row) * _columns + column);
    const auto it = std::find_if(_pending.begin(), _pending.end(),
                                 [slot](const PendingCell& cell) { return cell.slot == slot; });
    if (it != _pending.end())
    {
        it->open = opened;
        return;
    }
    if (_pending.size() < kPendingCells)
    {
        _pending.push_back({slot, opened});
        // Full: rows read with edited cells as blocked would not be joined at the end.
        if (_pending.size() == kPendingCells)
            _nextRow = 0;
    }
    if (row < _nextRow && (!opened || _pending.size() >= kPendingCells))
        _nextRow = 0;
}

void WalkRegions::turnStale()
{
    _exact = false;
}

void WalkRegions::invalidate()
{
    _valid = false;
    _exact = false;
    _nextRow = 0;
    clearBridge();
    // Every row may read otherwise now: the labelling starts again from the grid as it is.
    _pending.clear();
}

void WalkRegions::reset()
{
    _valid = false;
    _exact = false;
    clearBridge();
    std::vector<PendingCell>().swap(_pending);
    _nextRow = 0;
    std::vector<uint32_t>().swap(_nextLabels);
    std::vector<uint32_t>().swap(_nextParents);
    _rows = _columns = 0;
    std::vector<uint32_t>().swap(_labels);
    std::vector<uint32_t>().swap(_parents);
    std::vector<uint16_t>().swap(_seen);
    for (Flood& flood : _floods)
        std::vector<uint32_t>().swap(flood.cells);
}

uint32_t WalkRegions::find(uint32_t label)
{
    return regionRoot(_parents, label);
}

uint32_t WalkRegions::newLabel()
{
    const auto label = static_cast<uint32_t>(_parents.size());
    _parents.push_back(label);
    return label;
}

uint32_t WalkRegions::region(int32_t row, int32_t column)
{
    if (!_valid || !inside(row, column))
        return 0;
    const uint32_t label = _labels[static_cast<size_t>(row) * _columns + column];
    if (label == 0)
        return 0;
    const uint32_t root = find(label);
    for (int32_t i = 0; i < _bridgeJoined; ++i)
        if (_bridgeFrom[i] == root)
            return _bridgeTo;
    return root;
}

void WalkRegions::foldBridge()
{
    for (int32_t i = 0; i < _bridgeJoined; ++i)
        _parents[_bridgeFrom[i]] = _bridgeTo;
    _bridgeJoined = 0;
    _bridgeSlot = kNoBridge;
}

void WalkRegions::clearBridge()
{
    _bridgeJoined = 0;
    _bridgeSlot = kNoBridge;
}

void WalkRegions::cellOpened(int32_t row, int32_t column)
{
    if (!inside(row, column))
        return;
    edited(row, column, true);
    if (!_valid)
        return;
    const size_t slot = static_cast<size_t>(row) * _columns + column;
    if (_labels[slot] != 0)
        return;
    foldBridge();
    uint32_t label = 0;
    uint32_t joined[8];
    int32_t count = 0;
    for (const auto& [dr, dc] : kRegionRing)
    {
        const uint32_t other = region(row + dr, column + dc);
        if (other == 0 || other == label || std::find(joined, joined + count, other) != joined + count)
            continue;
        if (label == 0)
            label = other;
        else
            joined[count++] = other;
    }
    // Regions the cell joins are joined beside the labels, not in them: closed again before any
    // other edit (a door toggled), the cell parts them as they were, exactly and at no cost.
    std::copy(joined, joined + count, _bridgeFrom);
    _bridgeJoined = count;
    _bridgeTo = label;
    _bridgeSlot = count > 0 ? slot : kNoBridge;
    _labels[slot] = label != 0 ? label : newLabel();
}

int32_t WalkRegions::floodSet(int32_t flood)
{
    while (_floods[flood].set != flood)
        flood = _floods[flood].set;
    return flood;
}

void WalkRegions::cellClosed(int32_t row, int32_t column)
{
    if (!inside(row, column))
        return;
    edited(row, column, false);
    if (!_valid)
        return;
    const size_t slot = static_cast<size_t>(row) * _columns + column;
    if (_labels[slot] == 0)
        return;
    _labels[slot] = 0;
    if (_bridgeSlot == slot)
    {
        // The regions are as they were before the cell opened.
        clearBridge();
        return;
    }
    foldBridge();
    // Stale labels stay sound without a flood: a close only parts cells.
    if (!_exact)
        return;
    // The open cells around it, in groups that touch each other: one group cannot be cut.
    int32_t open[8][2];
    int32_t group[8];
    int32_t count = 0;
    for (const auto& [dr, dc] : kRegionRing)
        if (region(row + dr, column + dc) != 0)
        {
            open[count][0] = dr;
            open[count][1] = dc;
            group[count] = count;
            ++count;
        }
    const auto groupOf = [&group](int32_t i)
    {
        while (group[i] != i)
            i = group[i];
        return i;
    };
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = i + 1; j < count; ++j)
            if (std::abs(open[i][0] - open[j][0]) <= 1 && std::abs(open[i][1] - open[j][1]) <= 1)
                group[groupOf(j)] = groupOf(i);
    int32_t floods = 0;
    int32_t floodOfGroup[8];
    for (int32_t i = 0; i < count; ++i)
        if (groupOf(i) == i)
            floodOfGroup[i] = floods++;
    if (floods <= 1)
        return;

    const size_t cells = static_cast<size_t>(_rows) * _columns;
    if (_seen.size() != cells || _stamp == kRegionMaxStamp)
    {
        _seen.assign(cells, 0);
        _stamp = 0;
    }
    ++_stamp;
    const auto seenBy = [this](size_t at) -> int32_t
    { return (_seen[at] >> 2) == _stamp ? static_cast<int32_t>(_seen[at] & 3) : -1; };
    for (int32_t f = 0; f < floods; ++f)
    {
        _floods[f].cells.clear();
        _floods[f].head = 0;
        _floods[f].set = f;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t f = floodOfGroup[groupOf(i)];
        const size_t at = static_cast<size_t>(row + open[i][0]) * _columns + (column + open[i][1]);
        _seen[at] = static_cast<uint16_t>(_stamp << 2 | f);
        _floods[f].cells.push_back(static_cast<uint32_t>(at));
    }
    // The floods take a cell each in turn, joining where they meet. A set of floods that runs out
    // of cells is a region of its own and is relabelled; once one set is left it keeps the old
    // labels, so the work is about the size of the smaller sides.
    bool done[4] = {};
    int32_t left = floods;
    size_t cutSteps = 0;
    while (left > 1)
    {
        for (int32_t f = 0; f < floods; ++f)
        {
            Flood& flood = _floods[f];
            if (done[floodSet(f)] || flood.head == flood.cells.size())
                continue;
            // Past its budget the cut leaves the sides it has not told apart in one region:
            // stale, which a labelling anew makes exact again over the next calls.
            if (++_floodSteps > cells / kRegionFloodShare + 4096 || ++cutSteps > kCutFloodSteps)
            {
                turnStale();
                return;
            }
            const uint32_t at = flood.cells[flood.head++];
            const int32_t r = static_cast<int32_t>(at / _columns);
            const int32_t c = static_cast<int32_t>(at % _columns);
            for (const auto& [dr, dc] : kRegionRing)
            {
                const int32_t nr = r + dr;
                const int32_t nc = c + dc;
                if (!inside(nr, nc))
                    continue;
                const size_t next = static_cast<size_t>(nr) * _columns + nc;
                if (_labels[next] == 0)
                    continue;
                const int32_t other = seenBy(next);
                if (other < 0)
                {
                    _seen[next] = static_cast<uint16_t>(_stamp << 2 | f);
                    flood.cells.push_back(static_cast<uint32_t>(next));
                }
                else if (floodSet(other) != floodSet(f))
                {
                    _floods[floodSet(other)].set = floodSet(f);
                    --left;
                }
            }
        }
        for (int32_t f = 0; f < floods && left > 1; ++f)
        {
            const int32_t set = floodSet(f);
            if (set != f || done[set])
                continue;
            bool exhausted = true;
            for (int32_t g = 0; g < floods; ++g)
                if (floodSet(g) == set && _floods[g].head < _floods[g].cells.size())
                    exhausted = false;
            if (!exhausted)
                continue;
            const uint32_t label = newLabel();
            for (int32_t g = 0; g < floods; ++g)
                if (floodSet(g) == set)
                    for (const uint32_t cell : _floods[g].cells)
                        _labels[cell] = label;
            done[set] = true;
            --left;
        }
    }
    if (_parents.size() > kRegionLabelsPerCell * cells + 16)
        invalidate();
}
