/*
 * Drives the resource manager through its start-up and its downloads against files served by a
 * local nginx, and checks the return values, messages, requests, stored files and log lines that
 * come out. The base fixture opens a file log, makes an empty cache folder the search path and
 * records what the init callback, the message hub and the animation sink receive. Time does not
 * pass by itself: a test asks for something, then steps frames until the expected message or file
 * appears. The derived fixture first brings the manager to readiness over an official and a dev
 * channel and drops the messages of that phase, so its tests count from zero. Reading the log
 * closes it, so that step comes after everything whose lines matter.
 */
#include "game/resources/VKResourceMgr.h"

#include "engine/base/FileLogger.h"
#include "engine/services/Downloader.h"
#include "game/resources/CloudUrlSigner.h"
#include "tests/game/resources/VKResourceMgrTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using vorn::test::resmgr::HubLog;
using vorn::test::resmgr::ServedTree;
using vorn::test::resmgr::SinkLog;
using vorn::test::resmgr::stepTicks;
using vorn::test::resmgr::stepUntil;

namespace
{

// Text that comes with code 0 when a start-up run ends in readiness. A repeated call on a ready
// manager also gives code 0 but an empty text, which lets a test tell the two apart.
constexpr const char* kReady = "init VKResourceMgr for dynamic download res ok!!!";

// Gives a test a new manager singleton wired to recorders that live in the fixture. The manager
// holds a pointer to the sink and a callback that captures the fixture, so it must be destroyed
// before these members go.
class VKResourceMgrTest : public vorn::test::ResourcesTest
{
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        // Held as a plain pointer that nothing here deletes. FileLogger::destroyGlobal ends the
        // log, either in logText or in TearDown.
        logger = new ax::FileLogger("zumo", {}, 10 << 20);
        logger->setLevelMask(15);
        logger->setSynchronous(true);
        cacheRoot = dir.file("cache/");
        files->createDirectories(cacheRoot);
        // As the game's scripts do: the cache before the shipped tree.
        files->setSearchPaths({cacheRoot});
        // The hub is a singleton, so messages left from an earlier test would be counted in this
        // one. They are dispatched first and the record is emptied afterwards; the other way round
        // they would land in the emptied record.
        for (int i = 0; i < 100; ++i)
            VKListenerHub::GetInstance()->Dispatch();
        hub.messages.clear();
        mgr = VKResourceMgr::GetInstance();
        // init() waits for this record to grow, so a test that destroys the manager and takes a
        // new one has to register the callback again, or the next start-up would seem never to
        // answer.
        mgr->SetInitCall([this](int32_t code, const std::string& message)
                         { inits.emplace_back(code, message); });
        mgr->SetAnimationSink(&sink);
    }
    void TearDown() override
    {
        // The manager goes while the log is open and while the sink and the callback's target
        // still exist.
        VKResourceMgr::DestroyInstance();
        // In a test that has called logText the log is already closed, and this is then a second
        // call.
        ax::FileLogger::destroyGlobal();
        ResourcesTest::TearDown();
    }
    // The file log's text so far; closes the log, so call it once, at the end.
    std::string logText()
    {
        // The path has to be asked for before the log is destroyed; the logger pointer must not be
        // used after that.
        const std::string path = logger->getCurrentFilePath();
        ax::FileLogger::destroyGlobal();
        return vorn::test::TempDir::read(path);
    }
    // Runs the start-up until the init callback speaks.
    bool init(const ServedTree& tree, int32_t devId, const std::string& officialBase = {})
    {
        // The count is taken before the call because the callback can come from inside
        // InitManifest, as it does on a ready manager. A true result says that the callback spoke,
        // not that the start-up succeeded: callers look at the last entry for the code.
        const size_t before = inits.size();
        // A non-empty officialBase replaces the tree's own address for the official channel, which
        // is how a test puts a proxy in front of it. The dev channel keeps its direct address.
        mgr->InitManifest(officialBase.empty() ? tree.base("off") : officialBase, tree.base("dev"), devId);
        return stepUntil([&] { return inits.size() > before; });
    }
    // Counts what was recorded since the last clear, so a message that is already there fulfils
    // the wait. To wait for a second one of the same name, clear the record first or compare the
    // count.
    bool stepUntilMessage(int32_t id, const std::string& name, int seconds = 30)
    {
        return stepUntil([&] { return hub.count(id, name) > 0; }, seconds);
    }
    // Overlapping matches count too, because the search goes on one character after the last
    // match: "aa" is found twice in "aaa".
    static size_t countOf(const std::string& text, const std::string& needle)
    {
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }

    ax::FileLogger* logger = nullptr;
    // Ends with a slash; tests append relative paths to it directly. Below it lie "official/" and
    // "dev_N/", where N is the dev id given to InitManifest.
    std::string cacheRoot;
    HubLog hub;
    SinkLog sink;
    VKResourceMgr* mgr = nullptr;
    // Code and text of the init callback calls in the order they came. Tests that check the number
    // of calls clear it first or start from an empty one.
    std::vector<std::pair<int32_t, std::string>> inits;
};

// Both stored version files equal the served ones, "7" and "d3", so two version requests are all
// the traffic a start-up needs. The project index says what exists in a channel, the cache index
// what has been downloaded.
TEST_F(VKResourceMgrTest, EqualVersionsBecomeReadyFromTheLocalIndexes)
{
    ServedTree tree;
    tree.serve("off", "7", {"data/a.json"}, {});
    tree.serve("dev", "d3", {"maps/m.map"}, {});
    // Dev id 5 selects the folder "dev_5". The files must be in place before init(), which
    // compares the versions and loads the indexes.
    ServedTree::runPython(
        ServedTree::versionScript(cacheRoot + "official/webres_version.manifest", "7") +
        ServedTree::versionScript(cacheRoot + "dev_5/webres_version.manifest", "d3") +
        ServedTree::indexScript(cacheRoot + "official/webres_project.bin", {"data/a.json", "data/b.json"}) +
        ServedTree::indexScript(cacheRoot + "official/webres_cache.bin", {"data/a.json"}) +
        ServedTree::indexScript(cacheRoot + "dev_5/webres_project.bin", {"maps/m.map"}));

    ASSERT_TRUE(init(tree, 5));
    EXPECT_EQ(inits.back(), std::make_pair(0, std::string(kReady)));
    EXPECT_TRUE(mgr->IsReadyForDynamicDownload());
    stepUntil([&] { return hub.count(ResourceMgrReady) == 1; });
    EXPECT_EQ(hub.count(ResourceMgrReady), 1u);
    // The number makes the call wait for two log lines, as a line can trail the answer it
    // describes. The two channels may be logged in either order, hence the sort.
    std::vector<std::string> log = tree.nginx.accessLog(2);
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"/dev/webres/webres_version.manifest|-|200",
                                             "/off/webres/webres_version.manifest|-|200"}));
    EXPECT_FALSE(files->isDirectoryExist(cacheRoot + "official/temp"));

    // The local indexes answer: a cached name at once, a listed one through a download.
    hub.messages.clear();
    // The answer comes from the cache index: data/a.json itself was never written to the cache
    // folder in this test.
    EXPECT_TRUE(mgr->DownloadJson("data/a.json"));
    EXPECT_FALSE(mgr->DownloadMap("maps/m.map"));
    // The result is not checked here; the counts below decide, and they also fail if the wait ran
    // out.
    stepUntil([&] { return hub.count(DownloadStarted) > 0; });
    EXPECT_EQ(hub.count(DownloadStarted, "data/a.json"), 0u);
    EXPECT_EQ(hub.count(DownloadStarted, "maps/m.map"), 1u);

    // Ready with the same three values: only the callback and the message.
    hub.messages.clear();
    mgr->InitManifest(tree.base("off"), tree.base("dev"), 5);
    // No frame is stepped before this check, so the callback must have come from inside
    // InitManifest. The hub message is queued and needs the dispatch below.
    EXPECT_EQ(inits.back(), std::make_pair(0, std::string()));
    VKListenerHub::GetInstance()->Dispatch();
    EXPECT_EQ(hub.count(ResourceMgrReady), 1u);
    // The count is still that of the first start-up, so the second call sent no version request.
    EXPECT_EQ(tree.requestsFor("webres_version", 2).size(), 2u);
}

// The official version goes from "7" to "8", and the dev channel has no stored version at all.
// Both therefore fetch their index, but a fetched index replaces the local one only if it can be
// read.
TEST_F(VKResourceMgrTest, ChangedVersionsFetchTheIndexes)
{
    ServedTree tree;
    tree.serve("off", "8", {"data/new.json"}, {{"data/new.json", 100}});
    tree.serve("dev", "d4", {}, {});
    // The dev server's new index does not read: the old local one stays in use.
    tree.www.write("dev/webres/webres_project.bin", "not an index");
    ServedTree::runPython(
        ServedTree::versionScript(cacheRoot + "official/webres_version.manifest", "7") +
        ServedTree::indexScript(cacheRoot + "official/webres_project.bin", {"data/old.json"}) +
        ServedTree::indexScript(cacheRoot + "dev_2/webres_project.bin", {"dev/old.png"}));

    ASSERT_TRUE(init(tree, 2));
    EXPECT_EQ(inits.back(), std::make_pair(0, std::string(kReady)));
    // Compared byte for byte: the stored index is the served file itself, not a rewritten one.
    const auto same = vorn::test::runCommand(
        "cmp " + vorn::test::shellQuote(tree.www.file("off/webres/webres_project.bin")) + " " +
        vorn::test::shellQuote(cacheRoot + "official/webres_project.bin"));
    EXPECT_EQ(same.status, 0) << same.output;
    EXPECT_EQ(tree.requestsFor("/off/webres/webres_project.bin", 1).size(), 1u);
    EXPECT_EQ(tree.requestsFor("/dev/webres/webres_project.bin", 1).size(), 1u);
    // The version file has to follow the new index into the cache. With the old "7" still there,
    // the next start-up would find a difference again and fetch the index once more.
    EXPECT_NE(vorn::test::TempDir::read(cacheRoot + "official/webres_version.manifest").find("\"8\""),
              std::string::npos);
    EXPECT_FALSE(files->isDirectoryExist(cacheRoot + "official/temp"));
    EXPECT_FALSE(files->isDirectoryExist(cacheRoot + "dev_2/temp"));

    // The new official index lists only the new name; the old dev index still lists its own.
    vorn::test::LogCapture capture;
    // False has two meanings here: the name is unknown, or its download has just begun. The
    // DownloadStarted messages and the log line below tell them apart.
    EXPECT_FALSE(mgr->DownloadData("data/old.json"));
    EXPECT_FALSE(mgr->DownloadData("data/new.json"));
    // No such asset is served, so this download cannot complete. Its start is enough to show that
    // the old dev index is in use.
    EXPECT_FALSE(mgr->DownloadTexture("dev/old.png"));
    stepUntil([&] { return hub.count(DownloadStarted) == 2; });
    EXPECT_EQ(hub.count(DownloadStarted, "data/new.json"), 1u);
    EXPECT_EQ(hub.count(DownloadStarted, "dev/old.png"), 1u);
    EXPECT_NE(logText().find("res data/old.json maybe is delete!"), std::string::npos);
}

// Start-up runs in steps, and a file that cannot be fetched ends it with one callback that names
// the step: code 3 for a version file, 4 for an index. No further request may follow and the
// manager must not become ready.
TEST_F(VKResourceMgrTest, AFailedStartUpFileStopsTheSequence)
{
    struct Case
    {
        // Path below the web root, removed after the tree has been served so that its request
        // fails.
        const char* missing;
        int32_t code;
        const char* text;
        // The requests up to the failed one.
        size_t requests;
    };
    // With dev id 0 the official files alone are requested, the version first and the index
    // second. Losing the version file stops the run after one request, losing the index after two.
    const Case cases[] = {
        {"off/webres/webres_version.manifest", 3, "download version file manifestOfficial failed", 1},
        {"off/webres/webres_project.bin", 4, "download manifest file manifestOfficial failed", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        inits.clear();
        ServedTree tree;
        tree.serve("off", "9", {"data/a.json"}, {});
        std::remove(tree.www.file(c.missing).c_str());
        // True although the start-up fails, since init() waits for any callback, not for a good
        // one.
        ASSERT_TRUE(init(tree, 0));
        EXPECT_EQ(inits.back(), std::make_pair(c.code, std::string(c.text)));
        // Nothing further, however many frames pass. The failed request's line may trail its
        // answer: waited for first.
        EXPECT_EQ(tree.nginx.accessLog(c.requests).size(), c.requests);
        // Thirty further frames would carry a retry or a next step if the manager had one planned;
        // the request count and the callback count must both stay as they are.
        stepTicks(30);
        EXPECT_EQ(tree.nginx.accessLog().size(), c.requests);
        EXPECT_EQ(inits.size(), 1u);
        EXPECT_FALSE(mgr->IsReadyForDynamicDownload());
        // The next case needs a manager without the state of this failure. The callback went with
        // the old instance and is registered again.
        VKResourceMgr::DestroyInstance();
        mgr = VKResourceMgr::GetInstance();
        mgr->SetInitCall([this](int32_t code, const std::string& message)
                         { inits.emplace_back(code, message); });
    }
    const std::string text = logText();
    EXPECT_NE(text.find("download version file manifestOfficial failed"), std::string::npos);
    EXPECT_NE(text.find("OnFileTaskError manifestOfficial errorCode=-3"), std::string::npos) << text;
}

// Both channels list the same map with different sizes, 300 and 200 bytes. Where a dev channel is
// in use its copy wins, so receiving the official bytes shows that id 0 switches that channel off.
TEST_F(VKResourceMgrTest, DevChannelZeroTouchesNothingOfTheDevChannel)
{
    ServedTree tree;
    tree.serve("off", "1", {"maps/both.map"}, {{"maps/both.map", 300}});
    tree.serve("dev", "1", {"maps/both.map"}, {{"maps/both.map", 200}});
    ASSERT_TRUE(init(tree, 0));
    ASSERT_TRUE(mgr->IsReadyForDynamicDownload());
    EXPECT_FALSE(mgr->DownloadMap("maps/both.map"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "maps/both.map"));
    EXPECT_TRUE(tree.requestsFor("/dev/").empty());
    EXPECT_EQ(vorn::test::TempDir::read(cacheRoot + "official/maps/both.map"),
              vorn::test::TempDir::read(tree.assetPath("off", "maps/both.map")));
    std::vector<std::string> devFiles;
    // "dev_0/" is the folder that id 0 would get if it were handled like the other ids.
    files->listFilesRecursively(cacheRoot + "dev_0/", &devFiles);
    EXPECT_TRUE(devFiles.empty());
}

// A second call with the same values, made while the first run is still fetching, joins that run.
// Four files are requested in total, a version and an index for each channel, and the callback
// speaks once.
TEST_F(VKResourceMgrTest, InitManifestAgainMidSequenceSharesTheRunningFiles)
{
    ServedTree tree;
    tree.serve("off", "5", {"data/a.json"}, {{"data/a.json", 10}});
    tree.serve("dev", "5", {}, {});
    vorn::test::LogCapture capture;
    // No frame is stepped between this call and the one in init(), so the first run is still
    // waiting for its version files.
    mgr->InitManifest(tree.base("off"), tree.base("dev"), 4);
    ASSERT_TRUE(init(tree, 4));
    EXPECT_EQ(inits, (std::vector<std::pair<int32_t, std::string>>{{0, kReady}}));
    EXPECT_EQ(tree.requestsFor("webres_version.manifest", 2).size(), 2u);
    EXPECT_EQ(tree.requestsFor("webres_project.bin", 2).size(), 2u);
    // This is what the downloader logs when a second task wants the same target file, which would
    // happen if the second call began its own downloads.
    EXPECT_FALSE(capture.contains("More than one download file task")) << capture.text();
    EXPECT_FALSE(mgr->DownloadJson("data/a.json"));
    EXPECT_TRUE(stepUntilMessage(Downloaded, "data/a.json"));
}

// The manager can become ready by another way while a start-up file is still arriving. When that
// file comes in at last, it must not restart the sequence, call back or request an index.
TEST_F(VKResourceMgrTest, ALateStartUpFileAfterReadinessIsIgnored)
{
    // The text goes into the server's configuration. At 30k, or 30,720 bytes a second, the version
    // file of a little over 45,000 bytes takes about one and a half seconds, which leaves time to
    // make the manager ready first.
    ServedTree tree("    location = /off/webres/webres_version.manifest { limit_rate 30k; }\n");
    tree.serve("off", "", {"data/a.json"}, {{"data/a.json", 10}});
    tree.serve("dev", "1", {}, {});
    // Replaces the version file that serve() put there. The padding makes it long while it stays
    // valid JSON with version "2".
    tree.www.write("off/webres/webres_version.manifest",
                   "{\"version\": \"2\", \"pad\": \"" + std::string(45000, 'p') + "\"}");
    mgr->InitManifest(tree.base("off"), tree.base("dev"), 0);
    // Made ready directly while the version file still arrives.
    ASSERT_TRUE(mgr->LoadLocalCacheManifest());
    // Whatever the direct load reported is dropped, so that an entry found later can come only
    // from the late file.
    inits.clear();
    // The downloader moves the file into place right before it reports.
    ASSERT_TRUE(
        stepUntil([&] { return files->isFileExist(cacheRoot + "official/temp/webres_version.manifest"); }));
    // Gives the downloader's report a few frames to reach the manager; without them an empty
    // record could just mean that nothing had been delivered yet.
    stepTicks(5);
    EXPECT_TRUE(inits.empty());
    EXPECT_TRUE(mgr->IsReadyForDynamicDownload());
    EXPECT_TRUE(tree.requestsFor("webres_project.bin").empty());
    EXPECT_EQ(hub.count(DownloadStarted), 0u);

    // Its file is no longer taken: a new start-up (another configuration) fetches it again.
    ASSERT_TRUE(init(tree, 1));
    EXPECT_EQ(inits.back(), std::make_pair(0, std::string(kReady)));
    EXPECT_EQ(tree.requestsFor("/off/webres/webres_version.manifest", 2).size(), 2u);
    EXPECT_FALSE(mgr->DownloadJson("data/a.json"));
    EXPECT_TRUE(stepUntilMessage(Downloaded, "data/a.json"));
}

// A ready manager over a served official and dev channel.
class VKResourceMgrDownloads : public VKResourceMgrTest
{
protected:
    // Serves both channels with version "2" and runs a start-up with dev id 3, so dev files land
    // in "dev_3/". The lists of names and the assets are independent: a name can be listed without
    // a file behind it, which is how tests get failing or refused downloads.
    void ready(ServedTree& tree, const std::vector<std::string>& official,
               const std::vector<std::pair<std::string, size_t>>& officialAssets,
               const std::vector<std::string>& dev = {},
               const std::vector<std::pair<std::string, size_t>>& devAssets = {},
               const std::string& officialBase = {})
    {
        tree.serve("off", "2", official, officialAssets);
        tree.serve("dev", "2", dev, devAssets);
        // A failed ASSERT in a helper leaves the helper but not the calling test, which then goes
        // on with a manager that is not ready.
        ASSERT_TRUE(init(tree, 3, officialBase));
        ASSERT_TRUE(mgr->IsReadyForDynamicDownload());
        // The readiness message arrives through a later dispatch. It is waited for before the
        // record is emptied, or it would turn up among the messages a test counts.
        stepUntil([&] { return hub.count(ResourceMgrReady) > 0; });
        hub.messages.clear();
    }
    static bool sameFile(const std::string& a, const std::string& b)
    {
        // cmp also ends with a non-zero status when one of the files is missing, so a download
        // that never arrived compares as different.
        return vorn::test::runCommand("cmp " + vorn::test::shellQuote(a) + " " + vorn::test::shellQuote(b))
                   .status == 0;
    }
};

// The name is listed in both channels, with 3,000 bytes in the official and 2,000 in the dev one,
// so the stored file shows which was used. File and cache index go to the folder of the channel
// that delivered.
TEST_F(VKResourceMgrDownloads, OneRequestPerNameAndTheDevChannelWins)
{
    ServedTree tree;
    ready(tree, {"maps/both.map", "data/x.json"}, {{"maps/both.map", 3000}, {"data/x.json", 10}},
          {"maps/both.map"}, {{"maps/both.map", 2000}});
    EXPECT_FALSE(mgr->DownloadMap("maps/both.map"));
    // Asked again while the first download runs: still false, but the count of starts below stays
    // at one.
    EXPECT_FALSE(mgr->DownloadMap("maps/both.map"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "maps/both.map"));
    EXPECT_EQ(hub.count(DownloadStarted, "maps/both.map"), 1u);
    EXPECT_EQ(hub.find(Downloaded, "maps/both.map")->kind, 4);
    EXPECT_TRUE(sameFile(cacheRoot + "dev_3/maps/both.map", tree.assetPath("dev", "maps/both.map")));
    EXPECT_FALSE(files->isFileExist(cacheRoot + "official/maps/both.map"));
    EXPECT_EQ(ServedTree::indexPaths(cacheRoot + "dev_3/webres_cache.bin"), "maps/both.map");
    // An official cache index appears only with the first official download.
    EXPECT_FALSE(files->isFileExist(cacheRoot + "official/webres_cache.bin"));
    EXPECT_EQ(tree.requestsFor("/dev/webres/assets/maps/both.map", 1),
              std::vector<std::string>{"/dev/webres/assets/maps/both.map|-|200"});

    // Cached now: true and silent. An official download goes to the official cache.
    hub.messages.clear();
    // Fetched as a map and now asked for as JSON: the cache goes by the name, not by the kind of
    // the request.
    EXPECT_TRUE(mgr->DownloadJson("maps/both.map"));
    EXPECT_FALSE(mgr->DownloadJson("data/x.json"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "data/x.json"));
    EXPECT_EQ(hub.count(DownloadStarted, "maps/both.map"), 0u);
    EXPECT_EQ(ServedTree::indexPaths(cacheRoot + "official/webres_cache.bin"), "data/x.json");
    EXPECT_EQ(ServedTree::indexPaths(cacheRoot + "dev_3/webres_cache.bin"), "maps/both.map");
    EXPECT_TRUE(mgr->QuickChek("data/x.json"));
    EXPECT_TRUE(mgr->QuickChek("maps/both.map"));
}

// A resource name is a file name, not a URL: its segments are percent-encoded in the request
// and the file keeps its name in the cache.
TEST_F(VKResourceMgrDownloads, NamesThatAreNoUrlsArriveUnderTheirOwnNames)
{
    ServedTree tree;
    ready(tree, {"maps/my map.map", "data/100%.json"}, {{"maps/my map.map", 300}, {"data/100%.json", 10}});
    EXPECT_FALSE(mgr->DownloadMap("maps/my map.map"));
    EXPECT_FALSE(mgr->DownloadJson("data/100%.json"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "maps/my map.map"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "data/100%.json"));
    EXPECT_TRUE(sameFile(cacheRoot + "official/maps/my map.map", tree.assetPath("off", "maps/my map.map")));
    EXPECT_TRUE(sameFile(cacheRoot + "official/data/100%.json", tree.assetPath("off", "data/100%.json")));
    EXPECT_EQ(tree.requestsFor("/off/webres/assets/maps/my%20map.map", 1),
              std::vector<std::string>{"/off/webres/assets/maps/my%20map.map|-|200"});
    // The percent sign has to be encoded as well, or the server would read it as the start of an
    // escape: "100%" is sent as "100%25".
    EXPECT_EQ(tree.requestsFor("/off/webres/assets/data/100%25.json", 1),
              std::vector<std::string>{"/off/webres/assets/data/100%25.json|-|200"});
}

// A listed name that is another's partial download ("X.tmp" or "X.tmp.digest" beside "X") is
// refused with one line: its file would be taken for the kept bytes of X, which then resumes
// from it, and X's download would take it away.
TEST_F(VKResourceMgrDownloads, ANameThatIsAnotherNamesPartialDownloadIsRefused)
{
    vorn::test::LogCapture capture;
    ServedTree tree;
    // The first three names are related through "data/a.json". "data/b.tmp" has the same ending,
    // but "data/b" is not listed, so nothing can collide with it.
    ready(tree, {"data/a.json", "data/a.json.tmp", "data/a.json.tmp.digest", "data/b.tmp"},
          {{"data/a.json", 3000},
           {"data/a.json.tmp", 1000},
           {"data/a.json.tmp.digest", 100},
           {"data/b.tmp", 10}});
    EXPECT_FALSE(mgr->DownloadJson("data/a.json.tmp"));
    EXPECT_FALSE(mgr->DownloadJson("data/a.json.tmp.digest"));
    EXPECT_EQ(capture.count("VKResourceMgr: refused the resource name \"data/a.json.tmp\": it is the partial "
                            "download of \"data/a.json\""),
              1u)
        << capture.text();
    EXPECT_EQ(capture.count("VKResourceMgr: refused the resource name \"data/a.json.tmp.digest\": it is the "
                            "partial download of \"data/a.json\""),
              1u)
        << capture.text();
    // Refused, they never arrive (had they, a.json would resume from the first one's bytes).
    EXPECT_FALSE(stepUntil([&] { return hub.count(Downloaded, "data/a.json.tmp") > 0; }, 2));
    EXPECT_FALSE(mgr->DownloadJson("data/a.json"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "data/a.json"));
    // All 3,000 bytes are compared, so a transfer continued from another file's first 1,000 bytes
    // would show.
    EXPECT_TRUE(sameFile(cacheRoot + "official/data/a.json", tree.assetPath("off", "data/a.json")));
    // A name ending in the suffix with nothing listed under its stem is an ordinary file.
    EXPECT_FALSE(mgr->DownloadJson("data/b.tmp"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "data/b.tmp"));
    EXPECT_TRUE(sameFile(cacheRoot + "official/data/b.tmp", tree.assetPath("off", "data/b.tmp")));
}

// A name that neither index knows is answered with false by the whole table of operations, without
// a message or a request. They differ in whether they log it, which the table records for each.
TEST_F(VKResourceMgrDownloads, UnlistedNamesAnswerFalse)
{
    ServedTree tree;
    ready(tree, {"data/x.json"}, {});
    struct Case
    {
        const char* operation;
        // Lambdas without captures convert to plain function pointers, so operations with
        // different parameters fit one table; the scene object call gets a fixed kind of 103.
        bool (*call)(VKResourceMgr*, const std::string&);
        bool logs;
    };
    const Case cases[] = {
        {"DownloadTexture", [](VKResourceMgr* m, const std::string& n) { return m->DownloadTexture(n); },
         false},
        {"DownloadSceneObject",
         [](VKResourceMgr* m, const std::string& n) { return m->DownloadSceneObject(n, 103); }, false},
        {"DownloadPlistTexture",
         [](VKResourceMgr* m, const std::string& n) { return m->DownloadPlistTexture(n); }, true},
        {"DownloadMp3", [](VKResourceMgr* m, const std::string& n) { return m->DownloadMp3(n); }, true},
        {"DownloadTTF", [](VKResourceMgr* m, const std::string& n) { return m->DownloadTTF(n); }, true},
        {"DownloadMap", [](VKResourceMgr* m, const std::string& n) { return m->DownloadMap(n); }, true},
        {"DownloadTxt", [](VKResourceMgr* m, const std::string& n) { return m->DownloadTxt(n); }, true},
        {"DownloadJson", [](VKResourceMgr* m, const std::string& n) { return m->DownloadJson(n); }, true},
        {"DownloadZip", [](VKResourceMgr* m, const std::string& n) { return m->DownloadZip(n); }, true},
        {"DownloadData", [](VKResourceMgr* m, const std::string& n) { return m->DownloadData(n); }, true},
    };
    // The operation's own name becomes part of the resource name, such as "gone/DownloadMap", so a
    // log line can be traced to the call that wrote it.
    for (const Case& c : cases)
        EXPECT_FALSE(c.call(mgr, std::string("gone/") + c.operation)) << c.operation;
    // Returns true, and the checks below show that it leads to no message and no asset request.
    EXPECT_TRUE(mgr->TestDownLoad());
    stepTicks(10);
    EXPECT_TRUE(hub.messages.empty());
    // Read once for the whole table, because the call closes the log.
    const std::string text = logText();
    for (const Case& c : cases)
        EXPECT_EQ(text.find(std::string("res gone/") + c.operation + " maybe is delete!") !=
                      std::string::npos,
                  c.logs)
            << c.operation;
    EXPECT_TRUE(tree.requestsFor("/assets/").empty());
}

// At most fifty downloads are under way at a time. Of sixty requests ten wait, and a waiting one
// starts when a running one completes.
TEST_F(VKResourceMgrDownloads, FiftyRunAtOnceAndTheRestWait)
{
    std::vector<std::string> names;
    std::vector<std::pair<std::string, size_t>> assets;
    for (int i = 0; i < 60; ++i)
    {
        names.push_back("many/f" + std::to_string(i) + ".png");
        assets.emplace_back(names.back(), 500);
    }
    ServedTree tree;
    ready(tree, names, assets);
    for (const std::string& name : names)
        EXPECT_FALSE(mgr->DownloadTexture(name));
    // One dispatch without a frame: the starts were queued by the calls above, while no download
    // has had a chance to complete.
    VKListenerHub::GetInstance()->Dispatch();
    EXPECT_EQ(hub.count(DownloadStarted), 50u);
    EXPECT_EQ(hub.count(Downloaded), 0u);
    ASSERT_TRUE(stepUntil([&] { return hub.count(Downloaded) == 60; }));
    EXPECT_EQ(hub.count(DownloadStarted), 60u);
    // Each later start follows a completion.
    size_t started = 0;
    size_t done = 0;
    // Walks the messages in the order they came and keeps the bound: after 3 completions there can
    // be no more than 53 starts. The totals alone would not show a moment with too many.
    for (const HubLog::Message& m : hub.messages)
    {
        started += m.id == DownloadStarted ? 1 : 0;
        done += m.id == Downloaded ? 1 : 0;
        ASSERT_LE(started, 50 + done);
    }
    EXPECT_EQ(tree.requestsFor("/assets/many/", 60).size(), 60u);
}

// A request that keeps failing is tried ten times and reported with a single message. Afterwards
// its record is free, so the same name starts over with ten new attempts.
TEST_F(VKResourceMgrDownloads, AServerErrorIsTriedTenTimesThenReportedOnce)
{
    ServedTree tree("    location /off/webres/assets/fail/ { return 500; }\n");
    ready(tree, {"fail/x.bin", "fail/sheet.png", "ok/y.bin"}, {{"ok/y.bin", 10}});
    EXPECT_FALSE(mgr->DownloadData("fail/x.bin"));
    // True although nothing is there yet: for kind 105 the answer does not mean that the file
    // exists, and the sink is told the outcome instead.
    EXPECT_TRUE(mgr->DownloadSceneObject("fail/sheet.png", 105));
    ASSERT_TRUE(stepUntil([&] { return hub.count(DownloadFailed) == 2; }));
    EXPECT_EQ(tree.requestsFor("/assets/fail/x.bin", 10).size(), 10u);
    const HubLog::Message* failed = hub.find(DownloadFailed, "fail/x.bin");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->kind, 8);
    EXPECT_EQ(failed->code, -3);
    EXPECT_NE(failed->text.find("500"), std::string::npos) << failed->text;
    // Two downloads failed but the sink hears of one, the kind 105 request. The other was asked
    // for as data and is reported by message alone.
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].what, "failed");
    EXPECT_EQ(sink.calls[0].name, "fail/sheet.png");
    EXPECT_EQ(sink.calls[0].code, 4);

    // The records are free again: later downloads still run, and the name may be asked again.
    EXPECT_FALSE(mgr->DownloadData("ok/y.bin"));
    EXPECT_FALSE(mgr->DownloadData("fail/x.bin"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "ok/y.bin"));
    // The messages were not cleared, so the second failure of this name brings its count to two.
    ASSERT_TRUE(stepUntil([&] { return hub.count(DownloadFailed, "fail/x.bin") == 2; }));
    EXPECT_EQ(tree.requestsFor("/assets/fail/x.bin", 20).size(), 20u);
    const std::string text = logText();
    // Ten attempts contain nine retries. This name went through two rounds and has 18 lines; the
    // sheet went through one and has 9.
    EXPECT_EQ(countOf(text, "fail/x.bin download try again"), 18u);
    EXPECT_EQ(countOf(text, "fail/sheet.png download try again"), 9u);
    EXPECT_NE(text.find("OnFileTaskError fail/x.bin errorCode=-3 errorCodeInternal=22"), std::string::npos);
}

TEST_F(VKResourceMgrDownloads, ATaskTheDownloaderRefusesCountsAsAFailedAttempt)
{
    ServedTree tree;
    ready(tree, {"held/z.bin"}, {{"held/z.bin", 10}});
    // Another downloader's live task holds the temporary file's name, so every task of the
    // manager's for that file is refused without a callback.
    ax::network::Downloader other;
    bool holderEnded = false;
    other.onTaskError = [&](const ax::network::DownloadTask&, int, int, std::string_view)
    { holderEnded = true; };
    // Nothing is served at this address, so the holder's task ends in an error by itself and gives
    // the name back later in the test.
    std::shared_ptr<const ax::network::DownloadTask> holder = other.createDownloadFileTask(
        tree.base("off") + "nothing/here", cacheRoot + "official/held/z.bin", "holder");
    ASSERT_TRUE(holder);
    EXPECT_FALSE(mgr->DownloadData("held/z.bin"));
    ASSERT_TRUE(stepUntil([&] { return hub.count(DownloadFailed, "held/z.bin") == 1; }));
    const HubLog::Message* failed = hub.find(DownloadFailed, "held/z.bin");
    ASSERT_NE(failed, nullptr);
    // A different code from the -3 of a failed transfer: here the task was never accepted, and the
    // downloader's own complaint becomes the message text.
    EXPECT_EQ(failed->code, -4);
    EXPECT_NE(failed->text.find("More than one download file task write to same file:"), std::string::npos)
        << failed->text;
    EXPECT_TRUE(tree.requestsFor("/assets/held/").empty());

    // Once the name is free, the same request downloads.
    ASSERT_TRUE(stepUntil([&] { return holderEnded; }));
    holder.reset();
    EXPECT_FALSE(mgr->DownloadData("held/z.bin"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "held/z.bin"));
    // Nine retries from the ten refused attempts; the later request succeeds at its first attempt
    // and adds none.
    EXPECT_EQ(countOf(logText(), "held/z.bin download try again"), 9u);
}

// A resource name becomes part of a path in the cache, so names that climb out, are absolute, hold
// a backslash or begin with a drive are refused before a message or a request is made.
TEST_F(VKResourceMgrDownloads, NamesThatLeaveTheCacheAreRefused)
{
    ServedTree tree;
    tree.www.write("evil.png", "outside");
    tree.www.write("off/evil2.png", "outside");
    const std::vector<std::string> bad = {"../../evil.png", "a/../../../evil.png", "/abs/evil.png",
                                          "a\\b/evil.png",  "C:/evil.png",         "../evil2.png"};
    // The names are listed on purpose: an unlisted name would be answered with false anyway, and
    // the check of the name itself would not be reached.
    ready(tree, bad, {});
    vorn::test::LogCapture capture;
    for (const std::string& name : bad)
    {
        EXPECT_FALSE(mgr->DownloadMap(name)) << name;
        EXPECT_FALSE(mgr->DownloadSceneObject(name, 100)) << name;
    }
    EXPECT_FALSE(mgr->DownloadTexture(""));
    stepTicks(20);
    EXPECT_TRUE(hub.messages.empty());
    EXPECT_TRUE(tree.requestsFor("evil").empty());
    // These are the places the names would lead to from "cache/official/": "../../evil.png" goes
    // up two folders to beside the cache, and "../evil2.png" up one into the cache root.
    EXPECT_FALSE(files->isFileExist(dir.file("evil.png")));
    EXPECT_FALSE(files->isFileExist(cacheRoot + "evil.png"));
    EXPECT_FALSE(files->isFileExist(cacheRoot + "evil2.png"));
    const std::string text = logText();
    // Six names with two calls each, and one line for the empty name: 13 refusals in the log.
    EXPECT_EQ(countOf(text, "VKResourceMgr: refused the resource name"), 2 * bad.size() + 1);
    EXPECT_NE(text.find("VKResourceMgr: refused the resource name \"../../evil.png\""), std::string::npos);
}

// Unloading a name during its download drops the interest in it, not the transfer: the file is
// still stored, but no message is sent. Its slot is freed when the task ends.
TEST_F(VKResourceMgrDownloads, AnUnloadedNameEndsQuietlyAndFreesItsRecord)
{
    // Fifty detached downloads fill every slot; they must still leave when their tasks end.
    std::vector<std::string> names;
    std::vector<std::pair<std::string, size_t>> assets;
    for (int i = 0; i < 52; ++i)
    {
        names.push_back("maps/m" + std::to_string(i) + ".map");
        assets.emplace_back(names.back(), 2000);
    }
    ServedTree tree;
    ready(tree, names, assets);
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_FALSE(mgr->DownloadMap(names[i]));
        // Unloaded before a frame has passed, so the task is still under way and cannot be
        // finished on the spot.
        mgr->UnloadMap(names[i]);
    }
    // Asked again while its task runs: the record comes back, no second task.
    EXPECT_FALSE(mgr->DownloadMap(names[0]));
    // The fifty detached downloads hold all the slots, so this one can start only after one of
    // them has left.
    EXPECT_FALSE(mgr->DownloadMap(names[50]));
    ASSERT_TRUE(stepUntilMessage(Downloaded, names[50]));
    ASSERT_TRUE(stepUntilMessage(Downloaded, names[0]));
    for (int i = 1; i < 50; ++i)
        EXPECT_EQ(hub.count(Downloaded, names[i]), 0u) << names[i];
    // The bar ends the path in a log line, so the match covers the whole file name. One request
    // shows that the first task was taken up again.
    EXPECT_EQ(tree.requestsFor("/" + names[0] + "|", 1).size(), 1u);
    // Fifty first starts and the one of names[50]. Taking names[0] up again announces no new
    // start.
    EXPECT_EQ(hub.count(DownloadStarted), 51u);

    // Every slot is free again: a fresh request starts at once.
    ASSERT_TRUE(stepUntil([&] { return tree.requestsFor("/assets/maps/").size() == 51; }));
    hub.messages.clear();
    EXPECT_FALSE(mgr->DownloadMap(names[51]));
    ASSERT_TRUE(stepUntilMessage(Downloaded, names[51]));
    EXPECT_EQ(hub.count(DownloadStarted, names[51]), 1u);
    // The last of the detached names: its file arrives in the cache although it sent no Downloaded
    // message.
    EXPECT_TRUE(stepUntil([&] { return files->isFileExist(cacheRoot + "official/" + names[49]); }));
}

// The quick check accepts a name when a cache index lists it and its file exists, or when the file
// lies on the search paths. A positive answer is kept and survives the removal of the file; a
// negative one is worked out anew.
TEST_F(VKResourceMgrDownloads, QuickCheckRemembersOnlyWhatIsThere)
{
    ServedTree tree;
    // Written before ready(), because the start-up reads the cache indexes. Two names are listed
    // for the official channel, but only one of them gets a file below.
    ServedTree::runPython(ServedTree::indexScript(cacheRoot + "official/webres_cache.bin",
                                                  {"data/here.json", "data/gone.json"}) +
                          ServedTree::indexScript(cacheRoot + "dev_3/webres_cache.bin", {"data/dev.json"}));
    ready(tree, {}, {});
    dir.write("cache/official/data/here.json", "{}");
    dir.write("cache/dev_3/data/dev.json", "{}");
    // On the search paths, not in any index.
    dir.write("cache/npc_7777_1.png", "p");
    EXPECT_TRUE(mgr->QuickChek("data/here.json"));
    EXPECT_TRUE(mgr->QuickChek("data/dev.json"));
    EXPECT_TRUE(mgr->QuickChek("npc_7777_1.png"));
    EXPECT_FALSE(mgr->QuickChek("data/gone.json"));
    EXPECT_FALSE(mgr->QuickChek("data/none.json"));
    EXPECT_FALSE(mgr->QuickChek("npc_7777_2.png"));
    EXPECT_TRUE(mgr->CheckFileExist("npc_7777_1.png"));
    // Looks along the search paths alone. They hold the cache root but not its "official/" folder,
    // so a file the quick check finds there is not seen.
    EXPECT_FALSE(mgr->CheckFileExist("data/here.json"));
    // Positive answers are remembered, negative ones are not.
    files->removeFile(cacheRoot + "official/data/here.json");
    files->removeFile(cacheRoot + "npc_7777_1.png");
    dir.write("cache/official/data/gone.json", "{}");
    EXPECT_TRUE(mgr->QuickChek("data/here.json"));
    EXPECT_TRUE(mgr->QuickChek("npc_7777_1.png"));
    // Answered false above, while the file was missing; now that it exists the same question gives
    // true.
    EXPECT_TRUE(mgr->QuickChek("data/gone.json"));
}

// Scene objects of kind 105 report their arrival to the animation sink as well as to the hub. Two
// requests during one download must lead to a single call of the sink.
TEST_F(VKResourceMgrDownloads, AKindOneHundredFiveDownloadTellsTheSink)
{
    ServedTree tree;
    ready(tree, {"anim/a.png"}, {{"anim/a.png", 64}});
    EXPECT_TRUE(mgr->DownloadSceneObject("anim/a.png", 105));
    EXPECT_TRUE(mgr->DownloadSceneObject("anim/a.png", 105));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "anim/a.png"));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].what, "downloaded");
    // The sink gets 3 for a completed download, where a failed one gives 4.
    EXPECT_EQ(sink.calls[0].code, 3);
    EXPECT_EQ(hub.find(Downloaded, "anim/a.png")->kind, 105);
    EXPECT_TRUE(mgr->DownloadSceneObject("anim/a.png", 105));
}

// Attempts of one file as nginx saw them ("range|status"), once `expected` have been logged.
std::vector<std::string> attemptsOf(const ServedTree& tree, const std::string& name, size_t expected)
{
    std::vector<std::string> out;
    // A log line reads path, range and status with bars between. Cutting after the first bar turns
    // "/off/webres/assets/big/a.bin|-|200" into "-|200", where the dash stands for a request
    // without a range.
    for (const std::string& line : tree.requestsFor("/assets/" + name + "|", expected))
        out.push_back(line.substr(line.find('|') + 1));
    return out;
}

// The official channel runs through a proxy that breaks the first transfer off. The next attempt
// asks for the rest only, and the joined file must equal the served one.
TEST_F(VKResourceMgrDownloads, ACutTransferResumesWithARange)
{
    ServedTree tree;
    vorn::test::download::PythonServer proxy(
        vorn::test::resmgr::cuttingProxyScript(tree.nginx.port, "/assets/big/a.bin", 60000, 1));
    ASSERT_GT(proxy.port, 0);
    ready(tree, {"big/a.bin"}, {{"big/a.bin", 200000}}, {}, {}, proxy.url("/off/"));
    EXPECT_FALSE(mgr->DownloadData("big/a.bin"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "big/a.bin"));
    const std::vector<std::string> attempts = attemptsOf(tree, "big/a.bin", 2);
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0], "-|200");
    // The prefix alone is checked, because where the range begins depends on how many bytes were
    // kept before the cut. Status 206 shows that the server sent a part and not the whole file.
    EXPECT_EQ(attempts[1].substr(0, 6), "bytes=");
    EXPECT_EQ(attempts[1].substr(attempts[1].size() - 4), "|206");
    EXPECT_TRUE(sameFile(cacheRoot + "official/big/a.bin", tree.assetPath("off", "big/a.bin")));
    EXPECT_NE(logText().find("big/a.bin download try again"), std::string::npos);
}

// Six transfers of a byte a second hold every slot of the downloader. Each attempt is cut at
// its deadline and fails as a timeout through the retries; the slots serve the next downloads.
TEST_F(VKResourceMgrDownloads, ATransferPastItsDeadlineFailsAsATimeoutAndFreesItsSlot)
{
    ServedTree tree;
    vorn::test::download::PythonServer proxy(
        vorn::test::resmgr::tricklingProxyScript(tree.nginx.port, "/assets/slow/"));
    ASSERT_GT(proxy.port, 0);
    std::vector<std::string> slow;
    std::vector<std::pair<std::string, size_t>> assets = {{"fast/f.bin", 3000}, {"fast/g.bin", 3000}};
    for (int i = 0; i < 6; ++i)
    {
        slow.push_back("slow/s" + std::to_string(i) + ".bin");
        assets.emplace_back(slow.back(), 10000);
    }
    std::vector<std::string> listed = slow;
    listed.insert(listed.end(), {"fast/f.bin", "fast/g.bin"});
    ready(tree, listed, assets, {}, {}, proxy.url("/off/"));

    // 10,000 bytes in steps of 4,096: 5 s and 3 × 1 s, on a clock that moves with the frames.
    auto now = std::chrono::steady_clock::now();
    // The manager measures deadlines with this variable, which moves only where the loop below
    // advances it. The eight seconds of an attempt therefore cost far less real time.
    mgr->setDownloadClock([&] { return now; });
    DownloadDeadline deadline;
    deadline.base = std::chrono::seconds(5);
    deadline.perStep = std::chrono::seconds(1);
    deadline.stepBytes = 4096;
    mgr->setDownloadDeadline(deadline);
    // A step that is begun counts as a whole one: 10,000 bytes are 2.4 steps of 4,096, taken as 3,
    // which gives 5 + 3 = 8 seconds.
    EXPECT_EQ(deadline.forSize(10000), std::chrono::seconds(8));
    for (const std::string& name : slow)
        EXPECT_FALSE(mgr->DownloadData(name));
    // Asked for last, so it finds the slots taken and can complete only once a slow transfer has
    // been cut.
    EXPECT_FALSE(mgr->DownloadData("fast/f.bin"));
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    // Taken from the real clock, unlike the manager's time, so that the loop ends after a minute
    // even if the failures do not come.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (hub.count(DownloadFailed) < slow.size() && std::chrono::steady_clock::now() < until)
    {
        scheduler->update(0.1f);
        // A tenth of a second for each frame: a deadline of 8 seconds passes in about 80 frames,
        // and ten attempts in about 800.
        now += std::chrono::milliseconds(100);
        VKListenerHub::GetInstance()->Dispatch();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(hub.count(DownloadFailed), slow.size());
    EXPECT_EQ(hub.count(Downloaded, "fast/f.bin"), 1u);
    for (const std::string& name : slow)
    {
        const auto* failed = hub.find(DownloadFailed, name);
        ASSERT_NE(failed, nullptr) << name;
        EXPECT_EQ(failed->text, "timed out: the transfer passed its deadline");
        // Bytes that did arrive before the cut must not appear under the final name.
        EXPECT_FALSE(files->isFileExist(cacheRoot + "official/" + name));
    }
    // The slots are free: a later download goes through at once, the clock standing still.
    EXPECT_FALSE(mgr->DownloadData("fast/g.bin"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "fast/g.bin"));

    const std::string text = logText();
    for (const std::string& name : slow)
    {
        // Each attempt has its own deadline and its own line, so there are as many lines as
        // attempts, and one retry line fewer.
        EXPECT_EQ(
            countOf(text, "VKResourceMgr: download of \"" + name + "\" timed out: still running 8000 ms"),
            static_cast<size_t>(VKResourceMgr::kMaxAttempts))
            << name;
        EXPECT_EQ(countOf(text, name + " download try again"),
                  static_cast<size_t>(VKResourceMgr::kMaxAttempts - 1));
    }
}

// A partial file from an earlier run may belong to another version of the resource, so a first
// attempt does not build on it.
TEST_F(VKResourceMgrDownloads, BytesLeftByAnEarlierRunAreNotResumed)
{
    ServedTree tree;
    ready(tree, {"big/b.bin"}, {{"big/b.bin", 100000}});
    // A partial file of an older version, with its digest record, as a cut run leaves them.
    vorn::test::download::writeRandomFile(dir, "cache/official/big/b.bin.tmp", 40000);
    dir.write("cache/official/big/b.bin.tmp.digest", std::string(92, '\0'));
    EXPECT_FALSE(mgr->DownloadData("big/b.bin"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "big/b.bin"));
    // The single attempt carries no range, so the 40,000 bytes lying there were not used.
    EXPECT_EQ(attemptsOf(tree, "big/b.bin", 1), std::vector<std::string>{"-|200"});
    EXPECT_TRUE(sameFile(cacheRoot + "official/big/b.bin", tree.assetPath("off", "big/b.bin")));
    // The record beside the partial file has to go too, and must not remain next to the finished
    // download.
    EXPECT_FALSE(files->isFileExist(cacheRoot + "official/big/b.bin.tmp.digest"));
}

TEST_F(VKResourceMgrDownloads, AFileReplacedBetweenAttemptsIsFetchedWhole)
{
    struct Case
    {
        const char* what;
        size_t newSize;
    };
    // Longer or shorter than the cut: the resume carries the kept bytes' validator, and the
    // server, whose file changed, answers the range with the new file whole. That differs from
    // the size the first attempt announced, so it is fetched once more.
    const Case cases[] = {{"longer", 300000}, {"shorter", 10000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hub.messages.clear();
        ServedTree tree;
        // The replacement waits under its own name in the web root. The proxy script is given both
        // paths, so that the served file can change between the first attempt and the second.
        const std::string next = vorn::test::download::writeRandomFile(tree.www, "next.bin", c.newSize);
        const std::string served = tree.assetPath("off", "big/c.bin");
        vorn::test::download::PythonServer proxy(vorn::test::resmgr::cuttingProxyScript(
            tree.nginx.port, "/assets/big/c.bin", 60000, 1, next, served));
        ASSERT_GT(proxy.port, 0);
        ready(tree, {"big/c.bin"}, {{"big/c.bin", 200000}}, {}, {}, proxy.url("/off/"));
        EXPECT_FALSE(mgr->DownloadData("big/c.bin"));
        ASSERT_TRUE(stepUntilMessage(Downloaded, "big/c.bin"));
        // The three attempts are the cut one, the one with a range that is answered 200 with the
        // whole new file, and a last one without a range after the size did not match.
        const std::vector<std::string> attempts = attemptsOf(tree, "big/c.bin", 3);
        ASSERT_EQ(attempts.size(), 3u) << ::testing::PrintToString(attempts);
        EXPECT_EQ(attempts[0], "-|200");
        EXPECT_EQ(attempts[1].rfind("bytes=", 0), 0u) << attempts[1];
        EXPECT_EQ(attempts[1].substr(attempts[1].size() - 4), "|200") << attempts[1];
        EXPECT_EQ(attempts[2], "-|200");
        EXPECT_TRUE(sameFile(cacheRoot + "official/big/c.bin", served));
        EXPECT_EQ(hub.count(DownloadFailed), 0u);
        VKResourceMgr::DestroyInstance();
        mgr = VKResourceMgr::GetInstance();
        mgr->SetInitCall([this](int32_t code, const std::string& message)
                         { inits.emplace_back(code, message); });
        // The stored file and indexes of this case would answer the next one from the cache. They
        // are removed after the manager is destroyed, so that no instance is still using them.
        files->removeDirectory(cacheRoot);
        files->createDirectories(cacheRoot);
    }
    const std::string text = logText();
    // From the first case: the first attempt announced 200,000 bytes and the replacement has
    // 300,000. Read after the loop, because reading closes the log for both cases.
    EXPECT_NE(
        text.find("VKResourceMgr: download of \"big/c.bin\" rejected: the stored file has 300000 bytes, "
                  "the transfer announced 200000"),
        std::string::npos)
        << text;
}

// With a signer configured, the official requests carry a signature in their query. The server has
// to receive it, while the log shows the address without the query.
TEST_F(VKResourceMgrDownloads, SignedAddressesReachTheServerAndStayOutOfTheLog)
{
    // nginx compares a location with the decoded path, so this rule also catches the signed form,
    // in which the slashes are written as %2F.
    ServedTree tree("    location /off/webres/assets/fail/ { return 500; }\n");
    // The signer and the start-up below are given the same localhost base, so the official
    // addresses fall under this configuration.
    CloudUrlSigner::getInstance()->addConfig(
        {"aliyun", "AKIDresmgr", "SECRETresmgr", "bkt", tree.base("off", "localhost"), "cn-test"});
    ready(tree, {"data/s.json", "fail/s.json"}, {{"data/s.json", 700}}, {}, {},
          tree.base("off", "localhost"));
    EXPECT_FALSE(mgr->DownloadJson("data/s.json"));
    EXPECT_FALSE(mgr->DownloadJson("fail/s.json"));
    ASSERT_TRUE(stepUntilMessage(Downloaded, "data/s.json"));
    ASSERT_TRUE(stepUntilMessage(DownloadFailed, "fail/s.json"));
    EXPECT_TRUE(sameFile(cacheRoot + "official/data/s.json", tree.assetPath("off", "data/s.json")));
    // Searched for in its encoded form, since the whole path of a signed request, slashes
    // included, is one encoded key.
    const std::vector<std::string> lines = tree.requestsFor("data%2Fs.json", 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("/off%2Fwebres%2Fassets%2Fdata%2Fs.json?"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("x-oss-signature="), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("|200"), std::string::npos) << lines[0];

    const std::string text = logText();
    const std::string reqUrl = "reqUrl = http://localhost:" + std::to_string(tree.nginx.port) +
                               "/off%2Fwebres%2Fassets%2Ffail%2Fs.json \n";
    // One line for each of the ten failed attempts. The newline right after the path shows that
    // the query was left off and not merely shortened.
    EXPECT_EQ(countOf(text, reqUrl), 10u) << text;
    EXPECT_EQ(text.find("x-oss-"), std::string::npos);
    EXPECT_EQ(text.find("AKIDresmgr"), std::string::npos);
}

} // namespace
