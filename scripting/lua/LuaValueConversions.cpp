#include "scripting/lua/LuaValueConversions.h"

#include "engine/base/AffineTransform.h"
#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/Log.h"
#include "engine/base/Mat4.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Types.h"
#include "scripting/lua/LuaArrayWalk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

namespace
{

// Numbers as the conversions read them. Casting a double outside the target range is
// undefined in C++, so NaN and out-of-range values first map to the range's minimum; the
// narrower conversions then keep their low bits.
int64_t truncateTo64(lua_State* L, int lo)
{
    int isInteger = 0;
    const lua_Integer exact = lua_tointegerx(L, lo, &isInteger);
    if (isInteger)
        return exact;
    const double d = lua_tonumber(L, lo);
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

int32_t truncateTo32(lua_State* L, int lo)
{
    const int64_t t = truncateTo64(L, lo);
    if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

// The value as a Lua integer; 0 when it has no exact integer value.
lua_Integer exactInteger(lua_State* L, int lo)
{
    int isInteger = 0;
    const lua_Integer v = lua_tointegerx(L, lo, &isInteger);
    return isInteger ? v : 0;
}

// Table fields are read with ordinary lookups; each pushed field is popped after use.
double fieldNumber(lua_State* L, int lo, const char* key, bool* present = nullptr)
{
    lua_getfield(L, lo, key);
    const bool isPresent = !lua_isnil(L, -1);
    const double v = isPresent ? lua_tonumber(L, -1) : 0.0;
    lua_pop(L, 1);
    if (present)
        *present = isPresent;
    return v;
}

float fieldFloat(lua_State* L, int lo, const char* key)
{
    return static_cast<float>(fieldNumber(L, lo, key));
}

// A colour channel: truncated to 32 bits, low 8 bits kept; def when missing.
uint8_t fieldByte(lua_State* L, int lo, const char* key, uint8_t def)
{
    lua_getfield(L, lo, key);
    const uint8_t v =
        lua_isnil(L, -1) ? def : static_cast<uint8_t>(static_cast<uint32_t>(truncateTo32(L, -1)) & 0xFFu);
    lua_pop(L, 1);
    return v;
}

// Sets field (an exact integer, 0 when it is none) when the key is present.
template <typename T>
void fieldExactInteger(lua_State* L, int lo, const char* key, T* out)
{
    lua_getfield(L, lo, key);
    if (!lua_isnil(L, -1))
        *out = static_cast<T>(static_cast<uint32_t>(exactInteger(L, -1)));
    lua_pop(L, 1);
}

bool isTableAt(lua_State* L, int lo)
{
    return lua_gettop(L) >= std::abs(lo) && lua_istable(L, lo);
}

void setNumberField(lua_State* L, const char* key, lua_Number value)
{
    lua_pushstring(L, key);
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
}

void setIntegerField(lua_State* L, const char* key, lua_Integer value)
{
    lua_pushstring(L, key);
    lua_pushinteger(L, value);
    lua_rawset(L, -3);
}

// The text form of a key for the vector metatables: strings and numbers have one.
const char* keyText(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return nullptr;
    return lua_tostring(L, index);
}

// "_vec2mt": x, u, w name element 1; y, v, h element 2.
int vec2ElementOf(const char* key)
{
    if (!key)
        return 0;
    switch (key[0])
    {
    case 'x':
    case 'u':
    case 'w':
        return 1;
    case 'y':
    case 'v':
    case 'h':
        return 2;
    default:
        return 0;
    }
}

int vec2Index(lua_State* L)
{
    const int element = vec2ElementOf(keyText(L, 2));
    if (element)
        lua_rawgeti(L, 1, element);
    else
        lua_pushnil(L);
    return 1;
}

int vec2NewIndex(lua_State* L)
{
    const int element = vec2ElementOf(keyText(L, 2));
    if (element)
    {
        lua_settop(L, 3);
        lua_rawseti(L, 1, element);
    }
    return 0;
}

// "_vec3mt" and "_vec4mt": the element at the first character's code minus 119, so x, y, z
// are 1, 2, 3 (and in a 4-vector w is 4).
template <bool Four>
int vecNIndex(lua_State* L)
{
    const char* key = keyText(L, 2);
    if (!key)
    {
        lua_pushnil(L);
        return 1;
    }
    const int code = static_cast<unsigned char>(key[0]);
    lua_rawgeti(L, 1, Four && code == 'w' ? 4 : code - 119);
    return 1;
}

template <bool Four>
int vecNNewIndex(lua_State* L)
{
    const char* key = keyText(L, 2);
    if (!key)
        return 0;
    const int code = static_cast<unsigned char>(key[0]);
    lua_settop(L, 3);
    lua_rawseti(L, 1, Four && code == 'w' ? 4 : code - 119);
    return 0;
}

// Pushes an array of the numbers with the shared metatable of its kind (made once).
void pushVector(lua_State* L, const float* values, int count, const char* metatable, lua_CFunction index,
                lua_CFunction newIndex)
{
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i)
    {
        lua_pushnumber(L, values[i]);
        lua_rawseti(L, -2, i + 1);
    }
    if (luaL_getmetatable(L, metatable) != LUA_TTABLE)
    {
        lua_pop(L, 1);
        luaL_newmetatable(L, metatable);
        lua_pushcfunction(L, index);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, newIndex);
        lua_setfield(L, -2, "__newindex");
    }
    lua_setmetatable(L, -2);
}

// Value trees: a nested table already on the current path, or below 64 levels, is left out
// with one log line per conversion.
constexpr int kMaxTreeDepth = 64;
// A table that several keys share is converted once for each of them, so a few dozen tables
// that each share the next one twice would give 2^depth values. The values read below a table
// this conversion has read before are counted; past this many the rest of the tree is left out.
constexpr size_t kMaxTreeRepeats = size_t{1} << 20;

struct TreeWalk
{
    const char* function;
    std::vector<const void*> path;
    bool reported = false;
    std::unordered_set<const void*> seen{};
    // Tables on the path that were read before, and the values read below them.
    size_t repeating = 0;
    std::vector<bool> pathRepeats{};
    size_t repeated = 0;
    bool stopped = false;

    void cut(const char* why)
    {
        if (!reported)
        {
            reported = true;
            AXLOGW("{}{}: left out a nested table at depth {} ({})\n", function, path.size() + 1, why);
        }
    }
};

bool readTreeValue(lua_State* L, int index, ax::Value* out, TreeWalk& walk);

bool readTreeMap(lua_State* L, int index, ax::ValueMap* out, TreeWalk& walk)
{
    lua_pushnil(L);
    while (lua_next(L, index))
    {
        const int keyType = lua_type(L, -2);
        if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER)
        {
            // The text comes from a copy so that the key keeps its type for lua_next.
            lua_pushvalue(L, -2);
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            std::string key(text, length);
            lua_pop(L, 1);
            ax::Value value;
            if (readTreeValue(L, lua_gettop(L), &value, walk))
                (*out)[std::move(key)] = std::move(value);
        }
        lua_pop(L, 1);
        if (walk.stopped)
        {
            lua_pop(L, 1);
            break;
        }
    }
    return true;
}

bool readTreeIntKeyMap(lua_State* L, int index, ax::ValueMapIntKey* out, TreeWalk& walk)
{
    lua_pushnil(L);
    while (lua_next(L, index))
    {
        const int keyType = lua_type(L, -2);
        if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER)
        {
            lua_pushvalue(L, -2);
            // atoi's reading: blanks, a sign, decimal digits; none gives 0.
            const int key = static_cast<int>(std::strtol(lua_tostring(L, -1), nullptr, 10));
            lua_pop(L, 1);
            ax::Value value;
            if (readTreeValue(L, lua_gettop(L), &value, walk))
                (*out)[key] = std::move(value);
        }
        lua_pop(L, 1);
        if (walk.stopped)
        {
            lua_pop(L, 1);
            break;
        }
    }
    return true;
}

bool readTreeVector(lua_State* L, int index, ax::ValueVector* out, TreeWalk& walk)
{
    axlist::walkArray(L, index,
                      [&](int element)
                      {
                          ax::Value value;
                          if (readTreeValue(L, element, &value, walk))
                              out->push_back(std::move(value));
                          return !walk.stopped;
                      });
    return true;
}

// Enters the table at index for a nested walk; false (and the log line) when it is cut.
bool enterTable(lua_State* L, int index, TreeWalk& walk)
{
    const void* table = lua_topointer(L, index);
    for (const void* open : walk.path)
    {
        if (open == table)
        {
            walk.cut("it holds itself");
            return false;
        }
    }
    if (static_cast<int>(walk.path.size()) >= kMaxTreeDepth)
    {
        walk.cut("deeper than 64 levels");
        return false;
    }
    if (!lua_checkstack(L, 8))
    {
        walk.cut("no room on the Lua stack");
        return false;
    }
    const bool repeat = !walk.seen.insert(table).second;
    walk.path.push_back(table);
    walk.pathRepeats.push_back(repeat);
    walk.repeating += repeat ? 1 : 0;
    return true;
}

void leaveTable(TreeWalk& walk)
{
    walk.repeating -= walk.pathRepeats.back() ? 1 : 0;
    walk.pathRepeats.pop_back();
    walk.path.pop_back();
}

bool readTreeValue(lua_State* L, int index, ax::Value* out, TreeWalk& walk)
{
    if (walk.stopped)
        return false;
    if (walk.repeating > 0 && ++walk.repeated > kMaxTreeRepeats)
    {
        walk.stopped = true;
        walk.cut("its shared tables repeat more than 1048576 values");
        return false;
    }
    switch (lua_type(L, index))
    {
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        *out = ax::Value(std::string_view(text, length));
        return true;
    }
    case LUA_TBOOLEAN:
        *out = ax::Value(lua_toboolean(L, index) != 0);
        return true;
    case LUA_TNUMBER:
        *out = ax::Value(static_cast<double>(lua_tonumber(L, index)));
        return true;
    case LUA_TTABLE:
    {
        if (!enterTable(L, index, walk))
            return false;
        lua_geti(L, index, 1);
        const bool isVector = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (isVector)
        {
            ax::ValueVector vector;
            readTreeVector(L, index, &vector, walk);
            *out = ax::Value(std::move(vector));
        }
        else
        {
            ax::ValueMap map;
            readTreeMap(L, index, &map, walk);
            *out = ax::Value(std::move(map));
        }
        leaveTable(walk);
        return true;
    }
    default:
        return false;
    }
}

// The top-level table of a tree conversion.
template <typename Container, typename Reader>
bool readTree(lua_State* L, int lo, Container* out, const char* function, Reader reader)
{
    if (!L || !out || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    TreeWalk walk{function, {}};
    if (!enterTable(L, lo, walk))
        return true;
    reader(L, lo, out, walk);
    return true;
}

void pushValueTree(lua_State* L, const ax::Value& value, bool inVector);

void pushValueVector(lua_State* L, const ax::ValueVector& vector)
{
    luaL_checkstack(L, 4, "value tree too deep");
    lua_createtable(L, static_cast<int>(std::min<size_t>(vector.size(), 1u << 20)), 0);
    lua_Integer index = 0;
    for (const ax::Value& value : vector)
    {
        if (value.isNull())
            continue;
        pushValueTree(L, value, true);
        lua_rawseti(L, -2, ++index);
    }
}

void pushValueMap(lua_State* L, const ax::ValueMap& map)
{
    luaL_checkstack(L, 4, "value tree too deep");
    lua_createtable(L, 0, static_cast<int>(std::min<size_t>(map.size(), 1u << 20)));
    for (const auto& [key, value] : map)
    {
        if (value.isNull())
            continue;
        lua_pushlstring(L, key.data(), key.size());
        pushValueTree(L, value, false);
        lua_rawset(L, -3);
    }
}

void pushValueMapIntKey(lua_State* L, const ax::ValueMapIntKey& map)
{
    luaL_checkstack(L, 4, "value tree too deep");
    lua_createtable(L, 0, static_cast<int>(std::min<size_t>(map.size(), 1u << 20)));
    for (const auto& [key, value] : map)
    {
        if (value.isNull())
            continue;
        lua_pushfstring(L, "%d", key);
        pushValueTree(L, value, false);
        lua_rawset(L, -3);
    }
}

// Integers reach Lua as integers, except inside vectors (as floats).
void pushValueTree(lua_State* L, const ax::Value& value, bool inVector)
{
    switch (value.getType())
    {
    case ax::Value::Type::INTEGER:
        if (inVector)
            lua_pushnumber(L, value.asInt());
        else
            lua_pushinteger(L, value.asInt());
        break;
    case ax::Value::Type::FLOAT:
    case ax::Value::Type::DOUBLE:
        lua_pushnumber(L, value.asDouble());
        break;
    case ax::Value::Type::BOOLEAN:
        lua_pushboolean(L, value.asBool());
        break;
    case ax::Value::Type::STRING:
        // Up to the first zero byte.
        lua_pushstring(L, value.asString().c_str());
        break;
    case ax::Value::Type::VECTOR:
        pushValueVector(L, value.asValueVector());
        break;
    case ax::Value::Type::MAP:
        pushValueMap(L, value.asValueMap());
        break;
    case ax::Value::Type::INT_KEY_MAP:
        pushValueMapIntKey(L, value.asIntKeyMap());
        break;
    case ax::Value::Type::NONE:
    default:
        lua_pushnil(L);
        break;
    }
}

} // namespace

bool luaval_is_usertype(lua_State* L, int lo, const char* type, int def)
{
    if (!L)
        return false;
    if (def && lua_gettop(L) < std::abs(lo))
        return true;
    if (lua_isnil(L, lo))
        return true;
    axlua_Error err;
    return axlua_isusertype(L, lo, type, 0, &err) != 0;
}

bool luaval_to_boolean(lua_State* L, int lo, bool* outValue, const char*)
{
    if (!L || !outValue || lua_gettop(L) < std::abs(lo))
        return false;
    if (lua_isnil(L, lo))
    {
        *outValue = false;
        return true;
    }
    if (!lua_isboolean(L, lo))
        return false;
    *outValue = lua_toboolean(L, lo) != 0;
    return true;
}

bool luaval_to_number(lua_State* L, int lo, double* outValue, const char*)
{
    if (!L || !outValue || !lua_isnumber(L, lo))
        return false;
    *outValue = lua_tonumber(L, lo);
    return true;
}

bool luaval_to_float(lua_State* L, int lo, float* outValue, const char*)
{
    if (!L || !outValue || !lua_isnumber(L, lo))
        return false;
    *outValue = static_cast<float>(lua_tonumber(L, lo));
    return true;
}

bool luaval_to_int32(lua_State* L, int lo, int32_t* outValue, const char*)
{
    if (!L || !outValue || !lua_isnumber(L, lo))
        return false;
    *outValue = truncateTo32(L, lo);
    return true;
}

bool luaval_to_uint32(lua_State* L, int lo, uint32_t* outValue, const char*)
{
    if (!L || !outValue || !lua_isnumber(L, lo))
        return false;
    *outValue = static_cast<uint32_t>(static_cast<uint64_t>(truncateTo64(L, lo)));
    return true;
}

bool luaval_to_ushort(lua_State* L, int lo, uint16_t* outValue, const char*)
{
    if (!L || !outValue || !lua_isnumber(L, lo))
        return false;
    *outValue = static_cast<uint16_t>(static_cast<uint64_t>(truncateTo64(L, lo)));
    return true;
}

bool luaval_to_uint8(lua_State* L, int lo, uint16_t* outValue, const char*)
{
    if (!L || !outValue || !lua_isnumber(L, lo))
        return false;
    *outValue = static_cast<uint16_t>(static_cast<uint32_t>(truncateTo32(L, lo)) & 0xFFu);
    return true;
}

bool luaval_to_long(lua_State* L, int lo, int32_t* outValue, const char*)
{
    if (!L || !outValue || !lua_isnumber(L, lo))
        return false;
    *outValue = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(exactInteger(L, lo))));
    return true;
}

bool luaval_to_long_long(lua_State* L, int lo, int64_t* outValue, const char*)
{
    if (!L || !outValue || !lua_isnumber(L, lo))
        return false;
    *outValue = truncateTo64(L, lo);
    return true;
}

bool luaval_to_std_string(lua_State* L, int lo, std::string* outValue, const char*)
{
    if (!L || !outValue || lua_gettop(L) < std::abs(lo))
        return false;
    if (lua_isnil(L, lo))
    {
        outValue->clear();
        return true;
    }
    if (!lua_isstring(L, lo))
        return false;
    // A number is turned into text in a copy, so the stack keeps it as a number.
    lua_pushvalue(L, lo);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    outValue->assign(text, length);
    lua_pop(L, 1);
    return true;
}

bool luaval_to_std_string_view(lua_State* L, int lo, std::string_view* outValue, const char*)
{
    if (!L || !outValue || lua_gettop(L) < std::abs(lo))
        return false;
    if (lua_isnil(L, lo))
    {
        *outValue = std::string_view();
        return true;
    }
    if (!lua_isstring(L, lo))
        return false;
    // The view needs the string to live in the stack slot: a number becomes its text there.
    size_t length = 0;
    const char* text = lua_tolstring(L, lo, &length);
    *outValue = std::string_view(text, length);
    return true;
}

bool luaval_to_vec2(lua_State* L, int lo, ax::Vec2* outValue, const char*)
{
    if (!L || !outValue || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    bool present = false;
    outValue->x = static_cast<float>(fieldNumber(L, lo, "x", &present));
    if (!present)
        outValue->x = fieldFloat(L, lo, "width");
    outValue->y = static_cast<float>(fieldNumber(L, lo, "y", &present));
    if (!present)
        outValue->y = fieldFloat(L, lo, "height");
    return true;
}

bool luaval_to_vec3(lua_State* L, int lo, ax::Vec3* outValue, const char*)
{
    if (!L || !outValue || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    outValue->x = fieldFloat(L, lo, "x");
    outValue->y = fieldFloat(L, lo, "y");
    outValue->z = fieldFloat(L, lo, "z");
    return true;
}

bool luaval_to_size(lua_State* L, int lo, ax::Size* outValue, const char*)
{
    if (!L || !outValue || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    outValue->width = fieldFloat(L, lo, "width");
    outValue->height = fieldFloat(L, lo, "height");
    return true;
}

bool luaval_to_rect(lua_State* L, int lo, ax::Rect* outValue, const char*)
{
    if (!L || !outValue || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    outValue->origin.x = fieldFloat(L, lo, "x");
    outValue->origin.y = fieldFloat(L, lo, "y");
    outValue->size.width = fieldFloat(L, lo, "width");
    outValue->size.height = fieldFloat(L, lo, "height");
    return true;
}

bool luaval_to_quaternion(lua_State* L, int lo, ax::Quaternion* outValue, const char*)
{
    if (!L || !outValue || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    outValue->x = fieldFloat(L, lo, "x");
    outValue->y = fieldFloat(L, lo, "y");
    outValue->z = fieldFloat(L, lo, "z");
    outValue->w = fieldFloat(L, lo, "w");
    return true;
}

bool luaval_to_color3b(lua_State* L, int lo, ax::Color3B* outValue, const char*)
{
    if (!L || !outValue || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    outValue->r = fieldByte(L, lo, "r", 0);
    outValue->g = fieldByte(L, lo, "g", 0);
    outValue->b = fieldByte(L, lo, "b", 0);
    return true;
}

bool luaval_to_color4b(lua_State* L, int lo, ax::Color4B* outValue, const char*)
{
    if (!L || !outValue || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    outValue->r = fieldByte(L, lo, "r", 0);
    outValue->g = fieldByte(L, lo, "g", 0);
    outValue->b = fieldByte(L, lo, "b", 0);
    outValue->a = fieldByte(L, lo, "a", 255);
    return true;
}

bool luaval_to_color4f(lua_State* L, int lo, ax::Color4F* outValue, const char*)
{
    if (!L || !outValue || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    outValue->r = fieldFloat(L, lo, "r");
    outValue->g = fieldFloat(L, lo, "g");
    outValue->b = fieldFloat(L, lo, "b");
    outValue->a = fieldFloat(L, lo, "a");
    return true;
}

bool luaval_to_affinetransform(lua_State* L, int lo, ax::AffineTransform* outValue, const char*)
{
    if (!L || !outValue || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    const std::pair<const char*, float ax::AffineTransform::*> fields[] = {
        {"a", &ax::AffineTransform::a}, {"b", &ax::AffineTransform::b},   {"c", &ax::AffineTransform::c},
        {"d", &ax::AffineTransform::d}, {"tx", &ax::AffineTransform::tx}, {"ty", &ax::AffineTransform::ty},
    };
    for (const auto& [key, member] : fields)
    {
        bool present = false;
        const double v = fieldNumber(L, lo, key, &present);
        if (!present)
            return false;
        outValue->*member = static_cast<float>(v);
    }
    return true;
}

bool luaval_to_blendfunc(lua_State* L, int lo, ax::BlendFunc* outValue, const char*)
{
    if (!L || !outValue || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    fieldExactInteger(L, lo, "src", &outValue->src);
    fieldExactInteger(L, lo, "dst", &outValue->dst);
    return true;
}

bool luaval_to_mat4(lua_State* L, int lo, ax::Mat4* outValue, const char*)
{
    if (!L || !outValue || !isTableAt(L, lo) || lua_rawlen(L, lo) != 16)
        return false;
    lo = lua_absindex(L, lo);
    for (int i = 0; i < 16; ++i)
    {
        lua_geti(L, lo, i + 1);
        outValue->m[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return true;
}

bool luaval_to_array_of_vec2(lua_State* L, int lo, ax::Vec2** points, int* numPoints, const char* funcName)
{
    if (!L || !points || !numPoints || !isTableAt(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    const lua_Unsigned length = lua_rawlen(L, lo);
    if (length == 0)
        return true;
    if (length > static_cast<lua_Unsigned>(std::numeric_limits<int>::max()))
        return false;
    // The raw length is the script's claim, not what the table holds: the points grow as
    // they are read, and the first element that is not a point ends the reading. Elements
    // are the table's own, so an __index that answers every index cannot stretch it.
    std::vector<ax::Vec2> read;
    read.reserve(static_cast<size_t>(std::min<lua_Unsigned>(length, 1024)));
    for (lua_Unsigned i = 1; i <= length; ++i)
    {
        lua_rawgeti(L, lo, static_cast<lua_Integer>(i));
        ax::Vec2 point;
        const bool ok = lua_istable(L, -1) && luaval_to_vec2(L, -1, &point, funcName);
        lua_pop(L, 1);
        if (!ok)
            return false;
        read.push_back(point);
    }
    auto* array = new ax::Vec2[read.size()];
    std::copy(read.begin(), read.end(), array);
    *points = array;
    *numPoints = static_cast<int>(read.size());
    return true;
}

namespace
{

// Elements 1 to the raw length of an array, in order, nil elements left out.
template <typename Visit>
bool forEachElement(lua_State* L, int lo, Visit visit)
{
    if (!L || lua_gettop(L) < std::abs(lo) || !lua_istable(L, lo))
        return false;
    axlist::walkArray(L, lo,
                      [&](int element)
                      {
                          visit(element);
                          return true;
                      });
    return true;
}

} // namespace

bool luaval_to_std_vector_string(lua_State* L, int lo, std::vector<std::string>* outValue, const char*)
{
    if (!outValue)
        return false;
    return forEachElement(L, lo,
                          [&](int element)
                          {
                              if (lua_isstring(L, element))
                              {
                                  size_t length = 0;
                                  const char* text = lua_tolstring(L, element, &length);
                                  outValue->emplace_back(text, length);
                              }
                          });
}

bool luaval_to_std_vector_float(lua_State* L, int lo, std::vector<float>* outValue, const char*)
{
    if (!outValue)
        return false;
    return forEachElement(L, lo,
                          [&](int element)
                          {
                              if (lua_isnumber(L, element))
                                  outValue->push_back(static_cast<float>(lua_tonumber(L, element)));
                          });
}

bool luaval_to_std_vector_int(lua_State* L, int lo, std::vector<int>* outValue, const char*)
{
    if (!outValue)
        return false;
    return forEachElement(L, lo,
                          [&](int element)
                          {
                              if (lua_isnumber(L, element))
                                  outValue->push_back(truncateTo32(L, element));
                          });
}

bool luaval_to_std_vector_ushort(lua_State* L, int lo, std::vector<uint16_t>* outValue, const char*)
{
    if (!outValue)
        return false;
    return forEachElement(L, lo,
                          [&](int element)
                          {
                              if (lua_isnumber(L, element))
                                  outValue->push_back(
                                      static_cast<uint16_t>(static_cast<uint64_t>(truncateTo64(L, element))));
                          });
}

bool luaval_to_std_map_string_string(lua_State* L, int lo,
                                     std::unordered_map<std::string, std::string>* outValue, const char*)
{
    if (!L || !outValue || lua_gettop(L) < std::abs(lo) || !lua_istable(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    lua_pushnil(L);
    while (lua_next(L, lo))
    {
        if (lua_isstring(L, -2) && lua_isstring(L, -1))
        {
            // Texts from copies: the key must keep its type for lua_next.
            lua_pushvalue(L, -2);
            lua_pushvalue(L, -2);
            size_t keyLength = 0;
            size_t valueLength = 0;
            const char* key = lua_tolstring(L, -2, &keyLength);
            const char* value = lua_tolstring(L, -1, &valueLength);
            outValue->emplace(std::string(key, keyLength), std::string(value, valueLength));
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
    }
    return true;
}

bool luaval_to_ccvaluemap(lua_State* L, int lo, ax::ValueMap* outValue, const char*)
{
    return readTree(L, lo, outValue, "luaval_to_ccvaluemap", readTreeMap);
}

bool luaval_to_ccvaluemapintkey(lua_State* L, int lo, ax::ValueMapIntKey* outValue, const char*)
{
    return readTree(L, lo, outValue, "luaval_to_ccvaluemapintkey", readTreeIntKeyMap);
}

bool luaval_to_ccvaluevector(lua_State* L, int lo, ax::ValueVector* outValue, const char*)
{
    return readTree(L, lo, outValue, "luaval_to_ccvaluevector", readTreeVector);
}

bool luaval_to_menu_align_counts(lua_State* L, ax::ValueVector* outValue, const char*)
{
    if (!L || !outValue)
        return false;
    const int top = lua_gettop(L);
    if (top - 1 <= 0)
        return false;
    TreeWalk walk{"luaval_to_menu_align_counts", {}};
    for (int i = 2; i <= top; ++i)
    {
        ax::Value value;
        if (readTreeValue(L, i, &value, walk))
            outValue->push_back(std::move(value));
    }
    return true;
}

bool luaval_to_samplerdescriptor(lua_State* L, int lo, ax::backend::SamplerDescriptor* outValue, const char*)
{
    if (!L || !outValue)
        return false;
    // lua_getfield raises Lua's indexing error for a value that is not a table.
    lo = lua_absindex(L, lo);
    fieldExactInteger(L, lo, "magFilter", &outValue->magFilter);
    fieldExactInteger(L, lo, "minFilter", &outValue->minFilter);
    fieldExactInteger(L, lo, "sAddressMode", &outValue->sAddressMode);
    fieldExactInteger(L, lo, "tAddressMode", &outValue->tAddressMode);
    return true;
}

bool luaval_to_uniformlocation(lua_State* L, int lo, ax::backend::UniformLocation* outValue, const char*)
{
    if (!L || !outValue)
        return false;
    lo = lua_absindex(L, lo);
    // Vertex stage: location and offset; fragment stage: the two further members.
    int32_t* const slots[2][2] = {{&outValue->location, &outValue->offset},
                                  {&outValue->reserved[0], &outValue->reserved[1]}};
    const char* const stages[2] = {"vertStage", "fragStage"};
    for (int s = 0; s < 2; ++s)
    {
        lua_getfield(L, lo, stages[s]);
        lua_getfield(L, -1, "location");
        *slots[s][0] = static_cast<int32_t>(static_cast<uint32_t>(exactInteger(L, -1)));
        lua_pop(L, 1);
        lua_getfield(L, -1, "offset");
        *slots[s][1] = static_cast<int32_t>(static_cast<uint32_t>(exactInteger(L, -1)));
        lua_pop(L, 2);
    }
    return true;
}

void vec2_to_luaval(lua_State* L, const ax::Vec2& vec2)
{
    if (!L)
        return;
    const float values[2] = {vec2.x, vec2.y};
    pushVector(L, values, 2, "_vec2mt", vec2Index, vec2NewIndex);
}

void vec3_to_luaval(lua_State* L, const ax::Vec3& vec3)
{
    if (!L)
        return;
    const float values[3] = {vec3.x, vec3.y, vec3.z};
    pushVector(L, values, 3, "_vec3mt", vecNIndex<false>, vecNNewIndex<false>);
}

void vec4_to_luaval(lua_State* L, const ax::Vec4& vec4)
{
    if (!L)
        return;
    const float values[4] = {vec4.x, vec4.y, vec4.z, vec4.w};
    pushVector(L, values, 4, "_vec4mt", vecNIndex<true>, vecNNewIndex<true>);
}

void size_to_luaval(lua_State* L, const ax::Size& size)
{
    if (!L)
        return;
    lua_createtable(L, 0, 2);
    setNumberField(L, "width", size.width);
    setNumberField(L, "height", size.height);
}

void rect_to_luaval(lua_State* L, const ax::Rect& rect)
{
    if (!L)
        return;
    lua_createtable(L, 0, 4);
    setNumberField(L, "x", rect.origin.x);
    setNumberField(L, "y", rect.origin.y);
    setNumberField(L, "width", rect.size.width);
    setNumberField(L, "height", rect.size.height);
}

void color3b_to_luaval(lua_State* L, const ax::Color3B& color)
{
    if (!L)
        return;
    lua_createtable(L, 0, 3);
    setNumberField(L, "r", color.r);
    setNumberField(L, "g", color.g);
    setNumberField(L, "b", color.b);
}

void color4b_to_luaval(lua_State* L, const ax::Color4B& color)
{
    if (!L)
        return;
    lua_createtable(L, 0, 4);
    setNumberField(L, "r", color.r);
    setNumberField(L, "g", color.g);
    setNumberField(L, "b", color.b);
    setNumberField(L, "a", color.a);
}

void color4f_to_luaval(lua_State* L, const ax::Color4F& color)
{
    if (!L)
        return;
    lua_createtable(L, 0, 4);
    setNumberField(L, "r", color.r);
    setNumberField(L, "g", color.g);
    setNumberField(L, "b", color.b);
    setNumberField(L, "a", color.a);
}

void affinetransform_to_luaval(lua_State* L, const ax::AffineTransform& transform)
{
    if (!L)
        return;
    lua_createtable(L, 0, 6);
    setNumberField(L, "a", transform.a);
    setNumberField(L, "b", transform.b);
    setNumberField(L, "c", transform.c);
    setNumberField(L, "d", transform.d);
    setNumberField(L, "tx", transform.tx);
    setNumberField(L, "ty", transform.ty);
}

void blendfunc_to_luaval(lua_State* L, const ax::BlendFunc& func)
{
    if (!L)
        return;
    lua_createtable(L, 0, 2);
    setNumberField(L, "src", static_cast<uint32_t>(func.src));
    setNumberField(L, "dst", static_cast<uint32_t>(func.dst));
}

void quaternion_to_luaval(lua_State* L, const ax::Quaternion& quaternion)
{
    if (!L)
        return;
    lua_createtable(L, 0, 4);
    setNumberField(L, "x", quaternion.x);
    setNumberField(L, "y", quaternion.y);
    setNumberField(L, "z", quaternion.z);
    setNumberField(L, "w", quaternion.w);
}

void mat4_to_luaval(lua_State* L, const ax::Mat4& mat)
{
    if (!L)
        return;
    lua_createtable(L, 16, 0);
    for (int i = 0; i < 16; ++i)
    {
        lua_pushnumber(L, mat.m[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

void uniformlocation_to_luaval(lua_State* L, const ax::backend::UniformLocation& location)
{
    if (!L)
        return;
    lua_createtable(L, 0, 2);
    lua_pushliteral(L, "vertStage");
    lua_createtable(L, 0, 2);
    setIntegerField(L, "location", location.location);
    setIntegerField(L, "offset", location.offset);
    lua_rawset(L, -3);
    lua_pushliteral(L, "fragStage");
    lua_createtable(L, 0, 2);
    setIntegerField(L, "location", location.reserved[0]);
    setIntegerField(L, "offset", location.reserved[1]);
    lua_rawset(L, -3);
}

void attributes_to_luaval(lua_State* L, const ax::backend::AttributeBindInfoMap& attributes)
{
    if (!L)
        return;
    lua_createtable(L, 0, static_cast<int>(std::min<size_t>(attributes.size(), 1u << 20)));
    for (const auto& [name, info] : attributes)
    {
        if (info.attributeName.empty())
            continue;
        lua_pushlstring(L, info.attributeName.data(), info.attributeName.size());
        lua_createtable(L, 0, 4);
        lua_pushliteral(L, "attributeName");
        lua_pushlstring(L, info.attributeName.data(), info.attributeName.size());
        lua_rawset(L, -3);
        setIntegerField(L, "location", info.location);
        setIntegerField(L, "size", info.size);
        setIntegerField(L, "type", info.type);
        lua_rawset(L, -3);
    }
}

void std_vector_string_to_luaval(lua_State* L, const std::vector<std::string>& strings)
{
    if (!L)
        return;
    lua_createtable(L, static_cast<int>(std::min<size_t>(strings.size(), 1u << 20)), 0);
    lua_Integer index = 0;
    for (const std::string& s : strings)
    {
        lua_pushlstring(L, s.data(), s.size());
        lua_rawseti(L, -2, ++index);
    }
}

void std_vector_float_to_luaval(lua_State* L, const std::vector<float>& values)
{
    if (!L)
        return;
    lua_createtable(L, static_cast<int>(std::min<size_t>(values.size(), 1u << 20)), 0);
    lua_Integer index = 0;
    for (const float v : values)
    {
        lua_pushnumber(L, v);
        lua_rawseti(L, -2, ++index);
    }
}

void pointer_hash_to_luaval(lua_State* L, uint32_t value)
{
    if (!L)
        return;
    uint32_t hash = 2166136261u;
    for (int i = 0; i < 4; ++i)
    {
        hash ^= (value >> (8 * i)) & 0xFFu;
        hash *= 16777619u;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(hash));
}

void std_thread_id_to_luaval(lua_State* L, const std::thread::id& id)
{
    // The native value's low four bytes, lowest first (the platform is little-endian).
    static_assert(sizeof(std::thread::id) == sizeof(uint64_t), "a thread id is 8 bytes here");
    uint64_t native = 0;
    std::memcpy(&native, &id, sizeof(native));
    pointer_hash_to_luaval(L, static_cast<uint32_t>(native));
}

void axvalue_to_luaval(lua_State* L, const ax::Value& value)
{
    if (!L)
        return;
    pushValueTree(L, value, false);
}

void axvaluemap_to_luaval(lua_State* L, const ax::ValueMap& map)
{
    if (!L)
        return;
    pushValueMap(L, map);
}

void axvaluemapintkey_to_luaval(lua_State* L, const ax::ValueMapIntKey& map)
{
    if (!L)
        return;
    pushValueMapIntKey(L, map);
}

void axvaluevector_to_luaval(lua_State* L, const ax::ValueVector& vector)
{
    if (!L)
        return;
    pushValueVector(L, vector);
}
