// pb.encode and pb.pack: Lua tables to messages and wire bytes.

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

// Table to message. Tables are read raw: no metamethod runs during a conversion.
class PbEncoder
{
public:
    // `state`: the stack index of the state whose hooks apply.
    PbEncoder(lua_State* L, const PbRegistry& registry, int state) : _L(L), _registry(registry), _state(state)
    {
    }

    // The table at `index` into `message`, through the type's encode hook when one is set.
    bool fillHooked(gpb::Message* message, int index, int depth)
    {
        // The hook for the outermost type runs here; nested messages and enums get theirs in
        // setValueAt, once per value.
        bool pushed = false;
        const int value = hooked(message->GetDescriptor()->full_name(), index, pushed);
        if (value == 0)
            return false;
        if (!lua_istable(_L, value))
        {
            if (pushed)
                lua_pop(_L, 1);
            return fail(fmt::format("{}: the encode hook gave {}, not a table",
                                    message->GetDescriptor()->full_name(), luaL_typename(_L, value)));
        }
        // fill leaves the stack as it found it on failure as well as on success, so after it one
        // pop is enough to drop the hook's result.
        const bool ok = fill(message, value, depth);
        if (pushed)
            lua_pop(_L, 1);
        return ok;
    }

    // Walks the fields of the type rather than the keys of the table, so a key that names no field
    // is ignored without an error. `index` must be absolute, because values are pushed while it is
    // still in use. Within a oneof, the member declared last wins if the table holds several, as
    // setting one clears the others.
    bool fill(gpb::Message* message, int index, int depth)
    {
        const gpb::Descriptor* type = message->GetDescriptor();
        // Each nesting level reserves its own slots: the field's value, a map's key and value, a
        // hook with its argument, and the copy made for text all sit on the stack of that level.
        if (!lua_checkstack(_L, 8))
            return fail(fmt::format("{}: out of Lua stack", type->full_name()));
        // Tables are known by address. The address cannot be reused while it is on the path, since
        // the table stays on the stack until its own fill returns, even when a hook has just
        // created it.
        _path.push_back(lua_topointer(_L, index));
        for (int i = 0; i < type->field_count(); ++i)
        {
            const gpb::FieldDescriptor* field = type->field(i);
            // A hidden field is passed over even when the table has a value for it.
            if (!_registry.visible(field))
                continue;
            lua_pushlstring(_L, field->name().data(), field->name().size());
            lua_rawget(_L, index);
            bool ok = true;
            // An absent key and a nil are the same here: the field stays unset. An explicit false,
            // 0 or empty string still goes through setValue.
            if (!lua_isnil(_L, -1))
            {
                const int value = lua_gettop(_L);
                // Maps are tested first because is_repeated() is also true for a map field.
                if (field->is_map())
                    ok = fillMap(message, field, value, depth);
                else if (field->is_repeated())
                    ok = fillRepeated(message, field, value, depth);
                else
                    ok = setValue(message, field, value, depth, false);
            }
            // The value is popped before the result is looked at, so the failing path leaves no
            // slot behind either.
            lua_pop(_L, 1);
            if (!ok)
                return false;
        }
        // Leaving the path here lets two sibling fields share one table; only a table inside
        // itself is refused. A failure skips this, as false then travels up through every caller
        // and ends the conversion.
        _path.pop_back();
        return true;
    }

    const std::string& error() const { return _error; }

private:
    // Keeps the first error, which is the one raised nearest to the bad value, and returns false
    // so that callers can fail and return in one statement.
    bool fail(std::string message)
    {
        if (_error.empty())
            _error = std::move(message);
        return false;
    }

    // Runs the encode hook of `typeName` on the value at `index`: gives the index of the value
    // to encode (the hook's result, pushed, or `index` itself), or 0 when the hook raised.
    int hooked(const std::string& typeName, int index, bool& pushed)
    {
        // `pushed` is true only when an extra slot holds the hook's result. A result of 0 can
        // stand for failure because it is never a valid stack index.
        pushed = false;
        if (!_registry.options.encodeHooks)
            return index;
        if (!pbPushHook(_L, _state, kPbStoreEncodeHooks, typeName))
            return index;
        lua_pushvalue(_L, index);
        if (lua_pcall(_L, 1, 1, 0) != LUA_OK)
        {
            // lua_tostring gives null for an error object that is neither a string nor a number,
            // hence the "?". The text belongs to Lua, so it is formatted before the pop.
            const char* message = lua_tostring(_L, -1);
            fail(fmt::format("{}: the encode hook failed: {}", typeName, message ? message : "?"));
            lua_pop(_L, 1);
            return 0;
        }
        // A hook that returns nothing, or nil, keeps the original value, so it may simply change
        // the table it was given in place.
        if (lua_isnil(_L, -1))
        {
            lua_pop(_L, 1);
            return index;
        }
        pushed = true;
        return lua_gettop(_L);
    }

    bool wrongKind(const gpb::FieldDescriptor* field, const char* expected, int index)
    {
        return fail(
            fmt::format("{}: expected {}, got {}", field->full_name(), expected, luaL_typename(_L, index)));
    }

    // Integers, integral floats, numeric text and the "#" forms that 64-bit results take in the
    // string modes, in whichever mode encodes them; text past 64 bits wraps.
    bool toInteger(const gpb::FieldDescriptor* field, int index, lua_Integer& out)
    {
        uint64_t value = 0;
        if (!vorn::pb::toInteger(_L, index, value))
            return wrongKind(field, "an integer", index);
        // The cast keeps the bits: 18446744073709551615 becomes -1. A 64-bit unsigned field casts
        // it back to the same value, while the 32-bit unsigned check refuses it as negative.
        out = static_cast<lua_Integer>(value);
        return true;
    }

    // Both bounds are inclusive and compared as 64-bit signed numbers: for a 32-bit unsigned field
    // 4294967295 passes, 4294967296 and -1 fail.
    bool toRange(const gpb::FieldDescriptor* field, lua_Integer value, lua_Integer low, lua_Integer high)
    {
        if (value >= low && value <= high)
            return true;
        return fail(
            fmt::format("{}: {} is out of the range of {}", field->full_name(), value, field->type_name()));
    }

    bool fillRepeated(gpb::Message* message, const gpb::FieldDescriptor* field, int index, int depth)
    {
        if (!lua_istable(_L, index))
            return wrongKind(field, "a table (an array)", index);
        // The raw length decides what is encoded: an empty table adds nothing, and keys outside
        // 1..count are ignored. With a hole the length may be any border, so {1, nil, 3} can count
        // 3, and element 2 is then reported instead of closing up the later elements.
        const lua_Unsigned count = lua_rawlen(_L, index);
        for (lua_Unsigned i = 1; i <= count; ++i)
        {
            lua_rawgeti(_L, index, static_cast<lua_Integer>(i));
            const bool ok =
                !lua_isnil(_L, -1)
                    ? setValue(message, field, lua_gettop(_L), depth, true)
                    : fail(fmt::format("{}: element {} of the array is nil", field->full_name(), i));
            lua_pop(_L, 1);
            if (!ok)
                return false;
        }
        return true;
    }

    bool fillMap(gpb::Message* message, const gpb::FieldDescriptor* field, int index, int depth)
    {
        if (!lua_istable(_L, index))
            return wrongKind(field, "a table (a map)", index);
        const gpb::Reflection* reflection = message->GetReflection();
        const gpb::FieldDescriptor* keyField = field->message_type()->map_key();
        const gpb::FieldDescriptor* valueField = field->message_type()->map_value();
        lua_pushnil(_L);
        while (lua_next(_L, index) != 0)
        {
            const int value = lua_gettop(_L);
            // A map is filled as a repeated field of entry messages, each with a singular key and
            // value, which is why `add` is false below. The parent message owns the entry.
            gpb::Message* entry =
                reflection->AddMessage(message, field, _registry.factoryOf(message->GetDescriptor()));
            // The depth is passed on unchanged, so an entry does not count as a nesting level; a
            // message held as the map's value does. setValue restores the top, leaving the key and
            // value where lua_next expects them.
            if (!setValue(entry, keyField, value - 1, depth, false) ||
                !setValue(entry, valueField, value, depth, false))
            {
                // Both the value and the key go when the walk stops early; on the normal path only
                // the value goes and the key stays to drive lua_next.
                lua_pop(_L, 2);
                return false;
            }
            lua_pop(_L, 1);
        }
        return true;
    }

    // One value into a singular field, or appended to a repeated one; what a hook pushed goes.
    bool setValue(gpb::Message* message, const gpb::FieldDescriptor* field, int index, int depth, bool add)
    {
        // Restoring the top covers every exit of setValueAt, which can therefore ignore `pushed`
        // and return with a hook's result still on the stack.
        const int top = lua_gettop(_L);
        const bool ok = setValueAt(message, field, index, depth, add);
        lua_settop(_L, top);
        return ok;
    }

    bool setValueAt(gpb::Message* message, const gpb::FieldDescriptor* field, int index, int depth, bool add)
    {
        const gpb::Reflection* r = message->GetReflection();
        lua_Integer integer = 0;
        switch (field->cpp_type())
        {
        case gpb::FieldDescriptor::CPPTYPE_INT32:
            if (!toInteger(field, index, integer) || !toRange(field, integer, INT32_MIN, INT32_MAX))
                return false;
            add ? r->AddInt32(message, field, static_cast<int32_t>(integer))
                : r->SetInt32(message, field, static_cast<int32_t>(integer));
            return true;
        case gpb::FieldDescriptor::CPPTYPE_UINT32:
            if (!toInteger(field, index, integer) || !toRange(field, integer, 0, UINT32_MAX))
                return false;
            add ? r->AddUInt32(message, field, static_cast<uint32_t>(integer))
                : r->SetUInt32(message, field, static_cast<uint32_t>(integer));
            return true;
        case gpb::FieldDescriptor::CPPTYPE_INT64:
            if (!toInteger(field, index, integer))
                return false;
            add ? r->AddInt64(message, field, integer) : r->SetInt64(message, field, integer);
            return true;
        case gpb::FieldDescriptor::CPPTYPE_UINT64:
            // Values above 2^63 - 1 travel as their two's-complement Lua integer.
            if (!toInteger(field, index, integer))
                return false;
            add ? r->AddUInt64(message, field, static_cast<uint64_t>(integer))
                : r->SetUInt64(message, field, static_cast<uint64_t>(integer));
            return true;
        case gpb::FieldDescriptor::CPPTYPE_DOUBLE:
        case gpb::FieldDescriptor::CPPTYPE_FLOAT:
        {
            int isNumber = 0;
            const int kind = lua_type(_L, index);
            // Numeric text is accepted, so "1.5" gives 1.5; other text leaves isNumber at 0 and is
            // refused.
            const lua_Number number =
                (kind == LUA_TNUMBER || kind == LUA_TSTRING) ? lua_tonumberx(_L, index, &isNumber) : 0;
            if (!isNumber)
                return wrongKind(field, "a number", index);
            if (field->cpp_type() == gpb::FieldDescriptor::CPPTYPE_DOUBLE)
                add ? r->AddDouble(message, field, number) : r->SetDouble(message, field, number);
            else
                add ? r->AddFloat(message, field, static_cast<float>(number))
                    : r->SetFloat(message, field, static_cast<float>(number));
            return true;
        }
        case gpb::FieldDescriptor::CPPTYPE_BOOL:
            // There is no conversion by truthiness: in Lua 0 and "" count as true, so a number or
            // string here is an error.
            if (lua_type(_L, index) != LUA_TBOOLEAN)
                return wrongKind(field, "a boolean", index);
            add ? r->AddBool(message, field, lua_toboolean(_L, index) != 0)
                : r->SetBool(message, field, lua_toboolean(_L, index) != 0);
            return true;
        case gpb::FieldDescriptor::CPPTYPE_STRING:
        {
            const int kind = lua_type(_L, index);
            if (kind != LUA_TSTRING && kind != LUA_TNUMBER)
                return wrongKind(field, "a string", index);
            // A number becomes text on a copy, so a map key under lua_next stays a number.
            lua_pushvalue(_L, index);
            size_t size = 0;
            const char* text = lua_tolstring(_L, -1, &size);
            // Copied with its length, so embedded zero bytes survive, and before the pop, since
            // the text belongs to the Lua value. Fields of type bytes take this path too.
            std::string value(text, size);
            lua_pop(_L, 1);
            add ? r->AddString(message, field, std::move(value))
                : r->SetString(message, field, std::move(value));
            return true;
        }
        case gpb::FieldDescriptor::CPPTYPE_ENUM:
        {
            const gpb::EnumDescriptor* type = field->enum_type();
            bool pushed = false;
            index = hooked(type->full_name(), index, pushed);
            if (index == 0)
                return false;
            // Any string is looked up as a value name, so the text "1" is refused here although an
            // integer field would take it. A number is checked only against the 32-bit range, not
            // against the values the enum declares.
            if (lua_type(_L, index) == LUA_TSTRING)
            {
                const gpb::EnumValueDescriptor* named = type->FindValueByName(lua_tostring(_L, index));
                if (named == nullptr)
                    return fail(fmt::format("{}: {} has no value named \"{}\"", field->full_name(),
                                            type->full_name(), lua_tostring(_L, index)));
                integer = named->number();
            }
            else if (!toInteger(field, index, integer) || !toRange(field, integer, INT32_MIN, INT32_MAX))
                return false;
            add ? r->AddEnumValue(message, field, static_cast<int>(integer))
                : r->SetEnumValue(message, field, static_cast<int>(integer));
            return true;
        }
        case gpb::FieldDescriptor::CPPTYPE_MESSAGE:
        {
            bool pushed = false;
            index = hooked(field->message_type()->full_name(), index, pushed);
            if (index == 0)
                return false;
            if (!lua_istable(_L, index))
                return wrongKind(
                    field, fmt::format("a table for {}", field->message_type()->full_name()).c_str(), index);
            // The outermost table has depth 1. If the limit were 3, a table, its child and its
            // grandchild would pass, and a message field inside the grandchild would fail. This
            // also ends hooks that return a fresh table every time, which the path check below
            // cannot recognise.
            if (depth >= kPbMaxDepth)
                return fail(
                    fmt::format("{}: tables nested deeper than {} levels", field->full_name(), kPbMaxDepth));
            // Compares the table after its hook, because that is the one fill would open.
            const void* table = lua_topointer(_L, index);
            for (const void* open : _path)
                if (open == table)
                    return fail(fmt::format("{}: the table holds itself", field->full_name()));
            gpb::MessageFactory* factory = _registry.factoryOf(message->GetDescriptor());
            // The parent message owns the child in both cases, so a failure further down needs no
            // cleanup here.
            gpb::Message* child =
                add ? r->AddMessage(message, field, factory) : r->MutableMessage(message, field, factory);
            return fill(child, index, depth + 1);
        }
        }
        return fail(fmt::format("{}: a field of an unknown kind", field->full_name()));
    }

    lua_State* _L;
    const PbRegistry& _registry;
    int _state;
    // Addresses of the tables now being filled, outermost first.
    std::vector<const void*> _path;
    std::string _error;
};

// Serialises `message`, map entries sorted by key so that equal tables give equal bytes.
bool pbSerialise(const gpb::Message& message, std::string& bytes)
{
    // The stream appends to `bytes`. Both streams may hold spare room at its end until they are
    // destroyed, the coded one first, so `bytes` is final only once this function has returned.
    gpb::io::StringOutputStream stream(&bytes);
    gpb::io::CodedOutputStream output(&stream);
    output.SetSerializationDeterministic(true);
    return message.SerializeToCodedStream(&output);
}

// pb.encode(type, table[, buffer]) -> bytes, or the buffer with the bytes appended.
int pbEncode(lua_State* L)
{
    lua_settop(L, 3); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    std::string error;
    const gpb::Descriptor* type = pbType(L, registry, "pb.encode", error);
    if (type == nullptr)
        return pbFail(L, false, error);
    if (!lua_istable(L, 2))
        return pbFail(
            L, false,
            fmt::format("pb.encode: {}: expected a table, got {}", type->full_name(), luaL_typename(L, 2)));
    vorn::pb::Buffer* buffer = vorn::pb::testBuffer(L, 3);
    // Must come before the scratch message is made: the message, the hook name and the field names
    // that fill reads all come from the descriptor chosen here.
    if (registry.options.encodeDefaults)
        type = pbWithPresence(registry, type);
    PbScratch scratch(registry, type, true);
    PbEncoder encoder(L, registry, state);
    if (!encoder.fillHooked(scratch.get(), 2, 1))
        return pbFail(L, false, "pb.encode: " + encoder.error());
    // Serialising expects every required field to be set, so a gap is reported here by name first.
    if (!scratch.get()->IsInitialized())
        return pbFail(L, false,
                      fmt::format("pb.encode: {}: required fields missing: {}", type->full_name(),
                                  scratch.get()->InitializationErrorString()));
    std::string bytes;
    if (!pbSerialise(*scratch.get(), bytes))
        return pbFail(L, false,
                      fmt::format("pb.encode: {}: the message does not serialise", type->full_name()));
    if (buffer != nullptr)
    {
        // The buffer is touched only after everything has succeeded, so a failed encode leaves its
        // contents as they were.
        buffer->bytes.append(bytes);
        lua_pushvalue(L, 3);
        return 1;
    }
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

// pb.pack(type[, buffer], v1, ...): the values of the fields in field-number order, nil for
// none. Raises where pb.encode returns nil.
int pbPack(lua_State* L)
{
    // The real argument count is kept from before the padding. It bounds the loop below, which
    // must not run on into the padding or the state pushed above the arguments.
    const int top = lua_gettop(L);
    if (top < 2)
        lua_settop(L, 2); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    const gpb::Descriptor* type = pbCheckType(L, registry, 1);
    vorn::pb::Buffer* buffer = vorn::pb::testBuffer(L, 2);
    // A buffer in second place shifts the values by one; anything else there is already v1.
    const int first = buffer ? 3 : 2;
    const auto fields = pbFieldsByNumber(registry, type);
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    const int table = lua_gettop(L);
    // pb.pack(type, 7, nil, "x") has top 4 and first 2, so the three lowest-numbered fields take
    // slots 2, 3 and 4, and the nil leaves the second unset. Missing values leave their fields
    // unset, and surplus values are ignored.
    for (size_t i = 0; i < fields.size() && first + static_cast<int>(i) <= top; ++i)
    {
        lua_pushlstring(L, fields[i]->name().data(), fields[i]->name().size());
        lua_pushvalue(L, first + static_cast<int>(i));
        lua_rawset(L, table);
    }
    std::string bytes;
    // The table was keyed with the field names of the type as it was before this swap, and fill
    // looks them up by the names of the new one, so both must agree on names.
    if (registry.options.encodeDefaults)
        type = pbWithPresence(registry, type);
    {
        PbScratch scratch(registry, type, true);
        PbEncoder encoder(L, registry, state);
        // The values go through the same path as pb.encode, so the type's encode hook sees a table
        // keyed by field name, not the positional arguments.
        if (!encoder.fillHooked(scratch.get(), table, 1))
            luaL_error(L, "pb.pack: %s", encoder.error().c_str());
        if (!scratch.get()->IsInitialized())
            luaL_error(L, "pb.pack: %s: required fields missing: %s", type->full_name().c_str(),
                       scratch.get()->InitializationErrorString().c_str());
        if (!pbSerialise(*scratch.get(), bytes))
            luaL_error(L, "pb.pack: %s: the message does not serialise", type->full_name().c_str());
    }
    if (buffer != nullptr)
    {
        buffer->bytes.append(bytes);
        lua_pushvalue(L, 3);
        return 1;
    }
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

} // namespace vorn::luapb
