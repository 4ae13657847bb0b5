// Matrix and vector functions in the global table. Each counts the values on the stack
// (no receiver); a conversion that fails or a count not listed returns nothing.
#include "engine/base/Mat4.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"
#include "scripting/bindings/AxBaseManual.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"

namespace
{

// A vec4 argument is a table {x, y, z, w}, read as a quaternion is.
bool mathManualToVec4(lua_State* L, int index, ax::Vec4* out)
{
    // The quaternion converter supplies the four fields x, y, z and w; they are copied one by one,
    // with no rotation meaning attached.
    ax::Quaternion q;
    if (!luaval_to_quaternion(L, index, &q))
        return false;
    *out = ax::Vec4(q.x, q.y, q.z, q.w);
    return true;
}

// Never fails: a missing value, nil or a numeric string such as "5" counts as 0, because only a
// real Lua number passes the type test.
float mathManualNumber(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, index)) : 0.0f;
}

int mathManualGetInversed(lua_State* L)
{
    ax::Mat4 m;
    if (lua_gettop(L) != 1 || !luaval_to_mat4(L, 1, &m))
        return 0;
    mat4_to_luaval(L, m.getInversed());
    return 1;
}

// The argument count picks the form: matrix and vector table for 2 or 3, matrix and four numbers
// for 5 or 6. Other counts, 4 among them, return nothing.
int mathManualTransformVector(lua_State* L)
{
    const int count = lua_gettop(L);
    ax::Mat4 m;
    // A third value is allowed but not read; the result comes back as a new table.
    if (count == 2 || count == 3)
    {
        ax::Vec4 v;
        if (!luaval_to_mat4(L, 1, &m) || !mathManualToVec4(L, 2, &v))
            return 0;
        ax::Vec4 out;
        m.transformVector(v, &out);
        vec4_to_luaval(L, out);
        return 1;
    }
    if (count == 5 || count == 6)
    {
        if (!luaval_to_mat4(L, 1, &m))
            return 0;
        ax::Vec3 out;
        // Indices 2 to 5 are x, y, z and w, where w weighs the translation: 1 moves a point, 0
        // leaves a direction unmoved. The result is a vec3, so no w is returned, and a sixth value
        // is ignored.
        m.transformVector(
            static_cast<float>(axlua_tonumber(L, 2, 0)), static_cast<float>(axlua_tonumber(L, 3, 0)),
            static_cast<float>(axlua_tonumber(L, 4, 0)), static_cast<float>(axlua_tonumber(L, 5, 0)), &out);
        vec3_to_luaval(L, out);
        return 1;
    }
    return 0;
}

// - Index 1 the matrix; 2, 3 and 4 select scale, rotation and translation when not nil,
//   and a selected placeholder must itself convert.
// - The result table has the three keys, nil where not selected.
int mathManualDecompose(lua_State* L)
{
    ax::Mat4 m;
    if (!luaval_to_mat4(L, 1, &m))
        return 0;
    // Only nil or a missing value deselects a part. false counts as selected and then has to pass
    // the conversion below.
    const bool wantScale = !lua_isnoneornil(L, 2);
    const bool wantRotation = !lua_isnoneornil(L, 3);
    const bool wantTranslation = !lua_isnoneornil(L, 4);
    ax::Vec3 scale;
    ax::Quaternion rotation;
    ax::Vec3 translation;
    // The placeholders are converted into the same variables that decompose fills afterwards, so
    // their contents serve as a check and not as input to the result.
    if ((wantScale && !luaval_to_vec3(L, 2, &scale)) ||
        (wantRotation && !luaval_to_quaternion(L, 3, &rotation)) ||
        (wantTranslation && !luaval_to_vec3(L, 4, &translation)))
        return 0;
    if (!wantScale && !wantRotation && !wantTranslation)
        return 0;
    // A null pointer marks a part that was not asked for.
    m.decompose(wantScale ? &scale : nullptr, wantRotation ? &rotation : nullptr,
                wantTranslation ? &translation : nullptr);
    lua_createtable(L, 0, 3);
    // Each branch pushes exactly one value, which the setfield after it pops, so the table is back
    // on top for the next key. Storing nil creates no entry: pairs() does not visit a part that
    // was not selected.
    if (wantScale)
        vec3_to_luaval(L, scale);
    else
        lua_pushnil(L);
    lua_setfield(L, -2, "scale");
    if (wantRotation)
        quaternion_to_luaval(L, rotation);
    else
        lua_pushnil(L);
    lua_setfield(L, -2, "rotation");
    if (wantTranslation)
        vec3_to_luaval(L, translation);
    else
        lua_pushnil(L);
    lua_setfield(L, -2, "translation");
    return 1;
}

int mathManualMultiply(lua_State* L)
{
    ax::Mat4 a;
    ax::Mat4 b;
    if (lua_gettop(L) != 2 || !luaval_to_mat4(L, 1, &a) || !luaval_to_mat4(L, 2, &b))
        return 0;
    // b is multiplied into a copy of a. Matrix products depend on order, so swapping the arguments
    // generally gives another result.
    ax::Mat4 product = a;
    product.multiply(b);
    mat4_to_luaval(L, product);
    return 1;
}

int mathManualTranslate(lua_State* L)
{
    ax::Mat4 m;
    ax::Vec3 v;
    if (lua_gettop(L) != 2 || !luaval_to_mat4(L, 1, &m) || !luaval_to_vec3(L, 2, &v))
        return 0;
    // Changes the native copy only; the script's own matrix table stays as it was and the result
    // is a new one.
    m.translate(v);
    mat4_to_luaval(L, m);
    return 1;
}

int mathManualCreateRotationZ(lua_State* L)
{
    ax::Mat4 m;
    // The matrix must convert, but m is then handed to createRotationZ as its output, so the
    // result depends on the angle alone. The angle has to be a real number.
    if (lua_gettop(L) != 2 || !luaval_to_mat4(L, 1, &m) || lua_type(L, 2) != LUA_TNUMBER)
        return 0;
    ax::Mat4::createRotationZ(static_cast<float>(lua_tonumber(L, 2)), &m);
    mat4_to_luaval(L, m);
    return 1;
}

int mathManualSetIdentity(lua_State* L)
{
    ax::Mat4 m;
    if (lua_gettop(L) != 1 || !luaval_to_mat4(L, 1, &m))
        return 0;
    // The argument is checked and then overwritten: any convertible matrix gives the identity.
    m.setIdentity();
    mat4_to_luaval(L, m);
    return 1;
}

// Takes three numbers or one vec3 table, told apart by count. Two values match neither form and
// return nothing.
int mathManualCreateTranslation(lua_State* L)
{
    const int count = lua_gettop(L);
    ax::Mat4 m;
    if (count == 3)
    {
        if (lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TNUMBER || lua_type(L, 3) != LUA_TNUMBER)
            return 0;
        ax::Mat4::createTranslation(static_cast<float>(lua_tonumber(L, 1)),
                                    static_cast<float>(lua_tonumber(L, 2)),
                                    static_cast<float>(lua_tonumber(L, 3)), &m);
    }
    else if (count == 1)
    {
        ax::Vec3 v;
        if (!luaval_to_vec3(L, 1, &v))
            return 0;
        ax::Mat4::createTranslation(v, &m);
    }
    else
        return 0;
    mat4_to_luaval(L, m);
    return 1;
}

// One argument is a quaternion, two are an axis and an angle.
int mathManualCreateRotation(lua_State* L)
{
    const int count = lua_gettop(L);
    ax::Mat4 m;
    if (count == 1)
    {
        ax::Quaternion q;
        if (!luaval_to_quaternion(L, 1, &q))
            return 0;
        ax::Mat4::createRotation(q, &m);
    }
    else if (count == 2)
    {
        ax::Vec3 axis;
        if (!luaval_to_vec3(L, 1, &axis))
            return 0;
        // Only the axis can make this form fail; the angle is read with a default of 0 and no type
        // test.
        ax::Mat4::createRotation(axis, static_cast<float>(axlua_tonumber(L, 2, 0)), &m);
    }
    else
        return 0;
    mat4_to_luaval(L, m);
    return 1;
}

int mathManualVec3Cross(lua_State* L)
{
    const int count = lua_gettop(L);
    ax::Vec3 a;
    ax::Vec3 b;
    // A third value is tolerated and not read. Order sets the sign: (1,0,0) with (0,1,0) gives
    // (0,0,1), swapped it gives (0,0,-1).
    if ((count != 2 && count != 3) || !luaval_to_vec3(L, 1, &a) || !luaval_to_vec3(L, 2, &b))
        return 0;
    ax::Vec3 out;
    ax::Vec3::cross(a, b, &out);
    vec3_to_luaval(L, out);
    return 1;
}

// Missing components become 0, so vec2_new(5) gives (5, 0). The vec3 and vec4 constructors fill in
// the same way.
int mathManualVec2New(lua_State* L)
{
    vec2_to_luaval(L, ax::Vec2(mathManualNumber(L, 1), mathManualNumber(L, 2)));
    return 1;
}

int mathManualVec3New(lua_State* L)
{
    vec3_to_luaval(L, ax::Vec3(mathManualNumber(L, 1), mathManualNumber(L, 2), mathManualNumber(L, 3)));
    return 1;
}

int mathManualVec4New(lua_State* L)
{
    vec4_to_luaval(L, ax::Vec4(mathManualNumber(L, 1), mathManualNumber(L, 2), mathManualNumber(L, 3),
                               mathManualNumber(L, 4)));
    return 1;
}

// Walked by a range-for over the array, so it has no closing null row; a Lua function that expects
// one cannot take this table.
const luaL_Reg kMathManualFunctions[] = {
    {"mat4_getInversed", axrow::guarded<mathManualGetInversed>},
    {"mat4_transformVector", axrow::guarded<mathManualTransformVector>},
    {"mat4_decompose", axrow::guarded<mathManualDecompose>},
    {"mat4_multiply", axrow::guarded<mathManualMultiply>},
    {"mat4_translate", axrow::guarded<mathManualTranslate>},
    {"mat4_createRotationZ", axrow::guarded<mathManualCreateRotationZ>},
    {"mat4_setIdentity", axrow::guarded<mathManualSetIdentity>},
    {"mat4_createTranslation", axrow::guarded<mathManualCreateTranslation>},
    {"mat4_createRotation", axrow::guarded<mathManualCreateRotation>},
    {"vec3_cross", axrow::guarded<mathManualVec3Cross>},
    {"vec2_new", axrow::guarded<mathManualVec2New>},
    {"vec3_new", axrow::guarded<mathManualVec3New>},
    {"vec4_new", axrow::guarded<mathManualVec4New>},
};

} // namespace

int register_ax_math_manual(lua_State* L)
{
    if (L == nullptr)
        return 0;
    // setglobal pops the function just pushed, so the stack ends as it began. A global that
    // already has one of these names is replaced.
    for (const luaL_Reg& entry : kMathManualFunctions)
    {
        lua_pushcfunction(L, entry.func);
        lua_setglobal(L, entry.name);
    }
    return 0;
}
