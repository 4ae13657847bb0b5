#pragma once

#include "engine/base/Object.h"
#include "engine/base/WeakRef.h"

#include <string>
#include <string_view>

namespace ax
{

class Node;

// A named piece of behaviour attached to a node.
//
// - The owner's container retains the component; the component does not retain its owner,
//   and its link to the owner turns null when the owner goes.
// - Calls from the container: onAdd once stored, onEnter/onExit as the owner enters and
//   leaves the running scene, update every frame while the owner's update runs, onRemove
//   before the owner is cleared. The enabled flag is for subclasses: the container calls
//   every component whatever its value.
class Component : public Object
{
public:
    static Component* create();

    Component();
    ~Component() override;

    virtual bool init();
    virtual void setEnabled(bool enabled);
    virtual void setName(std::string_view name);
    virtual void setOwner(Node* owner);
    virtual void update(float delta);
    virtual bool serialize(void* data);
    virtual void onEnter();
    virtual void onExit();
    virtual void onAdd();
    virtual void onRemove();

    const std::string& getName() const { return _name; }
    Node* getOwner() const { return _owner; }
    bool isEnabled() const { return _enabled; }

protected:
    WeakRef<Node> _owner;
    std::string _name;
    bool _enabled = true;
};

} // namespace ax
