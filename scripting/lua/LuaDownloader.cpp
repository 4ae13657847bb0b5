/*
 * Exposes the engine's downloader to Lua as a userdata whose callbacks are script functions kept
 * in a registry table under the downloader's address. A setter stores the script function and
 * installs a native callback that copies the task into a notice. On the main thread the notice is
 * delivered at once; from another thread it is posted through the scheduler, and waiting progress
 * notices of one task are merged. A shared token carries the Lua state and a liveness flag, so a
 * late notice can tell that its downloader has gone.
 */
#include "scripting/lua/LuaDownloader.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/services/Downloader.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/axlua.h"

#include "lauxlib.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

using ax::network::Downloader;
using ax::network::DownloadTask;

namespace
{

constexpr const char* kDownloaderType = "ax.Downloader";
// Each of these names is the Lua method, the field in the callback table and the tag of a notice.
// Notices are compared by pointer, so code must pass these constants and not an equal literal.
constexpr const char* kOnFileTaskSuccess = "setOnFileTaskSuccess";
constexpr const char* kOnTaskProgress = "setOnTaskProgress";
constexpr const char* kOnTaskError = "setOnTaskError";

// One notice, copied out of the engine's task so it can cross to the main thread.
struct DownloaderNotice
{
    const char* callback = nullptr;
    std::string identifier;
    std::string requestURL;
    std::string storagePath;
    int64_t receivedSinceReport = 0;
    int64_t receivedTotal = 0;
    int64_t expectedTotal = 0;
    int errorCode = 0;
    int errorCodeInternal = 0;
    std::string errorText;
};

// What the native callbacks share with the userdata: it outlives the downloader as long as a
// posted notice needs it, and tells that notice whether the downloader still lives.
struct DownloaderToken
{
    // Cleared before the downloader is destroyed and tested before a notice touches the registry.
    std::atomic<bool> alive{true};
    // The state callbacks run on; it must outlive the coroutine that happened to call new.
    lua_State* L = nullptr;
    // The downloader's address: the key of its callback table in the registry.
    void* key = nullptr;
    ax::Scheduler* scheduler = nullptr;
    // Set while a create call runs: a failing callback is then raised to that script.
    bool inCreate = false;
    // Points to one of the fixed texts of downloaderFailureText, so nothing has to free it.
    const char* createFailure = nullptr;
    // Guards the map and also the contents of the notices in it, since a worker may add to one
    // while the main thread copies it.
    std::mutex pendingMutex;
    // Progress notices posted and not yet delivered, by task.
    std::unordered_map<const DownloadTask*, std::shared_ptr<DownloaderNotice>> pendingProgress;
};

// The memory of the userdata.
struct DownloaderBox
{
    // Built in place inside memory that Lua owns, so downloaderCollect ends this member by calling
    // its destructor itself.
    Downloader downloader;
    std::shared_ptr<DownloaderToken> token;
    // Set by the first collection. Scripts can reach "__gc" as a method, because the metatable is
    // its own "__index", so later calls on a released box must be caught.
    bool released = false;

    explicit DownloaderBox(const ax::network::DownloaderHints& hints) : downloader(hints) {}
};

bool downloaderOnAxonThread()
{
    ax::Director* director = ax::Director::getInstance();
    // Compares the caller's thread id with the director's; without a director the answer is false.
    return director != nullptr && static_cast<uint32_t>(::gettid()) == director->getAxonThreadId();
}

const char* downloaderFailureText(const char* callback)
{
    // A pointer comparison; whatever is not one of the two tested constants gets the error
    // callback's text.
    if (callback == kOnFileTaskSuccess)
        return "ax.Downloader.setOnFileTaskSuccess invoke callback error!";
    if (callback == kOnTaskProgress)
        return "ax.Downloader.setOnTaskProgress invoke callback error!";
    return "ax.Downloader.setOnTaskError invoke callback error!";
}

void pushDownloaderTask(lua_State* L, const DownloaderNotice& notice)
{
    // Leaves one new table on the stack. Lengths are passed along, so texts with embedded zero
    // bytes arrive whole.
    lua_createtable(L, 0, 3);
    lua_pushlstring(L, notice.identifier.data(), notice.identifier.size());
    lua_setfield(L, -2, "identifier");
    lua_pushlstring(L, notice.requestURL.data(), notice.requestURL.size());
    lua_setfield(L, -2, "requestURL");
    lua_pushlstring(L, notice.storagePath.data(), notice.storagePath.size());
    lua_setfield(L, -2, "storagePath");
}

// Main thread. The script's function may let the collector end the downloader: only the
// arguments (own copies) are used after the call.
void deliverDownloaderNotice(std::shared_ptr<DownloaderToken> token, const DownloaderNotice& notice)
{
    // Must come first: once the downloader is gone its address may belong to another object, and
    // the key would find the wrong callback table.
    if (!token->alive.load())
        return;
    lua_State* L = token->L;
    const int top = lua_gettop(L);
    lua_pushlightuserdata(L, token->key);
    // The field is read only when the first lookup gave a table. A callback that was never set
    // ends here quietly, with the stack restored.
    if (lua_rawget(L, LUA_REGISTRYINDEX) != LUA_TTABLE ||
        lua_getfield(L, -1, notice.callback) != LUA_TFUNCTION)
    {
        lua_settop(L, top);
        return;
    }
    pushDownloaderTask(L, notice);
    // Counts the arguments for lua_pcall: the task table alone, or the table and three more
    // values, which makes 4.
    int count = 1;
    if (notice.callback == kOnTaskProgress)
    {
        lua_pushnumber(L, static_cast<lua_Number>(notice.receivedSinceReport));
        lua_pushnumber(L, static_cast<lua_Number>(notice.receivedTotal));
        lua_pushnumber(L, static_cast<lua_Number>(notice.expectedTotal));
        count = 4;
    }
    else if (notice.callback == kOnTaskError)
    {
        lua_pushnumber(L, notice.errorCode);
        lua_pushnumber(L, notice.errorCodeInternal);
        lua_pushlstring(L, notice.errorText.data(), notice.errorText.size());
        count = 4;
    }
    if (lua_pcall(L, count, 0, 0) != LUA_OK)
    {
        const char* message = lua_tostring(L, -1);
        const char* failure = downloaderFailureText(notice.callback);
        // During a create call the downloader's own frames are still active, so the error is
        // recorded rather than raised through them. The first failure is kept.
        if (token->inCreate)
        {
            // Raised by the create binding once the downloader's call has returned.
            if (token->createFailure == nullptr)
                token->createFailure = failure;
        }
        else
        {
            AXLOGE("{}{} {}", failure, message != nullptr ? message : "(error object is not a string)");
        }
    }
    lua_settop(L, top);
}

DownloaderNotice makeDownloaderNotice(const char* callback, const DownloadTask& task)
{
    // Copies every text, so the notice stays valid after the task has gone. The error fields keep
    // their zero and empty defaults.
    DownloaderNotice notice;
    notice.callback = callback;
    notice.identifier = task.identifier;
    notice.requestURL = task.requestURL;
    notice.storagePath = task.storagePath;
    notice.receivedSinceReport = task.progress.receivedSinceReport;
    notice.receivedTotal = task.progress.receivedTotal;
    notice.expectedTotal = task.progress.expectedTotal;
    return notice;
}

// Called by the downloader, on the main thread or on its worker (background tasks).
void dispatchDownloaderNotice(std::shared_ptr<DownloaderToken> token, const DownloadTask& task,
                              DownloaderNotice notice)
{
    // Direct delivery means an error callback for a refused task runs before the create call
    // returns to the script.
    if (downloaderOnAxonThread())
    {
        deliverDownloaderNotice(std::move(token), notice);
        return;
    }
    std::shared_ptr<DownloaderNotice> posted;
    {
        // Held only while the map and the waiting notice are touched; posting to the scheduler
        // happens after it is released.
        std::lock_guard<std::mutex> lock(token->pendingMutex);
        auto waiting = token->pendingProgress.find(&task);
        if (notice.callback == kOnTaskProgress)
        {
            if (waiting != token->pendingProgress.end())
            {
                // Still waiting: it now covers this notice too.
                DownloaderNotice& merged = *waiting->second;
                // The increments add up while the totals are replaced. If 100 bytes are waiting
                // with a total of 100 and 50 more arrive, the script gets one call with 150 and
                // 150.
                merged.receivedSinceReport += notice.receivedSinceReport;
                merged.receivedTotal = notice.receivedTotal;
                merged.expectedTotal = notice.expectedTotal;
                return;
            }
            posted = std::make_shared<DownloaderNotice>(std::move(notice));
            token->pendingProgress.emplace(&task, posted);
        }
        else
        {
            // The task's last notice: a later task at the same address starts afresh.
            if (waiting != token->pendingProgress.end())
                token->pendingProgress.erase(waiting);
            posted = std::make_shared<DownloaderNotice>(std::move(notice));
        }
    }
    // Only the address is captured, as a map key; the task may no longer exist when the posted
    // function runs, so it must not be dereferenced there.
    const DownloadTask* key = &task;
    token->scheduler->runOnAxonThread(
        [token, posted, key]
        {
            DownloaderNotice copy;
            {
                std::lock_guard<std::mutex> lock(token->pendingMutex);
                auto waiting = token->pendingProgress.find(key);
                // The comparison matters because the entry may have been replaced: a final notice
                // erases it, and a later task at the same address can add its own. Removing the
                // entry here makes further progress post a new notice.
                if (waiting != token->pendingProgress.end() && waiting->second == posted)
                    token->pendingProgress.erase(waiting);
                // Copied under the lock and delivered outside it, so a script function never runs
                // while the worker is kept waiting for the mutex.
                copy = *posted;
            }
            deliverDownloaderNotice(token, copy);
        });
}

DownloaderBox* checkDownloader(lua_State* L, const char* name)
{
    // Raises a Lua error for any other type of value, so the box is valid wherever this returns.
    auto* box = static_cast<DownloaderBox*>(luaL_checkudata(L, 1, kDownloaderType));
    if (box->released)
        luaL_error(L, "ax.Downloader.%s: the downloader was released", name);
    return box;
}

// A string argument with its length; anything but a string or number gives no text.
std::string downloaderString(lua_State* L, int index)
{
    // A number is accepted and turned into text in its stack slot; nil, tables and booleans give
    // an empty string.
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return {};
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

// A hint read as an integer: absent keeps the default, a fractional number gives 0.
lua_Integer downloaderHint(lua_State* L, int table, const char* key, lua_Integer def)
{
    lua_getfield(L, table, key);
    lua_Integer value = def;
    // Anything that cannot be converted to an integer gives 0: the string "8" reads as 8, while
    // "fast" or 2.5 reads as 0.
    if (!lua_isnil(L, -1))
        value = lua_tointegerx(L, -1, nullptr);
    lua_pop(L, 1);
    return value;
}

int downloaderNew(lua_State* L)
{
    // The first two defaults are repeated in the downloaderHint calls below, and the two places
    // must agree.
    ax::network::DownloaderHints hints{6, 45, ".tmp"};
    const int top = lua_gettop(L);
    // Index 1 is the class table of a call such as ax.Downloader:new(hints), so hints are present
    // from two values on, and the last one is used.
    if (top >= 2)
    {
        if (!lua_istable(L, top))
            luaL_error(L, "ax.Downloader.new: first argument should be table if set");
        const lua_Integer count = downloaderHint(L, top, "countOfMaxProcessingTasks", 6);
        const lua_Integer timeout = downloaderHint(L, top, "timeoutInSeconds", 45);
        // Outside the fields' ranges a value is held at the nearest end (0 means no limit).
        hints.countOfMaxProcessingTasks =
            count < 0
                ? 0
                : static_cast<uint32_t>(std::min<lua_Integer>(count, std::numeric_limits<uint32_t>::max()));
        // The timeout keeps its sign: -5 stays -5, while 3000000000 is held at 2147483647. The
        // task count above is different: -3 becomes 0.
        hints.timeoutInSeconds = static_cast<int32_t>(std::clamp<lua_Integer>(
            timeout, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        lua_getfield(L, top, "tempFileNameSuffix");
        if (!lua_isnil(L, -1))
            hints.tempFileNameSuffix = downloaderString(L, -1);
        lua_pop(L, 1);
    }
    void* memory = lua_newuserdatauv(L, sizeof(DownloaderBox), 1);
    // The box is constructed before it gets its metatable, so the collector cannot run "__gc" on
    // raw memory.
    auto* box = new (memory) DownloaderBox(hints);
    luaL_setmetatable(L, kDownloaderType);
    auto token = std::make_shared<DownloaderToken>();
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    if (engine != nullptr && engine->getLuaStack() != nullptr &&
        engine->getLuaStack()->getLuaState() != nullptr)
        token->L = engine->getLuaStack()->getLuaState();
    else
    {
        // Falls back to the main thread of this Lua state, not the calling coroutine, which could
        // be collected before a notice arrives.
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
        token->L = lua_tothread(L, -1);
        lua_pop(L, 1);
    }
    // Userdata memory does not move, so this address stays a valid key for as long as the box
    // exists.
    token->key = &box->downloader;
    token->scheduler = ax::Director::getInstance()->getScheduler();
    box->token = std::move(token);
    // Creates the empty callback table the setters fill in; downloaderCollect removes it.
    lua_pushlightuserdata(L, &box->downloader);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 1;
}

// The create calls: a refused task calls the error callback inside them.
struct DownloaderCreateScope
{
    explicit DownloaderCreateScope(std::shared_ptr<DownloaderToken> t) : token(std::move(t))
    {
        // Clears the failure of an earlier create call, so that only one from this call can be
        // raised. The destructor resets the flag on every way out, exceptions included.
        token->inCreate = true;
        token->createFailure = nullptr;
    }
    ~DownloaderCreateScope() { token->inCreate = false; }
    std::shared_ptr<DownloaderToken> token;
};

int pushDownloaderTaskResult(lua_State* L, const std::shared_ptr<const DownloadTask>& task)
{
    // A refused task reaches the script as nil.
    if (!task)
    {
        lua_pushnil(L);
        return 1;
    }
    // The callback tag is only there to satisfy the parameter; pushDownloaderTask does not read
    // it.
    pushDownloaderTask(L, makeDownloaderNotice(kOnTaskError, *task));
    return 1;
}

int downloaderCreateDownloadDataTask(lua_State* L)
{
    DownloaderBox* box = checkDownloader(L, "createDownloadDataTask");
    // The count leaves out the downloader at index 1, so script argument n is at stack index n +
    // 1.
    const int argc = lua_gettop(L) - 1;
    if (argc < 1)
        luaL_error(L, "ax.Downloader.createDownloadDataTask parameter error");
    const std::string url = downloaderString(L, 2);
    const std::string identifier = argc >= 2 ? downloaderString(L, 3) : std::string();
    std::shared_ptr<const DownloadTask> task;
    const char* failure = nullptr;
    {
        DownloaderCreateScope scope(box->token);
        task = box->downloader.createDownloadDataTask(url, identifier);
        // Read while the scope holds the token, but raised after the block: by then the scope has
        // ended and inCreate is false again.
        failure = scope.token->createFailure;
    }
    if (failure != nullptr)
        luaL_error(L, "%s", failure);
    return pushDownloaderTaskResult(L, task);
}

int downloaderCreateDownloadFileTask(lua_State* L)
{
    DownloaderBox* box = checkDownloader(L, "createDownloadFileTask");
    const int argc = lua_gettop(L) - 1;
    if (argc < 2)
        luaL_error(L, "ax.Downloader.createDownloadFileTask parameter error!");
    const std::string url = downloaderString(L, 2);
    const std::string storagePath = downloaderString(L, 3);
    // Optional arguments are tested by count. With three arguments the identifier comes from index
    // 4, while checksum and caPath stay empty and background is false.
    const std::string identifier = argc >= 3 ? downloaderString(L, 4) : std::string();
    const std::string checksum = argc >= 4 ? downloaderString(L, 5) : std::string();
    const bool background = argc >= 5 && lua_toboolean(L, 6) != 0;
    const std::string caPath = argc >= 6 ? downloaderString(L, 7) : std::string();
    std::shared_ptr<const DownloadTask> task;
    const char* failure = nullptr;
    {
        DownloaderCreateScope scope(box->token);
        task = box->downloader.createDownloadFileTask(url, storagePath, identifier, checksum, background,
                                                      caPath);
        failure = scope.token->createFailure;
    }
    // An error in the script's callback takes precedence over the result, so the task is not
    // returned in that case.
    if (failure != nullptr)
        luaL_error(L, "%s", failure);
    return pushDownloaderTaskResult(L, task);
}

// The three setters share one shape: count, function test, store under the setter's name,
// install the native callback.
DownloaderBox* downloaderStoreCallback(lua_State* L, const char* name, const char* countText)
{
    DownloaderBox* box = checkDownloader(L, name);
    // Exactly one argument is accepted, so the function is at index 2.
    if (lua_gettop(L) - 1 != 1)
        luaL_error(L, "%s", countText);
    if (!lua_isfunction(L, 2))
        luaL_argerror(L, 2, "should be a function");
    lua_pushlightuserdata(L, &box->downloader);
    // The field name is the same constant the notice carries, which is how delivery finds the
    // function. Setting a callback again replaces the earlier one.
    if (lua_rawget(L, LUA_REGISTRYINDEX) == LUA_TTABLE)
    {
        lua_pushvalue(L, 2);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
    return box;
}

int downloaderSetOnFileTaskSuccess(lua_State* L)
{
    DownloaderBox* box =
        downloaderStoreCallback(L, kOnFileTaskSuccess, "ax.Downloader.setOnFileTaskSuccess parameter error!");
    // Captures the shared token and not the box, because a posted notice may run after the box has
    // been collected.
    box->downloader.onFileTaskSuccess = [token = box->token](const DownloadTask& task)
    { dispatchDownloaderNotice(token, task, makeDownloaderNotice(kOnFileTaskSuccess, task)); };
    return 0;
}

int downloaderSetOnTaskProgress(lua_State* L)
{
    DownloaderBox* box =
        downloaderStoreCallback(L, kOnTaskProgress, "ax.Downloader.setOnTaskProgress parameter error!");
    box->downloader.onTaskProgress = [token = box->token](const DownloadTask& task)
    { dispatchDownloaderNotice(token, task, makeDownloaderNotice(kOnTaskProgress, task)); };
    return 0;
}

int downloaderSetOnTaskError(lua_State* L)
{
    DownloaderBox* box =
        downloaderStoreCallback(L, kOnTaskError, "ax.Downloader.setOnTaskError parameter error!");
    // The code, internal code and text come only with this callback, so they are added to the
    // notice before it is dispatched. The text is copied because a string_view does not own its
    // characters.
    box->downloader.onTaskError =
        [token = box->token](const DownloadTask& task, int code, int internal, std::string_view text)
    {
        DownloaderNotice notice = makeDownloaderNotice(kOnTaskError, task);
        notice.errorCode = code;
        notice.errorCodeInternal = internal;
        notice.errorText.assign(text);
        dispatchDownloaderNotice(token, task, std::move(notice));
    };
    return 0;
}

int downloaderCollect(lua_State* L)
{
    auto* box = static_cast<DownloaderBox*>(luaL_checkudata(L, 1, kDownloaderType));
    // Makes a second run harmless, for instance when a script called "__gc" before the collector
    // did.
    if (box->released)
        return 0;
    box->released = true;
    void* key = &box->downloader;
    // Moving the token out leaves the box's pointer empty, so nothing is lost when Lua frees the
    // memory without running that member's destructor. It can be null when construction stopped
    // before a token was set.
    std::shared_ptr<DownloaderToken> token = std::move(box->token);
    // Must precede the destructor call, so a callback made while transfers end is dropped and no
    // script code runs during collection.
    if (token)
        token->alive = false;
    // Ends the transfers and drops the native callbacks; notices already posted find the
    // token dead.
    box->downloader.~Downloader();
    lua_pushlightuserdata(L, key);
    lua_pushnil(L);
    // Storing nil drops the callback table, so the script functions can be collected too.
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

int downloaderToString(lua_State* L)
{
    lua_pushliteral(L, "[ax.Downloader]");
    return 1;
}

} // namespace

int register_downloader_class(lua_State* L)
{
    if (L == nullptr)
        return 0;
    static const luaL_Reg methods[] = {
        {"createDownloadDataTask", axrow::guarded<downloaderCreateDownloadDataTask>},
        {"createDownloadFileTask", axrow::guarded<downloaderCreateDownloadFileTask>},
        {"setOnFileTaskSuccess", axrow::guarded<downloaderSetOnFileTaskSuccess>},
        {"setOnTaskProgress", axrow::guarded<downloaderSetOnTaskProgress>},
        {"setOnTaskError", axrow::guarded<downloaderSetOnTaskError>},
        {"__gc", downloaderCollect},
        {"__tostring", axrow::guarded<downloaderToString>},
        {nullptr, nullptr},
    };
    static const luaL_Reg functions[] = {
        {"new", axrow::guarded<downloaderNew>},
        {nullptr, nullptr},
    };
    // A repeated registration finds the existing metatable and fills in the same fields again.
    luaL_newmetatable(L, kDownloaderType);
    lua_pushvalue(L, -1);
    // Makes the metatable its own lookup table, so methods resolve directly on the userdata.
    lua_setfield(L, -2, "__index");
    luaL_setfuncs(L, methods, 0);
    lua_pop(L, 1);
    luaL_openlib(L, "ax.Downloader", functions, 0);
    lua_pop(L, 1);
    return 1;
}
