// Font definitions and TTF configurations across the bridge (declared with the other
// conversions in LuaValueConversions.h). Like them these never raise or print and leave the
// stack as they found it.
#include "engine/fonts/Font.h"
#include "engine/fonts/FontDefinition.h"
#include "scripting/lua/LuaValueConversions.h"

#include <cstdlib>
#include <string>

namespace
{

// Whether the key is present (not nil); the value stays on the stack when it is.
bool fontFieldPush(lua_State* L, int lo, const char* key)
{
    lua_getfield(L, lo, key);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// An exact integer; def for a missing key, a non-number or a fractional number.
lua_Integer fontFieldExact(lua_State* L, int lo, const char* key, lua_Integer def, lua_Integer fractional)
{
    if (!fontFieldPush(L, lo, key))
        return def;
    lua_Integer v = def;
    if (lua_type(L, -1) == LUA_TNUMBER || lua_isnumber(L, -1))
    {
        int isInteger = 0;
        const lua_Integer exact = lua_tointegerx(L, -1, &isInteger);
        v = isInteger ? exact : fractional;
    }
    lua_pop(L, 1);
    return v;
}

// A number truncated to an integer, in the 32-bit range (else 0).
int fontFieldTruncated(lua_State* L, int lo, const char* key, int def, int notNumber)
{
    if (!fontFieldPush(L, lo, key))
        return def;
    int v = notNumber;
    if (lua_isnumber(L, -1))
    {
        const double d = lua_tonumber(L, -1);
        v = (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int>(d) : 0;
    }
    lua_pop(L, 1);
    return v;
}

float fontFieldFloat(lua_State* L, int lo, const char* key, float current)
{
    if (!fontFieldPush(L, lo, key))
        return current;
    const float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

// Strings, and numbers by their text; other kinds give other.
std::string fontFieldText(lua_State* L, int lo, const char* key, const std::string& missing,
                          const std::string& other)
{
    if (!fontFieldPush(L, lo, key))
        return missing;
    std::string v = other;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
    {
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        v.assign(s, len);
    }
    lua_pop(L, 1);
    return v;
}

uint8_t fontChannel(lua_State* L, int lo, const char* key)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(fontFieldTruncated(L, lo, key, 0, 0)) & 0xFFu);
}

// A colour table's r, g, b (missing components 0) when the key holds a table.
bool fontFieldColor(lua_State* L, int lo, const char* key, ax::Color3B* out)
{
    lua_getfield(L, lo, key);
    const bool isTable = lua_istable(L, -1);
    if (isTable)
    {
        const int t = lua_gettop(L);
        out->r = fontChannel(L, t, "r");
        out->g = fontChannel(L, t, "g");
        out->b = fontChannel(L, t, "b");
    }
    lua_pop(L, 1);
    return isTable;
}

// A size table's width and height (missing components 0) when the key holds a table.
bool fontFieldSize(lua_State* L, int lo, const char* key, ax::Size* out)
{
    lua_getfield(L, lo, key);
    const bool isTable = lua_istable(L, -1);
    if (isTable)
    {
        const int t = lua_gettop(L);
        out->width = fontFieldFloat(L, t, "width", 0.0f);
        out->height = fontFieldFloat(L, t, "height", 0.0f);
    }
    lua_pop(L, 1);
    return isTable;
}

} // namespace

bool luaval_to_fontdefinition(lua_State* L, int lo, ax::FontDefinition* outValue, const char*)
{
    if (!L || !outValue || lua_gettop(L) < std::abs(lo) || !lua_istable(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    outValue->shadow.shadowEnabled = false;
    outValue->stroke.strokeEnabled = false;
    outValue->fontFillColor = ax::Color3B(255, 255, 255);

    outValue->fontName = fontFieldText(L, lo, "fontName", "Arial", "");
    outValue->fontSize = fontFieldTruncated(L, lo, "fontSize", 32, 0);
    outValue->fontAlignmentH =
        static_cast<ax::TextHAlignment>(fontFieldTruncated(L, lo, "fontAlignmentH", 0, 0));
    outValue->fontAlignmentV =
        static_cast<ax::TextVAlignment>(fontFieldTruncated(L, lo, "fontAlignmentV", 0, 0));
    fontFieldColor(L, lo, "fontFillColor", &outValue->fontFillColor);
    fontFieldSize(L, lo, "fontDimensions", &outValue->fontDimensions);

    if (fontFieldPush(L, lo, "shadowEnabled"))
    {
        const bool on = lua_isboolean(L, -1) && lua_toboolean(L, -1);
        lua_pop(L, 1);
        outValue->shadow.shadowEnabled = on;
        if (on)
        {
            outValue->shadow.shadowOffset = ax::Size(5.0f, 5.0f);
            outValue->shadow.shadowBlur = 1.0f;
            outValue->shadow.shadowOpacity = 1.0f;
        }
        fontFieldSize(L, lo, "shadowOffset", &outValue->shadow.shadowOffset);
        outValue->shadow.shadowBlur = fontFieldFloat(L, lo, "shadowBlur", outValue->shadow.shadowBlur);
        outValue->shadow.shadowOpacity =
            fontFieldFloat(L, lo, "shadowOpacity", outValue->shadow.shadowOpacity);
    }

    if (fontFieldPush(L, lo, "strokeEnabled"))
    {
        const bool on = lua_isboolean(L, -1) && lua_toboolean(L, -1);
        lua_pop(L, 1);
        if (on)
        {
            outValue->stroke.strokeEnabled = true;
            outValue->stroke.strokeSize = 1.0f;
            outValue->stroke.strokeColor = ax::Color3B(0, 0, 255);
            fontFieldColor(L, lo, "strokeColor", &outValue->stroke.strokeColor);
            outValue->stroke.strokeSize = fontFieldFloat(L, lo, "strokeSize", outValue->stroke.strokeSize);
        }
    }
    return true;
}

bool luaval_to_ttfconfig(lua_State* L, int lo, ax::TTFConfig* outValue, const char*)
{
    if (!L || !outValue || lua_gettop(L) < std::abs(lo) || !lua_istable(L, lo))
        return false;
    lo = lua_absindex(L, lo);
    outValue->fontFilePath = fontFieldText(L, lo, "fontFilePath", "", "");
    outValue->fontSize = static_cast<float>(fontFieldExact(L, lo, "fontSize", 0, 0));
    outValue->glyphs = static_cast<ax::GlyphSet>(fontFieldExact(L, lo, "glyphs", 1, 0));
    outValue->customGlyphs = fontFieldText(L, lo, "customGlyphs", "", "");
    lua_getfield(L, lo, "distanceFieldEnabled");
    outValue->distanceFieldEnabled = lua_isboolean(L, -1) && lua_toboolean(L, -1);
    lua_pop(L, 1);
    outValue->outlineSize = static_cast<int>(fontFieldExact(L, lo, "outlineSize", 0, 0));
    return true;
}

void ttfconfig_to_luaval(lua_State* L, const ax::TTFConfig& config)
{
    if (!L)
        return;
    lua_createtable(L, 0, 6);
    lua_pushstring(L, "fontFilePath");
    lua_pushlstring(L, config.fontFilePath.data(), config.fontFilePath.size());
    lua_rawset(L, -3);
    lua_pushstring(L, "fontSize");
    lua_pushnumber(L, config.fontSize);
    lua_rawset(L, -3);
    lua_pushstring(L, "glyphs");
    lua_pushinteger(L, static_cast<lua_Integer>(config.glyphs));
    lua_rawset(L, -3);
    lua_pushstring(L, "customGlyphs");
    lua_pushlstring(L, config.customGlyphs.data(), config.customGlyphs.size());
    lua_rawset(L, -3);
    lua_pushstring(L, "distanceFieldEnabled");
    lua_pushboolean(L, config.distanceFieldEnabled ? 1 : 0);
    lua_rawset(L, -3);
    lua_pushstring(L, "outlineSize");
    lua_pushinteger(L, config.outlineSize);
    lua_rawset(L, -3);
}
