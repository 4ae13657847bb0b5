/*
 * Runs hot updates of a small module against a local web server and checks the events, manifests
 * and files they leave. A typical test writes the server's tree and the package's manifest, makes
 * a manager with an event list, starts a check or an update and pumps the scheduler until an
 * awaited event code arrives. Downloads collect in the storage folder's `_temp` folder and reach
 * the storage folder in a final move, so a failed update is looked for in the first and a finished
 * one in the second. The kill tests run this same program as a child that gets its orders through
 * an environment variable, then make a manager over what the dead child left.
 */
#include "tests/game/resources/HotUpdateTestSupport.h"

#include "engine/base/FileUtils.h"
#include "engine/base/JobSystem.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

namespace vorn::test
{
namespace
{

using ax::extension::AssetsManagerEx;
using State = AssetsManagerEx::State;

// True once the update has told its end, done (8) or with failures (9); callers then read
// `events.back().code` to tell the two apart. A check that stops at code 1, 2 or 4 does not
// satisfy it, so tests that may stop there wait with sawCode as well or instead.
bool ended(const std::vector<UpdateEvent>& events)
{
    for (const UpdateEvent& event : events)
        if (event.code == 8 || event.code == 9)
            return true;
    // An empty list counts as not ended, so a test that clears its events before a retry waits for
    // a new end and not for the old one.
    return false;
}

// Each case serves one version, ships another and checks once. Code 3 with NEED_UPDATE or code 4
// with UP_TO_DATE is then the result of the comparison alone, since no update is started.
TEST_F(HotUpdateTest, ChecksCompareTheVersionsAsTheModuleKindSays)
{
    struct Case
    {
        const char* module;
        const char* local;
        const char* remote;
        int code;
        State state;
    };
    // The cases work in pairs. Equal versions update "m" but leave "devx" up to date, and a lower
    // remote version updates "dev" but not "m". "Dev" and "de" behave like "m" at the same lower
    // version, so the dev kind depends on the lower-case prefix "dev" in full.
    const Case cases[] = {
        {"m", "1.0.1", "1.0.1", 3, State::NEED_UPDATE}, // equal versions still update
        {"m", "1.0.1", "1.0.2", 3, State::NEED_UPDATE},   {"m", "1.0.2", "1.0.1", 4, State::UP_TO_DATE},
        {"dev", "1.0.2", "1.0.1", 3, State::NEED_UPDATE}, // dev: any difference, even lower
        {"devx", "1.0.1", "1.0.1", 4, State::UP_TO_DATE}, {"Dev", "1.0.2", "1.0.1", 4, State::UP_TO_DATE},
        {"de", "1.0.2", "1.0.1", 4, State::UP_TO_DATE},
    };
    // Numbers the storage folders, so that each case starts without a cached manifest from the one
    // before.
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module + std::string(" ") + c.local + " against " + c.remote);
        // `rfind` with position 0 can match at the start and nowhere else, which makes this a
        // prefix test: true for "dev" and "devx", false for "Dev" and "de".
        const bool dev = std::string(c.module).rfind("dev", 0) == 0;
        // The dev kinds share manifest names built on "mod_dev", whatever follows the prefix. For
        // "devx" the files are vk_mod_dev_project.manifest and vk_mod_dev_version.manifest, while
        // the manager is still made with the name "devx".
        const std::string name = dev ? "mod_dev" : c.module;
        writeTree(www, std::string("\"version\": \"") + c.remote + "\", \"manifestName\": \"vk_" + name +
                           "_project.manifest\", \"versionName\": \"vk_" + name + "_version.manifest\"");
        ship(name, c.local, "");
        std::vector<UpdateEvent> events;
        AssetsManagerEx* manager =
            makeManager(c.module, events, dir.file("store" + std::to_string(n++) + "/"));
        manager->checkUpdate();
        ASSERT_TRUE(pump([&] { return sawCode(events, c.code); }))
            << capture.text() << " state " << static_cast<int>(manager->getState()) << " events "
            << events.size();
        EXPECT_EQ(manager->getState(), c.state);
        // The whole list is compared, so a second milestone after the expected one fails the case
        // as well as a wrong one does.
        EXPECT_EQ(milestones(events), std::vector<int>{c.code});
        // The version file was the whole check.
        EXPECT_EQ(manager->getRemoteManifest()->getVersion(), c.remote);
        // The remote manifest knows its version but is not loaded: the project manifest, which
        // holds the assets, was not read for this answer.
        EXPECT_FALSE(manager->getRemoteManifest()->isLoaded());
    }
}

// No case serves a version file, so every check has to go on to the project manifest. What the
// server holds there decides the result: a readable manifest, none at all, or text that is not
// JSON.
TEST_F(HotUpdateTest, AMissingVersionFileIsSkippedAndManifestFailuresAreReported)
{
    struct Case
    {
        const char* name;
        const char* manifest; // the server's project manifest; null: none
        int code;
        State state;
    };
    // The two failures differ in the state they leave: a manifest that could not be fetched ends
    // in FAIL_TO_UPDATE, one that arrived but could not be parsed goes back to UNCHECKED.
    const Case cases[] = {
        {"project manifest decides", R"({"version": "2.0.0", "assets": {}})", 3, State::NEED_UPDATE},
        {"no project manifest", nullptr, 1, State::FAIL_TO_UPDATE},
        {"garbled project manifest", "{not json", 2, State::UNCHECKED},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The module name changes with the case, m0 to m2, because the server's folder is shared.
        // Under one name the second case would find the first case's project manifest and would
        // not be a missing one.
        const std::string mod = "m" + std::to_string(n);
        if (c.manifest)
            dir.write("www/vk_" + mod + "_project.manifest", c.manifest);
        ship(mod, "1.0.0", "");
        std::vector<UpdateEvent> events;
        AssetsManagerEx* manager = makeManager(mod, events, dir.file("store" + std::to_string(n++) + "/"));
        manager->checkUpdate();
        ASSERT_TRUE(pump([&] { return sawCode(events, c.code); }));
        EXPECT_EQ(manager->getState(), c.state);
        EXPECT_EQ(milestones(events), std::vector<int>{c.code});
        if (c.code == 1)
        {
            // The failed fetch is reported like a failed asset, under the reserved id "@manifest".
            // Listeners can therefore tell it from a real asset by the leading "@", as the
            // progress test further down does.
            const UpdateEvent& failure = events.back();
            EXPECT_EQ(failure.assetId, "@manifest");
            EXPECT_FALSE(failure.message.empty());
        }
        // The entry was cleared: a new check is taken.
        capture.clear();
        // The refusal would be logged during this call, as the next test shows, so the log can be
        // read straight away without pumping the scheduler.
        manager->checkUpdate();
        EXPECT_FALSE(capture.contains("updateEntry isn't NONE"));
    }
}

// Two managers with their own storage folders live side by side. The first shows that a check
// under way blocks both a second check and an update; both show that their events reach their own
// listener.
TEST_F(HotUpdateTest, AnEntryUnderWayRefusesTheNextAndListenersHearTheirOwnManager)
{
    serve("a", "1.0.1", "");
    serve("b", "1.0.1", "");
    ship("a", "1.0.0", "");
    ship("b", "1.0.0", "");
    std::vector<UpdateEvent> first, second;
    AssetsManagerEx* one = makeManager("a", first, dir.file("one/"));
    AssetsManagerEx* two = makeManager("b", second, dir.file("two/"));
    // The event name is what routes an event to its listeners, so two managers with one name would
    // hear each other. The names share a prefix and differ in what follows "0x".
    EXPECT_NE(one->getEventName(), two->getEventName());
    EXPECT_EQ(one->getEventName().rfind("__cc_assets_manager_0x", 0), 0u);

    one->checkUpdate();
    // Called before any scheduler step, so the first check cannot have ended yet. Both this call
    // and the update after it must be refused and must leave the running check alone.
    one->checkUpdate();
    one->update();
    EXPECT_TRUE(capture.contains("AssetsManagerEx::checkUpdate, updateEntry isn't NONE\n", 4));
    EXPECT_TRUE(capture.contains("AssetsManagerEx::update, updateEntry isn't NONE\n", 4));
    ASSERT_TRUE(pump([&] { return sawCode(first, 3); }));
    // Has to be looked at before the second manager starts its own check: until then, anything in
    // this list could have come from the first manager alone.
    EXPECT_TRUE(second.empty());
    for (const UpdateEvent& event : first)
        EXPECT_EQ(event.manager, one);
    two->checkUpdate();
    ASSERT_TRUE(pump([&] { return sawCode(second, 3); }));
    for (const UpdateEvent& event : second)
        EXPECT_EQ(event.manager, two);
}

// The package's side of the comparison with kServedAssets. "same" is equal on both sides,
// "changed" has another text there, and "gone" is missing there. Together with the two assets that
// exist on the server alone this gives three downloads, a number the next test expects in a
// message.
const char* const kShippedAssets = R"("same": {"path": "same.txt", "text": "s"},
    "changed": {"path": "changed.txt", "text": "old"}, "gone": {"path": "gone.txt", "text": "g"})";
// "zipped" is an archive with a file at two depths, so unpacking has to create the folders `z` and
// `z/deep`. "sub/added.txt" asks the same of a plain download.
const char* const kServedAssets = R"("same": {"path": "same.txt", "text": "s"},
    "changed": {"path": "changed.txt", "text": "new"},
    "added": {"path": "sub/added.txt", "text": "added bytes"},
    "zipped": {"path": "pack.zip", "zip": {"z/a.txt": "A", "z/deep/b.txt": "B"}})";

TEST_F(HotUpdateTest, AnUpdateFetchesWhatChangedAndMovesItIntoPlace)
{
    serve("m", "1.0.1", kServedAssets);
    ship("m", "1.0.0", kShippedAssets);
    // Put into storage before the update because "gone" is in the package's manifest and not in
    // the server's. The file must outlive the update, which shows that assets dropped from the
    // manifest are not deleted.
    dir.write("store/gone.txt", "kept");
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    manager->update();
    ASSERT_TRUE(pump([&] { return ended(events); }));

    EXPECT_EQ(events.back().code, 8);
    EXPECT_EQ(manager->getState(), State::UP_TO_DATE);
    // A set, because the order in which parallel downloads finish is not fixed.
    std::set<std::string> updated;
    for (const UpdateEvent& event : events)
        if (event.code == 6)
            updated.insert(event.assetId);
    EXPECT_EQ(updated, (std::set<std::string>{"changed", "added", "zipped"}));
    EXPECT_EQ(TempDir::read(dir.file("store/changed.txt")), "new");
    EXPECT_EQ(TempDir::read(dir.file("store/sub/added.txt")), "added bytes");
    // The zip was unpacked where it lay and then removed.
    EXPECT_EQ(listTree(dir.file("store/z")), "a.txt deep deep/b.txt");
    // Reads the entry names from the served archive itself, so that the unpacked tree is compared
    // with what was really in the zip.
    EXPECT_EQ(
        python("import zipfile, io, sys\nprint(' '.join(sorted(zipfile.ZipFile(io.BytesIO(open('www/assets/m/"
               "pack.zip', 'rb').read())).namelist())))"),
        "z/a.txt z/deep/b.txt");
    EXPECT_FALSE(files->isFileExist(dir.file("store/pack.zip")));
    EXPECT_FALSE(files->isDirectoryExist(dir.file("store/_temp/")));
    // Removed assets stay; unchanged ones were never fetched.
    EXPECT_EQ(TempDir::read(dir.file("store/gone.txt")), "kept");
    for (const std::string& line : nginx->accessLog())
        EXPECT_EQ(line.find("same.txt"), std::string::npos) << line;

    // The start message counts the three downloads; byte progress moves by whole percents.
    bool started = false;
    // Starts below zero so that a first report of 0 percent passes the strict comparison.
    int lastWhole = -1;
    for (const UpdateEvent& event : events)
    {
        started |= event.message == "Start to update 3 files from remote package.";
        // Code 5 also reports manifest transfers and steps of the move. Ids that are empty or
        // begin with "@" are left out, so that the rising sequence is that of the asset downloads
        // alone.
        if (event.code == 5 && !event.assetId.empty() && event.assetId[0] != '@')
        {
            // Strictly greater after cutting to a whole number: reports of 12.2 and then 12.9
            // would fail, since both are 12. This holds listeners to about a hundred progress
            // events, however many pieces the transfers arrive in.
            EXPECT_GT(static_cast<int>(event.percent), lastWhole);
            lastWhole = static_cast<int>(event.percent);
        }
    }
    EXPECT_TRUE(started);

    // The new manifest is local, cached, and its folder searched first.
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0.1");
    // The remote manifest has become the local one, so callers must expect null here after a
    // finished update.
    EXPECT_EQ(manager->getRemoteManifest(), nullptr);
    EXPECT_TRUE(files->isFileExist(dir.file("store/vk_m_project.manifest")));
    EXPECT_EQ(files->getSearchPaths().front(), dir.file("store/"));
}

// A name looked up before the update finds the updated file after it: the move puts the file
// where the search paths look first, and what FileUtils remembered of the old place goes.
TEST_F(HotUpdateTest, NamesLookedUpBeforeTheUpdateFindTheUpdatedFiles)
{
    serve("m", "1.0.1", kServedAssets);
    ship("m", "1.0.0", kShippedAssets);
    dir.write("changed.txt", "old");
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    // More than a precondition: this lookup makes FileUtils remember the package's place for the
    // name. Without it the lookup after the update would pass even if the remembered path were
    // kept.
    ASSERT_EQ(files->fullPathForFilename("changed.txt"), dir.file("changed.txt"));
    manager->update();
    ASSERT_TRUE(pump([&] { return ended(events); }));

    ASSERT_EQ(events.back().code, 8);
    // The same short name now resolves to the storage folder, and the next line reads through it,
    // so both the path and the content seen by a game that asks by name are new.
    EXPECT_EQ(files->fullPathForFilename("changed.txt"), dir.file("store/changed.txt"));
    EXPECT_EQ(files->getStringFromFile("changed.txt"), "new");
}

// The temporary manifest is saved on the job workers as downloads finish. Held there, the save
// keeps the update from its end: nothing may write into the temporary folder once it is moved
// and removed.
TEST_F(HotUpdateTest, TheEndWaitsForAManifestSaveStillOnAWorker)
{
    serve("m", "1.0.1", R"("a": {"path": "a.txt", "text": "A"}, "b": {"path": "b.txt", "text": "B"},
        "c": {"path": "c.txt", "text": "C"})");
    ship("m", "1.0.0", "");
    ax::JobSystem* jobs = ax::Director::getInstance()->getJobSystem();
    ASSERT_NE(jobs, nullptr);

    // Every worker busy until released, so a save queued now waits.
    struct Hold
    {
        // One mutex guards both `busy` and `released`, and one condition variable serves both
        // directions: workers tell the test that they are occupied, and the test tells them to go
        // on.
        std::mutex mutex;
        std::condition_variable changed;
        int busy = 0;
        bool released = false;
        // The flag is set under the mutex, so a worker that has just found it false cannot miss
        // the notification before it begins to wait.
        void release()
        {
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
        ~Hold() { release(); }
    };
    // Shared, because each job captures a copy of the pointer: the mutex and the condition
    // variable must exist until the last worker has left its wait, which may be after the test has
    // let go of them.
    auto hold = std::make_shared<Hold>();
    // One blocking job for each worker. A job does not return before the release, so no worker can
    // take two of them, and with as many jobs as workers none stays free.
    const int workers = jobs->getWorkerCount();
    for (int i = 0; i < workers; ++i)
        ASSERT_TRUE(jobs->enqueue(
            [hold]
            {
                std::unique_lock lock(hold->mutex);
                ++hold->busy;
                // Has to wake all: the test and the workers wait on the same condition variable,
                // and a single notification could go to another worker, which would go back to
                // sleep while the test kept waiting.
                hold->changed.notify_all();
                hold->changed.wait(lock, [&] { return hold->released; });
            }));
    {
        std::unique_lock lock(hold->mutex);
        // The update may start only when every worker is known to be blocked. If one were still on
        // its way to its job, it could run the manifest save first and the test would show
        // nothing.
        ASSERT_TRUE(
            hold->changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold->busy == workers; }));
    }

    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    manager->update();
    // Three files are in, which is all of them: from here the held save is what stands between the
    // update and its move.
    ASSERT_TRUE(pump([&] { return countCode(events, 6) == 3; }));
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    // Sixty steps of a sixtieth make one second of scheduler time, in which an update that did not
    // wait would have begun its move.
    for (int frame = 0; frame < 60; ++frame)
        scheduler->update(1.0f / 60);
    // Neither the start of the move nor an end may have been told, and the file checked below must
    // still lie in the temporary folder.
    EXPECT_FALSE(sawCode(events, 11));
    EXPECT_FALSE(ended(events));
    EXPECT_TRUE(files->isFileExist(dir.file("store/_temp/a.txt")));

    hold->release();
    ASSERT_TRUE(pump([&] { return ended(events); }));
    // The full order of an update with a version file: code 3 from the version file, code 3 again
    // from the project manifest, one code 6 for each of the three files, the start of the move
    // (11) and the end (8).
    EXPECT_EQ(milestones(events), (std::vector<int>{3, 3, 6, 6, 6, 11, 8}));
    EXPECT_EQ(manager->getState(), State::UP_TO_DATE);
    EXPECT_FALSE(files->isDirectoryExist(dir.file("store/_temp/")));
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(files->isFileExist(dir.file(std::string("store/") + name + ".txt"))) << name;
    EXPECT_TRUE(files->isFileExist(dir.file("store/vk_m_project.manifest")));
}

// One of two assets is missing on the server. The update ends as failed without moving the good
// one into place, keeps its entry, and a later retry fetches the rest and completes the same
// update.
TEST_F(HotUpdateTest, FailedAssetsEndThePhaseAndAreRetriedOnRequest)
{
    serve("m", "1.0.1",
          R"("ok": {"path": "ok.txt", "text": "fine"}, "late": {"path": "late.txt", "text": "later"})");
    ship("m", "1.0.0", "");
    // Removed after the manifest was written, so the manifest still lists the asset and its digest
    // while the request for it finds no file.
    files->removeFile(dir.file("www/assets/m/late.txt"));
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    manager->update();
    ASSERT_TRUE(pump([&] { return ended(events); }));
    EXPECT_EQ(events.back().code, 9);
    EXPECT_EQ(manager->getState(), State::FAIL_TO_UPDATE);
    ASSERT_EQ(countCode(events, 7), 1u);
    for (const UpdateEvent& event : events)
    {
        if (event.code == 7)
        {
            EXPECT_EQ(event.assetId, "late");
        }
    }

    // update in the failed state with a loaded manifest does nothing and keeps its entry.
    manager->update();
    // Cleared after the update call, so that the message looked for below comes from the check
    // that follows. Its refusal is the proof that the failed update still holds the entry.
    capture.clear();
    manager->checkUpdate();
    EXPECT_TRUE(capture.contains("AssetsManagerEx::checkUpdate, updateEntry isn't NONE\n"));

    dir.write("www/assets/m/late.txt", "later");
    // The list still ends with code 9 from the first round. Without clearing it the wait below
    // would be over at once, before the retry had done anything.
    events.clear();
    manager->downloadFailedAssets();
    ASSERT_TRUE(pump([&] { return ended(events); }));
    EXPECT_EQ(events.back().code, 8);
    EXPECT_EQ(TempDir::read(dir.file("store/late.txt")), "later");
    // The file was downloaded in the first round but reaches the storage folder with the move that
    // ends the retry.
    EXPECT_EQ(TempDir::read(dir.file("store/ok.txt")), "fine");
}

// "bad" declares 32 hex digits that do not match its bytes and must fail. "free" declares "build
// 7", which has not the form of an MD5 digest, so nothing is compared and the file is accepted.
TEST_F(HotUpdateTest, AnAssetWhoseDigestDiffersFailsAloneAndOtherTextDownloadsUnchecked)
{
    serve("m", "1.0.1",
          R"("good": {"path": "good.txt", "text": "good"},
             "bad": {"path": "bad.txt", "text": "bad", "md5": "0123456789ABCDEF0123456789abcdef"},
             "free": {"path": "free.txt", "text": "free", "md5": "build 7"})");
    ship("m", "1.0.0", "");
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    manager->update();
    ASSERT_TRUE(pump([&] { return ended(events); }));
    EXPECT_EQ(events.back().code, 9);
    std::vector<std::string> failed;
    for (const UpdateEvent& event : events)
        if (event.code == 7)
            failed.push_back(event.assetId);
    EXPECT_EQ(failed, std::vector<std::string>{"bad"});
    // One failure keeps the move from starting, so the accepted files are still in the temporary
    // folder, where a retry or the next start can use them.
    EXPECT_TRUE(files->isFileExist(dir.file("store/_temp/good.txt")));
    EXPECT_TRUE(files->isFileExist(dir.file("store/_temp/free.txt")));
    // Neither the wrong bytes nor their partial file are kept.
    EXPECT_FALSE(files->isFileExist(dir.file("store/_temp/bad.txt")));
    EXPECT_FALSE(files->isFileExist(dir.file("store/_temp/bad.txt.tmp")));
}

// The first manager is dropped after at least three of six downloads, and a second one over the
// same storage must continue from the temporary manifest. The two share nothing but the files on
// disk.
TEST_F(HotUpdateTest, AnInterruptedUpdateResumesWithWhatIsNotDone)
{
    std::string assets;
    // Each file is 2000 times one letter, from "a" for f0 to "f" for f5, so that contents and
    // digests differ.
    for (int i = 0; i < 6; ++i)
        assets += std::string(i ? ", " : "") + "\"f" + std::to_string(i) + "\": {\"path\": \"f" +
                  std::to_string(i) + ".txt\", \"text\": \"" + std::string(2000, static_cast<char>('a' + i)) +
                  "\"}";
    serve("m", "1.0.1", assets);
    ship("m", "1.0.0", "");
    {
        std::vector<UpdateEvent> events;
        auto* manager = AssetsManagerEx::create("m", base, storage);
        manager->retain();
        listen(manager, events);
        // One task at a time, so that the third finished file leaves others that have not been
        // fetched. With more tasks all six could be in before the manager is dropped.
        manager->setMaxConcurrentTask(1);
        manager->update();
        ASSERT_TRUE(pump([&] { return countCode(events, 6) >= 3; }));
        // The listener writes into `events`, which ends with this block, so it has to be out of
        // the dispatcher before that. It is also taken off the fixture's list, so that it is not
        // handled there a second time.
        ax::Director::getInstance()->getEventDispatcher()->removeEventListener(listeners.back());
        listeners.pop_back();
        manager->release();
        drainPool();
        // Whatever was still under way finds the manager gone.
        for (int i = 0; i < 30; ++i)
            ax::Director::getInstance()->getScheduler()->update(1.0f / 60);
    }
    // Reads the number of open assets from the saved manifest instead of assuming three: state 2
    // marks a finished download, and how many are recorded as such depends on timing and on the
    // last save.
    const std::string pending =
        python("import json\nm = json.load(open('store/_temp/vk_m_project.manifest.temp'))\n"
               "print(sum(1 for a in m['assets'].values() if a.get('downloadState') != 2))");
    // Six open assets would mean that no progress had been saved and that the second run was a
    // fresh update, not a resumed one.
    ASSERT_LT(std::stoi(pending), 6);

    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    manager->update();
    ASSERT_TRUE(pump([&] { return ended(events); }));
    EXPECT_EQ(events.back().code, 8);
    // The count in the message must be the one read from the disk. With three finished assets
    // recorded it reads "3 files remains to be finished".
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [&](const UpdateEvent& e)
                            {
                                return e.message == "Resuming from previous unfinished update, " + pending +
                                                        " files remains to be finished.";
                            }));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(TempDir::read(dir.file("store/f" + std::to_string(i) + ".txt")).size(), 2000u);
}

// Shows the step size of the move through its progress: with 45 entries there must be exactly
// three steps, of 20, 20 and 5 entries.
TEST_F(HotUpdateTest, TheMoveTakesTwentyEntriesAStep)
{
    std::string assets;
    for (int i = 0; i < 43; ++i)
        assets += std::string(i ? ", " : "") + "\"a" + std::to_string(i) + "\": {\"path\": \"a" +
                  std::to_string(i) + ".txt\", \"text\": \"x\"}";
    serve("m", "1.0.1", assets);
    ship("m", "1.0.0", "");
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    manager->update();
    ASSERT_TRUE(pump([&] { return ended(events); }, 0.01f));
    // 43 assets, the version file and the project manifest: 45 entries.
    auto moving =
        std::find_if(events.begin(), events.end(), [](const UpdateEvent& e) { return e.code == 11; });
    ASSERT_NE(moving, events.end());
    // The start of the move resets the progress by file, which the downloads had brought up
    // before.
    EXPECT_EQ(moving->percentByFile, 0.0f);
    std::vector<float> steps;
    // Walks from the start of the move to the end event. Anything else than a progress event in
    // between fails, so the steps collected are those of the move alone.
    for (auto at = moving + 1; at != events.end(); ++at)
    {
        if (at->code == 8)
            break;
        EXPECT_EQ(at->code, 5);
        steps.push_back(at->percent);
    }
    ASSERT_EQ(steps.size(), 3u);
    // The percentages are the entries moved so far out of 45: 20 / 45 is 44.4, 40 / 45 is 88.9 and
    // 45 / 45 is 100.
    EXPECT_NEAR(steps[0], 44.4, 0.05);
    EXPECT_NEAR(steps[1], 88.9, 0.05);
    EXPECT_NEAR(steps[2], 100.0, 0.001);
    EXPECT_EQ(events.back().code, 8);
    for (int i = 0; i < 43; ++i)
        EXPECT_TRUE(files->isFileExist(dir.file("store/a" + std::to_string(i) + ".txt"))) << i;
    EXPECT_TRUE(files->isFileExist(dir.file("store/vk_m_version.manifest")));
}

// Covers the three ways an entry name can point outside: a leading "..", an absolute path, and a
// ".." hidden behind a folder. First decompress is called directly, then the same kind of archive
// comes in through an update.
TEST_F(HotUpdateTest, ZipEntriesThatLeaveTheirFolderFailTheExtraction)
{
    // From `slip0/inner` the first name would land in `slip0/x`. The third goes down into `a` and
    // up twice, so it lands one level above the archive's folder too, although it does not begin
    // with "..".
    const char* names[] = {"../x", "/abs", "a/../../x"};
    int n = 0;
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        const std::string folder = "slip" + std::to_string(n++);
        // "ok.txt" is written first, so extraction has already produced a file when it meets the
        // bad name. The zip lies one folder deep to leave room inside the test folder for an
        // escape to show up.
        python("import zipfile, os\nos.makedirs('" + folder +
               "/inner', exist_ok=True)\n"
               "with zipfile.ZipFile('" +
               folder +
               "/inner/p.zip', 'w') as z:\n"
               "    z.writestr('ok.txt', 'ok')\n    z.writestr(zipfile.ZipInfo('" +
               name + "'), 'escaped')\n");
        const std::string before = listTree(dir.path());
        EXPECT_FALSE(AssetsManagerEx::decompress(dir.file(folder + "/inner/p.zip")));
        // The entry before the bad one stays; nothing appeared anywhere else.
        EXPECT_EQ(listTree(dir.file(folder)), "inner inner/ok.txt inner/p.zip");
        std::string after = listTree(dir.path());
        // The listing separates its entries with spaces, so the one expected new file is cut out
        // together with the space before it. What remains must equal the listing taken before,
        // which catches a stray file at any place in the test folder.
        const std::string added = " " + folder + "/inner/ok.txt";
        ASSERT_NE(after.find(added), std::string::npos);
        after.erase(after.find(added), added.size());
        EXPECT_EQ(after, before);
        EXPECT_FALSE(files->isFileExist(dir.file(folder + "/x")));
        EXPECT_FALSE(files->isFileExist(dir.file("x")));
        EXPECT_FALSE(files->isFileExist("/abs"));
    }

    // Through a manager: the unzip error, then the asset's failure.
    python("import zipfile, os\nos.makedirs('www/assets/m', exist_ok=True)\n"
           "with zipfile.ZipFile('www/assets/m/p.zip', 'w') as z:\n    "
           "z.writestr(zipfile.ZipInfo('../../x'), 'e')\n");
    // Written with no assets at first; the script below then adds the hand-made archive as an
    // asset.
    writeTree(www, R"("version": "1.0.1", "manifestName": "vk_m_project.manifest", "assets": {})");
    // The digest and size are those of the real archive, so the download is accepted and the
    // failure can come from the extraction alone. The entry `../../x`, taken from `store/_temp`,
    // would land at the top of the test folder, where the check for "x" looks.
    python("import json, hashlib\np = 'www/vk_m_project.manifest'\nm = json.load(open(p))\n"
           "data = open('www/assets/m/p.zip', 'rb').read()\n"
           "m['assets'] = {'p': {'path': 'p.zip', 'compressed': True, 'md5': hashlib.md5(data).hexdigest(), "
           "'size': len(data)}}\njson.dump(m, open(p, 'w'))\n");
    ship("m", "1.0.0", "");
    const std::string before = listTree(dir.path());
    std::vector<UpdateEvent> events;
    makeManager("m", events)->update();
    ASSERT_TRUE(pump([&] { return ended(events); }));
    // No version file: the project manifest's check, then the unzip error and the asset's.
    EXPECT_EQ(milestones(events), (std::vector<int>{3, 10, 7, 9}));
    EXPECT_FALSE(files->isFileExist(dir.file("x")));
    // The archive that could not be unpacked is removed, so a later run cannot take it for a
    // finished download.
    EXPECT_FALSE(files->isFileExist(dir.file("store/_temp/p.zip")));
}

// An asset whose path leaves the storage folder, or names one of the update's own files, fails
// the whole update before anything is fetched: an error event names it, the installed version
// stays, and a retry of the failed downloads installs nothing.
TEST_F(HotUpdateTest, AssetPathsThatLeaveTheStorageFolderFailTheUpdate)
{
    // `why` is the end of the message that both the event and the log must carry, so each case
    // also pins down which of the rules refused the path.
    struct Case
    {
        const char* path;
        const char* why;
    };
    // Paths are judged after normalising: "./" and doubled slashes vanish, "d/.." cancels out, and
    // backslashes count as separators. "../m/fine.txt" is refused for going up at all, and "d/"
    // because it names no file. The ".tmp" paths clash with the partial file that "fine.txt" is
    // downloaded into.
    const Case cases[] = {
        {"../up.txt", "leaves the storage folder"},
        {"/tmp/abs.txt", "leaves the storage folder"},
        {"d/../../up.txt", "leaves the storage folder"},
        {"../m/fine.txt", "leaves the storage folder"},
        {"d/", "leaves the storage folder"},
        {"./vk_m_project.manifest", "names one of the update's own files"},
        {"vk_m_project.manifest.temp", "names one of the update's own files"},
        {".//vk_m_version.manifest", "names one of the update's own files"},
        {"vk_m_project.manifest.moving", "names one of the update's own files"},
        {"vk_m_project.manifest/x.txt", "names one of the update's own files"},
        {"d/../vk_m_project.manifest", "names one of the update's own files"},
        {"x.png.tmp.digest", "names one of the update's own files"},
        {"d/.new-0123456789ab.tmp", "names one of the update's own files"},
        {"d\\..\\..\\up.txt", "leaves the storage folder"},
        {"fine.txt.tmp", "is the partial download of asset fine"},
        {"./fine.txt.tmp", "is the partial download of asset fine"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // The cases share one storage folder, so what the last one left is removed before the next
        // manager is made.
        python("import shutil; shutil.rmtree('store', ignore_errors=True)");
        serve("m", "1.0.1", R"("fine": {"path": "fine.txt", "text": "f"})");
        // Adds the bad path to a manifest that already holds a good asset. The Python string is
        // raw, so the backslashes of a path reach the manifest as they are and are escaped once by
        // json.dump.
        python("import json\np = 'www/vk_m_project.manifest'\nm = json.load(open(p))\n"
               "m['assets']['bad'] = {'path': r" +
               pyText(c.path) + ", 'md5': '', 'size': 1}\njson.dump(m, open(p, 'w'))\n");
        ship("m", "1.0.0", "");
        // The server's log runs on through all cases, so its length now marks where this case's
        // requests begin.
        const size_t requestsBefore = nginx->accessLog().size();
        capture.clear();
        std::vector<UpdateEvent> events;
        AssetsManagerEx* manager = makeManager("m", events);
        manager->update();
        ASSERT_TRUE(pump([&] { return ended(events); }));
        EXPECT_EQ(events.back().code, 9);
        EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                                [&](const UpdateEvent& e)
                                {
                                    return e.code == 7 && e.assetId == "bad" &&
                                           e.message == "Asset refused: its path \"" + std::string(c.path) +
                                                            "\" " + c.why;
                                }));
        // Exactly one line for the refusal, so it is not logged again for the good asset that
        // fails with the update.
        EXPECT_EQ(capture.count("the update to 1.0.1 fails: asset bad is refused, its path \"" +
                                std::string(c.path) + "\" " + c.why),
                  1u)
            << capture.text();
        EXPECT_EQ(manager->getState(), State::FAIL_TO_UPDATE);
        // The refused asset was reported with code 7 like a failed download, yet it must not be
        // among those a retry fetches. Otherwise the retry could complete the update that was just
        // refused.
        manager->downloadFailedAssets();
        EXPECT_TRUE(capture.contains("downloadFailedAssets: no failed download to retry"));
        // Ten more frames, so that anything the retry might have started would have time to show
        // in the checks that follow.
        for (int i = 0; i < 10; ++i)
            ax::Director::getInstance()->getScheduler()->update(1.0f / 60);
        EXPECT_FALSE(sawCode(events, 8));
        EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0.0");
        EXPECT_FALSE(files->isFileExist(dir.file("store/vk_m_project.manifest")));
        EXPECT_FALSE(files->isFileExist(dir.file("store/fine.txt")));
        // Only the version file and the manifest were asked for.
        const std::vector<std::string> log = nginx->accessLog(requestsBefore + 2);
        // "fine.txt" is a valid asset, but it must not have been requested either: the paths are
        // all judged before the first download starts.
        for (size_t i = requestsBefore; i < log.size(); ++i)
            EXPECT_EQ(log[i].find("/assets/"), std::string::npos) << log[i];
    }
}

// Asset paths are file names, not URLs: each segment is percent-encoded in the request, the
// file keeps its name on disk, a path with ".." that stays inside lands at its normalised
// place, and a package URL with a query keeps it after the path.
TEST_F(HotUpdateTest, AssetNamesThatAreNoUrlsArriveUnderTheirOwnNames)
{
    struct Case
    {
        const char* path;    // in the manifest
        const char* stored;  // under the storage folder
        const char* request; // what the server is asked for, under /assets/m/
    };
    // "a%20b.png" is the telling case: its percent sign is part of the name, so the request
    // carries %2520 and the file must not arrive as "a b.png". The slash stays a separator, and
    // each UTF-8 byte beyond ASCII is encoded on its own.
    const Case cases[] = {
        {"my file.png", "my file.png", "my%20file.png"},
        {"100%.png", "100%.png", "100%25.png"},
        {"a%20b.png", "a%20b.png", "a%2520b.png"},
        {"q?x.png", "q?x.png", "q%3Fx.png"},
        {"h#x.png", "h#x.png", "h%23x.png"},
        {"d/../e.png", "e.png", "e.png"},
        {"./f//g h/./i.png", "f/g h/i.png", "f/g%20h/i.png"},
        {"\xc3\xa9t\xc3\xa9.png", "\xc3\xa9t\xc3\xa9.png", "%C3%A9t%C3%A9.png"},
    };
    std::string assets;
    // Each asset gets its own text, t0 to t7, so a file stored under another asset's name would be
    // noticed.
    for (size_t i = 0; i < std::size(cases); ++i)
        assets += std::string(i ? ", " : "") + "\"k" + std::to_string(i) + "\": {\"path\": \"" +
                  cases[i].path + "\", \"text\": \"t" + std::to_string(i) + "\"}";
    // The asset's path must go before the "?", as in `/assets/m/e.png?v=1`. The part from "#" on
    // is a fragment and does not belong in a request, so the lines looked for below have no
    // "#top".
    serve("m", "1.0.1", assets, ", \"packageUrl\": \"" + base + "/assets/m/?v=1#top\"");
    ship("m", "1.0.0", "");
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    manager->update();
    ASSERT_TRUE(pump([&] { return ended(events); }));
    EXPECT_EQ(events.back().code, 8) << capture.text();
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0.1");
    // Ten requests: the version file, the project manifest and the eight assets.
    const std::vector<std::string> log = nginx->accessLog(2 + std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(TempDir::read(dir.file(std::string("store/") + cases[i].stored)), "t" + std::to_string(i));
        // The path is compared as the server received it, with its escapes and the query, together
        // with the status 200.
        const std::string line = std::string("/assets/m/") + cases[i].request + "?v=1|-|200";
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    }
    EXPECT_EQ(listTree(dir.file("store")).find(".tmp"), std::string::npos) << listTree(dir.file("store"));
}

// A package URL that the server redirects: progress counts the files' own lengths, never the
// redirects' bodies, so it never passes 100 % and no asset is refused for its length.
TEST_F(HotUpdateTest, ARedirectedPackageUrlCountsTheFilesOwnLengths)
{
    serve("m", "1.0.1",
          "\"big\": {\"path\": \"big.txt\", \"text\": \"" + std::string(90000, 'b') +
              "\", \"size\": false}, \"small\": {\"path\": \"small.txt\", \"text\": \"s\"}",
          ", \"packageUrl\": \"" + base + "/moved/\"");
    ship("m", "1.0.0", "");
    // A second server over the same tree answers everything under /moved/ with a temporary
    // redirect to /assets/m/. The rate limit spreads the 90,000 bytes over about 0.3 seconds, so
    // that progress is reported while the file is arriving.
    download::NginxServer moving(www,
                                 "    location /moved/ { rewrite ^/moved/(.*)$ /assets/m/$1 redirect; }\n"
                                 "    location /assets/ { limit_rate 300k; }\n");
    ASSERT_NE(moving.port, 0);
    // The manifest names the fixture's server for the package; the redirect stays on it.
    python("import json\np = 'www/vk_m_project.manifest'\nm = json.load(open(p))\n"
           "m['packageUrl'] = m['packageUrl'].replace('" +
           base + "', '" + moving.url("") + "')\njson.dump(m, open(p, 'w'))\n");
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    manager->update();
    ASSERT_TRUE(pump([&] { return ended(events); }));
    EXPECT_EQ(events.back().code, 8) << capture.text();
    for (const UpdateEvent& event : events)
        EXPECT_LE(event.percent, 100.0f) << event.code << " " << event.assetId;
    EXPECT_FALSE(capture.contains("refused")) << capture.text();
    EXPECT_EQ(TempDir::read(dir.file("store/big.txt")).size(), 90000u);
    EXPECT_EQ(TempDir::read(dir.file("store/small.txt")), "s");
    bool redirected = false;
    // Proof that the download really went through the redirect: without a 302 for the big file the
    // progress checks above would have tested a plain transfer.
    for (const std::string& line : moving.accessLog())
        redirected |= line.rfind("/moved/big.txt|", 0) == 0 && line.ends_with("|302");
    EXPECT_TRUE(redirected);
}

// A transfer that announces more bytes than the manifest declares for its asset is cut at its
// first report, with one line: the asset fails and leaves nothing, the others arrive.
TEST_F(HotUpdateTest, ALengthPastTheDeclaredSizeIsRefusedAtOnce)
{
    serve("m", "1.0.1",
          R"("fine": {"path": "fine.txt", "text": "f"}, "big": {"path": "big.bin", "text": "b"})");
    // Replaces the served file with 8 MiB of random bytes and declares 1000. The digest is that of
    // the new bytes, so the length is the one thing that can get the asset refused.
    python("import json, hashlib, os\ndata = os.urandom(8 << 20)\nopen('www/assets/m/big.bin', "
           "'wb').write(data)\n"
           "p = 'www/vk_m_project.manifest'\nm = json.load(open(p))\n"
           "m['assets']['big'].update(md5=hashlib.md5(data).hexdigest(), size=1000)\njson.dump(m, open(p, "
           "'w'))\n");
    ship("m", "1.0.0", "");
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    manager->update();
    ASSERT_TRUE(pump([&] { return ended(events); }));
    EXPECT_EQ(events.back().code, 9);
    EXPECT_EQ(countCode(events, 7), 1u);
    // 8 << 20 is 8388608, the length the server announces. The line must appear once although the
    // transfer could report its progress many times.
    EXPECT_EQ(capture.count("AssetsManagerEx: asset big refused: the transfer announces 8388608 bytes, the "
                            "manifest declares 1000"),
              1u)
        << capture.text();
    EXPECT_EQ(TempDir::read(dir.file("store/_temp/fine.txt")), "f");
    EXPECT_FALSE(files->isFileExist(dir.file("store/_temp/big.bin")));
    // A retry starts afresh and is refused the same way.
    events.clear();
    manager->downloadFailedAssets();
    ASSERT_TRUE(pump([&] { return ended(events); }));
    EXPECT_EQ(events.back().code, 9);
    // The log was not cleared, so two lines are one from the first round and one from the retry.
    EXPECT_EQ(capture.count("AssetsManagerEx: asset big refused: the transfer announces"), 2u)
        << capture.text();
    EXPECT_FALSE(files->isFileExist(dir.file("store/_temp/big.bin")));
}

// A relative storage path is listed through the search paths, as full paths: the move cuts
// them against the folder as listed, not against the relative text.
TEST_F(HotUpdateTest, ARelativeStoragePathMovesIntoItsOwnFolder)
{
    serve("m", "1.0.1", R"("f": {"path": "d/f.txt", "text": "moved"})");
    ship("m", "1.0.0", "");
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
    // A relative storage path depends on the process's working directory, so the test moves into
    // its own folder for the length of the update.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    std::vector<UpdateEvent> events;
    makeManager("m", events, "store")->update();
    // The result is kept and not asserted here: a failed assertion leaves the test at once, and
    // the process would stay in the temporary folder for every test after it.
    const bool done = pump([&] { return ended(events); });
    ASSERT_EQ(::chdir(previous), 0);
    ASSERT_TRUE(done);
    EXPECT_EQ(events.back().code, 8);
    EXPECT_EQ(TempDir::read(dir.file("store/d/f.txt")), "moved");
}

// Making a manager is enough to set off these checks; no update is started. Each case lays out up
// to three manifests and looks at which version is local afterwards and which files were removed.
TEST_F(HotUpdateTest, TheCachedAndTemporaryManifestsAreCheckedWhenTheManagerIsMade)
{
    struct Case
    {
        const char* name;
        const char* shipped;   // the package's version; null: no manifest in the package
        const char* cached;    // the cache's manifest text
        const char* temporary; // the interrupted update's manifest text
        const char* version;   // the local version then
        bool storageKept;      // the file beside the cache is still there
        bool tempKept;         // the temporary folder is still there
    };
    // Follows the versions: a cache of 1.2.0 beats a package of 1.0.0 and is used, while a package
    // of 1.5.0 beats it and clears the whole storage, the interrupted update included. An
    // unreadable manifest costs less: the cache loses just that file, the temporary folder goes as
    // a whole.
    const Case cases[] = {
        {"no manifest anywhere", nullptr, nullptr, nullptr, "0.0.0.0", true, true},
        {"the cache wins over an older package", "1.0.0", R"({"version": "1.2.0"})",
         R"({"version": "1.3.0"})", "1.2.0", true, true},
        {"a newer package empties the storage", "1.5.0", R"({"version": "1.2.0"})", R"({"version": "1.3.0"})",
         "1.5.0", false, false},
        {"a garbled cache is dropped", "1.0.0", "{garbled", nullptr, "1.0.0", true, true},
        {"a garbled temporary manifest takes its folder", "1.0.0", nullptr, "{garbled", "1.0.0", true, false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string mod = "c" + std::to_string(n);
        const std::string store = dir.file("cache" + std::to_string(n++) + "/");
        if (c.shipped)
            ship(mod, c.shipped, "");
        // `dir.write` takes a path relative to the test folder, so the leading folder is cut off
        // the full path again. The two marker files show which folders were emptied, as no
        // manifest names them.
        dir.write(store.substr(dir.path().size()) + "beside.txt", "b");
        dir.write(store.substr(dir.path().size()) + "_temp/left.txt", "l");
        if (c.cached)
            dir.write(store.substr(dir.path().size()) + "vk_" + mod + "_project.manifest", c.cached);
        if (c.temporary)
            dir.write(store.substr(dir.path().size()) + "_temp/vk_" + mod + "_project.manifest.temp",
                      c.temporary);
        std::vector<UpdateEvent> events;
        AssetsManagerEx* manager = makeManager(mod, events, store);
        EXPECT_EQ(manager->getLocalManifest()->getVersion(), c.version);
        EXPECT_EQ(files->isFileExist(store + "beside.txt"), c.storageKept);
        EXPECT_EQ(files->isFileExist(store + "_temp/left.txt"), c.tempKept);
        const bool garbledCache = c.cached && std::string(c.cached) == "{garbled";
        // The cached manifest outlives the start when there was one, it could be parsed, and the
        // storage was not emptied. In the third case it is readable but goes with the storage, so
        // the expected value is false.
        EXPECT_EQ(files->isFileExist(store + "vk_" + mod + "_project.manifest"),
                  c.cached && !garbledCache && c.storageKept);
    }
}

// An unusable listener can still be created; it is checkAvailable that tells it apart, and the
// dispatcher that declines to register it. The second half covers what clones and events carry
// with them.
TEST_F(HotUpdateTest, ListenersNeedAManagerAndACallback)
{
    using ax::extension::EventAssetsManagerEx;
    using ax::extension::EventListenerAssetsManagerEx;
    ship("m", "1.0.0", "");
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    auto* orphan = EventListenerAssetsManagerEx::create(nullptr, [](EventAssetsManagerEx*) {});
    auto* silent = EventListenerAssetsManagerEx::create(manager, nullptr);
    ASSERT_NE(orphan, nullptr);
    ASSERT_NE(silent, nullptr);
    EXPECT_FALSE(orphan->checkAvailable());
    EXPECT_FALSE(silent->checkAvailable());
    ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithFixedPriority(silent, 1);
    EXPECT_FALSE(silent->isRegistered());

    auto* listener = static_cast<EventListenerAssetsManagerEx*>(listeners.back());
    // The clone must listen under the same id, the manager's event name, or it would be registered
    // without hearing anything from the manager.
    EventListenerAssetsManagerEx* copy = listener->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getListenerID(), listener->getListenerID());
    EXPECT_EQ(copy->getListenerID(), manager->getEventName());
    EXPECT_TRUE(copy->checkAvailable());

    std::string text = "asset";
    EventAssetsManagerEx event(manager->getEventName(), manager, EventAssetsManagerEx::EventCode::FileUpdated,
                               1, 2, text, text);
    // Changed after the event was built, to show that the event holds its own copies of both texts
    // and does not refer to the caller's string.
    text = "changed";
    EXPECT_EQ(event.getAssetId(), "asset");
    EXPECT_EQ(event.getMessage(), "asset");
}

TEST_F(HotUpdateTest, DroppingTheManagerAtAnyStepLeavesNothingCallingIt)
{
    serve("m", "1.0.1",
          R"("a": {"path": "a.txt", "text": "a"}, "z": {"path": "z.zip", "zip": {"in/z.txt": "z"}})");
    ship("m", "1.0.0", "");
    // Dropped as soon as the listener sees the code: during the check, a download, the
    // extraction and the move.
    for (int code : {3, 6, 10, 11, 5})
    {
        SCOPED_TRACE(code);
        // The storage is cleared for each code; otherwise a later round would find the assets
        // already there and might not reach its stage.
        python("import shutil; shutil.rmtree('store', ignore_errors=True)");
        std::vector<UpdateEvent> events;
        auto* manager = AssetsManagerEx::create("m", base, storage);
        manager->retain();
        bool dropped = false;
        auto* listener = ax::extension::EventListenerAssetsManagerEx::create(
            manager,
            [&](ax::extension::EventAssetsManagerEx* event)
            {
                // The flag keeps the release to one: code 6, for instance, arrives once for each
                // of the two assets, and a second release would give up a reference the test does
                // not hold.
                if (!dropped && static_cast<int>(event->getEventCode()) == code)
                {
                    dropped = true;
                    event->getAssetsManagerEx()->release();
                }
            });
        ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
        manager->update();
        pump([&] { return dropped; });
        dispatcher->removeEventListener(listener);
        // If the awaited code did not come, the reference taken by `retain` is still the test's to
        // give back.
        if (!dropped)
            manager->release();
        drainPool();
        // Lets downloads, jobs and scheduled calls that were under way finish. One that still
        // called the dropped manager would do it here, where the test runs into it.
        for (int i = 0; i < 60; ++i)
            ax::Director::getInstance()->getScheduler()->update(0.01f);
    }
}

// Two keys may share a path, but two tasks may not write one file at the same time. The second
// task is refused and its asset fails; in the retry it is alone, so it goes through and the update
// completes.
TEST_F(HotUpdateTest, TwoAssetKeysNamingOneFileFailOneAndTheRetryFetchesIt)
{
    serve("m", "1.0.1",
          R"("one": {"path": "same.txt", "text": "shared"}, "two": {"path": "same.txt", "text": "shared"},
             "other": {"path": "other.txt", "text": "o"})");
    ship("m", "1.0.0", "");
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    manager->update();
    ASSERT_TRUE(pump([&] { return ended(events); })) << capture.text();
    EXPECT_EQ(events.back().code, 9);
    EXPECT_EQ(manager->getState(), State::FAIL_TO_UPDATE);
    // One of the two keys is refused while the other's task writes the file.
    ASSERT_EQ(countCode(events, 7), 1u);
    const auto refused =
        std::find_if(events.begin(), events.end(), [](const UpdateEvent& e) { return e.code == 7; });
    // Which key comes first is not fixed, so either may be the one refused. The message must name
    // the file, because the key alone would not tell the cause.
    EXPECT_TRUE(refused->assetId == "one" || refused->assetId == "two") << refused->assetId;
    EXPECT_NE(refused->message.find("same.txt"), std::string::npos) << refused->message;
    EXPECT_EQ(capture.count("refused: More than one download file task write to same file:"), 1u);

    events.clear();
    manager->downloadFailedAssets();
    ASSERT_TRUE(pump([&] { return ended(events); })) << capture.text();
    EXPECT_EQ(events.back().code, 8);
    // Both keys have the same text and therefore the same digest, so the file satisfies both
    // whichever of them wrote it last.
    EXPECT_EQ(TempDir::read(dir.file("store/same.txt")), "shared");
    EXPECT_EQ(TempDir::read(dir.file("store/other.txt")), "o");
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0.1");
}

// Deflate packs 300 MB of zeros into about 300 KB: a package that would fill the disk.
TEST_F(HotUpdateTest, AZipThatUnpacksPastItsBoundFailsAndLeavesNothingOfItself)
{
    struct Case
    {
        const char* name;
        const char* entries; // Python: a list of (entry name, MiB of zeros)
    };
    // The same 300 MiB in two shapes: one entry too large by itself, and many entries that are
    // small alone. The second is caught only if the bound counts the bytes of the whole archive.
    const Case cases[] = {
        {"one entry of 300 MiB", "[('big.bin', 300)]"},
        {"300 entries of 1 MiB", "[('d/%d.bin' % i, 1) for i in range(300)]"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = "bomb" + std::to_string(n++) + "/";
        // Writes the zeros one MiB at a time, so the script does not need to hold an entry of 300
        // MiB in memory.
        python("import os, zipfile\nos.makedirs('" + folder +
               "', exist_ok=True)\n"
               "with zipfile.ZipFile('" +
               folder +
               "p.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:\n"
               "    for name, mib in " +
               c.entries +
               ":\n"
               "        with z.open(name, 'w') as out:\n"
               "            for _ in range(mib):\n"
               "                out.write(bytes(1 << 20))\n");
        const int64_t archive = files->getFileSize(dir.file(folder + "p.zip"));
        // Makes sure the archive really is small: 300 MiB out of less than 400 KiB is a ratio of
        // more than 750 to 1.
        ASSERT_LT(archive, 400 * 1024);
        capture.clear();
        EXPECT_FALSE(AssetsManagerEx::decompress(dir.file(folder + "p.zip")));
        // The zip itself is its caller's to remove; nothing it would have unpacked stays.
        EXPECT_EQ(listTree(dir.file(folder)), "p.zip");
        EXPECT_EQ(capture.count("package \"" + dir.file(folder + "p.zip") + "\" refused"), 1u)
            << capture.text();
    }
}

// The child half of AnUpdateKilledAtAnyMoveStepIsWhollyOneVersionAfterTheNextStart: it runs the
// update of the parent's tree and kills itself at the event named by VORN_HOT_UPDATE_KILL
// ("folder|base URL|code|count": the count-th event of that code; code 5 counts move steps only;
// a fifth field names an asset whose code 6 must have come first: the kill is then at the first
// event of the code past the count once that asset is in).
TEST(HotUpdateKillChild, UpdatesUntilItsKillPoint)
{
    // The variable is set by the parent's command line. In an ordinary run of all tests it is
    // missing, and the test skips itself.
    const char* spec = std::getenv("VORN_HOT_UPDATE_KILL");
    if (!spec)
        GTEST_SKIP()
            << "runs in the child process of AnUpdateKilledAtAnyMoveStepIsWhollyOneVersionAfterTheNextStart";
    std::stringstream fields(spec);
    std::string folder, url, code, count, after;
    std::getline(fields, folder, '|');
    std::getline(fields, url, '|');
    std::getline(fields, code, '|');
    std::getline(fields, count, '|');
    // With four fields there is nothing left to read and `after` stays empty, which means that the
    // kill waits for no particular asset.
    std::getline(fields, after, '|');
    const int killCode = std::stoi(code);
    const int killCount = std::stoi(count);

    // The FileUtils instance is made anew and pointed at the parent's folder, so that package,
    // storage and search paths are those the parent looks at after the kill.
    ax::FileUtils::destroyInstance();
    ax::FileUtils* files = ax::FileUtils::getInstance();
    files->setDefaultResourceRootPath(folder);
    files->setWritablePath(folder);
    files->setSearchPaths({});
    ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    auto* manager = AssetsManagerEx::create("m", url, folder + "store/");
    manager->retain();
    bool moving = false;
    int seen = 0;
    bool over = false;
    // True from the start when no asset was named, so the condition falls away in the kill test
    // below.
    bool afterSeen = after.empty();
    auto* listener = ax::extension::EventListenerAssetsManagerEx::create(
        manager,
        [&](ax::extension::EventAssetsManagerEx* event)
        {
            const int at = static_cast<int>(event->getEventCode());
            // Has to be set before the kill test: code 5 also reports download progress, and this
            // flag is what limits the count to the steps of the move.
            moving |= at == 11;
            over |= at == 8 || at == 9;
            afterSeen |= at == 6 && event->getAssetId() == after;
            // The order of the terms matters: `seen` grows only for events that qualify. With a
            // named asset the count may pass its target before that asset is in, hence ">=": for
            // "6|29|z" with z as the 31st file, the kill comes at 31. SIGKILL cannot be caught, so
            // no destructor or flush runs.
            if (at == killCode && (at != 5 || moving) && ++seen >= killCount && afterSeen)
                ::kill(::getpid(), SIGKILL);
        });
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    manager->update();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!over && std::chrono::steady_clock::now() < deadline)
    {
        ax::Director::getInstance()->getScheduler()->update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reached only when the kill did not come. The parent looks for "[  FAILED  ]" in the output,
    // so a kill point that was missed is not taken for a successful kill.
    FAIL() << "not killed; the update " << (over ? "ended" : "did not end");
}

// A kill at any step of the move, then a start: the storage folder and the package together
// hold one version's files, the one the local manifest names, and a version check says which.
// Past the renamed manifest the start finishes the move instead of wiping the temporary folder.
TEST_F(HotUpdateTest, AnUpdateKilledAtAnyMoveStepIsWhollyOneVersionAfterTheNextStart)
{
    constexpr int kAssets = 50;
    // Most at the top of the temporary folder, with names long enough to put its listing in
    // the file system's hash order rather than the order of creation; some in folders.
    const auto pathOf = [](int i)
    {
        // For i = 10 the path is "d1/a10nnn...txt", as 10 is divisible by 5 and leaves 1 when
        // divided by 3. Asset 7 stays at the top as "a7nnn...txt".
        const std::string name = "a" + std::to_string(i) + std::string(80, 'n') + ".txt";
        return i % 5 == 0 ? "d" + std::to_string(i % 3) + "/" + name : name;
    };
    // Each text is the version and the index, such as "1.0.2 7", so a single read shows both
    // whether a file is the right one and which version it came from.
    const auto assetsOf = [&](const std::string& version)
    {
        std::string assets;
        for (int i = 0; i < kAssets; ++i)
            assets += std::string(i ? ", " : "") + "\"a" + std::to_string(i) + "\": {\"path\": \"" +
                      pathOf(i) + "\", \"text\": \"" + version + " " + std::to_string(i) + "\"}";
        return assets;
    };
    // The package holds 1.0.1's files and manifest; the server has 1.0.2, every asset changed.
    writeTree(dir.path(), "\"version\": \"1.0.1\", \"manifestName\": \"vk_m_project.manifest\", "
                          "\"assetRoot\": \".\", \"assets\": {" +
                              assetsOf("1.0.1") + "}");
    serve("m", "1.0.2", assetsOf("1.0.2"));

    struct Case
    {
        int code;
        int count;
        const char* version; // what the next start finds
    };
    // The renaming of the manifest is the turning point: a kill before it leaves the old version,
    // a kill after it the new one. The 55 entries are 50 assets, the folders d0 to d2 and two
    // manifests, moved in steps of 20, 20 and 15.
    const Case cases[] = {
        {6, kAssets, "1.0.1"}, // every asset downloaded, nothing renamed yet
        {11, 1, "1.0.2"},      // the manifest renamed, nothing moved
        {5, 1, "1.0.2"},       // after each step of 20 entries (55 with folders, version and manifest)
        {5, 2, "1.0.2"},       // two steps moved
        {5, 3, "1.0.2"},       // everything moved, the temporary folder not yet removed
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "killed at code " << c.code << " #" << c.count);
        python("import shutil; shutil.rmtree('store', ignore_errors=True)");
        const CommandResult child = runSelf(
            "VORN_HOT_UPDATE_KILL=" + shellQuote(dir.path() + "|" + base + "|" + std::to_string(c.code) +
                                                 "|" + std::to_string(c.count)),
            "HotUpdateKillChild.*");
        // Killed, as the shell reports a child's signal or its own.
        EXPECT_TRUE(child.status == -1 || child.status == 128 + SIGKILL) << child.status << child.output;
        EXPECT_EQ(child.output.find("[  FAILED  ]"), std::string::npos) << child.output;

        // Drops the storage folder that an earlier case's manager put in front, so that this
        // manager starts with the search paths of a fresh process.
        files->setSearchPaths({});
        std::vector<UpdateEvent> events;
        // Making the manager is the start under test: it is here that a half-done move is finished
        // or left alone, before any check or update is asked for.
        AssetsManagerEx* manager = makeManager("m", events);
        const std::string version = manager->getLocalManifest()->getVersion();
        EXPECT_EQ(version, c.version);
        int wrong = 0;
        for (int i = 0; i < kAssets; ++i)
        {
            const std::string path = pathOf(i);
            const std::string stored = dir.file("store/" + path);
            // Looks in the storage folder first and then in the package, the order in which the
            // game would find the file. A mix of versions shows up as a text that does not fit the
            // local manifest.
            const std::string text = TempDir::read(files->isFileExist(stored) ? stored : dir.file(path));
            wrong += text == version + " " + std::to_string(i) ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0) << listTree(dir.file("store"));

        // Up to date only at exactly the remote version: the check's code tells which one is in.
        manager->setVersionCompareHandle([](std::string_view a, std::string_view b)
                                         { return a == b ? 1 : -1; });
        manager->checkUpdate();
        ASSERT_TRUE(pump([&] { return sawCode(events, 3) || sawCode(events, 4); }));
        EXPECT_EQ(milestones(events).back(), version == "1.0.2" ? 4 : 3);
        // With the new version in place there is nothing left to update. The case killed before
        // the rename goes on, to show that its interrupted update can still be completed.
        if (version == "1.0.2")
            continue;
        manager->update();
        ASSERT_TRUE(pump([&] { return ended(events); }));
        EXPECT_EQ(events.back().code, 8);
        for (int i = 0; i < kAssets; ++i)
            EXPECT_EQ(TempDir::read(dir.file("store/" + pathOf(i))), "1.0.2 " + std::to_string(i));
    }
}

// A zip asset that carries files named like the update's own (the project manifest and the
// move's marker, as a zip of the whole module folder would): its entries are skipped, so a
// kill at the kill test's points still leaves one version after the next start. So does a
// manifest under its final name in the temporary folder that no move of the update put there.
TEST_F(HotUpdateTest, AZipOfTheModuleFolderKilledMidUpdateLeavesOneVersion)
{
    constexpr int kAssets = 30;
    const auto pathOf = [](int i)
    { return i % 5 == 0 ? "d" + std::to_string(i % 3) + "/a" + std::to_string(i) : "a" + std::to_string(i); };
    const auto assetsOf = [&](const std::string& version)
    {
        std::string assets;
        for (int i = 0; i < kAssets; ++i)
            assets += std::string(i ? ", " : "") + "\"a" + std::to_string(i) + "\": {\"path\": \"" +
                      pathOf(i) + "\", \"text\": \"" + version + " " + std::to_string(i) + "\"}";
        return assets;
    };
    const std::string strayManifest = R"({"version": "1.0.2", "assets": {}})";
    // The manifest inside the archive is JSON within JSON, hence the escaped quotes. Three entries
    // bear names the update uses itself, one of them written with "./", and "inner/z.txt" is an
    // ordinary file that must still arrive.
    const std::string zip = R"("z": {"path": "z.zip", "zip": {"vk_m_project.manifest": ")" +
                            std::string(R"({\"version\": \"1.0.2\", \"assets\": {}})") +
                            R"(", "vk_m_project.manifest.moving": "1.0.2", "./vk_m_version.manifest": "{}",)"
                            R"( "inner/z.txt": "1.0.2 z"}})";
    writeTree(dir.path(), "\"version\": \"1.0.1\", \"manifestName\": \"vk_m_project.manifest\", "
                          "\"assetRoot\": \".\", \"assets\": {" +
                              assetsOf("1.0.1") + "}");
    serve("m", "1.0.2", assetsOf("1.0.2") + ", " + zip);
    // The 30 plain assets and the archive.
    const int total = kAssets + 1;

    struct Case
    {
        int code;
        int count;
        bool strayInTemp; // a final-named manifest left in the temporary folder before the start
        const char* version;
    };
    // The 37 entries of the move are the 30 assets, the folders d0 to d2, `inner` and its z.txt,
    // and the two manifests, which makes steps of 20 and 17. The first rows stop while downloads
    // may still be open, where a manifest from the archive would be mistaken for a finished one.
    const Case cases[] = {
        {6, total - 2, false, "1.0.1"},                             // two assets still to come
        {6, total - 2, true, "1.0.1"},  {6, total, false, "1.0.1"}, // every asset in, nothing renamed yet
        {11, 1, false, "1.0.2"},                                    // the manifest renamed, nothing moved
        {5, 1, false, "1.0.2"},                                     // one step of 20 entries moved
        {5, 2, false, "1.0.2"}, // everything moved (37 entries), the temporary folder not removed
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "killed at code " << c.code << " #" << c.count
                                          << (c.strayInTemp ? " with a stray manifest" : ""));
        python("import shutil; shutil.rmtree('store', ignore_errors=True)");
        // The fifth field makes the child wait for asset "z", so the archive has been unpacked
        // before the kill in every case, whatever the order of the downloads.
        const CommandResult child = runSelf(
            "VORN_HOT_UPDATE_KILL=" + shellQuote(dir.path() + "|" + base + "|" + std::to_string(c.code) +
                                                 "|" + std::to_string(c.count) + "|z"),
            "HotUpdateKillChild.*");
        EXPECT_TRUE(child.status == -1 || child.status == 128 + SIGKILL) << child.status << child.output;
        EXPECT_EQ(child.output.find("[  FAILED  ]"), std::string::npos) << child.output;
        for (const char* entry :
             {"vk_m_project.manifest", "vk_m_project.manifest.moving", "./vk_m_version.manifest"})
            EXPECT_NE(child.output.find("entry \"" + std::string(entry) + "\" of " +
                                        dir.file("store/_temp/z.zip") +
                                        " skipped: it names one of the update's own files"),
                      std::string::npos)
                << entry << "\n"
                << child.output;
        // Written after the child is dead and before the next manager is made: a manifest under
        // its final name, but without the marker that the move leaves beside it.
        if (c.strayInTemp)
            python("open('store/_temp/vk_m_project.manifest', 'w').write('" + strayManifest + "')");

        files->setSearchPaths({});
        std::vector<UpdateEvent> events;
        capture.clear();
        AssetsManagerEx* manager = makeManager("m", events);
        const std::string version = manager->getLocalManifest()->getVersion();
        EXPECT_EQ(version, c.version);
        int wrong = 0;
        for (int i = 0; i < kAssets; ++i)
        {
            const std::string stored = dir.file("store/" + pathOf(i));
            const std::string text = TempDir::read(files->isFileExist(stored) ? stored : dir.file(pathOf(i)));
            wrong += text == version + " " + std::to_string(i) ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0) << listTree(dir.file("store"));
        // The log line must appear in the case with the stray manifest and in no other, so the
        // start has recognised it by the missing marker and has not treated it as a move to
        // finish.
        EXPECT_EQ(capture.count("without the move's marker; no move is finished"), c.strayInTemp ? 1u : 0u)
            << capture.text();

        // The update then completes, its own files its own.
        manager->setVersionCompareHandle([](std::string_view a, std::string_view b)
                                         { return a == b ? 1 : -1; });
        manager->update();
        // Both ends are possible: the cases already at 1.0.2 answer with code 4 under the handle
        // above, the others run the update to its end.
        ASSERT_TRUE(pump([&] { return ended(events) || sawCode(events, 4); }));
        EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0.2");
        for (int i = 0; i < kAssets; ++i)
            EXPECT_EQ(TempDir::read(dir.file("store/" + pathOf(i))), "1.0.2 " + std::to_string(i));
        EXPECT_EQ(TempDir::read(dir.file("store/inner/z.txt")), "1.0.2 z");
        EXPECT_FALSE(files->isFileExist(dir.file("store/vk_m_project.manifest.moving")));
        // The archive's own manifest has an empty asset list, so finding the key "z" shows that
        // the installed manifest is the one the server sent.
        EXPECT_NE(TempDir::read(dir.file("store/vk_m_project.manifest")).find("\"z\""), std::string::npos);
    }
}

// The child half of AManifestOf300000AssetsEndsUnderAnAddressSpaceCap.
class HotUpdateHostileChild : public HotUpdateTest
{
};

// 300,000 assets that all name one file: one task runs and every other is refused, so the
// update ends with its failure codes without nesting a call per refusal, within the cap.
TEST_F(HotUpdateHostileChild, ThreeHundredThousandAssetsNamingOneFile)
{
    if (!std::getenv("VORN_HOT_UPDATE_HOSTILE_CHILD"))
        GTEST_SKIP() << "runs in the child process of AManifestOf300000AssetsEndsUnderAnAddressSpaceCap";
    constexpr int kAssets = 300000;
    // The manifests are written by Python before the cap is set, so building the large text does
    // not count against it. The empty digest and the size of 1 fit the single byte served.
    python(
        "import json, os\nos.makedirs('www/assets/m', exist_ok=True)\n"
        "open('www/assets/m/same.txt', 'w').write('s')\n"
        "open('www/vk_m_version.manifest', 'w').write(json.dumps({'version': '1.0.1'}))\n"
        "assets = {'k%d' % i: {'path': 'same.txt', 'md5': '', 'size': 1} for i in range(" +
        std::to_string(kAssets) +
        ")}\n"
        "open('www/vk_m_project.manifest', 'w').write(json.dumps({'version': '1.0.1', 'assets': assets}))\n");
    ship("m", "1.0.0", "");
    // 1 << 30 is 1 GiB. The cap applies to the process that sets it, which is why this runs in a
    // child and not among the other tests.
    ASSERT_TRUE(capAddressSpace(size_t{1} << 30));
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("m", events);
    manager->update();
    ASSERT_TRUE(pump([&] { return ended(events); }, 0.1f));
    EXPECT_EQ(events.back().code, 9);
    // 299,999 refusals and one file that arrives: every asset must be accounted for by an event,
    // and none may be dropped because there are so many.
    EXPECT_EQ(countCode(events, 7), static_cast<size_t>(kAssets - 1));
    EXPECT_EQ(countCode(events, 6), 1u);
    EXPECT_EQ(TempDir::read(dir.file("store/_temp/same.txt")), "s");
}

TEST_F(HotUpdateTest, AManifestOf300000AssetsEndsUnderAnAddressSpaceCap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const CommandResult child = runSelf("VORN_HOT_UPDATE_HOSTILE_CHILD=1", "HotUpdateHostileChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    // The exit status alone is not enough, since a skipped test also ends with 0. The summary line
    // shows that the one test really ran and passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

} // namespace
} // namespace vorn::test
