#pragma once

#include "engine/base/Event.h"

namespace ax
{

// One accelerometer reading. Nothing on this platform produces them; scripts may.
struct Acceleration
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

class EventAcceleration : public Event
{
public:
    explicit EventAcceleration(const Acceleration& acc);

    const Acceleration& getAcceleration() const { return _acc; }

private:
    Acceleration _acc;

    friend class EventListenerAcceleration;
};

} // namespace ax
