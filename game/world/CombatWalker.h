#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// Which random generator a draw stands for: the runtime's process-wide one (the step among
// free neighbours) or a fresh MT19937 seeded from the system's random source (a position
// beyond the lattice).
enum class CombatRandomDraw
{
    Step,
    Uniform,
};

// A random walk over a hexagonal lattice of points about 24 cells apart, laid over the
// walk grid: each call of next proposes the following point to fight at.
//
// - build lays the lattice for a grid; restart puts the walker at a position; next then
//   proposes points one after another, preferring unvisited neighbours of the current one,
//   jumping to the nearest unvisited point when boxed in and stepping back from a point the
//   caller reports unreachable (it is marked failed until a rewind).
// - Points may lie past the grid's last row or column. Positions are grid (row, column).
// - Every random draw goes through the random source, so a test can fix it.
class CombatWalker
{
public:
    struct Point
    {
        int32_t row;
        int32_t column;
        uint8_t visited;
    };

    // A value in [0, count) for a draw of the given kind; count is never 0.
    using RandomSource = std::function<uint32_t(CombatRandomDraw kind, uint32_t count)>;

    static constexpr int32_t kRowSpacing = 42;
    static constexpr int32_t kColumnSpacing = 24;

    CombatWalker();

    void build(int32_t rows, int32_t columns);
    void rewind();
    void restart(int32_t row, int32_t column);
    // The lattice index nearest to the position, a random one beyond the lattice, or -1.
    int32_t nearestPoint(int32_t row, int32_t column);
    // Proposes the next point into (proposalRow, proposalColumn); false when the walk has
    // nothing left to propose before a rewind.
    bool next(int32_t& proposalRow, int32_t& proposalColumn, bool lastFound);
    bool randomStep();
    bool seekUnvisited();
    void jumpTo(int32_t index);
    // False for the offsets that would wrap around the current point's band.
    bool canStep(int32_t offset) const;

    void setRandomSource(RandomSource source);

    const std::vector<Point>& points() const { return _points; }
    int32_t bandLength() const { return _bandLength; }
    int32_t rowLimit() const { return _rowLimit; }
    int32_t columnLimit() const { return _columnLimit; }
    int32_t current() const { return _current; }
    int32_t chosen() const { return _chosen; }
    int32_t previous() const { return _previous; }
    int32_t budget() const { return _budget; }
    int32_t lastRow() const { return _lastRow; }
    int32_t lastColumn() const { return _lastColumn; }
    bool isFailed(int32_t index) const;

private:
    // The hexagonal neighbours of the index that lie in the lattice and keep to its band, in
    // the order candidates are collected.
    int32_t neighbours(int32_t index, int32_t (&out)[6]) const;
    bool canStepFrom(int32_t index, int32_t offset) const;
    // nearestPoint, with a uniformly drawn index where it finds none.
    int32_t nearestOrDrawn(int32_t row, int32_t column);
    uint32_t draw(CombatRandomDraw kind, uint32_t count);

    std::vector<Point> _points;
    int32_t _bandLength = 0;
    int32_t _rowLimit = 700;
    int32_t _columnLimit = 700;
    int32_t _current = 0;
    int32_t _chosen = 0;
    int32_t _previous = 0;
    int32_t _budget = 0;
    int32_t _lastRow = 0;
    int32_t _lastColumn = 0;
    std::vector<bool> _queued;
    std::vector<bool> _failed;
    std::deque<int32_t> _queue;
    RandomSource _random;
};
