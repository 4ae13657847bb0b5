/*
 * Converts between Lua values and the protobuf wire format, driven by a format string whose
 * letters each name a value or a step. Packing goes from packFormat through pbWirePack to
 * pbWirePackValue and appends to the caller's string. Unpacking runs unpackFormat over the last
 * view of a Slice, moving that view's cursor as results are pushed. Both directions share the
 * varint, zigzag and integer helpers. Bad input raises a Lua error, which does not return, so code
 * after a check relies on it.
 */
#include "scripting/lua/pb/PbWire.h"

#include "scripting/lua/pb/LuaPbGuard.h"

#include "lauxlib.h"
#include "lua.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace vorn::pb
{

const char* const kBufferType = "pb.Buffer";
const char* const kSliceType = "pb.Slice";

Buffer* testBuffer(lua_State* L, int index)
{
    return static_cast<Buffer*>(luaL_testudata(L, index, kBufferType));
}

Slice* testSlice(lua_State* L, int index)
{
    return static_cast<Slice*>(luaL_testudata(L, index, kSliceType));
}

// Gives a view without copying: it points into the Lua string, the buffer or the data under the
// slice, and holds while that value stays reachable and a buffer is unchanged. False leaves `data`
// as it was.
bool toData(lua_State* L, int index, std::string_view& data)
{
    // Tests the exact type: lua_tolstring would turn a number into a string in its stack slot, and
    // numbers are not data here.
    if (lua_type(L, index) == LUA_TSTRING)
    {
        size_t size = 0;
        const char* bytes = lua_tolstring(L, index, &size);
        data = {bytes, size};
        return true;
    }
    if (Buffer* buffer = testBuffer(L, index))
    {
        data = buffer->bytes;
        return true;
    }
    if (Slice* slice = testSlice(L, index))
    {
        data = slice->unread();
        return true;
    }
    return false;
}

std::string_view checkData(lua_State* L, int index)
{
    std::string_view data;
    if (!toData(L, index, data))
        luaL_typeerror(L, index, "string/buffer/slice");
    return data;
}

// Turns an inclusive, 1-based i..j into an offset and a count. With length 5, i = -3 and j = -1
// become 3 and 5, giving start 2 and count 3. Missing arguments mean the whole data.
void checkRange(lua_State* L, int index, size_t length, size_t& start, size_t& count)
{
    lua_Integer i = luaL_optinteger(L, index, 1);
    lua_Integer j = luaL_optinteger(L, index + 1, -1);
    const auto size = static_cast<lua_Integer>(length);
    if (i < 0)
        i = size + i + 1;
    if (j < 0)
        j = size + j + 1;
    if (i < 1)
        i = 1;
    if (j > size)
        j = size;
    // An i past the end gives start = length and count 0, so start + count stays within the length
    // and substr cannot throw.
    start = i > size ? length : static_cast<size_t>(i - 1);
    count = i > j ? 0 : static_cast<size_t>(j - i + 1);
}

namespace
{

int pbWireHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text forms: a run of '#', '+' and '-' (each '-' flips the sign), then hex digits after
// "0x" or decimal digits to the end; wraps modulo 2^64.
bool pbWireParseInteger(const char* text, size_t size, uint64_t& value)
{
    size_t at = 0;
    bool negative = false;
    // The '#' is the mark pushInteger puts before its texts. For "#-0x10" the sign is set, then 16
    // becomes 2^64 - 16, the bits of -16. No digits after the signs gives 0.
    while (at < size && (text[at] == '#' || text[at] == '+' || text[at] == '-'))
        negative ^= text[at++] == '-';
    uint64_t result = 0;
    if (size - at >= 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X'))
    {
        for (at += 2; at < size; ++at)
        {
            const int digit = pbWireHexDigit(text[at]);
            if (digit < 0)
                return false;
            result = result * 16 + static_cast<uint64_t>(digit);
        }
    }
    else
    {
        for (; at < size; ++at)
        {
            if (text[at] < '0' || text[at] > '9')
                return false;
            result = result * 10 + static_cast<uint64_t>(text[at] - '0');
        }
    }
    value = negative ? 0 - result : result;
    return true;
}

// Accepts a float that is exactly an int64: 3.0 gives 3, while 3.5 and 2^63 are refused. NaN fails
// the range comparison, so the negated test refuses it before the cast, which would be undefined.
bool pbWireIntegralFloat(lua_Number number, uint64_t& value)
{
    // -2^63 <= number < 2^63 and whole: the int64 it stands for.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0) || std::floor(number) != number)
        return false;
    value = static_cast<uint64_t>(static_cast<int64_t>(number));
    return true;
}

// The text a number or string argument is read from when it is no plain integer.
const char* pbWireIntegerText(lua_State* L, int index, size_t& size)
{
    // Converts a copy and stores the text in the argument's slot, so it cannot be collected while
    // the message is built. A negative index lies one further down once the copy is pushed.
    lua_pushvalue(L, index);
    const char* text = lua_tolstring(L, -1, &size);
    lua_replace(L, index < 0 ? index - 1 : index); // keeps the text alive in the argument's slot
    return text;
}

} // namespace

// Yields 64 raw bits and leaves their sign to the caller. A string is tried by Lua's own number
// rules first, then as the '#' form.
bool toInteger(lua_State* L, int index, uint64_t& value)
{
    const int kind = lua_type(L, index);
    if (kind == LUA_TNUMBER)
    {
        if (lua_isinteger(L, index))
        {
            value = static_cast<uint64_t>(lua_tointeger(L, index));
            return true;
        }
        return pbWireIntegralFloat(lua_tonumber(L, index), value);
    }
    if (kind != LUA_TSTRING)
        return false;
    size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    // The result counts the terminating zero, so size + 1 means that Lua read the string to its
    // end. "1e3" becomes the float 1000.0 and passes as 1000.
    if (lua_stringtonumber(L, text) == size + 1)
    {
        bool whole = false;
        if (lua_isinteger(L, -1))
        {
            value = static_cast<uint64_t>(lua_tointeger(L, -1));
            whole = true;
        }
        else
            whole = pbWireIntegralFloat(lua_tonumber(L, -1), value);
        lua_pop(L, 1);
        if (whole)
            return true;
    }
    // Decimals beyond a Lua integer also come here: "18446744073709551615" turns into a float too
    // large for the test above, and is parsed again without losing digits.
    return pbWireParseInteger(text, size, value);
}

// Separates two failures: another type is an argument type error, while a number or string that is
// no integer, such as 1.5, is quoted in the message.
uint64_t checkInteger(lua_State* L, int index)
{
    const int kind = lua_type(L, index);
    if (kind != LUA_TNUMBER && kind != LUA_TSTRING)
        luaL_typeerror(L, index, "number/string");
    uint64_t value = 0;
    if (!toInteger(L, index, value))
    {
        size_t size = 0;
        const char* text = pbWireIntegerText(L, index, size);
        luaL_error(L, "integer format error: '%s'", text);
    }
    return value;
}

// A value that may not be pushed as a number becomes a '#' text that toInteger reads back:
// 4294967296 gives "#4294967296" or "#0x100000000", by mode.
void pushInteger(lua_State* L, uint64_t value, bool isSigned)
{
    const Int64Mode mode = int64Mode(L);
    const auto asSigned = static_cast<int64_t>(value);
    // The signed range reaches UINT32_MAX rather than INT32_MAX, so 4294967295 stays a number
    // either way, while -2147483649 becomes a text.
    const bool small = isSigned ? asSigned >= INT32_MIN && asSigned <= static_cast<int64_t>(UINT32_MAX)
                                : value <= UINT32_MAX;
    if (mode == Int64Mode::Number || small)
    {
        // In Number mode an unsigned value from 2^63 up appears as a negative Lua integer with the
        // same bits.
        lua_pushinteger(L, static_cast<lua_Integer>(value));
        return;
    }
    const bool negative = isSigned && asSigned < 0;
    const uint64_t magnitude = negative ? 0 - value : value;
    char text[32];
    if (mode == Int64Mode::String)
        snprintf(text, sizeof text, "#%s%llu", negative ? "-" : "",
                 static_cast<unsigned long long>(magnitude));
    else
        snprintf(text, sizeof text, "#%s0x%llX", negative ? "-" : "",
                 static_cast<unsigned long long>(magnitude));
    lua_pushstring(L, text);
}

void pushHex(lua_State* L, std::string_view data)
{
    static const char digits[] = "0123456789ABCDEF";
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    for (size_t i = 0; i < data.size(); ++i)
    {
        if (i != 0)
            luaL_addchar(&out, ' ');
        // Where char is signed, a byte from 0x80 up would otherwise index `digits` with a negative
        // number.
        const auto byte = static_cast<unsigned char>(data[i]);
        luaL_addchar(&out, digits[byte >> 4]);
        luaL_addchar(&out, digits[byte & 15]);
    }
    luaL_pushresult(&out);
}

// Other characters are skipped, even inside a pair, so the spaced output of pushHex reads back. A
// last digit without a partner is dropped: "4F 0" gives the single byte 0x4F.
void pushFromHex(lua_State* L, std::string_view data)
{
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    int high = -1;
    for (char c : data)
    {
        const int digit = pbWireHexDigit(c);
        if (digit < 0)
            continue;
        if (high < 0)
            high = digit;
        else
        {
            luaL_addchar(&out, static_cast<char>(high << 4 | digit));
            high = -1;
        }
    }
    luaL_pushresult(&out);
}

namespace
{

// (data[, i[, j]]) -> the bytes i..j of the data.
std::string_view pbWireDataRange(lua_State* L)
{
    const std::string_view data = checkData(L, 1);
    size_t start = 0;
    size_t count = 0;
    checkRange(L, 2, data.size(), start, count);
    return data.substr(start, count);
}

} // namespace

int dataResult(lua_State* L)
{
    const std::string_view bytes = pbWireDataRange(L);
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

int dataToHex(lua_State* L)
{
    pushHex(L, pbWireDataRange(L));
    return 1;
}

int dataFromHex(lua_State* L)
{
    pushFromHex(L, pbWireDataRange(L));
    return 1;
}

// Keeps small magnitudes short as varints: 0, -1, 1, -2 become 0, 1, 2, 3. For a negative value,
// value >> 63 is all ones and flips the shifted bits.
uint64_t zigzag(int64_t value)
{
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

// The low bit carries the sign: 3 gives 1 ^ all ones, which is -2, and 2 gives 1.
int64_t unzigzag(uint64_t value)
{
    return static_cast<int64_t>((value >> 1) ^ (0 - (value & 1)));
}

uint32_t floatBits(double number)
{
    // Casting a double beyond float's range is undefined, so magnitudes from 2^128 up become
    // infinity by hand: 1e39 gives 0x7F800000. NaN fails the comparison and takes the cast.
    const float single = std::fabs(number) >= 0x1p128 ? static_cast<float>(std::copysign(INFINITY, number))
                                                      : static_cast<float>(number);
    uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof single);
    return bits;
}

// Writes seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC
// 02. Nine bytes hold 63 bits, so 64 need at most ten.
void appendVarint(std::string& out, uint64_t value)
{
    char bytes[10];
    size_t size = 0;
    while (value >= 0x80)
    {
        bytes[size++] = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    bytes[size++] = static_cast<char>(value);
    out.append(bytes, size);
}

// Returns the bytes used, or 0 with `value` untouched when the data ends early or ten bytes pass
// without a final one.
size_t readVarint(std::string_view data, uint64_t& value)
{
    uint64_t result = 0;
    for (size_t i = 0; i < data.size() && i < 10; ++i)
    {
        const auto byte = static_cast<unsigned char>(data[i]);
        result |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0)
        {
            value = result;
            return i + 1;
        }
    }
    return 0;
}

namespace
{

constexpr int kPbWireMaxNesting = 100;

// Writes the lowest byte first on any host: 0x0102 in 4 bytes is 02 01 00 00. Size 4 drops the
// upper half of the value.
void pbWireFixed(std::string& out, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

const char* pbWireLetterType(char letter)
{
    switch (letter)
    {
    case 'i':
        return "int32";
    case 'j':
        return "sint32";
    case 'u':
        return "uint32";
    case 'x':
        return "fixed32";
    case 'y':
        return "sfixed32";
    case 'I':
        return "int64";
    case 'J':
        return "sint64";
    case 'U':
        return "uint64";
    case 'X':
        return "fixed64";
    case 'Y':
        return "sfixed64";
    case 'f':
        return "float";
    case 'F':
        return "double";
    }
    return "?";
}

// Appends `data`, copied first when it lies in `out` itself (a buffer packed into itself).
void pbWireAppendData(std::string& out, std::string_view data)
{
    if (!data.empty() && data.data() >= out.data() && data.data() <= out.data() + out.size())
    {
        const std::string copy(data);
        out.append(copy);
    }
    else
        out.append(data);
}

// `arg` is the stack index of the value; `format` is that of the format string, which is blamed
// for an unknown letter. The 32-bit integer letters keep the low 32 bits without a range error.
void pbWirePackValue(lua_State* L, std::string& out, char letter, int arg, int format)
{
    uint64_t value = 0;
    switch (letter)
    {
    case 'v':
        appendVarint(out, checkInteger(L, arg));
        return;
    case 'd':
        pbWireFixed(out, checkInteger(L, arg), 4);
        return;
    case 'q':
        pbWireFixed(out, checkInteger(L, arg), 8);
        return;
    case 's':
    {
        const std::string_view data = checkData(L, arg);
        appendVarint(out, data.size());
        pbWireAppendData(out, data);
        return;
    }
    case 'c':
        pbWireAppendData(out, checkData(L, arg));
        return;
    case 'b':
        // Takes the truth of any Lua value: the number 0 packs as 1, nil or a missing argument as
        // 0.
        out.push_back(lua_toboolean(L, arg) ? 1 : 0);
        return;
    case 't':
    {
        if (lua_type(L, arg) != LUA_TSTRING)
            luaL_argerror(
                L, arg,
                lua_pushfstring(L, "string expected for type 'string', got %s", luaL_typename(L, arg)));
        size_t size = 0;
        const char* text = lua_tolstring(L, arg, &size);
        appendVarint(out, size);
        out.append(text, size);
        return;
    }
    case 'f':
    case 'F':
    {
        int isNumber = 0;
        const lua_Number number = lua_type(L, arg) == LUA_TNUMBER || lua_type(L, arg) == LUA_TSTRING
                                      ? lua_tonumberx(L, arg, &isNumber)
                                      : 0;
        if (!isNumber)
            luaL_argerror(L, arg,
                          lua_pushfstring(L, "number expected for type '%s', got %s",
                                          pbWireLetterType(letter), luaL_typename(L, arg)));
        if (letter == 'F')
        {
            std::memcpy(&value, &number, sizeof number);
            pbWireFixed(out, value, 8);
        }
        else
        {
            const uint32_t bits = floatBits(number);
            pbWireFixed(out, bits, 4);
        }
        return;
    }
    case 'i':
    case 'j':
    case 'u':
    case 'x':
    case 'y':
    case 'I':
    case 'J':
    case 'U':
    case 'X':
    case 'Y':
        if (!toInteger(L, arg, value))
        {
            const int kind = lua_type(L, arg);
            luaL_argerror(L, arg,
                          lua_pushfstring(
                              L, "number/'#number' expected for type '%s', got %s", pbWireLetterType(letter),
                              kind == LUA_TNUMBER || kind == LUA_TSTRING ? "string" : luaL_typename(L, arg)));
        }
        switch (letter)
        {
        case 'i':
            // Sign-extended to 64 bits, as protobuf encodes int32, so -1 takes ten bytes.
            appendVarint(out, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))));
            return;
        case 'j':
            appendVarint(out, zigzag(static_cast<int32_t>(value)) & UINT32_MAX);
            return;
        case 'u':
            appendVarint(out, value & UINT32_MAX);
            return;
        case 'x':
        case 'y':
            pbWireFixed(out, value, 4);
            return;
        case 'I':
        case 'U':
            appendVarint(out, value);
            return;
        case 'J':
            appendVarint(out, zigzag(static_cast<int64_t>(value)));
            return;
        default:
            pbWireFixed(out, value, 8);
            return;
        }
    // Refused when packing, although unpackFormat reads 'S' as length-delimited bytes.
    case 'S':
        luaL_error(L, "unknown type message");
        return;
    case 'g':
        luaL_error(L, "unknown type group");
        return;
    }
    luaL_argerror(L, format, lua_pushfstring(L, "invalid formater: '%c'", letter));
}

} // namespace

namespace
{
void pbWirePack(lua_State* L, std::string& out, int format, int first);
} // namespace

// `format` is the stack index of the format string and `first` that of its first value. Bytes
// appended before an error stay in `out`.
void packFormat(lua_State* L, std::string& out, int format, int first)
{
    // The bytes grow with what the script passes; running out of memory is its error.
    try
    {
        pbWirePack(L, out, format, first);
    }
    catch (const std::bad_alloc&)
    {
        raiseGuardedError(L, true, {});
    }
}

namespace
{

void pbWirePack(lua_State* L, std::string& out, int format, int first)
{
    size_t size = 0;
    const char* letters = luaL_checklstring(L, format, &size);
    size_t starts[kPbWireMaxNesting];
    int depth = 0;
    int arg = first;
    // Parentheses take no argument; '#' and value letters take one each, in order. Surplus
    // arguments are ignored.
    for (size_t at = 0; at < size; ++at)
    {
        const char letter = letters[at];
        if (letter == '(')
        {
            if (depth >= kPbWireMaxNesting)
                luaL_error(L, "format level overflow");
            starts[depth++] = out.size();
        }
        else if (letter == ')')
        {
            if (depth == 0)
                luaL_error(L, "unexpected ')' in format");
            // The length is known once the group closes, so it is inserted before the bytes:
            // "(vv)" with 1 and 300 turns 01 AC 02 into 03 01 AC 02. Enclosing groups start at or
            // before this point and are not shifted by it.
            const size_t start = starts[--depth];
            std::string length;
            appendVarint(length, out.size() - start);
            out.insert(start, length);
        }
        else if (letter == '#')
        {
            // Bytes from position n on become one length-delimited value.
            const auto start = static_cast<int64_t>(checkInteger(L, arg++));
            // n counts from 0 at the start of `out`, including bytes from before this call. With 5
            // bytes and n = 2, the length 03 goes in at offset 2; n equal to the size adds an
            // empty value.
            if (start < 0 || static_cast<uint64_t>(start) > out.size())
                luaL_error(L, "encode bytes failed");
            std::string length;
            appendVarint(length, out.size() - static_cast<size_t>(start));
            out.insert(static_cast<size_t>(start), length);
        }
        else
            pbWirePackValue(L, out, letter, arg++, format);
    }
    if (depth != 0)
        luaL_error(L, "unmatch '(' in format");
}

} // namespace

namespace
{

// Holds the view by reference, so its advances remain in the slice for the next call. A varint or
// fixed read that fails raises before the cursor moves.
class PbWireReader
{
public:
    PbWireReader(lua_State* L, SliceView& view, const char* base) : _L(L), _view(view), _base(base) {}

    // Subtracts as signed numbers, since an anchor after the cursor gives an offset of 0 or less.
    lua_Integer offset() const
    {
        return static_cast<lua_Integer>(_view.cursor) - static_cast<lua_Integer>(_view.anchor) + 1;
    }
    bool atEnd() const { return _view.cursor >= _view.end; }
    std::string_view rest() const
    {
        return atEnd() ? std::string_view()
                       : std::string_view(_base + _view.cursor, _view.end - _view.cursor);
    }

    uint64_t varint()
    {
        uint64_t value = 0;
        const size_t used = readVarint(rest(), value);
        if (used == 0)
            luaL_error(_L, "invalid varint value at offset %I", offset());
        _view.cursor += used;
        return value;
    }
    uint64_t fixed(size_t size)
    {
        if (rest().size() < size)
            luaL_error(_L, "invalid fixed%d value at offset %I", static_cast<int>(size * 8), offset());
        // Assembled from the lowest byte up, so host order does not matter: 2C 01 00 00 gives 300.
        // `size` must not exceed 8.
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= static_cast<uint64_t>(static_cast<unsigned char>(_base[_view.cursor + i])) << (8 * i);
        _view.cursor += size;
        return value;
    }
    // Does no bounds check; callers compare the size with rest() first.
    void pushBytes(size_t size)
    {
        lua_pushlstring(_L, _base + _view.cursor, size);
        _view.cursor += size;
    }

private:
    lua_State* _L;
    SliceView& _view;
    const char* _base;
};

// A missing argument is blamed on the format string, which asks for more than was passed; one of
// the wrong type is blamed on itself.
lua_Integer pbWireCursorArgument(lua_State* L, int arg, int format)
{
    if (lua_isnone(L, arg))
        luaL_argerror(L, format, "format argument exceed");
    return luaL_checkinteger(L, arg);
}

// '*': to position n from the anchor; negative from the view's end, and 0 or further back
// than the anchor to the anchor; then held to first..end, since a view entered by range can
// have its anchor outside its bytes.
void pbWireSeek(SliceView& view, lua_Integer n)
{
    // With first and anchor 10 and end 20, n = 3 goes to 12, n = -2 to 18 and n = -15 to 10.
    size_t target = view.anchor;
    const uint64_t back = 0 - static_cast<uint64_t>(n); // -n, for n < 0
    // Comparing distances instead of sums keeps a huge n from overflowing, and the min leaves no
    // room when the anchor lies past the end.
    if (n > 0)
        target = static_cast<uint64_t>(n - 1) >= view.end - std::min(view.anchor, view.end)
                     ? view.end
                     : view.anchor + static_cast<size_t>(n - 1);
    else if (n < 0 && back <= view.end && view.end - back >= view.anchor)
        target = view.end - static_cast<size_t>(back);
    view.cursor = std::clamp(target, view.first, view.end);
}

// '+': n bytes on, held to the view's end; one before the view's first byte is held to it,
// and further back is refused: it would read bytes outside the view.
void pbWireSkip(lua_State* L, SliceView& view, lua_Integer n)
{
    if (n >= 0)
    {
        // Relies on cursor <= end, so that the distance left cannot wrap.
        view.cursor = static_cast<uint64_t>(n) >= view.end - view.cursor
                          ? view.end
                          : view.cursor + static_cast<size_t>(n);
        return;
    }
    const int64_t target = static_cast<int64_t>(view.cursor) + n;
    const auto first = static_cast<int64_t>(view.first);
    // With first 3 and cursor 5, n = -2 lands on 3, n = -3 is held to 3 and n = -4 raises.
    if (target < first - 1)
    {
        // The position counts from the anchor, which may lie after the cursor: held to the
        // integer range.
        lua_Integer position = 0;
        if (__builtin_add_overflow(static_cast<lua_Integer>(view.cursor) -
                                       static_cast<lua_Integer>(view.anchor) + 1,
                                   n, &position))
            position = LUA_MININTEGER;
        luaL_error(L, "cursor moved before the view's start (to position %I)", position);
    }
    view.cursor = target < first ? view.first : static_cast<size_t>(target);
}

} // namespace

// Returns the number of values pushed, ready to be a C function's result count. Cursor moves made
// before an error or an early end remain.
int unpackFormat(lua_State* L, Slice& slice, int format, int first)
{
    size_t size = 0;
    const char* letters = luaL_checklstring(L, format, &size);
    SliceView none;
    SliceView& view = slice.views.empty() ? none : slice.views.back();
    PbWireReader reader(L, view, slice.base);
    int arg = first;
    int pushed = 0;
    for (size_t at = 0; at < size; ++at)
    {
        const char letter = letters[at];
        // A letter pushes at most one result, and the script chooses how many letters there are.
        luaL_checkstack(L, 1, "too many results");
        switch (letter)
        {
        case '@':
            lua_pushinteger(L, reader.offset());
            ++pushed;
            continue;
        case '*':
            pbWireSeek(view, pbWireCursorArgument(L, arg++, format));
            continue;
        case '+':
            pbWireSkip(L, view, pbWireCursorArgument(L, arg++, format));
            continue;
        case 'v':
        case 'd':
        case 'q':
        case 's':
        case 'c':
        case 'b':
        case 'f':
        case 'F':
        case 'i':
        case 'j':
        case 'u':
        case 'x':
        case 'y':
        case 'I':
        case 'J':
        case 'U':
        case 'X':
        case 'Y':
        case 't':
        case 'S':
            break;
        case 'g':
            luaL_error(L, "unknown type group (10)");
            break;
        default:
            luaL_argerror(L, format, lua_pushfstring(L, "invalid formater: '%c'", letter));
        }
        // Taken before the read, so an error names the value's first byte even after its length
        // was consumed.
        const lua_Integer offset = reader.offset();
        // Comes before the end test, so 'c' with nothing left raises instead of giving nil; a
        // count below 1 raises too.
        if (letter == 'c')
        {
            const lua_Integer count = pbWireCursorArgument(L, arg++, format);
            if (count <= 0 || static_cast<uint64_t>(count) > reader.rest().size())
                luaL_error(L, "invalid sub string at offset %I", offset);
            reader.pushBytes(static_cast<size_t>(count));
            ++pushed;
            continue;
        }
        // Running out between values is no error: one nil is pushed and the remaining letters are
        // skipped. "vv" over the single byte 05 returns 5 and nil.
        if (reader.atEnd())
        {
            lua_pushnil(L);
            return pushed + 1;
        }
        uint64_t value = 0;
        switch (letter)
        {
        case 'v':
            pushInteger(L, reader.varint(), false);
            break;
        case 'd':
            pushInteger(L, reader.fixed(4), false);
            break;
        case 'q':
            pushInteger(L, reader.fixed(8), false);
            break;
        case 'b':
            lua_pushboolean(L, reader.varint() != 0);
            break;
        case 'f':
        {
            const auto bits = static_cast<uint32_t>(reader.fixed(4));
            float single = 0;
            std::memcpy(&single, &bits, sizeof single);
            lua_pushnumber(L, single);
            break;
        }
        case 'F':
        {
            value = reader.fixed(8);
            double number = 0;
            std::memcpy(&number, &value, sizeof number);
            lua_pushnumber(L, number);
            break;
        }
        case 'i':
            pushInteger(L, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(reader.varint()))),
                        true);
            break;
        case 'j':
            // Masked to 32 bits before decoding: FFFFFFFF gives -2147483648.
            pushInteger(L,
                        static_cast<uint64_t>(static_cast<int64_t>(
                            static_cast<int32_t>(unzigzag(reader.varint() & UINT32_MAX)))),
                        true);
            break;
        case 'u':
            pushInteger(L, reader.varint() & UINT32_MAX, false);
            break;
        case 'x':
            pushInteger(L, reader.fixed(4), false);
            break;
        case 'y':
            // The signed cast separates 'y' from 'x': FE FF FF FF gives -2 here and 4294967294
            // there.
            pushInteger(L, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(reader.fixed(4)))),
                        true);
            break;
        case 'I':
            pushInteger(L, reader.varint(), true);
            break;
        case 'J':
            pushInteger(L, static_cast<uint64_t>(unzigzag(reader.varint())), true);
            break;
        case 'U':
            pushInteger(L, reader.varint(), false);
            break;
        case 'X':
            pushInteger(L, reader.fixed(8), false);
            break;
        case 'Y':
            pushInteger(L, reader.fixed(8), true);
            break;
        case 's':
        {
            const size_t used = readVarint(reader.rest(), value);
            // `used` never exceeds the bytes left, so the subtraction cannot wrap. Checking before
            // the move leaves the cursor at the length on failure.
            if (used == 0 || value > reader.rest().size() - used)
                luaL_error(L, "invalid bytes value at offset %I", offset);
            view.cursor += used;
            reader.pushBytes(static_cast<size_t>(value));
            break;
        }
        default: // 't', 'S'
            // This moves the cursor past the length at once, so unlike 's', a failed check below
            // leaves it there.
            value = reader.varint();
            if (value > static_cast<uint64_t>(INT64_MAX))
                luaL_error(L, "invalid bytes length: %I (at offset %I)", static_cast<lua_Integer>(value),
                           offset);
            if (value > reader.rest().size())
                luaL_error(L, "unfinished bytes (len %I at offset %I)", static_cast<lua_Integer>(value),
                           offset);
            reader.pushBytes(static_cast<size_t>(value));
            break;
        }
        ++pushed;
    }
    return pushed;
}

} // namespace vorn::pb
