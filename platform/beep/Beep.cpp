/*
 * Keeps one unlocked process-wide counter that messageBeep raises and resetCount sets to zero.
 */
#include "platform/beep/Beep.h"

namespace ax
{

namespace
{

uint64_t beepCount = 0;

} // namespace

bool Beep::messageBeep(unsigned int /*type*/)
{
    ++beepCount;
    return true;
}

uint64_t Beep::getCount()
{
    return beepCount;
}

void Beep::resetCount()
{
    beepCount = 0;
}

} // namespace ax
