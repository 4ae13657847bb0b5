/*
 * Keeps named objects alive by holding one reference to each until it is replaced or the map dies.
 */
#include "scripting/bindings/extension/LuaRefMap.h"

#include "engine/base/Log.h"

#include <fmt/format.h>

LuaRefMap::LuaRefMap()
{
    _objects.max_load_factor(0.5f);
}

LuaRefMap::~LuaRefMap()
{
    AXLOGI("{}deallocing LuaRefMap: {}\n", fmt::ptr(this));
    // Taken out first: a release may reach code that looks this map up.
    auto objects = std::move(_objects);
    _objects.clear();
    for (auto& entry : objects)
        entry.second->release();
}

void LuaRefMap::insert(ax::Object* object, const std::string& key)
{
    if (object == nullptr)
        return;
    // Retained before the earlier entry is released, so inserting the same object again under its
    // key cannot drop its last reference.
    object->retain();
    auto found = _objects.find(key);
    if (found != _objects.end())
    {
        ax::Object* earlier = found->second;
        _objects.erase(found);
        earlier->release();
    }
    _objects[key] = object;
}
