#pragma once

#include "engine/base/Event.h"

#include <cstdint>
#include <vector>

namespace ax
{

class Touch;

// A change of one or more touches. The event does not own its touches: the view that
// built it keeps them alive and releases them.
class EventTouch : public Event
{
public:
    static constexpr int MAX_TOUCHES = 15;

    enum class EventCode : int32_t
    {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELLED = 3,
    };

    EventTouch();

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode eventCode) { _eventCode = eventCode; }
    const std::vector<Touch*>& getTouches() const { return _touches; }
    void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }
    void addTouch(Touch* touch) { _touches.push_back(touch); }

private:
    EventCode _eventCode = EventCode::BEGAN;
    std::vector<Touch*> _touches;
};

} // namespace ax
