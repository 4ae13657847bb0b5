#include "scripting/lua/LuaStack.h"

#include "engine/base/Data.h"
#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "scripting/bindings/AxBaseManual.h"
#include "scripting/lua/LuaLoader.h"
#include "scripting/lua/LuaProtected.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axlua_register.h"
#include "scripting/lua/axluafix.h"

#include "lauxlib.h"
#include "lualib.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace ax
{

namespace
{

// The print line: every argument through the global "tostring", joined by tabs.
std::string luaStackPrintLine(lua_State* L)
{
    const int count = lua_gettop(L);
    std::string line;
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= count; ++i)
    {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (text == nullptr)
            luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1)
            line.push_back('\t');
        line.append(text, length);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return line;
}

void luaStackWritePrint(lua_State* L, int32_t level)
{
    const std::string line = luaStackPrintLine(L);
    if (FileLogger* logger = FileLogger::getInstance())
        logger->writeLuaPrint(line, level);
}

// "print" converts its arguments and prints nothing: the game's print lines go through
// "release_print" and the level functions.
int luaStackPrint(lua_State* L)
{
    luaStackPrintLine(L);
    return 0;
}

int luaStackReleasePrint(lua_State* L)
{
    luaStackWritePrint(L, FileLogger::LevelDebug);
    return 0;
}

int luaStackPrintInfo(lua_State* L)
{
    luaStackWritePrint(L, FileLogger::LevelInfo);
    return 0;
}

int luaStackPrintWarning(lua_State* L)
{
    luaStackWritePrint(L, FileLogger::LevelWarn);
    return 0;
}

int luaStackPrintError(lua_State* L)
{
    luaStackWritePrint(L, FileLogger::LevelError);
    return 0;
}

// The formatted text is cut at this many bytes: values that fill placeholders with more
// placeholders could otherwise grow it without end.
constexpr size_t kLogWithLevelMaxText = 64 * 1024;
constexpr std::string_view kLogWithLevelCutMark = " [cut at 64 KiB]";

// Appends piece to out up to the bound; false when part of it was left out.
bool luaStackAppendBounded(std::string& out, std::string_view piece)
{
    const size_t room = kLogWithLevelMaxText - std::min(out.size(), kLogWithLevelMaxText);
    out.append(piece.substr(0, room));
    return piece.size() <= room;
}

// One value's step on the text: the first "{}", then every pattern, searching on after each
// inserted value so that a value holding the pattern is not replaced into itself. Each pass
// builds a new text, so the work is linear in the bounded length; false when it was cut.
bool luaStackFillValue(std::string& text, std::string_view pattern, std::string_view value)
{
    bool whole = true;
    std::string next;
    const size_t first = text.find("{}");
    if (first != std::string::npos)
    {
        const std::string_view before(text);
        whole = luaStackAppendBounded(next, before.substr(0, first)) && luaStackAppendBounded(next, value) &&
                luaStackAppendBounded(next, before.substr(first + 2));
        text.swap(next);
        next.clear();
    }
    const std::string_view rest(text);
    if (rest.find(pattern) == std::string_view::npos)
        return whole;
    for (size_t from = 0;;)
    {
        const size_t at = rest.find(pattern, from);
        if (at == std::string_view::npos)
        {
            whole = luaStackAppendBounded(next, rest.substr(from)) && whole;
            break;
        }
        if (!luaStackAppendBounded(next, rest.substr(from, at - from)) || !luaStackAppendBounded(next, value))
        {
            whole = false;
            break;
        }
        from = at + pattern.size();
    }
    text.swap(next);
    return whole;
}

// AXLOG_WITH_LEVEL(level, format, values...): value k fills the first remaining "{}" and
// then every "{k}"; each step works on the text as the earlier steps left it. Past 64 KiB the
// rest of the text is dropped (later values fill only the placeholders kept) and the line
// says it was cut.
int luaStackLogWithLevel(lua_State* L)
{
    const int count = lua_gettop(L);
    if (count < 2)
        return 0;
    const lua_Integer level = luaL_checkinteger(L, 1);
    size_t formatLength = 0;
    const char* format = luaL_checklstring(L, 2, &formatLength);
    std::string text;
    bool whole = luaStackAppendBounded(text, std::string_view(format, formatLength));

    const int values = std::min(count - 2, 32);
    for (int k = 0; k < values; ++k)
    {
        const int index = k + 3;
        std::string_view value;
        if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER)
        {
            size_t length = 0;
            const char* chars = lua_tolstring(L, index, &length);
            value = std::string_view(chars, length);
        }
        const std::string pattern = "{" + std::to_string(k) + "}";
        whole = luaStackFillValue(text, pattern, value) && whole;
    }
    if (!whole)
        text.append(kLogWithLevelCutMark);

    LogItem item(static_cast<int32_t>(level));
    buildLogPrefix(item);
    if (item.level < getLogLevel())
        return 0;
    item.message.assign(item.prefix());
    item.message.append("[LUA]").append(text).append("\n");
    item.qualifierSize = item.prefixSize;
    if (item.coloured)
    {
        item.message.append("\x1b[m");
        item.qualifierSize += 3;
    }
    writeLogItem(item, "axon");
    return 0;
}

int luaStackVersion(lua_State* L)
{
    lua_pushinteger(L, LUA_VERSION_NUM);
    return 1;
}

const luaL_Reg luaStackGlobals[] = {
    {"print", axrow::guarded<luaStackPrint>},
    {"release_print", axrow::guarded<luaStackReleasePrint>},
    {"printDebug", axrow::guarded<luaStackReleasePrint>},
    {"printInfo", axrow::guarded<luaStackPrintInfo>},
    {"printWarning", axrow::guarded<luaStackPrintWarning>},
    {"printError", axrow::guarded<luaStackPrintError>},
    {"AXLOG_WITH_LEVEL", axrow::guarded<luaStackLogWithLevel>},
    {"version", axrow::guarded<luaStackVersion>},
    {nullptr, nullptr},
};

// Pushes the raw global: no "__index" of a script's metatable on _G runs outside a call.
void luaStackRawGlobal(lua_State* L, const char* name)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// Registry key of the state's binary-chunk setting.
constexpr const char* kBinaryChunksKey = "axlua_binary_chunks";

const char* luaStackLoadMode(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kBinaryChunksKey);
    const bool allowed = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return allowed ? "bt" : "t";
}

// Registry key (its address) of the state's message handler.
const char kMessageHandlerKey = 0;

int luaStackToString(lua_State* L)
{
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

// The report's text of a message of `length` bytes: at most the bound, cut on a character
// boundary, saying how much was left out. Only what is kept is copied, so that a message of
// many megabytes costs no copy of its size.
std::string luaStackBoundMessage(const char* bytes, size_t length)
{
    if (length <= LuaStack::kMaxErrorMessageBytes)
        return std::string(bytes, length);
    size_t cut = LuaStack::kMaxErrorMessageBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(bytes, cut) + " ... (" + std::to_string(length - cut) + " more bytes)";
}

// The error object as text: a string or a number as it is, an object with "__tostring"
// through it, anything else by its type.
std::string luaStackErrorMessage(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    std::string text;
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
    {
        lua_pushvalue(L, index);
        size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        text = luaStackBoundMessage(bytes, length);
        lua_pop(L, 1);
    }
    else if (luaL_getmetafield(L, index, "__tostring") != LUA_TNIL)
    {
        lua_pop(L, 1);
        lua_pushcfunction(L, luaStackToString);
        lua_pushvalue(L, index);
        size_t length = 0;
        const char* bytes = nullptr;
        if (lua_pcall(L, 1, 1, 0) == LUA_OK && (bytes = lua_tolstring(L, -1, &length)) != nullptr)
            text = luaStackBoundMessage(bytes, length);
        else
            text = std::string("(error object is a ") + luaL_typename(L, index) +
                   " value whose __tostring failed)";
        lua_pop(L, 1);
    }
    else
    {
        text = std::string("(error object is a ") + luaL_typename(L, index) + " value)";
    }
    return text;
}

// A script error that no script handler reported: one line, on standard error and in the
// file log.
void logScriptError(const std::string& text)
{
    AXLOGE("{}LuaStack: script error: {}\n", text);
    logFileError("LuaStack: script error: " + text);
}

// The state's warnings: Lua reports an error in a "__gc" only as one, so each warning is one
// log line. A warning arrives in pieces; control messages ("@on", "@off") change nothing.
void luaStackWarning(void* userData, const char* piece, int toBeContinued)
{
    auto* pending = static_cast<std::string*>(userData);
    if (pending->empty() && !toBeContinued && piece[0] == '@')
        return;
    if (pending->size() < LuaStack::kMaxErrorMessageBytes)
        pending->append(piece,
                        std::min(std::strlen(piece), LuaStack::kMaxErrorMessageBytes - pending->size()));
    if (toBeContinued)
        return;
    AXLOGW("{}LuaStack: script warning: {}\n", *pending);
    logFileError("LuaStack: script warning: " + *pending);
    pending->clear();
}

// Calls the script's "__G__TRACKBACK__" with the value on top of the stack, protected; true
// when it exists and ran. The value is popped either way. A failure of its own is added to the
// text, which this stack then logs.
bool luaStackCallScriptHandler(lua_State* L, std::string& text)
{
    luaStackRawGlobal(L, "__G__TRACKBACK__");
    if (!lua_isfunction(L, -1))
    {
        lua_pop(L, 2);
        return false;
    }
    lua_insert(L, -2);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK)
    {
        // The error is then logged here, and the handler's own failure with it.
        text += "\n(__G__TRACKBACK__ failed on it: " + luaStackErrorMessage(L, -1) + ")";
        lua_pop(L, 1);
        return false;
    }
    return true;
}

} // namespace

LuaStack* LuaStack::create()
{
    auto* stack = new LuaStack();
    stack->init();
    stack->autorelease();
    return stack;
}

LuaStack::~LuaStack()
{
    if (_state)
    {
        _closing = true;
        lua_close(_state);
        _state = nullptr;
    }
}

bool LuaStack::init()
{
    _state = luaL_newstate();
    lua_setwarnf(_state, luaStackWarning, &_pendingWarning);
    luaL_openlibs(_state);

    // The registrations below run in order; each module's own issue adds its line:
    // the base and backend modules, then the hand-written base registrations
    // (base manual, utils, math, shader names, byte array, LuaNode and its draw handlers).
    auto prepare = [this](lua_State* L)
    {
        axluafix_open(L);
        luaL_openlib(L, "_G", luaStackGlobals, 0);
        lua_pop(L, 1);
        g_luaType.clear();
        register_all_ax_base(L);
        register_all_ax_backend(L);
        register_all_ax_base_manual(L);
        register_ax_utils_manual(L);
        register_ax_math_manual(L);
        register_ax_shader_names(L);
        register_ax_bytearray(L);
        register_LuaNode_class(L);
        register_LuaNode_draw_handlers(L);
        axlua_script_handler_mgr_open(L);
        addLuaLoader(lua_loader);
    };
    if (luaRunProtected(_state, prepare) != LUA_OK)
        AXLOGE("{}LuaStack::init: preparing the Lua state failed\n");
    auto handler = [this](lua_State* L)
    {
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &LuaStack::messageHandler, 1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kMessageHandlerKey);
    };
    if (luaRunProtected(_state, handler) != LUA_OK)
        AXLOGE(
            "{}LuaStack::init: the message handler could not be made; script errors lose their traceback\n");
    return true;
}

void LuaStack::addSearchPath(const char* path)
{
    if (!_state || !path)
        return;
    auto add = [path](lua_State* L)
    {
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "path");
        const char* current = lua_tostring(L, -1);
        lua_pushfstring(L, "%s/?.lua;%s", path, current ? current : "");
        lua_setfield(L, -3, "path");
    };
    luaRunProtected(_state, add);
}

void LuaStack::addLuaLoader(lua_CFunction func)
{
    if (!_state || !func)
        return;
    auto insert = [func](lua_State* L)
    {
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "searchers");
        const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, -1));
        for (lua_Integer i = count; i >= 2; --i)
        {
            lua_rawgeti(L, -1, i);
            lua_rawseti(L, -2, i + 1);
        }
        lua_pushcfunction(L, func);
        lua_rawseti(L, -2, 2);
    };
    luaRunProtected(_state, insert);
}

int LuaStack::reload(const char* moduleFileName)
{
    if (moduleFileName == nullptr || moduleFileName[0] == '\0')
        return 1;
    if (!_state)
        return 0;
    auto unload = [moduleFileName](lua_State* L)
    {
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "loaded");
        lua_getfield(L, -1, moduleFileName);
        if (!lua_isnil(L, -1))
        {
            lua_pushnil(L);
            lua_setfield(L, -3, moduleFileName);
        }
    };
    luaRunProtected(_state, unload);
    const std::string code = std::string("require '") + moduleFileName + "'";
    return executeString(code.c_str());
}

void LuaStack::removeScriptObjectByObject(Object* object)
{
    if (!_state || _closing || !object || object->getScriptId() == 0)
        return;
    const int scriptId = object->getScriptId();
    auto teardown = [scriptId](lua_State* L) { axluafix_remove_object_by_refid(L, scriptId); };
    luaRunProtected(_state, teardown);
}

void LuaStack::removeScriptHandler(int handler)
{
    if (!_state || _closing || handler == 0)
        return;
    auto release = [handler](lua_State* L) { axluafix_remove_function_by_refid(L, handler); };
    luaRunProtected(_state, release);
}

int LuaStack::reallocateScriptHandler(int handler)
{
    if (!_state || _closing || !pushFunctionByHandler(handler))
        return -1;
    return axluafix_ref_function(_state, -1, 0);
}

int LuaStack::executeString(const char* codes)
{
    if (!_state || !codes)
        return 0;
    const size_t length = std::strlen(codes);
    if (luaL_loadbufferx(_state, codes, length, codes, luaStackLoadMode(_state)) != LUA_OK)
    {
        reportFailure(luaStackErrorMessage(_state, -1));
        lua_pop(_state, 1);
        return 0;
    }
    return executeFunction(0);
}

int LuaStack::executeScriptFile(const char* filename)
{
    if (!_state || !filename)
        return 0;
    Data data = FileUtils::getInstance()->getDataFromFile(filename);
    if (data.isNull())
    {
        // Silent here: whether a missing file is an error is the caller's to say.
        _lastFailed = true;
        _lastLogged = false;
        _lastError = std::string("cannot read the script file \"") + filename + "\"";
        return 0;
    }
    const std::string chunkName = std::string("@") + filename;
    if (luaLoadBuffer(_state, reinterpret_cast<const char*>(data.getBytes()), data.getSize(),
                      chunkName.c_str()) != LUA_OK)
    {
        // The message stays on the stack for the caller's clean.
        reportFailure(luaStackErrorMessage(_state, -1));
        return 0;
    }
    return executeFunction(0);
}

int LuaStack::executeGlobalFunction(const char* functionName)
{
    if (!_state || !functionName)
        return 0;
    luaStackRawGlobal(_state, functionName);
    if (!lua_isfunction(_state, -1))
    {
        lua_pop(_state, 1);
        return 0;
    }
    return executeFunction(0);
}

void LuaStack::clean()
{
    if (_state)
        lua_settop(_state, 0);
}

void LuaStack::pushInt(int intValue)
{
    lua_pushinteger(_state, intValue);
}

void LuaStack::pushFloat(float floatValue)
{
    lua_pushnumber(_state, floatValue);
}

void LuaStack::pushLong(int32_t longValue)
{
    lua_pushnumber(_state, static_cast<lua_Number>(longValue));
}

void LuaStack::pushBoolean(bool boolValue)
{
    lua_pushboolean(_state, boolValue ? 1 : 0);
}

void LuaStack::pushString(const char* stringValue, int length)
{
    lua_pushlstring(_state, stringValue, length > 0 ? static_cast<size_t>(length) : 0);
}

void LuaStack::pushString(std::string_view stringValue)
{
    lua_pushlstring(_state, stringValue.data(), stringValue.size());
}

void LuaStack::pushNil()
{
    lua_pushnil(_state);
}

void LuaStack::pushObject(Object* objectValue, const char* luaType)
{
    if (objectValue == nullptr)
    {
        lua_pushnil(_state);
        return;
    }
    int scriptId = objectValue->getScriptId();
    axluafix_pushusertype_object(_state, static_cast<int>(objectValue->getObjectId()), &scriptId, objectValue,
                                 luaType);
    if (scriptId != objectValue->getScriptId())
        objectValue->setScriptId(scriptId);
}

int LuaStack::pushLuaValue(const LuaValue& value)
{
    switch (value.getType())
    {
    case LuaValueType::Int:
        pushInt(value.intValue());
        return 0;
    case LuaValueType::Float:
        pushFloat(value.floatValue());
        return 0;
    case LuaValueType::Boolean:
        pushBoolean(value.booleanValue());
        return 0;
    case LuaValueType::String:
        pushString(value.stringValue());
        return 0;
    case LuaValueType::Dict:
        pushLuaValueDict(value.dictValue());
        return 0;
    case LuaValueType::Array:
        pushLuaValueArray(value.arrayValue());
        return 0;
    case LuaValueType::Object:
        pushObject(value.objectValue(), value.objectTypename().c_str());
        return 0;
    }
    return static_cast<int>(value.getType());
}

void LuaStack::pushLuaValueDict(const LuaValueDict& dict)
{
    lua_newtable(_state);
    for (const auto& [key, value] : dict)
    {
        pushString(key);
        if (pushLuaValue(value) != 0)
            lua_pushnil(_state);
        lua_rawset(_state, -3);
    }
}

void LuaStack::pushLuaValueArray(const LuaValueArray& array)
{
    lua_newtable(_state);
    lua_Integer index = 1;
    for (const LuaValue& value : array)
    {
        if (pushLuaValue(value) != 0)
            lua_pushnil(_state);
        lua_rawseti(_state, -2, index++);
    }
}

bool LuaStack::pushFunctionByHandler(int handler)
{
    axluafix_get_function_by_refid(_state, handler);
    if (!lua_isfunction(_state, -1))
    {
        lua_pop(_state, 1);
        return false;
    }
    return true;
}

// Runs where the error happened, before the stack unwinds: the traceback is the error's own,
// and the script handler asked is the one that exists at that moment.
int LuaStack::messageHandler(lua_State* L)
{
    auto* self = static_cast<LuaStack*>(lua_touserdata(L, lua_upvalueindex(1)));
    ErrorReport* report = self ? self->_errorReport : nullptr;
    if (!report)
        return 1;
    // A second error in the same call, raised by a "__close" while the first unwinds, takes
    // the first one's place as the call's error: the first is logged now unless the script's
    // handler has reported it.
    if (!report->text.empty() && !report->reported)
        logScriptError(report->text);
    std::string message = luaStackErrorMessage(L, 1);
    luaL_traceback(L, L, message.c_str(), 1);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    report->text.assign(text, length);
    lua_pop(L, 1);
    lua_pushvalue(L, 1);
    report->reported = luaStackCallScriptHandler(L, report->text);
    lua_settop(L, 1);
    return 1;
}

void LuaStack::pushMessageHandler(int functionIndex, int& handlerIndex)
{
    handlerIndex = 0;
    if (lua_rawgetp(_state, LUA_REGISTRYINDEX, &kMessageHandlerKey) != LUA_TFUNCTION)
    {
        lua_pop(_state, 1);
        return;
    }
    lua_insert(_state, functionIndex);
    handlerIndex = functionIndex;
}

int LuaStack::protectedCall(int numArgs, int numResults, int handlerIndex)
{
    ErrorReport report;
    ErrorReport* outer = std::exchange(_errorReport, &report);
    ++_callFromLua;
    const int status = lua_pcall(_state, numArgs, numResults, handlerIndex);
    --_callFromLua;
    _errorReport = outer;
    if (status == LUA_OK)
    {
        _lastFailed = false;
        _lastLogged = false;
        _lastError.clear();
        return status;
    }
    // No handler ran for a memory error, nor for a native exception (the C++ build's -1),
    // whose value need not be a message.
    if (report.text.empty())
        report.text = status == -1 ? std::string("a native exception ended the script call")
                                   : luaStackErrorMessage(_state, -1);
    _lastFailed = true;
    _lastError = std::move(report.text);
    _lastLogged = !report.reported;
    if (_lastLogged)
        logScriptError(_lastError);
    return status;
}

int LuaStack::reportingCall(int numArgs, int numResults)
{
    const int functionIndex = lua_gettop(_state) - numArgs;
    int handlerIndex = 0;
    pushMessageHandler(functionIndex, handlerIndex);
    const int status = protectedCall(numArgs, numResults, handlerIndex);
    if (handlerIndex != 0)
        lua_remove(_state, handlerIndex);
    return status;
}

void LuaStack::reportFailure(std::string text)
{
    _lastFailed = true;
    _lastError = std::move(text);
    lua_pushlstring(_state, _lastError.data(), _lastError.size());
    _lastLogged = !luaStackCallScriptHandler(_state, _lastError);
    if (_lastLogged)
        logScriptError(_lastError);
}

int LuaStack::executeFunction(int numArgs)
{
    if (!_state)
        return 0;
    const int functionIndex = lua_gettop(_state) - numArgs;
    if (functionIndex < 1 || !lua_isfunction(_state, functionIndex))
    {
        lua_settop(_state, std::max(functionIndex - 1, 0));
        return 0;
    }
    int handlerIndex = 0;
    pushMessageHandler(functionIndex, handlerIndex);
    const int status = protectedCall(numArgs, 1, handlerIndex);

    // Any status but 0 is a failure, also the C++ build's -1 for a foreign exception,
    // whose value need not be a message.
    int result = 0;
    if (status == LUA_OK)
    {
        if (lua_type(_state, -1) == LUA_TNUMBER)
        {
            int isInteger = 0;
            const lua_Integer value = lua_tointegerx(_state, -1, &isInteger);
            result = isInteger ? static_cast<int>(value) : 0;
        }
        else if (lua_isboolean(_state, -1))
        {
            result = lua_toboolean(_state, -1);
        }
    }
    lua_settop(_state, functionIndex - 1);
    return result;
}

int LuaStack::executeFunctionByHandler(int handler, int numArgs)
{
    if (!_state)
        return 0;
    const int argumentBase = std::max(lua_gettop(_state) - numArgs, 0);
    int result = 0;
    if (pushFunctionByHandler(handler))
    {
        if (numArgs > 0)
            lua_insert(_state, -(numArgs + 1));
        result = executeFunction(numArgs);
    }
    // The top found before the arguments: at top level the empty stack, inside a binding
    // the binding's own values.
    lua_settop(_state, argumentBase);
    return result;
}

int LuaStack::executeFunctionWithResults(int handler, int numArgs, int numResults,
                                         const ResultCallback& callback)
{
    if (!_state)
        return 0;
    const int argumentBase = lua_gettop(_state) - numArgs;
    if (argumentBase < 0)
        return 0;
    if (!pushFunctionByHandler(handler))
        return 1;
    const int functionIndex = argumentBase + 1;
    if (numArgs > 0)
        lua_insert(_state, functionIndex);
    int handlerIndex = 0;
    pushMessageHandler(functionIndex, handlerIndex);
    const int status = protectedCall(numArgs, numResults, handlerIndex);

    if (status != LUA_OK)
    {
        lua_settop(_state, argumentBase);
        return 0;
    }
    if (numResults > 0 && callback)
        callback(_state, numResults);
    lua_settop(_state, argumentBase);
    return 1;
}

bool LuaStack::handleAssert(const char* msg)
{
    if (_callFromLua == 0 || !_state)
        return false;
    luaL_error(_state, "ASSERT FAILED ON LUA EXECUTE: %s", msg ? msg : "unknown");
    return true;
}

int LuaStack::luaLoadBuffer(lua_State* L, const char* chunk, size_t chunkSize, const char* chunkName)
{
    // A file of exactly the three mark bytes is loaded as it is.
    if (chunkSize > 3 && static_cast<unsigned char>(chunk[0]) == 0xEF &&
        static_cast<unsigned char>(chunk[1]) == 0xBB && static_cast<unsigned char>(chunk[2]) == 0xBF)
    {
        chunk += 3;
        chunkSize -= 3;
    }
    return luaL_loadbufferx(L, chunk, chunkSize, chunkName, luaStackLoadMode(L));
}

void LuaStack::setBinaryChunksAllowed(bool allowed)
{
    if (!_state)
        return;
    lua_pushboolean(_state, allowed ? 1 : 0);
    lua_setfield(_state, LUA_REGISTRYINDEX, kBinaryChunksKey);
}

bool LuaStack::isBinaryChunksAllowed() const
{
    return _state && std::strcmp(luaStackLoadMode(_state), "bt") == 0;
}

int64_t LuaStack::getMemoryUsage() const
{
    if (!_state)
        return 0;
    return static_cast<int64_t>(lua_gc(_state, LUA_GCCOUNT, 0)) * 1024 + lua_gc(_state, LUA_GCCOUNTB, 0);
}

} // namespace ax
