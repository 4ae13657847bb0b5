#include "game/shell/UtilEx.h"

#include "engine/base/Data.h"
#include "tests/game/shell/UtilExTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace
{

using vorn::test::fromHex;
using vorn::test::runCommand;
using vorn::test::runOpenssl;
using vorn::test::shellQuote;
using vorn::test::TempDir;
using vorn::test::toHex;

const std::string masterHex = "8f1e2d3c4b5a69788796a5b4c3d2e1f000112233445566778899aabbccddeeff";

// Blobs and zips come from python3-cryptography and Python's zipfile.
const char* const blobScript = R"PY(
import sys, os, io, zipfile, hashlib
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
what = sys.argv[1]
if what == 'zip':
    out = sys.argv[2]
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with zipfile.ZipFile(out, 'w') as z:
        for item in sys.argv[3:]:
            name, _, text = item.partition('=')
            if name.endswith('/'):
                z.writestr(zipfile.ZipInfo(name), b'')
            else:
                z.writestr(name, text.encode())
elif what == 'sha':
    print(hashlib.sha256(open(sys.argv[2], 'rb').read()).hexdigest())
else:
    master, info, src, out = bytes.fromhex(sys.argv[2]), sys.argv[3].encode(), sys.argv[4], sys.argv[5]
    plain = open(src, 'rb').read()
    key = HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=info).derive(master)
    nonce = os.urandom(12)
    open(out, 'wb').write(b'AXEN\x01\x02' + nonce + AESGCM(key).encrypt(nonce, plain, None))
)PY";

bool pathExists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

class UtilExBlob : public vorn::test::UtilExFixture
{
protected:
    void SetUp() override
    {
        UtilExFixture::SetUp();
        script = dir.write("tools/blob.py", blobScript);
        ShellSettings settings = ShellSettings::current();
        settings.blobMasterSecret = masterHex;
        ShellSettings::install(settings);
    }

    std::string python(const std::string& arguments)
    {
        const auto result = runCommand("/usr/bin/python3 " + shellQuote(script) + " " + arguments + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
    std::string sha256(const std::string& path)
    {
        std::string text = python("sha " + shellQuote(path));
        return text.substr(0, 64);
    }
    // A blob of the file's bytes under the key of the given info text.
    std::string makeBlob(const std::string& plainPath, const std::string& info, const std::string& name)
    {
        const std::string out = dir.file("blobs/" + name);
        UtilEx::makeDirectory(dir.file("blobs"));
        python("blob " + masterHex + " " + shellQuote(info) + " " + shellQuote(plainPath) + " " +
               shellQuote(out));
        return out;
    }

    std::string script;
};

TEST_F(UtilExBlob, EncryptResourceWritesTheEngineFormat)
{
    struct Case
    {
        std::string plain;
        size_t size;
    };
    const Case cases[] = {{"", 312}, {"0123456789abcdef", 328}, {std::string("lua\0text", 8), 312}};
    std::vector<uint8_t> previous;
    for (const Case& c : cases)
    {
        std::vector<uint8_t> image;
        ASSERT_TRUE(
            UtilEx::encryptResource(reinterpret_cast<const uint8_t*>(c.plain.data()), c.plain.size(), image));
        ASSERT_EQ(image.size(), c.size);
        EXPECT_EQ(image[8], 0xF7);
        EXPECT_EQ(image[9] | image[10] | image[11], 0);
        auto word = [&](size_t at)
        {
            return static_cast<uint32_t>(image[at]) | (static_cast<uint32_t>(image[at + 1]) << 8) |
                   (static_cast<uint32_t>(image[at + 2]) << 16) |
                   (static_cast<uint32_t>(image[at + 3]) << 24);
        };
        EXPECT_EQ(word(12), 2024716u);
        EXPECT_EQ(word(16), 1u);
        EXPECT_EQ(word(20), 256u);

        // The openssl tool unwraps the key with the private half and decrypts the rest.
        const std::string bytes(image.begin(), image.end());
        const std::string wrapped = dir.write("work/wrapped.bin", bytes.substr(24, 256));
        ASSERT_TRUE(runOpenssl("pkeyutl -decrypt -inkey " + shellQuote(keys->file("key.pem")) +
                               " -pkeyopt rsa_padding_mode:oaep -in " + shellQuote(wrapped) + " -out " +
                               shellQuote(dir.file("work/key.bin"))));
        const std::string key = TempDir::read(dir.file("work/key.bin"));
        ASSERT_EQ(key.size(), 16u);
        const std::string cipher = dir.write("work/cipher.bin", bytes.substr(296));
        ASSERT_TRUE(runOpenssl("enc -d -aes-128-cbc -K " + toHex(key) + " -iv " +
                               toHex(bytes.substr(280, 16)) + " -in " + shellQuote(cipher) + " -out " +
                               shellQuote(dir.file("work/plain.bin"))));
        EXPECT_EQ(TempDir::read(dir.file("work/plain.bin")), c.plain);

        // The engine's reader gives the plain bytes back (an empty plain text it takes for
        // a file that is not encrypted).
        if (!c.plain.empty())
        {
            const std::string file = dir.write("work/resource.dat", bytes);
            ax::Data data = files->getDataFromFile(file);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getBytes()), data.getSize()), c.plain);
        }

        std::vector<uint8_t> again;
        ASSERT_TRUE(
            UtilEx::encryptResource(reinterpret_cast<const uint8_t*>(c.plain.data()), c.plain.size(), again));
        EXPECT_NE(again, image);
    }
}

TEST_F(UtilExBlob, EncryptResourceNeedsA2048BitKey)
{
    ASSERT_TRUE(runOpenssl("genrsa -traditional -out " + shellQuote(dir.file("small.pem")) + " 1024"));
    files->setResourcePrivateKey(TempDir::read(dir.file("small.pem")));
    std::vector<uint8_t> image;
    const uint8_t plain[3] = {1, 2, 3};
    EXPECT_FALSE(UtilEx::encryptResource(plain, sizeof plain, image));
    EXPECT_TRUE(image.empty());
    files->setResourcePrivateKey("");
    EXPECT_FALSE(UtilEx::encryptResource(plain, sizeof plain, image));
    files->setResourcePrivateKey("not a key");
    EXPECT_FALSE(UtilEx::encryptResource(plain, sizeof plain, image));
}

TEST_F(UtilExBlob, MaterializeEncryptedFileChecksFormatKeyAndDigest)
{
    const std::string plainPath = dir.write("plain/content.bin", std::string("blob content\0\x01\x02", 15));
    const std::string digest = sha256(plainPath);
    ASSERT_EQ(digest.size(), 64u);
    const std::string good = makeBlob(plainPath, digest, "good.axen");
    const std::string blob = TempDir::read(good);
    ASSERT_EQ(blob.size(), 15u + 34u);

    EXPECT_TRUE(UtilEx::materializeEncryptedFile(digest, good, dir.file("out/one/content.bin")));
    EXPECT_EQ(TempDir::read(dir.file("out/one/content.bin")), TempDir::read(plainPath));

    std::string upper = digest;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string changed = digest;
    changed[10] = changed[10] == 'a' ? 'b' : 'a';
    std::string tampered = blob;
    tampered[tampered.size() - 1] ^= 1;
    std::string badCipher = blob;
    badCipher[20] ^= 0x40;
    auto withByte = [&](size_t at, char value)
    {
        std::string copy = blob;
        copy[at] = value;
        return copy;
    };
    struct Case
    {
        const char* what;
        std::string digest;
        std::string blob;
    };
    const Case cases[] = {
        {"changed digest", changed, blob},
        {"upper-case digest", upper, blob},
        {"empty digest for a keyed blob", "", blob},
        {"tampered tag", digest, tampered},
        {"tampered ciphertext", digest, badCipher},
        {"version", digest, withByte(4, 2)},
        {"kind", digest, withByte(5, 1)},
        {"magic", digest, withByte(0, 'B')},
        {"33 bytes", digest, blob.substr(0, 33)},
        {"empty", digest, ""},
    };
    for (const Case& c : cases)
    {
        const std::string path = dir.write("bad.axen", c.blob);
        const std::string out = dir.file("out/bad.bin");
        EXPECT_FALSE(UtilEx::materializeEncryptedFile(c.digest, path, out)) << c.what;
        EXPECT_FALSE(pathExists(out)) << c.what;
    }
    EXPECT_FALSE(UtilEx::materializeEncryptedFile(digest, dir.file("absent.axen"), dir.file("out/bad.bin")));

    // A blob made for another digest text fails its digest check even though it decrypts.
    const std::string other = dir.write("plain/other.bin", "other");
    const std::string wrongContent = makeBlob(other, digest, "wrong.axen");
    EXPECT_FALSE(UtilEx::materializeEncryptedFile(digest, wrongContent, dir.file("out/bad.bin")));

    // An empty digest text: key from the info 0x01 alone, no digest check.
    const std::string unkeyed = makeBlob(other, "", "unkeyed.axen");
    EXPECT_TRUE(UtilEx::materializeEncryptedFile("", unkeyed, dir.file("out/unkeyed.bin")));
    EXPECT_EQ(TempDir::read(dir.file("out/unkeyed.bin")), "other");

    // 34 bytes: empty content, an empty file.
    const std::string empty = makeBlob(dir.write("plain/empty.bin", ""), "", "empty.axen");
    ASSERT_EQ(TempDir::read(empty).size(), 34u);
    EXPECT_TRUE(UtilEx::materializeEncryptedFile("", empty, dir.file("out/empty.bin")));
    EXPECT_TRUE(pathExists(dir.file("out/empty.bin")));
    EXPECT_EQ(TempDir::read(dir.file("out/empty.bin")), "");

    // Without a master secret every blob fails.
    ShellSettings settings = ShellSettings::current();
    settings.blobMasterSecret.reset();
    ShellSettings::install(settings);
    EXPECT_FALSE(UtilEx::materializeEncryptedFile(digest, good, dir.file("out/nosecret.bin")));
    EXPECT_FALSE(pathExists(dir.file("out/nosecret.bin")));
}

TEST_F(UtilExBlob, MaterializeAndUnzipWritesEntriesAndReencryptsLua)
{
    const std::string zip = dir.file("plain/pack.zip");
    python("zip " + shellQuote(zip) +
           " a/ a/b/ 'a/b/Main.LUA=return 42' 'a/b/readme.txt=read me' 'top.lua=x=1'");
    const std::string digest = sha256(zip);
    const std::string blob = makeBlob(zip, digest, "pack.axen");

    EXPECT_TRUE(UtilEx::materializeAndUnzip(digest, blob, dir.file("enc///"), "enc_lua"));
    const std::string mainLua = TempDir::read(dir.file("enc/a/b/Main.LUA"));
    ASSERT_EQ(mainLua.size(), 312u);
    EXPECT_EQ(static_cast<uint8_t>(mainLua[8]), 0xF7);
    ax::Data data = files->getDataFromFile(dir.file("enc/a/b/Main.LUA"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getBytes()), data.getSize()), "return 42");
    EXPECT_EQ(TempDir::read(dir.file("enc/a/b/readme.txt")), "read me");
    EXPECT_EQ(static_cast<uint8_t>(TempDir::read(dir.file("enc/top.lua"))[8]), 0xF7);

    EXPECT_TRUE(UtilEx::materializeAndUnzip(digest, blob, dir.file("plainout"), ""));
    EXPECT_EQ(TempDir::read(dir.file("plainout/a/b/Main.LUA")), "return 42");
    EXPECT_EQ(TempDir::read(dir.file("plainout/top.lua")), "x=1");

    const std::string log = logText();
    EXPECT_NE(log.find("[MAT2] OK: entries=3 dest=" + dir.file("enc")), std::string::npos) << log;
    EXPECT_NE(log.find("[MAT2] OK: entries=3 dest=" + dir.file("plainout")), std::string::npos) << log;
}

TEST_F(UtilExBlob, MaterializeAndUnzipFailuresAndUnsafeNames)
{
    const std::string emptyBlob = makeBlob(dir.write("plain/empty.bin", ""), "", "empty.axen");
    EXPECT_FALSE(UtilEx::materializeAndUnzip("", emptyBlob, dir.file("o1"), ""));
    const std::string notZip = makeBlob(dir.write("plain/text.bin", "not a zip"), "", "text.axen");
    EXPECT_FALSE(UtilEx::materializeAndUnzip("", notZip, dir.file("o2"), ""));
    EXPECT_FALSE(UtilEx::materializeAndUnzip("abc", notZip, dir.file("o3"), ""));
    EXPECT_FALSE(UtilEx::materializeAndUnzip("", dir.file("absent.axen"), dir.file("o4"), ""));
    EXPECT_FALSE(UtilEx::materializeAndUnzip("", dir.write("zero.axen", ""), dir.file("o5"), ""));

    const std::string hostile = dir.file("plain/hostile.zip");
    python("zip " + shellQuote(hostile) + " 'ok.txt=fine' '../outside.txt=escaped'");
    EXPECT_FALSE(
        UtilEx::materializeAndUnzip("", makeBlob(hostile, "", "hostile.axen"), dir.file("inside"), ""));
    EXPECT_FALSE(pathExists(dir.file("outside.txt")));
    EXPECT_EQ(TempDir::read(dir.file("inside/ok.txt")), "fine");

    const std::string absolute = dir.file("plain/absolute.zip");
    const std::string target = dir.file("abs-target.txt");
    python("zip " + shellQuote(absolute) + " " + shellQuote(target + "=escaped"));
    EXPECT_FALSE(
        UtilEx::materializeAndUnzip("", makeBlob(absolute, "", "absolute.axen"), dir.file("inside2"), ""));
    EXPECT_FALSE(pathExists(target));

    const std::string lua = dir.file("plain/lua.zip");
    python("zip " + shellQuote(lua) + " 'm.lua=return 1'");
    files->setResourcePrivateKey("");
    EXPECT_FALSE(
        UtilEx::materializeAndUnzip("", makeBlob(lua, "", "lua.axen"), dir.file("nokey"), "enc_lua"));
    EXPECT_FALSE(pathExists(dir.file("nokey/m.lua")));

    const std::string log = logText();
    const char* const lines[] = {
        "[MAT2] FAIL: encrypt lua m.lua",
        "[MAT2] FAIL: empty plain zip",
        "[MAT2] FAIL: open zip from buffer, size=9",
        "[MAT2] FAIL: decrypt blob ph_len=3",
        "[MAT2] FAIL: open blob ",
        "[MAT2] FAIL: empty blob ",
        "[MAT2] FAIL: unsafe entry name ../outside.txt",
        "[MAT2] FAIL: unsafe entry name /",
    };
    for (const char* line : lines)
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A link left in the destination's tree (by an earlier archive or another process) never
// carries an entry, or a folder made for one, outside it: inside the writable folder or not.
TEST_F(UtilExBlob, MaterializeAndUnzipNeverFollowsALinkOut)
{
    const std::string zip = dir.file("plain/linked.zip");
    python("zip " + shellQuote(zip) +
           " sub/ sub/made/ 'sub/evil.txt=evil' 'sub/deeper/evil.txt=evil' 'fine.txt=fine'");
    const std::string blob = makeBlob(zip, "", "linked.axen");
    TempDir elsewhere;
    for (const std::string& dest : {dir.file("dest"), elsewhere.file("dest")})
    {
        SCOPED_TRACE(dest);
        TempDir outside;
        ASSERT_TRUE(UtilEx::makeDirectory(dest));
        ASSERT_EQ(::symlink(outside.path().c_str(), (dest + "/sub").c_str()), 0);
        vorn::test::LogCapture log;
        EXPECT_FALSE(UtilEx::materializeAndUnzip("", blob, dest, ""));
        for (const char* name : {"made", "evil.txt", "deeper"})
            EXPECT_FALSE(pathExists(outside.file(name))) << name;
        // A refused entry is one line; the rest unpacks.
        EXPECT_EQ(TempDir::read(dest + "/fine.txt"), "fine");
        EXPECT_EQ(log.count("UtilEx::materializeAndUnzip: refused the entry \"sub/evil.txt\""), 1u)
            << log.text();
        EXPECT_EQ(log.count("UtilEx::materializeAndUnzip: refused the entry"), 4u) << log.text();
    }
}

TEST(UtilExEntryNames, UnsafeNamesAreRefused)
{
    struct Case
    {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"a/b.txt", true}, {"a/", true},         {"a..b/c", true}, {"..a", true},   {"../x", false},
        {"/abs/x", false}, {"a/../../x", false}, {"a/..", false},  {"a\\b", false}, {"C:/x", false},
        {"c:x", false},    {"", false},          {"..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UtilEx::isSafeEntryName(c.name), c.safe) << c.name;
}

} // namespace
