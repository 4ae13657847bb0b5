#pragma once

#include "engine/2d/Node.h"

namespace ax
{

// A plain window-sized node, positioned by its corner. It handles no input of its own.
class Layer : public Node
{
public:
    static Layer* create();

    Layer() = default;
    ~Layer() override = default;
};

} // namespace ax
