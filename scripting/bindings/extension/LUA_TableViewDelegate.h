#pragma once

#include "engine/base/Object.h"
#include "engine/ui/extension/TableViewDelegate.h"

// A table view's delegate that calls the Lua handlers registered on the table view: kinds
// 21 and 22 with the view for scrolls and zooms, 23 to 26 with the view and the cell for
// touches, highlights, unhighlights and recycling. Nothing happens without a view, a cell
// or a handler. Kept alive by the view's LuaRefMap; the view does not own it.
class LUA_TableViewDelegate : public ax::Object, public ax::extension::TableViewDelegate
{
public:
    void scrollViewDidScroll(ax::extension::ScrollView* view) override;
    void scrollViewDidZoom(ax::extension::ScrollView* view) override;
    void onCellTouched(ax::extension::TableView* table, ax::extension::TableViewCell* cell) override;
    void onCellHighlighted(ax::extension::TableView* table, ax::extension::TableViewCell* cell) override;
    void onCellUnhighlighted(ax::extension::TableView* table, ax::extension::TableViewCell* cell) override;
    void onCellWillRecycle(ax::extension::TableView* table, ax::extension::TableViewCell* cell) override;
};
