#include "scripting/lua/axluafix.h"

std::unordered_map<uintptr_t, const char*> g_luaType;
std::unordered_map<std::string, const char*> g_typeCast;

void axluafix_register_type(const std::type_info& type, const char* luaType)
{
    const char* name = type.name();
    g_luaType[reinterpret_cast<uintptr_t>(name)] = luaType;
    g_typeCast[name] = luaType;
}
