#pragma once

#include "engine/renderer/RenderCommand.h"

#include <functional>

namespace ax
{

// Runs a function at its place in the draw order.
class CallbackCommand : public RenderCommand
{
public:
    CallbackCommand() : RenderCommand(Type::CALLBACK) {}

    void init(float globalOrder);
    void init(float globalOrder, const Mat4& transform, unsigned int flags);

    // Does nothing when no function is set.
    void execute();

    std::function<void()> func;
};

} // namespace ax
