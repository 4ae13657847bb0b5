#include "engine/services/AudioDecoderFactory.h"
#include "engine/services/AudioDecoderWav.h"
#include "tests/engine/services/AudioTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace
{

using ax::SampleLayout;
using vorn::test::runTool;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// The data chunk of a RIFF file as Python's struct reads it (pad bytes honoured).
std::string pythonDataChunk(const TempDir& dir, const std::string& path)
{
    const std::string script = dir.write("data_chunk.py", R"(import struct, sys
d = open(sys.argv[1], 'rb').read()
p = 12
while p + 8 <= len(d):
    cid, size = struct.unpack('<4sI', d[p:p + 8])
    if cid == b'data':
        sys.stdout.buffer.write(d[p + 8:p + 8 + size])
        break
    p += 8 + size + (size & 1)
)");
    return runTool("python3 " + shellQuote(script) + " " + shellQuote(path));
}

std::unique_ptr<ax::AudioDecoder> openWav(const std::string& path)
{
    auto decoder = std::make_unique<ax::AudioDecoderWav>();
    if (!decoder->open(path))
        return nullptr;
    return decoder;
}

struct SoxCase
{
    const char* name;
    const char* soxArgs;
    SampleLayout layout;
    uint32_t channels;
};

TEST(WavDecoder, ReadsEveryLayoutSoxWritesAsTheStoredBytes)
{
    const SoxCase cases[] = {
        {"u8", "-e unsigned-integer -b 8 -c 1", SampleLayout::U8, 1},
        {"s16-stereo", "-e signed-integer -b 16 -c 2", SampleLayout::S16, 2},
        {"s16-plain", "-t wavpcm -e signed-integer -b 16 -c 1", SampleLayout::S16, 1},
        {"s24-extensible", "-e signed-integer -b 24 -c 1", SampleLayout::S24, 1},
        {"s24-plain", "-t wavpcm -e signed-integer -b 24 -c 1", SampleLayout::S24, 1},
        {"s32", "-e signed-integer -b 32 -c 2", SampleLayout::S32, 2},
        {"f32", "-e floating-point -b 32 -c 2", SampleLayout::F32, 2},
        {"f64", "-e floating-point -b 64 -c 1", SampleLayout::F64, 1},
        {"alaw", "-e a-law -c 1", SampleLayout::A_LAW, 1},
        {"mulaw", "-e mu-law -c 2", SampleLayout::MU_LAW, 2},
        {"ima", "-e ima-adpcm -c 1", SampleLayout::IMA_ADPCM, 1},
        {"ms-stereo", "-e ms-adpcm -c 2", SampleLayout::MS_ADPCM, 2},
    };
    TempDir dir;
    for (const SoxCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".wav");
        runTool(std::string("sox -n -r 22050 ") + c.soxArgs + " " + shellQuote(path) + " synth 0.5 sine 440");
        auto decoder = openWav(path);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->getSampleLayout(), c.layout);
        EXPECT_EQ(decoder->getChannelCount(), c.channels);
        EXPECT_EQ(decoder->getSampleRate(), 22050u);
        EXPECT_EQ(decoder->getTotalFrames(), static_cast<uint32_t>(vorn::test::soxFrames(path)));
        const std::string expected = pythonDataChunk(dir, path);
        EXPECT_EQ(vorn::test::decodeAll(*decoder, 4096), expected);
    }
}

TEST(WavDecoder, ReadsTheAlsaTestSounds)
{
    TempDir dir;
    for (const char* name : {"Front_Center", "Front_Left", "Noise", "Rear_Right", "Side_Left"})
    {
        const std::string path = std::string("/usr/share/sounds/alsa/") + name + ".wav";
        SCOPED_TRACE(path);
        auto decoder = openWav(path);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->getSampleLayout(), SampleLayout::S16);
        EXPECT_EQ(decoder->getSampleRate(), 48000u);
        EXPECT_EQ(decoder->getTotalFrames(), static_cast<uint32_t>(vorn::test::soxFrames(path)));
        EXPECT_TRUE(vorn::test::decodeAll(*decoder) == pythonDataChunk(dir, path));
    }
}

TEST(WavDecoder, SeekThenReadMatchesTheDataFromThatFrame)
{
    TempDir dir;
    struct SeekCase
    {
        const char* soxArgs;
        uint32_t frame;
        // Bytes from the start of the data chunk where the read must begin.
        uint64_t byteOffset;
    };
    // IMA ADPCM mono at 22,050 Hz: blocks of 256 bytes and 505 samples; a frame inside a
    // block lands on the block's start.
    const SeekCase cases[] = {
        {"-e signed-integer -b 16 -c 2", 1234, 1234 * 4},
        {"-e floating-point -b 64 -c 1", 777, 777 * 8},
        {"-e ima-adpcm -c 1", 0, 0},
        {"-e ima-adpcm -c 1", 505 * 3 + 17, 256 * 3},
    };
    int index = 0;
    for (const SeekCase& c : cases)
    {
        SCOPED_TRACE(c.soxArgs + std::string(" frame ") + std::to_string(c.frame));
        const std::string path = dir.file("seek" + std::to_string(index++) + ".wav");
        runTool(std::string("sox -n -r 22050 ") + c.soxArgs + " " + shellQuote(path) + " synth 0.5 sine 440");
        auto decoder = openWav(path);
        ASSERT_TRUE(decoder);
        const std::string data = pythonDataChunk(dir, path);
        ASSERT_TRUE(decoder->seek(c.frame));
        EXPECT_EQ(vorn::test::decodeAll(*decoder, 2000), data.substr(c.byteOffset));
    }
}

// Files made with Python's struct for the header cases sox never writes.
const char* const kWavHeaderScript = R"(import os, random, struct, sys
out = sys.argv[1]
def chunk(cid, body):
    return cid + struct.pack('<I', len(body)) + body + (b'\0' if len(body) % 2 else b'')
def fmt(tag, ch, rate, align, bits, extra=b''):
    return chunk(b'fmt ', struct.pack('<HHIIHH', tag, ch, rate, rate * align, align, bits) + extra)
def riff(*chunks, form=b'WAVE', rid=b'RIFF'):
    body = form + b''.join(chunks)
    return rid + struct.pack('<I', len(body)) + body
def w(name, data):
    open(os.path.join(out, name), 'wb').write(data)
data = b''.join(struct.pack('<h', (i * 37) % 30000 - 15000) for i in range(2000))
open(os.path.join(out, 'data.raw'), 'wb').write(data)
guid = lambda tag: struct.pack('<H', tag) + bytes.fromhex('000000001000800000aa00389b71')
ext = lambda tag: struct.pack('<HHI', 22, 16, 3) + guid(tag)
w('plain.wav', riff(fmt(1, 2, 8000, 4, 16), chunk(b'data', data)))
w('not-riff.wav', riff(fmt(1, 2, 8000, 4, 16), chunk(b'data', data), rid=b'RIFX'))
w('list-between.wav', riff(fmt(1, 2, 8000, 4, 16), chunk(b'LIST', b'INFOabcd'), chunk(b'data', data)))
w('odd-list.wav', riff(fmt(1, 2, 8000, 4, 16), chunk(b'LIST', b'INFOabc'), chunk(b'data', data)))
w('trailing.wav', riff(fmt(1, 2, 8000, 4, 16), chunk(b'data', data), chunk(b'LIST', b'INFO' + b'\x7f' * 401),
                       chunk(b'id3 ', b'\x55' * 300)))
w('fmt50.wav', riff(fmt(1, 2, 8000, 4, 16, struct.pack('<H', 32) + b'\xab' * 32), chunk(b'data', data)))
w('ext-pcm.wav', riff(fmt(0xFFFE, 2, 8000, 4, 16, ext(1)), chunk(b'data', data)))
w('ext-float.wav', riff(fmt(0xFFFE, 1, 8000, 4, 32, ext(3)), chunk(b'data', data)))
w('ext-unknown.wav', riff(fmt(0xFFFE, 2, 8000, 4, 16, ext(2)), chunk(b'data', data)))
w('ima512.wav', riff(fmt(17, 1, 22050, 512, 4, struct.pack('<HH', 2, 1017)), chunk(b'data', b'\0' * 2048)))
w('ms512.wav', riff(fmt(2, 1, 22050, 512, 4, struct.pack('<HH', 2, 1012)), chunk(b'data', b'\0' * 2048)))
w('big.wav', riff(fmt(1, 2, 44100, 4, 16), chunk(b'data', b'\0' * 400000)))
w('bits12.wav', riff(fmt(1, 1, 8000, 2, 12), chunk(b'data', data)))
w('mpeg.wav', riff(fmt(0x55, 2, 44100, 1, 0), chunk(b'data', data)))
w('zero-align.wav', riff(fmt(1, 2, 8000, 0, 16), chunk(b'data', data)))
w('zero-channels.wav', riff(fmt(1, 0, 8000, 4, 16), chunk(b'data', data)))
w('zero-rate.wav', riff(fmt(1, 2, 0, 4, 16), chunk(b'data', data)))
w('ima-tiny.wav', riff(fmt(17, 1, 22050, 3, 4), chunk(b'data', data)))
w('ms-tiny.wav', riff(fmt(2, 1, 22050, 6, 4), chunk(b'data', data)))
w('no-wave.wav', riff(fmt(1, 2, 8000, 4, 16), chunk(b'data', data), form=b'AVI '))
w('no-fmt.wav', riff(chunk(b'data', data)))
w('no-data.wav', riff(fmt(1, 2, 8000, 4, 16), chunk(b'LIST', b'INFO')))
w('short-fmt.wav', riff(chunk(b'fmt ', struct.pack('<HH', 1, 2)), chunk(b'data', data)))
w('huge-fmt.wav', b'RIFF' + struct.pack('<I', 100) + b'WAVE' + b'fmt ' + struct.pack('<I', 0x7ffffff0)
  + struct.pack('<HHIIHH', 1, 2, 8000, 32000, 4, 16) + b'data' + struct.pack('<I', 8) + b'\0' * 8)
w('data-past-end.wav', riff(fmt(1, 2, 8000, 4, 16)) + b'data' + struct.pack('<I', 1000000) + data)
w('empty.wav', b'')
# 54 bytes: an 18-byte format without byte rate, a data chunk declaring 4 GiB that holds 8 bytes.
def fmt18(tag, ch, rate, align, bits):
    return chunk(b'fmt ', struct.pack('<HHIIHHH', tag, ch, rate, 0, align, bits, 0))
def declared(f, stored):
    return riff(f) + b'data' + struct.pack('<I', 0xFFFFFFFF) + stored
w('rate-max.wav', declared(fmt18(1, 2, 0xFFFFFFFF, 65535, 16), b'\1' * 8))
w('rate-max-align4.wav', declared(fmt18(1, 2, 0xFFFFFFFF, 4, 16), b'\1' * 8))
w('rate-384001.wav', riff(fmt(1, 2, 384001, 4, 16), chunk(b'data', data)))
w('rate-384000.wav', riff(fmt(1, 2, 384000, 4, 16), chunk(b'data', data)))
w('align-pcm.wav', riff(fmt(1, 2, 8000, 65535, 16), chunk(b'data', data)))
w('align-float.wav', riff(fmt(3, 1, 8000, 8, 32), chunk(b'data', data)))
w('align-alaw.wav', riff(fmt(6, 1, 8000, 2, 8), chunk(b'data', data)))
w('align-mulaw.wav', riff(fmt(7, 2, 8000, 4, 8), chunk(b'data', data)))
w('many-channels.wav', declared(fmt18(1, 65535, 384000, 65535, 8), b'\x80' * 8))
w('truncated.wav', riff(fmt(1, 2, 8000, 4, 16), chunk(b'data', data))[:30])
random.seed(7)
w('garbage.wav', bytes(random.getrandbits(8) for _ in range(5000)))
)";

struct HeaderCase
{
    const char* file;
    bool opens;
    uint32_t totalFrames;
    SampleLayout layout;
    uint32_t blockSamples;
    // True when every read must give exactly the bytes of the test data.
    bool readsTestData;
};

TEST(WavDecoder, HandMadeHeaders)
{
    TempDir dir;
    runTool("python3 " + shellQuote(dir.write("make.py", kWavHeaderScript)) + " " + shellQuote(dir.path()));
    const std::string testData = TempDir::read(dir.file("data.raw"));
    const SampleLayout none = static_cast<SampleLayout>(0);
    const HeaderCase cases[] = {
        {"plain.wav", true, 1000, SampleLayout::S16, 1, true},
        {"not-riff.wav", true, 1000, SampleLayout::S16, 1, true},
        {"list-between.wav", true, 1000, SampleLayout::S16, 1, true},
        // An odd chunk before the data carries a pad byte; without it every sample is off by one.
        {"odd-list.wav", true, 1000, SampleLayout::S16, 1, true},
        // Chunks after the data are no sound.
        {"trailing.wav", true, 1000, SampleLayout::S16, 1, true},
        {"fmt50.wav", true, 1000, SampleLayout::S16, 1, true},
        {"ext-pcm.wav", true, 1000, SampleLayout::S16, 1, true},
        {"ext-float.wav", true, 1000, SampleLayout::F32, 1, true},
        {"ima512.wav", true, 4 * 1017, SampleLayout::IMA_ADPCM, 1017, false},
        {"ms512.wav", true, 4 * 1012, SampleLayout::MS_ADPCM, 1012, false},
        {"big.wav", true, 100000, SampleLayout::S16, 1, false},
        {"bits12.wav", true, 2000, none, 1, true},
        // The announced size stays the total; reads end where the file ends.
        {"data-past-end.wav", true, 250000, SampleLayout::S16, 1, true},
        {"rate-384000.wav", true, 1000, SampleLayout::S16, 1, true},
        // 65,535 channels of one byte: the block align fits the layout.
        {"many-channels.wav", true, 65537, SampleLayout::U8, 1, false},
        {"ext-unknown.wav", false, 0, none, 0, false},
        {"mpeg.wav", false, 0, none, 0, false},
        {"zero-align.wav", false, 0, none, 0, false},
        {"zero-channels.wav", false, 0, none, 0, false},
        {"zero-rate.wav", false, 0, none, 0, false},
        {"ima-tiny.wav", false, 0, none, 0, false},
        {"ms-tiny.wav", false, 0, none, 0, false},
        {"no-wave.wav", false, 0, none, 0, false},
        {"no-fmt.wav", false, 0, none, 0, false},
        {"no-data.wav", false, 0, none, 0, false},
        {"short-fmt.wav", false, 0, none, 0, false},
        {"huge-fmt.wav", false, 0, none, 0, false},
        {"empty.wav", false, 0, none, 0, false},
        {"truncated.wav", false, 0, none, 0, false},
        {"garbage.wav", false, 0, none, 0, false},
        {"missing.wav", false, 0, none, 0, false},
    };
    for (const HeaderCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        ax::AudioDecoderWav decoder;
        ASSERT_EQ(decoder.open(dir.file(c.file)), c.opens);
        EXPECT_EQ(decoder.isOpen(), c.opens);
        if (!c.opens)
        {
            std::vector<char> buffer(64);
            EXPECT_EQ(decoder.read(4, buffer.data()), 0u);
            continue;
        }
        EXPECT_EQ(decoder.getTotalFrames(), c.totalFrames);
        EXPECT_EQ(decoder.getSampleLayout(), c.layout);
        EXPECT_EQ(decoder.getBlockSamples(), c.blockSamples);
        if (c.readsTestData)
        {
            EXPECT_EQ(vorn::test::decodeAll(decoder, 333), testData);
        }
    }
}

TEST(WavDecoder, UnsupportedFormatTagLogsItsNumber)
{
    TempDir dir;
    runTool("python3 " + shellQuote(dir.write("make.py", kWavHeaderScript)) + " " + shellQuote(dir.path()));
    vorn::test::LogCapture log;
    ax::AudioDecoderWav decoder;
    EXPECT_FALSE(decoder.open(dir.file("mpeg.wav")));
    EXPECT_TRUE(log.contains("The wav format 85 doesn't supported currently!", 3)) << log.text();
    // An unknown extensible sub-format fails without a word.
    log.clear();
    EXPECT_FALSE(decoder.open(dir.file("ext-unknown.wav")));
    EXPECT_EQ(log.text(), "");
}

// Rates past 384 kHz and block aligns the layout does not give are refused with one line.
TEST(WavDecoder, DeclaredRatesAndBlockAlignsOutsideTheirBoundsFail)
{
    TempDir dir;
    runTool("python3 " + shellQuote(dir.write("make.py", kWavHeaderScript)) + " " + shellQuote(dir.path()));
    struct Case
    {
        const char* file;
        std::string line;
    };
    const Case cases[] = {
        {"rate-max.wav", "declares 4294967295 Hz, more than 384000"},
        {"rate-max-align4.wav", "declares 4294967295 Hz, more than 384000"},
        {"rate-384001.wav", "declares 384001 Hz, more than 384000"},
        {"align-pcm.wav", "declares a block align of 65535, not the 4 of 2 channels of 2 bytes"},
        {"align-float.wav", "declares a block align of 8, not the 4 of 1 channels of 4 bytes"},
        {"align-alaw.wav", "declares a block align of 2, not the 1 of 1 channels of 1 bytes"},
        {"align-mulaw.wav", "declares a block align of 4, not the 2 of 2 channels of 1 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        vorn::test::LogCapture log;
        ax::AudioDecoderWav decoder;
        EXPECT_FALSE(decoder.open(dir.file(c.file)));
        EXPECT_FALSE(decoder.isOpen());
        EXPECT_EQ(log.count("AudioDecoderWav: \"" + dir.file(c.file) + "\" " + c.line), 1u) << log.text();
    }
    EXPECT_EQ(TempDir::read(dir.file("rate-max.wav")).size(), 54u);
}

TEST(WavDecoder, FixedReadPastTheEndPadsWithZeros)
{
    TempDir dir;
    runTool("python3 " + shellQuote(dir.write("make.py", kWavHeaderScript)) + " " + shellQuote(dir.path()));
    const std::string testData = TempDir::read(dir.file("data.raw"));
    ax::AudioDecoderWav decoder;
    ASSERT_TRUE(decoder.open(dir.file("trailing.wav")));
    ASSERT_TRUE(decoder.seek(900));
    std::vector<char> buffer(400 * 4, '\x5a');
    EXPECT_EQ(decoder.readExactFrames(400, buffer.data()), 100u);
    EXPECT_EQ(std::string(buffer.data(), 400), testData.substr(3600));
    EXPECT_EQ(std::string(buffer.data() + 400, 1200), std::string(1200, '\0'));
}

} // namespace
