/*
 * Builds the component in two steps, construction then init, and schedules the owner's per-frame
 * update on both enter and add. Either event does nothing while there is no owner.
 */
#include "engine/studio/ComController.h"

#include "engine/2d/Node.h"

namespace axstudio
{

ComController* ComController::create()
{
    auto* component = new ComController();
    if (component->init())
    {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

ax::Object* ComController::createInstance()
{
    return create();
}

ComController::ComController()
{
    _name = kComponentName;
}

void ComController::onEnter()
{
    if (_owner != nullptr)
        _owner->scheduleUpdate();
}

void ComController::onAdd()
{
    if (_owner != nullptr)
        _owner->scheduleUpdate();
}

} // namespace axstudio
