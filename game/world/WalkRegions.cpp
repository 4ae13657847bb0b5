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

void WalkRegions::build(int32_t rows, int32_t columns, const RowReader& readRow)
{
    _rows = rows;
    _columns = columns;
    const size_t cells = static_cast<size_t>(_rows) * _columns;
    _labels.assign(cells, 0);
    _parents.assign(1, 0);
    // One raster pass: each open cell joins the open ones before it (west, north-west, north,
    // north-east); the roots are the regions.
    std::vector<uint8_t> blocked(static_cast<size_t>(_columns));
    for (int32_t row = 0; row < _rows; ++row)
    {
        readRow(row, blocked.data());
        for (int32_t column = 0; column < _columns; ++column)
        {
            if (blocked[column])
                continue;
            uint32_t label = 0;
            for (const auto& [dr, dc] :
                 {std::pair{0, -1}, std::pair{-1, -1}, std::pair{-1, 0}, std::pair{-1, 1}})
            {
                const int32_t r = row + dr;
                const int32_t c = column + dc;
                if (!inside(r, c))
                    continue;
                const uint32_t other = _labels[static_cast<size_t>(r) * _columns + c];
                if (other == 0)
                    continue;
                const uint32_t root = find(other);
                if (label == 0)
                {
                    label = root;
                }
                else if (root != label)
                {
                    const uint32_t low = std::min(root, label);
                    _parents[std::max(root, label)] = low;
                    label = low;
                }
            }
            _labels[static_cast<size_t>(row) * _columns + column] = label != 0 ? label : newLabel();
        }
    }
    _floodSteps = 0;
    _valid = true;
}

void WalkRegions::invalidate()
{
    _valid = false;
}

void WalkRegions::reset()
{
    _valid = false;
    _rows = _columns = 0;
    std::vector<uint32_t>().swap(_labels);
    std::vector<uint32_t>().swap(_parents);
    std::vector<uint16_t>().swap(_seen);
    for (Flood& flood : _floods)
        std::vector<uint32_t>().swap(flood.cells);
}

uint32_t WalkRegions::find(uint32_t label)
{
    while (_parents[label] != label)
    {
        _parents[label] = _parents[_parents[label]];
        label = _parents[label];
    }
    return label;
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
    return label != 0 ? find(label) : 0;
}

void WalkRegions::cellOpened(int32_t row, int32_t column)
{
    if (!_valid || !inside(row, column))
        return;
    uint32_t& cell = _labels[static_cast<size_t>(row) * _columns + column];
    if (cell != 0)
        return;
    uint32_t label = 0;
    for (const auto& [dr, dc] : kRegionRing)
    {
        const uint32_t other = region(row + dr, column + dc);
        if (other == 0 || other == label)
            continue;
        if (label == 0)
            label = other;
        else
            _parents[other] = label;
    }
    cell = label != 0 ? label : newLabel();
}

int32_t WalkRegions::floodSet(int32_t flood)
{
    while (_floods[flood].set != flood)
        flood = _floods[flood].set;
    return flood;
}

void WalkRegions::cellClosed(int32_t row, int32_t column)
{
    if (!_valid || !inside(row, column))
        return;
    const size_t slot = static_cast<size_t>(row) * _columns + column;
    if (_labels[slot] == 0)
        return;
    _labels[slot] = 0;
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
    while (left > 1)
    {
        for (int32_t f = 0; f < floods; ++f)
        {
            Flood& flood = _floods[f];
            if (done[floodSet(f)] || flood.head == flood.cells.size())
                continue;
            if (++_floodSteps > cells / kRegionFloodShare + 4096)
            {
                _valid = false;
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
        _valid = false;
}
