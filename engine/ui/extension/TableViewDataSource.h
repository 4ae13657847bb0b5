#pragma once

#include "engine/base/Geometry.h"

#include <sys/types.h>

namespace ax::extension
{

class TableView;
class TableViewCell;

// What a table view asks about its cells; not owned by the table. The table asks again for
// the count in every operation, so the count may change between calls.
class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;

    virtual Size tableCellSizeForIndex(TableView* table, ssize_t /*idx*/) { return defaultCellSize(table); }
    virtual Size defaultCellSize(TableView* /*table*/) { return Size(0.0f, 0.0f); }
    // A new cell, or one taken back with TableView::dequeueCell. A null cell is skipped.
    virtual TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) = 0;
    // A negative count counts as 0.
    virtual ssize_t numberOfCellsInTableView(TableView* table) = 0;
};

} // namespace ax::extension
