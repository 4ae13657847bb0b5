#include "engine/base/Director.h"
#include "engine/services/DownloadTaskCURL.h"
#include "engine/services/DownloaderCURL.h"
#include "tests/engine/services/DownloaderTestSupport.h"
#include "tests/scripting/lua/NetworkTestSupport.h"
#include "tests/support/LogCapture.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace
{

using vorn::test::download::fileExists;
using vorn::test::download::md5sumOf;
using vorn::test::download::NginxServer;
using vorn::test::download::PythonServer;
using vorn::test::download::readFileBytes;
using vorn::test::download::writeRandomFile;

// true when the calling thread is the main (axon) thread.
int networkTestOnMainThread(lua_State* L)
{
    lua_pushboolean(L, static_cast<uint32_t>(::gettid()) == ax::Director::getInstance()->getAxonThreadId());
    return 1;
}

// A threading server whose files are 20,000 bytes, sent in two halves 0.4 s apart; the most
// requests it had in flight at once is written to "<dir>most.txt".
std::string countingServerScript(const std::string& dir)
{
    return "import http.server, threading, time\n"
           "D = " +
           vorn::test::shellQuote(dir) +
           "\n"
           "live = 0; most = 0; lock = threading.Lock()\n"
           "class H(http.server.BaseHTTPRequestHandler):\n"
           "    protocol_version = 'HTTP/1.1'\n"
           "    def log_message(self, *a): pass\n"
           "    def do_GET(self):\n"
           "        global live, most\n"
           "        with lock:\n"
           "            live += 1; most = max(most, live); open(D + 'most.txt', 'w').write(str(most))\n"
           "        body = b'x' * 20000\n"
           "        self.send_response(200); self.send_header('Content-Length', str(len(body)))\n"
           "        self.end_headers(); self.wfile.write(body[:10000]); self.wfile.flush()\n"
           "        time.sleep(0.4); self.wfile.write(body[10000:])\n"
           "        with lock: live -= 1\n"
           "srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
           "print(srv.server_address[1], flush=True)\n"
           "srv.serve_forever()\n";
}

class LuaDownloaderTest : public vorn::test::NetworkLuaFixture
{
protected:
    void SetUp() override
    {
        NetworkLuaFixture::SetUp();
        lua_register(L, "onMainThread", networkTestOnMainThread);
        // Each callback appends a line; "main" is false for a callback off the main thread.
        ASSERT_EQ(
            run("log = {} main = true\n"
                "function watch(d)\n"
                "  d:setOnFileTaskSuccess(function(t) main = main and onMainThread()\n"
                "    log[#log + 1] = 'done:' .. t.identifier end)\n"
                "  d:setOnTaskProgress(function(t, since, total, expected) main = main and onMainThread()\n"
                "    progress = progress or {} progress[#progress + 1] = {t.identifier, since, total, "
                "expected}\n"
                "  end)\n"
                "  d:setOnTaskError(function(t, code, internal, text) main = main and onMainThread()\n"
                "    log[#log + 1] = 'error:' .. t.identifier .. ':' .. code .. ':' .. internal .. ':' .. "
                "text "
                "end)\n"
                "  return d\n"
                "end"),
            "");
    }
    void TearDown() override
    {
        run("d = nil e = nil collectgarbage() collectgarbage()");
        NetworkLuaFixture::TearDown();
    }

    vorn::test::TempDir www;
    vorn::test::TempDir out;
};

} // namespace

// A checked file task from nginx (the checksum in upper case), its task table and the object's
// text.
TEST_F(LuaDownloaderTest, FileTaskWithChecksum)
{
    const std::string file = writeRandomFile(www, "a.bin", 150000);
    std::string md5 = md5sumOf(file);
    std::transform(md5.begin(), md5.end(), md5.begin(), [](unsigned char c) { return std::toupper(c); });
    NginxServer nginx(www.path());
    ASSERT_NE(nginx.port, 0);
    const std::string target = out.file("got/a.bin");
    ASSERT_EQ(run("d = watch(ax.Downloader:new())\n"
                  "task = d:createDownloadFileTask('" +
                  nginx.url("/a.bin") + "', '" + target + "', 'a', '" + md5 + "')"),
              "");
    EXPECT_EQ(eval("return task.identifier, task.requestURL, task.storagePath, tostring(d)"),
              "\"a\"|\"" + nginx.url("/a.bin") + "\"|\"" + target + "\"|\"[ax.Downloader]\"");
    ASSERT_TRUE(pump("#log == 1"));
    EXPECT_EQ(eval("return log[1], main"), "\"done:a\"|true");
    EXPECT_EQ(md5sumOf(target), md5sumOf(file));
    EXPECT_EQ(eval("local p = progress[#progress] return p[3], p[4]"), "150000.0|150000.0");

    // A data task's success reaches no script; a wrong checksum fails.
    ASSERT_EQ(run("d:createDownloadDataTask('" + nginx.url("/a.bin") +
                  "', 'data') d:createDownloadFileTask('" + nginx.url("/a.bin") + "', '" + out.file("b.bin") +
                  "', 'bad', '00000000000000000000000000000000')"),
              "");
    ASSERT_TRUE(pump("#log == 2"));
    EXPECT_EQ(eval("return log[2]:sub(1, 19)"), "\"error:bad:-8.0:0.0:\"");
}

// The scripts' progress notices come from the main thread's tick, which reports the bytes the
// write callback took and the length known by then. libcurl's progress callback, which learns
// the length too, runs only after the bytes of a read were written: a tick in between counted
// them against an unknown length (-1), and that could be the last notice of the task. Here
// the write callback alone is driven: the length the headers announced is known from the first
// bytes on.
TEST_F(LuaDownloaderTest, BytesTakenComeWithTheLengthTheHeadersAnnounced)
{
    writeRandomFile(www, "a.bin", 150000);
    NginxServer nginx(www.path());
    ASSERT_NE(nginx.port, 0);
    ax::network::DownloaderCURL downloader(ax::network::DownloaderHints{});
    struct Seen
    {
        ax::network::DownloadTaskCURL state;
        int64_t expectedAtFirstBytes = -2;
    } seen{ax::network::DownloadTaskCURL(downloader)};
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    const std::string url = nginx.url("/a.bin");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &seen);
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION,
        +[](char* data, size_t size, size_t count, void* user) -> size_t
        {
            auto* seen = static_cast<Seen*>(user);
            const size_t taken =
                ax::network::DownloadTaskCURL::writeCallback(data, size, count, &seen->state);
            if (seen->expectedAtFirstBytes == -2)
                seen->expectedAtFirstBytes = seen->state._expectedTotal;
            return taken;
        });
    seen.state._easy = easy;
    EXPECT_EQ(curl_easy_perform(easy), CURLE_OK);
    seen.state._easy = nullptr;
    curl_easy_cleanup(easy);
    EXPECT_EQ(seen.state._data.size(), 150000u);
    EXPECT_EQ(seen.expectedAtFirstBytes, 150000);
}

// Cut after N bytes by a server that closes, then resumed from nginx: the first progress
// notice of the resumed task starts at N.
TEST_F(LuaDownloaderTest, ResumeCountsTheBytesOnDisk)
{
    const std::string file = writeRandomFile(www, "big.bin", 300000);
    const std::string md5 = md5sumOf(file);
    NginxServer nginx(www.path());
    PythonServer liar(vorn::test::download::lyingServerScript(file));
    ASSERT_NE(nginx.port, 0);
    ASSERT_NE(liar.port, 0);
    const std::string target = out.file("big.bin");
    ASSERT_EQ(run("d = watch(ax.Downloader:new())\n"
                  "d:createDownloadFileTask('" +
                  liar.url("/drop/70001") + "', '" + target + "', 'cut', '" + md5 + "')"),
              "");
    ASSERT_TRUE(pump("#log == 1"));
    EXPECT_EQ(eval("return log[1]"), "\"error:cut:-3.0:18.0:Transferred a partial file\"");
    ASSERT_EQ(run("progress = nil d:createDownloadFileTask('" + nginx.url("/big.bin") + "', '" + target +
                  "', 'resumed', '" + md5 + "')"),
              "");
    ASSERT_TRUE(pump("#log == 2"));
    EXPECT_EQ(eval("return log[2], progress[1][3] - progress[1][2]"), "\"done:resumed\"|70001.0");
    EXPECT_EQ(md5sumOf(target), md5);
}

// Hints only in method form; a count of 1 runs one transfer at a time, 1.5 means no limit.
TEST_F(LuaDownloaderTest, HintsInMethodFormOnly)
{
    struct Case
    {
        const char* make;
        const char* most;
        const char* suffix;
    };
    const Case cases[] = {
        {"ax.Downloader:new({countOfMaxProcessingTasks = 1, tempFileNameSuffix = '.part'})", "1", ".part"},
        {"ax.Downloader.new({countOfMaxProcessingTasks = 1, tempFileNameSuffix = '.part'})", "3", ".tmp"},
        {"ax.Downloader:new({countOfMaxProcessingTasks = 1.5})", "3", ".tmp"},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        vorn::test::TempDir counts;
        PythonServer server(countingServerScript(counts.path()));
        ASSERT_NE(server.port, 0);
        const std::string prefix = out.file("h" + std::to_string(round++) + "_");
        ASSERT_EQ(run("log = {} d = watch(" + std::string(c.make) +
                      ")\n"
                      "d:setOnTaskProgress(function(t) if t.identifier == '1' and not seen then\n"
                      "  local f = io.open(t.storagePath .. '" +
                      c.suffix +
                      "') seen = f ~= nil if f then f:close() end end end)\n"
                      "seen = nil for i = 1, 3 do d:createDownloadFileTask('" +
                      server.url("/f") + "' .. i, '" + prefix + "' .. i, tostring(i)) end"),
                  "");
        ASSERT_TRUE(pump("#log == 3")) << c.make;
        EXPECT_EQ(readFileBytes(counts.file("most.txt")), c.most) << c.make;
        EXPECT_EQ(eval("return seen"), "true") << c.make;
    }
    // Absent keys keep their defaults: only the time-out given.
    EXPECT_EQ(run("ax.Downloader:new({timeoutInSeconds = 10})"), "");
}

// Refused tasks report inside the create call; a replaced error callback gets a later error.
TEST_F(LuaDownloaderTest, RefusedTasksAndAReplacedCallback)
{
    ASSERT_EQ(run("d = watch(ax.Downloader:new())\n"
                  "fileTask = d:createDownloadFileTask('', '" +
                  out.file("x") +
                  "', 'f') afterFile = #log\n"
                  "dataTask = d:createDownloadDataTask('', 'g') afterData = #log"),
              "");
    EXPECT_EQ(eval("return fileTask, afterFile, dataTask, afterData, log[1], log[2]"),
              "nil|1|nil|2|\"error:f:-1.0:0.0:URL or storage path is empty.\"|\"error:g:-1.0:0.0:URL or is "
              "empty.\"");
    NginxServer nginx(www.path());
    ASSERT_NE(nginx.port, 0);
    ASSERT_EQ(
        run("log = {} d:createDownloadFileTask('" + nginx.url("/missing") + "', '" + out.file("m") +
            "', 'm')\n"
            "d:setOnTaskError(function(t, code, internal, text) replaced = {code, internal, text} end)"),
        "");
    ASSERT_TRUE(pump("replaced ~= nil"));
    EXPECT_EQ(eval("return replaced[1], replaced[2], replaced[3], #log"),
              "-3.0|22.0|\"HTTP response code said error: 404\"|0");
}

// A background task reports on the downloader's worker; every script callback still runs on
// the main thread, in order.
TEST_F(LuaDownloaderTest, BackgroundCallbacksRunOnTheMainThread)
{
    writeRandomFile(www, "bg.bin", 400000);
    NginxServer nginx(www.path(), "limit_rate 2m;");
    ASSERT_NE(nginx.port, 0);
    ASSERT_EQ(run("d = watch(ax.Downloader:new())\n"
                  "d:createDownloadFileTask('" +
                  nginx.url("/bg.bin") + "', '" + out.file("bg.bin") +
                  "', 'bg', '', true)\n"
                  "d:createDownloadFileTask('" +
                  nginx.url("/none") + "', '" + out.file("none") + "', 'none', '', true)"),
              "");
    ASSERT_TRUE(pump("#log == 2"));
    EXPECT_EQ(eval("return main, progress ~= nil"), "true|true");
    // The progress notices add up to the whole file, merged or not.
    EXPECT_EQ(
        eval("local sum = 0 for _, p in ipairs(progress) do if p[1] == 'bg' then sum = sum + p[2] end end\n"
             "return sum, progress[#progress][3]"),
        "400000.0|400000.0");
}

// A failing callback: raised to the script inside create, logged from delivery.
TEST_F(LuaDownloaderTest, FailingCallbacks)
{
    ASSERT_EQ(run("d = ax.Downloader:new() d:setOnTaskError(function() error('boom') end)"), "");
    const std::string raised = run("d:createDownloadFileTask('', 'x')");
    EXPECT_NE(raised.find("ax.Downloader.setOnTaskError invoke callback error!"), std::string::npos)
        << raised;
    NginxServer nginx(www.path());
    ASSERT_NE(nginx.port, 0);
    vorn::test::LogCapture log;
    ASSERT_EQ(run("d:setOnFileTaskSuccess(function() error('late boom') end)\n"
                  "d:setOnTaskProgress(function() end)\n"
                  "d:createDownloadFileTask('" +
                  nginx.url("/missing") + "', '" + out.file("y") + "', 'y')"),
              "");
    ASSERT_TRUE(vorn::test::pumpUntil(*scheduler, [&] { return log.count("invoke callback error!") == 1; }));
    EXPECT_TRUE(log.contains("ax.Downloader.setOnTaskError invoke callback error!"));
    EXPECT_TRUE(log.contains("boom"));
}

// __gc called by a script ends the downloader once; the collector's call and later methods
// find it released. A callback that lets the collector take its downloader is safe.
TEST_F(LuaDownloaderTest, ReleasedDownloader)
{
    ASSERT_EQ(run("d = ax.Downloader:new() d:__gc() d:__gc()"), "");
    const std::string error = run("d:createDownloadDataTask('http://127.0.0.1:1/')");
    EXPECT_NE(error.find("ax.Downloader.createDownloadDataTask: the downloader was released"),
              std::string::npos)
        << error;
    EXPECT_NE(
        run("d:setOnTaskError(print)").find("ax.Downloader.setOnTaskError: the downloader was released"),
        std::string::npos);
    EXPECT_EQ(eval("return tostring(d)"), "\"[ax.Downloader]\"");
    EXPECT_EQ(run("d = nil collectgarbage() collectgarbage()"), "");

    NginxServer nginx(www.path());
    ASSERT_NE(nginx.port, 0);
    ASSERT_EQ(
        run("e = ax.Downloader:new()\n"
            "e:setOnTaskError(function() e = nil collectgarbage() collectgarbage() dropped = true end)\n"
            "e:createDownloadFileTask('" +
            nginx.url("/missing") + "', '" + out.file("z") + "', 'z')"),
        "");
    ASSERT_TRUE(pump("dropped == true"));
    for (int frame = 0; frame < 10; ++frame)
        scheduler->update(1.0f / 60);
}

TEST_F(LuaDownloaderTest, BadArguments)
{
    struct Case
    {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"ax.Downloader:new(5)", "ax.Downloader.new: first argument should be table if set"},
        {"d:createDownloadDataTask()", "ax.Downloader.createDownloadDataTask parameter error"},
        {"d:createDownloadFileTask('u')", "ax.Downloader.createDownloadFileTask parameter error!"},
        {"d:setOnTaskError()", "ax.Downloader.setOnTaskError parameter error!"},
        {"d:setOnTaskProgress(1, 2)", "ax.Downloader.setOnTaskProgress parameter error!"},
        {"d:setOnTaskError(5)", "bad argument #1 to 'setOnTaskError' (should be a function)"},
        {"d:setOnFileTaskSuccess({})", "bad argument #1 to 'setOnFileTaskSuccess' (should be a function)"},
        {"d.createDownloadDataTask({}, 'u')",
         "bad argument #1 to 'createDownloadDataTask' (ax.Downloader expected"},
    };
    ASSERT_EQ(run("d = ax.Downloader:new()"), "");
    for (const Case& c : cases)
    {
        const std::string error = run(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.code << " -> " << error;
    }
    // A URL that is no text reads as empty: refused through the error callback.
    ASSERT_EQ(run("d:setOnTaskError(function(t, code, i, text) refused = text end)\n"
                  "d:createDownloadDataTask({}) d:createDownloadFileTask('u', {})"),
              "");
    EXPECT_EQ(eval("return refused"), "\"URL or storage path is empty.\"");
}
