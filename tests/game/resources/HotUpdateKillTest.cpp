#include "tests/game/resources/HotUpdateTestSupport.h"

#include "engine/base/FileUtils.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace vorn::test
{
namespace
{

using ax::extension::AssetsManagerEx;

constexpr int kKillAssets = 50;
constexpr int kKillAssetBytes = 8 * 1024;
// The tail of every seventh asset's name.
const std::string kOddName = " sp%20ace?#.txt";

// The path of asset i, as Python lines at the indent: most at the top, some in folders,
// every seventh with the odd tail.
std::string killAssetPathPython(const std::string& indent)
{
    return indent + "name = 'a%d' % i + ('" + kOddName + "' if i % 7 == 3 else '.txt')\n" + indent +
           "path = ('d%d/' % (i % 3) + name) if i % 5 == 0 else name\n";
}

// Writes a module of kKillAssets files of kKillAssetBytes: the package copy of 1.0.1 in the
// resource root, 1.0.2 on the server (every asset changed). Python's hashlib makes the digests.
std::string killTreeScript(const std::string& root, const std::string& www)
{
    return "import hashlib, json, os\n"
           "def tree(root, version, files, names):\n"
           "    assets = {}\n"
           "    for i in range(" +
           std::to_string(kKillAssets) + "):\n" + killAssetPathPython("        ") +
           "        data = (('%s %d ' % (version, i)) * 2000).encode()[:" + std::to_string(kKillAssetBytes) +
           "]\n"
           "        target = os.path.join(files, path)\n"
           "        os.makedirs(os.path.dirname(target), exist_ok=True)\n"
           "        open(target, 'wb').write(data)\n"
           "        assets['a%d' % i] = {'path': path, 'md5': hashlib.md5(data).hexdigest(), 'size': "
           "len(data)}\n"
           "    head = {'version': version}\n"
           "    for n in names[1:]:\n"
           "        json.dump(head, open(os.path.join(root, n), 'w'))\n"
           "    json.dump(dict(head, assets=assets), open(os.path.join(root, names[0]), 'w'))\n"
           "tree(" +
           shellQuote(root) + ", '1.0.1', " + shellQuote(root) +
           ", ['vk_m_project.manifest'])\n"
           "tree(" +
           shellQuote(www) + ", '1.0.2', " + shellQuote(www + "assets/m/") +
           ", ['vk_m_project.manifest', 'vk_m_version.manifest'])\n";
}

// The child of AnUpdateKilledAtAnyMomentEndsOldWholeOrNewWholeAndVerified: it runs the update
// of the parent's tree. VORN_HOT_UPDATE_MOMENT is "folder|base URL|mode|value": mode "t" kills
// it value milliseconds after update() is called, "e" at the value-th event of code 5 after
// code 11 (a step of the final move) or, for a value of the form "code:count", at the
// count-th event of that code; "run" lets the update end and prints "ENDED <code>".
TEST(HotUpdateMomentChild, UpdatesUntilItsMoment)
{
    const char* spec = std::getenv("VORN_HOT_UPDATE_MOMENT");
    if (!spec)
        GTEST_SKIP()
            << "runs in the child process of AnUpdateKilledAtAnyMomentEndsOldWholeOrNewWholeAndVerified";
    std::stringstream fields(spec);
    std::string folder, url, mode, value;
    std::getline(fields, folder, '|');
    std::getline(fields, url, '|');
    std::getline(fields, mode, '|');
    std::getline(fields, value, '|');
    int killCode = -1;
    int killCount = 0;
    if (mode == "e")
    {
        const size_t colon = value.find(':');
        killCode = colon == std::string::npos ? 5 : std::stoi(value.substr(0, colon));
        killCount = std::stoi(colon == std::string::npos ? value : value.substr(colon + 1));
    }

    ax::FileUtils::destroyInstance();
    ax::FileUtils* files = ax::FileUtils::getInstance();
    files->setDefaultResourceRootPath(folder);
    files->setWritablePath(folder);
    files->setSearchPaths({});
    ax::Director::getInstance()->getEventDispatcher()->setEnabled(true);
    auto* manager = AssetsManagerEx::create("m", url, folder + "store/");
    manager->retain();
    manager->setMaxConcurrentTask(4);
    bool moving = false;
    int seen = 0;
    int endCode = -1;
    auto* listener = ax::extension::EventListenerAssetsManagerEx::create(
        manager,
        [&](ax::extension::EventAssetsManagerEx* event)
        {
            const int at = static_cast<int>(event->getEventCode());
            moving |= at == 11;
            // Done, incomplete, or no manifest to update from.
            if (at == 8 || at == 9 || at == 1 || at == 2 || at == 4)
                endCode = at;
            if (at == killCode && (at != 5 || moving) && ++seen >= killCount)
                ::kill(::getpid(), SIGKILL);
        });
    ax::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    if (mode == "t")
        std::thread(
            [ms = std::stoi(value)]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                ::kill(::getpid(), SIGKILL);
            })
            .detach();
    const auto started = std::chrono::steady_clock::now();
    manager->update();
    while (endCode < 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
    {
        ax::Director::getInstance()->getScheduler()->update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Past the end a moment still to come finds nothing left to cut.
    if (mode == "t")
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
    std::printf("ENDED %d after %lld ms\n", endCode,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()));
    ax::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
    manager->release();
}

class HotUpdateKillTest : public HotUpdateTest
{
protected:
    // One run of the child; its output.
    CommandResult runChild(const std::string& mode, const std::string& value)
    {
        return runSelf("VORN_HOT_UPDATE_MOMENT=" +
                           shellQuote(dir.path() + "|" + slowBase + "|" + mode + "|" + value),
                       "HotUpdateMomentChild.*");
    }

    // What a start finds: the version the local manifest names, and a description of each
    // asset of that version that is not in place with its content, and of each partial file
    // outside the temporary folder. Empty: one version whole.
    std::string checkOneVersion(std::string& version)
    {
        files->setSearchPaths({});
        std::vector<UpdateEvent> events;
        AssetsManagerEx* manager = makeManager("m", events);
        version = manager->getLocalManifest()->getVersion();
        return python(
            "import hashlib, os\n"
            "out = []\n"
            "for i in range(" +
            std::to_string(kKillAssets) + "):\n" + killAssetPathPython("    ") +
            "    want = (('%s %d ' % ('" + version +
            "', i)) * 2000).encode()[:" + std::to_string(kKillAssetBytes) +
            "]\n"
            "    stored = os.path.join('store', path)\n"
            "    have = open(stored if os.path.exists(stored) else path, 'rb').read()\n"
            "    if have != want: out.append('%s holds %d bytes of another version' % (path, len(have)))\n"
            "for d, ds, fs in os.walk('store'):\n"
            "    if d.startswith('store/_temp'): continue\n"
            "    out += [os.path.join(d, f) + ' is partial' for f in fs if '.tmp' in f]\n"
            "print('; '.join(out))");
    }

    std::string slowBase;
};

// SIGKILL at moments spread over the whole update (its start, the downloads, the manifest's
// saves, each step of the final move and its end), then starts until it ends: after every
// run the storage folder and the package hold one version whole, and the last run ends with
// the new version, every asset verified in place.
TEST_F(HotUpdateKillTest, AnUpdateKilledAtAnyMomentEndsOldWholeOrNewWholeAndVerified)
{
    python(killTreeScript(dir.path(), www));
    // 8 KiB at 48 KiB/s: a sixth of a second for each asset, four at a time.
    download::NginxServer slow(www, "    location /assets/ { limit_rate 48k; }\n");
    ASSERT_NE(slow.port, 0);
    slowBase = slow.url("");

    // An update that no one stops, timed, so that the moments spread over it.
    CommandResult whole = runChild("run", "0");
    ASSERT_NE(whole.output.find("ENDED 8"), std::string::npos) << whole.output;
    std::string version;
    EXPECT_EQ(checkOneVersion(version), "");
    EXPECT_EQ(version, "1.0.2");
    const long long took = std::atoll(whole.output.substr(whole.output.find(" after ") + 7).c_str());
    ASSERT_GT(took, 0) << whole.output;

    std::vector<std::pair<std::string, std::string>> moments;
    for (int k = 0; k < 15; ++k)
        moments.emplace_back("t", std::to_string(took * k / 15));
    // The manifest renamed and nothing moved; then after each step of 20 entries of the move.
    moments.emplace_back("e", "11:1");
    for (const char* step : {"1", "2", "3"})
        moments.emplace_back("e", step);
    // The update told done: the temporary folder is gone.
    moments.emplace_back("e", "8:1");

    int killedRuns = 0;
    for (const auto& [mode, value] : moments)
    {
        const std::string moment = mode == "t" ? value + " ms into the update" : "event " + value;
        SCOPED_TRACE("killed at " + moment);
        python("import shutil; shutil.rmtree('store', ignore_errors=True)");
        const CommandResult killed = runChild(mode, value);
        EXPECT_EQ(killed.output.find("[  FAILED  ]"), std::string::npos) << killed.output;
        killedRuns += killed.output.find("ENDED") == std::string::npos ? 1 : 0;
        std::string found;
        EXPECT_EQ(checkOneVersion(found), "") << "after the kill at " << moment << ", version " << found;
        bool done = false;
        for (int start = 0; start < 4 && !done; ++start)
        {
            const CommandResult next = runChild("run", "0");
            done = next.output.find("ENDED 8") != std::string::npos;
            EXPECT_EQ(checkOneVersion(found), "")
                << "start " << start + 2 << " after the kill at " << moment << ", version " << found;
            EXPECT_TRUE(done || next.output.find("ENDED 9") != std::string::npos) << next.output;
        }
        EXPECT_TRUE(done) << "no start ended the update after the kill at " << moment;
        EXPECT_EQ(found, "1.0.2") << "the kill at " << moment;
    }
    // A moment near the end may come after it on a loaded machine; most cut the update.
    EXPECT_GE(killedRuns, 15);
}

} // namespace
} // namespace vorn::test
