/*
 * Builds an acceleration event holding its own copy of the reading.
 */
#include "engine/base/EventAcceleration.h"

namespace ax
{

EventAcceleration::EventAcceleration(const Acceleration& acc) : Event(Type::ACCELERATION), _acc(acc) {}

} // namespace ax
