/*
 * Supplies neutral defaults for a node's component: the hooks do nothing, while init and serialize
 * report success, so a subclass overrides only what it needs.
 */
#include "engine/2d/Component.h"

#include "engine/2d/Node.h"

#include <new>

namespace ax
{

Component* Component::create()
{
    auto* component = new Component();
    if (!component->init())
    {
        // Deleted directly, because the object has not been handed to the autorelease pool yet.
        delete component;
        return nullptr;
    }
    component->autorelease();
    return component;
}

Component::Component() = default;

Component::~Component() = default;

bool Component::init()
{
    return true;
}

void Component::setEnabled(bool enabled)
{
    _enabled = enabled;
}

void Component::setName(std::string_view name)
{
    _name = name;
}

void Component::setOwner(Node* owner)
{
    _owner = owner;
}

void Component::update(float /*delta*/) {}

bool Component::serialize(void* /*data*/)
{
    return true;
}

void Component::onEnter() {}

void Component::onExit() {}

void Component::onAdd() {}

void Component::onRemove() {}

} // namespace ax
