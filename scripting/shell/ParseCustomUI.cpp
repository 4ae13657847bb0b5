#include "scripting/shell/ParseCustomUI.h"

#include "game/world/CustomUIText.h"

#include "lauxlib.h"

#include <string>
#include <string_view>

namespace
{

void parseCustomUISetField(lua_State* L, const std::string& key, std::string_view value)
{
    lua_pushlstring(L, key.data(), key.size());
    lua_pushlstring(L, value.data(), value.size());
    lua_rawset(L, -3);
}

// One element's table on the stack's top.
void parseCustomUIPushElement(lua_State* L, std::string_view element)
{
    lua_newtable(L);
    parseCustomUISetField(L, "typeName", CustomUIText::matchTypeName(element));
    parseCustomUISetField(L, "nodeStr", element);
    CustomUIText::ItemMatch match;
    size_t from = 0;
    while (CustomUIText::matchNextItem(element, from, match))
    {
        from = match.end;
        std::string key;
        for (const char c : match.key)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
                key.push_back(c);
        parseCustomUISetField(L, key, match.value);
        if (key == "x")
            parseCustomUISetField(L, "showx", match.value);
        else if (key == "y")
            parseCustomUISetField(L, "showy", match.value);
    }
}

} // namespace

int parseCustomUI(lua_State* L)
{
    size_t length = 0;
    const char* bytes = luaL_checklstring(L, 1, &length);
    const std::string text = CustomUIText::withoutCrLf(std::string_view(bytes, length));
    lua_newtable(L);
    if (text.size() <= 5)
        return 1;
    lua_Integer index = 0;
    size_t start = 0;
    while (start < text.size())
    {
        size_t opens = 0;
        size_t closes = 0;
        size_t firstOpen = std::string::npos;
        size_t stop = std::string::npos;
        for (size_t i = start; i < text.size(); ++i)
        {
            const char c = text[i];
            if (c != '<' && c != '>')
                continue;
            if (c == '<')
            {
                ++opens;
                if (firstOpen == std::string::npos)
                    firstOpen = i;
            }
            else
                ++closes;
            if (opens == closes)
            {
                stop = i;
                break;
            }
        }
        if (firstOpen == std::string::npos)
            break;
        const size_t elementEnd = stop == std::string::npos ? text.size() : stop;
        const std::string_view element(text.data() + firstOpen, elementEnd - firstOpen);
        if (stop == std::string::npos)
        {
            if (opens > closes)
            {
                // Everything parsed so far goes: the one entry names the unfinished element.
                lua_settop(L, 1);
                lua_newtable(L);
                lua_newtable(L);
                parseCustomUISetField(L, "Error", element);
                lua_rawseti(L, -2, 1);
            }
            break;
        }
        start = stop + 1;
        parseCustomUIPushElement(L, element);
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}
