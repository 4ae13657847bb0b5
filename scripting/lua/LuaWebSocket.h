#pragma once

#include "engine/services/WebSocket.h"

#include "lua.h"

#include <memory>
#include <string_view>

// The scripts' "ax.WebSocket": the engine's WebSocket client with this object as its
// delegate, turning each event into a call of the script's handler of its kind (16 open,
// 17 message, 18 close, 19 error).
//
// - open only from the closed state; sendString only while open; close does not wait.
// - Handlers run on the main thread from the client's per-frame delivery; open, close and
//   error handlers get "", text messages their bytes, binary messages an array of bytes.
// - closeEvents ends the socket for good: its handlers go, nothing is sent or opened again.
//   Called from one of the socket's own handlers, it takes effect at once for the scripts and
//   the client's own teardown follows the delivery pass on the next frame.
// - Scripts never free a socket; its destructor ends it as closeEvents does.
class LuaWebSocket : public ax::network::WebSocket::Delegate
{
public:
    LuaWebSocket();
    ~LuaWebSocket() override;

    bool open(std::string_view url, std::string_view caFile, std::string_view protocols);
    void sendString(std::string_view bytes);
    void close();
    bool closeEvents();
    int getReadyState() const { return static_cast<int>(_socket.state()); }
    bool eventsClosed() const { return _eventsClosed; }
    ax::network::WebSocket& getSocket() { return _socket; }

    void onOpen(ax::network::WebSocket* socket) override;
    void onMessage(ax::network::WebSocket* socket, const ax::network::WebSocket::Data& data) override;
    void onClose(ax::network::WebSocket* socket) override;
    void onError(ax::network::WebSocket* socket, ax::network::WebSocket::ErrorCode code) override;

private:
    void sendCommonEvent(int kind);

    ax::network::WebSocket _socket;
    bool _eventsClosed = false;
    // Handler calls of this socket in progress.
    int _delivering = 0;
    // Tells a posted teardown whether this object still exists.
    std::shared_ptr<bool> _alive;
};

// Registers "ax.WebSocket" in the module "ax".
int register_web_socket_class(lua_State* L);
// Adds registerScriptHandler and unregisterScriptHandler to "ax.WebSocket".
int register_web_socket_handlers(lua_State* L);
