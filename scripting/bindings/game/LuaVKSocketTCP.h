#pragma once

struct lua_State;

// The scripts' game-server client: the class VKSocketTCP (a global table with create, and
// the methods of its objects) and the VKByteArray functions.
class LuaVKSocketTCP
{
public:
    // Binds VKLuaStack to the state, makes its handler table and registers both classes;
    // returns 1 with the stack top where it was.
    static int Register(lua_State* L);
};
