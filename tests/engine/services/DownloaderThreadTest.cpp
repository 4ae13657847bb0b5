/*
 * Drives a real Downloader against local HTTP servers and checks which thread its callbacks run
 * on, how many transfers overlap, and when the worker thread named axon-dl starts and ends. A
 * DownloadRecorder attached to the downloader collects progress and end reports. Foreground tasks
 * need the scheduler stepped on the test's thread before they report, while background ones report
 * from the worker. Several tests destroy the downloader at awkward moments, then keep stepping the
 * scheduler to show that nothing more arrives.
 */
#include "engine/services/Downloader.h"

#include "tests/engine/services/DownloaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

using ax::network::Downloader;
using ax::network::DownloaderHints;
using ax::network::DownloadTask;
using vorn::test::TempDir;
using vorn::test::download::countThreadsNamed;
using vorn::test::download::DownloadRecorder;
using vorn::test::download::fileExists;
using vorn::test::download::NginxServer;
using vorn::test::download::PythonServer;

namespace
{

// Counts the handlers that are sending at once; /stats answers "peak order".
const char* const kCountingServer =
    "import http.server, threading, time\n"
    "lock = threading.Lock(); live = [0]; peak = [0]; order = []\n"
    "class H(http.server.BaseHTTPRequestHandler):\n"
    "    protocol_version = 'HTTP/1.1'\n"
    "    def log_message(self, *a): pass\n"
    "    def do_GET(self):\n"
    "        if self.path == '/stats':\n"
    "            body = ('%d %s' % (peak[0], ','.join(order))).encode()\n"
    "            self.send_response(200); self.send_header('Content-Length', str(len(body)))\n"
    "            self.end_headers(); self.wfile.write(body); return\n"
    "        with lock:\n"
    "            live[0] += 1; peak[0] = max(peak[0], live[0]); order.append(self.path.strip('/'))\n"
    "        self.send_response(200); self.send_header('Content-Length', '4096'); self.end_headers()\n"
    "        self.wfile.write(b'a' * 2048); self.wfile.flush(); time.sleep(0.3)\n"
    "        with lock: live[0] -= 1\n"
    "        self.wfile.write(b'b' * 2048)\n"
    "srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
    "print(srv.server_address[1], flush=True)\n"
    "srv.serve_forever()\n";

class DownloaderThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        www.write("small.txt", "small");
        // One MiB under slow/ falls in the location that nginx limits to 400k a second, so a
        // transfer lasts about 1024 / 400 = 2.5 seconds. That leaves time for several progress
        // reports and for destroying a downloader in mid-transfer.
        vorn::test::download::writeRandomFile(www, "slow/big.bin", 1024 * 1024);
        scheduler = ax::Director::getInstance()->getScheduler();
    }
    // Runs after the test body's locals are gone, the downloader included, but before the
    // fixture's servers and directories are destroyed.
    void TearDown() override
    {
        // No test leaves a worker behind.
        EXPECT_TRUE(vorn::test::download::waitForCondition([] { return countThreadsNamed("axon-dl") == 0; }));
    }

    vorn::test::download::DirectorEnd directorEnd;
    ax::Scheduler* scheduler = nullptr;
    TempDir www;
    TempDir out;
    NginxServer nginx{www.path(), "    location /slow/ { limit_rate 400k; }\n"};
};

} // namespace

TEST_F(DownloaderThreadTest, NeverMoreTransfersThanTheLimitAndZeroStartsThemAll)
{
    struct Case
    {
        uint32_t limit;
        // The exact number of overlapping transfers expected out of five: a limit of 2 must be
        // reached as well as kept, and 0 lets all five overlap.
        int peak;
    };
    for (const Case c : {Case{2, 2}, Case{0, 5}})
    {
        SCOPED_TRACE(c.limit);
        // A handler lowers its live count before it sends the second half of the body. The client
        // therefore can't complete a transfer and start the next one while the old one still
        // counts, and the peak can't overshoot the limit. The 0.3 second sleep keeps transfers
        // open long enough to overlap.
        PythonServer counting(kCountingServer);
        ASSERT_NE(counting.port, 0);
        DownloadRecorder recorder;
        Downloader downloader(DownloaderHints{c.limit, 45, ".tmp"});
        recorder.attach(downloader);
        for (int i = 0; i < 5; ++i)
            downloader.createDownloadDataTask(counting.url("/" + std::to_string(i)), std::to_string(i));
        ASSERT_TRUE(recorder.pumpUntilEnded(5));
        for (const auto& e : recorder.ended())
            EXPECT_TRUE(e.dataSuccess) << e.text;
        // The /stats request returns before the counting code, so it changes neither the peak nor
        // the order. An answer such as "2 0,1,2,3,4" is split at its first space into the peak "2"
        // and the order "0,1,2,3,4".
        const auto stats = vorn::test::runCommand("curl -s " + counting.url("/stats"));
        const std::string peak = stats.output.substr(0, stats.output.find(' '));
        EXPECT_EQ(peak, std::to_string(c.peak)) << stats.output;
        if (c.limit == 2)
        {
            // The first two start together; the rest follow in queue order as transfers end.
            const std::string order = stats.output.substr(stats.output.find(' ') + 1);
            // Requests 0 and 1 run in separate handler threads, so either may take the lock first.
            // Only the pair is fixed, not the order inside it; 2 and 3 may swap in the same way,
            // but 4 has to wait for an earlier transfer to end.
            EXPECT_TRUE(order.rfind("0,1,", 0) == 0 || order.rfind("1,0,", 0) == 0) << order;
            EXPECT_EQ(order.back(), '4') << order;
        }
    }
}

TEST_F(DownloaderThreadTest, BackgroundTasksReportOnTheWorkerAndForegroundOnesOnlyInTicks)
{
    DownloadRecorder recorder;
    Downloader downloader;
    recorder.attach(downloader);
    downloader.createDownloadFileTask(nginx.url("/slow/big.bin"), out.file("bg.bin"), "bg", {}, true);
    ASSERT_TRUE(recorder.waitUntilEnded(1, 60));
    const auto bg = recorder.find("bg");
    EXPECT_TRUE(bg.fileSuccess) << bg.text;
    EXPECT_EQ(bg.threadName, "axon-dl");
    EXPECT_NE(bg.thread, std::this_thread::get_id());
    auto progress = recorder.progress();
    // Stops here if there are fewer than two reports: back() needs one, and the sum of increments
    // proves something only when there are several.
    ASSERT_GT(progress.size(), 1u);
    // Each report counts the bytes since the one before.
    int64_t sum = 0;
    for (const auto& p : progress)
    {
        EXPECT_EQ(p.threadName, "axon-dl");
        sum += p.progress.receivedSinceReport;
    }
    EXPECT_EQ(progress.back().progress.receivedTotal, 1024 * 1024);
    EXPECT_EQ(sum, 1024 * 1024);

    // A foreground task reports from the 0.1 s tick only: inside scheduler steps, at most once
    // a tick.
    downloader.createDownloadFileTask(nginx.url("/slow/big.bin"), out.file("fg.bin"), "fg");
    // The recorder still holds the background task's end, so the foreground one is the second.
    ASSERT_TRUE(recorder.pumpUntilEnded(2, 60));
    EXPECT_TRUE(recorder.find("fg").fileSuccess);
    EXPECT_EQ(recorder.find("fg").thread, std::this_thread::get_id());
    int foreground = 0;
    for (const auto& p : recorder.progress())
    {
        // The list also keeps the reports of the earlier background transfer, which came from the
        // worker and would fail the checks below.
        if (p.identifier != "fg")
            continue;
        ++foreground;
        EXPECT_TRUE(p.inUpdate);
        EXPECT_EQ(p.thread, std::this_thread::get_id());
    }
    EXPECT_GT(foreground, 1);
    // Six steps of 1/60 second make one 0.1 second tick. With 150 updates the bound is 150 / 6 + 2
    // = 27 reports, the 2 leaving room at the edges.
    EXPECT_LE(foreground, recorder.updates / 6 + 2);
}

TEST_F(DownloaderThreadTest, TheWorkerEndsAfterTheLastTransferAndTheNextTaskStartsAFreshOne)
{
    DownloadRecorder recorder;
    Downloader downloader;
    recorder.attach(downloader);
    downloader.createDownloadFileTask(nginx.url("/small.txt"), out.file("a.txt"), "a", {}, true);
    ASSERT_TRUE(recorder.waitUntilEnded(1));
    EXPECT_EQ(recorder.find("a").threadName, "axon-dl");
    // The second task must not be queued until the first worker is gone, or that worker could pick
    // it up and no fresh one would be needed.
    EXPECT_TRUE(vorn::test::download::waitForCondition([] { return countThreadsNamed("axon-dl") == 0; }));
    downloader.createDownloadFileTask(nginx.url("/small.txt"), out.file("b.txt"), "b", {}, true);
    ASSERT_TRUE(recorder.waitUntilEnded(2));
    EXPECT_TRUE(recorder.find("b").fileSuccess);
    EXPECT_EQ(recorder.find("b").threadName, "axon-dl");
    // Compares tid and not the std::thread::id, because the latter may be reused once its thread
    // has ended.
    EXPECT_NE(recorder.find("b").tid, recorder.find("a").tid);
}

// Aims at the gap between a worker finding no more work and its end. A task queued in that gap
// must still be picked up, or its callback never comes and the wait below runs out.
TEST_F(DownloaderThreadTest, TasksQueuedJustAsTheWorkerEndsAreAllReported)
{
    DownloadRecorder recorder;
    Downloader downloader;
    recorder.attach(downloader);
    constexpr size_t kTasks = 300;
    for (size_t i = 0; i < kTasks; ++i)
    {
        // The previous result came from a worker that is now deciding to end; a varying busy
        // delay spreads the new task over the moments of that decision.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(i % 60 * 3);
        while (std::chrono::steady_clock::now() < until)
        {
        }
        auto task = downloader.createDownloadFileTask(nginx.url("/small.txt"), out.file(std::to_string(i)),
                                                      std::to_string(i), {}, true);
        ASSERT_NE(task, nullptr);
        // Ends add up in the recorder, so task i is done when i + 1 have been seen. Waiting for
        // each one lets the worker run out of work before the next is queued.
        ASSERT_TRUE(recorder.waitUntilEnded(i + 1, 10)) << "task " << i << " got no callback";
    }
    for (const auto& e : recorder.ended())
        EXPECT_TRUE(e.fileSuccess) << e.identifier << ": " << e.text;
}

TEST_F(DownloaderThreadTest, DestroyingTheDownloaderCancelsTransfersAndWaitsForTheWorker)
{
    for (const bool background : {false, true})
    {
        SCOPED_TRACE(background);
        // Declared outside the block so that it outlives the downloader, whose destruction can
        // still cause a report to it.
        DownloadRecorder recorder;
        {
            // With a limit of 1, the first of the three tasks is in flight and the other two are
            // still pending when the block ends.
            Downloader downloader(DownloaderHints{1, 45, ".tmp"});
            recorder.attach(downloader);
            for (int i = 0; i < 3; ++i)
                downloader.createDownloadFileTask(nginx.url("/slow/big.bin"),
                                                  out.file(std::to_string(background) + std::to_string(i)),
                                                  std::to_string(i), {}, background);
            // A first progress report proves that a transfer is really running before the
            // downloader is destroyed.
            ASSERT_TRUE(vorn::test::pumpUntil(*scheduler, [&] { return !recorder.progress().empty(); }));
        }
        // The destructor returned after the worker had ended.
        EXPECT_EQ(countThreadsNamed("axon-dl"), 0);
        // Thirty steps make half a second, about five ticks, enough for a callback left in the
        // scheduler to show itself.
        for (int i = 0; i < 30; ++i)
            scheduler->update(1.0f / 60);
        // The transfer in flight was cancelled: a background one reports that on the worker,
        // a foreground one has nobody left to report to; the pending ones get nothing.
        const auto ended = recorder.ended();
        if (background)
        {
            ASSERT_EQ(ended.size(), 1u);
            EXPECT_EQ(ended[0].identifier, "0");
            EXPECT_EQ(ended[0].internal, 42);
        }
        else
        {
            EXPECT_TRUE(ended.empty());
        }
    }
}

TEST_F(DownloaderThreadTest, ADownloaderDestroyedInsideItsOwnCallbackStopsCleanly)
{
    www.write("other.txt", "other");
    struct Case
    {
        std::string name;
        bool background;
        bool inProgress;
        // The other tasks run in the foreground: the main thread's ticks go on meanwhile.
        bool othersForeground = false;
    };
    const Case cases[] = {
        {"foreground result", false, false},
        {"foreground progress", false, true},
        {"background result", true, false},
        {"background progress", true, true},
        {"background result beside foreground transfers", true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DownloadRecorder recorder;
        auto downloader = std::make_unique<Downloader>(DownloaderHints{3, 45, ".tmp"});
        recorder.attach(*downloader);
        std::atomic<int> calls{0};
        // Atomic because the callbacks may run on the worker while this thread polls in pumpUntil.
        std::atomic<bool> destroying{false};
        std::atomic<bool> destroyed{false};
        // Set once this thread has let go of the downloader: no callback before counts.
        std::atomic<bool> created{false};
        auto destroy = [&]
        {
            // Until created is set, this thread is still calling through the downloader pointer,
            // so a reset from the worker would pull the object away under it. A result that
            // arrives that early is ignored, and a later one from b or c does the destroying
            // instead.
            if (!created)
                return;
            ++calls;
            // exchange returns the old value, so only the first caller resets the pointer. Later
            // callers are still counted, which makes the check for exactly one call meaningful.
            if (!destroying.exchange(true))
            {
                downloader.reset();
                // Reached only after the destructor has returned inside the callback. It touches
                // just the locals of this iteration, through a closure that the downloader does
                // not own.
                destroyed = true;
            }
        };
        // Set after attach, so it replaces one of the recorder's handlers. The remaining ones
        // still record, and the check that ended() is empty covers them.
        if (c.inProgress)
            downloader->onTaskProgress = [&](const DownloadTask&) { destroy(); };
        else
            downloader->onFileTaskSuccess = [&](const DownloadTask&) { destroy(); };
        // c is a reference into the array, so the pointer difference is its index, 0 to 4. Each
        // case thus gets its own file names, such as 0a, 0b and 0c.
        const std::string prefix = out.file(std::to_string(&c - cases));
        // Two slow transfers first, then the one whose result destroys the downloader.
        const bool others = c.background && !c.othersForeground;
        downloader->createDownloadFileTask(nginx.url("/slow/big.bin"), prefix + "b", "b", {}, others);
        downloader->createDownloadFileTask(nginx.url("/slow/big.bin"), prefix + "c", "c", {}, others);
        downloader->createDownloadFileTask(nginx.url(c.inProgress ? "/slow/big.bin" : "/small.txt"),
                                           prefix + "a", "a", {}, c.background);
        created = true;
        ASSERT_TRUE(vorn::test::pumpUntil(*scheduler, [&] { return destroyed.load(); }));
        // Waits where the previous test checks at once: a destructor called on the worker returns
        // while that worker is still running the callback.
        EXPECT_TRUE(vorn::test::download::waitForCondition([] { return countThreadsNamed("axon-dl") == 0; }));
        for (int i = 0; i < 30; ++i)
            scheduler->update(1.0f / 60);
        EXPECT_EQ(calls.load(), 1);
        EXPECT_TRUE(recorder.ended().empty());
    }
}

TEST_F(DownloaderThreadTest, AStalledTransferFailsAfterTenSecondsWithoutSpinning)
{
    const std::string file = vorn::test::download::writeRandomFile(www, "stalled.bin", 100000);
    PythonServer liar(vorn::test::download::lyingServerScript(file));
    ASSERT_NE(liar.port, 0);
    DownloadRecorder recorder;
    Downloader downloader;
    recorder.attach(downloader);
    rusage before{};
    // RUSAGE_SELF adds up all threads of this process, so the worker's time is included, while the
    // server's separate process is not.
    getrusage(RUSAGE_SELF, &before);
    downloader.createDownloadFileTask(liar.url("/stall/1000"), out.file("stalled.bin"), "stalled", {}, true);
    ASSERT_TRUE(recorder.waitUntilEnded(1, 30));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto ended = recorder.find("stalled");
    EXPECT_EQ(ended.code, -3);
    EXPECT_EQ(ended.internal, 28);
    EXPECT_EQ(ended.text, "Timeout was reached");
    // The bytes received before the stall stay on disk under the .tmp name after the failure.
    EXPECT_EQ(vorn::test::download::readFileBytes(out.file("stalled.bin.tmp")).size(), 1000u);
    // Ten seconds of waiting cost well under a second of processor time.
    const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                       (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                       (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                       (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 1.0);
}

TEST_F(DownloaderThreadTest, ADownloaderDestroyedByOneOfSeveralWaitingResultsDeliversNoMore)
{
    auto downloader = std::make_unique<Downloader>();
    // A plain int is enough, since foreground tasks report on this thread.
    int calls = 0;
    downloader->onTaskError = [&](const DownloadTask&, int, int, std::string_view)
    {
        ++calls;
        // Must stay the last statement: the downloader owns this closure, so the captured
        // references may be gone once the reset returns.
        downloader.reset();
    };
    // Each fails before any transfer; once the worker has ended, all three wait for one tick.
    for (const char* name : {"a", "b", "c"})
        downloader->createDownloadFileTask(nginx.url("/small.txt"), name, name);
    // Waits without stepping the scheduler, so none of the three errors is delivered early and
    // they are all queued when the first tick comes.
    ASSERT_TRUE(vorn::test::download::waitForCondition([] { return countThreadsNamed("axon-dl") == 0; }));
    ASSERT_TRUE(vorn::test::pumpUntil(*scheduler, [&] { return downloader == nullptr; }));
    for (int i = 0; i < 30; ++i)
        scheduler->update(1.0f / 60);
    EXPECT_EQ(calls, 1);
}
