#pragma once

#include "engine/2d/Node.h"

#include <cstdint>

namespace ax
{

// One layer of the game scene: a plain node with a group number that the scene orders its
// layers by. Only groups that ask for it sort their children; the others draw them in the
// order they were added, whatever their z-orders.
class RenderGroup : public Node
{
public:
    // Autoreleased; sorting and moving on.
    static RenderGroup* create(int32_t group);

    RenderGroup() = default;
    // Scripts' new: not initialised, sorting and moving on.
    explicit RenderGroup(int32_t group) : _group(group) {}

    int32_t getGroupID() const { return _group; }
    void setNeedSort(bool needSort) { _needSort = needSort ? 1 : 0; }
    bool isNeedSort() const { return _needSort != 0; }
    // Read by the scripts only.
    bool canMove() const { return _canMove != 0; }
    void setCanMove(bool canMove) { _canMove = canMove ? 1 : 0; }

    void sortAllChildren() override;

private:
    int32_t _group = 0;
    uint8_t _needSort = 1;
    uint8_t _canMove = 1;
};

} // namespace ax
