#pragma once

#include "engine/2d/Node.h"

#include <sys/types.h>

namespace ax::extension
{

// One row or column of a table view. A cell that no table has placed has index -1.
class TableViewCell : public Node
{
public:
    static TableViewCell* create();

    ssize_t getIdx() const { return _idx; }
    void setIdx(ssize_t idx) { _idx = idx; }
    // Back to unplaced, as a cell in the reuse queue is.
    void reset() { _idx = -1; }

private:
    ssize_t _idx = -1;
};

} // namespace ax::extension
