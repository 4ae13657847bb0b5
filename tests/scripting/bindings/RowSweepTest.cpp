// Every C function of the script tables the client's bridge registers, found by walking the
// running state's globals, the class tables' metamethods and accessor tables and the modules
// of package.preload (so a new row is swept without being named here), called with
// hostile values: alone, on its class table, on a fresh object of its class and with two of
// them; then each form its binding table gives it, with one argument at a time hostile for its
// own type (numbers, texts, structs, objects, tables) and the others neutral. The calls run in a child under
// an address-space cap with a time limit on each call; the child dies on a signal, an exit or a hang, and the
// parent names the function and the arguments it was in and goes on from the next function. An error that is
// not a text is a failure too.
//
// CI runs one function in kRowSweepStride of the list; VORN_ROW_SWEEP=all runs every one
// (the README's test section names the command). To reproduce one failure, the child half runs
// alone: VORN_ROW_SWEEP_CHILD=1 VORN_ROW_SWEEP_FROM=1 VORN_ROW_SWEEP_STRIDE=1
// VORN_ROW_SWEEP_PROGRESS=/dev/stdout VORN_ROW_SWEEP_ONLY=<path,path...> with
// --gtest_filter=RowSweepChild.Calls; VORN_ROW_SWEEP_LIST=1 lists the functions instead, and
// VORN_ROW_SWEEP_HEADROOM narrows the cap.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLViewImpl.h"
#include "engine/renderer/backend/DriverBase.h"
#include "scripting/bindings/BindingManifest.h"
#include "scripting/bindings/game/GameModules.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/shell/AppLuaStartup.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr const char* kRowSweepChild = "VORN_ROW_SWEEP_CHILD";
constexpr int kRowSweepStride = 8;
// Seconds one call may take on a loaded machine.
constexpr unsigned kRowSweepCallLimit = 20;
constexpr size_t kRowSweepHeadroom = size_t{1} << 30;

// Finds the C functions under the globals, sorted by path, each once, leaving out those a
// state with only Lua's own libraries has at the same path. Returns the list as
// { {path, f, owner}, ... } and takes the set of paths to leave out.
const char* const kRowSweepWalk = R"lua(
local skip, isC = ...
local found, seenTables, seenFunctions = {}, {}, {}
-- A class's entry in its module is a table marked ".isclass" whose functions live in its
-- metatable; the class table is what scripts pass as the receiver of its static functions.
-- The metamethods a class table carries and its ".get"/".set" accessor tables are walked too;
-- the binding runtime's other keys (".isclass") are left out.
local metamethods = {__index = true, __newindex = true, __call = true, __gc = true, __eq = true,
                     __concat = true, __tostring = true, __lt = true, __le = true, __len = true, __close = true}
-- Two functions of the socket library do what a hostile argument asks by design: sleep(2^31)
-- sleeps that long, and try(nil) raises a table for protect() to catch.
local deliberate = {["preload.socket.sleep"] = true, ["preload.socket.try"] = true}
local function walk(t, owner, prefix, depth)
  if depth > 5 or seenTables[t] then return end
  seenTables[t] = true
  local keys = {}
  for k in next, t do
    if type(k) == "string" and (metamethods[k] or k == ".get" or k == ".set" or
                                (k:sub(1, 1) ~= "." and k:sub(1, 2) ~= "__")) then
      keys[#keys + 1] = k
    end
  end
  table.sort(keys)
  for _, k in ipairs(keys) do
    local v = rawget(t, k)
    local path = prefix == "" and k or prefix .. "." .. k
    if type(v) == "function" then
      if not seenFunctions[v] and not skip[path] and not deliberate[path] and isC(v) then
        seenFunctions[v] = true
        found[#found + 1] = {path = path, f = v, owner = owner}
      end
    elseif type(v) == "table" and k ~= "loaded" and k ~= "preload" then
      local class = rawget(v, ".isclass") and getmetatable(v)
      walk(v, v, path, depth + 1)
      if type(class) == "table" then
        seenTables[v] = nil
        walk(class, v, path, depth + 1)
      end
    end
  end
end
walk(_G, _G, "", 0)
-- The modules a script requires from package.preload, under "preload.<name>".
local names = {}
for name in next, package.preload do names[#names + 1] = name end
table.sort(names)
for _, name in ipairs(names) do
  local ok, module = pcall(package.preload[name], name)
  if ok and type(module) == "table" then walk(module, module, "preload." .. name, 1) end
end
return found
)lua";

// Runs the calls of the functions of one share from a start. progress(kind, ...) records
// each step before it runs; bad(text) a non-text error; drain() empties the autorelease pool.
const char* const kRowSweepCalls = R"lua(
local found, from, stride, offset, progress, bad, drain, only, typed = ...
local chosen = {}
for path in (only or ""):gmatch("[^,]+") do chosen[path] = true end
local big = string.rep("a", 16 * 1024 * 1024)
local lying = setmetatable({}, {__len = function() return math.maxinteger end,
                                __index = function(t) return t end})
local sparse = {[2 ^ 40] = 1}
local other = ax.Sprite:create()
other:retain()
local names = {"nil", "-1", "0", "2^31", "2^53", "2^63", "maxinteger", "mininteger", "NaN", "inf", "-inf",
               "a 16 MiB string", "a table whose __len and __index lie", "a 2^40 sparse table",
               "an ax.Sprite", "a released ax.Node"}
local function value(i, dead)
  if i == 1 then return nil elseif i == 2 then return -1 elseif i == 3 then return 0
  elseif i == 4 then return 2 ^ 31 elseif i == 5 then return 2 ^ 53 elseif i == 6 then return 2 ^ 63
  elseif i == 7 then return math.maxinteger elseif i == 8 then return math.mininteger
  elseif i == 9 then return 0 / 0 elseif i == 10 then return 1 / 0 elseif i == 11 then return -1 / 0
  elseif i == 12 then return big elseif i == 13 then return lying elseif i == 14 then return sparse
  elseif i == 15 then return other else return dead end
end
local function make(owner)
  for _, maker in ipairs({"create", "new", "getInstance"}) do
    local f = rawget(owner, maker)
    if type(f) == "function" then
      local ok, made = pcall(f, owner)
      if ok and type(made) == "userdata" then return made end
    end
  end
  return nil
end
-- The binding tables' forms: "(ax.Node, int) | (std::string_view)" as lists of types.
local function forms(text)
  local list = {}
  for body in text:gmatch("%b()") do
    local words, depth, current = {}, 0, ""
    for ch in body:sub(2, -2):gmatch(".") do
      if ch == "<" or ch == "(" then depth = depth + 1 elseif ch == ">" or ch == ")" then depth = depth - 1 end
      if ch == "," and depth == 0 then
        words[#words + 1] = current
        current = ""
      else
        current = current .. ch
      end
    end
    if current:match("%S") then words[#words + 1] = current end
    for k, word in ipairs(words) do
      words[k] = word:gsub("^%s+", ""):gsub("%s+$", ""):gsub("=.*$", ""):gsub("!$", ""):gsub(" as .*$", "")
    end
    list[#list + 1] = words
  end
  return list
end
local numeric = {["int"] = true, ["float"] = true, ["double"] = true, ["long"] = true, ["unsigned int"] = true,
                 ["uint8_t"] = true, ["int8_t"] = true, ["uint16_t"] = true, ["int16_t"] = true,
                 ["uint32_t"] = true, ["int32_t"] = true, ["uint64_t"] = true, ["int64_t"] = true,
                 ["size_t"] = true, ["ssize_t"] = true, ["char"] = true, ["short"] = true,
                 ["unsigned short"] = true, ["unsigned char"] = true, ["long long"] = true,
                 ["unsigned long"] = true, ["unsigned long long"] = true}
local structs = {Vec2 = {"x", "y"}, Vec3 = {"x", "y", "z"}, Vec4 = {"x", "y", "z", "w"}, Size = {"width", "height"},
                 Rect = {"x", "y", "width", "height"}, Color3B = {"r", "g", "b"}, Color4B = {"r", "g", "b", "a"},
                 Color4F = {"r", "g", "b", "a"}, BlendFunc = {"src", "dst"}}
local function isObject(word) return word:match("^ax%.") or word:match("^axb%.") or word:match("^axui%.") or
                                     word:match("^axs%.") end
local function fill(fields, value)
  local t = {}
  for _, field in ipairs(fields) do t[field] = value end
  return t
end
local function neutral(word)
  if numeric[word] then return 0 elseif word == "bool" then return false
  elseif word:match("string") or word == "const char*" then return ""
  elseif structs[word] then return fill(structs[word], 0)
  elseif isObject(word) then return nil
  else return {} end
end
local invalid = string.rep("\xff\xfe", 32768)
local function hostileFor(word, dead)
  if numeric[word] then
    return {{-1, "-1"}, {2 ^ 31, "2^31"}, {2 ^ 53, "2^53"}, {2 ^ 63, "2^63"}, {math.maxinteger, "maxinteger"},
            {math.mininteger, "mininteger"}, {0 / 0, "NaN"}, {1 / 0, "inf"}, {-1 / 0, "-inf"}}
  elseif word == "bool" then
    return {{nil, "nil"}, {"yes", "a string"}}
  elseif word:match("string") or word == "const char*" then
    return {{big, "a 16 MiB string"}, {invalid, "64 KiB of invalid UTF-8"}, {"a\0b", "a string with a NUL"}}
  elseif structs[word] then
    return {{fill(structs[word], 0 / 0), word .. " of NaN"}, {fill(structs[word], 1 / 0), word .. " of inf"},
            {fill(structs[word], 2 ^ 63), word .. " of 2^63"}, {fill(structs[word], -1), word .. " of -1"},
            {lying, "a lying table"}}
  elseif isObject(word) then
    return {{nil, "nil"}, {other, "an ax.Sprite"}, {dead, "a released ax.Node"}, {lying, "a lying table"}}
  else
    return {{sparse, "a 2^40 sparse table"}, {lying, "a lying table"}, {big, "a 16 MiB string"}}
  end
end
-- "ax.Node.setPosition" and "RenderGroup.new" as the binding tables key them.
local function tail(path)
  return path
end
local function check(what, ok, err)
  if not ok and type(err) ~= "string" then
    bad(what .. " raised a " .. type(err) .. " (" .. tostring(err) .. ")")
  end
end
for index = from, #found do
  if (only == nil and (index - 1) % stride == offset) or chosen[found[index].path] then
    local entry = found[index]
    progress("f", index, entry.path)
    drain()
    local dead = ax.Node:create()
    drain()
    progress("m", index, entry.path)
    local object = make(entry.owner)
    for i = 1, #names do
      local v = value(i, dead)
      local name = entry.path .. "(" .. names[i] .. ")"
      progress("c", index, name)
      check(name, pcall(entry.f, v))
      name = entry.path .. "(<its table>, " .. names[i] .. ")"
      progress("c", index, name)
      check(name, pcall(entry.f, entry.owner, v))
      if object ~= nil then
        name = entry.path .. "(<an object of its table>, " .. names[i] .. ")"
        progress("c", index, name)
        check(name, pcall(entry.f, object, v))
        name = entry.path .. "(<an object of its table>, " .. names[i] .. ", " .. names[i] .. ")"
        progress("c", index, name)
        check(name, pcall(entry.f, object, v, v))
      end
    end
    -- Then each form of its binding table with one argument hostile for its own type and
    -- the others neutral.
    local row = typed[tail(entry.path)]
    if row ~= nil then
      local receiver = row.member and object or entry.owner
      for _, words in ipairs(forms(row.forms)) do
        for position = 1, #words do
          for _, hostile in ipairs(hostileFor(words[position], dead)) do
            local args, shown = {}, {}
            for k = 1, #words do
              if k == position then
                args[k], shown[k] = hostile[1], hostile[2]
              else
                args[k], shown[k] = neutral(words[k]), words[k]
              end
            end
            local name = entry.path .. "(" .. (row.member and "<an object>" or "<its table>") .. ", " ..
                         table.concat(shown, ", ") .. ")"
            progress("c", index, name)
            check(name, pcall(entry.f, receiver, table.unpack(args, 1, #words)))
          end
        end
      end
    end
  end
end
progress("end", 0, "")
)lua";

int rowSweepProgressFd = -1;

// progress(kind, index, text): one line, written at once, and a new time limit for the step.
int rowSweepProgress(lua_State* L)
{
    size_t length = 0;
    const char* kind = luaL_checkstring(L, 1);
    const lua_Integer index = luaL_checkinteger(L, 2);
    const char* text = luaL_checklstring(L, 3, &length);
    const std::string line = fmt::format("{} {} {}\n", kind, index, std::string_view(text, length));
    if (::write(rowSweepProgressFd, line.data(), line.size()) < 0)
        return luaL_error(L, "progress: write failed");
    alarm(kRowSweepCallLimit);
    return 0;
}

int rowSweepBad(lua_State* L)
{
    const std::string line = fmt::format("bad 0 {}\n", luaL_checkstring(L, 1));
    if (::write(rowSweepProgressFd, line.data(), line.size()) < 0)
        return luaL_error(L, "bad: write failed");
    return 0;
}

int rowSweepDrain(lua_State*)
{
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}

int rowSweepIsC(lua_State* L)
{
    lua_pushboolean(L, lua_iscfunction(L, 1));
    return 1;
}

// Pushes onto target the set of function paths of a state with Lua's own libraries only.
void rowSweepStandardPaths(lua_State* target)
{
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    lua_newtable(target);
    if (luaL_loadstring(plain, kRowSweepWalk) == LUA_OK)
    {
        lua_newtable(plain);
        lua_pushcfunction(plain, rowSweepIsC);
        if (lua_pcall(plain, 2, 1, 0) == LUA_OK)
        {
            const lua_Integer n = luaL_len(plain, -1);
            for (lua_Integer i = 1; i <= n; ++i)
            {
                lua_rawgeti(plain, -1, i);
                lua_getfield(plain, -1, "path");
                lua_pushboolean(target, 1);
                lua_setfield(target, -2, lua_tostring(plain, -1));
                lua_pop(plain, 2);
            }
        }
    }
    lua_close(plain);
}

// The binding tables' rows by path ("ax.Node.setPosition", "RenderGroup.new" for the game's
// global classes): { member = bool, forms = "(int, float) | (...)" }.
void rowSweepPushForms(lua_State* L)
{
    lua_newtable(L);
    const axbind::ModuleInfo* modules[] = {
        &axbind_manifest_ax_base(),           &axbind_manifest_ax_ui(),
        &axbind_manifest_ax_audioengine(),    &axbind_manifest_ax_backend(),
        &axbind_manifest_ax_extension(),      &axbind_manifest_ax_studio(),
        &axbind_manifest_ax_csloader(),       &axbind_manifest_VK_RenderGroup(),
        &axbind_manifest_VK_GameScene(),      &axbind_manifest_VK_GameMap(),
        &axbind_manifest_VKResourceMgr(),     &axbind_manifest_VKMapNameCache(),
        &axbind_manifest_VK_UtilEx(),         &axbind_manifest_FixUIUtils(),
        &axbind_manifest_VKSceneObject(),     &axbind_manifest_VKAnimationAciton(),
        &axbind_manifest_VKMiniMap(),         &axbind_manifest_VK_PlatformAdapter(),
        &axbind_manifest_VKPlistImageGroup(), &axbind_manifest_VKPlistFramesCache(),
        &axbind_manifest_VK_JWCustomView(),   &axbind_manifest_CustomLabel(),
        &axbind_manifest_LabelBatchNode(),    &axbind_manifest_CustomTexture(),
        &axbind_manifest_VKUserConfig()};
    for (const axbind::ModuleInfo* module : modules)
    {
        const std::string ns = module->luaNamespace;
        for (size_t c = 0; c < module->classCount; ++c)
        {
            const axbind::ClassInfo& cls = module->classes[c];
            const std::string prefix = ns == "-" ? std::string(cls.shortName) : ns + "." + cls.shortName;
            for (size_t m = 0; m < cls.methodCount; ++m)
            {
                const axbind::MethodInfo& method = cls.methods[m];
                if (method.forms == nullptr)
                    continue;
                lua_newtable(L);
                lua_pushboolean(L, method.kind == axbind::Kind::Member);
                lua_setfield(L, -2, "member");
                lua_pushstring(L, method.forms);
                lua_setfield(L, -2, "forms");
                lua_setfield(L, -2, (prefix + "." + method.luaName).c_str());
            }
        }
    }
}

// The child half: sweeps the share from VORN_ROW_SWEEP_FROM, writing its steps to
// VORN_ROW_SWEEP_PROGRESS. The Director draws through a hidden desktop window, as in the
// client, so that rows reaching the window system meet the real one.
TEST(RowSweepChild, Calls)
{
    if (!std::getenv(kRowSweepChild))
        GTEST_SKIP() << "the child half of RowSweep";
    rowSweepProgressFd = ::open(std::getenv("VORN_ROW_SWEEP_PROGRESS"), O_WRONLY | O_APPEND);
    ASSERT_GE(rowSweepProgressFd, 0);
    vorn::test::TempDir dir;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ax::GLContextAttrs attrs = ax::GLView::getGLContextAttrs();
    attrs.visible = false;
    attrs.vsync = false;
    ax::GLView::setGLContextAttrs(attrs);
    ax::backend::DriverBase::destroyInstance();
    ax::Director* director = ax::Director::getInstance();
    ax::GLViewImpl* view = ax::GLViewImpl::createWithRect("vorn-row-sweep", ax::Rect(0, 0, 64, 64));
    ASSERT_NE(view, nullptr);
    director->setGLView(view);
    ax::FileUtils::getInstance()->setWritablePath(dir.path() + "/");
    std::filesystem::current_path(dir.path());
    // The programs rows start for a person (a file dialog that waits for an answer, a browser)
    // answer at once instead.
    for (const char* program : {"zenity", "xdg-open"})
    {
        const std::string path = dir.write(std::string("bin/") + program, "#!/bin/sh\nexit 1\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    setenv("PATH", (dir.path() + "/bin:" + std::getenv("PATH")).c_str(), 1);
    installAppLuaEngine();
    registerAppLuaModules();
    registerAppCrashReportFunctions();
    lua_State* L = ax::LuaEngine::getInstance()->getLuaStack()->getLuaState();
    ASSERT_EQ(luaL_loadstring(L, kRowSweepWalk), LUA_OK);
    rowSweepStandardPaths(L);
    lua_pushcfunction(L, rowSweepIsC);
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), LUA_OK) << lua_tostring(L, -1);
    const int found = lua_gettop(L);
    if (std::getenv("VORN_ROW_SWEEP_LIST"))
    {
        const lua_Integer n = luaL_len(L, found);
        for (lua_Integer i = 1; i <= n; ++i)
        {
            lua_rawgeti(L, found, i);
            lua_getfield(L, -1, "path");
            std::printf("%s\n", lua_tostring(L, -1));
            lua_pop(L, 2);
        }
        std::printf("%lld functions\n", static_cast<long long>(n));
        std::fflush(stdout);
        std::_Exit(0);
    }
    ASSERT_EQ(luaL_loadstring(L, kRowSweepCalls), LUA_OK);
    lua_pushvalue(L, found);
    lua_pushinteger(L, std::atoll(std::getenv("VORN_ROW_SWEEP_FROM")));
    lua_pushinteger(L, std::atoll(std::getenv("VORN_ROW_SWEEP_STRIDE")));
    lua_pushinteger(L, 0);
    lua_pushcfunction(L, rowSweepProgress);
    lua_pushcfunction(L, rowSweepBad);
    lua_pushcfunction(L, rowSweepDrain);
    // VORN_ROW_SWEEP_ONLY: a comma-separated list of paths, to reproduce a failure.
    if (const char* only = std::getenv("VORN_ROW_SWEEP_ONLY"))
        lua_pushstring(L, only);
    else
        lua_pushnil(L);
#ifndef __SANITIZE_ADDRESS__
    // VORN_ROW_SWEEP_HEADROOM (bytes) narrows the cap: rows then meet failed allocations and
    // thread starts.
    const char* headroom = std::getenv("VORN_ROW_SWEEP_HEADROOM");
    ASSERT_TRUE(vorn::test::capAddressSpace(headroom != nullptr ? std::strtoull(headroom, nullptr, 10)
                                                                : kRowSweepHeadroom));
#endif
    rowSweepPushForms(L);
    const int status = lua_pcall(L, 9, 0, 0);
    if (status != LUA_OK)
        rowSweepBad(L); // the sweep's own failure, named
    alarm(0);
    // What the calls left behind is not the sweep's subject: the child ends here.
    std::_Exit(0);
}

struct RowSweepStep
{
    std::string kind;
    long index = 0;
    std::string text;
};

std::vector<RowSweepStep> rowSweepSteps(const std::string& file)
{
    std::vector<RowSweepStep> steps;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            continue;
        steps.push_back({line.substr(0, first), std::atol(line.substr(first + 1, second - first - 1).c_str()),
                         line.substr(second + 1)});
    }
    return steps;
}

TEST(RowSweep, EveryScriptFunctionUnderHostileArguments)
{
    if (std::getenv(kRowSweepChild))
        GTEST_SKIP() << "the parent half of RowSweep";
    const char* all = std::getenv("VORN_ROW_SWEEP");
    const int stride = all != nullptr && std::string(all) == "all" ? 1 : kRowSweepStride;
    vorn::test::TempDir dir;
    const std::string progress = dir.path() + "/progress";
    std::vector<std::string> failures;
    long from = 1;
    long functions = 0;
    for (int children = 0; children < 200; ++children)
    {
        std::ofstream(progress, std::ios::trunc).close();
        const vorn::test::CommandResult result = vorn::test::runSelf(
            fmt::format("{}=1 VORN_ROW_SWEEP_FROM={} VORN_ROW_SWEEP_STRIDE={} VORN_ROW_SWEEP_PROGRESS={}",
                        kRowSweepChild, from, stride, vorn::test::shellQuote(progress)),
            "RowSweepChild.Calls");
        const std::vector<RowSweepStep> steps = rowSweepSteps(progress);
        bool ended = false;
        const RowSweepStep* last = nullptr;
        for (const RowSweepStep& step : steps)
        {
            if (step.kind == "bad")
                failures.push_back(step.text);
            else if (step.kind == "end")
                ended = true;
            else
                last = &step;
            if (step.kind == "f")
                ++functions;
        }
        if (ended)
            break;
        if (last == nullptr)
        {
            failures.push_back(
                "the child did not start: status " + std::to_string(result.status) + "\n" +
                result.output.substr(result.output.size() > 4000 ? result.output.size() - 4000 : 0));
            break;
        }
        const std::string tail =
            result.output.substr(result.output.size() > 1500 ? result.output.size() - 1500 : 0);
        failures.push_back(fmt::format("{} {} (status {}: a signal, an exit or a hang past {} s)\n{}",
                                       last->kind == "m" ? "making an object for" : "calling", last->text,
                                       result.status, kRowSweepCallLimit, tail));
        from = last->index + 1;
    }
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    EXPECT_GT(functions, 3000 / stride) << "the walk found too few functions";
}

} // namespace
