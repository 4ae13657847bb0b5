/* The dotted-name scenarios of the Lua 5.1 auxiliary functions luaL_findtable and
 * luaL_openlib, written once in C for two hosts: lua51_reference.c runs them on Lua 5.1
 * itself, and the bridge's tests run them on our Lua 5.4 versions; both outputs must match.
 *
 * The host defines before including:
 *   COMPAT_PUSH_GLOBALS(L)    pushes the global table
 *   void compat_line(const char* text)   receives one output line
 */

#include <stdio.h>
#include <string.h>

/* The chunk has to return a string or a number: lua_tostring gives NULL for nil, booleans and
   tables, so the scenarios wrap such results in tostring or type. A failed load and a failed call
   both leave one message on the stack, so the single pop at the end fits each path. */
static void compat_eval(lua_State* L, const char* code)
{
    if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, 1, 0) != 0)
    {
        char buf[256];
        snprintf(buf, sizeof buf, "eval error: %s", lua_tostring(L, -1));
        compat_line(buf);
    }
    else
        compat_line(lua_tostring(L, -1));
    lua_pop(L, 1);
}

static int compat_f(lua_State* L)
{
    lua_pushstring(L, "f");
    return 1;
}

/* Registered without upvalues, the function can still read this index, and Lua gives nil for it. */
static int compat_up(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

static const luaL_Reg compat_funcs[] = {{"f", compat_f}, {"up", compat_up}, {NULL, NULL}};

/* Walks name from the global table (or from the global T) and reports the result; a found
 * table becomes the global "last". */
static void compat_findtable(lua_State* L, int fromGlobals, const char* name, int hint)
{
    char buf[256];
    const char* r;
    int top = lua_gettop(L);
    if (fromGlobals)
        COMPAT_PUSH_GLOBALS(L);
    else
        lua_getglobal(L, "T");
    /* On success NULL comes back and the found table lies above the start table, so 2 values are
       left. On a conflict the pointer leads into `name`, at the part that is no table: for
       "a.b.c.s.t" with a string at s that is offset 6, 's.t', and only the start table is left. */
    r = luaL_findtable(L, -1, name, hint);
    if (r)
        snprintf(buf, sizeof buf, "findtable '%s': conflict at %d '%s', %d left on the stack", name,
                 (int)(r - name), r, lua_gettop(L) - top);
    else
    {
        snprintf(buf, sizeof buf, "findtable '%s': %s, %d left on the stack", name,
                 lua_typename(L, lua_type(L, -1)), lua_gettop(L) - top);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "last");
    }
    compat_line(buf);
    lua_settop(L, top);
}

static int compat_open_blocked(lua_State* L)
{
    /* The global `blocked` is the number 1, so no table can be reached through it and luaL_openlib
       raises an error; the caller runs this function under lua_pcall to catch it. */
    luaL_openlib(L, "blocked.x", compat_funcs, 0);
    return 1;
}

static void compat_openlib(lua_State* L, const char* name, const char* upvalue)
{
    char buf[256];
    int top = lua_gettop(L);
    int nup = upvalue ? 1 : 0;
    /* luaL_openlib takes its upvalues from the top of the stack, so this push has to come first. */
    if (upvalue)
        lua_pushstring(L, upvalue);
    luaL_openlib(L, name, compat_funcs, nup);
    snprintf(buf, sizeof buf, "openlib '%s' (%d upvalues): %s on top, %d left on the stack",
             name ? name : "(null)", nup, lua_typename(L, lua_type(L, -1)), lua_gettop(L) - top);
    compat_line(buf);
    lua_settop(L, top);
}

/* The steps share globals and build on each other, so their order shapes the output: a.b.c has to
   exist before a string at a.b.c.s can block the path. */
static void compat_run_all(lua_State* L)
{
    int top;
    compat_eval(L, "x = 5; T = {}; solo = {mark = 'solo'}; blocked = 1; return 'start'");

    compat_findtable(L, 1, "a", 0);
    compat_eval(L, "return type(a) .. ' ' .. tostring(rawequal(a, last))");
    compat_findtable(L, 1, "a.b.c", 4);
    compat_eval(L, "return type(a.b) .. ' ' .. type(a.b.c) .. ' ' .. tostring(rawequal(a.b.c, last))");
    compat_findtable(L, 1, "a.b", 0);
    compat_eval(L, "return tostring(rawequal(a.b, last))");
    compat_findtable(L, 1, "x.y", 0);
    compat_eval(L, "return type(x) .. ' ' .. tostring(x)");
    compat_eval(L, "a.b.c.s = 's'; return 'set'");
    compat_findtable(L, 1, "a.b.c.s.t", 0);
    compat_findtable(L, 1, "a.b.c.s", 0);
    compat_findtable(L, 0, "p.q", 2);
    compat_eval(L,
                "return type(T.p) .. ' ' .. type(T.p.q) .. ' ' .. tostring(rawequal(T.p.q, last)) .. ' ' .. "
                "tostring(p)");
    compat_findtable(L, 1, "", 0);
    compat_eval(L, "return type(_G[''])");
    /* Two dots in a row make an empty part, so the path is d, then the key "", then e. */
    compat_findtable(L, 1, "d..e", 0);
    compat_eval(L, "return type(d) .. ' ' .. type(d['']) .. ' ' .. type(d[''].e)");

    compat_openlib(L, "mod.sub", NULL);
    compat_eval(
        L, "return type(mod.sub) .. ' ' .. tostring(rawequal(package.loaded['mod.sub'], mod.sub)) .. ' ' "
           ".. mod.sub.f() .. ' ' .. tostring(mod.sub.up()) .. ' ' .. tostring(package.loaded.mod)");
    /* The library is already in package.loaded, so its table is used again and its functions are
       replaced: up now returns u1. */
    compat_openlib(L, "mod.sub", "u1");
    compat_eval(L, "return tostring(mod.sub.up())");
    compat_eval(L, "package.loaded['mod.sub'] = nil; mod.sub = nil; return 'dropped'");
    compat_openlib(L, "mod.sub", "u2");
    compat_eval(
        L, "return tostring(mod.sub.up()) .. ' ' .. tostring(rawequal(package.loaded['mod.sub'], mod.sub))");
    compat_openlib(L, "solo", NULL);
    compat_eval(
        L, "return tostring(solo.mark) .. ' ' .. tostring(rawequal(package.loaded.solo, solo)) .. ' ' .. "
           "solo.f()");
    /* Here package.loaded knows the table but no global does; it gets the functions, and no global
       is made. */
    compat_eval(L, "package.loaded.elsewhere = {mark = 'loaded'}; return 'preloaded'");
    compat_openlib(L, "elsewhere", NULL);
    compat_eval(L, "return tostring(elsewhere) .. ' ' .. package.loaded.elsewhere.mark .. ' ' .. "
                   "package.loaded.elsewhere.f()");

    top = lua_gettop(L);
    lua_pushcfunction(L, compat_open_blocked);
    if (lua_pcall(L, 0, 1, 0) != 0)
        compat_line(lua_tostring(L, -1));
    else
        compat_line("no error");
    lua_settop(L, top);
    compat_eval(L, "return type(blocked) .. ' ' .. tostring(package.loaded['blocked.x'])");

    /* No name: the functions go into the table below the upvalues. */
    lua_newtable(L);
    lua_pushstring(L, "u3");
    luaL_openlib(L, NULL, compat_funcs, 1);
    lua_setglobal(L, "plainlib");
    compat_eval(L, "return plainlib.up() .. ' ' .. plainlib.f()");
    {
        char buf[64];
        /* luaL_openlib drops the upvalue and lua_setglobal takes the table, so a level stack
           prints "stack 0". */
        snprintf(buf, sizeof buf, "stack %d", lua_gettop(L) - top);
        compat_line(buf);
    }
}
