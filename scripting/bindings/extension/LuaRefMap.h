#pragma once

#include "engine/base/Object.h"

#include <string>
#include <unordered_map>

// The objects that a view's Lua bindings installed into it, by role ("TableViewDataSource",
// "TableViewDelegate"), kept alive as the view's user object.
// - Each stored object holds one reference of the map; insert under a key already present
//   releases the earlier object.
// - The destructor writes one info line with the map's address, then releases everything.
class LuaRefMap : public ax::Object
{
public:
    LuaRefMap();
    ~LuaRefMap() override;

    void insert(ax::Object* object, const std::string& key);

private:
    std::unordered_map<std::string, ax::Object*> _objects;
};
