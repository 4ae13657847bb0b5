#pragma once

// What the drawing table's rows need beyond the frame.

#include "engine/2d/Node.h"
#include "engine/base/Vector.h"

#include <vector>

namespace axbind
{

// The layer multiplex takes a plain list; the binding's array holds the references.
inline std::vector<ax::Node*> engineNodeList(const ax::Vector<ax::Node*>& nodes)
{
    return std::vector<ax::Node*>(nodes.begin(), nodes.end());
}

} // namespace axbind
