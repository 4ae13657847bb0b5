#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ax
{

class RenderCommand;

// Five ordered lists of borrowed command pointers, one per queue group.
class RenderQueue
{
public:
    enum QUEUE_GROUP
    {
        NEGATIVE_Z = 0,
        OPAQUE_3D = 1,
        TRANSPARENT_3D = 2,
        ZERO_Z = 3,
        POSITIVE_Z = 4,
        QUEUE_COUNT = 5,
    };

    // Chooses the group from the command's global z order and its 3D and transparent flags.
    void push_back(RenderCommand* command);
    std::size_t size() const;
    // Stable: equal keys keep their insertion order. TRANSPARENT_3D by depth, farthest first;
    // NEGATIVE_Z and POSITIVE_Z by global z order, ascending.
    void sort();
    // Keeps the capacity, so steady frames do not allocate.
    void clear();

    std::vector<RenderCommand*>& getSubQueue(QUEUE_GROUP group) { return _commands[group]; }
    const std::vector<RenderCommand*>& getSubQueue(QUEUE_GROUP group) const { return _commands[group]; }
    std::size_t getSubQueueSize(QUEUE_GROUP group) const { return _commands[group].size(); }

private:
    std::vector<RenderCommand*> _commands[QUEUE_COUNT];
    std::vector<RenderCommand*> _scratch;
};

} // namespace ax
