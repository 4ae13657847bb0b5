/*
 * Checks the audio decoders against independent command-line programs: sox synthesises a tone, an
 * encoder turns it into the tested format, and a reference decoder (oggdec or ffmpeg) supplies the
 * samples to expect. The tests go through the factory, which picks a decoder by file name;
 * openDecoder adds the opening step, and makeTone supplies the WAV that the encoders start from.
 * The remaining tests cover the edges: choice by extension, reads past the end, damaged files and
 * missing files. Files are written to a TempDir local to the test, so the tests share no state and
 * can run in any order.
 */
#include "engine/services/AudioDecoderFactory.h"
#include "engine/services/AudioDecoderMp3.h"
#include "engine/services/AudioDecoderOgg.h"
#include "engine/services/AudioDecoderOpus.h"
#include "engine/services/AudioDecoderWav.h"
#include "tests/engine/services/AudioTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace
{

using vorn::test::asSamples;
using vorn::test::decodeAll;
using vorn::test::ffmpegS16;
using vorn::test::maxSampleDifference;
using vorn::test::runTool;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// Returns null both when the factory knows no decoder for the path and when open() fails; in the
// second case the unique_ptr destroys the decoder. Tests that need to tell the two apart call the
// factory themselves.
std::unique_ptr<ax::AudioDecoder> openDecoder(const std::string& path)
{
    std::unique_ptr<ax::AudioDecoder> decoder(ax::AudioDecoderFactory::makeDecoder(path));
    if (!decoder || !decoder->open(path))
        return nullptr;
    return decoder;
}

// A two-tone test signal of the given length, rate and channels, as a 16-bit WAV.
std::string makeTone(const TempDir& dir, const std::string& name, int rate, int channels, double seconds)
{
    const std::string path = dir.file(name);
    // In stereo, sox gives the first sine to the left channel and the second to the right, so a
    // decoder that swapped the channels would not match its reference.
    runTool("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " +
            shellQuote(path) + " synth " + std::to_string(seconds) + " sine 440 sine 660 vol 0.5");
    return path;
}

// The paths name no real files: the choice rests on the text alone, and the decoder comes back
// unopened.
TEST(AudioDecoderFactory, ChoosesTheDecoderByTheEndOfThePath)
{
    struct Case
    {
        const char* path;
        // Null means that the factory must return no decoder.
        const std::type_info* type;
    };
    // The rows cover upper and mixed case, a path that is nothing but the extension (".wav"), the
    // extension without its dot ("ogg"), and a known extension that is not at the end
    // ("x.ogg.bak").
    const Case cases[] = {
        {"music/a.ogg", &typeid(ax::AudioDecoderOgg)},
        {"A.OGG", &typeid(ax::AudioDecoderOgg)},
        {"b.Ogg", &typeid(ax::AudioDecoderOgg)},
        {"c.opus", &typeid(ax::AudioDecoderOpus)},
        {"c.OPUS", &typeid(ax::AudioDecoderOpus)},
        {"d.mp3", &typeid(ax::AudioDecoderMp3)},
        {"d.Mp3", &typeid(ax::AudioDecoderMp3)},
        {"e.wav", &typeid(ax::AudioDecoderWav)},
        {"E.WAV", &typeid(ax::AudioDecoderWav)},
        {".wav", &typeid(ax::AudioDecoderWav)},
        {"f.flac", nullptr},
        {"ogg", nullptr},
        {"x.ogg.bak", nullptr},
        {"opus", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ax::AudioDecoder* decoder = ax::AudioDecoderFactory::makeDecoder(c.path);
        if (!c.type)
        {
            EXPECT_EQ(decoder, nullptr);
            continue;
        }
        // Must stop the test on null, because typeid of a dereferenced null pointer throws.
        ASSERT_NE(decoder, nullptr);
        // typeid of the object, not of the pointer, gives the dynamic type behind the base class.
        EXPECT_EQ(typeid(*decoder), *c.type);
        EXPECT_FALSE(decoder->isOpen());
        ax::AudioDecoderFactory::disposeDecoder(decoder);
    }
    // Disposing of null must do nothing; there is no result to check, only that the call returns.
    ax::AudioDecoderFactory::disposeDecoder(nullptr);
}

TEST(AudioDecoderOgg, MatchesOggdecByteForByteAndSeeksExactly)
{
    TempDir dir;
    struct Source
    {
        std::string path;
        // 0 means that the channel count is not known beforehand and is not checked.
        int channels;
    };
    std::vector<Source> sources;
    for (int channels : {1, 2})
    {
        const std::string wav =
            makeTone(dir, "tone" + std::to_string(channels) + ".wav", 44100, channels, 1.3);
        const std::string ogg = dir.file("tone" + std::to_string(channels) + ".ogg");
        runTool("oggenc -Q -o " + shellQuote(ogg) + " " + shellQuote(wav));
        sources.push_back({ogg, channels});
    }
    // A real file of the sound theme, under the extension the factory knows.
    const std::string bell = dir.file("bell.ogg");
    runTool("cp /usr/share/sounds/freedesktop/stereo/bell.oga " + shellQuote(bell));
    sources.push_back({bell, 0});

    for (const Source& source : sources)
    {
        SCOPED_TRACE(source.path);
        // -R writes raw samples without a WAV header, so the output compares with the decoder's
        // bytes from the first byte on.
        const std::string reference = runTool("oggdec -Q -R -o - " + shellQuote(source.path));
        auto decoder = openDecoder(source.path);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->getSampleLayout(), ax::SampleLayout::S16);
        if (source.channels)
        {
            EXPECT_EQ(decoder->getChannelCount(), static_cast<uint32_t>(source.channels));
        }
        // Two bytes per 16-bit sample in each channel: 4 bytes per frame in stereo, 2 in mono.
        const uint32_t frameBytes = decoder->getChannelCount() * 2;
        EXPECT_EQ(decoder->getTotalFrames(), static_cast<uint32_t>(vorn::test::soxFrames(source.path)));
        EXPECT_EQ(decoder->getTotalFrames(), reference.size() / frameBytes);
        const std::string all = decodeAll(*decoder);
        EXPECT_TRUE(all == reference) << all.size() << " bytes against " << reference.size();

        // The decoder stands at its end after the full decode, so this seek goes backwards. For
        // the 1.3 s stereo tone, 57330 frames give frame 19110, and the tail must equal the
        // reference from byte 76440 on.
        const uint32_t frame = decoder->getTotalFrames() / 3;
        ASSERT_TRUE(decoder->seek(frame));
        const std::string tail = decodeAll(*decoder, 1000);
        EXPECT_TRUE(tail == reference.substr(size_t(frame) * frameBytes)) << tail.size();
    }
}

TEST(AudioDecoderOpus, ReportsFortyEightKilohertzAndMatchesFfmpeg)
{
    TempDir dir;
    const std::string wav = makeTone(dir, "tone.wav", 44100, 2, 1.5);
    const std::string opus = dir.file("tone.opus");
    runTool("opusenc --quiet " + shellQuote(wav) + " " + shellQuote(opus));
    const std::vector<int16_t> reference = asSamples(ffmpegS16(opus));

    auto decoder = openDecoder(opus);
    ASSERT_TRUE(decoder);
    // The source has 44100 Hz, but Opus decodes at 48000 Hz, so frame counts and seek targets
    // below are in 48 kHz frames.
    EXPECT_EQ(decoder->getSampleRate(), 48000u);
    EXPECT_EQ(decoder->getChannelCount(), 2u);
    // The reference holds interleaved samples, two per stereo frame.
    EXPECT_EQ(decoder->getTotalFrames(), reference.size() / 2);
    const std::vector<int16_t> all = asSamples(decodeAll(*decoder));
    ASSERT_EQ(all.size(), reference.size());
    // opusfile dithers its 16-bit output: measured at most 16 apart from ffmpeg.
    EXPECT_LE(maxSampleDifference(all, reference), 24);

    // libopus converges a while after a seek: compare from 0.2 s past the target on.
    const uint32_t frame = 24000;
    // Frame 24000 is 0.5 s at 48 kHz, which is sample 48000 of the interleaved reference.
    ASSERT_TRUE(decoder->seek(frame));
    const std::vector<int16_t> tail = asSamples(decodeAll(*decoder, 1000));
    ASSERT_EQ(tail.size(), reference.size() - frame * 2);
    const std::vector<int16_t> expected(reference.begin() + frame * 2, reference.end());
    // 9600 frames are 0.2 s at 48 kHz; times two channels, the first 19200 samples of the tail are
    // left out of the comparison.
    EXPECT_LE(maxSampleDifference(tail, expected, 9600 * 2), 24);
}

TEST(AudioDecoderMp3, MatchesFfmpegAtEachRateAndSeeksExactly)
{
    TempDir dir;
    // 22050 Hz is coded as MPEG-2 and the other two rates as MPEG-1, which differ in samples per
    // MP3 frame.
    for (int rate : {22050, 44100, 48000})
    {
        for (int channels : {1, 2})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
            const std::string stem = "tone" + std::to_string(rate) + "-" + std::to_string(channels);
            const std::string wav = makeTone(dir, stem + ".wav", rate, channels, 1.2);
            const std::string mp3 = dir.file(stem + ".mp3");
            runTool("lame --quiet " + shellQuote(wav) + " " + shellQuote(mp3));
            const std::vector<int16_t> reference = asSamples(ffmpegS16(mp3));

            auto decoder = openDecoder(mp3);
            ASSERT_TRUE(decoder);
            EXPECT_EQ(decoder->getSampleRate(), static_cast<uint32_t>(rate));
            EXPECT_EQ(decoder->getChannelCount(), static_cast<uint32_t>(channels));
            // Total frames are the samples of all channels divided by the channel count.
            EXPECT_EQ(decoder->getTotalFrames(), reference.size() / channels);
            const std::vector<int16_t> all = asSamples(decodeAll(*decoder));
            // Equal length means that encoder delay and padding are trimmed just as ffmpeg trims
            // them; a shift would also break the sample comparison.
            ASSERT_EQ(all.size(), reference.size());
            EXPECT_LE(maxSampleDifference(all, reference), 1);

            const uint32_t frame = decoder->getTotalFrames() / 2 + 7;
            ASSERT_TRUE(decoder->seek(frame));
            const std::vector<int16_t> tail = asSamples(decodeAll(*decoder, 1000));
            // Seek positions count frames, while the vector counts samples, hence the factor of
            // the channel count.
            const std::vector<int16_t> expected(reference.begin() + frame * channels, reference.end());
            ASSERT_EQ(tail.size(), expected.size());
            EXPECT_LE(maxSampleDifference(tail, expected), 1);
        }
    }
}

// A fixed read returns the number of real frames and fills the rest of the buffer with silence,
// whichever decoder serves it.
TEST(AudioDecoder, FixedReadPastTheEndPadsWithZeros)
{
    TempDir dir;
    const std::string wav = makeTone(dir, "tone.wav", 44100, 2, 0.5);
    const std::string ogg = dir.file("tone.ogg");
    const std::string mp3 = dir.file("tone.mp3");
    const std::string opus = dir.file("tone.opus");
    runTool("oggenc -Q -o " + shellQuote(ogg) + " " + shellQuote(wav));
    runTool("lame --quiet " + shellQuote(wav) + " " + shellQuote(mp3));
    runTool("opusenc --quiet " + shellQuote(wav) + " " + shellQuote(opus));
    for (const std::string& path : {wav, ogg, mp3, opus})
    {
        SCOPED_TRACE(path);
        auto decoder = openDecoder(path);
        ASSERT_TRUE(decoder);
        const uint32_t total = decoder->getTotalFrames();
        // Keeps the unsigned subtraction below from wrapping round on a short or empty decode.
        ASSERT_GT(total, 1000u);
        ASSERT_TRUE(decoder->seek(total - 100));
        // The buffer starts out non-zero, so zeros found after the read must have been written by
        // the decoder.
        std::vector<char> buffer(decoder->bytesForFrames(5000), '\x5a');
        EXPECT_EQ(decoder->readExactFrames(5000, buffer.data()), 100u);
        // In 16-bit stereo the 100 real frames take 400 of the 20000 bytes; the other 19600 must
        // be zero.
        const size_t tail = decoder->bytesForFrames(100);
        EXPECT_EQ(std::string(buffer.data() + tail, buffer.size() - tail),
                  std::string(buffer.size() - tail, '\0'));
    }
}

TEST(AudioDecoder, BadFilesFailToOpenUnderEveryExtension)
{
    TempDir dir;
    const std::string wav = makeTone(dir, "tone.wav", 44100, 2, 0.5);
    // The good files must exist before the script runs, since it derives the truncated and corrupt
    // ones from them. Its fixed seed gives the same garbage on each run, and the damage flips
    // every seventh byte from the first on, so headers are hit as well.
    runTool("oggenc -Q -o " + shellQuote(dir.file("good.ogg")) + " " + shellQuote(wav));
    runTool("opusenc --quiet " + shellQuote(wav) + " " + shellQuote(dir.file("good.opus")));
    runTool("lame --quiet " + shellQuote(wav) + " " + shellQuote(dir.file("good.mp3")));
    // Empty, truncated (the headers cut off), garbage, and a stream whose pages are damaged.
    runTool("cd " + shellQuote(dir.path()) + R"( && python3 -c "
import random
random.seed(11)
for ext in ['ogg', 'opus', 'mp3']:
    good = open('good.' + ext, 'rb').read()
    open('empty.' + ext, 'wb').write(b'')
    open('truncated.' + ext, 'wb').write(good[:40])
    open('garbage.' + ext, 'wb').write(bytes(random.getrandbits(8) for _ in range(20000)))
    bad = bytearray(good)
    for i in range(0, 200):
        bad[i * 7 % len(bad)] ^= 0xff
    open('corrupt.' + ext, 'wb').write(bytes(bad))
")");
    // Created before the first open, so that it gathers what all twelve attempts log.
    vorn::test::LogCapture log;
    for (const char* ext : {"ogg", "opus", "mp3"})
    {
        for (const char* stem : {"empty", "truncated", "garbage", "corrupt"})
        {
            const std::string path = dir.file(std::string(stem) + "." + ext);
            SCOPED_TRACE(path);
            std::unique_ptr<ax::AudioDecoder> decoder(ax::AudioDecoderFactory::makeDecoder(path));
            ASSERT_TRUE(decoder);
            const bool opened = decoder->open(path);
            // Holds for either outcome: a failed open must not leave the decoder reporting itself
            // open.
            EXPECT_EQ(decoder->isOpen(), opened);
            // A corrupt file may open or fail, depending on the codec; the other three kinds must
            // fail.
            if (std::string(stem) != "corrupt")
            {
                EXPECT_FALSE(opened);
            }
            else if (opened)
            {
                // MP3 resynchronises on damaged frames: what opens decodes to a bounded end.
                EXPECT_LE(decodeAll(*decoder).size(),
                          decoder->bytesForFrames(decoder->getTotalFrames()) + 4096);
            }
            // Runs after failed opens too, so close() has to cope with a decoder that never
            // opened.
            decoder->close();
        }
    }
    // The codecs reject damaged streams without a word.
    EXPECT_EQ(log.text(), "");

    struct Missing
    {
        const char* file;
        const char* line;
    };
    for (const Missing& m : {Missing{"none.ogg", "Trouble with ogg(1): No such file or directory"},
                             Missing{"none.opus", "Trouble with ogg(1): No such file or directory"},
                             Missing{"none.mp3", "Trouble with minimp3(1): No such file or directory"}})
    {
        // Ogg and Opus expect the same line, so without clearing, the message from the first would
        // satisfy the check for the second.
        log.clear();
        // The bare name is enough to choose a decoder; that the file does not exist shows only in
        // open().
        std::unique_ptr<ax::AudioDecoder> decoder(ax::AudioDecoderFactory::makeDecoder(m.file));
        EXPECT_FALSE(decoder->open(dir.file(m.file)));
        EXPECT_TRUE(log.contains(m.line, 4)) << log.text();
    }
}

} // namespace
