#pragma once

// What the files of the "pb" module share: a state's registry and options, the tables of its
// user value, and the steps that more than one of them takes. Only those files include it.

#include "scripting/lua/pb/PbWire.h"

#include "lua.h"

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/descriptor_database.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace gpb = google::protobuf;

namespace vorn::luapb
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
// The registry slot of the current state (LuaPbState.cpp).
extern const char kPbStateKey;
// The registry slot of the enum front tables (LuaPbState.cpp).
extern const char kPbEnumFrontKey;

// The tables of a state's user value.
const char* const kPbStoreDefaults = "defaults"; // type name -> table given to pb.defaults
const char* const kPbStoreBuilt = "built";       // type name -> defaults made from the schema
const char* const kPbStoreMeta = "meta";         // type name -> {__index = defaults}
const char* const kPbStoreHooks = "hooks";       // type name -> decode hook
const char* const kPbStoreEncodeHooks = "enchooks";
const char* const kPbStoreEnums = "enums"; // enum name -> {name = number, [number] = name} | false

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

// LuaPbState.cpp: the state, its user value and the option and state tables.
void pbEnumFrontClear(lua_State* L);
void pbStoreReset(lua_State* L, int state, bool caches);
PbRegistry& pbStatePush(lua_State* L);
void pbStore(lua_State* L, int state, const char* name);
int pbOption(lua_State* L);
int pbState(lua_State* L);

// LuaPb.cpp: loading and the type lookups.
int pbFail(lua_State* L, bool asFalse, const std::string& message);
const gpb::Descriptor* pbWithPresence(PbRegistry& registry, const gpb::Descriptor* type);
bool pbPushHook(lua_State* L, int state, const char* store, const std::string& typeName);
const gpb::Descriptor* pbType(lua_State* L, PbRegistry& registry, const char* function, std::string& error);
const gpb::Descriptor* pbCheckType(lua_State* L, const PbRegistry& registry, int index);
std::vector<const gpb::FieldDescriptor*> pbFieldsByNumber(const PbRegistry& registry,
                                                          const gpb::Descriptor* type);

// LuaPbEncode.cpp
int pbEncode(lua_State* L);
int pbPack(lua_State* L);

// LuaPbDecode.cpp
void pbPushDefaults(lua_State* L, const PbRegistry& registry, int state, const gpb::Descriptor* type);
int pbDecode(lua_State* L);
int pbUnpack(lua_State* L);

} // namespace vorn::luapb
