/*
 * Recycles render-queue ids, asking the renderer for a new queue when no returned id is waiting.
 */
#include "engine/renderer/GroupCommandManager.h"

#include "engine/renderer/Renderer.h"

namespace ax
{

int32_t GroupCommandManager::getGroupID()
{
    if (!_unusedIDs.empty())
    {
        const int32_t id = _unusedIDs.back();
        _unusedIDs.pop_back();
        return id;
    }
    return _renderer ? _renderer->createRenderQueue() : -1;
}

void GroupCommandManager::releaseGroupID(int32_t groupID)
{
    // Keeps -1 from being handed out as an id.
    if (groupID < 0)
        return;
    _unusedIDs.push_back(groupID);
}

} // namespace ax
