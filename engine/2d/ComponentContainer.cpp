/*
 * Stores a node's components under their names and passes the node's events on to them. Adding
 * retains a component, sets its owner and then calls onAdd; both kinds of removal take it out of
 * the map first and then undo those steps in detach. Events go through forEachStored, so callbacks
 * may change the container while it is being walked.
 */
#include "engine/2d/ComponentContainer.h"

#include "engine/2d/Component.h"
#include "engine/2d/Node.h"

#include <vector>

namespace ax
{

std::size_t ComponentContainer::NameHash::operator()(std::string_view name) const noexcept
{
    // This is 32-bit FNV-1a, which relies on unsigned wrap-around; reading bytes as unsigned char
    // keeps values above 127 from being sign-extended.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name)
    {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

ComponentContainer::ComponentContainer(Node* owner) : _owner(owner)
{
    _components.max_load_factor(0.5f);
}

ComponentContainer::~ComponentContainer()
{
    // The owner empties the container before destroying it; anything left is still ours.
    for (auto& entry : _components)
        entry.second->release();
}

Component* ComponentContainer::get(std::string_view name) const
{
    auto it = _components.find(name);
    return it == _components.end() ? nullptr : it->second;
}

bool ComponentContainer::add(Component* component)
{
    if (component == nullptr)
        return false;
    if (_components.find(std::string_view(component->getName())) != _components.end())
        return false;
    // The key is a copy of the name at this moment, so a later setName does not move the entry.
    _components.emplace(component->getName(), component);
    component->retain();
    component->setOwner(_owner);
    component->onAdd();
    return true;
}

bool ComponentContainer::remove(Component* component)
{
    if (component == nullptr)
        return false;
    return remove(std::string_view(component->getName()));
}

bool ComponentContainer::remove(std::string_view name)
{
    auto it = _components.find(name);
    if (it == _components.end())
        return false;
    Component* stored = it->second;
    // Erased before detach, so onRemove no longer finds the component. The name may view the
    // component's own string, so it must not be read after detach.
    _components.erase(it);
    detach(stored);
    return true;
}

void ComponentContainer::removeAll()
{
    if (_components.empty())
        return;
    // Taken out of the map first so that a component's onRemove sees a consistent container.
    std::vector<Component*> removed;
    removed.reserve(_components.size());
    for (auto& entry : _components)
        removed.push_back(entry.second);
    _components.clear();
    for (Component* component : removed)
        detach(component);
    if (_owner != nullptr)
        _owner->unscheduleUpdate();
}

void ComponentContainer::onEnter()
{
    forEachStored([](Component* component) { component->onEnter(); });
}

void ComponentContainer::onExit()
{
    forEachStored([](Component* component) { component->onExit(); });
}

void ComponentContainer::visit(float delta)
{
    if (_components.empty())
        return;
    Node* owner = _owner;
    if (owner != nullptr)
        owner->retain();
    forEachStored([delta](Component* component) { component->update(delta); });
    if (owner != nullptr)
        owner->release();
}

void ComponentContainer::forEachStored(const std::function<void(Component*)>& call)
{
    // A component may add or remove components from its callback, which would invalidate a
    // walk over the map itself: walk a retained snapshot and skip whatever left meanwhile.
    std::vector<Component*> current;
    current.reserve(_components.size());
    for (auto& entry : _components)
    {
        entry.second->retain();
        current.push_back(entry.second);
    }
    for (Component* component : current)
    {
        if (get(component->getName()) == component)
            call(component);
        component->release();
    }
}

void ComponentContainer::detach(Component* component)
{
    // The owner is still set during onRemove. The release comes last because it may destroy the
    // component.
    component->onRemove();
    component->setOwner(nullptr);
    component->release();
}

} // namespace ax
