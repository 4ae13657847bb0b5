#include "scripting/lua/LuaWebSocket.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaProtected.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include "lauxlib.h"

#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

using ax::network::WebSocket;
using HandlerType = ax::ScriptHandlerMgr::HandlerType;

namespace
{

ax::LuaStack* webSocketLuaStack()
{
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    ax::LuaStack* stack = engine != nullptr ? engine->getLuaStack() : nullptr;
    if (stack == nullptr || stack->isClosing() || stack->getLuaState() == nullptr)
        return nullptr;
    return stack;
}

} // namespace

LuaWebSocket::LuaWebSocket() : _alive(std::make_shared<bool>(true)) {}

LuaWebSocket::~LuaWebSocket()
{
    *_alive = false;
    if (!_eventsClosed && _socket.closeEvents())
        ax::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
    _eventsClosed = true;
}

bool LuaWebSocket::open(std::string_view url, std::string_view caFile, std::string_view protocols)
{
    // After closeEvents the client has no service left to connect with.
    if (_eventsClosed || _socket.state() != WebSocket::State::CLOSED)
        return false;
    return _socket.open(this, url.data(), url.size(), caFile.data(), caFile.size(), protocols.data(),
                        protocols.size());
}

void LuaWebSocket::sendString(std::string_view bytes)
{
    if (_eventsClosed || _socket.state() != WebSocket::State::OPEN)
        return;
    // A zero byte inside makes it one binary message of the whole length.
    if (std::memchr(bytes.data(), 0, bytes.size()) == nullptr)
        _socket.sendText(bytes.data(), bytes.size());
    else
        _socket.sendBinary(bytes.data(), bytes.size());
}

void LuaWebSocket::close()
{
    if (_eventsClosed)
        return;
    // The client's blocking close must not run in a handler: this one does not wait.
    _socket.requestClose();
}

bool LuaWebSocket::closeEvents()
{
    if (_eventsClosed)
        return false;
    if (_delivering > 0)
    {
        // The client's delivery pass holds its events lock and walks its queue: its teardown
        // waits until the pass is over.
        _eventsClosed = true;
        ax::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
        ax::Director::getInstance()->getScheduler()->runOnAxonThread(
            [this, alive = _alive]
            {
                if (*alive)
                    _socket.closeEvents();
            });
        return true;
    }
    const bool closed = _socket.closeEvents();
    if (closed)
    {
        _eventsClosed = true;
        ax::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
    }
    return closed;
}

void LuaWebSocket::sendCommonEvent(int kind)
{
    if (_eventsClosed)
        return;
    const int handler =
        ax::ScriptHandlerMgr::getInstance()->getObjectHandler(this, static_cast<HandlerType>(kind));
    if (handler == 0)
        return;
    ax::ScriptCommonData data{handler, "", nullptr, ""};
    ax::ScriptEvent event{ax::ScriptEventType::CommonEvent, &data};
    ++_delivering;
    ax::ScriptEngineManager::sendEventToScript(event);
    --_delivering;
}

void LuaWebSocket::onOpen(WebSocket*)
{
    sendCommonEvent(static_cast<int>(HandlerType::WEB_SOCKET_OPEN));
}

void LuaWebSocket::onClose(WebSocket*)
{
    sendCommonEvent(static_cast<int>(HandlerType::WEB_SOCKET_CLOSE));
}

void LuaWebSocket::onError(WebSocket*, WebSocket::ErrorCode)
{
    sendCommonEvent(static_cast<int>(HandlerType::WEB_SOCKET_ERROR));
}

void LuaWebSocket::onMessage(WebSocket*, const WebSocket::Data& data)
{
    if (_eventsClosed)
        return;
    const int handler =
        ax::ScriptHandlerMgr::getInstance()->getObjectHandler(this, HandlerType::WEB_SOCKET_MESSAGE);
    if (handler <= 0)
        return;
    ax::LuaStack* stack = webSocketLuaStack();
    if (stack == nullptr)
        return;
    const size_t length = data.length > 0 ? static_cast<size_t>(data.length) : 0;
    if (data.isBinary &&
        (length == 0 || ax::ScriptEngineManager::getInstance()->getScriptEngine() == nullptr))
        return;
    // The argument is made inside a protected call, so a message too big for Lua's memory
    // fails there instead of ending the process; the byte array is filled straight from the
    // frame, sized once. The stack keeps what it held before: the message may arrive while a
    // native function steps the scheduler.
    auto deliver = [stack, handler, &data, length](lua_State* L)
    {
        if (!data.isBinary)
        {
            stack->pushString(data.bytes, static_cast<int>(length));
        }
        else
        {
            lua_createtable(L, static_cast<int>(length), 0);
            const auto* bytes = reinterpret_cast<const unsigned char*>(data.bytes);
            for (size_t i = 0; i < length; ++i)
            {
                lua_pushinteger(L, bytes[i]);
                lua_rawseti(L, -2, static_cast<lua_Integer>(i) + 1);
            }
        }
        stack->executeFunctionByHandler(handler, 1);
    };
    ++_delivering;
    if (ax::luaRunProtected(stack->getLuaState(), deliver) != LUA_OK)
        AXLOGW(
            "{}LuaWebSocket: a {} message of {} bytes does not fit in the script's memory; not delivered\n",
            data.isBinary ? "binary" : "text", length);
    --_delivering;
}

// The script class.
// - create takes the class table alone; the socket is never freed by the collector.
// - getReadyState, close and the two handler functions test their receiver and count
//   themselves (the "#ferror in function" texts); the others check the receiver first
//   ("invalid 'cobj' in function ...").
// - Strings are read as views: a number gives its text, nil the empty text, other values
//   leave the default.
namespace
{

LuaWebSocket* webSocketSelf(lua_State* L, const char* function)
{
    return static_cast<LuaWebSocket*>(axlua_checkself(L, "ax.WebSocket", function));
}

int webSocketCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ", "LuaWebSocket:create",
                   argc, 0);
    auto* socket = new (std::nothrow) LuaWebSocket();
    if (socket == nullptr)
    {
        lua_pushnil(L);
        return 1;
    }
    auto found = g_luaType.find(reinterpret_cast<uintptr_t>(typeid(LuaWebSocket).name()));
    axlua_pushusertype(L, socket, found != g_luaType.end() ? found->second : "ax.WebSocket");
    return 1;
}

int webSocketOpen(lua_State* L)
{
    LuaWebSocket* self = webSocketSelf(L, "axlua_WebSocket_open");
    const int argc = lua_gettop(L) - 1;
    if (argc < 1)
        luaL_error(L, "%s has wrong number of arguments: %d, was expecting more than %d \n",
                   "LuaWebSocket:open", argc, 1);
    std::string_view url;
    luaval_to_std_string_view(L, 2, &url, "LuaWebSocket:open");
    std::string_view caFile;
    if (argc >= 2)
        luaval_to_std_string_view(L, 3, &caFile, "LuaWebSocket:open");
    std::string_view protocols = "chat";
    if (argc >= 3)
        luaval_to_std_string_view(L, 4, &protocols, "LuaWebSocket:open");
    lua_pushboolean(L, self->open(url, caFile, protocols));
    return 1;
}

int webSocketSendString(lua_State* L)
{
    LuaWebSocket* self = webSocketSelf(L, "axlua_WebSocket_sendString");
    const int type = lua_type(L, 2);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return 0;
    size_t length = 0;
    const char* bytes = lua_tolstring(L, 2, &length);
    self->sendString(std::string_view(bytes, length));
    return 0;
}

int webSocketGetReadyState(lua_State* L)
{
    axlua_Error err;
    if (!axlua_isusertype(L, 1, "ax.WebSocket", 0, &err) || !axlua_isnoobj(L, 2, &err))
    {
        axlua_error(L, "#ferror in function 'getReadyState'.", &err);
        return 0;
    }
    auto* self = static_cast<LuaWebSocket*>(axlua_tousertype(L, 1, nullptr));
    lua_pushnumber(L, self != nullptr ? self->getReadyState() : -1);
    return 1;
}

int webSocketClose(lua_State* L)
{
    axlua_Error err;
    if (!axlua_isusertype(L, 1, "ax.WebSocket", 0, &err) || !axlua_isnoobj(L, 2, &err))
    {
        axlua_error(L, "#ferror in function 'close'.", &err);
        return 0;
    }
    if (auto* self = static_cast<LuaWebSocket*>(axlua_tousertype(L, 1, nullptr)))
        self->close();
    return 0;
}

int webSocketCloseEvents(lua_State* L)
{
    LuaWebSocket* self = webSocketSelf(L, "axlua_WebSocket_closeEvents");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d \n", "LuaWebSocket:closeEvents",
                   argc, 0);
    lua_pushboolean(L, self->closeEvents());
    return 1;
}

int webSocketRegisterScriptHandler(lua_State* L)
{
    axlua_Error err;
    if (!axlua_isusertype(L, 1, "ax.WebSocket", 0, &err) ||
        !axluafix_isfunction(L, 2, "LUA_FUNCTION", 0, &err) || !axlua_isnumber(L, 3, 0, &err) ||
        !axlua_isnoobj(L, 4, &err))
    {
        axlua_error(L, "#ferror in function 'registerScriptHandler'.", &err);
        return 0;
    }
    auto* self = static_cast<LuaWebSocket*>(axlua_tousertype(L, 1, nullptr));
    if (self == nullptr)
        return 0;
    const int handler = axluafix_ref_function(L, 2, 0);
    const int kind = axmanual::truncateToInt(axlua_tonumber(L, 3, 0));
    ax::ScriptHandlerMgr::getInstance()->addObjectHandler(self, handler, static_cast<HandlerType>(kind));
    return 0;
}

int webSocketUnregisterScriptHandler(lua_State* L)
{
    axlua_Error err;
    if (!axlua_isusertype(L, 1, "ax.WebSocket", 0, &err) || !axlua_isnumber(L, 2, 0, &err) ||
        !axlua_isnoobj(L, 3, &err))
    {
        axlua_error(L, "#ferror in function 'unregisterScriptHandler'.", &err);
        return 0;
    }
    auto* self = static_cast<LuaWebSocket*>(axlua_tousertype(L, 1, nullptr));
    if (self == nullptr)
        return 0;
    const int kind = axmanual::truncateToInt(axlua_tonumber(L, 2, 0));
    ax::ScriptHandlerMgr::getInstance()->removeObjectHandler(self, static_cast<HandlerType>(kind));
    return 0;
}

// Sockets reach no box that Lua owns, so this runs only for one a binding handed over.
int webSocketCollect(lua_State* L)
{
    delete static_cast<LuaWebSocket*>(axlua_tousertype(L, 1, nullptr));
    return 0;
}

} // namespace

int register_web_socket_class(lua_State* L)
{
    if (L == nullptr)
        return 0;
    axlua_open(L);
    axlua_usertype(L, "ax.WebSocket");
    axlua_module(L, nullptr, 0);
    axlua_beginmodule(L, nullptr);
    axlua_module(L, "ax", 0);
    axlua_beginmodule(L, "ax");
    axlua_cclass(L, "WebSocket", "ax.WebSocket", "", webSocketCollect);
    axlua_beginmodule(L, "WebSocket");
    axlua_function(L, "create", axrow::guarded<webSocketCreate>);
    axlua_function(L, "open", axrow::guarded<webSocketOpen>);
    axlua_function(L, "getReadyState", axrow::guarded<webSocketGetReadyState>);
    axlua_function(L, "close", axrow::guarded<webSocketClose>);
    axlua_function(L, "closeEvents", axrow::guarded<webSocketCloseEvents>);
    axlua_function(L, "sendString", axrow::guarded<webSocketSendString>);
    axlua_endmodule(L);
    axlua_endmodule(L);
    axlua_endmodule(L);
    axluafix_register_type(typeid(LuaWebSocket), "ax.WebSocket");
    return 1;
}

int register_web_socket_handlers(lua_State* L)
{
    if (L == nullptr)
        return 0;
    axmanual::addFunctions(L, "ax.WebSocket",
                           {
                               {"registerScriptHandler", axrow::guarded<webSocketRegisterScriptHandler>},
                               {"unregisterScriptHandler", axrow::guarded<webSocketUnregisterScriptHandler>},
                           });
    return 1;
}
