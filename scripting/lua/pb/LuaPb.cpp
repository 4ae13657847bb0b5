#include "scripting/lua/pb/LuaPb.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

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

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace gpb = google::protobuf;

namespace
{

// Deeper tables are refused by encode; the parser refuses deeper wire data by itself.
constexpr int kPbMaxDepth = 100;

// Collects the first build error of a descriptor set.
class PbBuildErrors : public gpb::DescriptorPool::ErrorCollector
{
public:
    void AddError(const std::string& filename, const std::string& elementName, const gpb::Message*,
                  ErrorLocation, const std::string& message) override
    {
        if (first.empty())
            first = fmt::format("{}: {}: {}", filename, elementName, message);
    }
    std::string first;
};

// The loaded types of one Lua state: every file of the descriptor sets loaded so far, the
// pool built over them and the factory of their dynamic messages.
struct PbRegistry
{
    std::map<std::string, gpb::FileDescriptorProto> files;
    std::unique_ptr<gpb::SimpleDescriptorDatabase> database;
    std::unique_ptr<PbBuildErrors> errors;
    std::unique_ptr<gpb::DescriptorPool> pool;
    std::unique_ptr<gpb::DynamicMessageFactory> factory;
    // One reusable message per type for encode and decode; a nested call (a finaliser
    // that runs pb during a conversion) gets a message of its own.
    std::unordered_map<const gpb::Descriptor*, std::unique_ptr<gpb::Message>> scratch;
    bool busy = false;

    void reset()
    {
        scratch.clear();
        factory.reset();
        pool.reset();
        errors.reset();
        database.reset();
    }

    const gpb::Descriptor* find(const char* name) const
    {
        return pool ? pool->FindMessageTypeByName(name) : nullptr;
    }

    std::unique_ptr<gpb::Message> fresh(const gpb::Descriptor* type)
    {
        return std::unique_ptr<gpb::Message>(factory->GetPrototype(type)->New());
    }
};

const char* const kPbRegistryMeta = "pb.registry";

PbRegistry* pbRegistry(lua_State* L)
{
    return static_cast<PbRegistry*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int pbRegistryGc(lua_State* L)
{
    static_cast<PbRegistry*>(lua_touserdata(L, 1))->~PbRegistry();
    return 0;
}

// libprotobuf writes its complaints to standard error by default; they belong in the log.
void pbLogToEngine(gpb::LogLevel level, const char* file, int line, const std::string& message)
{
    if (level >= gpb::LOGLEVEL_ERROR)
        AXLOGW("{}protobuf ({}:{}): {}\n", file, line, message);
    else
        AXLOGI("{}protobuf ({}:{}): {}\n", file, line, message);
}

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
        if (pool->FindFileByName(entry.first) == nullptr)
        {
            error = errors->first.empty() ? fmt::format("{}: does not build", entry.first) : errors->first;
            return false;
        }
    }
    registry.reset();
    registry.files = std::move(candidate);
    registry.database = std::move(database);
    registry.errors = std::move(errors);
    registry.pool = std::move(pool);
    registry.factory = std::make_unique<gpb::DynamicMessageFactory>(registry.pool.get());
    return true;
}

int pbLoadBytes(lua_State* L, PbRegistry& registry, const void* bytes, size_t size, const char* what)
{
    gpb::FileDescriptorSet set;
    if (size > static_cast<size_t>(INT_MAX) || !set.ParseFromArray(bytes, static_cast<int>(size)))
        return pbFail(L, true, fmt::format("{}: the bytes are no descriptor set", what));
    if (set.file_size() == 0)
        return pbFail(L, true, fmt::format("{}: the descriptor set holds no file", what));
    auto candidate = registry.files;
    for (const auto& file : set.file())
        candidate[file.name()] = file;
    std::string error;
    if (!pbRebuild(registry, std::move(candidate), error))
        return pbFail(L, true, fmt::format("{}: {}", what, error));
    lua_pushboolean(L, 1);
    return 1;
}

int pbLoad(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
        return pbFail(
            L, true,
            fmt::format("pb.load: expected the descriptor set's bytes, got {}", luaL_typename(L, 1)));
    size_t size = 0;
    const char* bytes = lua_tolstring(L, 1, &size);
    return pbLoadBytes(L, *pbRegistry(L), bytes, size, "pb.load");
}

int pbLoadFile(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
        return pbFail(L, true, fmt::format("pb.loadfile: expected a file name, got {}", luaL_typename(L, 1)));
    const char* name = lua_tostring(L, 1);
    ax::Data data = ax::FileUtils::getInstance()->getDataFromFile(name);
    if (data.isNull())
        return pbFail(L, true, fmt::format("pb.loadfile: {}: no such file or an empty one", name));
    return pbLoadBytes(L, *pbRegistry(L), data.getBytes(), data.getSize(),
                       fmt::format("pb.loadfile: {}", name).c_str());
}

int pbClear(lua_State* L)
{
    PbRegistry& registry = *pbRegistry(L);
    if (registry.busy)
        return 0; // a conversion is using the types; a finaliser cannot take them away
    registry.reset();
    registry.files.clear();
    return 0;
}

// Marks the registry busy for one conversion and hands out the message it works on: an
// empty one when `clear` is set (parsing clears by itself).
class PbScratch
{
public:
    PbScratch(PbRegistry& registry, const gpb::Descriptor* type, bool clear) : _registry(registry)
    {
        if (registry.busy)
        {
            _own = registry.fresh(type);
            _message = _own.get();
            return;
        }
        auto& slot = registry.scratch[type];
        if (!slot)
            slot = registry.fresh(type);
        _message = slot.get();
        if (clear)
            _message->Clear();
        registry.busy = true;
        _holds = true;
    }
    ~PbScratch()
    {
        if (_holds)
            _registry.busy = false;
    }
    PbScratch(const PbScratch&) = delete;
    PbScratch& operator=(const PbScratch&) = delete;
    gpb::Message* get() const { return _message; }

private:
    PbRegistry& _registry;
    std::unique_ptr<gpb::Message> _own;
    gpb::Message* _message = nullptr;
    bool _holds = false;
};

// Table to message. Tables are read raw: no metamethod runs during a conversion.
class PbEncoder
{
public:
    PbEncoder(lua_State* L, gpb::MessageFactory* factory) : _L(L), _factory(factory) {}

    bool fill(gpb::Message* message, int index, int depth)
    {
        const gpb::Descriptor* type = message->GetDescriptor();
        if (!lua_checkstack(_L, 8))
            return fail(fmt::format("{}: out of Lua stack", type->full_name()));
        _path.push_back(lua_topointer(_L, index));
        for (int i = 0; i < type->field_count(); ++i)
        {
            const gpb::FieldDescriptor* field = type->field(i);
            lua_pushlstring(_L, field->name().data(), field->name().size());
            lua_rawget(_L, index);
            bool ok = true;
            if (!lua_isnil(_L, -1))
            {
                const int value = lua_gettop(_L);
                if (field->is_map())
                    ok = fillMap(message, field, value, depth);
                else if (field->is_repeated())
                    ok = fillRepeated(message, field, value, depth);
                else
                    ok = setValue(message, field, value, depth, false);
            }
            lua_pop(_L, 1);
            if (!ok)
                return false;
        }
        _path.pop_back();
        return true;
    }

    const std::string& error() const { return _error; }

private:
    bool fail(std::string message)
    {
        if (_error.empty())
            _error = std::move(message);
        return false;
    }

    bool wrongKind(const gpb::FieldDescriptor* field, const char* expected, int index)
    {
        return fail(
            fmt::format("{}: expected {}, got {}", field->full_name(), expected, luaL_typename(_L, index)));
    }

    bool toInteger(const gpb::FieldDescriptor* field, int index, lua_Integer& out)
    {
        const int kind = lua_type(_L, index);
        int isNumber = 0;
        if (kind == LUA_TNUMBER || kind == LUA_TSTRING)
            out = lua_tointegerx(_L, index, &isNumber);
        return isNumber ? true : wrongKind(field, "an integer", index);
    }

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
            gpb::Message* entry = reflection->AddMessage(message, field, _factory);
            if (!setValue(entry, keyField, value - 1, depth, false) ||
                !setValue(entry, valueField, value, depth, false))
            {
                lua_pop(_L, 2);
                return false;
            }
            lua_pop(_L, 1);
        }
        return true;
    }

    // One value into a singular field, or appended to a repeated one.
    bool setValue(gpb::Message* message, const gpb::FieldDescriptor* field, int index, int depth, bool add)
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
            std::string value(text, size);
            lua_pop(_L, 1);
            add ? r->AddString(message, field, std::move(value))
                : r->SetString(message, field, std::move(value));
            return true;
        }
        case gpb::FieldDescriptor::CPPTYPE_ENUM:
        {
            const gpb::EnumDescriptor* type = field->enum_type();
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
            if (!lua_istable(_L, index))
                return wrongKind(
                    field, fmt::format("a table for {}", field->message_type()->full_name()).c_str(), index);
            if (depth >= kPbMaxDepth)
                return fail(
                    fmt::format("{}: tables nested deeper than {} levels", field->full_name(), kPbMaxDepth));
            const void* table = lua_topointer(_L, index);
            for (const void* open : _path)
                if (open == table)
                    return fail(fmt::format("{}: the table holds itself", field->full_name()));
            gpb::Message* child =
                add ? r->AddMessage(message, field, _factory) : r->MutableMessage(message, field, _factory);
            return fill(child, index, depth + 1);
        }
        }
        return fail(fmt::format("{}: a field of an unknown kind", field->full_name()));
    }

    lua_State* _L;
    gpb::MessageFactory* _factory;
    std::vector<const void*> _path;
    std::string _error;
};

// Message to table: only the fields present on the wire become keys.
class PbDecoder
{
public:
    explicit PbDecoder(lua_State* L) : _L(L) {}

    void push(const gpb::Message& message)
    {
        luaL_checkstack(_L, 8, "pb.decode");
        const gpb::Reflection* r = message.GetReflection();
        std::vector<const gpb::FieldDescriptor*> fields;
        r->ListFields(message, &fields);
        lua_createtable(_L, 0, static_cast<int>(fields.size()));
        for (const gpb::FieldDescriptor* field : fields)
        {
            if (field->is_map())
            {
                const int count = r->FieldSize(message, field);
                lua_createtable(_L, 0, count);
                const gpb::FieldDescriptor* keyField = field->message_type()->map_key();
                const gpb::FieldDescriptor* valueField = field->message_type()->map_value();
                for (int i = 0; i < count; ++i)
                {
                    const gpb::Message& entry = r->GetRepeatedMessage(message, field, i);
                    pushValue(entry, keyField, -1);
                    pushValue(entry, valueField, -1);
                    lua_rawset(_L, -3);
                }
            }
            else if (field->is_repeated())
            {
                const int count = r->FieldSize(message, field);
                lua_createtable(_L, count, 0);
                for (int i = 0; i < count; ++i)
                {
                    pushValue(message, field, i);
                    lua_rawseti(_L, -2, i + 1);
                }
            }
            else
                pushValue(message, field, -1);
            lua_setfield(_L, -2, field->name().c_str());
        }
    }

private:
    // The singular value, or element `at` of a repeated field.
    void pushValue(const gpb::Message& message, const gpb::FieldDescriptor* field, int at)
    {
        const gpb::Reflection* r = message.GetReflection();
        const bool one = at < 0;
        switch (field->cpp_type())
        {
        case gpb::FieldDescriptor::CPPTYPE_INT32:
            lua_pushinteger(_L, one ? r->GetInt32(message, field) : r->GetRepeatedInt32(message, field, at));
            return;
        case gpb::FieldDescriptor::CPPTYPE_UINT32:
            lua_pushinteger(_L,
                            one ? r->GetUInt32(message, field) : r->GetRepeatedUInt32(message, field, at));
            return;
        case gpb::FieldDescriptor::CPPTYPE_INT64:
            lua_pushinteger(_L, one ? r->GetInt64(message, field) : r->GetRepeatedInt64(message, field, at));
            return;
        case gpb::FieldDescriptor::CPPTYPE_UINT64:
            lua_pushinteger(_L, static_cast<lua_Integer>(one ? r->GetUInt64(message, field)
                                                             : r->GetRepeatedUInt64(message, field, at)));
            return;
        case gpb::FieldDescriptor::CPPTYPE_DOUBLE:
            lua_pushnumber(_L, one ? r->GetDouble(message, field) : r->GetRepeatedDouble(message, field, at));
            return;
        case gpb::FieldDescriptor::CPPTYPE_FLOAT:
            lua_pushnumber(_L, one ? r->GetFloat(message, field) : r->GetRepeatedFloat(message, field, at));
            return;
        case gpb::FieldDescriptor::CPPTYPE_BOOL:
            lua_pushboolean(_L, one ? r->GetBool(message, field) : r->GetRepeatedBool(message, field, at));
            return;
        case gpb::FieldDescriptor::CPPTYPE_STRING:
        {
            std::string scratch;
            const std::string& text = one ? r->GetStringReference(message, field, &scratch)
                                          : r->GetRepeatedStringReference(message, field, at, &scratch);
            lua_pushlstring(_L, text.data(), text.size());
            return;
        }
        case gpb::FieldDescriptor::CPPTYPE_ENUM:
        {
            const int number =
                one ? r->GetEnumValue(message, field) : r->GetRepeatedEnumValue(message, field, at);
            if (const gpb::EnumValueDescriptor* named = field->enum_type()->FindValueByNumber(number))
                lua_pushlstring(_L, named->name().data(), named->name().size());
            else
                lua_pushinteger(_L, number);
            return;
        }
        case gpb::FieldDescriptor::CPPTYPE_MESSAGE:
            push(one ? r->GetMessage(message, field) : r->GetRepeatedMessage(message, field, at));
            return;
        }
        lua_pushnil(_L);
    }

    lua_State* _L;
};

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

int pbEncode(lua_State* L)
{
    PbRegistry& registry = *pbRegistry(L);
    std::string error;
    const gpb::Descriptor* type = pbType(L, registry, "pb.encode", error);
    if (type == nullptr)
        return pbFail(L, false, error);
    if (!lua_istable(L, 2))
        return pbFail(
            L, false,
            fmt::format("pb.encode: {}: expected a table, got {}", type->full_name(), luaL_typename(L, 2)));
    PbScratch scratch(registry, type, true);
    PbEncoder encoder(L, registry.factory.get());
    if (!encoder.fill(scratch.get(), 2, 1))
        return pbFail(L, false, "pb.encode: " + encoder.error());
    if (!scratch.get()->IsInitialized())
        return pbFail(L, false,
                      fmt::format("pb.encode: {}: required fields missing: {}", type->full_name(),
                                  scratch.get()->InitializationErrorString()));
    // Deterministic output: map entries go out sorted by key.
    std::string bytes;
    {
        gpb::io::StringOutputStream stream(&bytes);
        gpb::io::CodedOutputStream output(&stream);
        output.SetSerializationDeterministic(true);
        if (!scratch.get()->SerializeToCodedStream(&output))
            return pbFail(L, false,
                          fmt::format("pb.encode: {}: the message does not serialise", type->full_name()));
    }
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

int pbDecode(lua_State* L)
{
    PbRegistry& registry = *pbRegistry(L);
    std::string error;
    const gpb::Descriptor* type = pbType(L, registry, "pb.decode", error);
    if (type == nullptr)
        return pbFail(L, false, error);
    if (lua_type(L, 2) != LUA_TSTRING)
        return pbFail(L, false,
                      fmt::format("pb.decode: {}: expected the wire bytes as a string, got {}",
                                  type->full_name(), luaL_typename(L, 2)));
    size_t size = 0;
    const char* bytes = lua_tolstring(L, 2, &size);
    PbScratch scratch(registry, type, false);
    gpb::Message* message = scratch.get();
    if (size > static_cast<size_t>(INT_MAX) || !message->ParsePartialFromArray(bytes, static_cast<int>(size)))
        return pbFail(L, false,
                      fmt::format("pb.decode: {}: the bytes are no message of this type", type->full_name()));
    if (!message->IsInitialized())
        return pbFail(L, false,
                      fmt::format("pb.decode: {}: required fields missing: {}", type->full_name(),
                                  message->InitializationErrorString()));
    PbDecoder(L).push(*message);
    return 1;
}

} // namespace

int luaopen_pb(lua_State* L)
{
    static const bool logInstalled = (gpb::SetLogHandler(pbLogToEngine), true);
    (void)logInstalled;

    static const luaL_Reg functions[] = {{"load", pbLoad},     {"loadfile", pbLoadFile}, {"clear", pbClear},
                                         {"encode", pbEncode}, {"decode", pbDecode},     {nullptr, nullptr}};
    lua_createtable(L, 0, 5);
    void* memory = lua_newuserdatauv(L, sizeof(PbRegistry), 0);
    new (memory) PbRegistry();
    if (luaL_newmetatable(L, kPbRegistryMeta))
    {
        lua_pushcfunction(L, pbRegistryGc);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    luaL_setfuncs(L, functions, 1);
    return 1;
}
