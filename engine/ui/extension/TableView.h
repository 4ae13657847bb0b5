#pragma once

#include "engine/ui/extension/ScrollView.h"
#include "engine/ui/extension/ScrollViewDelegate.h"

#include <sys/types.h>

#include <set>
#include <vector>

namespace ax::extension
{

class TableViewCell;
class TableViewDataSource;
class TableViewDelegate;

// A vertical or horizontal list of cells over the extension scroll view that holds only the
// cells in sight; cells that leave go to a reuse queue that the data source draws from.
//
// - The data source and the delegate are not owned. Without a data source every operation
//   does nothing; the count is asked for again in every operation, a negative or too large
//   count counts as 0, and indices outside 0 .. count - 1 change nothing.
// - The table holds a reference on every cell in use and in the queue; dequeueCell hands the
//   oldest queued cell back autoreleased.
// - Inserting and removing renumber the cells in use but leave the recorded indices as they
//   were, so a renumbered cell is found again only after the next reload.
// - An update puts at most as many cells in use as the view can hold at one point each (and
//   never more than kMaxCellsInSight): cells of zero or negative size are all in sight at once,
//   and the cells past that bound are not made (one line, the first time).
// - Main thread only.
class TableView : public ScrollView, public ScrollViewDelegate
{
public:
    // Fill orders: index 0 at the top or at the bottom.
    enum VerticalFillOrder : int
    {
        TOP_DOWN = 0,
        BOTTOM_UP = 1,
    };

    static TableView* create(TableViewDataSource* dataSource, const Size& size);
    static TableView* create(TableViewDataSource* dataSource, const Size& size, Node* container);

    TableView();
    ~TableView() override;

    bool initWithViewSize(const Size& size, Node* container = nullptr) override;

    TableViewDataSource* getDataSource() const { return _dataSource; }
    void setDataSource(TableViewDataSource* source) { _dataSource = source; }
    TableViewDelegate* getDelegate() const { return _tableViewDelegate; }
    void setDelegate(TableViewDelegate* delegate) { _tableViewDelegate = delegate; }

    int getVerticalFillOrder() const { return _vordering; }
    void setVerticalFillOrder(int order);

    void reloadData();
    TableViewCell* cellAtIndex(ssize_t idx);
    TableViewCell* dequeueCell();
    void updateCellAtIndex(ssize_t idx);
    void insertCellAtIndex(ssize_t idx);
    void removeCellAtIndex(ssize_t idx);
    void _updateContentSize();

    void scrollViewDidScroll(ScrollView* view) override;
    void scrollViewDidZoom(ScrollView* /*view*/) override {}

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // Cells past this count are refused: the positions are allocated from it.
    static constexpr ssize_t kMaxCellCount = ssize_t(1) << 24;
    // Cells one update may put in use, whatever the view size says: taller than any screen
    // at one point a cell.
    static constexpr ssize_t kMaxCellsInSight = ssize_t(1) << 14;

protected:
    ssize_t cellCount();
    ssize_t indexFromOffset(Vec2 offset, ssize_t count);
    ssize_t searchIndexFromOffset(const Vec2& offset, ssize_t count) const;
    Vec2 offsetFromIndex(ssize_t idx);
    float cellPosition(ssize_t idx) const;
    void updateCellPositions(ssize_t count);
    void updateContentSize(ssize_t count);
    void moveCellOutOfSight(TableViewCell* cell);
    void setIndexForCell(ssize_t idx, TableViewCell* cell);
    void addCellIfNecessary(TableViewCell* cell);
    TableViewCell* askCellAtIndex(ssize_t idx);
    void setTouchedCell(TableViewCell* cell);
    // Insert and remove renumber the cells after the index: those with higher indices.
    void sortCellsInUse();
    void reloadCells(ssize_t count);
    // How many cells an update may put in use: the view's extent along the scroll axis, one
    // point a cell, and the two cells that may touch its edges.
    ssize_t cellsInSightBound() const;

    TableViewCell* _touchedCell = nullptr;
    int _vordering = BOTTOM_UP;
    std::set<ssize_t> _indices;
    std::vector<float> _cellsPositions;
    std::vector<TableViewCell*> _cellsUsed;
    std::vector<TableViewCell*> _cellsFreed;
    TableViewDataSource* _dataSource = nullptr;
    TableViewDelegate* _tableViewDelegate = nullptr;
    int _oldDirection = -1;
    bool _isUsedCellsDirty = false;
    bool _cellsInSightCapped = false;
};

} // namespace ax::extension
