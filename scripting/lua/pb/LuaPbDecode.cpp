// pb.decode and pb.unpack: wire bytes to messages and Lua tables, with the defaults and
// hooks the options ask for.

#include "scripting/lua/pb/LuaPbState.h"

#include "lauxlib.h"
#include "lua.h"

#include <fmt/format.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::luapb
{

// The integer value of an integer or enum field, with its signedness.
void pbPushFieldInteger(lua_State* L, const gpb::FieldDescriptor* field, uint64_t value)
{
    const auto kind = field->cpp_type();
    vorn::pb::pushInteger(L, value,
                          kind == gpb::FieldDescriptor::CPPTYPE_INT32 ||
                              kind == gpb::FieldDescriptor::CPPTYPE_INT64 ||
                              kind == gpb::FieldDescriptor::CPPTYPE_ENUM);
}

void pbPushEnumValue(lua_State* L, const PbRegistry& registry, const gpb::EnumDescriptor* type, int number)
{
    const gpb::EnumValueDescriptor* named =
        registry.options.enumAsValue ? nullptr : type->FindValueByNumber(number);
    if (named != nullptr)
        lua_pushlstring(L, named->name().data(), named->name().size());
    else
        lua_pushinteger(L, number);
}

// The default of a singular field that is no message.
void pbPushFieldDefault(lua_State* L, const PbRegistry& registry, const gpb::FieldDescriptor* field)
{
    switch (field->cpp_type())
    {
    case gpb::FieldDescriptor::CPPTYPE_INT32:
        pbPushFieldInteger(L, field,
                           static_cast<uint64_t>(static_cast<int64_t>(field->default_value_int32())));
        return;
    case gpb::FieldDescriptor::CPPTYPE_INT64:
        pbPushFieldInteger(L, field, static_cast<uint64_t>(field->default_value_int64()));
        return;
    case gpb::FieldDescriptor::CPPTYPE_UINT32:
        pbPushFieldInteger(L, field, field->default_value_uint32());
        return;
    case gpb::FieldDescriptor::CPPTYPE_UINT64:
        pbPushFieldInteger(L, field, field->default_value_uint64());
        return;
    case gpb::FieldDescriptor::CPPTYPE_DOUBLE:
        lua_pushnumber(L, field->default_value_double());
        return;
    case gpb::FieldDescriptor::CPPTYPE_FLOAT:
        lua_pushnumber(L, field->default_value_float());
        return;
    case gpb::FieldDescriptor::CPPTYPE_BOOL:
        lua_pushboolean(L, field->default_value_bool());
        return;
    case gpb::FieldDescriptor::CPPTYPE_STRING:
        lua_pushlstring(L, field->default_value_string().data(), field->default_value_string().size());
        return;
    case gpb::FieldDescriptor::CPPTYPE_ENUM:
        pbPushEnumValue(L, registry, field->enum_type(), field->default_value_enum()->number());
        return;
    case gpb::FieldDescriptor::CPPTYPE_MESSAGE:
        break;
    }
    lua_pushnil(L);
}

// Pushes the defaults of `type`: the table given to pb.defaults, or one made from the schema
// (every singular field that is no message and no oneof member) and kept until the types or
// options change.
void pbPushDefaults(lua_State* L, const PbRegistry& registry, int state, const gpb::Descriptor* type)
{
    const std::string& name = type->full_name();
    for (const char* store : {kPbStoreDefaults, kPbStoreBuilt})
    {
        pbStore(L, state, store);
        lua_pushlstring(L, name.data(), name.size());
        if (lua_rawget(L, -2) == LUA_TTABLE)
        {
            lua_remove(L, -2);
            return;
        }
        lua_pop(L, 1);
        if (store == kPbStoreBuilt)
            break;
        lua_pop(L, 1);
    }
    // The built table is on the stack.
    lua_createtable(L, 0, type->field_count());
    for (int i = 0; i < type->field_count(); ++i)
    {
        const gpb::FieldDescriptor* field = type->field(i);
        if (field->is_repeated() || field->cpp_type() == gpb::FieldDescriptor::CPPTYPE_MESSAGE ||
            field->real_containing_oneof() != nullptr || !registry.visible(field))
            continue;
        lua_pushlstring(L, field->name().data(), field->name().size());
        pbPushFieldDefault(L, registry, field);
        lua_rawset(L, -3);
    }
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

// Message to table: the fields present on the wire become keys; the options add defaults,
// empty arrays, empty messages, metatables and hooks.
class PbDecoder
{
public:
    // Pushes the metatables of decoded arrays and maps; `state` is the state's stack index.
    PbDecoder(lua_State* L, const PbRegistry& registry, int state) : _L(L), _registry(registry), _state(state)
    {
        pbStore(L, state, kPbStoreDefaults);
        lua_getfield(L, -1, "*array");
        lua_getfield(L, -2, "*map");
        lua_remove(L, -3);
        _mapMeta = lua_gettop(L);
        _arrayMeta = _mapMeta - 1;
    }

    // Pushes the table of `message`, or fills the table at `into` and pushes it; false when a
    // hook raised (error() says how).
    bool push(const gpb::Message& message, int into = 0)
    {
        luaL_checkstack(_L, 8, "pb.decode");
        const gpb::Descriptor* type = message.GetDescriptor();
        const gpb::Reflection* r = message.GetReflection();
        std::vector<const gpb::FieldDescriptor*> fields;
        r->ListFields(message, &fields);
        if (into != 0)
            lua_pushvalue(_L, into);
        else
            lua_createtable(_L, 0, static_cast<int>(fields.size()));
        const int table = lua_gettop(_L);
        const PbOptions& options = _registry.options;
        if (options.defaults == PbDefaults::Use)
        {
            pbPushDefaults(_L, _registry, _state, type);
            lua_pushnil(_L);
            while (lua_next(_L, -2) != 0)
            {
                lua_pushvalue(_L, -2);
                lua_insert(_L, -2);
                lua_rawset(_L, table);
            }
            lua_pop(_L, 1);
        }
        _types.push_back(type);
        for (const gpb::FieldDescriptor* field : fields)
        {
            if (!_registry.visible(field))
                continue;
            lua_pushlstring(_L, field->name().data(), field->name().size());
            if (field->is_map())
            {
                const int count = r->FieldSize(message, field);
                newArray(0, count, _mapMeta);
                const gpb::FieldDescriptor* keyField = field->message_type()->map_key();
                const gpb::FieldDescriptor* valueField = field->message_type()->map_value();
                for (int i = 0; i < count; ++i)
                {
                    const gpb::Message& entry = r->GetRepeatedMessage(message, field, i);
                    if (!pushValue(entry, keyField, -1) || !pushValue(entry, valueField, -1))
                        return false;
                    lua_rawset(_L, -3);
                }
            }
            else if (field->is_repeated())
            {
                const int count = r->FieldSize(message, field);
                newArray(count, 0, _arrayMeta);
                for (int i = 0; i < count; ++i)
                {
                    if (!pushValue(message, field, i))
                        return false;
                    lua_rawseti(_L, -2, i + 1);
                }
            }
            else if (!pushValue(message, field, -1))
                return false;
            lua_rawset(_L, table);
        }
        if (options.decodeDefaultArray || options.decodeDefaultMessage)
            fillAbsent(type, table);
        _types.pop_back();
        if (options.defaults == PbDefaults::Metatable)
        {
            pushMetatable(type);
            lua_setmetatable(_L, table);
        }
        return hook(type->full_name());
    }

    const std::string& error() const { return _error; }

private:
    void newArray(int count, int records, int meta)
    {
        lua_createtable(_L, count, records);
        if (lua_istable(_L, meta))
        {
            lua_pushvalue(_L, meta);
            lua_setmetatable(_L, -2);
        }
    }

    // Empty arrays and maps for absent repeated fields, default tables for absent messages
    // (not for a type already being filled: a recursive type would never end).
    bool fillAbsent(const gpb::Descriptor* type, int table)
    {
        for (int i = 0; i < type->field_count(); ++i)
        {
            const gpb::FieldDescriptor* field = type->field(i);
            const bool array = field->is_repeated() && _registry.options.decodeDefaultArray;
            const bool message = !field->is_repeated() && field->real_containing_oneof() == nullptr &&
                                 field->cpp_type() == gpb::FieldDescriptor::CPPTYPE_MESSAGE &&
                                 _registry.options.decodeDefaultMessage;
            if ((!array && !message) || !_registry.visible(field))
                continue;
            lua_pushlstring(_L, field->name().data(), field->name().size());
            if (lua_rawget(_L, table) != LUA_TNIL)
            {
                lua_pop(_L, 1);
                continue;
            }
            lua_pop(_L, 1);
            const gpb::Descriptor* child = field->message_type();
            if (message)
            {
                bool open = false;
                for (const gpb::Descriptor* filling : _types)
                    open = open || filling == child;
                if (open)
                    continue;
            }
            lua_pushlstring(_L, field->name().data(), field->name().size());
            if (array)
                newArray(0, 0, field->is_map() ? _mapMeta : _arrayMeta);
            else if (!push(*prototype(child)))
                return false;
            lua_rawset(_L, table);
        }
        return true;
    }

    const gpb::Message* prototype(const gpb::Descriptor* type) const
    {
        return _registry.factory->GetPrototype(type);
    }

    // {__index = defaults} of the type, made once.
    void pushMetatable(const gpb::Descriptor* type)
    {
        const std::string& name = type->full_name();
        pbStore(_L, _state, kPbStoreMeta);
        lua_pushlstring(_L, name.data(), name.size());
        if (lua_rawget(_L, -2) != LUA_TTABLE)
        {
            lua_pop(_L, 1);
            lua_createtable(_L, 0, 1);
            pbPushDefaults(_L, _registry, _state, type);
            lua_setfield(_L, -2, "__index");
            lua_pushlstring(_L, name.data(), name.size());
            lua_pushvalue(_L, -2);
            lua_rawset(_L, -4);
        }
        lua_remove(_L, -2);
    }

    // Runs the decode hook of `typeName` on the value on top; a result other than nil
    // replaces it.
    bool hook(const std::string& typeName)
    {
        if (!_registry.options.hooks)
            return true;
        if (!pbPushHook(_L, _state, kPbStoreHooks, typeName))
            return true;
        lua_pushvalue(_L, -2);
        if (lua_pcall(_L, 1, 1, 0) != LUA_OK)
        {
            const char* message = lua_tostring(_L, -1);
            if (_error.empty())
                _error = fmt::format("{}: the hook failed: {}", typeName, message ? message : "?");
            return false;
        }
        if (lua_isnil(_L, -1))
            lua_pop(_L, 1);
        else
            lua_replace(_L, -2);
        return true;
    }

    // The singular value, or element `at` of a repeated field.
    bool pushValue(const gpb::Message& message, const gpb::FieldDescriptor* field, int at)
    {
        const gpb::Reflection* r = message.GetReflection();
        const bool one = at < 0;
        switch (field->cpp_type())
        {
        case gpb::FieldDescriptor::CPPTYPE_INT32:
            pbPushFieldInteger(
                _L, field,
                static_cast<uint64_t>(static_cast<int64_t>(one ? r->GetInt32(message, field)
                                                               : r->GetRepeatedInt32(message, field, at))));
            return true;
        case gpb::FieldDescriptor::CPPTYPE_UINT32:
            pbPushFieldInteger(_L, field,
                               one ? r->GetUInt32(message, field) : r->GetRepeatedUInt32(message, field, at));
            return true;
        case gpb::FieldDescriptor::CPPTYPE_INT64:
            pbPushFieldInteger(_L, field,
                               static_cast<uint64_t>(one ? r->GetInt64(message, field)
                                                         : r->GetRepeatedInt64(message, field, at)));
            return true;
        case gpb::FieldDescriptor::CPPTYPE_UINT64:
            pbPushFieldInteger(_L, field,
                               one ? r->GetUInt64(message, field) : r->GetRepeatedUInt64(message, field, at));
            return true;
        case gpb::FieldDescriptor::CPPTYPE_DOUBLE:
            lua_pushnumber(_L, one ? r->GetDouble(message, field) : r->GetRepeatedDouble(message, field, at));
            return true;
        case gpb::FieldDescriptor::CPPTYPE_FLOAT:
            lua_pushnumber(_L, one ? r->GetFloat(message, field) : r->GetRepeatedFloat(message, field, at));
            return true;
        case gpb::FieldDescriptor::CPPTYPE_BOOL:
            lua_pushboolean(_L, one ? r->GetBool(message, field) : r->GetRepeatedBool(message, field, at));
            return true;
        case gpb::FieldDescriptor::CPPTYPE_STRING:
        {
            std::string scratch;
            const std::string& text = one ? r->GetStringReference(message, field, &scratch)
                                          : r->GetRepeatedStringReference(message, field, at, &scratch);
            lua_pushlstring(_L, text.data(), text.size());
            return true;
        }
        case gpb::FieldDescriptor::CPPTYPE_ENUM:
            pbPushEnumValue(_L, _registry, field->enum_type(),
                            one ? r->GetEnumValue(message, field)
                                : r->GetRepeatedEnumValue(message, field, at));
            return hook(field->enum_type()->full_name());
        case gpb::FieldDescriptor::CPPTYPE_MESSAGE:
            return push(one ? r->GetMessage(message, field) : r->GetRepeatedMessage(message, field, at));
        }
        lua_pushnil(_L);
        return true;
    }

    lua_State* _L;
    const PbRegistry& _registry;
    int _state;
    int _arrayMeta = 0;
    int _mapMeta = 0;
    std::vector<const gpb::Descriptor*> _types;
    std::string _error;
};

// Parses `data` as `type` and pushes its table (into the table at `into` when nonzero);
// false with `error` set otherwise.
bool pbDecodeTo(lua_State* L, PbRegistry& registry, int state, const gpb::Descriptor* type,
                std::string_view data, int into, const char* function, std::string& error)
{
    PbScratch scratch(registry, type, false);
    gpb::Message* message = scratch.get();
    if (data.size() > static_cast<size_t>(INT_MAX) ||
        !message->ParsePartialFromArray(data.data(), static_cast<int>(data.size())))
    {
        error = fmt::format("{}: {}: the bytes are no message of this type", function, type->full_name());
        return false;
    }
    if (!message->IsInitialized())
    {
        error = fmt::format("{}: {}: required fields missing: {}", function, type->full_name(),
                            message->InitializationErrorString());
        return false;
    }
    PbDecoder decoder(L, registry, state);
    if (decoder.push(*message, into))
        return true;
    error = fmt::format("{}: {}", function, decoder.error());
    return false;
}

// pb.decode(type[, data[, table]]) -> table; no data is the empty message.
int pbDecode(lua_State* L)
{
    lua_settop(L, 3); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    std::string error;
    const gpb::Descriptor* type = pbType(L, registry, "pb.decode", error);
    if (type == nullptr)
        return pbFail(L, false, error);
    std::string_view data;
    if (!lua_isnoneornil(L, 2) && !vorn::pb::toData(L, 2, data))
        return pbFail(L, false,
                      fmt::format("pb.decode: {}: expected the wire bytes as a string, got {}",
                                  type->full_name(), luaL_typename(L, 2)));
    if (!lua_isnoneornil(L, 3) && !lua_istable(L, 3))
        return pbFail(L, false,
                      fmt::format("pb.decode: {}: expected a table to decode into, got {}", type->full_name(),
                                  luaL_typename(L, 3)));
    if (!pbDecodeTo(L, registry, state, type, data, lua_istable(L, 3) ? 3 : 0, "pb.decode", error))
        return pbFail(L, false, error);
    return 1;
}

// pb.unpack(type, data) -> one value per field in field-number order.
int pbUnpack(lua_State* L)
{
    lua_settop(L, 2); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    const gpb::Descriptor* type = pbCheckType(L, registry, 1);
    const std::string_view data = vorn::pb::checkData(L, 2);
    std::string error;
    if (!pbDecodeTo(L, registry, state, type, data, 0, "pb.unpack", error))
        luaL_error(L, "%s", error.c_str());
    const int table = lua_gettop(L);
    const auto fields = pbFieldsByNumber(registry, type);
    luaL_checkstack(L, static_cast<int>(std::min<size_t>(fields.size(), INT_MAX / 2)), "too many fields");
    for (const gpb::FieldDescriptor* field : fields)
    {
        lua_pushlstring(L, field->name().data(), field->name().size());
        lua_gettable(L, table);
    }
    return static_cast<int>(fields.size());
}

} // namespace vorn::luapb
