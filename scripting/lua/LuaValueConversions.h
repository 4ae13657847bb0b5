#pragma once

// Engine values across the bridge.
//
// - luaval_to_*: reads the value at a stack index into caller-owned storage; true on
//   success. They never raise or print of their own (the sampler descriptor and uniform
//   location readers let Lua's indexing error of a non-table through) and leave the stack as
//   they found it. Table fields are read with ordinary lookups, so metatables apply and a
//   script's __index may run (and raise). funcName has no effect. On failure the output may
//   be partly written.
// - Arrays (point arrays, vectors, value vectors) are the table's own elements from 1 to its
//   raw length, read so that they cost what the table holds, whatever length it claims: a
//   point array ends at its first element that is not a point, the others leave nil
//   elements out (scripting/lua/LuaArrayWalk.h). Buffers grow as elements are read; an
//   allocation failure reaches the calling binding as std::bad_alloc.
// - *_to_luaval: push exactly one value; nothing for a null state.
// - Value trees (value maps and vectors) are cut at tables already on the current path and
//   below 64 levels: such an entry is left out and one log line names the conversion.

#include "engine/base/Value.h"
#include "engine/renderer/backend/ShaderModule.h"
#include "scripting/lua/axlua.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ax
{
class Vec2;
class Vec3;
class Vec4;
class Size;
class Rect;
class Mat4;
class Quaternion;
struct Color3B;
struct Color4B;
struct Color4F;
struct AffineTransform;
struct BlendFunc;
struct FontDefinition;
struct TTFConfig;
namespace backend
{
struct SamplerDescriptor;
} // namespace backend
} // namespace ax

// The optional-object test of the bindings: true for nil, for an absent value when def is
// set, and for a box (or a table carrying one) of type or a subtype. Never raises.
bool luaval_is_usertype(lua_State* L, int lo, const char* type, int def);

bool luaval_to_boolean(lua_State* L, int lo, bool* outValue, const char* funcName = "");
bool luaval_to_number(lua_State* L, int lo, double* outValue, const char* funcName = "");
bool luaval_to_float(lua_State* L, int lo, float* outValue, const char* funcName = "");
// Outside the signed 32-bit range (and NaN, infinities): -2147483648.
bool luaval_to_int32(lua_State* L, int lo, int32_t* outValue, const char* funcName = "");
// Truncated to 64 bits (NaN and values outside give INT64_MIN), low bits kept.
bool luaval_to_uint32(lua_State* L, int lo, uint32_t* outValue, const char* funcName = "");
bool luaval_to_ushort(lua_State* L, int lo, uint16_t* outValue, const char* funcName = "");
// Truncated to 32 bits (NaN and values outside give INT32_MIN), low 8 bits in a 16-bit slot.
bool luaval_to_uint8(lua_State* L, int lo, uint16_t* outValue, const char* funcName = "");
// The low 32 bits of the number read as a Lua integer; a fractional number gives 0.
bool luaval_to_long(lua_State* L, int lo, int32_t* outValue, const char* funcName = "");
bool luaval_to_long_long(lua_State* L, int lo, int64_t* outValue, const char* funcName = "");
bool luaval_to_std_string(lua_State* L, int lo, std::string* outValue, const char* funcName = "");
// Valid while the value stays on the stack.
bool luaval_to_std_string_view(lua_State* L, int lo, std::string_view* outValue, const char* funcName = "");

bool luaval_to_vec2(lua_State* L, int lo, ax::Vec2* outValue, const char* funcName = "");
bool luaval_to_vec3(lua_State* L, int lo, ax::Vec3* outValue, const char* funcName = "");
bool luaval_to_size(lua_State* L, int lo, ax::Size* outValue, const char* funcName = "");
bool luaval_to_rect(lua_State* L, int lo, ax::Rect* outValue, const char* funcName = "");
bool luaval_to_quaternion(lua_State* L, int lo, ax::Quaternion* outValue, const char* funcName = "");
bool luaval_to_color3b(lua_State* L, int lo, ax::Color3B* outValue, const char* funcName = "");
bool luaval_to_color4b(lua_State* L, int lo, ax::Color4B* outValue, const char* funcName = "");
bool luaval_to_color4f(lua_State* L, int lo, ax::Color4F* outValue, const char* funcName = "");
bool luaval_to_affinetransform(lua_State* L, int lo, ax::AffineTransform* outValue,
                               const char* funcName = "");
bool luaval_to_blendfunc(lua_State* L, int lo, ax::BlendFunc* outValue, const char* funcName = "");
bool luaval_to_mat4(lua_State* L, int lo, ax::Mat4* outValue, const char* funcName = "");
// On success with a non-empty array, *points is a new[] array the caller delete[]s.
bool luaval_to_array_of_vec2(lua_State* L, int lo, ax::Vec2** points, int* numPoints,
                             const char* funcName = "");
bool luaval_to_std_vector_string(lua_State* L, int lo, std::vector<std::string>* outValue,
                                 const char* funcName = "");
bool luaval_to_std_vector_float(lua_State* L, int lo, std::vector<float>* outValue,
                                const char* funcName = "");
bool luaval_to_std_vector_int(lua_State* L, int lo, std::vector<int>* outValue, const char* funcName = "");
bool luaval_to_std_vector_ushort(lua_State* L, int lo, std::vector<uint16_t>* outValue,
                                 const char* funcName = "");
bool luaval_to_std_map_string_string(lua_State* L, int lo,
                                     std::unordered_map<std::string, std::string>* outValue,
                                     const char* funcName = "");
bool luaval_to_ccvaluemap(lua_State* L, int lo, ax::ValueMap* outValue, const char* funcName = "");
bool luaval_to_ccvaluemapintkey(lua_State* L, int lo, ax::ValueMapIntKey* outValue,
                                const char* funcName = "");
bool luaval_to_ccvaluevector(lua_State* L, int lo, ax::ValueVector* outValue, const char* funcName = "");
// Font definitions and TTF configurations (LuaFontConversions.cpp): fields that the table
// does not name keep the caller's values.
bool luaval_to_fontdefinition(lua_State* L, int lo, ax::FontDefinition* outValue, const char* funcName = "");
bool luaval_to_ttfconfig(lua_State* L, int lo, ax::TTFConfig* outValue, const char* funcName = "");
// The call's own arguments from index 2 to the top.
bool luaval_to_menu_align_counts(lua_State* L, ax::ValueVector* outValue, const char* funcName = "");
// Raises Lua's indexing error for a non-table.
bool luaval_to_samplerdescriptor(lua_State* L, int lo, ax::backend::SamplerDescriptor* outValue,
                                 const char* funcName = "");
// Raises Lua's indexing error for a non-table or a missing stage table.
bool luaval_to_uniformlocation(lua_State* L, int lo, ax::backend::UniformLocation* outValue,
                               const char* funcName = "");

void vec2_to_luaval(lua_State* L, const ax::Vec2& vec2);
void vec3_to_luaval(lua_State* L, const ax::Vec3& vec3);
void vec4_to_luaval(lua_State* L, const ax::Vec4& vec4);
void size_to_luaval(lua_State* L, const ax::Size& size);
void rect_to_luaval(lua_State* L, const ax::Rect& rect);
void color3b_to_luaval(lua_State* L, const ax::Color3B& color);
void color4b_to_luaval(lua_State* L, const ax::Color4B& color);
void color4f_to_luaval(lua_State* L, const ax::Color4F& color);
void affinetransform_to_luaval(lua_State* L, const ax::AffineTransform& transform);
void blendfunc_to_luaval(lua_State* L, const ax::BlendFunc& func);
// The six keys luaval_to_ttfconfig reads.
void ttfconfig_to_luaval(lua_State* L, const ax::TTFConfig& config);
void quaternion_to_luaval(lua_State* L, const ax::Quaternion& quaternion);
void mat4_to_luaval(lua_State* L, const ax::Mat4& mat);
void uniformlocation_to_luaval(lua_State* L, const ax::backend::UniformLocation& location);
void attributes_to_luaval(lua_State* L, const ax::backend::AttributeBindInfoMap& attributes);
void std_vector_string_to_luaval(lua_State* L, const std::vector<std::string>& strings);
void std_vector_float_to_luaval(lua_State* L, const std::vector<float>& values);
void std_thread_id_to_luaval(lua_State* L, const std::thread::id& id);
// The 32-bit FNV-1a hash of the value's four bytes, lowest first, as a Lua integer.
void pointer_hash_to_luaval(lua_State* L, uint32_t value);
void axvalue_to_luaval(lua_State* L, const ax::Value& value);
void axvaluemap_to_luaval(lua_State* L, const ax::ValueMap& map);
void axvaluemapintkey_to_luaval(lua_State* L, const ax::ValueMapIntKey& map);
void axvaluevector_to_luaval(lua_State* L, const ax::ValueVector& vector);
