#pragma once

#include "engine/base/Object.h"
#include "engine/ui/extension/TableViewDataSource.h"

// A table view's data source answered by the Lua handlers registered on the table view:
// kind 27 for a cell's size (width and height results), 28 for the cell at an index, 29
// for the cell count.
// - Without a handler, or when the call fails: size 0 x 0, no cell, 0 cells.
// - Results are read as numbers (anything else is 0); only an ax.TableViewCell box (or a
//   subtype's) becomes a cell.
// - Kept alive by the view's LuaRefMap; the view does not own it.
class LUA_TableViewDataSource : public ax::Object, public ax::extension::TableViewDataSource
{
public:
    ax::Size tableCellSizeForIndex(ax::extension::TableView* table, ssize_t idx) override;
    ax::extension::TableViewCell* tableCellAtIndex(ax::extension::TableView* table, ssize_t idx) override;
    ssize_t numberOfCellsInTableView(ax::extension::TableView* table) override;
};
