#pragma once

// The binding tables of a module as the generator read them, for the tests that compare
// them with the registered state and with the module's published class list.

#include <cstddef>

namespace axbind
{

enum class Kind
{
    Member,
    Static,
    Constructor,
};

struct MethodInfo
{
    const char* luaName;
    const char* function;
    // The name that the count texts show ("ax.Node:addChild").
    const char* message;
    Kind kind;
    bool overloaded;
    // Hand-written body under scripting/bindings/custom.
    bool custom;
    // The count the count text reports, and the longest form's (-1 for custom rows).
    int reportedCount;
    int longestForm;
    // The forms in try order, as the table wrote them ("(ax.Node, int) | (ax.Node)").
    const char* forms;
    // The Lua type an object result names when no module's table binds it (the row pushes
    // nil), else null.
    const char* unboundResult;
};

struct ClassInfo
{
    const char* luaType;
    const char* shortName;
    // "" for none.
    const char* luaBase;
    // "" while the class has no engine class.
    const char* native;
    // "autorelease", "lua" or "".
    const char* newKind;
    bool plain;
    size_t methodCount;
    // methodCount entries, then an entry with a null luaName.
    const MethodInfo* methods;
    bool sweep;
};

struct EnumInfo
{
    const char* luaType;
    const char* shortName;
    const char* native;
    size_t constantCount;
    // constantCount names in registration order, and the native enumerators' values.
    const char* const* names;
    const double* values;
};

struct ModuleInfo
{
    const char* luaNamespace;
    const ClassInfo* classes;
    size_t classCount;
    // "ax.Object:release" and the like: rows with process-wide effects; null-terminated.
    const char* const* outOfSweep;
    // The enumeration tables in registration order (they precede the classes), then an
    // entry with a null luaType.
    const EnumInfo* enums;
    size_t enumCount;
};

} // namespace axbind

const axbind::ModuleInfo& axbind_manifest_ax_base();
const axbind::ModuleInfo& axbind_manifest_ax_ui();
const axbind::ModuleInfo& axbind_manifest_ax_audioengine();
const axbind::ModuleInfo& axbind_manifest_ax_backend();
const axbind::ModuleInfo& axbind_manifest_ax_extension();
const axbind::ModuleInfo& axbind_manifest_ax_studio();
const axbind::ModuleInfo& axbind_manifest_ax_csloader();
