#include "scripting/bindings/studio/CustomGUIReader.h"

#include "engine/base/Log.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/ObjectFactory.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ScriptFunctionHandle.h"
#include "scripting/bindings/studio/StudioManual.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"

#include <rapidjson/document.h>

#include <memory>
#include <new>
#include <optional>
#include <string>

namespace
{

int axlua_CustomGUIReader_create(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc != 3 || !lua_isstring(L, 2))
            luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d",
                       "axs.CustomGUIReader:create", argc, 3);
        size_t length = 0;
        const char* name = lua_tolstring(L, 2, &length);
        const std::string className(name, length);
        const int createFunc = axluafix_ref_function(L, 3, 0);
        const int setPropsFunc = axluafix_ref_function(L, 4, 0);
        axstudio::CustomGUIReader* reader =
            axstudio::CustomGUIReader::create(className, createFunc, setPropsFunc);
        axbind::pushObject(L, reader, "axs.CustomGUIReader");
        // The registrations hold the reader now.
        if (reader != nullptr)
            reader->release();
        return 1;
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

} // namespace

namespace axstudio
{

CustomGUIReader* CustomGUIReader::create(std::string_view className, int createFunc, int setPropsFunc)
{
    auto* reader = new (std::nothrow) CustomGUIReader();
    if (reader == nullptr)
        return nullptr;
    reader->init(className, createFunc, setPropsFunc);
    return reader;
}

CustomGUIReader::~CustomGUIReader()
{
    if (ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance())
    {
        if (_createFunc != 0)
            engine->removeScriptHandler(_createFunc);
        if (_setPropsFunc != 0)
            engine->removeScriptHandler(_setPropsFunc);
    }
}

void CustomGUIReader::init(std::string_view className, int createFunc, int setPropsFunc)
{
    _className = className;
    _createFunc = createFunc;
    _setPropsFunc = setPropsFunc;

    // The factory's record holds the reader as long as the factory keeps it; a name that is
    // already registered keeps its creator and the record (and its hold) is dropped.
    retain();
    std::shared_ptr<CustomGUIReader> hold(this, [](CustomGUIReader* held) { held->release(); });
    ax::ObjectFactory::CreatorInfo info;
    info.className = _className;
    info.createCallback = [hold]() { return hold->createInstance(); };
    ax::ObjectFactory::getInstance()->registerCreator(info);

    GUIReader* guiReader = GUIReader::getInstance();
    guiReader->setCustomReader(_className, this);
    guiReader->setCustomOptionParser(
        _className,
        [](ax::Object* receiver, std::string_view name, ax::Object* widget, const ax::JsonValue& options)
        {
            // The reader entry may have been replaced by native code without its parser.
            if (auto* reader = dynamic_cast<CustomGUIReader*>(receiver))
                reader->setCustomProps(name, widget, options);
        });
}

ax::Object* CustomGUIReader::createInstance()
{
    ax::LuaStack* stack = axmanual::openScriptStack();
    if (stack == nullptr || _createFunc == 0)
        return nullptr;
    lua_State* L = stack->getLuaState();
    const int top = lua_gettop(L);
    ax::Object* made = nullptr;
    const std::string& className = _className;
    stack->executeFunctionWithResults(
        _createFunc, 0, 1,
        [&made, &className](lua_State* state, int count)
        {
            if (count < 1)
                return;
            axlua_Error err;
            if (!lua_isnil(state, -1) && axlua_isusertype(state, -1, "ax.Object", 0, &err))
                made = static_cast<ax::Object*>(axlua_tousertype(state, -1, nullptr));
            else
                AXLOGW("{}CustomGUIReader: the create function of \"{}\" returned a {}, not an ax.Object; "
                       "no widget is made\n",
                       className, luaL_typename(state, -1));
            lua_pop(state, count);
        });
    lua_settop(L, top);
    return made;
}

void CustomGUIReader::setCustomProps(std::string_view className, ax::Object* widget,
                                     const ax::JsonValue& options)
{
    if (_setPropsFunc == 0)
        return;
    ax::LuaStack* stack = axmanual::openScriptStack();
    if (stack == nullptr)
        return;
    if (!axstudio::DictionaryHelper::nestsWithin(options, kMaxPropertyDepth))
    {
        AXLOGW("{}CustomGUIReader: the custom properties of \"{}\" nest deeper than {} levels; they are "
               "not applied\n",
               className, kMaxPropertyDepth);
        return;
    }
    const std::optional<std::string> text = ax::writeJson(options);
    if (!text)
    {
        AXLOGW(
            "{}CustomGUIReader: the custom properties of \"{}\" are not applied: their text does not fit in "
            "memory\n",
            className);
        return;
    }

    lua_State* L = stack->getLuaState();
    const int top = lua_gettop(L);
    stack->pushString(className);
    stack->pushObject(widget, "ax.Object");
    stack->pushString(*text);
    stack->executeFunctionByHandler(_setPropsFunc, 3);
    lua_settop(L, top);
}

} // namespace axstudio

int register_custom_gui_reader(lua_State* L)
{
    axlua_module(L, "axs", 0);
    axlua_beginmodule(L, "axs");
    axlua_usertype(L, "axs.CustomGUIReader");
    axlua_cclass(L, "CustomGUIReader", "axs.CustomGUIReader", "ax.Object", nullptr);
    axlua_beginmodule(L, "CustomGUIReader");
    axlua_function(L, "create", axrow::guarded<axlua_CustomGUIReader_create>);
    axlua_endmodule(L);
    axlua_endmodule(L);
    axluafix_register_type(typeid(axstudio::CustomGUIReader), "axs.CustomGUIReader");
    return 1;
}
