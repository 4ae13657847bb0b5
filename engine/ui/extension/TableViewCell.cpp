/*
 * Creates cells in two steps, handing them out autoreleased, or null when init fails.
 */
#include "engine/ui/extension/TableViewCell.h"

namespace ax::extension
{

TableViewCell* TableViewCell::create()
{
    auto* cell = new TableViewCell();
    if (!cell->init())
    {
        delete cell;
        return nullptr;
    }
    cell->autorelease();
    return cell;
}

} // namespace ax::extension
