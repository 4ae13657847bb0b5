#include "scripting/lua/pb/LuaPb.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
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

using vorn::pb::Int64Mode;

enum class PbDefaults
{
    Auto, // only what the wire holds
    None,
    Use,      // the type's defaults copied in first
    Metatable // the type's defaults behind __index
};

// What pb.option sets.
struct PbOptions
{
    Int64Mode int64 = Int64Mode::Number;
    bool enumAsValue = false;
    PbDefaults defaults = PbDefaults::Auto;
    bool encodeDefaults = false;
    bool decodeDefaultArray = false;
    bool decodeDefaultMessage = false;
    bool encodeOrder = false;
    bool hooks = false;
    bool encodeHooks = false;
};

// A pb state (Lua type pb.State): every file of the descriptor sets loaded so far, the pool
// built over them, the factory of their dynamic messages and the options. Its user value is
// a table of the Lua-side parts: set defaults, hooks and caches (see kPbStore).
struct PbRegistry
{
    PbOptions options;
    // Types and fields taken away one by one by pb.clear; the pool keeps them for the
    // types that refer to them.
    std::set<std::string> hiddenTypes;
    std::map<std::string, std::set<std::string>> hiddenFields;
    std::map<std::string, gpb::FileDescriptorProto> files;
    std::unique_ptr<gpb::SimpleDescriptorDatabase> database;
    std::unique_ptr<PbBuildErrors> errors;
    std::unique_ptr<gpb::DescriptorPool> pool;
    std::unique_ptr<gpb::DynamicMessageFactory> factory;
    // For encode_default_values: the same types with every proto3 scalar field given
    // presence, so that a default value set from a table is written too. Same wire format;
    // made on first use.
    std::unique_ptr<gpb::DescriptorPool> presencePool;
    std::unique_ptr<gpb::DynamicMessageFactory> presenceFactory;
    // One reusable message per type for encode and decode; a nested call (a finaliser
    // that runs pb during a conversion) gets a message of its own.
    std::unordered_map<const gpb::Descriptor*, std::unique_ptr<gpb::Message>> scratch;
    bool busy = false;

    void reset()
    {
        scratch.clear();
        presenceFactory.reset();
        presencePool.reset();
        factory.reset();
        pool.reset();
        errors.reset();
        database.reset();
    }

    // Names may start with a dot.
    const gpb::Descriptor* find(const char* name) const
    {
        if (!pool)
            return nullptr;
        if (*name == '.')
            ++name;
        const gpb::Descriptor* type = pool->FindMessageTypeByName(name);
        return type == nullptr || hiddenTypes.count(type->full_name()) != 0 ? nullptr : type;
    }
    const gpb::EnumDescriptor* findEnum(const char* name) const
    {
        if (!pool)
            return nullptr;
        if (*name == '.')
            ++name;
        const gpb::EnumDescriptor* type = pool->FindEnumTypeByName(name);
        return type == nullptr || hiddenTypes.count(type->full_name()) != 0 ? nullptr : type;
    }
    bool visible(const gpb::FieldDescriptor* field) const
    {
        if (hiddenFields.empty())
            return true;
        const auto type = hiddenFields.find(field->containing_type()->full_name());
        return type == hiddenFields.end() || type->second.count(field->name()) == 0;
    }

    gpb::DynamicMessageFactory* factoryOf(const gpb::Descriptor* type) const
    {
        return presencePool && type->file()->pool() == presencePool.get() ? presenceFactory.get()
                                                                          : factory.get();
    }

    std::unique_ptr<gpb::Message> fresh(const gpb::Descriptor* type)
    {
        return std::unique_ptr<gpb::Message>(factoryOf(type)->GetPrototype(type)->New());
    }
};

const char* const kPbStateType = "pb.State";
// The registry slot of the current state; nil until the first use or after pb.state(nil).
const char kPbStateKey = 0;

// The tables of a state's user value.
const char* const kPbStoreDefaults = "defaults"; // type name -> table given to pb.defaults
const char* const kPbStoreBuilt = "built";       // type name -> defaults made from the schema
const char* const kPbStoreMeta = "meta";         // type name -> {__index = defaults}
const char* const kPbStoreHooks = "hooks";       // type name -> decode hook
const char* const kPbStoreEncodeHooks = "enchooks";
const char* const kPbStoreEnums = "enums"; // enum name -> {name = number, [number] = name} | false

int pbStateGc(lua_State* L)
{
    if (auto* registry = static_cast<PbRegistry*>(luaL_testudata(L, 1, kPbStateType)))
    {
        // Made empty again rather than left destroyed: a finaliser may still reach it.
        registry->~PbRegistry();
        new (registry) PbRegistry();
    }
    return 0;
}

int pbStateToString(lua_State* L)
{
    lua_pushfstring(L, "pb.State: %p", lua_touserdata(L, 1));
    return 1;
}

// The enum tables pb.enum reads without calling into C: those of the current state, made
// in int64_as_number mode. Emptied whenever a state's caches are, or the state changes.
const char kPbEnumFrontKey = 0;

void pbEnumFrontClear(lua_State* L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbEnumFrontKey) == LUA_TTABLE)
    {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0)
        {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, -4);
        }
    }
    lua_pop(L, 1);
}

void pbStoreReset(lua_State* L, int state, bool caches)
{
    pbEnumFrontClear(L);
    lua_getiuservalue(L, state, 1);
    for (const char* name :
         {kPbStoreBuilt, kPbStoreMeta, kPbStoreEnums, kPbStoreDefaults, kPbStoreHooks, kPbStoreEncodeHooks})
    {
        lua_newtable(L);
        lua_setfield(L, -2, name);
        if (caches && name == kPbStoreEnums)
            break;
    }
    lua_pop(L, 1);
}

PbRegistry* pbStateNew(lua_State* L)
{
    auto* registry = new (lua_newuserdatauv(L, sizeof(PbRegistry), 1)) PbRegistry();
    if (luaL_newmetatable(L, kPbStateType))
    {
        lua_pushcfunction(L, pbStateGc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, pbStateToString);
        lua_setfield(L, -2, "__tostring");
    }
    lua_setmetatable(L, -2);
    lua_newtable(L);
    lua_setiuservalue(L, -2, 1);
    pbStoreReset(L, lua_gettop(L), false);
    return registry;
}

// Pushes the current state, made on first use.
PbRegistry& pbStatePush(lua_State* L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbStateKey) != LUA_TUSERDATA)
    {
        lua_pop(L, 1);
        pbStateNew(L);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kPbStateKey);
    }
    return *static_cast<PbRegistry*>(lua_touserdata(L, -1));
}

// Pushes table `name` of the state at `state`.
void pbStore(lua_State* L, int state, const char* name)
{
    lua_getiuservalue(L, state, 1);
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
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

// Gives every singular scalar field of a proto3 message presence, as `optional` would.
void pbAddPresence(gpb::DescriptorProto& message)
{
    for (gpb::DescriptorProto& nested : *message.mutable_nested_type())
        pbAddPresence(nested);
    if (message.options().map_entry())
        return;
    for (gpb::FieldDescriptorProto& field : *message.mutable_field())
    {
        if (field.label() != gpb::FieldDescriptorProto::LABEL_OPTIONAL || field.has_oneof_index() ||
            field.type() == gpb::FieldDescriptorProto::TYPE_MESSAGE ||
            field.type() == gpb::FieldDescriptorProto::TYPE_GROUP)
            continue;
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
        auto pool = std::make_unique<gpb::DescriptorPool>();
        // Imports first: build each file after the files it depends on.
        std::set<std::string> built;
        std::function<bool(const std::string&, int)> build = [&](const std::string& name, int depth)
        {
            if (built.count(name) != 0)
                return true;
            const auto file = registry.files.find(name);
            if (file == registry.files.end() || depth > 64)
                return false;
            for (const std::string& dependency : file->second.dependency())
                if (!build(dependency, depth + 1))
                    return false;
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
                return type;
            }
        registry.presencePool = std::move(pool);
        registry.presenceFactory = std::make_unique<gpb::DynamicMessageFactory>(registry.presencePool.get());
    }
    const gpb::Descriptor* withPresence = registry.presencePool->FindMessageTypeByName(type->full_name());
    return withPresence ? withPresence : type;
}

// Calls `visit` with the full name, base name and kind of every message and enum of a file,
// nested ones too.
template <typename Visit>
void pbVisitMessage(const gpb::Descriptor* type, Visit& visit)
{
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

int pbLoadBytes(lua_State* L, PbRegistry& registry, int state, std::string_view bytes, const char* what)
{
    // A hook or finaliser that loads during a conversion would free the types in use.
    if (registry.busy)
        return pbFail(L, true, fmt::format("{}: the loaded types are in use by a conversion", what));
    gpb::FileDescriptorSet set;
    if (bytes.size() > static_cast<size_t>(INT_MAX) ||
        !set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
        return pbFail(L, true, fmt::format("{}: the bytes are no descriptor set", what));
    if (set.file_size() == 0)
        return pbFail(L, true, fmt::format("{}: the descriptor set holds no file", what));
    auto candidate = registry.files;
    for (const auto& file : set.file())
        candidate[file.name()] = file;
    std::string error;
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
    if (message == nullptr && enumType == nullptr)
        return 0;
    const std::string& full = message ? message->full_name() : enumType->full_name();
    if (lua_isnoneornil(L, 2))
    {
        registry.hiddenTypes.insert(full);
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
    pbStore(L, state, store);
    lua_pushlstring(L, typeName.data(), typeName.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isfunction(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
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
    // `state`: the stack index of the state whose hooks apply.
    PbEncoder(lua_State* L, const PbRegistry& registry, int state) : _L(L), _registry(registry), _state(state)
    {
    }

    // The table at `index` into `message`, through the type's encode hook when one is set.
    bool fillHooked(gpb::Message* message, int index, int depth)
    {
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
        const bool ok = fill(message, value, depth);
        if (pushed)
            lua_pop(_L, 1);
        return ok;
    }

    bool fill(gpb::Message* message, int index, int depth)
    {
        const gpb::Descriptor* type = message->GetDescriptor();
        if (!lua_checkstack(_L, 8))
            return fail(fmt::format("{}: out of Lua stack", type->full_name()));
        _path.push_back(lua_topointer(_L, index));
        for (int i = 0; i < type->field_count(); ++i)
        {
            const gpb::FieldDescriptor* field = type->field(i);
            if (!_registry.visible(field))
                continue;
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

    // Runs the encode hook of `typeName` on the value at `index`: gives the index of the value
    // to encode (the hook's result, pushed, or `index` itself), or 0 when the hook raised.
    int hooked(const std::string& typeName, int index, bool& pushed)
    {
        pushed = false;
        if (!_registry.options.encodeHooks)
            return index;
        if (!pbPushHook(_L, _state, kPbStoreEncodeHooks, typeName))
            return index;
        lua_pushvalue(_L, index);
        if (lua_pcall(_L, 1, 1, 0) != LUA_OK)
        {
            const char* message = lua_tostring(_L, -1);
            fail(fmt::format("{}: the encode hook failed: {}", typeName, message ? message : "?"));
            lua_pop(_L, 1);
            return 0;
        }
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
        out = static_cast<lua_Integer>(value);
        return true;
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
            gpb::Message* entry =
                reflection->AddMessage(message, field, _registry.factoryOf(message->GetDescriptor()));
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

    // One value into a singular field, or appended to a repeated one; what a hook pushed goes.
    bool setValue(gpb::Message* message, const gpb::FieldDescriptor* field, int index, int depth, bool add)
    {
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
            bool pushed = false;
            index = hooked(type->full_name(), index, pushed);
            if (index == 0)
                return false;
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
            if (depth >= kPbMaxDepth)
                return fail(
                    fmt::format("{}: tables nested deeper than {} levels", field->full_name(), kPbMaxDepth));
            const void* table = lua_topointer(_L, index);
            for (const void* open : _path)
                if (open == table)
                    return fail(fmt::format("{}: the table holds itself", field->full_name()));
            gpb::MessageFactory* factory = _registry.factoryOf(message->GetDescriptor());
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
    std::vector<const void*> _path;
    std::string _error;
};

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

// Serialises `message`, map entries sorted by key so that equal tables give equal bytes.
bool pbSerialise(const gpb::Message& message, std::string& bytes)
{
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
    if (registry.options.encodeDefaults)
        type = pbWithPresence(registry, type);
    PbScratch scratch(registry, type, true);
    PbEncoder encoder(L, registry, state);
    if (!encoder.fillHooked(scratch.get(), 2, 1))
        return pbFail(L, false, "pb.encode: " + encoder.error());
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
        buffer->bytes.append(bytes);
        lua_pushvalue(L, 3);
        return 1;
    }
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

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

const gpb::Descriptor* pbCheckType(lua_State* L, const PbRegistry& registry, int index)
{
    const char* name = luaL_checkstring(L, index);
    const gpb::Descriptor* type = registry.find(name);
    if (type == nullptr)
        luaL_error(L, "type '%s' does not exists", name);
    return type;
}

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

// pb.pack(type[, buffer], v1, ...): the values of the fields in field-number order, nil for
// none. Raises where pb.encode returns nil.
int pbPack(lua_State* L)
{
    const int top = lua_gettop(L);
    if (top < 2)
        lua_settop(L, 2); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    const gpb::Descriptor* type = pbCheckType(L, registry, 1);
    vorn::pb::Buffer* buffer = vorn::pb::testBuffer(L, 2);
    const int first = buffer ? 3 : 2;
    const auto fields = pbFieldsByNumber(registry, type);
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    const int table = lua_gettop(L);
    for (size_t i = 0; i < fields.size() && first + static_cast<int>(i) <= top; ++i)
    {
        lua_pushlstring(L, fields[i]->name().data(), fields[i]->name().size());
        lua_pushvalue(L, first + static_cast<int>(i));
        lua_rawset(L, table);
    }
    std::string bytes;
    if (registry.options.encodeDefaults)
        type = pbWithPresence(registry, type);
    {
        PbScratch scratch(registry, type, true);
        PbEncoder encoder(L, registry, state);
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

void pbPushTypeName(lua_State* L, const std::string& fullName)
{
    lua_pushfstring(L, ".%s", fullName.c_str());
}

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
    lua_pushcclosure(L, pbTypesNext, 2);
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
    if (field->has_default_value())
    {
        gpb::FieldDescriptorProto proto;
        field->CopyTo(&proto);
        lua_pushlstring(L, proto.default_value().data(), proto.default_value().size());
    }
    else
        lua_pushnil(L);
    lua_pushstring(L, field->is_packed()     ? "packed"
                      : field->is_repeated() ? "repeated"
                      : field->is_required() ? "required"
                                             : "optional");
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
    const gpb::Descriptor* type = registry.find(lua_tostring(L, lua_upvalueindex(1)));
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
    luaL_checkstring(L, 1);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, pbFieldsNext, 2);
    return 1;
}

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
        for (const PbTypeFormat& entry : kPbTypeFormats)
            if (*entry.format == *name && *name != '!')
            {
                lua_pushstring(L, entry.name);
                lua_pushinteger(L, entry.id);
                return 2;
            }
    }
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
        if (type == nullptr)
            lua_pushboolean(L, 0);
        else
        {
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
    const bool set = lua_gettop(L) >= 2;
    lua_settop(L, 2); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    const char* name = luaL_checkstring(L, 1);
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
    const std::string& full = message ? message->full_name() : enumType->full_name();
    pbStore(L, state, store);
    lua_pushlstring(L, full.data(), full.size());
    lua_rawget(L, -2);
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

// pb.option(name): one of the switches below.
int pbOption(lua_State* L)
{
    luaL_checkstring(L, 1);
    lua_settop(L, 1); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    const std::string_view name = luaL_checkstring(L, 1);
    PbOptions& o = registry.options;
    struct Switch
    {
        const char* name;
        void (*apply)(PbOptions&);
    };
    static const Switch switches[] = {
        {"enum_as_name", [](PbOptions& p) { p.enumAsValue = false; }},
        {"enum_as_value", [](PbOptions& p) { p.enumAsValue = true; }},
        {"int64_as_number", [](PbOptions& p) { p.int64 = Int64Mode::Number; }},
        {"int64_as_string", [](PbOptions& p) { p.int64 = Int64Mode::String; }},
        {"int64_as_hexstring", [](PbOptions& p) { p.int64 = Int64Mode::HexString; }},
        {"auto_default_values", [](PbOptions& p) { p.defaults = PbDefaults::Auto; }},
        {"no_default_values", [](PbOptions& p) { p.defaults = PbDefaults::None; }},
        {"use_default_values", [](PbOptions& p) { p.defaults = PbDefaults::Use; }},
        {"use_default_metatable", [](PbOptions& p) { p.defaults = PbDefaults::Metatable; }},
        {"encode_default_values", [](PbOptions& p) { p.encodeDefaults = true; }},
        {"no_encode_default_values", [](PbOptions& p) { p.encodeDefaults = false; }},
        {"decode_default_array", [](PbOptions& p) { p.decodeDefaultArray = true; }},
        {"no_decode_default_array", [](PbOptions& p) { p.decodeDefaultArray = false; }},
        {"decode_default_message", [](PbOptions& p) { p.decodeDefaultMessage = true; }},
        {"no_decode_default_message", [](PbOptions& p) { p.decodeDefaultMessage = false; }},
        {"encode_order", [](PbOptions& p) { p.encodeOrder = true; }},
        {"no_encode_order", [](PbOptions& p) { p.encodeOrder = false; }},
        {"enable_hooks", [](PbOptions& p) { p.hooks = true; }},
        {"disable_hooks", [](PbOptions& p) { p.hooks = false; }},
        {"enable_enchooks", [](PbOptions& p) { p.encodeHooks = true; }},
        {"disable_enchooks", [](PbOptions& p) { p.encodeHooks = false; }},
    };
    for (const Switch& entry : switches)
        if (name == entry.name)
        {
            entry.apply(o);
            // Made defaults hold enum names or numbers and integer forms of the old options.
            pbStoreReset(L, state, true);
            return 0;
        }
    return luaL_error(L, "invalid option '%s'", name.data());
}

// pb.state() -> the current state; pb.state(state | nil) installs it (nil: a fresh one on
// next use) and returns the one before.
int pbState(lua_State* L)
{
    if (lua_gettop(L) == 0)
    {
        pbStatePush(L);
        return 1;
    }
    if (!lua_isnil(L, 1))
        luaL_checkudata(L, 1, kPbStateType);
    pbEnumFrontClear(L);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbStateKey);
    lua_pushvalue(L, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPbStateKey);
    return 1;
}

} // namespace

namespace vorn::pb
{

Int64Mode int64Mode(lua_State* L)
{
    Int64Mode mode = Int64Mode::Number;
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbStateKey) == LUA_TUSERDATA)
        mode = static_cast<PbRegistry*>(lua_touserdata(L, -1))->options.int64;
    lua_pop(L, 1);
    return mode;
}

} // namespace vorn::pb

int luaopen_pb(lua_State* L)
{
    static const bool logInstalled = (gpb::SetLogHandler(pbLogToEngine), true);
    (void)logInstalled;

    static const luaL_Reg functions[] = {{"load", pbLoad},
                                         {"loadfile", pbLoadFile},
                                         {"clear", pbClear},
                                         {"encode", pbEncode},
                                         {"decode", pbDecode},
                                         {"pack", pbPack},
                                         {"unpack", pbUnpack},
                                         {"types", pbTypes},
                                         {"type", pbTypeInfo},
                                         {"fields", pbFields},
                                         {"field", pbField},
                                         {"typefmt", pbTypeFormat},
                                         {"enum", pbEnum},
                                         {"defaults", pbDefaults},
                                         {"hook", pbHook},
                                         {"encode_hook", pbEncodeHook},
                                         {"option", pbOption},
                                         {"state", pbState},
                                         {"tohex", vorn::pb::dataToHex},
                                         {"fromhex", vorn::pb::dataFromHex},
                                         {"result", vorn::pb::dataResult},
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
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbEnumFrontKey) != LUA_TTABLE)
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kPbEnumFrontKey);
    }
    if (luaL_loadbuffer(L, kPbEnumLua, sizeof kPbEnumLua - 1, "=pb.enum") == LUA_OK)
    {
        lua_insert(L, -2);
        lua_pushcfunction(L, pbEnum);
        lua_call(L, 2, 1);
        lua_setfield(L, -2, "enum");
    }
    else
        lua_pop(L, 2); // cannot happen for this text; pb.enum stays the C function
    return 1;
}
