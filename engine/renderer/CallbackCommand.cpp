/*
 * Gives a command its place in the draw order and calls its stored function on execution.
 */
#include "engine/renderer/CallbackCommand.h"

namespace ax
{

void CallbackCommand::init(float globalOrder)
{
    // This form leaves the command's transform and flags as they were.
    _globalOrder = globalOrder;
}

void CallbackCommand::init(float globalOrder, const Mat4& transform, unsigned int flags)
{
    RenderCommand::init(globalOrder, transform, flags);
}

void CallbackCommand::execute()
{
    if (func)
        func();
}

} // namespace ax
