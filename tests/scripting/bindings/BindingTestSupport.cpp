/*
 * Gives each binding test a fresh Lua state and tears it down so that little leaks into the next
 * test. The constructor opens the libraries, registers the base bindings and, if the engine slot
 * is empty, fills it with a sweeper that clears boxes in that state when objects die. Sweeper and
 * state point at each other, so whichever goes first clears the other's pointer. Teardown order
 * matters: pooled objects die while Lua is still open, then the sweeper is detached, then the
 * state closes.
 */
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/DirectorInstance.h"
#include "engine/base/Object.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "scripting/lua/LuaProtected.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axlua_register.h"
#include "scripting/lua/axluafix.h"

#include "lualib.h"

namespace vorn::test
{

// The object-death half of the Lua engine, for one binding state. A fixture that installs
// the real engine later deletes this one; it then tells its state so.
class BoxSweeper : public ax::ScriptEngineProtocol
{
public:
    explicit BoxSweeper(BindingState* owner) : _owner(owner) {}
    ~BoxSweeper() override
    {
        // Without this, the state's destructor would call disown() on a deleted sweeper.
        if (_owner != nullptr)
            _owner->_sweeper = nullptr;
    }
    void disown() { _owner = nullptr; }

    void removeScriptObjectByObject(ax::Object* object) override
    {
        // The id is read here and captured by value, so the lambda needs nothing from the dying
        // object.
        const int scriptId = object->getScriptId();
        auto drop = [scriptId](lua_State* L) { axluafix_remove_object_by_refid(L, scriptId); };
        ax::luaRunProtected(_owner->_L, drop);
    }
    void removePlainScriptObject(const void* pointer) override
    {
        auto drop = [pointer](lua_State* L) { axlua_dropbox(L, pointer); };
        ax::luaRunProtected(_owner->_L, drop);
    }
    // The remaining overrides are inert: tests run chunks through runChunk, not through the
    // engine.
    int executeString(const std::string&) override { return 0; }
    int executeScriptFile(const std::string&) override { return 0; }
    int executeGlobalFunction(const std::string&) override { return 0; }
    int sendEvent(const ax::ScriptEvent&) override { return 0; }
    bool handleAssert(const std::string&) override { return false; }
    bool parseConfig(int, const std::string&) override { return false; }

private:
    BindingState* _owner;
};

BindingState::BindingState() : _L(luaL_newstate()), _hadDirector(ax::getExistingDirector() != nullptr)
{
    luaL_openlibs(_L);
    axluafix_open(_L);
    // The type table is global, not part of a state, so it is emptied before registration runs for
    // the new one.
    g_luaType.clear();
    register_all_ax_base(_L);
    auto* manager = ax::ScriptEngineManager::getInstance();
    if (manager->getScriptEngine() == nullptr)
    {
        _sweeper = new BoxSweeper(this);
        manager->setScriptEngine(_sweeper);
    }
}

BindingState::~BindingState()
{
    drainPool();
    // Objects that die while the state closes need no sweeping.
    if (_sweeper != nullptr)
    {
        // From here the sweeper's callbacks have no state to work on, so it must leave the engine
        // slot at once.
        _sweeper->disown();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
    }
    lua_close(_L);
    // Nodes made here reach the Director, which makes one: the next test starts without it.
    if (!_hadDirector && ax::getExistingDirector() != nullptr)
    {
        ax::Director::destroyInstance();
        // A second drain, so that whatever the Director's teardown left in the pool dies now.
        drainPool();
    }
}

std::string runChunk(lua_State* L, const std::string& code)
{
    const int top = lua_gettop(L);
    std::string out;
    // Either failure leaves one message on the stack. The "=" makes Lua use "test" as the chunk
    // name, so error('x') gives "error: test:1: x".
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
    {
        size_t size = 0;
        const char* text = lua_tolstring(L, -1, &size);
        out = "error: " + (text != nullptr ? std::string(text, size) : std::string("(not a string)"));
    }
    else
    {
        size_t size = 0;
        // A chunk that returns nothing yields "nil", since the call asks for exactly one result.
        const char* text = luaL_tolstring(L, -1, &size);
        out.assign(text, size);
    }
    // Only now may the stack be cut: text points into a string that the stack keeps alive.
    lua_settop(L, top);
    return out;
}

std::string BindingState::run(const std::string& code)
{
    return runChunk(_L, code);
}

void BindingState::setGlobal(const char* name, ax::Object* object, const char* type)
{
    axbind::pushObject(_L, object, type);
    lua_setglobal(_L, name);
}

void BindingState::drainPool()
{
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Each decompressed row is one filter byte plus width * n bytes: an RGB row 2 pixels wide takes 1
// + 6 = 7. The filter byte indexes the list of predictors, and neighbours outside the image count
// as 0. For RGBA, alpha is decoded but not printed.
const char* const kPngPixelReader = R"(import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, idat = 8, b''
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR':
        width, height, depth, colour = struct.unpack('>IIBB', body[:10])
    elif kind == b'IDAT':
        idat += body
    pos += 12 + length
n = {2: 3, 6: 4}[colour]
raw, stride, prev, rows = zlib.decompress(idat), width * n, bytearray(width * n), []
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - n] if i >= n else 0
        b, c = prev[i], (prev[i - n] if i >= n else 0)
        p = a + b - c
        pred = [0, a, b, (a + b) // 2, a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c][kind]
        line[i] = (line[i] + pred) & 255
    rows.append(line)
    prev = line
for x, y in zip(map(int, sys.argv[2::2]), map(int, sys.argv[3::2])):
    print('%d %d %s' % (width, height, ' '.join(str(v) for v in rows[y][x * n:x * n + 3])))
)";

} // namespace vorn::test
