// ax.Label:createWithTTF from scripts: a font-file form (text, font file, size and
// optionally dimensions and two alignments) tried first, then a configuration form (a TTF
// configuration table, text and optionally horizontal alignment, default centre, and
// maximum line width). Arguments that fit neither form's conversions return nothing.
#include "engine/fonts/Font.h"
#include "engine/fonts/FontDefinition.h"
#include "engine/fonts/Label.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"

#include <string>

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;

// Whether the arguments have the font-file form's shape: string, string, number, then a
// size table and numbers.
bool labelManualFontFileShape(lua_State* L, int argc)
{
    if (argc < 3 || argc > 6)
        return false;
    if (lua_type(L, 2) != LUA_TSTRING || lua_type(L, 3) != LUA_TSTRING || lua_type(L, 4) != LUA_TNUMBER)
        return false;
    if (argc >= 4 && !lua_istable(L, 5))
        return false;
    for (int i = 6; i <= argc + 1; ++i)
    {
        if (lua_type(L, i) != LUA_TNUMBER)
            return false;
    }
    return true;
}

int labelManualCreateWithTTF(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (labelManualFontFileShape(L, argc))
    {
        std::string text, fontFile;
        double size = 0;
        ax::Size dimensions;
        int32_t h = 0;
        int32_t v = 0;
        bool ok = luaval_to_std_string(L, 2, &text) && luaval_to_std_string(L, 3, &fontFile) &&
                  luaval_to_number(L, 4, &size);
        ok = ok && (argc < 4 || luaval_to_size(L, 5, &dimensions));
        ok = ok && (argc < 5 || luaval_to_int32(L, 6, &h));
        ok = ok && (argc < 6 || luaval_to_int32(L, 7, &v));
        if (!ok)
            return 0;
        axbind::pushObject(L,
                           ax::Label::createWithTTF(text, fontFile, static_cast<float>(size), dimensions,
                                                    static_cast<ax::TextHAlignment>(h),
                                                    static_cast<ax::TextVAlignment>(v)),
                           "ax.Label");
        return 1;
    }
    if (argc < 2 || argc > 4)
        raiseCount(L, CountText::W3, "ax.Label:createWithTTF", argc, 2);
    ax::TTFConfig config;
    std::string text;
    int32_t h = 1;
    int32_t maxLineWidth = 0;
    bool ok =
        luaval_to_ttfconfig(L, 2, &config, "ax.Label:createWithTTF") && luaval_to_std_string(L, 3, &text);
    ok = ok && (argc < 3 || luaval_to_int32(L, 4, &h));
    ok = ok && (argc < 4 || luaval_to_int32(L, 5, &maxLineWidth));
    if (!ok)
        return 0;
    axbind::pushObject(
        L, ax::Label::createWithTTF(config, text, static_cast<ax::TextHAlignment>(h), maxLineWidth),
        "ax.Label");
    return 1;
}

} // namespace

namespace axmanual
{

void registerLabelManual(lua_State* L)
{
    addFunctions(L, "ax.Label", {{"createWithTTF", axrow::guarded<labelManualCreateWithTTF>}});
}

} // namespace axmanual
