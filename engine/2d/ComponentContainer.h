#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ax
{

class Component;
class Node;

// The components of one node, keyed by name: a node holds at most one component of each
// name. Each stored component is retained once. Iteration follows the map's buckets, so
// no operation promises an order among components.
class ComponentContainer
{
public:
    explicit ComponentContainer(Node* owner);
    ~ComponentContainer();
    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    Component* get(std::string_view name) const;
    // False, with nothing changed, when the name is already taken.
    bool add(Component* component);
    // Removes whatever is stored under the component's name (possibly another object).
    bool remove(Component* component);
    bool remove(std::string_view name);
    // Also stops the owner's per-frame update when anything was removed.
    void removeAll();

    void onEnter();
    void onExit();
    // Every component's update; the owner is kept alive for the duration.
    void visit(float delta);

    bool isEmpty() const { return _components.empty(); }
    std::size_t size() const { return _components.size(); }

private:
    // A node's destructor takes a reference to each component before removeAll.
    friend class Node;

    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept;
    };
    struct NameEqual
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };

    void forEachStored(const std::function<void(Component*)>& call);
    void detach(Component* component);

    std::unordered_map<std::string, Component*, NameHash, NameEqual> _components;
    Node* _owner;
};

} // namespace ax
