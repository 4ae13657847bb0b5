#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

// What the modules "pb", "pb.slice", "pb.buffer", "pb.conv" and "pb.io" share: the data
// argument, byte ranges, integer arguments and results, hex text and the format letters of
// buffer:pack and slice:unpack.
//   - Data is a Lua string, a pb.Buffer (its whole content) or a pb.Slice (its unread part);
//     anything else raises "string/buffer/slice expected, got T".
//   - A data view is valid until the next call that can change its buffer.
//   - Integer results follow the int64 mode of the Lua state's current pb state.
namespace vorn::pb
{

enum class Int64Mode
{
    Number,
    String,
    HexString
};

// Defined by the state's owner (LuaPb.cpp); Number while no state exists.
Int64Mode int64Mode(lua_State* L);

struct Buffer
{
    std::string bytes;
};

// Offsets into the slice's base data; `end` is one past the last byte. The cursor stays in
// first..end, and first <= anchor; the anchor only counts positions ('@', '*'), and a view
// entered by range may have it past `end`.
struct SliceView
{
    size_t anchor = 0;
    size_t cursor = 0;
    size_t end = 0;
    size_t first = 0;
};

// A slice reads base data it keeps alive through its user value; `views.back()` is the
// current view and the ones before it are the saved ones. No views: empty, level 0.
struct Slice
{
    const char* base = nullptr;
    size_t size = 0;
    std::vector<SliceView> views;

    std::string_view unread() const
    {
        if (views.empty() || views.back().cursor >= views.back().end)
            return {};
        return {base + views.back().cursor, views.back().end - views.back().cursor};
    }
};

extern const char* const kBufferType;
extern const char* const kSliceType;

// Pushes the metatable of pb.Buffer or pb.Slice (also its module table), filled once.
void pushBufferMeta(lua_State* L);
void pushSliceMeta(lua_State* L);
Buffer* newBuffer(lua_State* L);
Buffer* testBuffer(lua_State* L, int index);
Slice* testSlice(lua_State* L, int index);

bool toData(lua_State* L, int index, std::string_view& data);
std::string_view checkData(lua_State* L, int index);

// The 1-based inclusive range i..j of arguments at `index` and `index + 1` over `length`
// bytes, as a start offset and a count.
void checkRange(lua_State* L, int index, size_t length, size_t& start, size_t& count);

// An integer argument: integers, integral floats, numeric strings and the "#" forms that
// integer results take; bad strings raise "integer format error", other kinds the
// argument error "number/string expected".
uint64_t checkInteger(lua_State* L, int index);
// The same without raising; false for a value that is no integer.
bool toInteger(lua_State* L, int index, uint64_t& value);
void pushInteger(lua_State* L, uint64_t value, bool isSigned);

void pushHex(lua_State* L, std::string_view data);
void pushFromHex(lua_State* L, std::string_view data);
// pb.result, pb.tohex and pb.fromhex over any data: (data[, i[, j]]).
int dataResult(lua_State* L);
int dataToHex(lua_State* L);
int dataFromHex(lua_State* L);

uint64_t zigzag(int64_t value);
int64_t unzigzag(uint64_t value);
// The IEEE single bits of a number; beyond float's range an infinity of its sign.
uint32_t floatBits(double number);

void appendVarint(std::string& out, uint64_t value);
// Reads a varint of at most 10 bytes; 0 when it is cut short or longer.
size_t readVarint(std::string_view data, uint64_t& value);

// Appends the values of arguments from `first` on, as the format at `format` says.
void packFormat(lua_State* L, std::string& out, int format, int first);
// Reads values by the format at `format` from the slice's current view (extra arguments from
// `first` on) and pushes them; gives their count.
int unpackFormat(lua_State* L, Slice& slice, int format, int first);

} // namespace vorn::pb
