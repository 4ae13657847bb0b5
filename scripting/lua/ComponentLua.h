#pragma once

#include "engine/2d/Component.h"

#include <string>
#include <string_view>

namespace ax
{

// A node component whose behaviour is a Lua script: the script returns a table whose
// "onEnter", "onExit" and "update" the component calls.
//
// - The table is kept in the registry table "component" under the component's key ("1"
//   for the first component loaded in the process, then "2", ...); the entry goes with the
//   component.
// - Every field of a loaded script table is also copied into the one metatable that all
//   "ax.ComponentLua" objects share, so a later script's fields replace same-named ones
//   for every component.
// - A missing or empty file, a chunk that does not compile or raises, or a result that is
//   not a table leaves the component inert: its callbacks do nothing. Binary chunks load
//   only when the Lua stack allows them.
// - The functions are looked up afresh at every call; errors inside them are contained.
class ComponentLua : public Component
{
public:
    // Adjusts a missing file name (".lua" <-> ".luac"), constructs and autoreleases; also
    // returns the component when the script did not load.
    static ComponentLua* create(std::string_view scriptFileName);

    // Takes the name as it is and loads the script at once.
    explicit ComponentLua(std::string_view scriptFileName);
    ~ComponentLua() override;

    // Pushes the registry table "component" and above it this component's script table (nil
    // when the script did not load) onto the Lua engine's stack.
    void getScriptObject() const;

    void update(float delta) override;
    void onEnter() override;
    void onExit() override;

    const std::string& getScriptFileName() const { return _scriptFileName; }
    bool isScriptLoaded() const { return _scriptLoaded; }
    const std::string& getTableKey() const { return _tableKey; }

private:
    bool loadAndExecuteScript();
    void storeLuaTable();
    void callScriptFunction(const char* name, bool withDelta, float delta);

    std::string _scriptFileName;
    bool _scriptLoaded = false;
    std::string _tableKey;
};

} // namespace ax
