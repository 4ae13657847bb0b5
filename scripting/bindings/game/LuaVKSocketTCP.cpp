#include "scripting/bindings/game/LuaVKSocketTCP.h"

#include "game/net/VKSocketManager.h"
#include "game/net/VKSocketTCP.h"
#include "scripting/bindings/game/VKByteArray.h"
#include "scripting/bindings/game/VKLuaStack.h"
#include "scripting/lua/LuaRowGuard.h"

#include "lauxlib.h"
#include "lua.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

const char* const kSocketClassName = "VKSocketTCP";

// Raised as they are, without the caller's position.
[[noreturn]] void socketRaise(lua_State* L, const char* text)
{
    lua_pushstring(L, text);
    lua_error(L);
    __builtin_unreachable();
}

[[noreturn]] void socketRaiseCount(lua_State* L, int given, int expected)
{
    lua_pushfstring(L, "wrong number of arguments: %d, was expecting %d\n", given, expected);
    lua_error(L);
    __builtin_unreachable();
}

void socketCheckCount(lua_State* L, int count)
{
    if (lua_gettop(L) != count)
        socketRaise(L, "参数不对");
}

VKSocketTCP* socketCheckSelf(lua_State* L)
{
    return *static_cast<VKSocketTCP**>(luaL_checkudata(L, 1, kSocketClassName));
}

// A method that pushes nothing answers with its own last argument.
int socketReturnLast(lua_State* L)
{
    return lua_gettop(L) > 0 ? 1 : 0;
}

uint16_t socketCheckU16(lua_State* L, int index)
{
    return static_cast<uint16_t>(luaL_checkinteger(L, index));
}

// The number truncated toward zero and kept to its low 32 bits; NaN and the infinities
// have no integer part and give 0.
uint32_t socketTruncateToU32(lua_Number number)
{
    if (!std::isfinite(number))
        return 0;
    double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    if (wrapped < 0)
        wrapped += 4294967296.0;
    return static_cast<uint32_t>(wrapped);
}

int socketCreate(lua_State* L)
{
    auto** slot = static_cast<VKSocketTCP**>(lua_newuserdatauv(L, sizeof(VKSocketTCP*), 0));
    // The connection stays registered with the manager until the process ends; the object
    // going away does not end it.
    *slot = new VKSocketTCP(*VKSocketManager::GetInstance());
    luaL_setmetatable(L, kSocketClassName);
    return 1;
}

int socketConnect(lua_State* L)
{
    VKSocketTCP* connection = socketCheckSelf(L);
    const auto port = static_cast<uint16_t>(luaL_checkinteger(L, 3));
    const int type = lua_type(L, 2);
    if (type == LUA_TTABLE)
    {
        std::vector<std::string> hosts;
        lua_pushnil(L);
        while (lua_next(L, 2) != 0)
        {
            const int valueType = lua_type(L, -1);
            if (valueType == LUA_TSTRING || valueType == LUA_TNUMBER)
            {
                // A copy converts, so the traversal's own key stays as it was.
                lua_pushvalue(L, -1);
                size_t size = 0;
                const char* text = lua_tolstring(L, -1, &size);
                hosts.emplace_back(text, size);
                std::printf("ip = %s \n", hosts.back().c_str());
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        std::fflush(stdout);
        lua_pushboolean(L, connection->ConnectHosts(hosts, port));
        return 1;
    }
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return luaL_typeerror(L, 2, "string or table");
    lua_pushboolean(L, connection->Connect(lua_tostring(L, 2), port));
    return 1;
}

int socketSetPublicIP(lua_State* L)
{
    VKSocketTCP* connection = socketCheckSelf(L);
    connection->SetPublicIP(socketTruncateToU32(luaL_checknumber(L, 2)));
    return socketReturnLast(L);
}

int socketSetSocketID(lua_State* L)
{
    VKSocketTCP* connection = socketCheckSelf(L);
    connection->SetSocketID(static_cast<uint32_t>(luaL_checkinteger(L, 2)));
    return socketReturnLast(L);
}

int socketSetDetectHeartTime(lua_State* L)
{
    VKSocketTCP* connection = socketCheckSelf(L);
    connection->SetDetectHeartTime(static_cast<int>(luaL_checkinteger(L, 2)));
    return socketReturnLast(L);
}

int socketGetNetStatus(lua_State* L)
{
    lua_pushnumber(L, static_cast<lua_Number>(socketCheckSelf(L)->GetNetStatus()));
    return 1;
}

int socketIsConnected(lua_State* L)
{
    lua_pushboolean(L, socketCheckSelf(L)->IsConnected());
    return 1;
}

int socketClientClose(lua_State* L)
{
    lua_pushboolean(L, socketCheckSelf(L)->ClientClose() == 0);
    return 1;
}

int socketSetClientParam(lua_State* L)
{
    socketCheckCount(L, 5);
    VKSocketTCP* connection = socketCheckSelf(L);
    const uint16_t a = socketCheckU16(L, 2);
    const uint16_t b = socketCheckU16(L, 3);
    const uint16_t c = socketCheckU16(L, 4);
    const uint16_t d = socketCheckU16(L, 5);
    connection->SetClientParam(a, b, c, d);
    lua_pushboolean(L, 1);
    return 1;
}

int socketSendFirstMessageString(lua_State* L)
{
    socketCheckSelf(L)->SendFirstMessageString();
    lua_pushboolean(L, 0);
    return 1;
}

int socketSendVerifyMessageString(lua_State* L)
{
    socketCheckCount(L, 2);
    VKSocketTCP* connection = socketCheckSelf(L);
    connection->SendVerifyMessageString(static_cast<int>(luaL_checkinteger(L, 2)));
    lua_pushboolean(L, 0);
    return 1;
}

int socketSendHardCodeString(lua_State* L)
{
    socketCheckSelf(L)->SendHardCodeString();
    lua_pushboolean(L, 0);
    return 1;
}

int socketSendGameServerFirstMessage(lua_State* L)
{
    socketCheckCount(L, 4);
    VKSocketTCP* connection = socketCheckSelf(L);
    const std::string text1 = luaL_checkstring(L, 2);
    const std::string text2 = luaL_checkstring(L, 3);
    const int value = static_cast<int>(luaL_checkinteger(L, 4));
    connection->SendGameServerFirstMessage(text1, text2, value);
    lua_pushboolean(L, 0);
    return 1;
}

int socketSendDataString(lua_State* L)
{
    VKSocketTCP* connection = socketCheckSelf(L);
    const int count = lua_gettop(L);
    if (count != 1 && count != 3)
        socketRaise(L, "argc error need 0 or 2");
    const OldHeadInfo header = VKByteArray::GetInstance()->GetOldHeadInfo();
    if (count == 1)
    {
        connection->SendDataString(&header);
    }
    else
    {
        size_t size = 0;
        const char* bytes = luaL_checklstring(L, 2, &size);
        const auto length = static_cast<int32_t>(luaL_checkinteger(L, 3));
        connection->SendDataString(&header, bytes, length);
    }
    return socketReturnLast(L);
}

int socketSendGameData(lua_State* L)
{
    VKSocketTCP* connection = socketCheckSelf(L);
    const int count = lua_gettop(L);
    if (count != 2 && count != 4)
        socketRaise(L, "argc error need 1 or 3");
    const auto ident = static_cast<int32_t>(luaL_checkinteger(L, 2));
    const OldHeadInfo header = VKByteArray::GetInstance()->GetOldHeadInfo();
    if (count == 2)
    {
        connection->SendGameData(ident, &header);
    }
    else
    {
        size_t size = 0;
        const char* bytes = luaL_checklstring(L, 3, &size);
        const auto length = static_cast<int32_t>(luaL_checkinteger(L, 4));
        connection->SendGameData(ident, &header, bytes, length);
    }
    return socketReturnLast(L);
}

int socketSendGameDataPb(lua_State* L)
{
    VKSocketTCP* connection = socketCheckSelf(L);
    const int count = lua_gettop(L);
    if (count != 4)
        socketRaiseCount(L, count - 1, 3);
    size_t size = 0;
    const char* bytes = luaL_checklstring(L, 2, &size);
    const uint16_t headLength = socketCheckU16(L, 3);
    const uint16_t bodyLength = socketCheckU16(L, 4);
    // The frame copies head and body from the string; a total over the frame limit is
    // refused by the connection without reading.
    const size_t total = size_t{headLength} + bodyLength;
    luaL_argcheck(L, total > static_cast<size_t>(VKSocketTCP::kMaxFrameBody) || total <= size, 2,
                  "string shorter than head and body lengths");
    lua_pushboolean(L, connection->SendGameDataPb(bytes, headLength, bodyLength));
    return 1;
}

int socketGetSecretKey(lua_State* L)
{
    VKSocketTCP* connection = socketCheckSelf(L);
    const int count = lua_gettop(L);
    if (count != 2)
        socketRaiseCount(L, count - 1, 1);
    lua_pushnumber(L, connection->GetSecretKey(socketCheckU16(L, 2)));
    return 1;
}

int socketGetPayload(lua_State* L)
{
    const std::string info = socketCheckSelf(L)->PrintInfo();
    lua_pushlstring(L, info.data(), info.size());
    return 1;
}

// The callback setters: the function goes under a new handler that the native callback
// holds; an earlier handler of the same setter stays in the table.
int socketCheckHandler(lua_State* L, VKSocketTCP*& connection)
{
    socketCheckCount(L, 2);
    connection = socketCheckSelf(L);
    const int handler = VKLuaStack::GetInstance()->RefFunction(2);
    if (handler == 0)
        socketRaise(L, "创建函数失败");
    return handler;
}

int socketSetConnectSuccessCall(lua_State* L)
{
    VKSocketTCP* connection = nullptr;
    const int handler = socketCheckHandler(L, connection);
    connection->SetConnectSuccessCall(
        [handler]
        {
            VKLuaStack* stack = VKLuaStack::GetInstance();
            stack->MarkTop();
            stack->ExecuteFunctionByHandler(handler, 0);
        });
    return socketReturnLast(L);
}

IVKSocketTCP::StatusCall socketStatusCall(int handler)
{
    return [handler](int32_t code, const std::string& text)
    {
        VKLuaStack* stack = VKLuaStack::GetInstance();
        if (!stack->GetState())
            return;
        stack->MarkTop();
        stack->PushInt(code);
        stack->PushString(text.c_str());
        stack->ExecuteFunctionByHandler(handler, 2);
    };
}

int socketSetConnectFailedCall(lua_State* L)
{
    VKSocketTCP* connection = nullptr;
    const int handler = socketCheckHandler(L, connection);
    connection->SetConnectFailedCall(socketStatusCall(handler));
    return socketReturnLast(L);
}

int socketSetShutDownCall(lua_State* L)
{
    VKSocketTCP* connection = nullptr;
    const int handler = socketCheckHandler(L, connection);
    connection->SetShutDownCall(socketStatusCall(handler));
    return socketReturnLast(L);
}

int socketSetReadMessageCall(lua_State* L)
{
    VKSocketTCP* connection = nullptr;
    const int handler = socketCheckHandler(L, connection);
    connection->SetReadMessageCall(
        [handler](const uint8_t* header, const uint8_t* data, int32_t headLength, int32_t bodyLength)
        {
            VKLuaStack* stack = VKLuaStack::GetInstance();
            if (!stack->GetState())
                return true;
            stack->MarkTop();
            stack->PushInt(headLength);
            stack->PushInt(bodyLength);
            VKByteArray* array = VKByteArray::GetInstance();
            array->ResetBuffer();
            array->SetDarvHead(header);
            array->WriteBuffer(data, headLength + bodyLength);
            array->SetPbSizes(headLength, bodyLength);
            // A raise (-1) or a negative result refuses the message.
            return stack->ExecuteFunctionByHandler(handler, 2) >= 0;
        });
    return socketReturnLast(L);
}

int socketCollect(lua_State* L)
{
    luaL_checkudata(L, 1, kSocketClassName);
    return 0;
}

void registerSocketClass(lua_State* L)
{
    static const luaL_Reg methods[] = {
        {"Connect", axrow::guarded<socketConnect>},
        {"SetPublicIP", axrow::guarded<socketSetPublicIP>},
        {"SetSocketID", axrow::guarded<socketSetSocketID>},
        {"SetDetectHeartTime", axrow::guarded<socketSetDetectHeartTime>},
        {"GetNetStatus", axrow::guarded<socketGetNetStatus>},
        {"IsConnected", axrow::guarded<socketIsConnected>},
        {"ClientClose", axrow::guarded<socketClientClose>},
        {"SetClientParam", axrow::guarded<socketSetClientParam>},
        {"SendFirstMessageString", axrow::guarded<socketSendFirstMessageString>},
        {"SendVerifyMessageString", axrow::guarded<socketSendVerifyMessageString>},
        {"SendHardCodeString", axrow::guarded<socketSendHardCodeString>},
        {"SendGameServerFirstMessage", axrow::guarded<socketSendGameServerFirstMessage>},
        {"SendDataString", axrow::guarded<socketSendDataString>},
        {"SendGameData", axrow::guarded<socketSendGameData>},
        {"SendGameDataPb", axrow::guarded<socketSendGameDataPb>},
        {"GetSecretKey", axrow::guarded<socketGetSecretKey>},
        {"GetPayload", axrow::guarded<socketGetPayload>},
        {"SetConnectSuccessCall", axrow::guarded<socketSetConnectSuccessCall>},
        {"SetConnectFailedCall", axrow::guarded<socketSetConnectFailedCall>},
        {"SetShutDownCall", axrow::guarded<socketSetShutDownCall>},
        {"SetReadMessageCall", axrow::guarded<socketSetReadMessageCall>},
        {nullptr, nullptr}};
    lua_newtable(L);
    luaL_setfuncs(L, methods, 0);
    luaL_newmetatable(L, kSocketClassName);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__metatable");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, socketCollect);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 2);

    lua_newtable(L);
    lua_pushcfunction(L, axrow::guarded<socketCreate>);
    lua_setfield(L, -2, "create");
    lua_setglobal(L, kSocketClassName);
}

} // namespace

int LuaVKSocketTCP::Register(lua_State* L)
{
    const int top = lua_gettop(L);
    VKLuaStack* stack = VKLuaStack::GetInstance();
    stack->SetState(L);
    stack->InitHandlerTable();
    registerSocketClass(L);
    RegisterByteArray(L);
    lua_settop(L, top);
    return 1;
}
