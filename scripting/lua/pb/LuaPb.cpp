/*
 * Offers protobuf to Lua scripts by run-time reflection: descriptor sets are merged into a
 * registry of types, and scripts then list types and fields, read enums, and set defaults and
 * hooks by name. A load is all or nothing: a fresh pool is built from old and new files together
 * and replaces the loaded one only when it is complete. Clearing a single type or field only hides
 * it, while a full clear empties the registry. Descriptors die with their pool, so loads and full
 * clears are refused while a conversion is busy, and iterators keep names or copied rows instead
 * of pointers.
 */
#include "scripting/lua/pb/LuaPb.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "scripting/lua/pb/LuaPbGuard.h"
#include "scripting/lua/pb/LuaPbState.h"
#include "scripting/lua/pb/PbWire.h"

#include "lauxlib.h"
#include "lua.h"

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/descriptor_database.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn::luapb
{

// libprotobuf writes its complaints to standard error by default; they belong in the log.
void pbLogToEngine(gpb::LogLevel level, const char* file, int line, const std::string& message)
{
    if (level >= gpb::LOGLEVEL_ERROR)
        AXLOGW("{}protobuf ({}:{}): {}\n", file, line, message);
    else
        AXLOGI("{}protobuf ({}:{}): {}\n", file, line, message);
}

// The result is the count of pushed values, so a caller can return it directly; asFalse picks
// false or nil as the first value, the message is the second.
int pbFail(lua_State* L, bool asFalse, const std::string& message)
{
    if (asFalse)
        lua_pushboolean(L, 0);
    else
        lua_pushnil(L);
    lua_pushlstring(L, message.data(), message.size());
    return 2;
}

// Replaces the loaded types by `candidate` when every file of it builds; otherwise keeps
// the loaded ones and gives the first error.
bool pbRebuild(PbRegistry& registry, std::map<std::string, gpb::FileDescriptorProto> candidate,
               std::string& error)
{
    auto database = std::make_unique<gpb::SimpleDescriptorDatabase>();
    for (const auto& [name, file] : candidate)
    {
        // Files are keyed by name, so a file loaded again has already replaced its older copy and
        // cannot clash with it here.
        if (!database->Add(file))
        {
            error = fmt::format("{}: a symbol of it is defined by another loaded file", name);
            return false;
        }
    }
    auto errors = std::make_unique<PbBuildErrors>();
    auto pool = std::make_unique<gpb::DescriptorPool>(database.get(), errors.get());
    for (const auto& entry : candidate)
    {
        // A pool over a database builds a file only when asked for it; asking for each one brings
        // out the errors before anything is replaced.
        if (pool->FindFileByName(entry.first) == nullptr)
        {
            error = errors->first.empty() ? fmt::format("{}: does not build", entry.first) : errors->first;
            return false;
        }
    }
    // From here on nothing can be refused. The new pool holds plain pointers to the database and
    // the error collector, which stay valid because moving a unique_ptr leaves its object in
    // place.
    registry.reset();
    registry.files = std::move(candidate);
    registry.database = std::move(database);
    registry.errors = std::move(errors);
    registry.pool = std::move(pool);
    registry.factory = std::make_unique<gpb::DynamicMessageFactory>(registry.pool.get());
    return true;
}

// Gives every singular scalar field of a proto3 message presence, as `optional` would.
void pbAddPresence(gpb::DescriptorProto& message)
{
    for (gpb::DescriptorProto& nested : *message.mutable_nested_type())
        pbAddPresence(nested);
    // A map entry must keep its bare key and value fields; an added oneof would make the file fail
    // to build.
    if (message.options().map_entry())
        return;
    for (gpb::FieldDescriptorProto& field : *message.mutable_field())
    {
        // Repeated fields cannot carry presence, and message fields and oneof members have it
        // already. A field declared optional in proto3 is skipped too, since it comes with a oneof
        // of its own.
        if (field.label() != gpb::FieldDescriptorProto::LABEL_OPTIONAL || field.has_oneof_index() ||
            field.type() == gpb::FieldDescriptorProto::TYPE_MESSAGE ||
            field.type() == gpb::FieldDescriptorProto::TYPE_GROUP)
            continue;
        // A synthetic oneof has to follow the declared ones, so it is appended, and the size
        // before the append is its index. With two oneofs declared, field hp gets index 2 and the
        // third oneof is named _hp.
        field.set_proto3_optional(true);
        field.set_oneof_index(message.oneof_decl_size());
        message.add_oneof_decl()->set_name("_" + field.name());
    }
}

// The message type of the presence pool of the same name, made on first use; the type itself
// when that pool cannot be built.
const gpb::Descriptor* pbWithPresence(PbRegistry& registry, const gpb::Descriptor* type)
{
    if (!registry.presencePool)
    {
        // This pool has no database behind it, so BuildFile finds imports only among the files
        // built into it earlier.
        auto pool = std::make_unique<gpb::DescriptorPool>();
        // Imports first: build each file after the files it depends on.
        std::set<std::string> built;
        std::function<bool(const std::string&, int)> build = [&](const std::string& name, int depth)
        {
            if (built.count(name) != 0)
                return true;
            const auto file = registry.files.find(name);
            // The depth limit ends an import cycle, which would otherwise recurse without end; an
            // import that is not loaded fails the same way.
            if (file == registry.files.end() || depth > 64)
                return false;
            for (const std::string& dependency : file->second.dependency())
                if (!build(dependency, depth + 1))
                    return false;
            // Only the copy is changed, so registry.files keeps the schema as loaded. Files of
            // another syntax are built as they are.
            gpb::FileDescriptorProto copy = file->second;
            if (copy.syntax() == "proto3")
                for (gpb::DescriptorProto& message : *copy.mutable_message_type())
                    pbAddPresence(message);
            if (pool->BuildFile(copy) == nullptr)
                return false;
            built.insert(name);
            return true;
        };
        for (const auto& entry : registry.files)
            if (!build(entry.first, 0))
            {
                AXLOGW("{}pb.encode: encode_default_values: {} does not build with presence; defaults are "
                       "left out\n",
                       entry.first);
                // Nothing has been stored in the registry yet, so the next call tries again from
                // the start.
                return type;
            }
        registry.presencePool = std::move(pool);
        registry.presenceFactory = std::make_unique<gpb::DynamicMessageFactory>(registry.presencePool.get());
    }
    // Descriptors of the two pools are separate objects, so the counterpart is looked up by full
    // name; fields of one must not be used with messages of the other.
    const gpb::Descriptor* withPresence = registry.presencePool->FindMessageTypeByName(type->full_name());
    return withPresence ? withPresence : type;
}

// Calls `visit` with the full name, base name and kind of every message and enum of a file,
// nested ones too.
template <typename Visit>
void pbVisitMessage(const gpb::Descriptor* type, Visit& visit)
{
    // A type comes before the types nested in it, map entries included: message Bag with a map
    // field items yields Bag, then Bag.ItemsEntry as a map.
    visit(type->full_name(), type->name(), type->options().map_entry() ? "map" : "message");
    for (int i = 0; i < type->nested_type_count(); ++i)
        pbVisitMessage(type->nested_type(i), visit);
    for (int i = 0; i < type->enum_type_count(); ++i)
        visit(type->enum_type(i)->full_name(), type->enum_type(i)->name(), "enum");
}

template <typename Visit>
void pbVisitFile(const gpb::FileDescriptor* file, Visit visit)
{
    for (int i = 0; i < file->message_type_count(); ++i)
        pbVisitMessage(file->message_type(i), visit);
    for (int i = 0; i < file->enum_type_count(); ++i)
        visit(file->enum_type(i)->full_name(), file->enum_type(i)->name(), "enum");
}

// Merges a descriptor set into the registry. state is the stack index of what pbStatePush left,
// and what opens each error text. Failure gives false and a message, with the loaded types
// untouched; success gives true and the byte count plus one, the position after the last byte: 120
// bytes give 121.
int pbLoadBytes(lua_State* L, PbRegistry& registry, int state, std::string_view bytes, const char* what)
{
    // A hook or finaliser that loads during a conversion would free the types in use.
    if (registry.busy)
        return pbFail(L, true, fmt::format("{}: the loaded types are in use by a conversion", what));
    gpb::FileDescriptorSet set;
    // ParseFromArray takes an int length, so larger input is refused before the cast.
    if (bytes.size() > static_cast<size_t>(INT_MAX) ||
        !set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
        return pbFail(L, true, fmt::format("{}: the bytes are no descriptor set", what));
    if (set.file_size() == 0)
        return pbFail(L, true, fmt::format("{}: the descriptor set holds no file", what));
    auto candidate = registry.files;
    for (const auto& file : set.file())
        candidate[file.name()] = file;
    std::string error;
    // The candidate is moved away here, so the loop below takes the names from set; its lookups
    // succeed because pbRebuild has already built each of these files.
    if (!pbRebuild(registry, std::move(candidate), error))
        return pbFail(L, true, fmt::format("{}: {}", what, error));
    // Types loaded again are no longer cleared.
    for (const auto& file : set.file())
        pbVisitFile(registry.pool->FindFileByName(file.name()),
                    [&registry](const std::string& name, const std::string&, const char*)
                    {
                        registry.hiddenTypes.erase(name);
                        registry.hiddenFields.erase(name);
                    });
    pbStoreReset(L, state, true);
    lua_pushboolean(L, 1);
    lua_pushinteger(L, static_cast<lua_Integer>(bytes.size()) + 1);
    return 2;
}

int pbLoad(lua_State* L)
{
    lua_settop(L, 1); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    std::string_view bytes;
    if (!vorn::pb::toData(L, 1, bytes))
        return pbFail(
            L, true,
            fmt::format("pb.load: expected the descriptor set's bytes, got {}", luaL_typename(L, 1)));
    return pbLoadBytes(L, registry, lua_gettop(L), bytes, "pb.load");
}

int pbLoadFile(lua_State* L)
{
    lua_settop(L, 1); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    if (lua_type(L, 1) != LUA_TSTRING)
        return pbFail(L, true, fmt::format("pb.loadfile: expected a file name, got {}", luaL_typename(L, 1)));
    const char* name = lua_tostring(L, 1);
    ax::Data data = ax::FileUtils::getInstance()->getDataFromFile(name);
    if (data.isNull())
        return pbFail(L, true, fmt::format("pb.loadfile: {}: no such file or an empty one", name));
    // The view points into data, which lives until this function returns.
    return pbLoadBytes(L, registry, lua_gettop(L),
                       {reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize())},
                       fmt::format("pb.loadfile: {}", name).c_str());
}

// pb.clear() drops every type, default and hook; pb.clear(type) one type; pb.clear(type,
// field) one field, by name or number.
int pbClear(lua_State* L)
{
    lua_settop(L, 2); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    if (lua_isnoneornil(L, 1))
    {
        if (registry.busy)
            return 0; // a conversion is using the types; a finaliser cannot take them away
        registry.reset();
        registry.files.clear();
        registry.hiddenTypes.clear();
        registry.hiddenFields.clear();
        pbStoreReset(L, state, false);
        return 0;
    }
    const char* name = luaL_checkstring(L, 1);
    const gpb::Descriptor* message = registry.find(name);
    const gpb::EnumDescriptor* enumType = message ? nullptr : registry.findEnum(name);
    // An unknown name is no error: nothing changes and nothing is returned.
    if (message == nullptr && enumType == nullptr)
        return 0;
    const std::string& full = message ? message->full_name() : enumType->full_name();
    if (lua_isnoneornil(L, 2))
    {
        // The type stays in the pool, since descriptors cannot be removed from it one by one; its
        // name in hiddenTypes marks it as cleared until a file defining it is loaded again.
        registry.hiddenTypes.insert(full);
        // These entries are really removed, so the defaults and both hooks do not come back when
        // the type is loaded again.
        for (const char* store : {kPbStoreDefaults, kPbStoreHooks, kPbStoreEncodeHooks})
        {
            pbStore(L, state, store);
            lua_pushlstring(L, full.data(), full.size());
            lua_pushnil(L);
            lua_rawset(L, -3);
            lua_pop(L, 1);
        }
    }
    else if (message != nullptr)
    {
        // Clamping precedes the cast to int, so an outsized number cannot wrap into a valid one:
        // 4294967297 becomes 2147483647, not 1. Both ends of the range lie outside the legal field
        // numbers, so a negative or huge number finds no field.
        const gpb::FieldDescriptor* field =
            lua_type(L, 2) == LUA_TNUMBER ? message->FindFieldByNumber(static_cast<int>(
                                                std::clamp<lua_Integer>(lua_tointeger(L, 2), 0, INT_MAX)))
                                          : message->FindFieldByName(luaL_checkstring(L, 2));
        if (field != nullptr)
            registry.hiddenFields[full].insert(field->name());
    }
    pbStoreReset(L, state, true);
    return 0;
}

// Pushes the hook of `typeName` from the store table `store` of the state at `state`; false
// (and nothing pushed) when there is none.
bool pbPushHook(lua_State* L, int state, const char* store, const std::string& typeName)
{
    // Removing the store table from under the value leaves one new slot, or none after the pop, so
    // callers can count on the stack height.
    pbStore(L, state, store);
    lua_pushlstring(L, typeName.data(), typeName.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isfunction(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

// Reads the type name from argument 1 and reports failure through error with a null result, so the
// caller chooses how to fail. Only a real string is accepted; a number is refused.
const gpb::Descriptor* pbType(lua_State* L, PbRegistry& registry, const char* function, std::string& error)
{
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        error = fmt::format("{}: expected a message type name, got {}", function, luaL_typename(L, 1));
        return nullptr;
    }
    const gpb::Descriptor* type = registry.find(lua_tostring(L, 1));
    if (type == nullptr)
        error = fmt::format("{}: unknown message type \"{}\"", function, lua_tostring(L, 1));
    return type;
}

// Raises a Lua error for an unknown type instead of returning null, so callers need no check of
// their own.
const gpb::Descriptor* pbCheckType(lua_State* L, const PbRegistry& registry, int index)
{
    const char* name = luaL_checkstring(L, index);
    const gpb::Descriptor* type = registry.find(name);
    if (type == nullptr)
        luaL_error(L, "type '%s' does not exists", name);
    return type;
}

// Lists the visible fields in ascending number order, whatever the declaration order: a = 3, b = 1
// gives b, a. The pointers belong to the loaded pool and must not be kept past a load or a full
// clear.
std::vector<const gpb::FieldDescriptor*> pbFieldsByNumber(const PbRegistry& registry,
                                                          const gpb::Descriptor* type)
{
    std::vector<const gpb::FieldDescriptor*> fields;
    for (int i = 0; i < type->field_count(); ++i)
        if (registry.visible(type->field(i)))
            fields.push_back(type->field(i));
    std::sort(fields.begin(), fields.end(),
              [](const gpb::FieldDescriptor* a, const gpb::FieldDescriptor* b)
              { return a->number() < b->number(); });
    return fields;
}

// Names go to Lua with a leading dot, as descriptors write absolute type names: game.Item becomes
// .game.Item.
void pbPushTypeName(lua_State* L, const std::string& fullName)
{
    lua_pushfstring(L, ".%s", fullName.c_str());
}

// Iterator step over the rows made by pbTypes: upvalue 1 is the row table, upvalue 2 the number of
// the last row given. Past the last row the read finds no table, and returning nothing ends the
// for loop.
int pbTypesNext(lua_State* L)
{
    const lua_Integer at = lua_tointeger(L, lua_upvalueindex(2)) + 1;
    if (lua_rawgeti(L, lua_upvalueindex(1), at) != LUA_TTABLE)
        return 0;
    lua_pushinteger(L, at);
    lua_replace(L, lua_upvalueindex(2));
    const int row = lua_gettop(L);
    for (int i = 1; i <= 3; ++i)
        lua_rawgeti(L, row, i);
    return 3;
}

// pb.types() -> an iterator of name, base name and kind of every loaded type.
int pbTypes(lua_State* L)
{
    PbRegistry& registry = pbStatePush(L);
    // The rows are collected up front, so a script may load or clear types inside the loop without
    // disturbing it; the list shows the types as they were at the call.
    lua_newtable(L);
    const int rows = lua_gettop(L);
    lua_Integer count = 0;
    for (const auto& entry : registry.files)
    {
        const gpb::FileDescriptor* file =
            registry.pool ? registry.pool->FindFileByName(entry.first) : nullptr;
        if (file == nullptr)
            continue;
        pbVisitFile(file,
                    [&](const std::string& name, const std::string& base, const char* kind)
                    {
                        if (registry.hiddenTypes.count(name) != 0)
                            return;
                        lua_createtable(L, 3, 0);
                        pbPushTypeName(L, name);
                        lua_rawseti(L, -2, 1);
                        lua_pushlstring(L, base.data(), base.size());
                        lua_rawseti(L, -2, 2);
                        lua_pushstring(L, kind);
                        lua_rawseti(L, -2, 3);
                        lua_rawseti(L, rows, ++count);
                    });
    }
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, vorn::pb::pbGuarded<pbTypesNext>, 2);
    return 1;
}

// pb.type(name) -> full name, base name, kind; nothing for an unknown type.
int pbTypeInfo(lua_State* L)
{
    lua_settop(L, 1); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const char* name = luaL_checkstring(L, 1);
    if (const gpb::Descriptor* type = registry.find(name))
    {
        pbPushTypeName(L, type->full_name());
        lua_pushlstring(L, type->name().data(), type->name().size());
        lua_pushstring(L, type->options().map_entry() ? "map" : "message");
        return 3;
    }
    if (const gpb::EnumDescriptor* type = registry.findEnum(name))
    {
        pbPushTypeName(L, type->full_name());
        lua_pushlstring(L, type->name().data(), type->name().size());
        lua_pushstring(L, "enum");
        return 3;
    }
    return 0;
}

// name, number, type, default, label[, oneof name, oneof index]
int pbPushField(lua_State* L, const gpb::FieldDescriptor* field)
{
    lua_pushlstring(L, field->name().data(), field->name().size());
    lua_pushinteger(L, field->number());
    if (field->message_type() != nullptr)
        pbPushTypeName(L, field->message_type()->full_name());
    else if (field->enum_type() != nullptr)
        pbPushTypeName(L, field->enum_type()->full_name());
    else
        lua_pushstring(L, field->type_name());
    // Copying into a proto gives the default as schema text whatever the field's type, so an int32
    // default of 10 reaches Lua as the string 10. Only an explicit default counts; otherwise nil
    // fills the slot so that later results keep their place.
    if (field->has_default_value())
    {
        gpb::FieldDescriptorProto proto;
        field->CopyTo(&proto);
        lua_pushlstring(L, proto.default_value().data(), proto.default_value().size());
    }
    else
        lua_pushnil(L);
    // Packed is tested before repeated because a packed field is also repeated.
    lua_pushstring(L, field->is_packed()     ? "packed"
                      : field->is_repeated() ? "repeated"
                      : field->is_required() ? "required"
                                             : "optional");
    // real_containing_oneof passes over the oneof that a proto3 optional field gets implicitly, so
    // such a field returns five values, and a member of a declared oneof seven.
    const gpb::OneofDescriptor* oneof = field->real_containing_oneof();
    if (oneof == nullptr)
        return 5;
    lua_pushlstring(L, oneof->name().data(), oneof->name().size());
    lua_pushinteger(L, oneof->index());
    return 7;
}

const gpb::FieldDescriptor* pbFindField(lua_State* L, const PbRegistry& registry, const gpb::Descriptor* type,
                                        int index)
{
    const gpb::FieldDescriptor* field = nullptr;
    if (lua_type(L, index) == LUA_TNUMBER)
    {
        // A float without an integer value reads as 0 and is refused with the negatives; the upper
        // bound has to be tested before the cast narrows the number.
        const lua_Integer number = lua_tointeger(L, index);
        if (number > 0 && number <= INT_MAX)
            field = type->FindFieldByNumber(static_cast<int>(number));
    }
    else
        field = type->FindFieldByName(luaL_checkstring(L, index));
    return field != nullptr && registry.visible(field) ? field : nullptr;
}

// pb.field(type, name | number) -> the field's facts; nothing when either is unknown.
int pbField(lua_State* L)
{
    lua_settop(L, 2); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const gpb::Descriptor* type = registry.find(luaL_checkstring(L, 1));
    const gpb::FieldDescriptor* field = type ? pbFindField(L, registry, type, 2) : nullptr;
    return field ? pbPushField(L, field) : 0;
}

int pbFieldsNext(lua_State* L)
{
    PbRegistry& registry = pbStatePush(L);
    // The type is looked up by name at each step, as a load or clear in the loop body may have
    // freed the descriptor; a type that is gone ends the iteration.
    const gpb::Descriptor* type = registry.find(lua_tostring(L, lua_upvalueindex(1)));
    // Upvalue 2 holds the zero-based index to try next. With field 0 hidden and field 1 visible,
    // the first call skips 0, returns field 1 and stores 2.
    for (lua_Integer at = lua_tointeger(L, lua_upvalueindex(2)); type != nullptr && at < type->field_count();
         ++at)
    {
        if (!registry.visible(type->field(static_cast<int>(at))))
            continue;
        lua_pushinteger(L, at + 1);
        lua_replace(L, lua_upvalueindex(2));
        return pbPushField(L, type->field(static_cast<int>(at)));
    }
    return 0;
}

// pb.fields(type) -> an iterator of pb.field's results, in declaration order.
int pbFields(lua_State* L)
{
    // A numeric argument is turned into a string in place, so the iterator can rely on its upvalue
    // being one. Whether the type exists is left to the iterator: an unknown name gives an empty
    // loop.
    luaL_checkstring(L, 1);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, vorn::pb::pbGuarded<pbFieldsNext>, 2);
    return 1;
}

// One row of pb.typefmt's table. What id means depends on the row: 5 is the field type int32 but
// also the wire type 32bit.
struct PbTypeFormat
{
    const char* name;
    const char* format;
    int id;
};

// Field types by name (with their descriptor numbers), then the wire types.
constexpr PbTypeFormat kPbTypeFormats[] = {
    {"double", "F", 1},  {"float", "f", 2},   {"int64", "I", 3},     {"uint64", "U", 4},
    {"int32", "i", 5},   {"fixed64", "X", 6}, {"fixed32", "x", 7},   {"bool", "b", 8},
    {"string", "t", 9},  {"group", "g", 10},  {"message", "S", 11},  {"bytes", "s", 12},
    {"uint32", "u", 13}, {"enum", "v", 14},   {"sfixed32", "y", 15}, {"sfixed64", "Y", 16},
    {"sint32", "j", 17}, {"sint64", "J", 18}, {"varint", "v", 0},    {"64bit", "q", 1},
    {"32bit", "d", 5},   {"gstart", "!", 3},  {"gend", "!", 4},
};

// pb.typefmt(name) -> format letter and id of a type or wire-type name; of a letter, the
// name it stands for; "message" for a loaded message type; "!" for anything else.
int pbTypeFormat(lua_State* L)
{
    lua_settop(L, 1); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    size_t size = 0;
    const char* name = luaL_checklstring(L, 1, &size);
    // A single character is tried as a format letter before anything else. The letter v belongs to
    // both enum and varint; the wire rows are searched first, so it gives varint and 0.
    if (size == 1)
    {
        // The wire letters name their wire type; the others their field type.
        for (const char* wire : {"varint", "64bit", "32bit"})
            for (const PbTypeFormat& entry : kPbTypeFormats)
                if (std::string_view(entry.name) == wire && *entry.format == *name)
                {
                    lua_pushstring(L, entry.name);
                    lua_pushinteger(L, entry.id);
                    return 2;
                }
        // The ! is left out because gstart and gend share it, so it cannot name one of them.
        for (const PbTypeFormat& entry : kPbTypeFormats)
            if (*entry.format == *name && *name != '!')
            {
                lua_pushstring(L, entry.name);
                lua_pushinteger(L, entry.id);
                return 2;
            }
    }
    // Built-in names win over loaded types of the same name. The comparison uses the full length,
    // so a name with an embedded zero byte does not match.
    for (const PbTypeFormat& entry : kPbTypeFormats)
        if (std::string_view(entry.name) == std::string_view(name, size))
        {
            lua_pushstring(L, entry.format);
            lua_pushinteger(L, entry.id);
            return 2;
        }
    if (registry.find(name) != nullptr)
    {
        lua_pushstring(L, "message");
        lua_pushinteger(L, 11);
        return 2;
    }
    if (registry.findEnum(name) != nullptr)
    {
        lua_pushstring(L, "v");
        lua_pushinteger(L, 14);
        return 2;
    }
    lua_pushstring(L, "!");
    lua_pushinteger(L, -1);
    return 2;
}

// pb.enum(type, name | number) -> number | name; nothing when unknown. Each enum's two-way
// table is made on first use, keyed by the name as given, and handed to the Lua front (see
// kPbEnumLua), so that later lookups are two table reads in Lua.
int pbEnum(lua_State* L)
{
    lua_settop(L, 2); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    luaL_checkstring(L, 1);
    pbStore(L, state, kPbStoreEnums);
    lua_pushvalue(L, 1);
    if (lua_rawget(L, -2) == LUA_TNIL)
    {
        lua_pop(L, 1);
        const gpb::EnumDescriptor* type = registry.findEnum(lua_tostring(L, 1));
        // An unknown name is cached as false, so asking again does not search the registry; false
        // is no table and ends the call below with no result.
        if (type == nullptr)
            lua_pushboolean(L, 0);
        else
        {
            // Names and numbers share one table: string keys give numbers, integer keys give
            // names. With RED = 1 and its alias CRIMSON = 1, both names give 1, while 1 gives RED.
            lua_createtable(L, type->value_count(), type->value_count());
            for (int i = 0; i < type->value_count(); ++i)
            {
                const gpb::EnumValueDescriptor* value = type->value(i);
                lua_pushlstring(L, value->name().data(), value->name().size());
                lua_pushinteger(L, value->number());
                lua_rawset(L, -3);
                // The first name of a number wins, as the schema lists them.
                lua_pushinteger(L, value->number());
                if (lua_rawget(L, -2) == LUA_TNIL)
                {
                    lua_pop(L, 1);
                    lua_pushinteger(L, value->number());
                    lua_pushlstring(L, value->name().data(), value->name().size());
                    lua_rawset(L, -3);
                }
                else
                    lua_pop(L, 1);
            }
        }
        // Stored through a copy, which leaves the table itself on top for the code below; -4 is
        // the cache, under table, key and copy.
        lua_pushvalue(L, 1);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    if (!lua_istable(L, -1))
        return 0;
    if (registry.options.int64 == Int64Mode::Number &&
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbEnumFrontKey) == LUA_TTABLE)
    {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, -3);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    if (lua_isnoneornil(L, 2))
        return 0;
    lua_pushvalue(L, 2);
    const int kind = lua_rawget(L, -2);
    if (kind == LUA_TNIL)
        return 0;
    if (kind == LUA_TNUMBER && registry.options.int64 != Int64Mode::Number)
        vorn::pb::pushInteger(L, static_cast<uint64_t>(lua_tointeger(L, -1)), false);
    return 1;
}

// pb.defaults(type) -> the defaults table; pb.defaults(type, table | nil) sets or clears the
// one given and returns the one before. "*array" and "*map" are the metatables of decoded
// arrays and maps.
int pbDefaults(lua_State* L)
{
    // Counted before settop, which pads with nil: defaults(t) only reads, while defaults(t, nil)
    // clears.
    const bool set = lua_gettop(L) >= 2;
    lua_settop(L, 2); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    const char* name = luaL_checkstring(L, 1);
    // The two starred names are no message types, so they skip the type lookup and are stored
    // under that very text.
    const bool special = std::string_view(name) == "*array" || std::string_view(name) == "*map";
    const gpb::Descriptor* type = special ? nullptr : registry.find(name);
    if (!special && type == nullptr)
        luaL_error(L, "type '%s' does not exists", name);
    if (set)
        luaL_argexpected(L, lua_istable(L, 2) || lua_isnil(L, 2), 2, "table");
    if (!set && !special)
    {
        pbPushDefaults(L, registry, state, type);
        return 1;
    }
    pbStore(L, state, kPbStoreDefaults);
    const int store = lua_gettop(L);
    if (special)
        lua_pushstring(L, name);
    else
        lua_pushlstring(L, type->full_name().data(), type->full_name().size());
    const int key = lua_gettop(L);
    // The value to return is pushed before the new one is written; the other way round the caller
    // would get back its own table.
    if (special)
    {
        lua_pushvalue(L, key);
        lua_rawget(L, store);
    }
    else
        pbPushDefaults(L, registry, state, type);
    if (set)
    {
        lua_pushvalue(L, key);
        lua_pushvalue(L, 2);
        lua_rawset(L, store);
        pbStoreReset(L, state, true);
    }
    return 1;
}

// pb.hook / pb.encode_hook (type[, function | nil]) -> the hook before.
int pbSetHook(lua_State* L, const char* store)
{
    const bool set = lua_gettop(L) >= 2;
    lua_settop(L, 2); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    const char* name = luaL_checkstring(L, 1);
    const gpb::Descriptor* message = registry.find(name);
    const gpb::EnumDescriptor* enumType = message ? nullptr : registry.findEnum(name);
    luaL_argcheck(L, message != nullptr || enumType != nullptr, 1, "type not found");
    if (set)
        luaL_argcheck(L, lua_isfunction(L, 2) || lua_isnil(L, 2), 2, "function expected");
    // Keyed by the descriptor's full name, so that each spelling the lookup accepts reaches the
    // same entry.
    const std::string& full = message ? message->full_name() : enumType->full_name();
    pbStore(L, state, store);
    lua_pushlstring(L, full.data(), full.size());
    lua_rawget(L, -2);
    // The old hook stays on the stack as the result; the new one is written past it, with the
    // store table at -4.
    if (set)
    {
        lua_pushlstring(L, full.data(), full.size());
        lua_pushvalue(L, 2);
        lua_rawset(L, -4);
    }
    return 1;
}

int pbHook(lua_State* L)
{
    return pbSetHook(L, kPbStoreHooks);
}

int pbEncodeHook(lua_State* L)
{
    return pbSetHook(L, kPbStoreEncodeHooks);
}

} // namespace vorn::luapb

int luaopen_pb(lua_State* L)
{
    using namespace vorn::luapb;
    using vorn::pb::pbGuarded;

    // The protobuf log handler is global to the process; the static installs it once, however many
    // Lua states open the library.
    static const bool logInstalled = (gpb::SetLogHandler(pbLogToEngine), true);
    (void)logInstalled;

    static const luaL_Reg functions[] = {{"load", pbGuarded<pbLoad>},
                                         {"loadfile", pbGuarded<pbLoadFile>},
                                         {"clear", pbGuarded<pbClear>},
                                         {"encode", pbGuarded<pbEncode>},
                                         {"decode", pbGuarded<pbDecode>},
                                         {"pack", pbGuarded<pbPack>},
                                         {"unpack", pbGuarded<pbUnpack>},
                                         {"types", pbGuarded<pbTypes>},
                                         {"type", pbGuarded<pbTypeInfo>},
                                         {"fields", pbGuarded<pbFields>},
                                         {"field", pbGuarded<pbField>},
                                         {"typefmt", pbGuarded<pbTypeFormat>},
                                         {"enum", pbGuarded<pbEnum>},
                                         {"defaults", pbGuarded<pbDefaults>},
                                         {"hook", pbGuarded<pbHook>},
                                         {"encode_hook", pbGuarded<pbEncodeHook>},
                                         {"option", pbGuarded<pbOption>},
                                         {"state", pbGuarded<pbState>},
                                         {"tohex", pbGuarded<vorn::pb::dataToHex>},
                                         {"fromhex", pbGuarded<vorn::pb::dataFromHex>},
                                         {"result", pbGuarded<vorn::pb::dataResult>},
                                         {nullptr, nullptr}};
    luaL_newlib(L, functions);
    // pb.enum: a Lua function over the front tables, falling back to C for what they lack.
    static const char kPbEnumLua[] = "local front, slow = ...\n"
                                     "return function(t, v)\n"
                                     "  local m = front[t]\n"
                                     "  if m then\n"
                                     "    local r = m[v]\n"
                                     "    if r ~= nil then return r end\n"
                                     "  end\n"
                                     "  return slow(t, v)\n"
                                     "end\n";
    // An existing front table is kept, so that after a second opening both pb.enum functions still
    // read the table that pbEnum fills.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbEnumFrontKey) != LUA_TTABLE)
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kPbEnumFrontKey);
    }
    // The chunk takes the front table and the C function as its two arguments and returns the Lua
    // function that closes over them. A missing type name passes through: reading a table at nil
    // gives nil, so the C function is called and raises the argument error.
    if (luaL_loadbuffer(L, kPbEnumLua, sizeof kPbEnumLua - 1, "=pb.enum") == LUA_OK)
    {
        lua_insert(L, -2);
        lua_pushcfunction(L, vorn::pb::pbGuarded<pbEnum>);
        lua_call(L, 2, 1);
        lua_setfield(L, -2, "enum");
    }
    else
        lua_pop(L, 2); // cannot happen for this text; pb.enum stays the C function
    return 1;
}
