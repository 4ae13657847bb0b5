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
//   One cut's floods take at most kCutFloodSteps cells, and those of all cuts since the last
//   labelling at most an eighth of the cells (4,096 on small grids). Past either the regions
//   turn stale: kept, but two cells of one region may no longer reach each other (cells of
//   two regions still cannot), and later cuts cost nothing more until they are labelled anew.
// - relabel labels anew in slices of a given number of cells, one slice a call, while the
//   labels are stale or invalid; an edit of a row the slices have passed starts it again.
// - The regions an opened cell joins stay apart in the labels until the next edit: when that
//   edit closes the same cell (a door toggled), they are parted again at no cost.
// - region gives the region of an open cell (0 for a blocked one or one outside the grid):
//   while exact, two cells share a region exactly when a search can walk from one to the
//   other; while stale, cells of two regions cannot.
// - About 10 bytes a cell once labelled: the labels, the marks of a cut's floods and the
//   buffer of a labelling anew. Main thread only.
class WalkRegions
{
public:
    static constexpr size_t kCutFloodSteps = 32768;

    // Labels to read: exact, or stale.
    bool valid() const { return _valid; }
    bool exact() const { return _valid && _exact; }
    // Never labelled since the last reset.
    bool unlabelled() const { return _labels.empty(); }
    using RowReader = std::function<void(int32_t row, uint8_t* blocked)>;
    void build(int32_t rows, int32_t columns, const RowReader& readRow);
    // One slice of a labelling anew of a grid of rows x columns; true once the labels are exact.
    bool relabel(int32_t rows, int32_t columns, const RowReader& readRow, size_t cells);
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
    // The raster pass of rows [from, to) into labels and parents.
    void labelRows(std::vector<uint32_t>& labels, std::vector<uint32_t>& parents, int32_t from, int32_t to,
                   const RowReader& readRow);
    // An edit of a cell while labelling anew.
    void edited(int32_t row, int32_t column, bool opened);
    // The regions the last opened cell joined become one in the labels; clearBridge forgets them.
    void foldBridge();
    void clearBridge();
    void turnStale();
    int32_t floodSet(int32_t flood);

    static constexpr uint32_t kNoBridge = UINT32_MAX;
    // Past this many edited cells a labelling anew reads them as they are, and each edit of a
    // row it has passed starts it again.
    static constexpr size_t kPendingCells = 1024;
    struct PendingCell
    {
        uint32_t slot;
        bool open;
    };

    bool _valid = false;
    bool _exact = false;
    // The last opened cell, while no other edit came after it, and the regions it joined.
    uint32_t _bridgeSlot = kNoBridge;
    uint32_t _bridgeFrom[8] = {};
    uint32_t _bridgeTo = 0;
    int32_t _bridgeJoined = 0;
    std::vector<PendingCell> _pending;
    // The labelling anew: the next row to label, into labels and parents of their own.
    int32_t _nextRow = 0;
    std::vector<uint32_t> _nextLabels;
    std::vector<uint32_t> _nextParents;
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
