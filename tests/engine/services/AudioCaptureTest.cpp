#include "engine/services/AudioEngine.h"
#include "tests/engine/services/OpenALFixture.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

namespace
{

// While a LoopbackDevice is alive, the device the audio engine opens is a loopback device:
// it mixes only when the test renders, so the test, not the machine's load, decides when
// the sources play on. The engine's calls reach these definitions first; every other test
// of the program gets the library's own.
ALCdevice* gAudioCaptureLoopback = nullptr;
bool gAudioCaptureLoopbackArmed = false;
constexpr int kAudioCaptureLoopbackRate = 48000;

template <typename Function>
Function audioCaptureLibraryFunction(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ALCdevice* alcOpenDevice(const ALCchar* name)
{
    if (gAudioCaptureLoopbackArmed)
    {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        gAudioCaptureLoopback = open ? open(nullptr) : nullptr;
        return gAudioCaptureLoopback;
    }
    static const auto library = audioCaptureLibraryFunction<ALCdevice* (*)(const ALCchar*)>("alcOpenDevice");
    return library ? library(name) : nullptr;
}

extern "C" ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes)
{
    static const auto library =
        audioCaptureLibraryFunction<ALCcontext* (*)(ALCdevice*, const ALCint*)>("alcCreateContext");
    // A loopback device takes its format from the context: the capture tests' mono 16-bit.
    const ALCint loopback[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_MONO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_SHORT_SOFT,
                               ALC_FREQUENCY,
                               kAudioCaptureLoopbackRate,
                               0};
    if (!library)
        return nullptr;
    return library(device, device && device == gAudioCaptureLoopback ? loopback : attributes);
}

namespace
{

class LoopbackDevice
{
public:
    LoopbackDevice() { gAudioCaptureLoopbackArmed = true; }
    ~LoopbackDevice()
    {
        gAudioCaptureLoopbackArmed = false;
        ax::AudioEngine::end();
        gAudioCaptureLoopback = nullptr;
    }
    LoopbackDevice(const LoopbackDevice&) = delete;
    LoopbackDevice& operator=(const LoopbackDevice&) = delete;

    bool opened() const { return gAudioCaptureLoopback != nullptr; }

    // Mixes the next frames and appends them to what was heard.
    void render(int frames, std::vector<int16_t>& heard) const
    {
        static const auto renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(gAudioCaptureLoopback, "alcRenderSamplesSOFT"));
        const size_t at = heard.size();
        heard.resize(at + static_cast<size_t>(frames));
        renderSamples(gAudioCaptureLoopback, heard.data() + at, frames);
    }

    // The one source the engine plays (its pool holds the context's first names).
    static ALuint playingSource()
    {
        for (ALuint source = 1; source <= 4096; ++source)
        {
            if (!alIsSource(source))
                continue;
            ALint state = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING)
                return source;
        }
        return 0;
    }
};

// The longest quiet run (samples below 50) between the first and the last loud sample, and
// the time from the first to the last, both in seconds.
std::pair<double, double> quietestRunAndSpan(const std::vector<int16_t>& samples, int rate)
{
    auto loud = [](int16_t x) { return std::abs(static_cast<int>(x)) >= 50; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    if (first == samples.end())
        return {0.0, 0.0};
    const size_t begin = static_cast<size_t>(first - samples.begin());
    const size_t end = samples.size() - static_cast<size_t>(last - samples.rbegin());
    size_t longest = 0;
    size_t run = 0;
    for (size_t i = begin; i < end; ++i)
    {
        run = loud(samples[i]) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return {static_cast<double>(longest) / rate, static_cast<double>(end - 1 - begin) / rate};
}

using ax::AudioEngine;
using State = ax::AudioEngine::InstanceState;
using vorn::test::runTool;
using vorn::test::shellQuote;

// Reads the wave backend's capture (16-bit, extensible header) and prints what it heard:
// "segments": one line per sound between silences of 20 ms or more: start and length in
//             seconds, RMS, frequency from the rising zero crossings;
// "blocks S": the frequency of each block of S seconds from the first sound on, silences
//             inside the sound left out;
// "gap":      the longest quiet run, in seconds, between the first and last sound.
const char* const kCaptureScript = R"(import math, struct, sys
d = open(sys.argv[1], 'rb').read()
p, rate, channels, data = 12, 0, 1, b''
while p + 8 <= len(d):
    cid, size = struct.unpack('<4sI', d[p:p + 8])
    if cid == b'fmt ':
        channels, rate = struct.unpack('<HI', d[p + 10:p + 16])
    if cid == b'data':
        data = d[p + 8:p + 8 + size]
        break
    p += 8 + size + (size & 1)
n = len(data) // 2
s = struct.unpack('<%dh' % n, data[:n * 2])[::channels]
loud = [i for i, x in enumerate(s) if abs(x) >= 50]
def freq(a, b):
    ups = sum(1 for i in range(a + 1, b) if s[i - 1] < 0 <= s[i])
    return ups * rate / max(1, b - a)
def rms(a, b):
    return math.sqrt(sum(x * x for x in s[a:b]) / max(1, b - a))
mode = sys.argv[2]
if not loud:
    sys.exit(0)
if mode == 'segments':
    start, last = loud[0], loud[0]
    for i in loud[1:] + [None]:
        if i is None or i - last > rate * 0.02:
            print('%.4f %.4f %.1f %.1f' % (start / rate, (last - start) / rate, rms(start, last), freq(start, last)))
            if i is not None:
                start = i
        if i is not None:
            last = i
elif mode == 'blocks':
    # A refill that comes late on a loaded machine leaves the device playing silence for a
    # while: quiet runs over 2 ms are cut out, so the blocks stay in step with the stream.
    kept, run = [], []
    for x in s[loud[0]:loud[-1] + 1]:
        if abs(x) >= 50:
            if len(run) <= rate * 0.002:
                kept.extend(run)
            run = []
            kept.append(x)
        else:
            run.append(x)
    s = kept
    size = int(float(sys.argv[3]) * rate)
    for a in range(0, len(s) - size + 1, size):
        print('%.1f' % freq(a, a + size))
elif mode == 'gap':
    print('%.5f %.4f' % (max(b - a for a, b in zip(loud, loud[1:])) / rate, (loud[-1] - loud[0]) / rate))
)";

class AudioCaptureTest : public vorn::test::OpenALFixture
{
protected:
    std::string backend() const override { return "wave"; }

    std::vector<std::vector<double>> analyse(const std::string& mode)
    {
        // The capture is complete once the device is closed.
        AudioEngine::end();
        const std::string script = dir.write("capture.py", kCaptureScript);
        std::istringstream lines(
            runTool("python3 " + shellQuote(script) + " " + shellQuote(capturePath()) + " " + mode));
        std::vector<std::vector<double>> rows;
        std::string line;
        while (std::getline(lines, line))
        {
            std::istringstream fields(line);
            std::vector<double> row;
            double value = 0;
            while (fields >> value)
                row.push_back(value);
            rows.push_back(row);
        }
        return rows;
    }

    // A stream: 192 kHz stereo 64-bit float, 3 MB a second decoded, so half a second is
    // well above the one-buffer limit.
    std::string makeStream(const std::string& name, const std::string& synth)
    {
        return makeSound(name, 192000, 2, "-e floating-point -b 64", synth);
    }

    void playToTheEnd(int id)
    {
        ASSERT_GT(id, 0);
        ASSERT_TRUE(pumpUntilState(id, State::NOT_LIVE));
    }
};

class AudioCaptureTestChild : public AudioCaptureTest
{
};

VORN_OPENAL_TEST(AudioCaptureTest, ToneVolumePitchAndStartTime)
{
    const std::string tone = makeSound("tone.wav", 48000, 1, "-b 16", "0.3 sine 440 vol 0.8 pad 0.05 0.05");
    // 1.5 s of 400 Hz, then 0.5 s of 800 Hz.
    const std::string low = makeSound("low.wav", 48000, 1, "-b 16", "1.5 sine 400 vol 0.8");
    const std::string high = makeSound("high.wav", 48000, 1, "-b 16", "0.5 sine 800 vol 0.8");
    const std::string both = dir.file("both.wav");
    runTool("sox " + shellQuote(low) + " " + shellQuote(high) + " " + shellQuote(both));

    playToTheEnd(AudioEngine::play2d(tone));
    playToTheEnd(AudioEngine::play2d(tone, false, 0.5f));
    const int fast = AudioEngine::play2d(tone);
    AudioEngine::setPitch(fast, 2.0f);
    playToTheEnd(fast);
    AudioEngine::PlayOptions fromOneAndAHalf;
    fromOneAndAHalf.time = 1.5f;
    playToTheEnd(AudioEngine::play2d(both, fromOneAndAHalf, nullptr));

    const auto segments = analyse("segments");
    ASSERT_EQ(segments.size(), 4u);
    // Zero-crossing counts over a few hundred milliseconds: within 2 %.
    EXPECT_NEAR(segments[0][3], 440, 9);
    EXPECT_NEAR(segments[0][1], 0.3, 0.02);
    EXPECT_NEAR(segments[1][3], 440, 9);
    EXPECT_NEAR(segments[1][2] / segments[0][2], 0.5, 0.03);
    EXPECT_NEAR(segments[2][3], 880, 18);
    EXPECT_NEAR(segments[2][1], 0.15, 0.02);
    // Only the part after 1.5 s played.
    EXPECT_NEAR(segments[3][3], 800, 16);
    EXPECT_NEAR(segments[3][1], 0.5, 0.03);
}

VORN_OPENAL_TEST(AudioCaptureTest, ALoopedStreamPlaysPastItsEndWithoutAGap)
{
    // A real-time device would leave a queue of 0.15 s dry whenever the machine starves the
    // stream's thread. This one mixes 10 ms at a time and waits for the stream to refill what
    // played before it mixes on: a gap can come only from the stream itself.
    LoopbackDevice device;
    // 220 whole cycles: the loop point joins without a jump.
    const std::string stream = makeStream("loop.wav", "0.5 sine 440 vol 0.5");
    const int id = AudioEngine::play2d(stream, true);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(device.opened());
    ASSERT_TRUE(pumpUntilState(id, State::PLAYING));
    const ALuint source = LoopbackDevice::playingSource();
    ASSERT_NE(source, 0u);
    // 1.2 s of sound: the position wraps to 0 after passing the end, twice.
    std::vector<int16_t> heard;
    float last = 0.0f;
    int wraps = 0;
    while (heard.size() < size_t{kAudioCaptureLoopbackRate} * 6 / 5)
    {
        device.render(kAudioCaptureLoopbackRate / 100, heard);
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                ALint processed = 1;
                alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
                return processed == 0;
            }))
            << "the stream refilled nothing within 10 s, " << heard.size() << " frames in";
        const float now = AudioEngine::getCurrentTime(id);
        if (now < last)
            ++wraps;
        last = now;
    }
    EXPECT_EQ(wraps, 2);
    AudioEngine::stop(id);
    const auto [gap, span] = quietestRunAndSpan(heard, kAudioCaptureLoopbackRate);
    // A 440 Hz tone at half scale is quiet for single samples at its zero crossings only.
    EXPECT_LT(gap, 0.001);
    EXPECT_GT(span, 1.0);
}

// The blocks of 0.05 s heard, one per queue buffer, and the index of the first block that
// is not the file playing on from its start (300, 300, 400, 400, ... Hz).
size_t firstBlockAfterTheJump(const std::vector<std::vector<double>>& blocks)
{
    size_t index = 0;
    while (index < blocks.size() && std::abs(blocks[index][0] - (300 + 100 * (index / 2))) < 30)
        ++index;
    return index;
}

std::string blockText(const std::vector<std::vector<double>>& blocks)
{
    std::string heard = "block frequencies:";
    for (const auto& block : blocks)
        heard += " " + std::to_string(int(block[0]));
    return heard;
}

class AudioStreamCaptureTest : public AudioCaptureTest
{
protected:
    // Ten tones of 0.1 s each: 300, 400, ... 1200 Hz.
    std::string makeSteps()
    {
        std::string parts;
        for (int i = 0; i < 10; ++i)
        {
            parts += " " + shellQuote(makeStream("part" + std::to_string(i) + ".wav",
                                                 "0.1 sine " + std::to_string(300 + 100 * i) + " vol 0.5"));
        }
        const std::string stream = dir.file("steps.wav");
        runTool("sox" + parts + " " + shellQuote(stream));
        return stream;
    }
};

class AudioStreamCaptureTestChild : public AudioStreamCaptureTest
{
};

VORN_OPENAL_TEST(AudioStreamCaptureTest, ASeekInAStereoStreamLandsAtTheRequestedTime)
{
    const int id = AudioEngine::play2d(makeSteps());
    ASSERT_GT(id, 0);
    ASSERT_TRUE(pumpUntilState(id, State::PLAYING));
    ASSERT_TRUE(AudioEngine::setCurrentTime(id, 0.75f));
    ASSERT_TRUE(pumpUntilState(id, State::NOT_LIVE));

    // The prepared buffers play the start; the seek applies at the next refill (the first,
    // or the second when the main thread came late) and the rest plays from 0.75 s.
    const auto blocks = analyse("blocks 0.05");
    SCOPED_TRACE(blockText(blocks));
    const size_t jump = firstBlockAfterTheJump(blocks);
    EXPECT_GE(jump, 3u);
    EXPECT_LE(jump, 4u);
    ASSERT_GE(blocks.size(), jump + 3);
    EXPECT_NEAR(blocks[jump][0], 1000, 30);
    EXPECT_NEAR(blocks[jump + 1][0], 1100, 30);
    EXPECT_NEAR(blocks[jump + 2][0], 1100, 30);
}

VORN_OPENAL_TEST(AudioStreamCaptureTest, AStartTimeOfAStreamTakesEffectAtTheFirstRefill)
{
    AudioEngine::PlayOptions options;
    options.time = 0.75f;
    const int id = AudioEngine::play2d(makeSteps(), options, nullptr);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(pumpUntilState(id, State::NOT_LIVE));
    const auto blocks = analyse("blocks 0.05");
    SCOPED_TRACE(blockText(blocks));
    ASSERT_EQ(firstBlockAfterTheJump(blocks), 3u);
    ASSERT_GE(blocks.size(), 6u);
    EXPECT_NEAR(blocks[3][0], 1000, 30);
    EXPECT_NEAR(blocks[4][0], 1100, 30);
}

} // namespace
