#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The 8-connected regions of a walk grid's open cells as the grid blocks them now (marks and
// mask included), kept between searches and mended cell by cell as the grid changes.
//
// - build labels every cell of a grid of rows × columns from its rows' blocking, which
//   readRow writes for one row at a time (1 for each blocked cell, 0 for each open one, a
//   byte a column: the grid's isBlocked); until then, and after invalidate, the regions are
//   not valid and the edits change nothing.
// - cellOpened and cellClosed take a cell whose blocking changed: an opened cell joins the
//   regions around it; a closed one may cut its region, which a flood from each side of it
//   finds, relabelling the sides that end (the smaller ones) and leaving the rest as it was.
//   The floods of all cuts since the last labelling take at most an eighth of the cells (4,096 on small
//   grids); past that the regions are left to be labelled anew, so no run of edits costs more than that.
// - region gives the region of an open cell (0 for a blocked one or one outside the grid):
//   two cells share a region exactly when a search can walk from one to the other.
// - About 4 bytes a cell, and 2 more once a closed cell has had to flood. Main thread only.
class WalkRegions
{
public:
    bool valid() const { return _valid; }
    using RowReader = std::function<void(int32_t row, uint8_t* blocked)>;
    void build(int32_t rows, int32_t columns, const RowReader& readRow);
    void invalidate();
    // Frees everything.
    void reset();
    void cellOpened(int32_t row, int32_t column);
    void cellClosed(int32_t row, int32_t column);
    uint32_t region(int32_t row, int32_t column);

private:
    struct Flood
    {
        std::vector<uint32_t> cells; // the queue, and every cell the flood reached
        size_t head = 0;
        int32_t set = 0;
    };

    bool inside(int32_t row, int32_t column) const
    {
        return row >= 0 && row < _rows && column >= 0 && column < _columns;
    }
    uint32_t find(uint32_t label);
    uint32_t newLabel();
    int32_t floodSet(int32_t flood);

    bool _valid = false;
    int32_t _rows = 0;
    int32_t _columns = 0;
    // The label of each cell, 0 for a blocked one; a label's region is its root.
    std::vector<uint32_t> _labels;
    std::vector<uint32_t> _parents;
    // Which flood of which check reached a cell: the check's stamp times four plus the flood.
    std::vector<uint16_t> _seen;
    uint16_t _stamp = 0;
    // The cells the floods took since the last labelling.
    size_t _floodSteps = 0;
    Flood _floods[4];
};
