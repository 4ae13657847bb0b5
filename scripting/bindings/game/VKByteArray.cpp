#include "scripting/bindings/game/VKByteArray.h"

#include "engine/base/Log.h"
#include "scripting/lua/LuaRowGuard.h"

#include "lauxlib.h"
#include "lua.h"

#include <algorithm>
#include <cstring>

VKByteArray* VKByteArray::GetInstance()
{
    static VKByteArray* instance = new VKByteArray();
    return instance;
}

void VKByteArray::ResetBuffer()
{
    // Only what was written since the last reset can be other than zero.
    std::memset(_buffer, 0, static_cast<size_t>(_written));
    _written = 0;
    _length = _headSize = _bodySize = 0;
    _recog = 0;
    _ident = _param = _tag = _series = 0;
    _sessionId = 0;
}

bool VKByteArray::WriteBuffer(const void* bytes, int32_t count)
{
    if (count < 0 || count > kCapacity || (count > 0 && bytes == nullptr))
    {
        AXLOGW("{}VKByteArray::WriteBuffer: {} bytes refused, the buffer holds {}\n", count, kCapacity);
        return false;
    }
    if (count > 0)
        std::memcpy(_buffer, bytes, static_cast<size_t>(count));
    _length = count;
    _written = std::max(_written, count);
    return true;
}

bool VKByteArray::SetPbSizes(int32_t headSize, int32_t bodySize)
{
    if (headSize < 0 || bodySize < 0 || headSize > kCapacity - bodySize)
    {
        AXLOGW("{}VKByteArray::SetPbSizes: head {} and body {} do not fit in {} bytes\n", headSize, bodySize,
               kCapacity);
        return false;
    }
    _headSize = headSize;
    _bodySize = bodySize;
    return true;
}

bool VKByteArray::SetDarvHead(const void* bytes)
{
    if (bytes == nullptr)
        return false;
    std::memcpy(_darvHead, bytes, kHeadSize);
    return true;
}

OldHeadInfo VKByteArray::GetOldHeadInfo() const
{
    return OldHeadInfo{_recog, _ident, _param, _tag, _series, _sessionId, 0};
}

namespace
{

// A method that pushes nothing answers with its own last argument.
int byteArrayReturnLast(lua_State* L)
{
    return lua_gettop(L) > 0 ? 1 : 0;
}

// The setters take exactly the object and one integer.
lua_Integer byteArrayCheckSetter(lua_State* L)
{
    if (lua_gettop(L) != 2)
    {
        lua_pushstring(L, "参数不对");
        lua_error(L);
    }
    return luaL_checkinteger(L, 2);
}

// size bytes followed by one zero byte, or the empty string for size 0.
void byteArrayPushWithZero(lua_State* L, const uint8_t* bytes, int32_t size)
{
    if (size <= 0)
    {
        lua_pushliteral(L, "");
        return;
    }
    luaL_Buffer buffer;
    char* out = luaL_buffinitsize(L, &buffer, static_cast<size_t>(size) + 1);
    std::memcpy(out, bytes, static_cast<size_t>(size));
    out[size] = '\0';
    luaL_pushresultsize(&buffer, static_cast<size_t>(size) + 1);
}

int byteArrayGetInstance(lua_State* L)
{
    lua_pushlightuserdata(L, VKByteArray::GetInstance());
    luaL_getmetatable(L, "VKByteArray");
    lua_setmetatable(L, -2);
    return 1;
}

int byteArrayGetPbHeadSize(lua_State* L)
{
    lua_pushnumber(L, VKByteArray::GetInstance()->GetPbHeadSize());
    return 1;
}

int byteArrayGetPbBodySize(lua_State* L)
{
    lua_pushnumber(L, VKByteArray::GetInstance()->GetPbBodySize());
    return 1;
}

int byteArrayGetPbHeadData(lua_State* L)
{
    const VKByteArray* array = VKByteArray::GetInstance();
    byteArrayPushWithZero(L, array->GetBuffer(), array->GetPbHeadSize());
    return 1;
}

int byteArrayGetPbBodyData(lua_State* L)
{
    const VKByteArray* array = VKByteArray::GetInstance();
    byteArrayPushWithZero(L, array->GetBuffer() + array->GetPbHeadSize(), array->GetPbBodySize());
    return 1;
}

int byteArrayGetBuffer(lua_State* L)
{
    const VKByteArray* array = VKByteArray::GetInstance();
    lua_pushlstring(L, reinterpret_cast<const char*>(array->GetBuffer()),
                    static_cast<size_t>(array->GetLength()));
    return 1;
}

int byteArrayGetDarvHead(lua_State* L)
{
    lua_pushlstring(L, reinterpret_cast<const char*>(VKByteArray::GetInstance()->GetDarvHead()),
                    VKByteArray::kHeadSize);
    return 1;
}

int byteArrayResetBuffer(lua_State* L)
{
    VKByteArray::GetInstance()->ResetBuffer();
    return byteArrayReturnLast(L);
}

int byteArrayWriteBuffer(lua_State* L)
{
    size_t size = 0;
    const char* bytes = luaL_checklstring(L, 2, &size);
    // Checked here so that an over-long string raises instead of being cut or dropped.
    luaL_argcheck(L, size <= static_cast<size_t>(VKByteArray::kCapacity), 2, "at most 102400 bytes expected");
    VKByteArray::GetInstance()->WriteBuffer(bytes, static_cast<int32_t>(size));
    return byteArrayReturnLast(L);
}

int byteArrayGetLength(lua_State* L)
{
    lua_pushnumber(L, VKByteArray::GetInstance()->GetLength());
    return 1;
}

int byteArraySetRecog(lua_State* L)
{
    VKByteArray::GetInstance()->SetRecog(static_cast<int32_t>(byteArrayCheckSetter(L)));
    return byteArrayReturnLast(L);
}

int byteArraySetIdent(lua_State* L)
{
    VKByteArray::GetInstance()->SetIdent(static_cast<uint16_t>(byteArrayCheckSetter(L)));
    return byteArrayReturnLast(L);
}

int byteArraySetParam(lua_State* L)
{
    VKByteArray::GetInstance()->SetParam(static_cast<uint16_t>(byteArrayCheckSetter(L)));
    return byteArrayReturnLast(L);
}

int byteArraySetTag(lua_State* L)
{
    VKByteArray::GetInstance()->SetTag(static_cast<uint16_t>(byteArrayCheckSetter(L)));
    return byteArrayReturnLast(L);
}

int byteArraySetSeries(lua_State* L)
{
    VKByteArray::GetInstance()->SetSeries(static_cast<uint16_t>(byteArrayCheckSetter(L)));
    return byteArrayReturnLast(L);
}

int byteArraySetSessionId(lua_State* L)
{
    VKByteArray::GetInstance()->SetSessionId(static_cast<uint32_t>(byteArrayCheckSetter(L)));
    return byteArrayReturnLast(L);
}

int byteArrayGetOldHeadInfo(lua_State* L)
{
    const OldHeadInfo info = VKByteArray::GetInstance()->GetOldHeadInfo();
    lua_createtable(L, 0, 6);
    // Recog reads back as the signed value it was stored as.
    lua_pushnumber(L, static_cast<lua_Number>(info.Recog));
    lua_setfield(L, -2, "Recog");
    lua_pushnumber(L, info.Ident);
    lua_setfield(L, -2, "Ident");
    lua_pushnumber(L, info.Param);
    lua_setfield(L, -2, "Param");
    lua_pushnumber(L, info.Tag);
    lua_setfield(L, -2, "Tag");
    lua_pushnumber(L, info.Series);
    lua_setfield(L, -2, "Series");
    lua_pushnumber(L, info.SessionID);
    lua_setfield(L, -2, "SessionID");
    return 1;
}

} // namespace

void RegisterByteArray(lua_State* L)
{
    static const luaL_Reg methods[] = {{"GetPbHeadSize", axrow::guarded<byteArrayGetPbHeadSize>},
                                       {"GetPbBodySize", axrow::guarded<byteArrayGetPbBodySize>},
                                       {"GetPbHeadData", axrow::guarded<byteArrayGetPbHeadData>},
                                       {"GetPbBodyData", axrow::guarded<byteArrayGetPbBodyData>},
                                       {"GetBuffer", axrow::guarded<byteArrayGetBuffer>},
                                       {"GetDarvHead", axrow::guarded<byteArrayGetDarvHead>},
                                       {"ResetBuffer", axrow::guarded<byteArrayResetBuffer>},
                                       {"WriteBuffer", axrow::guarded<byteArrayWriteBuffer>},
                                       {"GetLength", axrow::guarded<byteArrayGetLength>},
                                       {"SetRecog", axrow::guarded<byteArraySetRecog>},
                                       {"SetIdent", axrow::guarded<byteArraySetIdent>},
                                       {"SetParam", axrow::guarded<byteArraySetParam>},
                                       {"SetTag", axrow::guarded<byteArraySetTag>},
                                       {"SetSeries", axrow::guarded<byteArraySetSeries>},
                                       {"SetSessionId", axrow::guarded<byteArraySetSessionId>},
                                       {"GetOldHeadInfo", axrow::guarded<byteArrayGetOldHeadInfo>},
                                       {nullptr, nullptr}};
    const int top = lua_gettop(L);
    lua_newtable(L);
    luaL_setfuncs(L, methods, 0);
    luaL_newmetatable(L, "VKByteArray");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__metatable");
    lua_settop(L, top);

    lua_newtable(L);
    lua_pushcfunction(L, axrow::guarded<byteArrayGetInstance>);
    lua_setfield(L, -2, "GetInstance");
    lua_setglobal(L, "VKByteArray");
    lua_settop(L, top);
}
