#pragma once

#include "engine/renderer/RenderCommand.h"

#include <cstdint>

namespace ax
{

class GroupCommandManager;

// Nests a whole render queue at one place of its parent's list.
//
// - init, then renderer->addCommand(this), pushGroup(getRenderQueueID()), the grouped
//   commands, popGroup().
class GroupCommand : public RenderCommand
{
public:
    // Takes its id from the manager of the Director's renderer.
    GroupCommand();
    explicit GroupCommand(GroupCommandManager* manager);
    ~GroupCommand() override;
    GroupCommand(const GroupCommand&) = delete;
    GroupCommand& operator=(const GroupCommand&) = delete;

    void init(float globalOrder);
    void init(float globalOrder, const Mat4& transform, unsigned int flags);

    int32_t getRenderQueueID() const { return _renderQueueID; }

private:
    GroupCommandManager* _manager = nullptr;
    int32_t _renderQueueID = -1;
};

} // namespace ax
