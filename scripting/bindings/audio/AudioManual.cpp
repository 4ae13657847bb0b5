// The audio profile's fields and the one-shot finish callback.
//
// - A profile setter changes nothing unless it is called with exactly the object and one
//   value; a name without a text form (nil, a table) leaves the name as it was.
// - maxInstances keeps the low 32 bits of the number truncated to 64 bits.
// - A finish handler serves one finish and is then released; one for an id that names no
//   playback is never called and stays referenced, as the engine keeps no callback then.
#include "scripting/bindings/audio/AudioManual.h"

#include "engine/services/AudioEngine.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;

// The accessors below dereference the result directly, so this receiver check has to come first in
// each of them; the function name only labels the error text.
ax::AudioProfile* audioManualProfile(lua_State* L, const char* function)
{
    return static_cast<ax::AudioProfile*>(axlua_checkself(L, "ax.AudioProfile", function));
}

int audioManualGetName(lua_State* L)
{
    ax::AudioProfile* profile = audioManualProfile(L, "axlua_AudioProfile_get_name");
    // The explicit length keeps zero bytes inside the name, which a plain C string push would cut
    // off.
    lua_pushlstring(L, profile->name.data(), profile->name.size());
    return 1;
}

int audioManualSetName(lua_State* L)
{
    ax::AudioProfile* profile = audioManualProfile(L, "axlua_AudioProfile_set_name");
    // The count includes the receiver, so 2 means one value. lua_isstring also accepts numbers:
    // setting 12 stores the text "12".
    if (lua_gettop(L) != 2 || !lua_isstring(L, 2))
        return 0;
    size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    // The text belongs to Lua and is only good while the value stays on the stack, so the profile
    // takes its own copy.
    profile->name.assign(text, length);
    return 0;
}

int audioManualGetMaxInstances(lua_State* L)
{
    ax::AudioProfile* profile = audioManualProfile(L, "axlua_AudioProfile_get_maxInstances");
    lua_pushnumber(L, static_cast<lua_Number>(profile->maxInstances));
    return 1;
}

int audioManualSetMaxInstances(lua_State* L)
{
    ax::AudioProfile* profile = audioManualProfile(L, "axlua_AudioProfile_set_maxInstances");
    int64_t value = 0;
    // The count is tested first, so a call without a value never reaches the conversion.
    if (lua_gettop(L) != 2 || !luaval_to_long_long(L, 2, &value, "axlua_AudioProfile_set_maxInstances"))
        return 0;
    // Going through unsigned types makes the wrap well defined: -1 becomes 4294967295 and
    // 4294967297 becomes 1.
    profile->maxInstances = static_cast<uint32_t>(static_cast<uint64_t>(value));
    return 0;
}

int audioManualGetMinDelay(lua_State* L)
{
    ax::AudioProfile* profile = audioManualProfile(L, "axlua_AudioProfile_get_minDelay");
    lua_pushnumber(L, profile->minDelay);
    return 1;
}

int audioManualSetMinDelay(lua_State* L)
{
    ax::AudioProfile* profile = audioManualProfile(L, "axlua_AudioProfile_set_minDelay");
    double value = 0.0;
    if (lua_gettop(L) != 2 || !luaval_to_number(L, 2, &value, "axlua_AudioProfile_set_minDelay"))
        return 0;
    profile->minDelay = value;
    return 0;
}

int audioManualSetFinishCallback(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        raiseCount(L, CountText::W3, "ax.AudioEngine:setFinishCallback", argc, 2);
    int32_t audioId = 0;
    // An unreadable id does not end the call: registration goes on with id 0.
    if (!luaval_to_int32(L, 2, &audioId, "axlua_AudioEngine_setFinishCallback"))
        audioId = 0;
    // The function is held as an integer reference, since its stack slot is gone once this call
    // returns. The callback captures that number and not L, which may be a coroutine that has
    // ended by the time playback finishes.
    const int handler = axluafix_ref_function(L, 3, 0);
    ax::AudioEngine::setFinishCallback(audioId,
                                       [handler](int id, std::string_view path)
                                       {
                                           if (handler == 0)
                                               return;
                                           // The stack is looked up when the playback finishes,
                                           // not at registration; without one the handler is
                                           // neither called nor released.
                                           if (ax::LuaStack* stack =
                                                   axmanual::luaStack("audio finish callback"))
                                           {
                                               lua_State* state = stack->getLuaState();
                                               lua_pushinteger(state, id);
                                               lua_pushlstring(state, path.data(), path.size());
                                               // The 2 must match the values pushed above, which
                                               // the handler receives as id, then path.
                                               axmanual::callHandler("audio finish callback", handler, 2);
                                               // Released only after the call, because the
                                               // reference is what keeps the function alive until
                                               // then.
                                               stack->removeScriptHandler(handler);
                                           }
                                       });
    return 0;
}

// Looks the class table up in the registry by name and leaves it on top, where axlua_variable adds
// the getter and setter pairs.
void audioManualAddVariables(lua_State* L)
{
    lua_pushstring(L, "ax.AudioProfile");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
    {
        axlua_variable(L, "name", axrow::guarded<audioManualGetName>, axrow::guarded<audioManualSetName>);
        axlua_variable(L, "maxInstances", axrow::guarded<audioManualGetMaxInstances>,
                       axrow::guarded<audioManualSetMaxInstances>);
        axlua_variable(L, "minDelay", axrow::guarded<audioManualGetMinDelay>,
                       axrow::guarded<audioManualSetMinDelay>);
    }
    // Removes the lookup result whether it was a table or nil, so both paths leave the stack
    // balanced.
    lua_pop(L, 1);
}

} // namespace

void registerAudioManual(lua_State* L)
{
    audioManualAddVariables(L);
    axmanual::addFunctions(L, "ax.AudioEngine",
                           {{"setFinishCallback", axrow::guarded<audioManualSetFinishCallback>}});
}
