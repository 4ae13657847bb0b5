// Draw node members that take point tables.
//
// - In drawPolygon, drawSolidPoly, drawPoly and drawPoints the count argument decides how many
//   elements are read (by ordinary lookup, so proxies with __index work); the table may hold
//   more. The points go into a buffer that grows as they are read, so a count far above the
//   table allocates nothing large: the first element that is not a point ends the call.
// - drawCardinalSpline and drawCatmullRom read the whole array.
// - A conversion that fails draws nothing and reports nothing.
#include "engine/2d/DrawNode.h"
#include "engine/2d/PointArray.h"
#include "engine/base/Color.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"

#include "lauxlib.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;

ax::DrawNode* drawNodeManualSelf(lua_State* L, const char* function)
{
    return static_cast<ax::DrawNode*>(axlua_checkself(L, "ax.DrawNode", function));
}

// Elements 1 to count of the table at index, each a point table; false at the first one that
// is not. Both the count and the raw length are the script's claims, so the buffer starts at
// no more than 1,024 points (8 KB) and grows with the points read.
bool drawNodeManualReadPoints(lua_State* L, int index, lua_Integer count, std::vector<ax::Vec2>* points)
{
    if (!lua_istable(L, index))
        return false;
    points->reserve(static_cast<std::size_t>(std::min<lua_Integer>(count, 1024)));
    for (lua_Integer i = 1; i <= count; ++i)
    {
        lua_geti(L, index, i);
        ax::Vec2 point;
        const bool ok = lua_istable(L, -1) && luaval_to_vec2(L, -1, &point);
        lua_pop(L, 1);
        if (!ok)
            return false;
        points->push_back(point);
    }
    return true;
}

// The count at index as a positive integer (truncated), else 0.
lua_Integer drawNodeManualCount(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TNUMBER)
        return 0;
    const lua_Number value = lua_tonumber(L, index);
    if (!(value >= 1))
        return 0;
    // A draw takes an unsigned count; larger ones cannot be read from any table anyway.
    if (value >= 4294967295.0)
        return 4294967295LL;
    return static_cast<lua_Integer>(value);
}

int drawNodeManualDrawPolygon(lua_State* L)
{
    ax::DrawNode* node = drawNodeManualSelf(L, "axlua_DrawNode_drawPolygon");
    const int argc = lua_gettop(L) - 1;
    if (argc != 5)
        raiseCount(L, CountText::W2, "ax.DrawNode:drawPolygon", argc, 5);
    const lua_Integer count = drawNodeManualCount(L, 3);
    if (count <= 0)
        raiseCount(L, CountText::W2, "ax.DrawNode:drawPolygon", argc, 5);
    std::vector<ax::Vec2> points;
    if (!drawNodeManualReadPoints(L, 2, count, &points))
        return 0;
    ax::Color4B fill;
    ax::Color4B border;
    if (!luaval_to_color4b(L, 4, &fill))
        return 0;
    const auto width = static_cast<float>(axlua_tonumber(L, 5, 0));
    if (!luaval_to_color4b(L, 6, &border))
        return 0;
    node->drawPolygon(points.data(), static_cast<unsigned int>(points.size()), fill, width, border, false);
    return 0;
}

int drawNodeManualDrawSolidPoly(lua_State* L)
{
    ax::DrawNode* node = drawNodeManualSelf(L, "axlua_DrawNode_drawSolidPoly");
    const int argc = lua_gettop(L) - 1;
    if (argc != 3)
        raiseCount(L, CountText::W1, "ax.DrawNode:drawSolidPoly", argc, 3);
    const lua_Integer count = drawNodeManualCount(L, 3);
    if (count <= 0)
        raiseCount(L, CountText::W1, "ax.DrawNode:drawSolidPoly", argc, 3);
    std::vector<ax::Vec2> points;
    ax::Color4B color;
    if (!drawNodeManualReadPoints(L, 2, count, &points) || !luaval_to_color4b(L, 4, &color))
        return 0;
    node->drawSolidPoly(points.data(), static_cast<unsigned int>(points.size()), color, 0.0f,
                        ax::Color4B(0, 0, 0, 0), false);
    return 0;
}

int drawNodeManualDrawPoly(lua_State* L)
{
    ax::DrawNode* node = drawNodeManualSelf(L, "axlua_DrawNode_drawPoly");
    const int argc = lua_gettop(L) - 1;
    if (argc != 4)
        raiseCount(L, CountText::W1, "ax.DrawNode:drawPoly", argc, 4);
    const lua_Integer count = drawNodeManualCount(L, 3);
    if (count <= 0)
        raiseCount(L, CountText::W1, "ax.DrawNode:drawPoly", argc, 4);
    std::vector<ax::Vec2> points;
    bool closed = false;
    ax::Color4B color;
    if (!drawNodeManualReadPoints(L, 2, count, &points) || !luaval_to_boolean(L, 4, &closed) ||
        !luaval_to_color4b(L, 5, &color))
        return 0;
    node->drawPoly(points.data(), static_cast<unsigned int>(points.size()), closed, color, 1.0f);
    return 0;
}

int drawNodeManualDrawPoints(lua_State* L)
{
    ax::DrawNode* node = drawNodeManualSelf(L, "axlua_DrawNode_drawPoints");
    const int argc = lua_gettop(L) - 1;
    if (argc != 3 && argc != 4)
        raiseCount(L, CountText::W1, "ax.DrawNode:drawPoints", argc, 3);
    const lua_Integer count = drawNodeManualCount(L, 3);
    if (count <= 0)
        raiseCount(L, CountText::W1, "ax.DrawNode:drawPoints", argc, 3);
    std::vector<ax::Vec2> points;
    if (!drawNodeManualReadPoints(L, 2, count, &points))
        return 0;
    const auto drawn = static_cast<unsigned int>(points.size());
    ax::Color4B color;
    if (argc == 3)
    {
        if (!luaval_to_color4b(L, 4, &color))
            return 0;
        node->drawPoints(points.data(), drawn, color, 1);
        return 0;
    }
    const auto size = static_cast<float>(axlua_tonumber(L, 4, 0));
    if (!luaval_to_color4b(L, 5, &color))
        return 0;
    node->drawPoints(points.data(), drawn, size, color, 1);
    return 0;
}

// The whole array at index as a new point array; null when it does not read.
ax::PointArray* drawNodeManualPointArray(lua_State* L, int index)
{
    ax::Vec2* raw = nullptr;
    int count = 0;
    if (!luaval_to_array_of_vec2(L, index, &raw, &count))
        return nullptr;
    const std::unique_ptr<ax::Vec2[]> owned(raw);
    ax::PointArray* array = ax::PointArray::create(count);
    if (array == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
        array->addPoint(raw[i]);
    return array;
}

unsigned int drawNodeManualSegments(lua_State* L, int index, bool* ok)
{
    uint32_t segments = 0;
    *ok = luaval_to_uint32(L, index, &segments);
    return segments;
}

int drawNodeManualDrawCardinalSpline(lua_State* L)
{
    ax::DrawNode* node = drawNodeManualSelf(L, "axlua_DrawNode_drawCardinalSpline");
    const int argc = lua_gettop(L) - 1;
    if (argc != 4)
        raiseCount(L, CountText::W1, "ax.DrawNode:drawCardinalSpline", argc, 4);
    ax::PointArray* array = drawNodeManualPointArray(L, 2);
    if (array == nullptr)
        return 0;
    double tension = 0;
    bool ok = luaval_to_number(L, 3, &tension);
    const unsigned int segments = ok ? drawNodeManualSegments(L, 4, &ok) : 0;
    ax::Color4B color;
    if (!ok || !luaval_to_color4b(L, 5, &color))
        return 0;
    node->drawCardinalSpline(array, static_cast<float>(tension), segments, color, 1.0f, false);
    return 0;
}

int drawNodeManualDrawCatmullRom(lua_State* L)
{
    ax::DrawNode* node = drawNodeManualSelf(L, "axlua_DrawNode_drawCatmullRom");
    const int argc = lua_gettop(L) - 1;
    if (argc != 3)
        raiseCount(L, CountText::W1, "ax.DrawNode:drawCatmullRom", argc, 3);
    ax::PointArray* array = drawNodeManualPointArray(L, 2);
    if (array == nullptr)
        return 0;
    bool ok = false;
    const unsigned int segments = drawNodeManualSegments(L, 3, &ok);
    ax::Color4B color;
    if (!ok || !luaval_to_color4b(L, 4, &color))
        return 0;
    node->drawCatmullRom(array, segments, color, 1.0f, false);
    return 0;
}

} // namespace

namespace axmanual
{

void registerDrawNodeManual(lua_State* L)
{
    addFunctions(L, "ax.DrawNode",
                 {
                     {"drawPolygon", axrow::guarded<drawNodeManualDrawPolygon>},
                     {"drawSolidPoly", axrow::guarded<drawNodeManualDrawSolidPoly>},
                     {"drawPoly", axrow::guarded<drawNodeManualDrawPoly>},
                     {"drawPoints", axrow::guarded<drawNodeManualDrawPoints>},
                     {"drawCardinalSpline", axrow::guarded<drawNodeManualDrawCardinalSpline>},
                     {"drawCatmullRom", axrow::guarded<drawNodeManualDrawCatmullRom>},
                 });
}

} // namespace axmanual
