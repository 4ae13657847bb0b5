// Properties files for scripts: the tree a script loads is a plain value that Lua owns.
//
// - createNonRefCounted pushes the loaded tree marked for collection; the ".collector" of
//   ax.Properties empties the boxes of the tree's namespaces, then deletes the whole tree
//   when the box is collected.
// - A path that names no file gives nil (the engine itself would give an empty tree).
// - A path that is not a string raises the axlua "invalid arguments" error.
#include "engine/base/FileUtils.h"
#include "engine/base/Properties.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"

#include "lauxlib.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;

constexpr const char* kPropertiesCreate = "axlua_Properties_createNonRefCounted";

int propertiesManualCreateNonRefCounted(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W3, "ax.Properties:createNonRefCounted", argc, 1);
    std::string_view url;
    if (lua_type(L, 2) != LUA_TSTRING || !luaval_to_std_string_view(L, 2, &url))
        axbind::raiseInvalidArguments(L, kPropertiesCreate);
    const std::string_view path = url.substr(0, url.rfind('#'));
    std::unique_ptr<ax::Properties> properties;
    // An absolute path comes back from the search unchecked: the file itself is looked for.
    auto* files = ax::FileUtils::getInstance();
    if (const std::string fullPath = path.empty() ? std::string() : files->fullPathForFilename(path);
        !fullPath.empty() && files->isFileExist(fullPath))
        properties.reset(ax::Properties::createNonRefCounted(url));
    if (!properties)
    {
        lua_pushnil(L);
        return 1;
    }
    axbind::pushPlainObject(L, properties.get(), typeid(ax::Properties), "ax.Properties");
    // The box holds it from here; the collector deletes it.
    properties.release();
    axlua_register_gc(L, lua_gettop(L));
    return 1;
}

// Every namespace below root, depth first. The tree was built by the reader, whose depth
// limit bounds this recursion.
void propertiesManualDropTree(lua_State* L, const ax::Properties* root)
{
    for (ax::Properties* child : root->getNamespaces())
    {
        // A call through a dropped box raises the receiver text.
        axlua_dropbox(L, child);
        propertiesManualDropTree(L, child);
    }
}

// The tree owns its namespaces, which the rows push as plain boxes: those boxes are emptied
// before the tree goes.
int propertiesManualCollect(lua_State* L)
{
    auto* root = static_cast<ax::Properties*>(axbind::collectedObject(L));
    if (root != nullptr)
        propertiesManualDropTree(L, root);
    delete root;
    return 0;
}

} // namespace

namespace axmanual
{

void registerPropertiesManual(lua_State* L)
{
    addFunctions(L, "ax.Properties",
                 {{"createNonRefCounted", axrow::guarded<propertiesManualCreateNonRefCounted>}});
    // The collector goes where a plain read of the registry finds the class table.
    lua_getfield(L, LUA_REGISTRYINDEX, "ax.Properties");
    if (lua_istable(L, -1))
    {
        lua_pushliteral(L, ".collector");
        lua_pushcfunction(L, propertiesManualCollect);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

} // namespace axmanual
