#include "engine/base/UserDefault.h"
#include "game/resources/AssetsManager.h"
#include "game/resources/UpdaterZipAccess.h"
#include "tests/game/resources/HotUpdateTestSupport.h"

#include <thread>

namespace vorn::test
{
namespace
{

using ax::extension::AssetsManager;

// What a manager's delegate heard, in order: "error N", "progress N", "success".
struct Reports
{
    std::vector<std::string> lines;
    bool ended() const
    {
        for (const std::string& line : lines)
            if (line.rfind("error", 0) == 0 || line == "success")
                return true;
        return false;
    }
};

class ZipPackageUpdaterTest : public HotUpdateTest
{
protected:
    void SetUp() override
    {
        HotUpdateTest::SetUp();
        ax::UserDefault::destroyInstance();
        // Nested files without folder entries.
        python("import zipfile\nwith zipfile.ZipFile('www/pkg.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
               "    z.writestr('top.txt', 'top')\n    z.writestr('a/b/c.txt', 'deep')\n"
               "    z.writestr('a/d.txt', 'a' * 20000)\n");
    }
    void TearDown() override
    {
        AssetsManager::setThreadStarter(nullptr);
        for (AssetsManager* manager : owned)
            manager->release();
        owned.clear();
        drainPool();
        ax::UserDefault::destroyInstance();
        HotUpdateTest::TearDown();
    }

    AssetsManager* make(const std::string& packageUrl, const std::string& versionUrl, Reports& reports,
                        const std::string& storagePath = {})
    {
        auto* manager = AssetsManager::create(
            packageUrl.c_str(), versionUrl.c_str(), (storagePath.empty() ? storage : storagePath).c_str(),
            [&reports](int code) { reports.lines.push_back("error " + std::to_string(code)); },
            [&reports](int percent) { reports.lines.push_back("progress " + std::to_string(percent)); },
            [&reports] { reports.lines.push_back("success"); });
        manager->retain();
        owned.push_back(manager);
        return manager;
    }

    // The key as a Python FNV-1a over the URL writes it.
    std::string pythonKey(const std::string& prefix, const std::string& url) const
    {
        return python("h = 2166136261\nfor b in " + pyText(url) +
                      ".encode():\n    h = ((h ^ b) * 16777619) & 0xFFFFFFFF\n"
                      "print(" +
                      pyText(prefix) + " + str(h - (1 << 32) if h >= 1 << 31 else h))");
    }

    bool requested(const std::string& path) const
    {
        for (const std::string& line : nginx->accessLog())
            if (line.rfind(path + "|", 0) == 0)
                return true;
        return false;
    }

    std::vector<AssetsManager*> owned;
};

TEST_F(ZipPackageUpdaterTest, TheVersionFileDecidesByteForByte)
{
    struct Case
    {
        const char* name;
        const char* recorded;
        const char* served;
        bool downloads;
    };
    const Case cases[] = {
        {"same text", "1.0.1", "1.0.1", false},
        {"trailing line break", "1.0.1", "1.0.1\n", true},
        {"nothing recorded", nullptr, "1.0.1", true},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string storagePath = dir.file("pkg" + std::to_string(n++));
        dir.write("www/version.txt", c.served);
        Reports reports;
        AssetsManager* manager =
            make(nginx->url("/pkg.zip"), nginx->url("/version.txt"), reports, storagePath);
        if (c.recorded)
            ax::UserDefault::getInstance()->setStringForKey(
                manager->makeVersionKey("current-version-code").c_str(), c.recorded);
        else
            manager->deleteVersion();
        files->setSearchPaths({dir.file("elsewhere/")});
        ASSERT_TRUE(manager->checkUpdate());
        EXPECT_FALSE(manager->checkUpdate()); // one run at a time
        ASSERT_TRUE(pump([&] { return reports.ended() && !manager->isBusy(); }));
        EXPECT_EQ(files->getSearchPaths().front(), storagePath + "/");
        if (!c.downloads)
        {
            EXPECT_EQ(reports.lines, std::vector<std::string>{"error 2"});
            continue;
        }
        ASSERT_EQ(reports.lines.back(), "success");
        EXPECT_EQ(reports.lines.front().rfind("progress", 0), 0u);
        EXPECT_EQ(manager->getVersion(), c.served);
        EXPECT_EQ(TempDir::read(storagePath + "/top.txt"), "top");
        EXPECT_EQ(TempDir::read(storagePath + "/a/b/c.txt"), "deep");
        EXPECT_EQ(TempDir::read(storagePath + "/a/d.txt").size(), 20000u);
        EXPECT_FALSE(files->isFileExist(manager->temporaryPackagePath()));
    }
}

TEST_F(ZipPackageUpdaterTest, OnlyZipPackagesAreFetchedAndFailuresSayWhere)
{
    dir.write("www/version.txt", "2");
    python("import shutil; shutil.copy('www/pkg.zip', 'www/PKG.ZIP'); shutil.copy('www/pkg.zip', "
           "'www/pkg.rar')");
    {
        Reports reports;
        AssetsManager* manager =
            make(nginx->url("/PKG.ZIP"), nginx->url("/version.txt"), reports, dir.file("upper"));
        ASSERT_TRUE(manager->checkUpdate());
        ASSERT_TRUE(pump([&] { return reports.ended(); }));
        EXPECT_EQ(reports.lines.back(), "success");
    }
    {
        Reports reports;
        AssetsManager* manager =
            make(nginx->url("/pkg.rar"), nginx->url("/version.txt"), reports, dir.file("rar"));
        ASSERT_TRUE(manager->checkUpdate());
        ASSERT_TRUE(pump([&] { return !manager->isBusy(); }));
        EXPECT_TRUE(reports.lines.empty());
        EXPECT_FALSE(requested("/pkg.rar"));
    }
    struct Failure
    {
        const char* name;
        std::string packageUrl;
        std::string versionUrl;
        const char* blocker; // a folder where the downloader's part file would go
        const char* report;
    };
    const Failure failures[] = {
        {"package file cannot be opened", nginx->url("/pkg.zip"), nginx->url("/version.txt"),
         "axon-update-temp-package.zip.tmp", "error 0"},
        {"no server for the package", "http://127.0.0.1:1/pkg.zip", nginx->url("/version.txt"), nullptr,
         "error 1"},
        {"no version file", nginx->url("/pkg.zip"), nginx->url("/missing.txt"), nullptr, "error 1"},
    };
    int n = 0;
    for (const Failure& f : failures)
    {
        SCOPED_TRACE(f.name);
        const std::string storagePath = dir.file("fail" + std::to_string(n++) + "/");
        if (f.blocker)
            python("import os; os.makedirs(" + pyText(storagePath + f.blocker) + ")");
        Reports reports;
        AssetsManager* manager = make(f.packageUrl, f.versionUrl, reports, storagePath);
        ASSERT_TRUE(manager->checkUpdate());
        ASSERT_TRUE(pump([&] { return reports.ended(); }));
        EXPECT_EQ(reports.lines.back(), f.report);
        EXPECT_FALSE(manager->isBusy());
        EXPECT_EQ(manager->getVersion(), "");
    }
}

TEST_F(ZipPackageUpdaterTest, ProgressWithoutAKnownSizeIsZero)
{
    // A server that sends the package without a length.
    download::PythonServer server(
        "import socket\ns = socket.socket()\ns.bind(('127.0.0.1', 0))\ns.listen()\n"
        "print(s.getsockname()[1], flush=True)\ndata = open(" +
        pyText(dir.file("www/pkg.zip")) +
        ", 'rb').read()\nwhile True:\n    c, _ = s.accept()\n    c.recv(65536)\n"
        "    c.sendall(b'HTTP/1.0 200 OK\\r\\nContent-Type: application/zip\\r\\n\\r\\n' + "
        "data)\n    c.close()\n");
    ASSERT_NE(server.port, 0);
    dir.write("www/version.txt", "3");
    Reports reports;
    AssetsManager* manager = make(server.url("/pkg.zip"), nginx->url("/version.txt"), reports);
    ASSERT_TRUE(manager->checkUpdate());
    ASSERT_TRUE(pump([&] { return reports.ended(); }));
    EXPECT_EQ(reports.lines.back(), "success");
    for (size_t i = 0; i + 1 < reports.lines.size(); ++i)
        EXPECT_EQ(reports.lines[i], "progress 0");
}

TEST_F(ZipPackageUpdaterTest, VersionKeysHashThePackageUrl)
{
    Reports reports;
    const std::string urls[] = {nginx->url("/pkg.zip"), "http://example.invalid/a.zip", "x", ""};
    std::set<std::string> keys;
    for (const std::string& url : urls)
    {
        AssetsManager* manager = make(url, "", reports);
        EXPECT_EQ(manager->makeVersionKey("current-version-code"), pythonKey("current-version-code", url))
            << url;
        keys.insert(manager->makeVersionKey("current-version-code"));
    }
    EXPECT_EQ(keys.size(), 4u);
    // At least one of the hashes is negative, as a signed number.
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                            [](const std::string& key) { return key.find('-') != std::string::npos; }));

    dir.write("www/version.txt", "9");
    AssetsManager* first =
        make(nginx->url("/pkg.zip"), nginx->url("/version.txt"), reports, dir.file("first"));
    AssetsManager* other =
        make(nginx->url("/pkg.zip?other"), nginx->url("/version.txt"), reports, dir.file("other"));
    ASSERT_TRUE(first->checkUpdate());
    ASSERT_TRUE(pump([&] { return reports.ended(); }));
    EXPECT_EQ(first->getVersion(), "9");
    EXPECT_EQ(other->getVersion(), "");
}

TEST_F(ZipPackageUpdaterTest, EntriesThatLeaveTheStorageFolderFailTheExtraction)
{
    dir.write("www/version.txt", "4");
    for (const char* name : {"../x", "/abs", "a/../../x"})
    {
        SCOPED_TRACE(name);
        python("import zipfile\nwith zipfile.ZipFile('www/slip.zip', 'w') as z:\n"
               "    z.writestr('ok.txt', 'ok')\n    z.writestr(zipfile.ZipInfo(" +
               pyText(name) + "), 'escaped')\n");
        const std::string storagePath = dir.file("slip/store/");
        python("import shutil; shutil.rmtree('slip', ignore_errors=True)");
        const std::string before = listTree(dir.path());
        Reports reports;
        AssetsManager* manager =
            make(nginx->url("/slip.zip"), nginx->url("/version.txt"), reports, storagePath);
        ASSERT_TRUE(manager->checkUpdate());
        ASSERT_TRUE(pump([&] { return reports.ended() && !manager->isBusy(); }));
        EXPECT_EQ(reports.lines.back(), "error 3");
        EXPECT_EQ(manager->getVersion(), "");
        // The package stays for the next try; only what lies inside the folder was written.
        EXPECT_EQ(listTree(dir.file("slip")), "store store/axon-update-temp-package.zip store/ok.txt");
        EXPECT_FALSE(files->isFileExist(dir.file("x")));
        EXPECT_FALSE(files->isFileExist(dir.file("slip/x")));
        EXPECT_FALSE(files->isFileExist("/abs"));
    }
}

// About 300 KB that unpack to 300 MB: past 64 times its size the extraction stops, and what
// it had written goes.
TEST_F(ZipPackageUpdaterTest, APackagePastItsSizeBoundFailsAndLeavesNothingOfItself)
{
    dir.write("www/version.txt", "5");
    python("import zipfile\nwith zipfile.ZipFile('www/bomb.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=9) "
           "as z:\n"
           "    z.writestr('first.txt', 'small')\n"
           "    with z.open('a/b/big.bin', 'w') as out:\n"
           "        for _ in range(300):\n"
           "            out.write(bytes(1 << 20))\n");
    ASSERT_LT(files->getFileSize(dir.file("www/bomb.zip")), 400 * 1024);
    Reports reports;
    AssetsManager* manager = make(nginx->url("/bomb.zip"), nginx->url("/version.txt"), reports);
    ASSERT_TRUE(manager->checkUpdate());
    ASSERT_TRUE(pump([&] { return reports.ended() && !manager->isBusy(); }));
    EXPECT_EQ(reports.lines.back(), "error 3");
    EXPECT_EQ(manager->getVersion(), "");
    EXPECT_EQ(listTree(storage), "axon-update-temp-package.zip");
    EXPECT_EQ(capture.count("package \"" + storage + "axon-update-temp-package.zip\" refused"), 1u)
        << capture.text();
}

TEST_F(ZipPackageUpdaterTest, TheRunEndsOnlyWhenItsResultHasRun)
{
    dir.write("www/version.txt", "5");
    // The worker is run by the test, outside any scheduler step.
    std::function<void()> worker;
    AssetsManager::setThreadStarter(
        [&worker](std::function<void()> work)
        {
            worker = std::move(work);
            return true;
        });
    Reports reports;
    AssetsManager* manager = make(nginx->url("/pkg.zip"), nginx->url("/version.txt"), reports);
    ASSERT_TRUE(manager->checkUpdate());
    ASSERT_TRUE(pump([&] { return static_cast<bool>(worker); }));
    std::thread(worker).join();
    ASSERT_TRUE(files->isFileExist(dir.file("store/top.txt")));
    // Extracted and posted, not yet applied: still busy, and nothing recorded.
    EXPECT_TRUE(manager->isBusy());
    EXPECT_FALSE(manager->checkUpdate());
    EXPECT_EQ(manager->getVersion(), "");
    // The script lets go of the manager meanwhile: the posted result still holds it.
    owned.clear();
    manager->release();
    drainPool();
    ASSERT_TRUE(pump([&] { return reports.ended(); }));
    EXPECT_EQ(reports.lines.back(), "success");
}

TEST_F(ZipPackageUpdaterTest, AWorkerThatCannotStartReportsTheExtractionFailure)
{
    dir.write("www/version.txt", "6");
    AssetsManager::setThreadStarter([](std::function<void()>) { return false; });
    Reports reports;
    AssetsManager* manager = make(nginx->url("/pkg.zip"), nginx->url("/version.txt"), reports);
    ax::UserDefault::getInstance()->setStringForKey(
        manager->makeVersionKey("downloaded-version-code").c_str(), "6");
    ASSERT_TRUE(manager->checkUpdate());
    ASSERT_TRUE(pump([&] { return reports.ended(); }));
    EXPECT_EQ(reports.lines.back(), "error 3");
    EXPECT_FALSE(manager->isBusy());
    EXPECT_EQ(ax::UserDefault::getInstance()->getStringForKey(
                  manager->makeVersionKey("downloaded-version-code").c_str()),
              "");
}

TEST_F(ZipPackageUpdaterTest, SplitVolumesAreNamedFromTheArchivePath)
{
    struct Case
    {
        const char* archive;
        unsigned disk;
        const char* volume;
    };
    const Case cases[] = {
        {"a.zip", 0, "a.z01"},   {"dir/pkg.zip", 9, "dir/pkg.z10"},
        {"a.zip", 99, "a.z10"},  {"a.z", 0, "a.z01"},
        {"a.zipx", 1, "a.z02x"}, {"noext", 0, ""},
        {".zip", 0, ""},         {"d.x/a.tar.zip", 2, "d.x/a.tar.z03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ax::extension::updaterZipVolumeName(c.archive, c.disk), c.volume)
            << c.archive << " " << c.disk;

    dir.write("vol.z01", "volume one");
    std::string archive = dir.file("vol.zip");
    EXPECT_EQ(ax::extension::updaterZipOpenDisk(&archive, nullptr, 0, ZLIB_FILEFUNC_MODE_READ), nullptr);
    ax::extension::UpdaterZipAccess access(archive);
    int placeholder = 0;
    void* volume =
        ax::extension::updaterZipOpenDisk(access.functions.opaque, &placeholder, 0, ZLIB_FILEFUNC_MODE_READ);
    ASSERT_NE(volume, nullptr);
    char text[16] = {};
    EXPECT_EQ(access.functions.zread_file(access.functions.opaque, volume, text, 10), 10u);
    EXPECT_STREQ(text, "volume one");
    EXPECT_EQ(access.functions.zclose_file(access.functions.opaque, volume), 0);
    EXPECT_EQ(
        ax::extension::updaterZipOpenDisk(access.functions.opaque, &placeholder, 1, ZLIB_FILEFUNC_MODE_READ),
        nullptr);
}

} // namespace
} // namespace vorn::test
