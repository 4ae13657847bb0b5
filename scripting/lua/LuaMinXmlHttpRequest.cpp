#include "scripting/lua/LuaMinXmlHttpRequest.h"

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/services/HttpClient.h"
#include "engine/services/HttpRequest.h"
#include "engine/services/HttpResponse.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include "lauxlib.h"

#include <unistd.h>

#include <cmath>
#include <typeinfo>
#include <utility>

using ax::network::HttpClient;
using ax::network::HttpRequest;
using ax::network::HttpResponse;

namespace
{

bool xhrOnAxonThread()
{
    ax::Director* director = ax::Director::getInstance();
    return director != nullptr && static_cast<uint32_t>(::gettid()) == director->getAxonThreadId();
}

HttpRequest::Type xhrRequestType(const std::string& method)
{
    // Exact, case-sensitive: a mixed-case method is unknown, which the client sends as GET.
    if (method == "post" || method == "POST")
        return HttpRequest::Type::POST;
    if (method == "get" || method == "GET")
        return HttpRequest::Type::GET;
    if (method == "patch" || method == "PATCH")
        return HttpRequest::Type::PATCH;
    if (method == "put" || method == "PUT")
        return HttpRequest::Type::PUT;
    if (method == "delete" || method == "DELETE")
        return HttpRequest::Type::DELETE;
    return HttpRequest::Type::UNKNOWN;
}

} // namespace

LuaMinXmlHttpRequest::LuaMinXmlHttpRequest() : _request(new HttpRequest())
{
    _request->type = HttpRequest::Type::UNKNOWN;
}

LuaMinXmlHttpRequest::~LuaMinXmlHttpRequest()
{
    // The handler is keyed by this address: a later object at the same address must not find it.
    ax::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
    _request->release();
}

void LuaMinXmlHttpRequest::detachRequest()
{
    if (_exchanges <= 0)
        return;
    auto* fresh = new HttpRequest();
    fresh->type = _request->type;
    fresh->url = _request->url;
    fresh->body = _request->body;
    fresh->headers = _request->headers;
    // The old request stays with the exchange that holds it.
    _request->release();
    _request = fresh;
}

void LuaMinXmlHttpRequest::open(std::string_view method, std::string_view url)
{
    _url.assign(url);
    _method.assign(method);
    _readyState = 1;
    if (_url.size() > 5 && _url.compare(_url.size() - 5, 5, ".json") == 0)
        _responseType = static_cast<int32_t>(ResponseType::JSON);
    detachRequest();
    _request->type = xhrRequestType(_method);
    _request->url = _url;
    _readyState = 1;
    _status = 0;
    _aborted = false;
}

void LuaMinXmlHttpRequest::send(bool hasBody, std::string_view body)
{
    _responseHeaders.clear();
    _errorFlag = false;
    detachRequest();
    if (hasBody && !body.empty() &&
        (_method == "post" || _method == "POST" || _method == "put" || _method == "PUT"))
        _request->body.assign(body.begin(), body.end());
    if (!_requestHeaders.empty())
    {
        _request->headers.clear();
        for (const auto& [name, value] : _requestHeaders)
            _request->headers.push_back(name + ": " + value);
    }
    _request->callback = [this](HttpClient* client, HttpResponse* response)
    { _sendRequest(client, response); };
    // The hold comes first: the client may deliver (an unusable URL) before send returns.
    retain();
    ++_exchanges;
    _inSend = true;
    HttpClient::getInstance()->send(_request);
    _inSend = false;
}

void LuaMinXmlHttpRequest::_sendRequest(HttpClient*, HttpResponse* response)
{
    // Off the main thread nothing of this object is read: the thread test comes first.
    if (!xhrOnAxonThread() || _inSend)
    {
        // Every request completes asynchronously, on the main thread: the handler never runs
        // inside send, nor on the client's service thread.
        response->retain();
        ax::Director::getInstance()->getScheduler()->runOnAxonThread(
            [this, response]
            {
                handleResponse(response);
                response->release();
            });
        return;
    }
    handleResponse(response);
}

void LuaMinXmlHttpRequest::handleResponse(HttpResponse* response)
{
    --_exchanges;
    if (!_aborted)
    {
        // The client leaves -1 when no status line arrived: that is code 0 here.
        const int32_t code = response->statusCode < 0 ? 0 : response->statusCode;
        if (code != 200)
        {
            if (code == 0)
            {
                _errorFlag = true;
                _status = 0;
                _statusText.clear();
            }
        }
        else
        {
            _responseHeaders.clear();
            for (const auto& [name, value] : response->headers)
                _responseHeaders.emplace(name, value);
            _status = 200;
            _readyState = 4;
            _responseBody.swap(response->body);
        }
        callHandler();
    }
    // May destroy this object: the last thing done.
    release();
}

void LuaMinXmlHttpRequest::callHandler()
{
    const int handler = ax::ScriptHandlerMgr::getInstance()->getObjectHandler(
        this, ax::ScriptHandlerMgr::HandlerType::HTTP_REQUEST_STATE_CHANGE);
    if (handler == 0)
        return;
    ax::ScriptCommonData data{handler, "", nullptr, ""};
    ax::ScriptEvent event{ax::ScriptEventType::CommonEvent, &data};
    ax::ScriptEngineManager::sendEventToScript(event);
}

void LuaMinXmlHttpRequest::abort()
{
    _aborted = true;
    _readyState = 0;
}

void LuaMinXmlHttpRequest::setRequestHeader(const std::string& name, std::string_view value)
{
    auto found = _requestHeaders.find(name);
    if (found == _requestHeaders.end())
        _requestHeaders.emplace(name, std::string(value));
    else
        found->second.append(",").append(value);
}

std::string LuaMinXmlHttpRequest::getAllResponseHeaders() const
{
    std::string all;
    for (const auto& [name, value] : _responseHeaders)
        all.append(name).append(": ").append(value).append("\n");
    return all;
}

const std::string* LuaMinXmlHttpRequest::getResponseHeader(const std::string& name) const
{
    auto found = _responseHeaders.find(name);
    return found == _responseHeaders.end() ? nullptr : &found->second;
}

// The script class.
// - Every binding checks its receiver first ("invalid 'cobj' in function ..."), then counts.
// - Strings that are neither strings nor numbers read as empty text.
// - "new" takes the class table alone (ax.XMLHttpRequest:new()); the box owns one reference.
namespace
{

LuaMinXmlHttpRequest* xhrSelf(lua_State* L, const char* function)
{
    return static_cast<LuaMinXmlHttpRequest*>(axlua_checkself(L, "ax.XMLHttpRequest", function));
}

std::string xhrString(lua_State* L, int index)
{
    const char* text = axlua_tostring(L, index, "");
    return text != nullptr ? std::string(text) : std::string();
}

void xhrCount(lua_State* L, const char* name, int argc, int expected)
{
    luaL_error(L, "'%s' function of XMLHttpRequest wrong number of arguments: %d, was expecting %d\n", name,
               argc, expected);
}

int xhrGetResponseType(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_getResponseType");
    lua_pushnumber(L, self->getResponseType());
    return 1;
}

int xhrSetResponseType(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_setResponseType");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        xhrCount(L, "setResponseType", argc, 1);
    self->setResponseType(axmanual::truncateToInt(axlua_tonumber(L, 2, 0)));
    return 0;
}

int xhrGetWithCredentials(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_getWithCredentials");
    lua_pushboolean(L, self->getWithCredentials());
    return 1;
}

int xhrSetWithCredentials(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_setWithCredentials");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        xhrCount(L, "setWithCredentials", argc, 1);
    self->setWithCredentials(axlua_toboolean(L, 2, 0) != 0);
    return 0;
}

int xhrGetTimeout(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_getTimeout");
    lua_pushnumber(L, self->getTimeout());
    return 1;
}

int xhrSetTimeout(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_setTimeout");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        xhrCount(L, "setTimeout", argc, 1);
    // Truncated toward zero and kept inside the unsigned range (a negative or NaN value is 0).
    const lua_Number value = std::trunc(axlua_tonumber(L, 2, 0));
    uint32_t timeout = 0;
    if (value >= 4294967295.0)
        timeout = 4294967295u;
    else if (value > 0)
        timeout = static_cast<uint32_t>(value);
    self->setTimeout(timeout);
    return 0;
}

int xhrGetReadyState(lua_State* L)
{
    lua_pushinteger(L, xhrSelf(L, "axlua_XMLHttpRequest_getReadyState")->getReadyState());
    return 1;
}

int xhrGetStatus(lua_State* L)
{
    lua_pushinteger(L, xhrSelf(L, "axlua_XMLHttpRequest_getStatus")->getStatus());
    return 1;
}

int xhrGetStatusText(lua_State* L)
{
    const std::string& text = xhrSelf(L, "axlua_XMLHttpRequest_getStatusText")->getStatusText();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int xhrGetResponseText(lua_State* L)
{
    const std::vector<char>& body = xhrSelf(L, "axlua_XMLHttpRequest_getResponseText")->getResponseBody();
    lua_pushlstring(L, body.data(), body.size());
    return 1;
}

int xhrGetResponse(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_getResponse");
    const std::vector<char>& body = self->getResponseBody();
    const int32_t type = self->getResponseType();
    const bool ready = self->getReadyState() == 4 && !self->getErrorFlag();
    if (type == static_cast<int32_t>(LuaMinXmlHttpRequest::ResponseType::JSON))
    {
        if (!ready)
            return 0;
        lua_pushlstring(L, body.data(), body.size());
        return 1;
    }
    if (type == static_cast<int32_t>(LuaMinXmlHttpRequest::ResponseType::ARRAY_BUFFER))
    {
        if (!ready)
            return 0;
        ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
        ax::LuaStack* stack = engine != nullptr ? engine->getLuaStack() : nullptr;
        if (stack == nullptr || stack->getLuaState() == nullptr)
            return 0;
        ax::LuaValueArray bytes;
        bytes.reserve(body.size());
        for (char c : body)
            bytes.push_back(ax::LuaValue::intValue(static_cast<unsigned char>(c)));
        stack->pushLuaValueArray(bytes);
        return 1;
    }
    lua_pushlstring(L, body.data(), body.size());
    return 1;
}

int xhrNew(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d \n", "XMLHttpRequest", argc, 0);
    auto* request = new LuaMinXmlHttpRequest();
    axlua_pushusertype(L, request, "ax.XMLHttpRequest");
    axlua_register_gc(L, lua_gettop(L));
    return 1;
}

int xhrOpen(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_open");
    const int argc = lua_gettop(L) - 1;
    if (argc < 2)
        xhrCount(L, "open", argc, 2);
    const std::string method = xhrString(L, 2);
    const std::string url = xhrString(L, 3);
    // The third value (asynchronous) changes nothing: every request completes asynchronously.
    if (argc > 2)
        (void)axlua_toboolean(L, 4, 0);
    self->open(method, url);
    return 0;
}

int xhrSend(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_send");
    const int argc = lua_gettop(L) - 1;
    std::string_view body;
    bool hasBody = false;
    if (argc == 1)
    {
        size_t length = 0;
        const char* bytes = lua_tolstring(L, 2, &length);
        if (bytes != nullptr)
        {
            body = std::string_view(bytes, length);
            hasBody = true;
        }
    }
    self->send(hasBody, body);
    return 0;
}

int xhrAbort(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_abort");
    if (lua_gettop(L) - 1 != 0)
        return 0;
    self->abort();
    return 0;
}

int xhrSetRequestHeader(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_setRequestHeader");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        xhrCount(L, "setRequestHeader", argc, 2);
    self->setRequestHeader(xhrString(L, 2), xhrString(L, 3));
    return 0;
}

int xhrGetAllResponseHeaders(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_getAllResponseHeaders");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        xhrCount(L, "getAllResponseHeaders", argc, 0);
    const std::string all = self->getAllResponseHeaders();
    lua_pushlstring(L, all.data(), all.size());
    return 1;
}

int xhrGetResponseHeader(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_getResponseHeader");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        xhrCount(L, "getResponseHeader", argc, 1);
    const std::string* value = self->getResponseHeader(xhrString(L, 2));
    if (value == nullptr)
    {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, value->data(), value->size());
    return 1;
}

int xhrRegisterScriptHandler(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_registerScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        xhrCount(L, "registerScriptHandler", argc, 1);
    const int handler = axluafix_ref_function(L, 2, 0);
    if (handler != 0)
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(
            self, handler, ax::ScriptHandlerMgr::HandlerType::HTTP_REQUEST_STATE_CHANGE);
    return 0;
}

int xhrUnregisterScriptHandler(lua_State* L)
{
    LuaMinXmlHttpRequest* self = xhrSelf(L, "axlua_XMLHttpRequest_unregisterScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        xhrCount(L, "unregisterScriptHandler", argc, 0);
    ax::ScriptHandlerMgr::getInstance()->removeObjectHandler(
        self, ax::ScriptHandlerMgr::HandlerType::HTTP_REQUEST_STATE_CHANGE);
    return 0;
}

// Only boxes that Lua owns reach the collector: it gives back the reference "new" made.
int xhrCollect(lua_State* L)
{
    if (auto* request = static_cast<LuaMinXmlHttpRequest*>(axlua_tousertype(L, 1, nullptr)))
        request->release();
    return 0;
}

} // namespace

int register_xml_http_request_class(lua_State* L)
{
    if (L == nullptr)
        return 0;
    axlua_open(L);
    axlua_usertype(L, "ax.XMLHttpRequest");
    axlua_module(L, nullptr, 0);
    axlua_beginmodule(L, nullptr);
    axlua_module(L, "ax", 0);
    axlua_beginmodule(L, "ax");
    axlua_cclass(L, "XMLHttpRequest", "ax.XMLHttpRequest", "ax.Object", xhrCollect);
    axlua_beginmodule(L, "XMLHttpRequest");
    axlua_variable(L, "responseType", axrow::guarded<xhrGetResponseType>, axrow::guarded<xhrSetResponseType>);
    axlua_variable(L, "withCredentials", axrow::guarded<xhrGetWithCredentials>,
                   axrow::guarded<xhrSetWithCredentials>);
    axlua_variable(L, "timeout", axrow::guarded<xhrGetTimeout>, axrow::guarded<xhrSetTimeout>);
    axlua_variable(L, "readyState", axrow::guarded<xhrGetReadyState>, nullptr);
    axlua_variable(L, "status", axrow::guarded<xhrGetStatus>, nullptr);
    axlua_variable(L, "statusText", axrow::guarded<xhrGetStatusText>, nullptr);
    axlua_variable(L, "responseText", axrow::guarded<xhrGetResponseText>, nullptr);
    axlua_variable(L, "response", axrow::guarded<xhrGetResponse>, nullptr);
    axlua_function(L, "new", axrow::guarded<xhrNew>);
    axlua_function(L, "open", axrow::guarded<xhrOpen>);
    axlua_function(L, "send", axrow::guarded<xhrSend>);
    axlua_function(L, "abort", axrow::guarded<xhrAbort>);
    axlua_function(L, "setRequestHeader", axrow::guarded<xhrSetRequestHeader>);
    axlua_function(L, "getAllResponseHeaders", axrow::guarded<xhrGetAllResponseHeaders>);
    axlua_function(L, "getResponseHeader", axrow::guarded<xhrGetResponseHeader>);
    axlua_function(L, "registerScriptHandler", axrow::guarded<xhrRegisterScriptHandler>);
    axlua_function(L, "unregisterScriptHandler", axrow::guarded<xhrUnregisterScriptHandler>);
    axlua_endmodule(L);
    axlua_endmodule(L);
    axlua_endmodule(L);
    axluafix_register_type(typeid(LuaMinXmlHttpRequest), "ax.XMLHttpRequest");
    return 1;
}
