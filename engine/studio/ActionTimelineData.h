#pragma once

#include "engine/base/Object.h"

#include <cstdint>

namespace axstudio::timeline
{

// The action tag that ties a node to the tracks of a timeline action.
class ActionTimelineData : public ax::Object
{
public:
    static ActionTimelineData* create(int32_t actionTag);

    virtual void setActionTag(int32_t actionTag) { _actionTag = actionTag; }
    virtual int32_t getActionTag() const { return _actionTag; }
    virtual bool init(int32_t actionTag);

private:
    int32_t _actionTag = 0;
};

} // namespace axstudio::timeline
