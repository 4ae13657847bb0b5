#pragma once

// What the files of the binding runtime share: the registry keys, and the steps of the box
// core (axlua.cpp) that registration (axlua_module.cpp) and the conversions and pushes
// (axlua_values.cpp, axluafix.cpp) take. Only those files include it.

#include "scripting/lua/axlua.h"

#include <cstring>

// Registry keys of the runtime.
#define AXLUA_OPENED "axlua_opened"
#define AXLUA_VALUE_ROOT "axlua_value_root"
#define AXLUA_UBOX "axlua_ubox"
// The set of every box table (the registry's and one per root class), for drops by address.
#define AXLUA_UBOXES "axlua_uboxes"
#define AXLUA_SUPER "axlua_super"
#define AXLUA_GC "axlua_gc"
#define AXLUA_GC_EVENT "axlua_gc_event"
#define AXLUA_COMMONCLASS "axlua_commonclass"
// Each class's peer metatable by class metatable.
#define AXLUA_PEER_CLASSES "axlua_peer_classes"

// The engine objects' script ids: address and Lua type by id, and handler functions by id.
#define AXLUAFIX_REFID_PTR_MAPPING "axluafix_refid_ptr_mapping"
#define AXLUAFIX_REFID_TYPE_MAPPING "axluafix_refid_type_mapping"
#define AXLUAFIX_REFID_FUNCTION_MAPPING "axluafix_refid_function_mapping"

namespace vorn::axlua
{

// Light keys of the registry (axlua.cpp says what each holds).
extern char peerOfKey;
extern char indexEventKey;
extern char pendingEventKey;
extern char classesKey;
extern char plainClassesKey;
extern char readersKey;

// "const " followed by at most the first 120 characters of the type name.
struct ConstName
{
    explicit ConstName(const char* type)
    {
        std::strcpy(text, "const ");
        std::strncat(text, type ? type : "", 120);
    }
    char text[128];
};

// Registry and classes.
void pushRegistryEntry(lua_State* L, const char* key);
void toClassMetatable(lua_State* L);
void resetSupersByClass(lua_State* L);
bool isClassMetatable(lua_State* L, int index);
bool chainIsPlain(lua_State* L, int mt);
void settleAllClasses(lua_State* L);
void mirrorEvent(lua_State* L, int mt);
bool newClassMetatable(lua_State* L, const char* name);
void mapSuper(lua_State* L, const char* name, const char* base);
void mapInheritance(lua_State* L, const char* name, const char* base);
bool metatableHasSuper(lua_State* L, int mtIndex, const char* type);
bool classIsA(lua_State* L, int cls, int typeMt);
bool metatableIsA(lua_State* L, int mtIndex, const char* type);

// Boxes and arguments.
void matchPeer(lua_State* L, int box, bool hasPeer);
bool readBox(lua_State* L, int index, void** object);
bool pushTableInstance(lua_State* L, int lo);
bool absent(lua_State* L, int lo);
void fillError(axlua_Error* err, int lo, int array, const char* type);
bool isUserType(lua_State* L, int lo, const char* type);
bool isUserTable(lua_State* L, int lo, const char* type);
bool pushPeer(lua_State* L, int box);
void pushWeakTable(lua_State* L);
void pushBoxTable(lua_State* L, int mtIndex);
bool isEngineObjectBox(lua_State* L, int box);

// The class events that axlua_open stores in the registry.
int classIndexEvent(lua_State* L);
int classGcEvent(lua_State* L);

// The script module "axlua".
int bndType(lua_State* L);
int bndTakeOwnership(lua_State* L);
int bndReleaseOwnership(lua_State* L);
int bndCast(lua_State* L);
int bndIsNull(lua_State* L);
int bndInherit(lua_State* L);
int bndSetPeer(lua_State* L);
int bndGetPeer(lua_State* L);
int bndGetCFunction(lua_State* L);
int bndIsKindOf(lua_State* L);

// Pushes the script-id mapping table under key, creating it when a state was never opened
// for it (axluafix.cpp).
void pushMapping(lua_State* L, const char* key);

} // namespace vorn::axlua
