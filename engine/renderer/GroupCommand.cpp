/*
 * Ties a group command to a render-queue id borrowed from the manager, which it keeps alive and
 * repays on destruction. Without a manager the id stays -1.
 */
#include "engine/renderer/GroupCommand.h"

#include "engine/base/Director.h"
#include "engine/renderer/GroupCommandManager.h"
#include "engine/renderer/Renderer.h"

namespace ax
{

namespace
{
GroupCommandManager* groupCommandDirectorManager()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    return renderer ? renderer->getGroupCommandManager() : nullptr;
}
} // namespace

GroupCommand::GroupCommand() : GroupCommand(groupCommandDirectorManager()) {}

GroupCommand::GroupCommand(GroupCommandManager* manager) : RenderCommand(Type::GROUP), _manager(manager)
{
    // Keeps the manager alive as long as this command holds one of its ids.
    if (_manager)
    {
        _manager->retain();
        _renderQueueID = _manager->getGroupID();
    }
}

GroupCommand::~GroupCommand()
{
    if (_manager)
    {
        // The id goes back first, because release may destroy the manager.
        _manager->releaseGroupID(_renderQueueID);
        _manager->release();
    }
}

void GroupCommand::init(float globalOrder)
{
    _globalOrder = globalOrder;
    if (_manager)
    {
        // The manager hands out the last returned id first, so a command holding 3 gets 3 again.
        // One holding -1 returns nothing and makes a fresh request.
        _manager->releaseGroupID(_renderQueueID);
        _renderQueueID = _manager->getGroupID();
    }
}

void GroupCommand::init(float globalOrder, const Mat4& transform, unsigned int flags)
{
    RenderCommand::init(globalOrder, transform, flags);
    if (_manager)
    {
        _manager->releaseGroupID(_renderQueueID);
        _renderQueueID = _manager->getGroupID();
    }
}

} // namespace ax
