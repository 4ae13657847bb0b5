// pb.encode and pb.decode of a 1 KiB message with 20 fields from a Lua loop, against
// libprotobuf's DynamicMessage serialising and parsing the same message from C++. The Lua
// side also converts between the table and the message, which is what the ratio shows.
// Then a 64-byte head (a tag varint and a 62-byte length-delimited value) read by
// slice.unpack("vs") and written by buffer.pack("vs", ...), against pb.decode and pb.encode
// of the same bytes; and pb.enum by name against a Lua table lookup of the same map.
#include "bench/BaselineReporter.h"

#include "scripting/lua/pb/LuaPb.h"
#include "scripting/lua/pb/LuaPbBuffer.h"
#include "scripting/lua/pb/LuaPbSlice.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <memory>
#include <string>

namespace gpb = google::protobuf;

namespace
{

// bench.Payload: 8 integers, 4 doubles, 4 texts of 200 bytes, 2 flags, a repeated integer
// field of 20 elements and a nested message; about 1 KiB on the wire.
gpb::FileDescriptorSet luaPbBenchSet()
{
    gpb::FileDescriptorSet set;
    gpb::FileDescriptorProto* file = set.add_file();
    file->set_name("bench.proto");
    file->set_package("bench");
    file->set_syntax("proto3");
    // Returns the new field so that a caller can finish it, as the nested message below does with
    // its type name.
    auto addField = [](gpb::DescriptorProto* message, const std::string& name, int number,
                       gpb::FieldDescriptorProto::Type type, bool repeated = false)
    {
        gpb::FieldDescriptorProto* field = message->add_field();
        field->set_name(name);
        field->set_number(number);
        field->set_type(type);
        field->set_label(repeated ? gpb::FieldDescriptorProto::LABEL_REPEATED
                                  : gpb::FieldDescriptorProto::LABEL_OPTIONAL);
        return field;
    };
    gpb::DescriptorProto* inner = file->add_message_type();
    inner->set_name("Inner");
    addField(inner, "id", 1, gpb::FieldDescriptorProto::TYPE_INT32);
    addField(inner, "tag", 2, gpb::FieldDescriptorProto::TYPE_STRING);
    gpb::DescriptorProto* payload = file->add_message_type();
    payload->set_name("Payload");
    // Numbers run on through the groups: n0 to n7 take 1 to 8, the doubles 9 to 12, the texts 13
    // to 16, the flags 17 and 18, the list 19 and the nested message 20.
    int number = 1;
    for (int i = 0; i < 8; ++i)
        addField(payload, "n" + std::to_string(i), number++, gpb::FieldDescriptorProto::TYPE_INT64);
    for (int i = 0; i < 4; ++i)
        addField(payload, "d" + std::to_string(i), number++, gpb::FieldDescriptorProto::TYPE_DOUBLE);
    // These fields carry most of the weight: the Lua table fills each with 200 characters, 800
    // bytes of the roughly 1 KiB.
    for (int i = 0; i < 4; ++i)
        addField(payload, "s" + std::to_string(i), number++, gpb::FieldDescriptorProto::TYPE_STRING);
    for (int i = 0; i < 2; ++i)
        addField(payload, "b" + std::to_string(i), number++, gpb::FieldDescriptorProto::TYPE_BOOL);
    addField(payload, "list", number++, gpb::FieldDescriptorProto::TYPE_INT32, true);
    // The leading dot makes the name fully qualified, so it is looked up from the root and not
    // relative to Payload.
    addField(payload, "inner", number++, gpb::FieldDescriptorProto::TYPE_MESSAGE)
        ->set_type_name(".bench.Inner");
    gpb::DescriptorProto* head = file->add_message_type();
    head->set_name("Head");
    // Field 1 with a length-delimited type, so its tag fits in one byte, which the 64-byte head
    // relies on.
    addField(head, "body", 1, gpb::FieldDescriptorProto::TYPE_BYTES);
    gpb::EnumDescriptorProto* kind = file->add_enum_type();
    kind->set_name("Kind");
    // Starts at 0 because proto3 requires the first value of an enum to be zero.
    for (int i = 0; i < 16; ++i)
    {
        gpb::EnumValueDescriptorProto* value = kind->add_value();
        value->set_name("KIND_" + std::to_string(i));
        value->set_number(i);
    }
    return set;
}

// Runs after the descriptors are loaded, since it encodes a bench.Head itself. That head is 1 tag
// byte, 1 length byte and 62 bytes of body, 64 in all, and the assert checks both this size and
// that slice reads the body back. The keys match the field names built in luaPbBenchSet, so a
// rename must be made in both places. The enums table wraps kinds in one more level, keyed by the
// type's name.
const char* const kLuaPbBenchTable =
    "benchTable = {list = {}, inner = {id = 7, tag = 'inner'}, b0 = true, b1 = true}\n"
    "for i = 0, 7 do benchTable['n' .. i] = 1000000007 * (i + 1) end\n"
    "for i = 0, 3 do benchTable['d' .. i] = 0.5 + i end\n"
    "for i = 0, 3 do benchTable['s' .. i] = string.rep(string.char(97 + i), 200) end\n"
    "for i = 1, 20 do benchTable.list[i] = i * 1000 end\n"
    "headBody = string.rep('h', 62)\n"
    "headBytes = assert(pb.encode('bench.Head', {body = headBody}))\n"
    "assert(#headBytes == 64 and select(2, slice.unpack(headBytes, 'vs')) == headBody)\n"
    "kinds = {} for i = 0, 15 do kinds['KIND_' .. i] = i end\n"
    "enums = {['bench.Kind'] = kinds}\n";

struct LuaPbBench
{
    LuaPbBench()
    {
        const gpb::FileDescriptorSet set = luaPbBenchSet();
        // The same descriptors feed both sides: built into the C++ pool here, and handed to
        // pb.load as bytes further down.
        setBytes = set.SerializeAsString();
        pool.BuildFile(set.file(0));
        type = pool.FindMessageTypeByName("bench.Payload");
        factory = std::make_unique<gpb::DynamicMessageFactory>(&pool);
        L = luaL_newstate();
        luaL_openlibs(L);
        // The 1 makes pb a global, which the scripts use by that name. The call also leaves the
        // module on the stack; the single pop after the other two modules removes it.
        luaL_requiref(L, "pb", luaopen_pb, 1);
        // The 0 sets no global under the dotted name; the copy left on the stack is popped by
        // lua_setglobal and becomes the shorter name the scripts use.
        luaL_requiref(L, "pb.slice", luaopen_pb_slice, 0);
        lua_setglobal(L, "slice");
        luaL_requiref(L, "pb.buffer", luaopen_pb_buffer, 0);
        lua_setglobal(L, "buffer");
        lua_pop(L, 1);
        // Pushed with its length because serialised bytes can contain zeros, at which a plain C
        // string would end.
        lua_pushlstring(L, setBytes.data(), setBytes.size());
        lua_setglobal(L, "benchSet");
        // The order matters: load the types, build the tables, then encode. The first failure
        // stops the chain and leaves its message on top of the stack, where it is copied for
        // runLuaRounds to report.
        if (luaL_dostring(L, "assert(pb.load(benchSet))") != LUA_OK ||
            luaL_dostring(L, kLuaPbBenchTable) != LUA_OK ||
            luaL_dostring(L, "benchBytes = assert(pb.encode('bench.Payload', benchTable))") != LUA_OK)
            error = lua_tostring(L, -1);
        lua_getglobal(L, "benchBytes");
        size_t size = 0;
        const char* bytes = lua_tolstring(L, -1, &size);
        // If the setup failed, benchBytes is nil, so the pointer is null and the size 0, and wire
        // stays empty.
        wire.assign(bytes ? bytes : "", size);
        lua_pop(L, 1);
    }
    ~LuaPbBench() { lua_close(L); }

    std::string setBytes;
    // Declared before the factory, which holds a pointer to it, so the factory is destroyed first.
    gpb::DescriptorPool pool;
    const gpb::Descriptor* type = nullptr;
    std::unique_ptr<gpb::DynamicMessageFactory> factory;
    lua_State* L = nullptr;
    // The message as pb.encode wrote it. The C++ benchmarks parse these bytes, so both sides work
    // on the same content.
    std::string wire;
    std::string error;
};

LuaPbBench& luaPbBench()
{
    // One state for all the benchmarks, built on first use. Globals set by one script stay visible
    // to the next, and each script replaces benchRound.
    static LuaPbBench bench;
    return bench;
}

void BM_SerialiseCpp(benchmark::State& state)
{
    LuaPbBench& bench = luaPbBench();
    // New gives the caller a message to own, but its type belongs to the factory, so the message
    // must not outlive the shared bench object.
    std::unique_ptr<gpb::Message> message(bench.factory->GetPrototype(bench.type)->New());
    message->ParseFromString(bench.wire);
    std::string out;
    for (auto _ : state)
    {
        // Clearing keeps the string's capacity, so after the first iteration the loop measures
        // writing rather than growing the buffer.
        out.clear();
        message->SerializeToString(&out);
        benchmark::DoNotOptimize(out.data());
    }
    // Reports the size of the last output, so the row shows how large the message really is.
    state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_ParseCpp(benchmark::State& state)
{
    LuaPbBench& bench = luaPbBench();
    std::unique_ptr<gpb::Message> message(bench.factory->GetPrototype(bench.type)->New());
    for (auto _ : state)
    {
        // Parsing clears the message first, so reusing one object gives the same content every
        // time while memory from earlier rounds can be used again.
        message->ParseFromString(bench.wire);
        benchmark::DoNotOptimize(message.get());
    }
}

// Runs `round` (a Lua function of no arguments) once per iteration.
void runLuaRounds(benchmark::State& state, const char* code)
{
    // The code passed in must set the global benchRound. The scripts put functions and arguments
    // in locals first, so that a timed call reads upvalues instead of searching the global table.
    LuaPbBench& bench = luaPbBench();
    if (!bench.error.empty())
    {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    if (luaL_dostring(bench.L, code) != LUA_OK)
    {
        state.SkipWithError(lua_tostring(bench.L, -1));
        lua_settop(bench.L, 0);
        return;
    }
    lua_getglobal(bench.L, "benchRound");
    // The function stays at this index for the whole loop. lua_pcall consumes what it calls, so
    // each iteration pushes a fresh copy.
    const int round = lua_gettop(bench.L);
    for (auto _ : state)
    {
        lua_pushvalue(bench.L, round);
        if (lua_pcall(bench.L, 0, 0, 0) != LUA_OK)
        {
            // The message is read while it is still on the stack; the lua_settop after the loop
            // then removes it together with the function.
            state.SkipWithError(lua_tostring(bench.L, -1));
            break;
        }
    }
    lua_settop(bench.L, 0);
}

void BM_EncodeLua(benchmark::State& state)
{
    runLuaRounds(state, "local encode, t = pb.encode, benchTable "
                        "benchRound = function() encode('bench.Payload', t) end");
}

void BM_DecodeLua(benchmark::State& state)
{
    runLuaRounds(state, "local decode, b = pb.decode, benchBytes "
                        "benchRound = function() decode('bench.Payload', b) end");
}

void BM_HeadDecode(benchmark::State& state)
{
    runLuaRounds(state, "local decode, b = pb.decode, headBytes "
                        "benchRound = function() decode('bench.Head', b) end");
}

void BM_HeadUnpack(benchmark::State& state)
{
    // Returns the tag and the body as two values, without the table that pb.decode fills for the
    // same bytes.
    runLuaRounds(state, "local unpack, b = slice.unpack, headBytes "
                        "benchRound = function() unpack(b, 'vs') end");
}

void BM_HeadEncode(benchmark::State& state)
{
    // The input table is made once, outside the round, so its construction is not timed.
    runLuaRounds(state, "local encode, t = pb.encode, {body = headBody} "
                        "benchRound = function() encode('bench.Head', t) end");
}

void BM_HeadPack(benchmark::State& state)
{
    // The 10 is the head's tag: field number 1 shifted left by three bits, plus wire type 2 for
    // length-delimited data. The s item then writes the length before the body, which gives the
    // same layout as encoding a bench.Head.
    runLuaRounds(state, "local pack, body = buffer.pack, headBody "
                        "benchRound = function() pack('vs', 10, body) end");
}

// 100 lookups a round, so that the loop around them weighs little. The map pb.enum reads
// goes from the type's name to its names: the baseline reads the same two levels; the flat
// baseline reads the names alone.
void BM_EnumTables(benchmark::State& state)
{
    // Both table lookups stay inside the loop, so a round makes 200 index operations to the flat
    // version's 100. Assigning to v gives each result somewhere to go.
    runLuaRounds(state, "local map, type, name, v = enums, 'bench.Kind', 'KIND_7' "
                        "benchRound = function() for i = 1, 100 do v = map[type][name] end end");
}

void BM_EnumTable(benchmark::State& state)
{
    runLuaRounds(state, "local map, name, v = kinds, 'KIND_7' "
                        "benchRound = function() for i = 1, 100 do v = map[name] end end");
}

void BM_EnumLookup(benchmark::State& state)
{
    // Passes the type's name and the value's name on each call, so the cost of calling a C
    // function is part of the figure.
    runLuaRounds(state, "local enum, name, v = pb.enum, 'KIND_7' "
                        "benchRound = function() for i = 1, 100 do v = enum('bench.Kind', name) end end");
}

} // namespace

BENCHMARK(BM_HeadDecode)->Name("pb_head_64_read/baseline")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HeadUnpack)->Name("pb_head_64_read/slice_unpack_vs")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HeadEncode)->Name("pb_head_64_write/baseline")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HeadPack)->Name("pb_head_64_write/buffer_pack_vs")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EnumTables)->Name("pb_enum_by_name_x100/baseline")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EnumLookup)->Name("pb_enum_by_name_x100/pb_enum")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EnumTable)->Name("pb_enum_by_name_flat_x100/baseline")->Unit(benchmark::kNanosecond);
// The same lookup is registered a second time under another name, so that it also has a row beside
// the flat baseline.
BENCHMARK(BM_EnumLookup)->Name("pb_enum_by_name_flat_x100/pb_enum")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SerialiseCpp)->Name("pb_encode_1k/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeLua)->Name("pb_encode_1k/lua")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseCpp)->Name("pb_decode_1k/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeLua)->Name("pb_decode_1k/lua")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
