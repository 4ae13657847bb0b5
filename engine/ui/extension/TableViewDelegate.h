#pragma once

#include "engine/ui/extension/ScrollViewDelegate.h"

namespace ax::extension
{

class TableView;
class TableViewCell;

// Hears of a table's taps, highlight changes and recycled cells, besides its scrolls and
// zooms. Not owned by the table.
class TableViewDelegate : public ScrollViewDelegate
{
public:
    virtual void onCellTouched(TableView* table, TableViewCell* cell) = 0;
    virtual void onCellHighlighted(TableView* /*table*/, TableViewCell* /*cell*/) {}
    virtual void onCellUnhighlighted(TableView* /*table*/, TableViewCell* /*cell*/) {}
    virtual void onCellWillRecycle(TableView* /*table*/, TableViewCell* /*cell*/) {}
};

} // namespace ax::extension
