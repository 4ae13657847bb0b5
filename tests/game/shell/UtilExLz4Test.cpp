#include "game/shell/UtilEx.h"

#include "game/world/MapInfo.h"
#include "tests/game/shell/UtilExTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <lz4frame.h>

#include <random>
#include <sys/stat.h>
#include <unistd.h>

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

class UtilExLz4 : public vorn::test::UtilExFixture
{
protected:
    // Compressible but not trivial: words from a small vocabulary with random bytes between.
    std::string sample(size_t size)
    {
        std::mt19937 random(7);
        static const char* const words[] = {"tile ", "layer ", "0,0,1 ", "block\n", "\x01\x02\x03"};
        std::string text;
        while (text.size() < size)
        {
            text += words[random() % 5];
            if (random() % 4 == 0)
                text.push_back(static_cast<char>(random()));
        }
        text.resize(size);
        return text;
    }
    std::string compress(const std::string& plainPath, const std::string& option, const std::string& name)
    {
        const std::string out = dir.file(name);
        const auto result =
            runCommand("lz4 -q -f " + option + " " + shellQuote(plainPath) + " " + shellQuote(out) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return out;
    }
    // A frame of one block holding `content` whose header declares `declared` bytes: the
    // library writes the header as asked and refuses only its own end mark, written here.
    std::string frameDeclaring(const std::string& content, unsigned long long declared)
    {
        LZ4F_cctx* context = nullptr;
        EXPECT_FALSE(LZ4F_isError(LZ4F_createCompressionContext(&context, LZ4F_VERSION)));
        LZ4F_preferences_t prefs = LZ4F_INIT_PREFERENCES;
        prefs.frameInfo.contentSize = declared;
        std::string frame(LZ4F_compressBound(content.size(), &prefs) + LZ4F_HEADER_SIZE_MAX, '\0');
        size_t used = LZ4F_compressBegin(context, frame.data(), frame.size(), &prefs);
        EXPECT_FALSE(LZ4F_isError(used));
        const size_t block = LZ4F_compressUpdate(context, frame.data() + used, frame.size() - used,
                                                 content.data(), content.size(), nullptr);
        EXPECT_FALSE(LZ4F_isError(block));
        used += block;
        const size_t flushed = LZ4F_flush(context, frame.data() + used, frame.size() - used, nullptr);
        EXPECT_FALSE(LZ4F_isError(flushed));
        used += flushed;
        LZ4F_freeCompressionContext(context);
        frame.resize(used);
        return frame + std::string(4, '\0');
    }
    std::string referenceDecompress(const std::string& frame)
    {
        const std::string out = frame + ".ref";
        const auto result = runCommand("lz4 -q -d -f " + shellQuote(frame) + " " + shellQuote(out) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return TempDir::read(out);
    }
};

TEST_F(UtilExLz4, FramesOfEveryBlockSizeMatchTheTool)
{
    // 64 KiB and 4 MiB blocks, with and without block checksums and content size, several
    // blocks long and bigger than the 16 KiB input chunk.
    const std::string plainPath = dir.write("map/0.map.src", sample(5 << 20));
    const char* const options[] = {"-B4", "-B7", "-B5 -BD --content-size", "-B6 -BX", "-B4 --no-frame-crc"};
    int index = 0;
    for (const char* option : options)
    {
        const std::string frame = compress(plainPath, option, "map/f" + std::to_string(index) + ".map.lz4");
        const std::string dest = frame.substr(0, frame.size() - 4);
        ASSERT_TRUE(UtilEx::lz4UnFile(frame, dest)) << option;
        EXPECT_TRUE(TempDir::read(dest) == referenceDecompress(frame)) << option;
        EXPECT_EQ(TempDir::read(dest).size(), size_t{5} << 20);
        ++index;
    }
    // The destination is replaced whole, and only the map itself is left in the folder.
    const std::string small = compress(dir.write("small.src", "tiny map"), "-B4", "small.map.lz4");
    dir.write("small.map", "an older and longer map file");
    ASSERT_TRUE(UtilEx::lz4UnFile(small, dir.file("small.map")));
    EXPECT_EQ(TempDir::read(dir.file("small.map")), "tiny map");
    EXPECT_EQ(runCommand("ls " + shellQuote(dir.file("map")) + " | grep -c part").output, "0\n");
}

TEST_F(UtilExLz4, FailuresLogTheirLineAndLeaveNoDestination)
{
    const std::string frame = compress(dir.write("p.src", sample(100000)), "-B4", "p.map.lz4");
    const std::string whole = TempDir::read(frame);
    const std::string trailing = dir.write("trailing.map.lz4", whole + "x");
    const std::string truncated = dir.write("truncated.map.lz4", whole.substr(0, whole.size() / 2));
    const std::string empty = dir.write("empty.map.lz4", "");
    const std::string text = dir.write("text.map.lz4", "this is a text file, not an LZ4 frame\n");

    struct Case
    {
        std::string source;
        const char* line;
    };
    const Case cases[] = {
        {trailing, "Decompress: Trailing data left in file after frame"},
        {truncated, "Decompress: not enough input or error reading file"},
        {empty, "Decompress: not enough input or error reading file"},
        {text, "LZ4F_getFrameInfo error: "},
        {dir.file("absent.map.lz4"), nullptr},
    };
    std::vector<std::string> outputs;
    for (const Case& c : cases)
    {
        const std::string dest = c.source.substr(0, c.source.size() - 4);
        EXPECT_FALSE(UtilEx::lz4UnFile(c.source, dest)) << c.source;
        EXPECT_FALSE(pathExists(dest)) << dest;
        outputs.push_back(dest);
    }
    EXPECT_FALSE(UtilEx::lz4UnFile(frame, dir.file("no/such/folder/p.map")));

    const std::string log = logText();
    for (const Case& c : cases)
    {
        if (c.line != nullptr)
        {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.line << "\n" << log;
        }
    }
    EXPECT_EQ(log.find("absent"), std::string::npos) << log;
    EXPECT_NE(log.find("ERRO"), std::string::npos);
    // Nothing but the sources and the log is left.
    EXPECT_EQ(runCommand("ls -A " + shellQuote(dir.path()) + " | grep -c -e part -e '^\\.new-'").output,
              "0\n");
}

// A small frame whose output passes the largest map stops at that bound and leaves nothing;
// so does a header declaring such a size, or any size other than the frame holds.
TEST_F(UtilExLz4, OutputPastTheLargestMapOrItsDeclaredSizeIsRefused)
{
    // 256 MiB of zeros packs into about 1 MiB: the tool's frame, without a declared size.
    const std::string bomb = dir.file("bomb.map.lz4");
    const auto packed =
        runCommand("head -c 268435456 /dev/zero | lz4 -q -B7 -c > " + shellQuote(bomb) + " 2>&1");
    ASSERT_EQ(packed.status, 0) << packed.output;
    ASSERT_LT(TempDir::read(bomb).size(), size_t{2} << 20);
    const std::string content = sample(5000);
    const std::string claimsMore = dir.write("more.map.lz4", frameDeclaring(content, 9000));
    const std::string claimsLess = dir.write("less.map.lz4", frameDeclaring(content, 100));
    const std::string claimsHuge =
        dir.write("huge.map.lz4", frameDeclaring(content, MapInfo::kMaxFileBytes + 1));
    const std::string claimsTrue = dir.write("true.map.lz4", frameDeclaring(content, content.size()));
    ASSERT_TRUE(UtilEx::lz4UnFile(claimsTrue, dir.file("true.map")));
    EXPECT_EQ(TempDir::read(dir.file("true.map")), content);

    struct Case
    {
        std::string source;
        std::string line;
    };
    const std::string largest = std::to_string(MapInfo::kMaxFileBytes);
    const Case cases[] = {
        {bomb, "Decompress: the frame's output passes the largest map of " + largest + " bytes"},
        // The library checks a declared size against the blocks.
        {claimsMore, "Decompression error: ERROR_frameSize_wrong"},
        {claimsLess, "Decompression error: ERROR_frameSize_wrong"},
        {claimsHuge, "Decompress: the frame declares " + std::to_string(MapInfo::kMaxFileBytes + 1) +
                         " bytes, past the largest map of " + largest},
    };
    for (const Case& c : cases)
    {
        const std::string dest = c.source.substr(0, c.source.size() - 4);
        EXPECT_FALSE(UtilEx::lz4UnFile(c.source, dest)) << c.source;
        EXPECT_FALSE(pathExists(dest)) << dest;
    }
    EXPECT_EQ(runCommand("ls -A " + shellQuote(dir.path()) + " | grep -c -e part -e '^\\.new-'").output,
              "0\n");
    const std::string log = logText();
    for (const Case& c : cases)
    {
        if (!c.line.empty())
        {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.line << "\n" << log;
        }
    }
}

TEST_F(UtilExLz4, DecompressFileWorksOnOpenStreams)
{
    const std::string frame = compress(dir.write("s.src", "stream content"), "-B7", "s.lz4");
    FILE* in = std::fopen(frame.c_str(), "rb");
    FILE* out = std::fopen(dir.file("s.out").c_str(), "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(UtilEx::lz4DecompressFile(in, out), 0);
    std::fclose(in);
    std::fclose(out);
    EXPECT_EQ(TempDir::read(dir.file("s.out")), "stream content");
    EXPECT_NE(UtilEx::lz4DecompressFile(nullptr, nullptr), 0);
    // The developer routine's fixed paths do not exist here: nothing happens.
    UtilEx::compressLz4File();
}

} // namespace

// The destination's name may take all 255 bytes; beneath the writable folder a linked folder on
// the way is never written through; a FIFO at the name is replaced without blocking, a folder
// at the name fails; nothing is left beside the target.
TEST_F(UtilExLz4, TheMapIsWrittenBeneathItsFolderWhateverStandsOnThePath)
{
    const std::string content = sample(3000);
    const std::string frame = compress(dir.write("plain.map", content), "", "plain.map.lz4");
    TempDir outside;
    ASSERT_EQ(::symlink(outside.path().c_str(), dir.file("out").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.map").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.map").c_str(), 0700), 0);
    const std::string longest = dir.file(std::string(255, 'm'));
    vorn::test::LogCapture log;
    ASSERT_TRUE(UtilEx::lz4UnFile(frame, longest));
    EXPECT_EQ(TempDir::read(longest), content);
    ASSERT_TRUE(UtilEx::lz4UnFile(frame, dir.file("fifo.map")));
    EXPECT_EQ(TempDir::read(dir.file("fifo.map")), content);
    for (const std::string& dest : {dir.file("out/p.map"), dir.path() + "./out/p.map", dir.file("folder.map"),
                                    dir.file(std::string(256, 'm'))})
        EXPECT_FALSE(UtilEx::lz4UnFile(frame, dest)) << dest;
    EXPECT_EQ(runCommand("ls -A " + shellQuote(outside.path()) + " | wc -l").output, "0\n");
    EXPECT_EQ(runCommand("ls -A " + shellQuote(dir.path()) + " | grep -c -e part -e '^\\.new-'").output,
              "0\n");
    EXPECT_EQ(log.count("UtilEx::lz4UnFile: can't write \"" + dir.file("out/p.map") + "\""), 1u)
        << log.text();
}
