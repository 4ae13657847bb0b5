/*
 * Runs real downloads from local nginx and Python servers and checks the files left behind, the
 * reported result and the requests the server logged. A task keeps its bytes in "<target>.tmp" and
 * its MD5 state, followed by the server's validator if there is one, in "<target>.tmp.digest".
 * Tests plant or provoke these side files, then run() starts a task, pumps it to its end and
 * returns what the recorder noted. What the side files hold decides whether a task resumes,
 * finishes without a transfer or fails and clears them for a fresh start.
 */
#include "engine/base/FileUtils.h"
#include "engine/services/DownloadTaskCURL.h"
#include "engine/services/Downloader.h"

#include "tests/engine/services/DownloaderTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <openssl/md5.h>
#include <sys/stat.h>
#include <unistd.h>

using ax::network::Downloader;
using ax::network::DownloadTask;
using vorn::test::TempDir;
using vorn::test::download::DownloadRecorder;
using vorn::test::download::fileExists;
using vorn::test::download::md5StateOf;
using vorn::test::download::md5sumOf;
using vorn::test::download::NginxServer;
using vorn::test::download::PythonServer;
using vorn::test::download::readFileBytes;

namespace
{

// Larger than the kept parts of 1000, 50000 and 70001 bytes, so a resume has something left to
// fetch, and larger than the data task limit of 100000 set in one test.
constexpr size_t kResumeFileSize = 200000;

// Gives each test its own folders, servers and downloader, so side files and log lines of one test
// cannot reach another.
class DownloaderResumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = vorn::test::download::writeRandomFile(www, "big.bin", kResumeFileSize);
        whole = readFileBytes(file);
        md5 = md5sumOf(file);
        // Attached before any task exists, so no progress report or end is missed.
        recorder.attach(downloader);
    }

    // One file task on the main thread, run to its end.
    DownloadRecorder::Ended run(const std::string& url, const std::string& target,
                                const std::string& checksum, const std::string& id)
    {
        // Counted before the task is created; the wait is then for one more end, however many
        // tasks the test ran earlier.
        const size_t before = recorder.endedCount();
        auto task = downloader.createDownloadFileTask(url, target, id, checksum);
        EXPECT_NE(task, nullptr);
        EXPECT_TRUE(recorder.pumpUntilEnded(before + 1, 30));
        // Results are looked up by identifier, so each run in a test needs its own; second tries
        // therefore append " again".
        return recorder.find(id);
    }

    // The order of the members matters. They are destroyed from the last to the first: nginx
    // stops, then the downloader goes while the recorder it reports to is still alive, then the
    // folders, and directorEnd last. nginx also needs www to be built before it.
    vorn::test::download::DirectorEnd directorEnd;
    TempDir www;
    TempDir out;
    std::string file;
    std::string whole;
    std::string md5;
    DownloadRecorder recorder;
    Downloader downloader;
    NginxServer nginx{www.path()};
};

} // namespace

TEST_F(DownloaderResumeTest, ABrokenOffTransferResumesWithTheSavedMd5State)
{
    PythonServer liar(vorn::test::download::lyingServerScript(file));
    ASSERT_NE(liar.port, 0);
    const std::string target = out.file("r/big.bin");
    // 70001 is 1093 blocks of 64 bytes plus 49. The odd size leaves 49 bytes pending in the MD5
    // state, so a saved state that lost them would give a wrong sum after the resume.
    constexpr size_t kept = 70001;

    const auto broken = run(liar.url("/drop/" + std::to_string(kept)), target, md5, "broken");
    // -3 stands for a failed transfer and internal carries libcurl's own code; 18 is
    // CURLE_PARTIAL_FILE.
    EXPECT_EQ(broken.code, -3);
    EXPECT_EQ(broken.internal, 18);
    EXPECT_EQ(broken.text, "Transferred a partial file");
    EXPECT_EQ(readFileBytes(target + ".tmp"), whole.substr(0, kept));
    // The side file is exactly OpenSSL's own state after those bytes.
    const std::string expectedState = md5StateOf(file, kept);
    // The size of OpenSSL's MD5_CTX: 16 bytes of state, 8 of bit counter, a block of 64 and the
    // pending count of 4. Nothing follows it here, so no validator was saved.
    ASSERT_EQ(expectedState.size(), 92u);
    EXPECT_EQ(readFileBytes(target + ".tmp.digest"), expectedState);

    // Another server delivers the rest. That works because the side files name no server and hold
    // no validator that would tie the kept bytes to the first one.
    const auto resumed = run(nginx.url("/big.bin"), target, md5, "resumed");
    EXPECT_TRUE(resumed.fileSuccess) << resumed.text;
    EXPECT_EQ(md5sumOf(target), md5);
    EXPECT_FALSE(fileExists(target + ".tmp"));
    EXPECT_FALSE(fileExists(target + ".tmp.digest"));
    ASSERT_EQ(nginx.accessLog(1).size(), 1u);
    // The log line holds the path, the Range header and the status. Offsets count from 0, so after
    // 70001 kept bytes the first missing one is number 70001.
    EXPECT_EQ(nginx.accessLog()[0], "/big.bin|bytes=70001-|206");
    // The expected total counts the kept bytes; the received total starts beyond them.
    // (-1 until libcurl has told the size.)
    int64_t lastExpected = 0;
    // The recorder also holds the reports of the broken run, which have to be left out.
    for (const auto& p : recorder.progress())
    {
        if (p.identifier != "resumed")
            continue;
        lastExpected = p.progress.expectedTotal;
        if (lastExpected != -1)
        {
            EXPECT_EQ(lastExpected, static_cast<int64_t>(kResumeFileSize));
        }
        EXPECT_GT(p.progress.receivedTotal, static_cast<int64_t>(kept));
    }
    // Fails when there was no report at all (still 0) or when the size never became known (-1),
    // both of which the loop alone would let pass.
    EXPECT_EQ(lastExpected, static_cast<int64_t>(kResumeFileSize));
}

TEST_F(DownloaderResumeTest, AMissingOrDamagedDigestFailsTheChecksumAndTheNextTryStartsOver)
{
    // 50000 is 781 blocks of 64 bytes plus 16, so the valid state has 16 bytes pending.
    constexpr size_t kept = 50000;
    std::string inconsistent = md5StateOf(file, kept);
    ASSERT_EQ(inconsistent.size(), 92u);
    // The pending-byte count no longer agrees with the bit counter.
    unsigned int num = 0;
    // The pending count is the last field, at offset 88. It goes from 16 to 17 while the bit
    // counter still implies 16. The count stays below 64, so a range check alone would accept it
    // and only a comparison with the counter finds the damage.
    std::memcpy(&num, inconsistent.data() + 88, 4);
    num = (num + 1) % 64;
    std::memcpy(inconsistent.data() + 88, &num, 4);
    std::string pendingTooLarge = md5StateOf(file, kept);
    // A count far beyond the 64-byte block; hashing on with it would reach outside the state's
    // buffer.
    const unsigned int huge = 0x7ffffff0;
    std::memcpy(pendingTooLarge.data() + 88, &huge, 4);

    struct Case
    {
        std::string name;
        bool writeDigest;
        std::string digest;
    };
    // The cases go from no digest at all to ones of the right size but the wrong content. "short"
    // lacks a single byte; "long" begins with a valid state, so its excess length alone must
    // disqualify it.
    const Case cases[] = {
        {"missing", false, {}},
        {"empty", true, {}},
        {"short", true, std::string(91, 'x')},
        {"long", true, md5StateOf(file, kept) + std::string(258, 'x')},
        {"garbage", true, readFileBytes(vorn::test::download::writeRandomFile(www, "garbage.bytes", 92))},
        {"count disagrees", true, inconsistent},
        {"pending past the block", true, pendingTooLarge},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string target = out.file(c.name + "/big.bin");
        out.write(c.name + "/big.bin.tmp", whole.substr(0, kept));
        if (c.writeDigest)
            out.write(c.name + "/big.bin.tmp.digest", c.digest);

        // The kept bytes are right in each case, yet without a usable state the sum over the whole
        // file cannot be continued. The task ends with -8, the checksum failure, and removes both
        // side files so that the next try does not run into the same state.
        const auto first = run(nginx.url("/big.bin"), target, md5, c.name);
        EXPECT_EQ(first.code, -8) << first.text;
        EXPECT_FALSE(fileExists(target));
        EXPECT_FALSE(fileExists(target + ".tmp"));
        EXPECT_FALSE(fileExists(target + ".tmp.digest"));

        const auto second = run(nginx.url("/big.bin"), target, md5, c.name + " again");
        EXPECT_TRUE(second.fileSuccess) << second.text;
        EXPECT_EQ(md5sumOf(target), md5);
    }
    // Every first try resumed where the kept bytes end, every second one started over.
    const auto log = nginx.accessLog(2 * std::size(cases));
    ASSERT_EQ(log.size(), 2 * std::size(cases));
    // The tries alternate in the log, so even entries are first tries, sent with a range and
    // answered 206, and odd ones are second tries, sent without a range and answered 200.
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i], i % 2 == 0 ? "/big.bin|bytes=50000-|206" : "/big.bin|-|200");

    // Without a checksum the kept bytes are simply completed.
    const std::string plain = out.file("plain/big.bin");
    // No digest is planted: with an empty checksum the lack of one does not stop the resume.
    out.write("plain/big.bin.tmp", whole.substr(0, kept));
    EXPECT_TRUE(run(nginx.url("/big.bin"), plain, {}, "plain").fileSuccess);
    EXPECT_EQ(md5sumOf(plain), md5);
}

TEST_F(DownloaderResumeTest, AServerThatIgnoresRangesFailsWith33AndBothSideFilesGo)
{
    PythonServer python(vorn::test::download::pythonFileServerScript(www.path()));
    ASSERT_NE(python.port, 0);
    const std::string target = out.file("big.bin");
    out.write("big.bin.tmp", whole.substr(0, 1000));
    out.write("big.bin.tmp.digest", md5StateOf(file, 1000));

    // The server answers the range request with the whole file. Appended to the kept 1000 bytes it
    // would repeat the head, so the transfer fails with libcurl's 33, CURLE_RANGE_ERROR.
    const auto first = run(python.url("/big.bin"), target, md5, "ranged");
    EXPECT_EQ(first.code, -3);
    EXPECT_EQ(first.internal, 33);
    EXPECT_EQ(first.text, "Requested range was not delivered by the server");
    // Were the temporary file kept, the next try would ask for a range again and fail the same way
    // for good.
    EXPECT_FALSE(fileExists(target + ".tmp"));
    EXPECT_FALSE(fileExists(target + ".tmp.digest"));

    // With the side files gone no range is asked for, and the same server's plain answer is what
    // is needed.
    EXPECT_TRUE(run(python.url("/big.bin"), target, md5, "whole").fileSuccess);
    EXPECT_EQ(md5sumOf(target), md5);
}

TEST_F(DownloaderResumeTest, ATemporaryFileAsLongAsTheRemoteOneOrLongerStartsOverNextTime)
{
    struct Case
    {
        std::string name;
        std::string kept;
    };
    // The resume asks for bytes from 200000 or from 200100, while the last byte is number 199999.
    // No such range exists, so nginx answers 416 in both cases.
    const Case cases[] = {
        {"complete", whole},
        {"longer", whole + std::string(100, 'z')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string target = out.file(c.name + "/big.bin");
        out.write(c.name + "/big.bin.tmp", c.kept);
        const auto first = run(nginx.url("/big.bin"), target, {}, c.name);
        EXPECT_EQ(first.code, -3);
        // libcurl's CURLE_HTTP_RETURNED_ERROR, for an answer of 400 or above.
        EXPECT_EQ(first.internal, 22);
        EXPECT_EQ(first.text, "HTTP response code said error: 416");
        EXPECT_FALSE(fileExists(target));
        // Even the complete copy is thrown away: no checksum was given that could prove it whole,
        // and keeping it would bring the 416 back on each try.
        EXPECT_FALSE(fileExists(target + ".tmp"));
        EXPECT_FALSE(fileExists(target + ".tmp.digest"));

        const auto second = run(nginx.url("/big.bin"), target, {}, c.name + " again");
        EXPECT_TRUE(second.fileSuccess) << second.text;
        EXPECT_EQ(readFileBytes(target), whole);
    }
}

TEST_F(DownloaderResumeTest, ASavedDigestThatMatchesIsTrustedOnlyWithTheBytesItDescribes)
{
    // Without a length the state covers the whole file, so finishing it yields the full checksum
    // before any request is made.
    const std::string state = md5StateOf(file);
    ASSERT_EQ(state.size(), 92u);
    const std::string old = "an older version of the file";
    struct Case
    {
        std::string name;
        bool temp;
        bool final;
        std::string finalContent;
        int code;
        std::string text;
    };
    // temp and final tell which of the two files is present besides the digest. The temporary file
    // comes first when both exist, as "replaces the old file" shows; without it the final file
    // itself is hashed and must agree.
    const Case cases[] = {
        // The earlier run got everything but stopped before the move.
        {"moved now", true, false, {}, 0, {}},
        {"replaces the old file", true, true, old, 0, {}},
        // The move happened but the digest was left behind.
        {"already in place", false, true, whole, 0, {}},
        {"final file differs", false, true, old, -8, "#mismatch"},
        {"nothing but the digest",
         false,
         false,
         {},
         -9,
         "Check file md5 succeed, but the origin file is missing!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string target = out.file(c.name + "/big.bin");
        out.write(c.name + "/big.bin.tmp.digest", state);
        if (c.temp)
            out.write(c.name + "/big.bin.tmp", whole);
        if (c.final)
            out.write(c.name + "/big.bin", c.finalContent);

        // The saved digest matches the wanted checksum in each case, so the task settles on the
        // files at hand. A missing file gives -9, a final file with another sum -8.
        const auto ended = run(nginx.url("/big.bin"), target, md5, c.name);
        EXPECT_EQ(ended.code, c.code) << ended.text;
        if (c.code == 0)
        {
            EXPECT_TRUE(ended.fileSuccess);
            EXPECT_EQ(md5sumOf(target), md5);
        }
        else
        {
            // "#mismatch" stands for a message holding the target's path and the real sum, which
            // are known only here. The differing final file is still in place at this point, so it
            // can be hashed for the comparison.
            const std::string text =
                c.text == "#mismatch"
                    ? "Check file: " + target + " md5 failed, required:" + md5 + ", real:" + md5sumOf(target)
                    : c.text;
            EXPECT_EQ(ended.text, text);
        }
        // Both side files go on success and on failure alike, so a bad ending is not repeated by
        // the next task.
        EXPECT_FALSE(fileExists(target + ".tmp"));
        EXPECT_FALSE(fileExists(target + ".tmp.digest"));
    }
    // None of them needed a transfer.
    EXPECT_TRUE(nginx.accessLog().empty());
}

TEST_F(DownloaderResumeTest, AnEmptyRemoteFileWithItsChecksumIsDownloaded)
{
    www.write("empty.bin", "");
    const std::string target = out.file("empty.bin");
    // The MD5 of empty input, in capitals, so the comparison must ignore case. No body bytes
    // arrive, so the target has to appear without a single write.
    const auto ended = run(nginx.url("/empty.bin"), target, "D41D8CD98F00B204E9800998ECF8427E", "empty");
    EXPECT_TRUE(ended.fileSuccess) << ended.text;
    EXPECT_TRUE(fileExists(target));
    EXPECT_EQ(readFileBytes(target), "");
}

TEST_F(DownloaderResumeTest, ServersThatLieEndInOneErrorOrInTheAnnouncedBytes)
{
    PythonServer liar(vorn::test::download::lyingServerScript(file));
    ASSERT_NE(liar.port, 0);
    // More than announced: only the announced bytes count, and they match their checksum.
    const std::string shortTarget = out.file("long.bin");
    // The head of the file is stored in the out folder only so that md5sumOf can hash exactly the
    // first 1000 bytes.
    const auto longer = run(liar.url("/long/1000"), shortTarget,
                            md5sumOf(out.write("first", whole.substr(0, 1000))), "longer than announced");
    EXPECT_TRUE(longer.fileSuccess) << longer.text;
    EXPECT_EQ(readFileBytes(shortTarget), whole.substr(0, 1000));

    // Less than announced, as a data task.
    const size_t before = recorder.endedCount();
    downloader.createDownloadDataTask(liar.url("/drop/5000"), "short data");
    // A data task has no target and no side files, so its end is all that can be checked: the same
    // 18 as for a broken file task.
    ASSERT_TRUE(recorder.pumpUntilEnded(before + 1));
    EXPECT_EQ(recorder.find("short data").code, -3);
    EXPECT_EQ(recorder.find("short data").internal, 18);
}

TEST_F(DownloaderResumeTest, ADataTaskBeyondTheLimitFailsWithTheWriteErrorInsteadOfThrowing)
{
    // The limit is static and would carry over into later tests. The destructor restores it on
    // each way out, also when a failing ASSERT returns early.
    struct LimitGuard
    {
        ~LimitGuard()
        {
            ax::network::DownloadTaskCURL::maxDataTaskBytes =
                ax::network::DownloadTaskCURL::kDefaultMaxDataTaskBytes;
        }
    } guard;
    ax::network::DownloadTaskCURL::maxDataTaskBytes = 100000;
    vorn::test::LogCapture log;
    downloader.createDownloadDataTask(nginx.url("/big.bin"), "too big");
    // Exactly as long as the limit, which is inclusive: 100000 bytes pass, the 200000 of big.bin
    // do not.
    www.write("fits.bin", whole.substr(0, 100000));
    downloader.createDownloadDataTask(nginx.url("/fits.bin"), "fits");
    // Both tasks run side by side, so this waits for two ends, and the failure of one must not
    // harm the other.
    ASSERT_TRUE(recorder.pumpUntilEnded(2));
    const auto tooBig = recorder.find("too big");
    EXPECT_EQ(tooBig.code, -3);
    // CURLE_WRITE_ERROR, which libcurl gives when the write callback takes fewer bytes than it was
    // handed.
    EXPECT_EQ(tooBig.internal, 23);
    EXPECT_EQ(tooBig.text, "Failed writing received data to disk/application");
    EXPECT_TRUE(log.contains("exceeds 100000 bytes"));
    EXPECT_EQ(recorder.find("fits").data, whole.substr(0, 100000));
}

// The temporary file or its digest replaced by a link out of the folder (to a player's file of
// 19 bytes, or dangling), a FIFO or a folder: the task fails to open it at once, nothing is
// written through it and nothing takes the target's name.
TEST_F(DownloaderResumeTest, ATemporaryOrDigestThatIsNoRegularFileIsNeverWrittenThrough)
{
    TempDir player;
    const std::string kept = player.write("settings.txt", "the player's 19 byt");
    struct Case
    {
        std::string name;
        std::string side;
        // Puts the odd entry at the path "at" and returns 0 on success, as the system calls do.
        // Only links use "outside".
        int (*make)(const std::string& outside, const std::string& at);
    };
    // The unary plus turns a lambda without captures into the plain function pointer that Case
    // holds.
    const auto link = +[](const std::string& outside, const std::string& at)
    { return ::symlink(outside.c_str(), at.c_str()); };
    const auto fifo = +[](const std::string&, const std::string& at) { return ::mkfifo(at.c_str(), 0600); };
    const auto folder = +[](const std::string&, const std::string& at) { return ::mkdir(at.c_str(), 0700); };
    const Case cases[] = {
        {"link", ".tmp", link},     {"link digest", ".tmp.digest", link},
        {"dangling", ".tmp", link}, {"dangling digest", ".tmp.digest", link},
        {"fifo", ".tmp", fifo},     {"fifo digest", ".tmp.digest", fifo},
        {"folder", ".tmp", folder}, {"folder digest", ".tmp.digest", folder},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string target = out.file(c.name + "/asset.bin");
        // The neighbour is written only to bring the case's folder into being, since symlink,
        // mkfifo and mkdir do not create parents.
        out.write(c.name + "/other", "");
        // The dangling links lead to a name that does not exist yet. If an open followed such a
        // link and created the file, "made" would appear in the player's folder.
        const std::string outside = c.name.rfind("dangling", 0) == 0 ? player.file("made") : kept;
        ASSERT_EQ(c.make(outside, target + c.side), 0);
        // Opening a FIFO for writing normally blocks until a reader comes, and here none does, so
        // a blocking open would keep this task from ending.
        const auto ended = run(nginx.url("/big.bin"), target, md5, c.name);
        EXPECT_FALSE(ended.fileSuccess);
        EXPECT_EQ(ended.code, ax::network::DL_FILE_OPEN_FAILED) << ended.text;
        EXPECT_FALSE(fileExists(target));
        // An open that truncates would empty this file even if nothing were written afterwards, so
        // its content is compared and not just its presence.
        EXPECT_EQ(readFileBytes(kept), "the player's 19 byt");
        EXPECT_FALSE(fileExists(player.file("made")));
    }
}

// A download beneath the writable folder whose folder is a link out of it, or lies beneath
// such a link: the task fails before it writes, and nothing appears outside.
TEST_F(DownloaderResumeTest, ADownloadNeverGoesThroughALinkedFolder)
{
    TempDir player;
    // The folder beneath which links are refused. Both the linked and the real targets below lie
    // in it.
    ax::FileUtils::getInstance()->setWritablePath(out.path());
    ASSERT_EQ(::symlink(player.path().c_str(), out.file("linked").c_str()), 0);
    // The spellings cover a link right above the file, a folder still to be made beneath a link, a
    // leading "./", and a doubled slash with the link one level down. A check that compares path
    // texts or looks only at the last folder would miss some of them.
    for (const std::string& at : {std::string("linked/asset.bin"), std::string("linked/made/asset.bin"),
                                  std::string("./linked/asset.bin"), std::string("fresh//linked2/asset.bin")})
    {
        SCOPED_TRACE(at);
        if (at.rfind("fresh", 0) == 0)
        {
            ASSERT_EQ(::mkdir(out.file("fresh").c_str(), 0700), 0);
            ASSERT_EQ(::symlink(player.path().c_str(), out.file("fresh/linked2").c_str()), 0);
        }
        const auto ended = run(nginx.url("/big.bin"), out.file(at), md5, at);
        EXPECT_FALSE(ended.fileSuccess);
        // Counts the entries of the outside folder: neither the file, its side files nor a new
        // "made" folder may show up there.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(player.path()),
                                std::filesystem::directory_iterator()),
                  0);
    }
    // Beneath real folders the download is made, folders included.
    const auto made = run(nginx.url("/big.bin"), out.file("real/sub/asset.bin"), md5, "real");
    EXPECT_TRUE(made.fileSuccess) << made.text;
    EXPECT_EQ(md5sumOf(out.file("real/sub/asset.bin")), md5);
}

// After a redirect the length is the final answer's, never the redirect's own body: progress
// never passes the file, and the end reports the file's size.
TEST_F(DownloaderResumeTest, ARedirectedFileReportsTheFinalAnswersLength)
{
    // At 400k a second the 200000 bytes take about half a second, which leaves time for progress
    // reports while the transfer runs. nginx sends a short body of its own with the 302, whose
    // length must not be taken for the file's.
    NginxServer moving(www.path(), "    location = /moved { return 302 /slow/big.bin; }\n"
                                   "    location /slow/ { alias " +
                                       www.path() + "; limit_rate 400k; }\n");
    const auto ended = run(moving.url("/moved"), out.file("moved.bin"), md5, "moved");
    EXPECT_TRUE(ended.fileSuccess) << ended.text;
    EXPECT_EQ(ended.progress.expectedTotal, static_cast<int64_t>(kResumeFileSize));
    size_t reports = 0;
    for (const auto& p : recorder.progress())
    {
        if (p.identifier != "moved")
            continue;
        ++reports;
        // -1 is allowed while the size is still unknown; any other value has to be the final
        // file's.
        EXPECT_TRUE(p.progress.expectedTotal == -1 ||
                    p.progress.expectedTotal == static_cast<int64_t>(kResumeFileSize))
            << p.progress.expectedTotal;
        EXPECT_LE(p.progress.receivedTotal, static_cast<int64_t>(kResumeFileSize));
    }
    // Without a report the checks in the loop would hold for nothing.
    EXPECT_GT(reports, 0u);
    EXPECT_EQ(md5sumOf(out.file("moved.bin")), md5);
}

// A download onto a good file that fails its checksum leaves the good file as it was.
TEST_F(DownloaderResumeTest, AWrongChecksumNeverCostsTheFileItWasToReplace)
{
    const std::string target = out.write("a.bin", "the good file");
    // A well-formed checksum that big.bin does not have, so the whole transfer runs and fails only
    // at the comparison.
    const auto ended = run(nginx.url("/big.bin"), target, std::string(32, '0'), "wrong");
    EXPECT_EQ(ended.code, -8) << ended.text;
    // The sum is settled before the temporary file takes the target's name, which is why the old
    // content is still there.
    EXPECT_EQ(readFileBytes(target), "the good file");
    EXPECT_FALSE(fileExists(target + ".tmp"));
    EXPECT_FALSE(fileExists(target + ".tmp.digest"));
}

// The kept bytes carry the server's validator: a resume sends it as If-Range, and when the
// server's file changed in between it answers 200 with the new file, which replaces the kept
// bytes. With or without a checksum the result is the new file, whole.
TEST_F(DownloaderResumeTest, AFileChangedBetweenAKillAndTheResumeArrivesWhole)
{
    // At 100k a second the file needs about two seconds, enough to cancel the task partway.
    NginxServer slow(www.path(), "    location /slow/ { alias " + www.path() + "; limit_rate 100k; }\n");
    for (const bool checked : {true, false})
    {
        SCOPED_TRACE(checked ? "with a checksum" : "without a checksum");
        const std::string name = checked ? "checked.bin" : "plain.bin";
        www.write(name, whole);
        const std::string target = out.file(name);
        const size_t before = recorder.endedCount();
        auto task = downloader.createDownloadFileTask(slow.url("/slow/" + name), target, name + " cut",
                                                      checked ? md5 : std::string());
        // Waits for the first received bytes: cancelled earlier, the task could leave no temporary
        // file and there would be nothing to resume.
        ASSERT_TRUE(vorn::test::pumpUntil(*ax::Director::getInstance()->getScheduler(),
                                          [&]
                                          {
                                              for (const auto& p : recorder.progress())
                                                  if (p.identifier == name + " cut" &&
                                                      p.progress.receivedTotal > 0)
                                                      return true;
                                              return false;
                                          }));
        task->cancel();
        // A cancelled task ends as well and is counted, so this waits until it is really over
        // before the side files are read.
        ASSERT_TRUE(recorder.pumpUntilEnded(before + 1));
        task.reset();
        ASSERT_GT(readFileBytes(target + ".tmp").size(), 0u);
        // More than the 92 bytes of the MD5 state, so a validator was saved behind it, also in the
        // round without a checksum.
        ASSERT_GT(readFileBytes(target + ".tmp.digest").size(), 92u);

        // Another file of another length and date under the same name.
        const std::string changed = vorn::test::download::readFileBytes(
            vorn::test::download::writeRandomFile(www, name, kResumeFileSize + 1000));
        // nginx builds its ETag from date and length, and Last-Modified counts whole seconds.
        // Setting the date far back makes both differ for certain, even when the two files are
        // written within the same second.
        vorn::test::runCommand("touch -d '2001-01-01' " + vorn::test::shellQuote(www.file(name)));
        const std::string changedMd5 = md5sumOf(www.file(name));
        const auto resumed =
            run(slow.url("/slow/" + name), target, checked ? changedMd5 : std::string(), name);
        EXPECT_TRUE(resumed.fileSuccess) << resumed.text;
        // Compared as a bool, so that a failure does not print two hundred thousand random bytes.
        EXPECT_EQ(readFileBytes(target) == changed, true);
        EXPECT_FALSE(fileExists(target + ".tmp"));
        // Each round makes two requests, so the log holds 2 lines after the first round and 4
        // after the second.
        const auto log = slow.accessLog(2 * (checked ? 1 : 2));
        ASSERT_FALSE(log.empty());
        // The last field is the status. A 200 to a request that did carry a range means the
        // If-Range did not match, so the kept bytes had to be replaced and not extended.
        EXPECT_EQ(log.back().substr(log.back().rfind('|')), "|200") << log.back();
        EXPECT_NE(log.back().find("|bytes="), std::string::npos) << log.back();
    }
}

// A server that trickles 2 bytes a second: the task fails once the floor's window has passed
// below its bytes, with one line, and keeps what it got for a resume.
TEST_F(DownloaderResumeTest, ATransferBelowTheFloorOfProgressFailsWithinItsWindow)
{
    // The floor is static too, so it is set back to 0, 0 however the test ends.
    struct FloorGuard
    {
        ~FloorGuard() { ax::network::DownloadTaskCURL::setProgressFloor(0, 0); }
    } guard;
    // At least 64 bytes in each window of 2 seconds. The server sends about 4 in that time.
    ax::network::DownloadTaskCURL::setProgressFloor(64, 2);
    // Reads the request up to its blank line, announces 100000 bytes and then sends two a second.
    // The transfer never stalls completely, so a check that looks only for silence would let it go
    // on for hours. The port is printed first, as the test needs it for the URL.
    PythonServer trickle(
        "import socket, threading, time\n"
        "srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(8)\n"
        "print(srv.getsockname()[1], flush=True)\n"
        "def serve(c):\n"
        "    buf = b''\n"
        "    while b'\\r\\n\\r\\n' not in buf:\n"
        "        d = c.recv(4096)\n"
        "        if not d: return\n"
        "        buf += d\n"
        "    try:\n"
        "        c.sendall(b'HTTP/1.1 200 OK\\r\\nContent-Length: 100000\\r\\n\\r\\n')\n"
        "        while True:\n"
        "            c.sendall(b'xx'); time.sleep(1)\n"
        "    except OSError: pass\n"
        "while True:\n"
        "    c, _ = srv.accept(); threading.Thread(target=serve, args=(c,), daemon=True).start()\n");
    ASSERT_NE(trickle.port, 0);
    vorn::test::LogCapture log;
    const std::string target = out.file("trickle.bin");
    const auto started = std::chrono::steady_clock::now();
    const auto ended = run(trickle.url("/trickle.bin"), target, {}, "trickle");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(ended.code, -3);
    // CURLE_ABORTED_BY_CALLBACK: the task stops the transfer itself, and its own text takes the
    // place of libcurl's.
    EXPECT_EQ(ended.internal, 42);
    EXPECT_EQ(ended.text.rfind("Transfer below its floor: ", 0), 0u) << ended.text;
    EXPECT_NE(ended.text.find(" in 2 s, at least 64 needed"), std::string::npos) << ended.text;
    // Not before one full window has passed, and with room above it for a slow machine.
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_EQ(log.count("DownloaderCURL: task \"trickle\" failed with -3 (42): Transfer below its floor"), 1u)
        << log.text();
    // Unlike after a range error, the received bytes are good, so they stay for a resume.
    EXPECT_GT(readFileBytes(target + ".tmp").size(), 0u);
    EXPECT_FALSE(fileExists(target));
}

// A resume sent with If-Range is answered 206 with other bytes than those after the kept ones
// (a range from 0, one past them, or none named): appended, they would make a file that never
// was. The task fails as a server that ignores ranges does, its side files go, and the next
// task brings the file whole.
TEST_F(DownloaderResumeTest, A206WhoseRangeIsNotTheOneAskedForFailsAndTheNextTryStartsOver)
{
    // Answers each request with 206 and the whole body, whatever was asked. Only the Content-Range
    // differs by path: from 0, from 1001, or not sent. The right one would be "bytes
    // 1000-199999/200000".
    PythonServer liar("import http.server, sys\n"
                      "body = open(" +
                      vorn::test::shellQuote(file) +
                      ", 'rb').read()\n"
                      "class H(http.server.BaseHTTPRequestHandler):\n"
                      "    def log_message(self, *a): pass\n"
                      "    def do_GET(self):\n"
                      "        ranges = {'/zero.bin': 'bytes 0-%d/%d' % (len(body) - 1, len(body)),\n"
                      "                  '/past.bin': 'bytes 1001-%d/%d' % (len(body) - 1, len(body)),\n"
                      "                  '/none.bin': None}\n"
                      "        self.send_response(206)\n"
                      "        self.send_header('ETag', '\"v1\"')\n"
                      "        r = ranges.get(self.path)\n"
                      "        if r: self.send_header('Content-Range', r)\n"
                      "        self.send_header('Content-Length', str(len(body)))\n"
                      "        self.end_headers()\n"
                      "        self.wfile.write(body)\n"
                      "srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
                      "print(srv.server_address[1], flush=True)\n"
                      "srv.serve_forever()\n");
    ASSERT_NE(liar.port, 0);
    for (const std::string name : {"zero.bin", "past.bin", "none.bin"})
    {
        SCOPED_TRACE(name);
        const std::string target = out.file(name);
        out.write(name + ".tmp", whole.substr(0, 1000));
        // The validator follows the state as a line of its own. It equals the tag the server
        // sends, so the file counts as unchanged and nothing but the Content-Range can reveal the
        // wrong bytes.
        out.write(name + ".tmp.digest", md5StateOf(file, 1000) + "\"v1\"\n");
        const auto first = run(liar.url("/" + name), target, {}, name);
        EXPECT_FALSE(first.fileSuccess);
        EXPECT_EQ(first.code, -3);
        EXPECT_EQ(first.internal, 33);
        // Only the beginning is compared, so the text may go on with details of the range.
        EXPECT_EQ(first.text.rfind("Requested range was not delivered by the server", 0), 0u) << first.text;
        EXPECT_FALSE(fileExists(target));
        EXPECT_FALSE(fileExists(target + ".tmp"));
        EXPECT_FALSE(fileExists(target + ".tmp.digest"));

        // Put in nginx's folder under the same name, so the second try goes to an honest server
        // but to the same target.
        www.write(name, whole);
        EXPECT_TRUE(run(nginx.url("/" + name), target, md5, name + " again").fileSuccess);
        EXPECT_EQ(readFileBytes(target) == whole, true);
    }
}

// The kept bytes keep the server's date when its tag cannot name them: a weak one, one past
// the length a header may carry back, or one with a control character. Without it the resume
// would go unvalidated, and a changed file would come back as the old head and the new tail.
TEST_F(DownloaderResumeTest, KeptBytesFallBackToTheDateWhenTheTagCannotGoBack)
{
    // Announces 100000 bytes, sends 1000 and closes, so each task breaks off and saves its side
    // files. The date is the same in each answer; only the tag changes with the path.
    PythonServer cut("import http.server\n"
                     "tags = {'/weak.bin': 'W/\"w1\"', '/long.bin': '\"' + 'e' * 300 + '\"',\n"
                     "        '/ctl.bin': '\"a\\x01b\"', '/strong.bin': '\"s1\"'}\n"
                     "class H(http.server.BaseHTTPRequestHandler):\n"
                     "    protocol_version = 'HTTP/1.1'\n"
                     "    def log_message(self, *a): pass\n"
                     "    def do_GET(self):\n"
                     "        self.send_response(200)\n"
                     "        self.send_header('ETag', tags[self.path])\n"
                     "        self.send_header('Last-Modified', 'Mon, 01 Jan 2001 00:00:00 GMT')\n"
                     "        self.send_header('Content-Length', '100000')\n"
                     "        self.end_headers()\n"
                     "        self.wfile.write(b'x' * 1000); self.wfile.flush()\n"
                     "        self.close_connection = True\n"
                     "srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
                     "print(srv.server_address[1], flush=True)\n"
                     "srv.serve_forever()\n");
    ASSERT_NE(cut.port, 0);
    struct Case
    {
        std::string name;
        std::string kept;
    };
    // The expected rest of the digest file after the state. If-Range demands a strong validator,
    // so W/"w1" cannot serve, nor can the tag of 302 characters or the one with the byte 1.
    // "strong.bin" shows that a usable tag is preferred to the date.
    const Case cases[] = {
        {"weak.bin", "Mon, 01 Jan 2001 00:00:00 GMT\n"},
        {"long.bin", "Mon, 01 Jan 2001 00:00:00 GMT\n"},
        {"ctl.bin", "Mon, 01 Jan 2001 00:00:00 GMT\n"},
        {"strong.bin", "\"s1\"\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string target = out.file(c.name);
        const auto ended = run(cut.url("/" + c.name), target, {}, c.name);
        EXPECT_EQ(ended.internal, 18) << ended.text;
        EXPECT_EQ(readFileBytes(target + ".tmp").size(), 1000u);
        const std::string digest = readFileBytes(target + ".tmp.digest");
        // Makes sure the state is there, as substr would throw on a digest shorter than 92 bytes.
        ASSERT_GE(digest.size(), 92u);
        EXPECT_EQ(digest.substr(92), c.kept);
    }
}
