#include "engine/base/FileUtils.h"

#include "engine/base/Data.h"
#include "engine/base/ResizableBuffer.h"
#include "tests/engine/base/OpensslCommand.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using vorn::test::fromHex;
using vorn::test::runOpenssl;
using vorn::test::shellQuote;
using vorn::test::TempDir;

void putLE32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

const std::string aesKeyHex = "00ff11ee22dd33cc44bb55aa66997788";
const std::string ivHex = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
const std::string presetKey = "0123456789abcdef";

class FileDecryption : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        keys = new TempDir();
        const std::string& k = keys->path();
        ASSERT_TRUE(runOpenssl("genrsa -traditional -out " + shellQuote(k + "key.pem") + " 2048"));
        ASSERT_TRUE(runOpenssl("rsa -in " + shellQuote(k + "key.pem") + " -pubout -out " +
                               shellQuote(k + "pub.pem")));
        ASSERT_TRUE(runOpenssl("genrsa -traditional -out " + shellQuote(k + "other.pem") + " 2048"));
        ASSERT_TRUE(runOpenssl("rsa -in " + shellQuote(k + "other.pem") + " -pubout -out " +
                               shellQuote(k + "otherpub.pem")));
        privatePem = new std::string(TempDir::read(k + "key.pem"));
        ASSERT_NE(privatePem->find("BEGIN RSA PRIVATE KEY"), std::string::npos);
    }
    static void TearDownTestSuite()
    {
        delete privatePem;
        privatePem = nullptr;
        delete keys;
        keys = nullptr;
    }

    void SetUp() override
    {
        ax::FileUtils::destroyInstance();
        fu = ax::FileUtils::getInstance();
        ASSERT_NE(fu, nullptr);
        fu->setDefaultResourceRootPath(dir.path());
        fu->setResourcePrivateKey(*privatePem);
    }
    void TearDown() override { ax::FileUtils::destroyInstance(); }

    // AES-128-CBC with PKCS#7 padding unless raw is set.
    std::string encrypt(const std::string& plain, const std::string& keyHex, bool raw = false)
    {
        return vorn::test::opensslEncrypt(dir, "aes-128-cbc", keyHex, ivHex, plain, raw ? " -nopad" : "");
    }

    std::string wrapKey(const std::string& publicPem)
    {
        std::string in = dir.write("work/key.bin", fromHex(aesKeyHex));
        std::string out = dir.file("work/wrapped.bin");
        EXPECT_TRUE(runOpenssl("pkeyutl -encrypt -pubin -inkey " + shellQuote(keys->path() + publicPem) +
                               " -pkeyopt rsa_padding_mode:oaep -in " + shellQuote(in) + " -out " +
                               shellQuote(out)));
        return TempDir::read(out);
    }

    std::string rsaFile(const std::string& plain, const std::string& publicPem = "pub.pem",
                        uint32_t wrappedLength = 256)
    {
        std::string wrapped = wrapKey(publicPem);
        EXPECT_EQ(wrapped.size(), 256u);
        std::string file = "\x13\x57\x9b\xdf\x24\x68\xac\xe0";
        file.push_back(static_cast<char>(0xF7));
        file.append(3, '\0');
        putLE32(file, 2024716);
        putLE32(file, 1);
        putLE32(file, wrappedLength);
        file += wrapped + fromHex(ivHex) + encrypt(plain, aesKeyHex);
        return file;
    }

    std::string presetFile(const std::string& plain, const std::string& keyHex, bool raw = false)
    {
        std::string file = "anything";
        file.push_back(static_cast<char>(0xE1));
        file.append("ignored....");
        file += fromHex(ivHex) + encrypt(plain, keyHex, raw);
        return file;
    }

    std::string viaData(const std::string& name)
    {
        ax::Data data = fu->getDataFromFile(name);
        return std::string(reinterpret_cast<const char*>(data.getBytes()), data.getSize());
    }

    static TempDir* keys;
    static std::string* privatePem;
    TempDir dir;
    ax::FileUtils* fu = nullptr;
};

TempDir* FileDecryption::keys = nullptr;
std::string* FileDecryption::privatePem = nullptr;

TEST_F(FileDecryption, RsaWrappedFilesReadBackPlain)
{
    const std::string plains[] = {"A", std::string("bin\0ary\xff", 8) + std::string(1000, 'z'),
                                  std::string(16, 'b')};
    for (const auto& plain : plains)
    {
        std::string stored = rsaFile(plain);
        dir.write("res/enc.dat", stored);
        if (plain.size() == 1)
        {
            EXPECT_EQ(stored.size(), 312u);
        }
        EXPECT_EQ(viaData("res/enc.dat"), plain);
        EXPECT_EQ(fu->getStringFromFile("res/enc.dat"), plain);
        EXPECT_EQ(fu->getStringFromFile(dir.file("res/enc.dat")), plain);
    }
}

TEST_F(FileDecryption, PresetKeyFilesReadBackPlain)
{
    // An empty preset key reads as sixteen zero bytes.
    dir.write("zero.dat", presetFile("zero key text", std::string(32, '0')));
    EXPECT_EQ(fu->getStringFromFile("zero.dat"), "zero key text");
    EXPECT_EQ(viaData("zero.dat"), "zero key text");

    dir.write("set.dat", presetFile("preset key text", "30313233343536373839616263646566"));
    EXPECT_NE(fu->getStringFromFile("set.dat"), "preset key text");
    fu->setPresetResourceKey(presetKey);
    EXPECT_EQ(fu->getStringFromFile("set.dat"), "preset key text");
    EXPECT_EQ(viaData("set.dat"), "preset key text");

    // A key shorter than sixteen bytes is filled with zeros, not read past its end.
    fu->setPresetResourceKey(std::string("\x01\x02", 2));
    dir.write("short.dat", presetFile("short key", "01020000000000000000000000000000"));
    EXPECT_EQ(fu->getStringFromFile("short.dat"), "short key");
}

TEST_F(FileDecryption, FilesThatDoNotDecryptAreReturnedAsStored)
{
    std::string good = rsaFile("secret payload");
    std::string wrongPair = rsaFile("secret payload", "otherpub.pem");
    std::string badPadding = presetFile(std::string(16, '\0'), std::string(32, '0'), true);
    std::string notBlocks = good + "xyz";
    std::string shortRsa = good.substr(0, 300);
    std::string shortPreset = presetFile("x", std::string(32, '0')).substr(0, 51);
    std::string tiny = std::string(8, 'a') + "\xF7" + std::string(11, 'b');
    std::string otherMarker = std::string(8, 'a') + "\x42" + std::string(12, 'b');
    struct Case
    {
        const char* name;
        std::string stored;
    };
    std::vector<Case> cases = {
        {"wrong key pair", wrongPair},
        {"bad padding", badPadding},
        {"ragged ciphertext", notBlocks},
        {"short 0xF7", shortRsa},
        {"short 0xE1", shortPreset},
        {"20 bytes marked 0xF7", tiny},
        {"21 bytes, other marker", otherMarker},
    };
    for (uint32_t length : {0xFFFFFFFFu, 0u, 255u, 257u, 512u})
    {
        std::string bad = good;
        bad.replace(20, 4,
                    std::string{static_cast<char>(length), static_cast<char>(length >> 8),
                                static_cast<char>(length >> 16), static_cast<char>(length >> 24)});
        cases.push_back({"wrapped length", bad});
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dir.write("bad.dat", c.stored);
        EXPECT_EQ(viaData("bad.dat"), c.stored);
        EXPECT_EQ(fu->getStringFromFile("bad.dat"), c.stored);
    }
    EXPECT_EQ(tiny.size(), 20u);
    EXPECT_EQ(otherMarker.size(), 21u);
}

TEST_F(FileDecryption, WithoutAPrivateKeyRsaFilesStayAsStored)
{
    std::string stored = rsaFile("needs the key");
    dir.write("enc.dat", stored);
    fu->setResourcePrivateKey("");
    EXPECT_EQ(fu->getStringFromFile("enc.dat"), stored);
    fu->setResourcePrivateKey("-----BEGIN RSA PRIVATE KEY-----\nnot a key\n-----END RSA PRIVATE KEY-----\n");
    EXPECT_EQ(fu->getStringFromFile("enc.dat"), stored);
    fu->setResourcePrivateKey(*privatePem);
    EXPECT_EQ(fu->getStringFromFile("enc.dat"), "needs the key");
}

TEST_F(FileDecryption, HeaderBytesOutsideTheFieldsDoNotMatter)
{
    std::string stored = rsaFile("stable");
    for (size_t i : {0u, 7u, 9u, 11u, 12u, 16u, 19u})
        stored[i] = static_cast<char>(stored[i] ^ 0x5A);
    dir.write("enc.dat", stored);
    EXPECT_EQ(fu->getStringFromFile("enc.dat"), "stable");

    std::string preset = presetFile("stable too", std::string(32, '0'));
    for (size_t i = 9; i < 20; ++i)
        preset[i] = static_cast<char>(0xF7);
    for (size_t i = 0; i < 8; ++i)
        preset[i] = static_cast<char>(i);
    dir.write("preset.dat", preset);
    EXPECT_EQ(fu->getStringFromFile("preset.dat"), "stable too");
}

TEST_F(FileDecryption, ACorruptedEarlyBlockGarblesOnlyTwoBlocks)
{
    std::string plain;
    for (int i = 0; i < 64; ++i)
        plain.push_back(static_cast<char>('A' + i % 26));
    std::string stored = rsaFile(plain);
    stored[296 + 5] = static_cast<char>(stored[296 + 5] ^ 0x01);
    dir.write("enc.dat", stored);
    std::string got = fu->getStringFromFile("enc.dat");
    ASSERT_EQ(got.size(), plain.size());
    EXPECT_NE(got.substr(0, 16), plain.substr(0, 16));
    std::string expectedSecond = plain.substr(16, 16);
    expectedSecond[5] = static_cast<char>(expectedSecond[5] ^ 0x01);
    EXPECT_EQ(got.substr(16, 16), expectedSecond);
    EXPECT_EQ(got.substr(32), plain.substr(32));
}

TEST_F(FileDecryption, GetContentsReturnsStoredBytesAndResultCodes)
{
    std::string stored = rsaFile("raw");
    dir.write("enc.dat", stored);
    std::string text = "untouched";
    ax::ResizableBufferAdapter<std::string> textBuffer(&text);
    EXPECT_EQ(fu->getContents("", &textBuffer), ax::FileUtils::Status::EmptyName);
    EXPECT_EQ(fu->getContents("missing.dat", &textBuffer), ax::FileUtils::Status::OpenFailed);
    EXPECT_EQ(fu->getContents(dir.path(), &textBuffer), ax::FileUtils::Status::OpenFailed);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(fu->getContents("enc.dat", &textBuffer), ax::FileUtils::Status::OK);
    EXPECT_EQ(text, stored);

    ax::Data data;
    ax::ResizableBufferAdapter<ax::Data> dataBuffer(&data);
    dir.write("empty.dat", "");
    EXPECT_EQ(fu->getContents("empty.dat", &dataBuffer), ax::FileUtils::Status::OK);
    EXPECT_EQ(data.getSize(), 0u);
    EXPECT_EQ(static_cast<int>(fu->getContents("enc.dat", &dataBuffer)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getBytes()), data.getSize()), stored);

    EXPECT_TRUE(fu->getDataFromFile("missing.dat").isNull());
    EXPECT_EQ(fu->getStringFromFile("missing.dat"), "");
    EXPECT_EQ(fu->getStringFromFile(""), "");
    EXPECT_EQ(fu->getStringFromFile("empty.dat"), "");
}

TEST_F(FileDecryption, ConcurrentReadsGiveEachThreadTheRightBytes)
{
    std::vector<std::string> plains;
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i)
    {
        plains.push_back("file " + std::to_string(i) + std::string(static_cast<size_t>(100 * i), 'p'));
        paths.push_back(
            dir.write("enc" + std::to_string(i) + ".dat",
                      i % 2 == 0 ? rsaFile(plains.back()) : presetFile(plains.back(), std::string(32, '0'))));
    }
    dir.write("broken.dat", rsaFile("x", "otherpub.pem"));
    std::string broken = TempDir::read(dir.file("broken.dat"));
    std::string brokenPath = dir.file("broken.dat");

    constexpr int threadCount = 6;
    std::vector<int> failures(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 5; ++round)
                {
                    size_t i = static_cast<size_t>(t + round) % paths.size();
                    ax::Data data = fu->getDataFromFile(paths[i]);
                    std::string viaData(reinterpret_cast<const char*>(data.getBytes()), data.getSize());
                    if (viaData != plains[i] || fu->getStringFromFile(paths[i]) != plains[i])
                        ++failures[static_cast<size_t>(t)];
                    if (fu->getStringFromFile(brokenPath) != broken)
                        ++failures[static_cast<size_t>(t)];
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << "thread " << t;
}

TEST_F(FileDecryption, RsaDecryptKeyUnwrapsAndRejects)
{
    std::string wrapped = wrapKey("pub.pem");
    const auto* bytes = reinterpret_cast<const uint8_t*>(wrapped.data());
    size_t length = 0;
    uint8_t* key = ax::FileUtils::rsaDecryptKey(bytes, wrapped.size(), *privatePem, &length);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 16), fromHex(aesKeyHex));
    std::free(key);

    std::string longer = wrapped + "x";
    EXPECT_EQ(ax::FileUtils::rsaDecryptKey(reinterpret_cast<const uint8_t*>(longer.data()), longer.size(),
                                           *privatePem),
              nullptr);
    EXPECT_EQ(ax::FileUtils::rsaDecryptKey(bytes, wrapped.size(), "garbage"), nullptr);
    EXPECT_EQ(ax::FileUtils::rsaDecryptKey(nullptr, 256, *privatePem), nullptr);

    // A pass-phrase-protected key fails instead of prompting for its pass phrase.
    ASSERT_TRUE(runOpenssl("rsa -in " + shellQuote(keys->path() + "key.pem") +
                           " -traditional -aes128 -passout pass:x -out " +
                           shellQuote(dir.file("locked.pem"))));
    EXPECT_EQ(ax::FileUtils::rsaDecryptKey(bytes, wrapped.size(), TempDir::read(dir.file("locked.pem"))),
              nullptr);

    // Sixteen bytes of plain text is the least a wrapped key may carry.
    std::string shortKey = dir.write("work/short.bin", "fifteen bytes!!");
    ASSERT_TRUE(runOpenssl("pkeyutl -encrypt -pubin -inkey " + shellQuote(keys->path() + "pub.pem") +
                           " -pkeyopt rsa_padding_mode:oaep -in " + shellQuote(shortKey) + " -out " +
                           shellQuote(dir.file("work/short.wrapped"))));
    std::string shortWrapped = TempDir::read(dir.file("work/short.wrapped"));
    EXPECT_EQ(ax::FileUtils::rsaDecryptKey(reinterpret_cast<const uint8_t*>(shortWrapped.data()),
                                           shortWrapped.size(), *privatePem),
              nullptr);
}

TEST_F(FileDecryption, DecryptAES128CBCChecksItsInputs)
{
    std::string cipher = encrypt("exactly sixteen!", aesKeyHex);
    ASSERT_EQ(cipher.size(), 32u);
    std::string key = fromHex(aesKeyHex);
    std::string iv = fromHex(ivHex);
    const auto* in = reinterpret_cast<const uint8_t*>(cipher.data());
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    const auto* v = reinterpret_cast<const uint8_t*>(iv.data());
    size_t length = 0;
    uint8_t* plain = ax::FileUtils::decryptAES128CBC(in, cipher.size(), k, v, &length);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), length), "exactly sixteen!");
    std::free(plain);

    EXPECT_EQ(ax::FileUtils::decryptAES128CBC(in, cipher.size(), nullptr, v, &length), nullptr);
    EXPECT_EQ(ax::FileUtils::decryptAES128CBC(in, 31, k, v, &length), nullptr);
    EXPECT_EQ(ax::FileUtils::decryptAES128CBC(in, 0, k, v, &length), nullptr);
}

} // namespace
