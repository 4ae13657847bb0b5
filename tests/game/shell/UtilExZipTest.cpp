#include "game/shell/UtilEx.h"

#include "game/shell/ZipReader.h"
#include "tests/game/shell/UtilExTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

bool pathExists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

class UtilExZip : public vorn::test::UtilExFixture
{
protected:
    // Zips the tree under src with the zip tool (options such as "-P secret").
    std::string zipTree(const std::string& name, const std::string& options = {})
    {
        const std::string out = dir.file(name);
        const auto result = runCommand("cd " + shellQuote(dir.file("src")) + " && zip -q -r " + options +
                                       " " + shellQuote(out) + " . 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return out;
    }
    // 16 "x" and the XXTEA encryption (xxtea-node) of the file's bytes under the key.
    std::string signFile(const std::string& path, const std::string& key, const std::string& name)
    {
        const std::string module = std::string(VORN_SOURCE_DIR) + "/build/npm/node_modules/xxtea-node";
        const std::string out = dir.file(name);
        const std::string script =
            "const x=require(process.argv[1]);const fs=require('fs');"
            "fs.writeFileSync(process.argv[4],Buffer.concat([Buffer.from('x'.repeat(16)),"
            "x.encrypt(fs.readFileSync(process.argv[2]),Buffer.from(process.argv[3]))]));";
        const auto result =
            runCommand("node -e " + shellQuote(script) + " " + shellQuote(module) + " " + shellQuote(path) +
                       " " + shellQuote(key) + " " + shellQuote(out) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return out;
    }
    std::string zipListing(const std::string& zip)
    {
        return runCommand("unzip -Z1 " + shellQuote(zip)).output;
    }
};

TEST_F(UtilExZip, UnZipFileWritesTheTreeTheZipToolMade)
{
    dir.write("src/top.txt", "top");
    dir.write("src/a/b/deep.bin", std::string("\0\x01\x02 deep", 8));
    dir.write("src/a/script.lua", "return 1");
    dir.write("src/big.txt", std::string(50000, 'q'));
    ASSERT_EQ(::mkdir(dir.file("src/empty").c_str(), 0755), 0);
    const std::string zip = zipTree("pack.zip");
    const std::string listing = zipListing(zip);
    ASSERT_NE(listing.find("empty/"), std::string::npos);

    ASSERT_TRUE(UtilEx::unZipFile(zip, dir.file("out/"), "", ""));
    EXPECT_EQ(TempDir::read(dir.file("out/top.txt")), "top");
    EXPECT_EQ(TempDir::read(dir.file("out/a/b/deep.bin")), std::string("\0\x01\x02 deep", 8));
    EXPECT_EQ(TempDir::read(dir.file("out/a/script.lua")), "return 1");
    EXPECT_EQ(TempDir::read(dir.file("out/big.txt")), std::string(50000, 'q'));
    EXPECT_TRUE(pathExists(dir.file("out/empty")));

    // Without a trailing "/" the destination's parent is the base; without a destination,
    // the zip's own folder.
    ASSERT_TRUE(UtilEx::unZipFile(zip, dir.file("parent/out"), "", ""));
    EXPECT_EQ(TempDir::read(dir.file("parent/top.txt")), "top");
    EXPECT_FALSE(pathExists(dir.file("parent/out")));
    const std::string nested = dir.file("nest/pack.zip");
    UtilEx::makeDirectory(dir.file("nest"));
    ASSERT_EQ(std::rename(zip.c_str(), nested.c_str()), 0);
    ASSERT_TRUE(UtilEx::unZipFile(nested, "", "", ""));
    EXPECT_EQ(TempDir::read(dir.file("nest/a/script.lua")), "return 1");

    // enc_lua: the Lua script is stored in the engine's encrypted format.
    ASSERT_TRUE(UtilEx::unZipFile(nested, dir.file("enc/"), "", "enc_lua"));
    const std::string encrypted = TempDir::read(dir.file("enc/a/script.lua"));
    ASSERT_EQ(encrypted.size(), 312u);
    EXPECT_EQ(static_cast<uint8_t>(encrypted[8]), 0xF7);
    EXPECT_EQ(UtilEx::readText(dir.file("enc/a/script.lua")), "return 1");
    EXPECT_EQ(TempDir::read(dir.file("enc/top.txt")), "top");

    size_t entries = vorn::test::splitLines(listing).size();
    const std::string log = logText();
    EXPECT_NE(log.find("[UNZIP] start: zip=" + nested + " entries=" + std::to_string(entries)),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[UNZIP] OK: entries=" + std::to_string(entries) + " dest=" + dir.file("out")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("dest=" + dir.file("nest") + "\n"), std::string::npos) << log;
}

TEST_F(UtilExZip, PasswordsDamageAndHostileNames)
{
    dir.write("src/secret.txt", std::string(3000, 's'));
    const std::string locked = zipTree("locked.zip", "-P pass123");
    EXPECT_TRUE(UtilEx::unZipFile(locked, dir.file("good/"), "pass123", ""));
    EXPECT_EQ(TempDir::read(dir.file("good/secret.txt")), std::string(3000, 's'));
    // Stored as well as deflated entries decrypt.
    const std::string stored = zipTree("stored.zip", "-0 -P pass123");
    EXPECT_TRUE(UtilEx::unZipFile(stored, dir.file("stored/"), "pass123", ""));
    EXPECT_EQ(TempDir::read(dir.file("stored/secret.txt")), std::string(3000, 's'));
    EXPECT_FALSE(UtilEx::unZipFile(locked, dir.file("wrong/"), "nope", ""));
    EXPECT_FALSE(pathExists(dir.file("wrong/secret.txt")));
    EXPECT_FALSE(UtilEx::unZipFile(locked, dir.file("none/"), "", ""));
    EXPECT_FALSE(pathExists(dir.file("none/secret.txt")));

    EXPECT_FALSE(UtilEx::unZipFile(dir.write("bad.zip", "PK\x03\x04 not really"), dir.file("bad/"), "", ""));
    EXPECT_FALSE(UtilEx::unZipFile(dir.file("absent.zip"), dir.file("bad/"), "", ""));

    // Hostile names written by Python's zipfile.
    const std::string hostile = dir.file("hostile.zip");
    const std::string absolute = dir.file("abs-target.txt");
    const auto made = runCommand(
        "/usr/bin/python3 -c " +
        shellQuote("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\nz.writestr('ok.txt', 'ok')\n"
                   "z.writestr('../escaped.txt', 'x')\nz.close()\nz = zipfile.ZipFile(sys.argv[2], 'w')\n"
                   "z.writestr(sys.argv[3], 'x')\nz.close()\n") +
        " " + shellQuote(hostile) + " " + shellQuote(dir.file("absolute.zip")) + " " + shellQuote(absolute) +
        " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_FALSE(UtilEx::unZipFile(hostile, dir.file("in/side/"), "", ""));
    EXPECT_FALSE(pathExists(dir.file("in/escaped.txt")));
    EXPECT_EQ(TempDir::read(dir.file("in/side/ok.txt")), "ok");
    EXPECT_FALSE(UtilEx::unZipFile(dir.file("absolute.zip"), dir.file("in2/"), "", ""));
    EXPECT_FALSE(pathExists(absolute));

    // Damaged data: a changed byte inside a deflated entry (written by Python's zipfile,
    // so the data starts right after the 30-byte header and the name). Stored entries
    // damaged the same way only show in the check sum. Neither leaves a file behind.
    const auto damaged = runCommand(
        "/usr/bin/python3 -c " +
        shellQuote(
            "import sys, zipfile, random\nrandom.seed(3)\n"
            "text = ''.join(random.choice('abcdefgh ') for _ in range(40000)).encode()\n"
            "for path, method in ((sys.argv[1], zipfile.ZIP_DEFLATED), (sys.argv[2], zipfile.ZIP_STORED)):\n"
            "    with zipfile.ZipFile(path, 'w', method) as z:\n"
            "        z.writestr('data.txt', text)\n"
            "    b = bytearray(open(path, 'rb').read())\n"
            "    b[30 + 8 + 500] ^= 0x55\n"
            "    open(path, 'wb').write(b)\n") +
        " " + shellQuote(dir.file("deflated.zip")) + " " + shellQuote(dir.file("damaged-stored.zip")) +
        " 2>&1");
    ASSERT_EQ(damaged.status, 0) << damaged.output;
    for (const char* name : {"deflated.zip", "damaged-stored.zip"})
    {
        EXPECT_FALSE(UtilEx::unZipFile(dir.file(name), dir.file("damaged/"), "", "")) << name;
        EXPECT_FALSE(pathExists(dir.file("damaged/data.txt"))) << name;
    }

    // Without the resource key a Lua script cannot be re-encrypted: the unpacking stops.
    dir.write("src/s.lua", "return 2");
    const std::string withLua = zipTree("lua.zip");
    files->setResourcePrivateKey("");
    EXPECT_FALSE(UtilEx::unZipFile(withLua, dir.file("nokey/"), "", "enc_lua"));
    EXPECT_FALSE(pathExists(dir.file("nokey/s.lua")));

    const std::string log = logText();
    const std::string lines[] = {
        "[UNZIP] FAIL: encrypt lua s.lua",
        "[UNZIP] FAIL: openCurrentFilePassword secret.txt",
        "[UNZIP] FAIL: openCurrentFile secret.txt",
        "[UNZIP] FAIL: unzOpen null, path=" + dir.file("bad.zip"),
        "[UNZIP] FAIL: unzOpen null, path=" + dir.file("absent.zip"),
        "[UNZIP] FAIL: unsafe entry name ../escaped.txt",
        "[UNZIP] FAIL: unsafe entry name " + absolute,
    };
    for (const std::string& line : lines)
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(UtilExZip, ZipTextsPlainAndSigned)
{
    dir.write("src/only.txt", std::string("exact\0bytes\n", 12));
    const std::string zip = zipTree("text.zip");
    EXPECT_EQ(UtilEx::readZipText(zip), std::string("exact\0bytes\n", 12));
    EXPECT_EQ(UtilEx::readZipXXText(zip), std::string("exact\0bytes\n", 12));

    const std::string key = "fodraqimelbuzwen";
    ShellSettings settings = ShellSettings::current();
    settings.signedZipKey = key;
    ShellSettings::install(settings);
    const std::string signedZip = signFile(zip, key, "signed.zip");
    EXPECT_EQ(UtilEx::readZipXXText(signedZip), std::string("exact\0bytes\n", 12));
    // readZipText takes no signature: the signed file is no archive to it.
    EXPECT_EQ(UtilEx::readZipText(signedZip), "");
    // A wrong key: the XXTEA layer does not decrypt.
    const std::string wrongKey = signFile(zip, "0123456789abcdef", "wrongkey.zip");
    EXPECT_EQ(UtilEx::readZipXXText(wrongKey), "");
    // Fewer than 16 bytes are never taken as signed; a file that is no zip gives "".
    EXPECT_EQ(UtilEx::readZipXXText(dir.write("short.zip", "xxxxxxxx")), "");
    EXPECT_EQ(UtilEx::readZipXXText(dir.write("fake.zip", std::string(16, 'x') + "garbage garbage!")), "");
    EXPECT_EQ(UtilEx::readZipXXText(dir.file("absent.zip")), "");

    // The archive is read in memory only: nothing appears under the temporary folder.
    EXPECT_FALSE(pathExists(dir.file("cache/temp")));

    std::unique_ptr<ZipReader> reader = UtilEx::openZip(signedZip, UtilEx::kZipSignature, key);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->entries(), (std::vector<std::string>{"only.txt"}));
    size_t size = 99;
    EXPECT_EQ(reader->readEntry("missing", &size), nullptr);
    EXPECT_EQ(size, 0u);
    uint8_t* bytes = reader->readFirstEntry(&size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(bytes[12], 0);
    std::free(bytes);
}

} // namespace

namespace
{

// The bytes of every file under the folder.
uint64_t bytesUnder(const std::string& folder)
{
    const auto listed = runCommand("du -sb --apparent-size " + shellQuote(folder) + " 2>/dev/null | cut -f1");
    return std::strtoull(listed.output.c_str(), nullptr, 10);
}

} // namespace

// Sixteen entries that share one deflated stream: 17 KB that unpack to 256 MiB. The archive's
// budget (64 times its size) stops the unpacking, whether the headers declare the sizes
// truthfully or an encrypted entry, which is inflated past minizip, declares far less.
TEST_F(UtilExZip, EntriesSharingOneStreamStopAtTheArchivesBudget)
{
    struct Row
    {
        const char* what;
        std::string password;
        std::string declared;
        std::string line;
    };
    const Row rows[] = {
        {"plain", "", "", "its entry \"e0000.bin\" declares 16777216 bytes"},
        {"encrypted, declaring 1000 bytes each", "secret", "1000", "it unpacks to more than the"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string zip = dir.file(std::string("shared-") + row.password + ".zip");
        const auto made = runCommand(
            "python3 " + shellQuote(std::string(VORN_SOURCE_DIR) + "/tests/game/shell/shared_stream_zip.py") +
            " " + shellQuote(zip) + " 16 16 " + row.password + " " + row.declared + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
        const uint64_t ceiling = 64 * static_cast<uint64_t>(files->getFileSize(zip));
        const std::string out = dir.file(std::string("shared-out-") + row.password + "/");
        vorn::test::LogCapture capture;
        EXPECT_FALSE(UtilEx::unZipFile(zip, out, row.password, ""));
        EXPECT_LE(bytesUnder(out), ceiling);
        EXPECT_EQ(capture.count("UtilEx::unZipFile: package \"" + zip + "\" refused: " + row.line), 1u)
            << capture.text();
    }
}
