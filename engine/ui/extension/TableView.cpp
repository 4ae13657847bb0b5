/*
 * Keeps a scrolling list filled by turning the scroll offset into a range of indices and moving
 * cells between a used list and a reuse queue. The running sums of cell sizes drive everything:
 * they give the content size, place each cell and are searched to find the cell at an offset, so
 * they must be rebuilt before the content size is set. A scroll recycles cells outside the range,
 * then asks the data source for the missing ones. Touches use the same search to pick the cell
 * whose highlight and tap the delegate hears of.
 */
#include "engine/ui/extension/TableView.h"

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Touch.h"
#include "engine/ui/extension/TableViewCell.h"
#include "engine/ui/extension/TableViewDataSource.h"
#include "engine/ui/extension/TableViewDelegate.h"

#include <algorithm>

namespace ax::extension
{

TableView* TableView::create(TableViewDataSource* dataSource, const Size& size)
{
    return create(dataSource, size, nullptr);
}

TableView* TableView::create(TableViewDataSource* dataSource, const Size& size, Node* container)
{
    auto* table = new TableView();
    if (!table->initWithViewSize(size, container))
    {
        delete table;
        return nullptr;
    }
    // The data source is set only after init, so a scroll callback during init finds none and
    // returns. One count serves both updates, which keeps the positions and the content size in
    // agreement.
    table->autorelease();
    table->setDataSource(dataSource);
    const ssize_t count = table->cellCount();
    table->updateCellPositions(count);
    table->updateContentSize(count);
    return table;
}

TableView::TableView() = default;

TableView::~TableView()
{
    // The touched cell carries a reference of its own, apart from the one its list holds.
    setTouchedCell(nullptr);
    for (TableViewCell* cell : _cellsUsed)
        cell->release();
    for (TableViewCell* cell : _cellsFreed)
        cell->release();
}

bool TableView::initWithViewSize(const Size& size, Node* container)
{
    if (!ScrollView::initWithViewSize(size, container))
        return false;
    _indices.clear();
    _vordering = BOTTOM_UP;
    setDirection(VERTICAL);
    // Qualified because the table's own setDelegate hides the base one. The table listens to its
    // own scrolling and passes it on to the table delegate once the cells are in place.
    ScrollView::setDelegate(this);
    return true;
}

void TableView::setVerticalFillOrder(int order)
{
    if (_vordering == order)
        return;
    _vordering = order;
    // With no cells in use nothing needs moving; cells placed later read the new order.
    if (!_cellsUsed.empty())
        reloadData();
}

ssize_t TableView::cellCount()
{
    if (!_dataSource)
        return 0;
    const ssize_t count = _dataSource->numberOfCellsInTableView(this);
    // A negative count would turn into a huge size when updateCellPositions casts it for its
    // allocation.
    if (count < 0 || count > kMaxCellCount)
    {
        AXLOGW("{}TableView: the data source's count {} is outside 0..{}; taken as 0\n", count,
               kMaxCellCount);
        return 0;
    }
    return count;
}

float TableView::cellPosition(ssize_t idx) const
{
    // The positions may be older than a count that changed since.
    if (_cellsPositions.empty() || idx < 0)
        return 0.0f;
    // Indices past the end read the last entry, which is the total length: with three cells of 40,
    // index 7 gives 120.
    const size_t at = std::min(static_cast<size_t>(idx), _cellsPositions.size() - 1);
    return _cellsPositions[at];
}

// Binary search over the cell spans. With positions 0, 40, 80, 120, an offset of 50 gives 1, -5
// gives 0 and 130 gives -1. Both ends of a span count as inside, so an offset on a shared edge
// goes to whichever neighbour is probed first.
ssize_t TableView::searchIndexFromOffset(const Vec2& offset, ssize_t count) const
{
    const float search = _direction == HORIZONTAL ? offset.x : offset.y;
    // Only positions that exist now take part, whatever the count says.
    const ssize_t known = static_cast<ssize_t>(_cellsPositions.size()) - 1;
    ssize_t low = 0;
    ssize_t high = std::min(count, known) - 1;
    while (high >= low)
    {
        const ssize_t mid = low + (high - low) / 2;
        const float begin = _cellsPositions[static_cast<size_t>(mid)];
        const float end = _cellsPositions[static_cast<size_t>(mid) + 1];
        if (search >= begin && search <= end)
            return mid;
        if (search < begin)
            high = mid - 1;
        else
            low = mid + 1;
    }
    // If low never moved, the offset lies before the first cell, or there are no cells, and 0 is
    // returned; otherwise it lies past the last one.
    return low > 0 ? -1 : 0;
}

ssize_t TableView::indexFromOffset(Vec2 offset, ssize_t count)
{
    // Positions grow from the first cell while y grows upwards, so top-down order mirrors y: in a
    // container 200 high, y 170 becomes 30.
    if (_vordering == TOP_DOWN && _container)
        offset.y = _container->getContentSize().height - offset.y;
    ssize_t index = searchIndexFromOffset(offset, count);
    if (index != -1)
    {
        index = std::max<ssize_t>(0, index);
        // Turns the 0 that the search returns for an empty table into -1.
        if (index > count - 1)
            index = -1;
    }
    return index;
}

Vec2 TableView::offsetFromIndex(ssize_t idx)
{
    Vec2 offset = _direction == HORIZONTAL ? Vec2(cellPosition(idx), 0.0f) : Vec2(0.0f, cellPosition(idx));
    if (_vordering == TOP_DOWN && _container && _dataSource)
    {
        const Size cellSize = _dataSource->tableCellSizeForIndex(this, idx);
        // Gives the cell's lower edge, since cells are anchored at their lower left corner: height
        // 200, position 40 and cell height 40 give y 120.
        offset.y = _container->getContentSize().height - offset.y - cellSize.height;
    }
    return offset;
}

void TableView::updateCellPositions(ssize_t count)
{
    if (!_dataSource)
        return;
    // One entry more than there are cells, so that each cell's end is the next entry: heights 30,
    // 50, 20 give 0, 30, 80, 100.
    _cellsPositions.assign(static_cast<size_t>(count) + 1, 0.0f);
    float current = 0.0f;
    for (ssize_t i = 0; i < count; ++i)
    {
        _cellsPositions[static_cast<size_t>(i)] = current;
        const Size cellSize = _dataSource->tableCellSizeForIndex(this, i);
        current += _direction == HORIZONTAL ? cellSize.width : cellSize.height;
    }
    _cellsPositions[static_cast<size_t>(count)] = current;
}

void TableView::_updateContentSize()
{
    updateContentSize(cellCount());
}

void TableView::updateContentSize(ssize_t count)
{
    if (!_dataSource)
        return;
    Size size(0.0f, 0.0f);
    if (count > 0)
    {
        // Reads the closing entry, so updateCellPositions must have run for this count.
        const float total = cellPosition(count);
        size = _direction == HORIZONTAL ? Size(total, _viewSize.height) : Size(_viewSize.width, total);
    }
    setContentSize(size);
    // True on first use, after a reload, which sets the old direction to -1, and after a change of
    // direction. Other updates leave the scroll offset alone.
    if (_oldDirection != _direction)
    {
        if (_direction == HORIZONTAL)
            setContentOffset(Vec2(0.0f, 0.0f));
        else
            setContentOffset(Vec2(0.0f, minContainerOffset().y));
        _oldDirection = _direction;
    }
}

TableViewCell* TableView::cellAtIndex(ssize_t idx)
{
    // The index set answers most misses during a scroll without walking the used list.
    if (_indices.find(idx) == _indices.end())
        return nullptr;
    for (TableViewCell* cell : _cellsUsed)
        if (cell->getIdx() == idx)
            return cell;
    return nullptr;
}

TableViewCell* TableView::dequeueCell()
{
    if (_cellsFreed.empty())
        return nullptr;
    TableViewCell* cell = _cellsFreed.front();
    // Taken from the front, so the cell that has waited longest goes first. Its index is -1, but
    // reset clears nothing else, so the data source must fill in the content anew.
    _cellsFreed.erase(_cellsFreed.begin());
    // The queue's reference goes to the pool: the caller gets the cell as create gives it.
    cell->autorelease();
    return cell;
}

void TableView::moveCellOutOfSight(TableViewCell* cell)
{
    // The delegate is told while the cell still has its index and parent. The list is searched
    // only afterwards, so a cell the callback already recycled is not queued twice.
    if (_tableViewDelegate)
        _tableViewDelegate->onCellWillRecycle(this, cell);
    auto used = std::find(_cellsUsed.begin(), _cellsUsed.end(), cell);
    if (used == _cellsUsed.end())
        return;
    // The used list's reference moves to the queue.
    _cellsFreed.push_back(cell);
    _cellsUsed.erase(used);
    _isUsedCellsDirty = true;
    // Must come before reset, which overwrites the index with -1.
    _indices.erase(cell->getIdx());
    cell->reset();
    if (cell->getParent() == _container)
        _container->removeChild(cell, false);
}

void TableView::setIndexForCell(ssize_t idx, TableViewCell* cell)
{
    cell->setAnchorPoint(Vec2(0.0f, 0.0f));
    // Uses the positions as they stand and may ask the data source for a size. The recorded index
    // set is not touched here.
    cell->setPosition(offsetFromIndex(idx));
    cell->setIdx(idx);
}

void TableView::addCellIfNecessary(TableViewCell* cell)
{
    if (cell->getParent() != _container && _container)
        _container->addChild(cell);
    cell->retain();
    _cellsUsed.push_back(cell);
    // The index is read from the cell, so setIndexForCell has to run first.
    _indices.insert(cell->getIdx());
    _isUsedCellsDirty = true;
}

TableViewCell* TableView::askCellAtIndex(ssize_t idx)
{
    TableViewCell* cell = _dataSource->tableCellAtIndex(this, idx);
    if (!cell)
        AXLOGW("{}TableView: the data source gave no cell for index {}; skipped\n", idx);
    return cell;
}

void TableView::updateCellAtIndex(ssize_t idx)
{
    if (!_dataSource || idx < 0)
        return;
    const ssize_t count = cellCount();
    if (count == 0 || idx > count - 1)
        return;
    // Recycled before the data source is asked, so the same cell can be dequeued for its own
    // replacement. If no cell comes back, the index stays unrecorded and the next scroll update
    // asks again.
    if (TableViewCell* cell = cellAtIndex(idx))
        moveCellOutOfSight(cell);
    TableViewCell* cell = askCellAtIndex(idx);
    if (!cell)
        return;
    setIndexForCell(idx, cell);
    addCellIfNecessary(cell);
}

void TableView::insertCellAtIndex(ssize_t idx)
{
    if (!_dataSource || idx < 0)
        return;
    // The count must already include the new cell: appending to five cells means index 5 and a
    // count of 6.
    const ssize_t count = cellCount();
    if (count == 0 || idx > count - 1)
        return;
    // After sorting, the cells behind the found one are those with higher indices. Inserting at 4
    // with 3, 4, 5 in use turns 4 and 5 into 5 and 6, then adds the new 4.
    sortCellsInUse();
    if (TableViewCell* cell = cellAtIndex(idx))
    {
        auto at = std::find(_cellsUsed.begin(), _cellsUsed.end(), cell);
        // Read again at every step: the data source, asked for sizes, may change the cells.
        for (size_t i = static_cast<size_t>(at - _cellsUsed.begin()); i < _cellsUsed.size(); ++i)
            setIndexForCell(_cellsUsed[i]->getIdx() + 1, _cellsUsed[i]);
    }
    if (TableViewCell* cell = askCellAtIndex(idx))
    {
        setIndexForCell(idx, cell);
        addCellIfNecessary(cell);
    }
    const ssize_t newCount = cellCount();
    updateCellPositions(newCount);
    updateContentSize(newCount);
}

void TableView::removeCellAtIndex(ssize_t idx)
{
    if (!_dataSource || idx < 0)
        return;
    const ssize_t count = cellCount();
    if (count == 0 || idx > count - 1)
        return;
    TableViewCell* cell = cellAtIndex(idx);
    if (!cell)
        return;
    sortCellsInUse();
    // The slot is noted before the cell leaves. Removing 4 from 3, 4, 5 gives slot 1, which then
    // holds 5, and the loop renumbers it to 4.
    const size_t at =
        static_cast<size_t>(std::find(_cellsUsed.begin(), _cellsUsed.end(), cell) - _cellsUsed.begin());
    moveCellOutOfSight(cell);
    _indices.erase(idx);
    updateCellPositions(count);
    // The cells that followed the removed one have moved down into its slot and after.
    for (size_t i = at; i < _cellsUsed.size(); ++i)
        setIndexForCell(_cellsUsed[i]->getIdx() - 1, _cellsUsed[i]);
}

void TableView::reloadData()
{
    if (!_dataSource)
        return;
    reloadCells(cellCount());
}

void TableView::reloadCells(ssize_t count)
{
    // Makes updateContentSize put the scroll offset back to its start for the direction.
    _oldDirection = -1;
    // Taken out first: the delegate hears of each cell and may touch the table meanwhile.
    std::vector<TableViewCell*> used;
    used.swap(_cellsUsed);
    for (TableViewCell* cell : used)
    {
        if (_tableViewDelegate)
            _tableViewDelegate->onCellWillRecycle(this, cell);
        _cellsFreed.push_back(cell);
        cell->reset();
        if (cell->getParent() == _container)
            _container->removeChild(cell, false);
    }
    _indices.clear();
    _isUsedCellsDirty = false;
    updateCellPositions(count);
    updateContentSize(count);
    if (count > 0)
        scrollViewDidScroll(this);
}

void TableView::scrollViewDidScroll(ScrollView* /*view*/)
{
    if (!_dataSource || !_container)
        return;
    const ssize_t count = cellCount();
    if (count == 0)
        return;
    // The recycling below looks only at the two ends of the list, so it relies on index order.
    sortCellsInUse();

    // The container moves against the scroll: at content offset -700, the view's lower edge shows
    // y 700 of the container.
    Vec2 offset = getContentOffset() * -1.0f;
    const ssize_t maxIdx = std::max<ssize_t>(count - 1, 0);
    // Measured in container units: a view 400 high at scale 2 shows only 200 of them.
    const float viewHeight = _viewSize.height / _container->getScaleY();
    // Top-down order starts from the view's upper edge. With ten cells of 100, a view of 300 and
    // offset -700, y 1000 mirrors to 0 and gives cell 0, then y 700 mirrors to 300 and gives cell
    // 2.
    if (_vordering == TOP_DOWN)
        offset.y += viewHeight;
    ssize_t startIdx = indexFromOffset(offset, count);
    if (startIdx == -1)
        startIdx = count - 1;
    if (_vordering == TOP_DOWN)
        offset.y -= viewHeight;
    else
        offset.y += viewHeight;
    offset.x += _viewSize.width / _container->getScaleX();
    ssize_t endIdx = indexFromOffset(offset, count);
    // Past the last cell, as when the content is shorter than the view, the range ends at the last
    // index.
    if (endIdx == -1)
        endIdx = count - 1;
    // Cells without size all lie in sight: make no more of them than the view can show.
    const ssize_t bound = cellsInSightBound();
    if (endIdx - startIdx >= bound)
    {
        if (!_cellsInSightCapped)
            AXLOGW("{}TableView: cells {}..{} are in sight at once, more than the {} a view holds at one "
                   "point a "
                   "cell; only the first {} are shown\n",
                   startIdx, endIdx, bound, bound);
        _cellsInSightCapped = true;
        // With a bound of 302 and a start of 10, the range ends at 311.
        endIdx = startIdx + bound - 1;
    }

    while (!_cellsUsed.empty() && _cellsUsed.front()->getIdx() < startIdx)
        moveCellOutOfSight(_cellsUsed.front());
    while (!_cellsUsed.empty())
    {
        TableViewCell* cell = _cellsUsed.back();
        const ssize_t idx = cell->getIdx();
        if (idx > maxIdx || idx <= endIdx)
            break;
        moveCellOutOfSight(cell);
    }
    for (ssize_t i = startIdx; i <= endIdx; ++i)
    {
        if (_indices.find(i) != _indices.end())
            continue;
        updateCellAtIndex(i);
    }
    if (_tableViewDelegate)
        _tableViewDelegate->scrollViewDidScroll(this);
}

ssize_t TableView::cellsInSightBound() const
{
    const float extent = _direction == HORIZONTAL ? _viewSize.width : _viewSize.height;
    // NaN and negative sizes hold no cell but the edges' two.
    const float points = extent > 0.0f ? std::min(extent, static_cast<float>(kMaxCellsInSight)) : 0.0f;
    return std::min(static_cast<ssize_t>(points) + 2, kMaxCellsInSight);
}

void TableView::sortCellsInUse()
{
    if (!_isUsedCellsDirty)
        return;
    _isUsedCellsDirty = false;
    std::sort(_cellsUsed.begin(), _cellsUsed.end(),
              [](const TableViewCell* a, const TableViewCell* b) { return a->getIdx() < b->getIdx(); });
}

void TableView::setTouchedCell(TableViewCell* cell)
{
    // Held while touched: a recycled cell may leave the queue before the touch ends.
    if (cell)
        cell->retain();
    if (_touchedCell)
        _touchedCell->release();
    _touchedCell = cell;
}

bool TableView::onTouchBegan(Touch* touch, Event* event)
{
    // A hidden ancestor hides the table too, so the whole parent chain is checked.
    for (Node* node = this; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    // The delegate may drop the table.
    RefPtr<TableView> keep(this);
    const bool result = ScrollView::onTouchBegan(touch, event);
    // A first finger picks the cell under it, or clears the old one if there is none; a further
    // finger ends the highlight, so no tap follows.
    if (_touches.size() == 1)
    {
        TableViewCell* cell = nullptr;
        if (_dataSource && _container)
        {
            const ssize_t index = indexFromOffset(_container->convertTouchToNodeSpace(touch), cellCount());
            if (index != -1)
                cell = cellAtIndex(index);
        }
        setTouchedCell(cell);
        if (_touchedCell && _tableViewDelegate)
            _tableViewDelegate->onCellHighlighted(this, _touchedCell);
    }
    else if (_touchedCell)
    {
        // Holds the cell through the callback, since clearing the touched cell drops its
        // reference. Clearing first means a callback that re-enters the table finds no touch
        // pending.
        RefPtr<TableViewCell> cell(_touchedCell);
        setTouchedCell(nullptr);
        if (_tableViewDelegate)
            _tableViewDelegate->onCellUnhighlighted(this, cell.get());
    }
    return result;
}

void TableView::onTouchMoved(Touch* touch, Event* event)
{
    RefPtr<TableView> keep(this);
    // The base class runs first so that isTouchMoved takes this movement into account. Once the
    // touch counts as a drag, the cell is let go and its release is no tap.
    ScrollView::onTouchMoved(touch, event);
    if (_touchedCell && isTouchMoved())
    {
        RefPtr<TableViewCell> cell(_touchedCell);
        setTouchedCell(nullptr);
        if (_tableViewDelegate)
            _tableViewDelegate->onCellUnhighlighted(this, cell.get());
    }
}

void TableView::onTouchEnded(Touch* touch, Event* event)
{
    if (!isVisible())
        return;
    RefPtr<TableView> keep(this);
    if (_touchedCell)
    {
        RefPtr<TableViewCell> cell(_touchedCell);
        setTouchedCell(nullptr);
        Rect box = getBoundingBox();
        // The bounding box is in the parent's space and the touch in world space, so the origin is
        // converted before they are compared.
        if (Node* parent = getParent())
            box.origin = parent->convertToWorldSpace(box.origin);
        if (touch && box.containsPoint(touch->getLocation()) && _tableViewDelegate)
        {
            _tableViewDelegate->onCellUnhighlighted(this, cell.get());
            _tableViewDelegate->onCellTouched(this, cell.get());
        }
    }
    ScrollView::onTouchEnded(touch, event);
}

void TableView::onTouchCancelled(Touch* touch, Event* event)
{
    RefPtr<TableView> keep(this);
    ScrollView::onTouchCancelled(touch, event);
    // A cancelled touch ends the highlight without reporting a tap.
    if (_touchedCell)
    {
        RefPtr<TableViewCell> cell(_touchedCell);
        setTouchedCell(nullptr);
        if (_tableViewDelegate)
            _tableViewDelegate->onCellUnhighlighted(this, cell.get());
    }
}

} // namespace ax::extension
