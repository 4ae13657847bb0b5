/*
 * Runs real downloads through Downloader against nginx and Python servers on loopback and checks
 * the callbacks, log lines and files they leave. A typical test attaches a DownloadRecorder,
 * creates tasks, then steps the scheduler on its own thread until the expected number of results
 * has come, and looks them up by identifier because tasks may end in any order. Downloads grow in
 * a ".tmp" file with a ".tmp.digest" beside it, and the final name appears only on success, so
 * many checks look at which of the three exist. Recorders are declared before their downloaders,
 * since the callbacks point into the recorder.
 */
#include "engine/services/Downloader.h"

#include "tests/engine/services/DownloaderTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using ax::network::Downloader;
using ax::network::DownloadTask;
using vorn::test::TempDir;
using vorn::test::download::DownloadRecorder;
using vorn::test::download::fileExists;
using vorn::test::download::md5sumOf;
using vorn::test::download::NginxServer;

namespace
{

// Members are built in declaration order and destroyed in reverse. nginx therefore finds its root
// folder already there when it starts, and is stopped before that folder goes.
class DownloaderTest : public ::testing::Test
{
protected:
    // nginx is already running at this point, which is fine: it opens files per request, so
    // whatever is written under www now or later in a test is served.
    void SetUp() override
    {
        scheduler = ax::Director::getInstance()->getScheduler();
        // 300 KiB is 307200 bytes, the total that the progress checks expect to end on.
        payload = vorn::test::download::writeRandomFile(www, "files/payload.bin", 300 * 1024);
        www.write("files/small.txt", "small and plain");
        // Under the 100k per second limit of /slow/ these 2 MiB take about 20 seconds (2097152 /
        // 102400), so a task on this file is still live when a test cancels it or competes with
        // it.
        vorn::test::download::writeRandomFile(www, "slow/big.bin", 2 * 1024 * 1024);
    }

    std::string upper(std::string text)
    {
        // The lambda takes unsigned char because std::toupper is undefined for negative values
        // other than EOF, which a plain char can hold.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        return text;
    }

    // Locals of a test body go before the fixture's members, so downloaders and recorders made in
    // a test are gone before this ends the Director.
    vorn::test::download::DirectorEnd directorEnd;
    ax::Scheduler* scheduler = nullptr;
    TempDir www;
    TempDir out;
    std::string payload;
    // The /r locations form a chain whose length depends on the entry point: from /r0 it takes six
    // redirects to reach small.txt, from /r1 five. The chain mixes 301, 302 and 307, and /loop
    // answers with itself, so it can end only at the redirect limit.
    NginxServer nginx{www.path(), "    location /slow/ { limit_rate 100k; }\n"
                                  "    location /loop { return 302 /loop; }\n"
                                  "    location /r0 { return 302 /r1; }\n"
                                  "    location /r1 { return 302 /r2; }\n"
                                  "    location /r2 { return 301 /r3; }\n"
                                  "    location /r3 { return 302 /r4; }\n"
                                  "    location /r4 { return 307 /r5; }\n"
                                  "    location /r5 { return 302 /files/small.txt; }\n"};
};

} // namespace

// A refused create call returns null and also reports through onTaskError at once, so this test
// never steps the scheduler.
TEST_F(DownloaderTest, RefusesEmptyArgumentsWithTheirTexts)
{
    struct Case
    {
        bool dataTask;
        std::string url;
        std::string path;
        // The text depends on the kind of task: a data task has no storage path to name, while a
        // file task gives the same text whichever of its two arguments is empty.
        std::string text;
    };
    const Case cases[] = {
        {true, "", "", "URL or is empty."},
        {false, "", out.file("a.bin"), "URL or storage path is empty."},
        {false, nginx.url("/files/small.txt"), "", "URL or storage path is empty."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text + " " + c.url + " " + c.path);
        // A fresh recorder and downloader for each case keep the count below at exactly one.
        DownloadRecorder recorder;
        Downloader downloader;
        recorder.attach(downloader);
        auto task = c.dataTask ? downloader.createDownloadDataTask(c.url, "id")
                               : downloader.createDownloadFileTask(c.url, c.path, "id");
        EXPECT_EQ(task, nullptr);
        // Reported inside the create call.
        ASSERT_EQ(recorder.endedCount(), 1u);
        const auto ended = recorder.ended()[0];
        EXPECT_EQ(ended.identifier, "id");
        EXPECT_EQ(ended.code, ax::network::DL_INVALID_ARGUMENT);
        EXPECT_EQ(ended.internal, 0);
        EXPECT_EQ(ended.text, c.text);

        // Without callbacks the refusal is just dropped.
        Downloader silent;
        // No identifier is passed here either, so this also covers the call with its default
        // arguments.
        EXPECT_EQ(c.dataTask ? silent.createDownloadDataTask(c.url)
                             : silent.createDownloadFileTask(c.url, c.path),
                  nullptr);
    }
}

// One file task and one data task fetch the same payload side by side, which shows that each kind
// ends in its own callback and that neither result leaks into the other.
TEST_F(DownloaderTest, FileAndDataTasksReachOnlyTheirSuccessCallbackOnTheMainThread)
{
    DownloadRecorder recorder;
    Downloader downloader;
    recorder.attach(downloader);
    const std::string md5 = md5sumOf(payload);
    // Nothing here creates deep/er, so the task has to make the missing folders itself.
    const std::string target = out.file("deep/er/payload.bin");
    // The checksum goes in as upper case while md5sum prints lower case. The task is expected to
    // hold it in lower case, and the download must still pass its check.
    auto fileTask =
        downloader.createDownloadFileTask(nginx.url("/files/payload.bin"), target, "file", upper(md5));
    auto dataTask = downloader.createDownloadDataTask(nginx.url("/files/payload.bin"), "data");
    ASSERT_NE(fileTask, nullptr);
    ASSERT_NE(dataTask, nullptr);
    EXPECT_EQ(fileTask->checksum, md5);
    ASSERT_TRUE(recorder.pumpUntilEnded(2));

    const auto file = recorder.find("file");
    EXPECT_TRUE(file.fileSuccess);
    EXPECT_FALSE(file.dataSuccess);
    // Success callbacks carry no code; 0 is the default the recorder leaves in place, so any other
    // value would mean an error or no result.
    EXPECT_EQ(file.code, 0);
    EXPECT_EQ(file.thread, std::this_thread::get_id());
    // The digest is taken again from the finished file by md5sum, independently of the
    // downloader's own check.
    EXPECT_EQ(md5sumOf(target), md5);
    EXPECT_FALSE(fileExists(target + ".tmp"));
    EXPECT_FALSE(fileExists(target + ".tmp.digest"));

    const auto data = recorder.find("data");
    EXPECT_TRUE(data.dataSuccess);
    EXPECT_FALSE(data.fileSuccess);
    EXPECT_EQ(data.thread, std::this_thread::get_id());
    EXPECT_EQ(data.data, vorn::test::download::readFileBytes(payload));

    // Progress comes on the main thread, never goes back, and ends at the whole file.
    const auto progress = recorder.progress();
    ASSERT_FALSE(progress.empty());
    // Both start at 0, so if no report came for the file task the two checks after the loop fail
    // instead of passing unnoticed.
    int64_t last = 0;
    int64_t lastExpected = 0;
    for (const auto& p : progress)
    {
        EXPECT_EQ(p.thread, std::this_thread::get_id());
        // Reports of the two tasks can interleave, and the data task's totals would break the
        // rising order, so only the file task is followed.
        if (p.identifier != "file")
            continue;
        EXPECT_GE(p.progress.receivedTotal, last);
        last = p.progress.receivedTotal;
        // -1 until libcurl has told the size.
        lastExpected = p.progress.expectedTotal;
        if (lastExpected != -1)
        {
            EXPECT_EQ(lastExpected, 300 * 1024);
        }
    }
    EXPECT_EQ(last, 300 * 1024);
    EXPECT_EQ(lastExpected, 300 * 1024);
}

// The slots for callbacks stay empty here, for one task that succeeds and one that gets a 404;
// neither may trip over the missing function.
TEST_F(DownloaderTest, ResultsWithoutCallbacksAreDropped)
{
    Downloader downloader;
    const std::string target = out.file("quiet.txt");
    ASSERT_NE(downloader.createDownloadFileTask(nginx.url("/files/small.txt"), target), nullptr);
    ASSERT_NE(downloader.createDownloadDataTask(nginx.url("/files/missing")), nullptr);
    // With no recorder to count results, the file itself is the signal. It gets its final name by
    // a rename from the ".tmp" file, so once it exists its content is complete.
    EXPECT_TRUE(vorn::test::pumpUntil(*scheduler, [&] { return fileExists(target); }));
    EXPECT_EQ(vorn::test::download::readFileBytes(target), "small and plain");
}

// Two live tasks would write to the same ".tmp" file, so the second create call returns null.
// Unlike an empty argument, this refusal shows only in the log.
TEST_F(DownloaderTest, ASecondLiveTaskOnTheSameFileIsRefusedWithoutCallback)
{
    DownloadRecorder recorder;
    Downloader downloader;
    recorder.attach(downloader);
    vorn::test::LogCapture log;
    const std::string target = out.file("same.txt");
    auto first = downloader.createDownloadFileTask(nginx.url("/files/small.txt"), target, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(downloader.createDownloadFileTask(nginx.url("/files/small.txt"), target, "second"), nullptr);
    EXPECT_TRUE(log.contains("More than one download file task write to same file:" + target + ".tmp"));
    ASSERT_TRUE(recorder.pumpUntilEnded(1));
    EXPECT_EQ(recorder.find("first").fileSuccess, true);
    // 12345 is what find gives when no result has the identifier, so this proves that "second" got
    // no callback at all.
    EXPECT_EQ(recorder.find("second").code, 12345);

    // The move gave the name back; the finished first task, still held, must not take the
    // name of the next live task with it when it goes.
    auto next = downloader.createDownloadFileTask(nginx.url("/slow/big.bin"), target, "next");
    // The slow file keeps this task live through the next two create and reset steps.
    ASSERT_NE(next, nullptr);
    // Dropping the last reference held here is the point of the test: were the name released again
    // at this moment, "third" below would be accepted.
    first.reset();
    EXPECT_EQ(downloader.createDownloadFileTask(nginx.url("/slow/big.bin"), target, "third"), nullptr);
    // Cancelling spares the test the rest of the slow transfer; the count of two below is "first"
    // plus this one.
    next->cancel();
    ASSERT_TRUE(recorder.pumpUntilEnded(2));
    EXPECT_EQ(recorder.find("third").code, 12345);
}

// Each case breaks one step of a file task: finding or making the folder, opening the temporary
// file, the transfer, the checksum, or the final rename. All run together on one downloader, so a
// failure must not disturb its neighbours.
TEST_F(DownloaderTest, FailuresEndInOneErrorCallbackWithTheirCodesAndTexts)
{
    www.write("files/other.txt", "other content");
    // A regular file in the middle of a path makes creating folders below it fail even for root,
    // which permissions alone would not.
    out.write("blocker", "a file where a folder should be");
    ::mkdir(out.file("dir.bin.tmp").c_str(), 0755);
    // A file cannot be renamed onto a folder, so the download itself succeeds and only the last
    // step fails.
    out.write("occupied/inside.txt", "keeps the folder from being replaced");
    struct Case
    {
        std::string name;
        std::string url;
        std::string path;
        std::string checksum;
        int code;
        // For code -3 this is libcurl's own result: 22 for an HTTP error status, 47 for too many
        // redirects, 1 for an unsupported protocol. The failures outside the transfer in this
        // table have 0.
        int internal;
        std::string text;
    };
    // As long as a real MD5 digest, so the mismatch lies in the value and not in the length.
    const std::string wrong(32, '0');
    const Case cases[] = {
        {"404", nginx.url("/files/missing"), out.file("missing.bin"), "", -3, 22,
         "HTTP response code said error: 404"},
        {"no directory", nginx.url("/files/small.txt"), "plain.bin", "", -1, 0,
         "Can't find dirname in storagePath."},
        {"directory blocked", nginx.url("/files/small.txt"), out.file("blocker/sub/x.bin"), "", -5, 0,
         "Can't create dir:" + out.file("blocker/sub/")},
        {"temporary file blocked", nginx.url("/files/small.txt"), out.file("dir.bin"), "", -2, 0,
         "Can't open file:" + out.file("dir.bin.tmp")},
        {"checksum mismatch", nginx.url("/files/other.txt"), out.file("other.txt"), wrong, -8, 0,
         "Check file: " + out.file("other.txt") + " md5 failed, required:" + wrong +
             ", real:" + md5sumOf(www.file("files/other.txt"))},
        {"final path is a folder", nginx.url("/files/small.txt"), out.file("occupied"), "", -7, 0,
         "Can't renamefile from: " + out.file("occupied.tmp") + " to: " + out.file("occupied")},
        {"redirect loop", nginx.url("/loop"), out.file("loop.bin"), "", -3, 47,
         "Number of redirects hit maximum amount"},
        {"file scheme", "file://" + www.file("files/small.txt"), out.file("local.bin"), "", -3, 1,
         "Unsupported protocol"},
        {"ftp scheme", "ftp://127.0.0.1:" + std::to_string(nginx.port) + "/x", out.file("ftp.bin"), "", -3, 1,
         "Unsupported protocol"},
        {"unknown scheme", "gopher2://127.0.0.1/x", out.file("gopher.bin"), "", -3, 1,
         "Unsupported protocol"},
    };
    DownloadRecorder recorder;
    Downloader downloader;
    recorder.attach(downloader);
    vorn::test::LogCapture log;
    std::vector<std::shared_ptr<const DownloadTask>> tasks;
    for (const Case& c : cases)
        tasks.push_back(downloader.createDownloadFileTask(c.url, c.path, c.name, c.checksum));
    ASSERT_TRUE(recorder.pumpUntilEnded(std::size(cases)));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto ended = recorder.find(c.name);
        EXPECT_EQ(ended.code, c.code);
        EXPECT_EQ(ended.internal, c.internal);
        EXPECT_EQ(ended.text, c.text);
        EXPECT_EQ(ended.thread, std::this_thread::get_id());
        EXPECT_TRUE(log.contains("task \"" + c.name + "\" failed with " + std::to_string(c.code)));
    }
    // Every name was found above, so an equal total means that no task reported twice.
    EXPECT_EQ(recorder.endedCount(), std::size(cases));
    // A checksum mismatch removes both side files; nothing reached the final path.
    EXPECT_FALSE(fileExists(out.file("other.txt")));
    EXPECT_FALSE(fileExists(out.file("other.txt.tmp")));
    EXPECT_FALSE(fileExists(out.file("other.txt.tmp.digest")));
    // Other failures keep what a later task resumes from.
    EXPECT_TRUE(fileExists(out.file("missing.bin.tmp")));
    EXPECT_TRUE(fileExists(out.file("missing.bin.tmp.digest")));
}

// A cancelled task still ends through the error callback, and its partial file and digest must
// stay usable for a later task.
TEST_F(DownloaderTest, CancelEndsTheTransferWith42AndKeepsThePartForAResume)
{
    DownloadRecorder recorder;
    Downloader downloader;
    recorder.attach(downloader);
    const std::string target = out.file("cancelled.bin");
    auto task = downloader.createDownloadFileTask(nginx.url("/slow/big.bin"), target, "cancelled");
    ASSERT_NE(task, nullptr);
    // Waiting for the first progress report makes sure the transfer is under way; a cancel before
    // that could leave no bytes to check.
    ASSERT_TRUE(vorn::test::pumpUntil(*scheduler, [&] { return !recorder.progress().empty(); }));
    task->cancel();
    ASSERT_TRUE(recorder.pumpUntilEnded(1));
    const auto ended = recorder.find("cancelled");
    EXPECT_EQ(ended.code, -3);
    // libcurl's CURLE_ABORTED_BY_CALLBACK: the cancel takes effect from inside a transfer
    // callback.
    EXPECT_EQ(ended.internal, 42);
    EXPECT_EQ(ended.text, "Operation was aborted by an application callback");
    EXPECT_GT(vorn::test::download::readFileBytes(target + ".tmp").size(), 0u);
    // The MD5 state, then the server's strong ETag of those bytes, one line.
    const std::string digest = vorn::test::download::readFileBytes(target + ".tmp.digest");
    ASSERT_GT(digest.size(), 92u);
    // OpenSSL's MD5 state takes 92 bytes: six 4-byte words for hash and length (24), a 64-byte
    // block and a 4-byte count. What follows is the ETag.
    const std::string validator = digest.substr(92);
    // A weak ETag would begin with W/ and fail the first-character check. Two quotes and the
    // newline make three characters, so more than three means the tag is not empty.
    EXPECT_TRUE(validator.size() > 3 && validator.front() == '"' && validator.ends_with("\"\n")) << validator;
    EXPECT_FALSE(fileExists(target));
}

// Uses no fixture, as it needs its own set of servers, one for each certificate, and none of the
// fixture's files.
TEST(DownloaderTlsTest, CertificatesAreCheckedAndHttpsNeverStepsDownToHttp)
{
    const vorn::test::download::DirectorEnd directorEnd;
    vorn::test::download::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok);
    TempDir www;
    TempDir out;
    www.write("f.txt", "over tls");
    // Has to start before the TLS server below, whose redirect contains the port this one was
    // given.
    NginxServer plain(www.path());
    const std::string down = "    location /down { return 302 " + plain.url("/f.txt") + "; }\n";
    NginxServer good(www.path(), down, certificates.certificate("good"), certificates.key("good"));
    NginxServer other(www.path(), {}, certificates.certificate("other"), certificates.key("other"));
    NginxServer expired(www.path(), {}, certificates.certificate("expired"), certificates.key("expired"));
    struct Case
    {
        std::string name;
        std::string url;
        std::string ca;
        // 0 stands for success, being the default code of a recorded result that came without an
        // error.
        int code;
        int internal;
    };
    // 60 is libcurl's code for a peer certificate that failed verification. The three such cases
    // differ in one thing each: a CA that did not sign the certificate, a certificate for another
    // host name, and one past its end date. The redirect to http fails with 1, unsupported
    // protocol, because the target scheme is not allowed.
    const Case cases[] = {
        {"good", good.url("/f.txt"), certificates.ca(), 0, 0},
        {"good by name", good.url("/f.txt", "localhost"), certificates.ca(), 0, 0},
        {"stranger ca", good.url("/f.txt"), certificates.strangerCa(), -3, 60},
        {"other host", other.url("/f.txt"), certificates.ca(), -3, 60},
        {"expired", expired.url("/f.txt"), certificates.ca(), -3, 60},
        {"down to http", good.url("/down"), certificates.ca(), -3, 1},
    };
    DownloadRecorder recorder;
    Downloader downloader;
    recorder.attach(downloader);
    // All cases share one downloader and differ in the CA they pass, so the CA must apply to its
    // own task only and not carry over to the others.
    for (const Case& c : cases)
        downloader.createDownloadFileTask(c.url, out.file(c.name + ".txt"), c.name, {}, false, c.ca);
    ASSERT_TRUE(recorder.pumpUntilEnded(std::size(cases)));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto ended = recorder.find(c.name);
        EXPECT_EQ(ended.code, c.code) << ended.text;
        EXPECT_EQ(ended.internal, c.internal) << ended.text;
        EXPECT_EQ(fileExists(out.file(c.name + ".txt")), c.code == 0);
    }
    EXPECT_EQ(vorn::test::download::readFileBytes(out.file("good.txt")), "over tls");
    // The plain server never saw the downgraded request.
    EXPECT_TRUE(plain.accessLog().empty());
}

// Pins the limit from both sides: five redirects succeed and a sixth fails.
TEST_F(DownloaderTest, RedirectsAreFollowedUpToFive)
{
    DownloadRecorder recorder;
    Downloader downloader;
    recorder.attach(downloader);
    // /r1, /r2, /r3, /r4 and /r5 each answer with one redirect, five in all, before small.txt is
    // served. Starting at /r0 adds the sixth.
    downloader.createDownloadFileTask(nginx.url("/r1"), out.file("five.txt"), "five");
    downloader.createDownloadFileTask(nginx.url("/r0"), out.file("six.txt"), "six");
    ASSERT_TRUE(recorder.pumpUntilEnded(2));
    EXPECT_TRUE(recorder.find("five").fileSuccess) << recorder.find("five").text;
    EXPECT_EQ(vorn::test::download::readFileBytes(out.file("five.txt")), "small and plain");
    EXPECT_EQ(recorder.find("six").code, -3);
    EXPECT_EQ(recorder.find("six").internal, 47);
    EXPECT_FALSE(fileExists(out.file("six.txt")));
}

TEST_F(DownloaderTest, AnOldFileThatCannotBeRemovedFailsWithItsErrno)
{
    // Root removes any file whatever its permissions; an immutable one it cannot.
    const std::string target = out.write("immutable.txt", "old");
    // The flag needs both privilege and support in the file system. When setting it fails the test
    // is skipped, and nothing has to be undone.
    if (vorn::test::runCommand("chattr +i " + vorn::test::shellQuote(target) + " 2>&1").status != 0)
        GTEST_SKIP() << "this file system has no immutable files";
    // Clears the flag on every way out, including a failed ASSERT, which returns early. It runs
    // before the fixture removes the folder, which could not be deleted with an immutable file
    // inside.
    struct Unlock
    {
        std::string path;
        ~Unlock() { vorn::test::runCommand("chattr -i " + vorn::test::shellQuote(path)); }
    } unlock{target};

    DownloadRecorder recorder;
    Downloader downloader;
    recorder.attach(downloader);
    downloader.createDownloadFileTask(nginx.url("/files/small.txt"), target, "kept");
    ASSERT_TRUE(recorder.pumpUntilEnded(1));
    const auto ended = recorder.find("kept");
    EXPECT_EQ(ended.code, -6);
    // Here the internal code is the errno of the failed removal, not a libcurl result.
    EXPECT_EQ(ended.internal, EPERM);
    EXPECT_EQ(ended.text, "Can't remove old file: " + target);
    EXPECT_EQ(vorn::test::download::readFileBytes(target), "old");
    // The new data stays for a later try.
    EXPECT_EQ(vorn::test::download::readFileBytes(target + ".tmp"), "small and plain");
}

// A file task's byte bound: a transfer that announces more stops before its body, one whose
// length nobody announced stops where its bytes reach the bound. Either ends with DL_TOO_LARGE
// and one line, the partial file no longer than the bound.
TEST_F(DownloaderTest, AFileTaskStopsAtItsByteBound)
{
    // Sends `n` bytes with no length when the path is /endless/n, with the length otherwise.
    vorn::test::download::PythonServer server(
        "import socket, threading\n"
        "srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(16)\n"
        "print(srv.getsockname()[1], flush=True)\n"
        "def serve(c):\n"
        "    buf = b''\n"
        "    while b'\\r\\n\\r\\n' not in buf:\n"
        "        d = c.recv(4096)\n"
        "        if not d: return\n"
        "        buf += d\n"
        "    mode, n = buf.split(b' ')[1].decode().strip('/').split('/')\n"
        "    n = int(n)\n"
        "    try:\n"
        "        c.sendall(b'HTTP/1.0 200 OK\\r\\n' + (b'' if mode == 'endless' else b'Content-Length: "
        "%d\\r\\n' % n) + "
        "b'\\r\\n')\n"
        "        chunk = b' ' * 65536\n"
        "        while n > 0:\n"
        "            c.sendall(chunk[:n]); n -= len(chunk)\n"
        "    except OSError: pass\n"
        "    c.close()\n"
        "while True:\n"
        "    c, _ = srv.accept(); threading.Thread(target=serve, args=(c,), daemon=True).start()\n");
    // The port stays 0 when the Python server printed nothing.
    ASSERT_NE(server.port, 0);
    // 1 << 20 is 1048576, the number that appears in the expected log lines and in the last two
    // paths.
    constexpr int64_t kBound = 1 << 20;
    struct Row
    {
        const char* path;
        int code;
        std::string line;
    };
    // The rows cross two choices: length announced or not, and size far above the bound or exactly
    // on it. Both transfers of exactly 1048576 bytes succeed, so the bound is inclusive.
    const Row rows[] = {
        {"/endless/300000000", ax::network::DL_TOO_LARGE, "more than the 1048576 its task takes"},
        {"/long/300000000", ax::network::DL_TOO_LARGE, "reaches 300000000 bytes, more than the 1048576"},
        {"/long/1048576", 0, ""},
        {"/endless/1048576", 0, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        // A new capture for each row, so that the count of one below refers to this row's transfer
        // alone.
        vorn::test::LogCapture capture;
        DownloadRecorder recorder;
        Downloader downloader;
        recorder.attach(downloader);
        // The pointer difference is the row's index, giving bounded0 to bounded3, so no row meets
        // another's leftovers. It works only because row is a reference into the array.
        const std::string target = out.file(std::string("bounded") + std::to_string(&row - rows));
        ASSERT_NE(
            downloader.createDownloadFileTask(server.url(row.path), target, "bounded", {}, false, {}, kBound),
            nullptr);
        ASSERT_TRUE(recorder.pumpUntilEnded(1));
        const auto ended = recorder.find("bounded");
        if (row.code == 0)
        {
            EXPECT_TRUE(ended.fileSuccess) << ended.text;
            EXPECT_EQ(vorn::test::download::readFileBytes(target).size(), size_t(kBound));
            continue;
        }
        EXPECT_EQ(ended.code, row.code) << ended.text;
        // A missing file reads as empty, so this also holds for a transfer that was stopped before
        // its body.
        EXPECT_LE(vorn::test::download::readFileBytes(target + ".tmp").size(), size_t(kBound));
        EXPECT_FALSE(fileExists(target));
        EXPECT_EQ(capture.count(row.line), 1u) << capture.text();
    }
}
