#pragma once

#include <utility>

namespace ax
{

// The create functions of interval actions: allocates, initialises with the given
// arguments and autoreleases; a refused init deletes the object and gives null.
template <class T, class... Args>
T* makeIntervalAction(Args&&... args)
{
    T* action = new T();
    if (!action->initWithDuration(std::forward<Args>(args)...))
    {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

} // namespace ax
