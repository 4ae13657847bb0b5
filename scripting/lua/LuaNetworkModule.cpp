#include "scripting/lua/LuaNetworkModule.h"

#include "scripting/lua/LuaDownloader.h"
#include "scripting/lua/LuaMinXmlHttpRequest.h"
#include "scripting/lua/LuaWebSocket.h"

int register_network_module(lua_State* L)
{
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1))
    {
        register_web_socket_class(L);
        register_web_socket_handlers(L);
        register_xml_http_request_class(L);
        register_downloader_class(L);
    }
    lua_pop(L, 1);
    return 1;
}
