/*
 * Distributes borrowed commands over five groups and orders three of them. push_back reads the z
 * order, 3D and transparent values at that moment, so changing them afterwards does not move a
 * command to another group. OPAQUE_3D and ZERO_Z stay in insertion order, and one scratch list
 * serves the three sorts in turn.
 */
#include "engine/renderer/RenderQueue.h"

#include "engine/renderer/RenderCommand.h"

#include <algorithm>

namespace ax
{

namespace
{
// Stable bottom-up merge sort through a scratch list that only grows, so steady frames sort
// without allocating (std::stable_sort takes a temporary buffer on every call).
template <typename Less>
void renderQueueStableSort(std::vector<RenderCommand*>& list, std::vector<RenderCommand*>& scratch, Less less)
{
    const std::size_t n = list.size();
    // A list that is already in order is left as it is and does not touch the scratch list.
    if (n < 2 || std::is_sorted(list.begin(), list.end(), less))
        return;
    if (scratch.size() < n)
        scratch.resize(n);
    RenderCommand** from = list.data();
    RenderCommand** to = scratch.data();
    for (std::size_t width = 1; width < n; width *= 2)
    {
        for (std::size_t lo = 0; lo < n; lo += 2 * width)
        {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            // On equal keys std::merge takes from the first range, which holds the earlier
            // commands, and this keeps the sort stable.
            std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, less);
        }
        std::swap(from, to);
    }
    // The two lists swap roles after each pass, so an odd number of passes ends in scratch: 5
    // commands take widths 1, 2 and 4, and are copied back.
    if (from != list.data())
        std::copy(from, from + n, list.data());
}
} // namespace

void RenderQueue::push_back(RenderCommand* command)
{
    const float z = command->getGlobalOrder();
    if (z < 0.0f)
        _commands[NEGATIVE_Z].push_back(command);
    else if (z > 0.0f)
        _commands[POSITIVE_Z].push_back(command);
    else if (command->is3D())
        _commands[command->isTransparent() ? TRANSPARENT_3D : OPAQUE_3D].push_back(command);
    else
        _commands[ZERO_Z].push_back(command);
}

std::size_t RenderQueue::size() const
{
    std::size_t total = 0;
    for (const auto& list : _commands)
        total += list.size();
    return total;
}

void RenderQueue::sort()
{
    renderQueueStableSort(_commands[TRANSPARENT_3D], _scratch,
                          [](const RenderCommand* a, const RenderCommand* b)
                          { return a->getDepth() > b->getDepth(); });
    const auto byGlobalOrder = [](const RenderCommand* a, const RenderCommand* b)
    { return a->getGlobalOrder() < b->getGlobalOrder(); };
    renderQueueStableSort(_commands[NEGATIVE_Z], _scratch, byGlobalOrder);
    renderQueueStableSort(_commands[POSITIVE_Z], _scratch, byGlobalOrder);
}

void RenderQueue::clear()
{
    for (auto& list : _commands)
        list.clear();
}

} // namespace ax
