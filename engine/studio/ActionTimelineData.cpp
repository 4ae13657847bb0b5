/*
 * Creates a tag holder by allocating and then initialising it, and returns it autoreleased, so a
 * caller that keeps it must retain it.
 */
#include "engine/studio/ActionTimelineData.h"

namespace axstudio::timeline
{

ActionTimelineData* ActionTimelineData::create(int32_t actionTag)
{
    auto* data = new ActionTimelineData();
    if (data->init(actionTag))
    {
        data->autorelease();
        return data;
    }
    delete data;
    return nullptr;
}

bool ActionTimelineData::init(int32_t actionTag)
{
    _actionTag = actionTag;
    return true;
}

} // namespace axstudio::timeline
