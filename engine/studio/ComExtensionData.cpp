/*
 * Keeps a node's action tag inside an ActionTimelineData record that the component owns by
 * reference count. create makes the record through init; setActionTag makes it when init has not
 * run, and getActionTag answers 0 until it exists.
 */
#include "engine/studio/ComExtensionData.h"

#include "engine/studio/ActionTimelineData.h"

namespace axstudio
{

ComExtensionData* ComExtensionData::create()
{
    auto* component = new ComExtensionData();
    if (component->init())
    {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

ax::Object* ComExtensionData::createInstance()
{
    return create();
}

ComExtensionData::ComExtensionData()
{
    _name = kComponentName;
}

ComExtensionData::~ComExtensionData()
{
    if (_timelineData != nullptr)
        _timelineData->release();
}

bool ComExtensionData::init()
{
    _timelineData = timeline::ActionTimelineData::create(0);
    if (_timelineData == nullptr)
        return false;
    // This reference keeps the record alive for the component and is the one the destructor gives
    // back.
    _timelineData->retain();
    return true;
}

void ComExtensionData::setActionTag(int32_t actionTag)
{
    // A component constructed without init (a script's new) makes its record on first use.
    if (_timelineData == nullptr && !init())
        return;
    _timelineData->setActionTag(actionTag);
}

int32_t ComExtensionData::getActionTag() const
{
    return _timelineData != nullptr ? _timelineData->getActionTag() : 0;
}

} // namespace axstudio
