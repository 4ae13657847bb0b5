/*
 * Walks a lattice of points in random order and hands them out one at a time. build stores the
 * points band by band: a band is a run of _bandLength indices in which even ones lie on the band's
 * column and odd ones half a spacing further in both directions, so neighbours are found by index
 * arithmetic alone. next first deals with a rejected point, then tries a random step to a free
 * neighbour, and failing that searches outward for an unvisited point. _current, _chosen and
 * _previous are indices into _points, so a new build needs a restart before the walk goes on.
 */
#include "game/world/CombatWalker.h"

#include "engine/base/Log.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <random>
#include <utility>

namespace
{

// Stands in for the distance to a candidate index outside the lattice, so that a real point wins
// the comparison.
constexpr double kOutsideDistance = 9999.0;

// Both kinds need a count above 0: the step divides by it, and count - 1 would wrap around in the
// uniform draw.
uint32_t combatWalkerDefaultDraw(CombatRandomDraw kind, uint32_t count)
{
    if (kind == CombatRandomDraw::Step)
        return static_cast<uint32_t>(std::rand()) % count;
    uint32_t seed;
    try
    {
        seed = std::random_device{}();
    }
    catch (const std::exception& error)
    {
        // No random source on this machine: the clock still spreads the draws.
        AXLOGW("{}CombatWalker: no random source ({}), drawing from the clock\n", error.what());
        seed = static_cast<uint32_t>(std::time(nullptr));
    }
    std::mt19937 generator(seed);
    return std::uniform_int_distribution<uint32_t>(0, count - 1)(generator);
}

} // namespace

// This seeds the process-wide std::rand, so making a walker also restarts the sequence for other
// users of it.
CombatWalker::CombatWalker() : _random(combatWalkerDefaultDraw)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

// An empty source brings back the default draw, as calling an empty std::function would throw.
void CombatWalker::setRandomSource(RandomSource source)
{
    _random = source ? std::move(source) : RandomSource(combatWalkerDefaultDraw);
}

uint32_t CombatWalker::draw(CombatRandomDraw kind, uint32_t count)
{
    // A source that answers out of range must not move the walker off its lattice.
    return _random(kind, count) % count;
}

// For 100 rows and 50 columns, c0 takes 0, 24 and 48 and r0 takes 0, 42 and 84. That makes 9
// pairs, 18 points, in bands of 2 * ((100 + 41) / 42) = 6. The first band is (0,0), (21,12),
// (42,0), (63,12), (84,0), (105,12).
void CombatWalker::build(int32_t rows, int32_t columns)
{
    _points.clear();
    _rowLimit = rows;
    _columnLimit = columns;
    for (int32_t c0 = 0; c0 < columns; c0 += kColumnSpacing)
        for (int32_t r0 = 0; r0 < rows; r0 += kRowSpacing)
        {
            _points.push_back({r0, c0, 0});
            _points.push_back({r0 + kRowSpacing / 2, c0 + kColumnSpacing / 2, 0});
        }
    _bandLength = rows > 0 ? 2 * ((rows + kRowSpacing - 1) / kRowSpacing) : 0;
    rewind();
}

void CombatWalker::rewind()
{
    for (Point& point : _points)
        point.visited = 0;
    _queue.clear();
    _queued.assign(_points.size(), false);
    _failed.assign(_points.size(), false);
    // One less than the number of points, because restart visits the starting point itself. next
    // takes one off for each proposal, and at 0 it no longer searches beyond the direct
    // neighbours.
    _budget = static_cast<int32_t>(_points.size()) - 1;
}

void CombatWalker::restart(int32_t row, int32_t column)
{
    rewind();
    _lastRow = row;
    _lastColumn = column;
    _current = nearestOrDrawn(row, column);
    // A later step back must land on this lattice, not on an index of an earlier one.
    _previous = _chosen = _current;
    if (_current >= 0)
        _points[_current].visited = 1;
}

bool CombatWalker::isFailed(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < _failed.size() && _failed[index];
}

int32_t CombatWalker::nearestPoint(int32_t row, int32_t column)
{
    const int32_t count = static_cast<int32_t>(_points.size());
    if (count == 0)
        return -1;
    const Point& last = _points.back();
    if (row < 0 || row > last.row || column < 0 || column > last.column)
        return static_cast<int32_t>(draw(CombatRandomDraw::Uniform, static_cast<uint32_t>(count)));

    const int32_t band = _bandLength;
    int32_t k = 0;
    // The bands repeat the same ascending rows, so the first one is enough to find the row. Row 30
    // lies between 21 and 42, which gives k = 1.
    for (int32_t j = 0; j < band && j < count; ++j)
        if (_points[j].row >= row)
        {
            k = j - 1;
            break;
        }
    const bool even = k % 2 == 0;

    int32_t i = k;
    // Moves from band to band at the same place in the band until the column is reached; the
    // subtraction below then goes back one band.
    while (i + band < count)
    {
        i += band;
        if (i >= band && _points[i].column >= column)
            break;
    }
    i -= band;

    // The three corners of the lattice triangle around the position. In the 18-point lattice, (30,
    // 30) gives k = 1 and i = 1, so the candidates are 1 at (21,12), 7 at (21,36) and 8 at
    // (42,24). Their distances are about 20.1, 10.8 and 13.4, and 7 is taken.
    const int32_t candidates[3] = {i, even ? i + 1 : i + band, even ? i + band : i + band + 1};
    double distance[3];
    for (int n = 0; n < 3; ++n)
    {
        const int32_t index = candidates[n];
        if (index < 0 || index >= count)
        {
            distance[n] = kOutsideDistance;
            continue;
        }
        const double dr = _points[index].row - row;
        const double dc = _points[index].column - column;
        distance[n] = std::sqrt(dr * dr + dc * dc);
    }
    const double dA = distance[0], dB = distance[1], dC = distance[2];
    int32_t found = -1;
    // On equal distances the earlier candidate wins.
    if (dB >= dA && dC >= dA)
        found = candidates[0];
    else if (dC >= dB && dB <= dA)
        found = candidates[1];
    else if (dC <= dB && dC <= dA)
        found = candidates[2];
    // Every candidate may lie outside a small lattice: that is no point either.
    return found >= 0 && found < count ? found : -1;
}

int32_t CombatWalker::nearestOrDrawn(int32_t row, int32_t column)
{
    const int32_t index = nearestPoint(row, column);
    if (index >= 0 || _points.empty())
        return index;
    return static_cast<int32_t>(draw(CombatRandomDraw::Uniform, static_cast<uint32_t>(_points.size())));
}

bool CombatWalker::canStep(int32_t offset) const
{
    return canStepFrom(_current, offset);
}

// Index arithmetic alone would run from one band's end into the next band's start. With bands of
// 6, index 6 minus 1 is 5, the far end of the band before, and index 11 plus 1 is 12, the start of
// the band after.
bool CombatWalker::canStepFrom(int32_t index, int32_t offset) const
{
    if (_bandLength <= 0)
        return false;
    if (index % _bandLength == 0 && (offset == -1 || offset == -_bandLength - 1))
        return false;
    if ((index + 1) % _bandLength == 0 && (offset == 1 || offset == _bandLength + 1))
        return false;
    return true;
}

int32_t CombatWalker::neighbours(int32_t index, int32_t (&out)[6]) const
{
    const int32_t band = _bandLength;
    const int32_t count = static_cast<int32_t>(_points.size());
    // The band length is even, so the parity of an index tells whether its point is a shifted one.
    // With bands of 6, even point 8 at (42,24) reaches 1, 3, 7, 9, 2 and 14, all about 24 cells
    // away.
    const int32_t evenOffsets[6] = {-band - 1, -band + 1, -1, 1, -band, band};
    const int32_t oddOffsets[6] = {-1, 1, band - 1, band + 1, -band, band};
    const int32_t* offsets = index % 2 == 0 ? evenOffsets : oddOffsets;
    int32_t found = 0;
    for (int n = 0; n < 6; ++n)
    {
        const int32_t neighbour = index + offsets[n];
        if (neighbour >= 0 && neighbour < count && canStepFrom(index, offsets[n]))
            out[found++] = neighbour;
    }
    return found;
}

// Changes nothing when it returns false, so next can go on to the search from the same state.
bool CombatWalker::randomStep()
{
    if (_current < 0 || static_cast<size_t>(_current) >= _points.size())
        return false;
    int32_t around[6];
    const int32_t found = neighbours(_current, around);
    int32_t candidates[6];
    int32_t count = 0;
    for (int32_t n = 0; n < found; ++n)
        if (!_points[around[n]].visited && !_failed[around[n]])
            candidates[count++] = around[n];
    if (count == 0)
        return false;
    _chosen = candidates[draw(CombatRandomDraw::Step, static_cast<uint32_t>(count))];
    _points[_chosen].visited = 1;
    _previous = _current;
    _current = _chosen;
    return true;
}

// Breadth-first search from the lattice point nearest to the last position, through visited points
// but not through failed ones. The _queued marks keep a point from being queued again and again;
// next clears them after a successful search.
bool CombatWalker::seekUnvisited()
{
    _current = nearestOrDrawn(_lastRow, _lastColumn);
    if (_current < 0)
        return false;
    _queue.push_back(_current);
    while (!_queue.empty())
    {
        _current = _queue.front();
        _queue.pop_front();
        int32_t around[6];
        const int32_t found = neighbours(_current, around);
        for (int32_t n = 0; n < found; ++n)
        {
            const int32_t neighbour = around[n];
            if (_queued[neighbour] || _failed[neighbour])
                continue;
            if (!_points[neighbour].visited)
            {
                // _current is the visited point next to the one found, and jumpTo keeps it as
                // _previous, so a rejected jump steps back to an adjacent point.
                jumpTo(neighbour);
                return true;
            }
            _queued[neighbour] = true;
            _queue.push_back(neighbour);
        }
    }
    return false;
}

void CombatWalker::jumpTo(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= _points.size())
        return;
    _points[index].visited = 1;
    _chosen = index;
    _previous = _current;
    _current = index;
    _queue.clear();
}

// The proposal arguments are read as well as written: they should hold the caller's present
// target. lastFound reports on the point handed out before.
bool CombatWalker::next(int32_t& proposalRow, int32_t& proposalColumn, bool lastFound)
{
    if (_points.empty())
        return false;
    // Must come before the step: the rejected point is marked failed, and the walk goes on from
    // the point it was reached from.
    if (!lastFound && _current >= 0 && static_cast<size_t>(_current) < _points.size())
    {
        _points[_current].visited = 1;
        _failed[_current] = true;
        _current = _previous;
        _lastRow = _points[_current].row;
        _lastColumn = _points[_current].column;
    }
    if (!randomStep())
    {
        if (_budget != 0 && seekUnvisited())
            _queued.assign(_points.size(), false);
        else
            return false;
    }
    --_budget;
    const Point& chosen = _points[_chosen];
    // The chosen point is what the caller already has, so the last recorded position is handed out
    // instead and stays recorded.
    if (chosen.row == proposalRow && chosen.column == proposalColumn)
    {
        proposalRow = _lastRow;
        proposalColumn = _lastColumn;
    }
    else
    {
        proposalRow = _lastRow = chosen.row;
        proposalColumn = _lastColumn = chosen.column;
    }
    return true;
}
