#include "game/shell/UtilEx.h"

#include "tests/game/shell/UtilExTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using vorn::test::fromHex;
using vorn::test::runOpenssl;
using vorn::test::shellQuote;
using vorn::test::TempDir;

class UtilExFiles : public vorn::test::UtilExFixture
{
};

bool pathExists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

TEST_F(UtilExFiles, PathAndSettingFunctions)
{
    const std::string w = dir.path();
    struct Case
    {
        std::string got;
        std::string expected;
    };
    const Case cases[] = {
        {UtilEx::getDirectory("file.txt"), "file.txt"},
        {UtilEx::getDirectory("C:\\a\\b.txt"), "C:/a"},
        {UtilEx::getDirectory("a//b"), "a"},
        {UtilEx::getDirectory("/x"), "/x"},
        {UtilEx::getDirectory("a/b/"), "a/b"},
        {UtilEx::getDirectory("a\\b\\c.txt"), "a/b"},
        {UtilEx::getDirectory(""), ""},
        {UtilEx::getTempFile("x\\y.zip"), w + "cache/temp/x\\y.zip.tmp"},
        {UtilEx::getTempFile("d/e/f.zip"), w + "cache/temp/f.zip.tmp"},
        {UtilEx::getDataPath(), w + "cache/"},
        {UtilEx::getExternalPath(), w},
        {UtilEx::getResMapPath(), w + "cache/official/scene/"},
        {UtilEx::getAnimResPath(true), w + "cache/dev/"},
        {UtilEx::getAnimResPath(false), w + "cache/official/"},
        {UtilEx::getStrDevGameId(true), ""},
        {UtilEx::getStrDevGameId(false), ""},
        {UtilEx::getDownloadUrl_official(), ""},
        {UtilEx::getDownloadUrl_dev(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(UtilEx::getGameDevGameId(), 0);

    EXPECT_TRUE(UtilEx::setSearchPaths(";a;;b;"));
    EXPECT_EQ(files->getOriginalSearchPaths(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(UtilEx::initPath());
    EXPECT_EQ(files->getOriginalSearchPaths(), (std::vector<std::string>{w + "official/", w}));

    // The test program lies in the build tree, with no SDK library beside it.
    EXPECT_FALSE(UtilEx::isThirdPartySdkPackage());
}

TEST_F(UtilExFiles, MakeDirectoryAndWriteTextCreateTheChain)
{
    EXPECT_TRUE(UtilEx::makeDirectory(dir.file("m1\\m2//m3/")));
    EXPECT_TRUE(pathExists(dir.file("m1/m2/m3")));
    EXPECT_TRUE(UtilEx::makeDirectory(""));
    dir.write("plain", "x");
    EXPECT_FALSE(UtilEx::makeDirectory(dir.file("plain/below")));

    EXPECT_TRUE(UtilEx::writeText(dir.file("w1/w2/w3/t.txt"), std::string("a\0b", 3)));
    EXPECT_EQ(TempDir::read(dir.file("w1/w2/w3/t.txt")), std::string("a\0b", 3));
    EXPECT_EQ(UtilEx::readText(dir.file("w1/w2/w3/t.txt")), std::string("a\0b", 3));
    EXPECT_TRUE(UtilEx::writeText(dir.file("empty.txt"), ""));
    EXPECT_EQ(UtilEx::fileSize(dir.file("empty.txt")), 0);
    EXPECT_EQ(UtilEx::fileSize(dir.file("w1/w2/w3/t.txt")), 3);
    EXPECT_EQ(UtilEx::fileSize(dir.file("absent")), -1);
    EXPECT_EQ(UtilEx::readText(dir.file("absent")), "");
    EXPECT_FALSE(UtilEx::writeText(dir.file("plain/below/t.txt"), "x"));

    // A bare file name has no folder to make: it must not become a folder of its own name.
    char previous[PATH_MAX];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const bool written = UtilEx::writeText("bare.txt", "bare");
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_TRUE(written);
    EXPECT_EQ(TempDir::read(dir.file("bare.txt")), "bare");
}

TEST_F(UtilExFiles, CopyFileReadsThroughTheEngine)
{
    // An encrypted resource file built with the openssl tool: head, 0xF7, the RSA-wrapped
    // key, the vector and the AES-128-CBC ciphertext.
    const std::string keyHex = "00112233445566778899aabbccddeeff";
    const std::string ivHex = "0f0e0d0c0b0a09080706050403020100";
    const std::string plain = "plain resource text\n";
    ASSERT_TRUE(runOpenssl("rsa -in " + shellQuote(keys->file("key.pem")) + " -pubout -out " +
                           shellQuote(dir.file("pub.pem"))));
    const std::string keyFile = dir.write("work/aes.key", fromHex(keyHex));
    ASSERT_TRUE(runOpenssl("pkeyutl -encrypt -pubin -inkey " + shellQuote(dir.file("pub.pem")) +
                           " -pkeyopt rsa_padding_mode:oaep -in " + shellQuote(keyFile) + " -out " +
                           shellQuote(dir.file("work/wrapped.bin"))));
    const std::string wrapped = TempDir::read(dir.file("work/wrapped.bin"));
    ASSERT_EQ(wrapped.size(), 256u);
    std::string image(8, 'h');
    image += std::string("\xF7\0\0\0", 4);
    image += std::string("\x0C\xE5\x1E\x00\x01\x00\x00\x00\x00\x01\x00\x00", 12);
    image += wrapped + fromHex(ivHex) + vorn::test::opensslEncrypt(dir, "aes-128-cbc", keyHex, ivHex, plain);
    const std::string source = dir.write("res/secret.dat", image);

    EXPECT_TRUE(UtilEx::copyFile(source, dir.file("copy/out.dat")));
    EXPECT_EQ(TempDir::read(dir.file("copy/out.dat")), plain);

    // Found through the search paths, as every engine read is.
    UtilEx::setSearchPaths(dir.file("res"));
    EXPECT_TRUE(UtilEx::copyFile("secret.dat", dir.file("copy/found.dat")));
    EXPECT_EQ(TempDir::read(dir.file("copy/found.dat")), plain);

    dir.write("empty.dat", "");
    EXPECT_FALSE(UtilEx::copyFile(dir.file("empty.dat"), dir.file("copy/none.dat")));
    EXPECT_FALSE(pathExists(dir.file("copy/none.dat")));
    EXPECT_FALSE(UtilEx::copyFile(dir.file("absent.dat"), dir.file("copy/none.dat")));
}

TEST_F(UtilExFiles, MoveFileNeverLosesTheDestination)
{
    const std::string src = dir.write("a/src.txt", "new");
    const std::string dst = dir.write("b/dst.txt", "old");
    EXPECT_TRUE(UtilEx::moveFile(src, dst));
    EXPECT_EQ(TempDir::read(dst), "new");
    EXPECT_FALSE(pathExists(src));

    // A missing source leaves the destination as it was.
    EXPECT_FALSE(UtilEx::moveFile(dir.file("a/absent.txt"), dst));
    EXPECT_EQ(TempDir::read(dst), "new");

    EXPECT_TRUE(UtilEx::moveFile(dir.write("c.txt", "c"), dir.file("deep/er/c.txt")));
    EXPECT_EQ(TempDir::read(dir.file("deep/er/c.txt")), "c");
}

TEST_F(UtilExFiles, MoveFileAcrossFileSystems)
{
    struct stat here;
    struct stat shm;
    ASSERT_EQ(::stat(dir.path().c_str(), &here), 0);
    if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    char name[] = "/dev/shm/utilex-moveXXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string other = std::string(name) + "/dst.txt";
    {
        FILE* f = std::fopen(other.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("old", f);
        std::fclose(f);
    }
    const std::string src = dir.write("cross.txt", "across");
    EXPECT_TRUE(UtilEx::moveFile(src, other));
    EXPECT_EQ(TempDir::read(other), "across");
    EXPECT_FALSE(pathExists(src));
    // Only the destination is left in the folder: no temporary copy stays behind.
    EXPECT_EQ(vorn::test::runCommand("ls -A " + shellQuote(name)).output, "dst.txt\n");
    EXPECT_FALSE(UtilEx::moveFile(dir.file("absent"), other));
    EXPECT_EQ(TempDir::read(other), "across");
    std::remove(other.c_str());
    ::rmdir(name);
}

TEST_F(UtilExFiles, RemoveFileTellsWhetherThePathIsGone)
{
    const std::string file = dir.write("r/file.txt", "x");
    EXPECT_TRUE(UtilEx::removeFile(file));
    EXPECT_FALSE(pathExists(file));
    EXPECT_TRUE(UtilEx::makeDirectory(dir.file("r/empty")));
    EXPECT_TRUE(UtilEx::removeFile(dir.file("r/empty")));
    EXPECT_FALSE(pathExists(dir.file("r/empty")));
    dir.write("r/tree/a/b/c.txt", "c");
    dir.write("r/tree/d.txt", "d");
    EXPECT_TRUE(UtilEx::removeFile(dir.file("r/tree")));
    EXPECT_FALSE(pathExists(dir.file("r/tree")));
    EXPECT_TRUE(UtilEx::removeFile(dir.file("r/never-there")));
    // Permissions do not stop root, but /proc refuses every removal.
    EXPECT_FALSE(UtilEx::removeFile("/proc/self/status"));
}

TEST_F(UtilExFiles, CheckFileAndDigestsAgainstMd5sum)
{
    const std::string path = dir.write("sum.bin", std::string("digest me\0 please", 17));
    const auto md5sum = vorn::test::runCommand("md5sum " + shellQuote(path));
    ASSERT_EQ(md5sum.status, 0);
    const std::string expected = md5sum.output.substr(0, 32);
    EXPECT_EQ(UtilEx::md5File(path), expected);
    EXPECT_EQ(UtilEx::md5File(dir.file("absent")), "");
    const auto dataSum = vorn::test::runCommand("printf 'abc' | md5sum");
    EXPECT_EQ(UtilEx::md5Data("abc"), dataSum.output.substr(0, 32));

    std::string upper = expected;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string changed = expected.substr(0, 8);
    changed[7] = changed[7] == '0' ? '1' : '0';
    struct Case
    {
        std::string digest;
        int size;
        bool expected;
    };
    const Case cases[] = {
        {"", -1, true},
        {"", 17, true},
        {"", 16, false},
        {"", 0, false},
        {expected, 17, true},
        {expected.substr(0, 6), -1, true},
        {changed, -1, false},
        {expected == upper ? "x" : upper, -1, false},
        // Longer than a digest: not tested.
        {expected + "00", -1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UtilEx::checkFile(path, c.digest, c.size), c.expected) << c.digest << " " << c.size;
    EXPECT_FALSE(UtilEx::checkFile(dir.file("absent"), "", -1));

    EXPECT_EQ(UtilEx::getFileKey(path, 3), 0);
    EXPECT_EQ(UtilEx::getFileKey(dir.file("absent"), 3), -1);
}

} // namespace
