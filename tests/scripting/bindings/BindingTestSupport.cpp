#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/base/AutoreleasePool.h"
#include "scripting/lua/axlua_register.h"

#include "lualib.h"

namespace vorn::test
{

BindingState::BindingState() : _L(luaL_newstate())
{
    luaL_openlibs(_L);
    axluafix_open(_L);
    g_luaType.clear();
    register_all_ax_base(_L);
}

BindingState::~BindingState()
{
    drainPool();
    lua_close(_L);
}

std::string runChunk(lua_State* L, const std::string& code)
{
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
    {
        size_t size = 0;
        const char* text = lua_tolstring(L, -1, &size);
        out = "error: " + (text != nullptr ? std::string(text, size) : std::string("(not a string)"));
    }
    else
    {
        size_t size = 0;
        const char* text = luaL_tolstring(L, -1, &size);
        out.assign(text, size);
    }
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
