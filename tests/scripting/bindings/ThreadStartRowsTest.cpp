// Rows whose work starts a thread, when no thread can start: the downloader's task and the
// texture cache's asynchronous load fail as tasks, with one line each, and the script gets
// nil (and its callback nil) instead of one of its own arguments as an error. A child caps
// its address space below a thread's stack, so the start fails as it does at a thread limit.
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/shell/AppLuaStartup.h"
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

constexpr const char* kThreadStartRowsChild = "VORN_THREAD_START_ROWS_CHILD";

class ThreadStartRowsChild : public vorn::test::BackendGLFixture
{
protected:
    vorn::test::TempDir _dir;
};

TEST_F(ThreadStartRowsChild, FailAsTasks)
{
    if (!std::getenv(kThreadStartRowsChild))
        GTEST_SKIP() << "the child half of ThreadStartRows";
    vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 64, 64);
    ax::FileUtils::getInstance()->setWritablePath(_dir.path() + "/");
    installAppLuaEngine();
    registerAppLuaModules();
    lua_State* L = ax::LuaEngine::getInstance()->getLuaStack()->getLuaState();
    _dir.write("a.png", "not decoded: the load fails before it is read");
    vorn::test::LogCapture log;
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{2} << 20));
    const std::string result = vorn::test::runChunk(
        L,
        "local d = ax.Downloader:new() "
        "local ok, task = pcall(d.createDownloadDataTask, d, 'http://127.0.0.1:9/x', 't1') "
        "local got = 'none' "
        "local ok2, e2 = pcall(function() ax.Director:getInstance():getTextureCache():addImageAsync('" +
            _dir.file("a.png") +
            "', function(t) got = tostring(t) end) end) "
            "return tostring(ok) .. ' ' .. tostring(task) .. ' ' .. tostring(ok2) .. ' ' .. tostring(e2) .. "
            "' ' .. got");
    std::printf("result: %s\n", result.c_str());
    EXPECT_EQ(result, "true nil true nil nil");
    EXPECT_TRUE(log.contains("DownloaderCURL: can't start the download thread for \"http://127.0.0.1:9/x\""))
        << log.text();
    EXPECT_TRUE(log.contains("TextureCache::addImageAsync: can't start the loading thread for"))
        << log.text();
    std::fflush(stdout);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(ThreadStartRows, FailAsTasksWithOneLine)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's shadow memory leaves the cap no room";
#endif
    if (std::getenv(kThreadStartRowsChild))
        GTEST_SKIP() << "the parent half";
    const vorn::test::CommandResult result =
        vorn::test::runSelf(std::string("timeout -k 5 120 env ") + kThreadStartRowsChild + "=1",
                            "ThreadStartRowsChild.FailAsTasks");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("result: true nil true nil nil"), std::string::npos) << result.output;
}

} // namespace
