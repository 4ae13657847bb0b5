#pragma once

#include "engine/base/Object.h"

#include <cstdint>
#include <vector>

namespace ax
{

class Renderer;

// Hands out render-queue ids, last given back first out; new ids come from the renderer.
class GroupCommandManager : public Object
{
public:
    explicit GroupCommandManager(Renderer* renderer) : _renderer(renderer) {}

    int32_t getGroupID();
    void releaseGroupID(int32_t groupID);
    // The renderer is going away: later requests for a new queue get -1.
    void detachRenderer() { _renderer = nullptr; }

private:
    Renderer* _renderer;
    std::vector<int32_t> _unusedIDs;
};

} // namespace ax
